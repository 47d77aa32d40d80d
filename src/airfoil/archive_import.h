// The merge-import of an all-data archive: what the stores lack is added,
// nothing is overwritten, and every value is checked for its column before
// it is stored (its kind, a finite number, the bounds of lengths, counts and
// an airfoil's figures and coordinates, told in the words of the stores'
// range checks, and the aircraft and propeller stores' own checks).
//
// What the import guarantees across the stores: the catalogue and the
// aircraft, propeller and flight-record stores are one transaction (the
// other files attached to the catalogue's connection). The
// automatic-calculation store keeps a write-ahead log, which cannot join
// that transaction: its runs go in a transaction of their own that commits
// just before the others. A failure before the commits (a damaged member
// found at its end included) leaves every store as it was; when the others'
// commit fails after the runs were committed, those runs are deleted again.
// A store that the import makes is laid out and filled in a file of its
// own beside the store's (in a new hidden folder) and moved in only after
// the commits, never over a file of that name; one whose place holds a link
// to no file is made so beside the file the link leads to, and moved in
// there. A catalogue damaged since this process first opened it is refused
// before anything is written. Only a process killed between
// the two commits (or a failing deletion), or between the commits and the
// moving in, leaves the archive imported in part; importing it again then
// adds just the rest, since present records are skipped. A cancel keeps the
// whole records read so far (a merge of a store stopped midway keeps nothing
// of that store).
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/analysis_archive.h"
#include "airfoil/archive_reading.h"

namespace halvane::analysis_archive {

inline constexpr const char* IMPORT_SUFFIX = "取り込み";
inline constexpr const char* UNTITLED = "無題";

// Whether the archive's value matches the stored one: numbers by value (true
// is 1, 2 is 2.0), texts exactly, a text never a number, NaN nothing; two
// texts that hold JSON objects match when every non-null member of the
// first is in the second with an equal value.
bool same_value(const Json& value, const Json& other);
// Whether the archive record is the same as `current`: every member of the
// record that is not in `skip`, not null and present in `current` matches.
bool same_row(const Json& record, const Json& current, const std::set<std::string>& skip);
// `name` trimmed ("無題" when blank), or that name with " (取り込み)",
// " (取り込み 2)", … behind it: the first whose lower case is not taken.
std::string unique_name(const std::string& name, const std::set<std::string>& taken);

struct RowMerge {
    long long added = 0;
    long long skipped = 0;
    std::vector<std::pair<std::string, std::string>> renamed;  // (old name, new name)
    std::set<std::string> dropped;
    // Of each record added, what `notes_of` says of it: (the name it is
    // stored under, the message).
    std::vector<std::pair<std::string, std::string>> noted;
};

// Adds the records the table lacks to `schema`.`table` of an open connection
// inside its transaction; `name_column` (may be empty) keeps names unique.
// `check` runs before each record; `report` hears of every record counted.
// Every value is checked for its column (kind, finite, bounds) and the
// values of a record to be added go through `check_row` (may be empty);
// a refused value throws ArchiveError naming the record and the field. The
// values of each record added go through `notes_of` (may be empty) as well,
// whose messages come back in `noted`.
RowMerge import_rows(sqlite::Connection& conn, const std::string& schema, const std::string& table,
                     const std::vector<Json>& rows, const std::set<std::string>& skip,
                     const std::string& name_column, const std::function<void()>& check,
                     const std::function<void(const Json&)>& report, const RowCheck& check_row = {},
                     const RowNotes& notes_of = {});

struct FlightMerge {
    long long added = 0;
    long long skipped = 0;
    long long samples = 0;
    std::set<std::string> dropped;
};

// Adds the flights the store lacks, with their samples; a stored flight
// without samples receives the archive's. Only records of `kind` are read.
// Values are checked as import_rows checks them, and every sample by
// `check_sample` when given. `adjust`, when given, is applied to each
// flight's row first (the airfoil ids it names mapped to this catalogue's).
FlightMerge import_flights(sqlite::Connection& conn, const std::string& schema, RecordStream& records,
                           const std::string& kind, const std::function<void(const Json&)>& report,
                           const std::function<void(Json&)>& adjust = {}, const RowCheck& check_sample = {});

struct AutocalcMerge {
    std::vector<int64_t> added;  // the new runs' ids
    long long skipped = 0;
    std::set<std::string> dropped;
};

// Adds the automatic-calculation runs that the store open on `conn` lacks,
// each with its sections and track under its new id. A run matches a stored
// one of the same created_at and label whose values agree; a record without
// a known column is skipped unheard. `report` hears of every run counted.
// Values are checked as import_rows checks them; `adjust` (may be empty) sees
// each record first and may change it (the import maps airfoil ids there).
AutocalcMerge import_autocalc(sqlite::Connection& conn, RecordStream& records,
                              const std::function<void(const Json&)>& report,
                              const std::function<void(Json&)>& adjust = {});

// The run keys of every stored run of the catalogue.
std::set<std::string> existing_keys(sqlite::Connection& conn);

// Reads the archive at `in_path` into the catalogue at `db_path` and the
// other stores. The airfoil ids of the aircraft, propeller and
// automatic-calculation rows are mapped from the archive's catalogue to this
// one (an id of no airfoil in the archive stays, and is named in the result's
// notes). Throws ArchiveError for a file that is no archive of this
// application, for a damaged record or a value its column or store refuses,
// and for a catalogue or attached store that keeps a write-ahead log (one
// transaction over several files would not be atomic then), and store errors
// as they come; in every such case no store has changed (see above for a
// process killed between the commits) and no file has been made for a store
// that was missing (with the stores' `make_*` functions; the catalogue is
// made when missing). A flight-record store that the import would make and
// that receives no flight is not made. A store that another program makes
// while the import runs is left as it is and the archive is read into it in
// a second pass, where every record already written is present and skipped.
// The cancel test is asked before every line and every block of the
// archive's members.
data_archive::ImportResult import_archive(const Path& db_path, const Path& in_path, const OtherStores& stores,
                                          const data_archive::Progress& progress = {},
                                          const data_archive::IsCancelled& is_cancelled = {});

}  // namespace halvane::analysis_archive
