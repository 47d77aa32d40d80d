// The notes a stored glide carries (autocalc_runs.notes, one per line: a
// distance the half-step check contradicted, a stall, a wing iteration that
// did not settle) on its row of a table of stored runs.
#pragma once

#include <QString>

class QTableWidget;

namespace halvane::sqlite {
class Row;
}

namespace halvane::optimisation::ui {

// The run's notes as stored, one per line; empty for none.
QString stored_run_notes(const sqlite::Row& run);

// Every cell of `row` holds the notes as its tool tip and the distance cell
// gains the mark " ⚠"; a run without notes changes nothing.
void mark_noted_run(QTableWidget& table, int row, int distance_column, const QString& notes);

}  // namespace halvane::optimisation::ui
