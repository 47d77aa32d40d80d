#include "optimisation/ui/stored_run_notes.h"

#include <QTableWidget>

#include "common/sqlite_db.h"

namespace halvane::optimisation::ui {

QString stored_run_notes(const sqlite::Row& run) { return QString::fromStdString(run.text("notes")).trimmed(); }

void mark_noted_run(QTableWidget& table, int row, int distance_column, const QString& notes) {
    if (notes.isEmpty()) return;
    for (int c = 0; c < table.columnCount(); ++c)
        if (QTableWidgetItem* item = table.item(row, c)) item->setToolTip(notes);
    if (QTableWidgetItem* distance = table.item(row, distance_column))
        distance->setText(distance->text() + QStringLiteral(" ⚠"));
}

}  // namespace halvane::optimisation::ui
