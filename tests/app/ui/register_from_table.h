// A wing table's airframe registered as the user does it: the name typed in
// the registration dialog, every message box after it accepted.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include "support/ui/modal_answers.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::testing {

// The texts of the message boxes the registration showed.
inline QStringList register_from_table(wing::WingAnalysisGeometryEditor& table, const QString& name) {
    QStringList told;
    answering(
        [&](QWidget* modal) {
            if (auto* dialog = qobject_cast<wing::AirframeRegisterDialog*>(modal)) {
                dialog->name_edit->setText(name);
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                told << box->text();
                QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
            }
        },
        [&] { table.register_to_database(); });
    return told;
}

}  // namespace halvane::testing
