// The bibliography: one tab per field with the numbered entries, and a
// button that copies the whole list as plain text. The dialog is built anew
// for each opening in the language selected at that moment.
#pragma once

#include <QDialog>

#include "app/references.h"

class QTabWidget;
class QTextBrowser;

namespace halvane {

class ReferenceDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReferenceDialog(QWidget* parent = nullptr);

    QTabWidget* tabs = nullptr;

private:
    // Puts the plain-text list on the clipboard and says so.
    void _copy_all(const References& groups, bool english);

    // A read-only page for one field; the caller takes ownership.
    static QTextBrowser* _page(const ReferenceCategory& category);
};

}  // namespace halvane
