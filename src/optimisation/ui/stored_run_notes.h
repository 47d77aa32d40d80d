// The notes a stored glide carries (autocalc_runs.notes, one per line: a
// distance the half-step check contradicted, a stall, a wing iteration that
// did not settle) on its row of a table of stored runs, with the stored
// values of the run that are damaged.
#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

class QTableWidget;

namespace halvane::sqlite {
class Row;
}

namespace halvane::optimisation::ui {

// The run's notes as stored, one per line; empty for none. `damaged`: the
// columns of the run that its table shows blank (autocalc_db::damaged_columns
// and the like): a first line names them, and notes that are themselves
// damaged are left out.
QString stored_run_notes(const sqlite::Row& run, const std::vector<std::string>& damaged);

// The words for a table's summary that `count` of its runs hold damaged
// stored values, which the table shows blank and the file keeps.
QString damaged_runs_text(long long count);
// The same in the program's own words, for a note composed of it and other
// texts (LanguageManager::compose), which translates it in the language on
// show: the count is marked as a part that comes back as it is.
QString damaged_runs_source(long long count);
// The words that the panel or track rows of `count` runs deleted without
// them (autocalc_db::orphaned_runs) are still in the file, which keeps them;
// in the language on show, and in the program's own words as above.
QString orphaned_runs_text(long long count);
QString orphaned_runs_source(long long count);

// `error`, a failure of the store `db` (autocalc_db::file_of), with the
// store's path in it marked as the user's: shown as it is in either language.
QString with_store_path(const QString& error, const std::filesystem::path& db);

// Every cell of `row` holds the notes as its tool tip and the distance cell
// gains the mark " ⚠"; a run without notes changes nothing.
void mark_noted_run(QTableWidget& table, int row, int distance_column, const QString& notes);

}  // namespace halvane::optimisation::ui
