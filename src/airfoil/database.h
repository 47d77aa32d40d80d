// The airfoil catalogue store: one SQLite file ("airfoils.sqlite3") holding
// the airfoils with their coordinates and shape figures, the solvers that made
// runs, the analysis runs with their polar points, pressure and boundary-layer
// data, and a table of text settings.
//
// Every operation takes the catalogue file path first, opens its own
// connection and closes it before it returns. Writers hold WRITE_LOCK (one
// re-entrant lock for the whole process) from before the connection is opened
// until after it is closed and commit once; readers take no lock. Under the
// lock each writer of airfoils and runs (the saves, the folder import, the
// repair, the deletions and VACUUM) checks the file first
// (sqlite::check_database_file_before_write): a file damaged since this
// process first opened it is refused as sqlite::StoreDamaged with its bytes
// as they are, and a journal that another process killed mid-write left
// behind is played back, as SQLite does, so that the write goes on.
// A missing airfoil or run reads as an empty optional, never as an error;
// database failures arrive as DatabaseError carrying SQLite's message.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/airfoil_repair.h"
#include "airfoil/theory_result.h"
#include "common/sqlite_db.h"

namespace halvane::database {

using sqlite::Connection;
using sqlite::DatabaseError;
using Path = std::filesystem::path;

// ------------------------------------------------------------------ constants

inline constexpr int BUSY_TIMEOUT_MS = sqlite::BUSY_TIMEOUT_MS;
inline constexpr const char* CATALOGUE_FILE_NAME = "airfoils.sqlite3";
inline constexpr const char* AUTO_REPAIR_KEY = "airfoil_auto_repair";
inline constexpr const char* XFOIL_EXECUTABLE_KEY = "xfoil_executable";
// `source` of an airfoil imported from a coordinate file.
inline constexpr const char* DEFAULT_SOURCE = "UIUC Airfoil Coordinates Database";

// Run status values.
inline constexpr const char* STATUS_COMPLETED = "completed";
inline constexpr const char* STATUS_FAILED = "failed";
inline constexpr const char* STATUS_ABORTED = "aborted";
// A completed run of coordinates that were since replaced by a repair: kept
// for the record, never reused as a result of the present shape.
inline constexpr const char* STATUS_OUTDATED = "outdated";
// The message a sweep without a converged point is filed with (as failed).
inline constexpr const char* NO_CONVERGED_POINT = "収束した点がありません";

// The catalogue's schema version (its PRAGMA user_version once initialised).
// Version 2 adds airfoils.original_text, version 3 analysis_runs.settings_key.
inline constexpr int SCHEMA_VERSION = 3;

// The schema script of version 1: every table and index created only where
// missing. It never changes; a later change of the file is a new migration.
extern const char* const SCHEMA;

// Serialises every write to a catalogue file inside the process. Re-entrant:
// save_analysis holds it while initialize may take it again (to migrate).
extern std::recursive_mutex WRITE_LOCK;

// ------------------------------------------------- connection and settings

// Opens the file (created empty when missing) with foreign keys on and the
// busy time-out set. Takes no lock and lays down no schema.
Connection connect(const Path& path);

// Brings the file to SCHEMA_VERSION through the numbered migrations of the
// common store helper (sqlite::ensure_schema): lays the schema into a new
// file, and brings a file made before versions were recorded to version 1
// with every row kept (adding polar_points.solver_data_json and
// airfoils.repair_note where missing). The work is done once per file per
// process; WRITE_LOCK is taken only while a file that is behind is migrated,
// so a read of an up-to-date file takes no lock. A file from a newer program
// raises sqlite::SchemaTooNew and is left untouched.
void initialize(const Path& path);

// The check that initialize makes of an existing file, alone
// (sqlite::check_store_file): a damaged file, or one without the catalogue's
// tables and columns, raises sqlite::StoreDamaged and one of a newer program
// sqlite::SchemaTooNew, with the texts initialize gives. A missing or empty
// file passes. Nothing is created or written.
void check_file(const Path& path);

// Whether the file exists and passes the check made before a catalogue is
// used (check_file): false for a missing, damaged or unreadable file and for
// one of a newer program. Writes nothing.
bool usable(const Path& path);

// The stored text of `key`, or `default_value` when the key has no row.
std::optional<std::string> get_setting(const Path& db_path, const std::string& key,
                                       const std::optional<std::string>& default_value = std::nullopt);
// Writes the value of `key` (a failed write raises, the stored value kept).
// A file damaged since this process checked it is refused with its bytes
// as they are (StoreDamaged), as by every writer of the catalogue.
void set_setting(const Path& db_path, const std::string& key, const std::string& value);
// Several settings in one transaction: all of them written, or none.
void set_settings(const Path& db_path, const std::vector<std::pair<std::string, std::string>>& values);

// Whether a folder import repairs the coordinates: true unless the setting
// holds exactly "0"; true as well when the file cannot be read.
bool auto_repair_enabled(const Path& db_path);
void set_auto_repair(const Path& db_path, bool enabled);

// ---------------------------------------------- coordinate files and metrics

// Maximum thickness and camber (with its sign) and their x positions, all
// present or all absent.
struct SectionMetrics {
    std::optional<double> max_thickness;
    std::optional<double> max_thickness_x;
    std::optional<double> max_camber;
    std::optional<double> max_camber_x;
};

// One coordinate file as the catalogue reads it.
struct ParsedAirfoil {
    std::string name;
    std::string filename;             // final path component with its extension
    Eigen::MatrixX2d coordinates;     // file order, or repaired
    std::optional<double> max_thickness;
    std::optional<double> max_thickness_x;
    std::optional<double> max_camber;
    std::optional<double> max_camber_x;
    int point_count = 0;
    std::string repair_note;          // empty unless a repair ran
};

// The whole file as UTF-8 text: decoded as UTF-8 (one leading byte-order mark
// dropped), else as Windows-1252, else as Latin-1. Line breaks stay as in the
// file. A missing file raises FileNotFound; another read failure, Error.
std::string read_text(const Path& path);

// Reads a Selig coordinate file (see the reader for the line rules). Fewer
// than 4 points: InvalidValue "有効な座標が4点未満です: <file name>". With
// `repair`, the points go through repair() and the note is its one_line();
// without, a loop listed from its nose or from a point along a surface (not
// from its trailing edge) is turned to start at its trailing edge as the
// repair turns it (airfoil_repair::thin_end_first), its points kept as read.
ParsedAirfoil parse_dat(const Path& path, bool repair = false,
                        const std::optional<RepairOptions>& options = std::nullopt);

// Section metrics of a loop: split at the first point of smallest x, both
// halves sorted by x, the half of greater mean y above; thickness and camber
// sampled at 401 stations over the common x range.
SectionMetrics geometry_metrics(const Eigen::MatrixX2d& points);

namespace detail {
// parse_dat of the file's text as read_text gave it (for callers that keep the
// text as well); `path` names the file.
ParsedAirfoil parse_dat_text(const std::string& text, const Path& path, bool repair = false,
                             const std::optional<RepairOptions>& options = std::nullopt);

using Surface = std::vector<std::pair<double, double>>;
// (upper, lower) surfaces of a loop, each sorted by x then y.
std::pair<Surface, Surface> surface(const Eigen::MatrixX2d& points);
// Height of a sorted surface at x; absent outside its x range.
std::optional<double> interp(const Surface& surface, double x);
// The SQL test that a stored column (an expression naming it) holds a finite
// number, as Statement::get_finite reads one: text or a blob, which SQL
// orders above every number and its arithmetic reads as 0, and an infinity
// hold none.
std::string finite_number(const std::string& column);
// The SQL test that a stored point (columns prefixed with `table`, "" or
// "p.") is a usable polar point: flagged converged (1) with an angle, a lift
// and a drag that are finite numbers. The polars and the search for a stored
// run to reuse count points by this one test.
std::string usable_point(const std::string& table);
// The catalogue's schema: its name as the user knows it and its migrations.
const sqlite::Schema& catalogue_schema();
// The catalogue's rows found by an airfoil's id alone, and those found by an
// analysis run's: a new airfoil or run takes an id past every id they hold
// (sqlite::id_past_references), so that it never takes up the rows of one
// that another program deleted without the cascade.
const std::vector<sqlite::IdReference>& airfoil_rows();
const std::vector<sqlite::IdReference>& run_rows();
// Runs `read`, one read of the catalogue file at `path`. Damage SQLite meets
// on the way (a file damaged in place after this process checked it: cut
// short, a page or its head overwritten) is raised as sqlite::StoreDamaged
// with the text initialize refuses such a file with, and the file is left as
// it is; so is a table or column the read did not find in a file that fails
// the layout check (another program's database written over it). Other
// failures, a lock among them, pass as they are. A read that succeeds costs
// no check.
template <class Read>
decltype(auto) reading(const Path& path, Read&& read) {
    return sqlite::reading_store(path, catalogue_schema(), std::forward<Read>(read));
}
}  // namespace detail

// ------------------------------------------- import, registration, repair

struct ImportResult {
    int imported = 0;
    std::vector<std::string> errors;  // "<file name>: <message>", one per failed file
};

// progress(file number from 1, total, file name), called after each file.
// An exception thrown from it ends the import and stores nothing of it.
using ImportProgress = std::function<void(int, int, const std::string&)>;

// Imports every "*.dat" (any letter case) below `directory`, in sorted path
// order, in one transaction. A file already in the catalogue keeps its id;
// its runs stay when its coordinates are unchanged and go when they changed.
// A file that cannot be read or parsed leaves its earlier row untouched and
// adds its error line. A failure of the store itself (a full disk, a lock
// held past the busy time-out, an I/O error) ends the import: the whole
// transaction is rolled back, so that the catalogue is as it was before, and
// DatabaseError says so. `repair` absent: the stored automatic-repair switch
// decides.
ImportResult import_directory(const Path& db_path, const Path& directory, const ImportProgress& progress = {},
                              std::optional<bool> repair = std::nullopt,
                              const std::optional<RepairOptions>& options = std::nullopt);

// What a folder import would replace: the stored airfoils whose file name is
// the name of one of the "*.dat" entries that import_directory reads below
// `directory`, and all the runs stored for them. Upper bounds: a file that
// cannot be read leaves its airfoil as it is, and the runs of an airfoil go
// only when the file's points differ from the stored ones. Reads only.
struct ImportOverlap {
    int airfoils = 0;
    int runs = 0;
};
ImportOverlap import_overlap(const Path& db_path, const Path& directory);

// Registers an airfoil made inside the system; returns its new id. Fewer than
// 4 points, or a point that is not finite, raise InvalidValue before the
// catalogue is opened.
int64_t save_airfoil(const Path& db_path, const std::string& name, const std::string& filename,
                     const Eigen::MatrixX2d& coordinates, const std::string& source,
                     const std::string& source_format = "Selig");

// Repairs a stored airfoil in place and returns the repaired points with the
// report, all in one transaction (a failing repair changes nothing).
// `update_raw` rewrites raw_text from the repaired points; the text it
// replaces is kept in original_text unless that already holds an earlier
// one. When the points change, the airfoil's completed runs become
// STATUS_OUTDATED, and the coordinate listeners hear of it after the commit.
std::pair<Eigen::MatrixX2d, RepairReport> repair_airfoil(const Path& db_path, int64_t airfoil_id,
                                                         const std::optional<RepairOptions>& options = std::nullopt,
                                                         bool update_raw = true);

// Told after a committed write replaced the stored points of an airfoil (a
// repair, or a folder import that read changed points), with the catalogue
// path and the airfoil's id. Lookups that keep what they read of an airfoil
// (coordinates, polar curves, section fits) forget it here. Listeners run on
// the writing thread, must not write the catalogue, and their exceptions are
// dropped.
using CoordinatesListener = std::function<void(const Path& db_path, int64_t airfoil_id)>;
// Returns the handle for remove_coordinates_listener.
int add_coordinates_listener(CoordinatesListener listener);
void remove_coordinates_listener(int handle);

// ------------------------------------------------------- lookup and search

// Every reader below and of the runs (search, find_airfoil, get_airfoil,
// all_airfoils, import_overlap, the run lists and runs, the point payloads,
// find_analysis_run and analysis_exists, the counts, get_setting) raises a
// damage SQLite meets in the file as sqlite::StoreDamaged with the text
// initialize refuses a damaged file with (detail::reading); nothing is
// written to the file.

// A whole-number field that another program left holding text, a blob, a
// fraction or an infinity reads as none (unknown, shown as a dash), never as
// the 0 SQLite makes of it; the row is kept. NULL reads as 0.
struct SearchRecord {
    int64_t id = 0;
    std::string name;
    std::string filename;
    std::optional<int64_t> point_count = 0;  // none: the store holds no whole number there
    std::optional<double> max_thickness;
    std::optional<double> max_thickness_x;
    std::optional<double> max_camber;
    std::optional<double> max_camber_x;
};

struct AirfoilRecord {
    int64_t id = 0;
    std::string name;
    std::string filename;
    std::string source;
    std::string source_format;
    std::optional<int64_t> point_count = 0;  // none: no whole number stored (see SearchRecord)
    std::optional<double> max_thickness;
    std::optional<double> max_thickness_x;
    std::optional<double> max_camber;
    std::optional<double> max_camber_x;
    std::string raw_text;
    std::string repair_note;
    std::string imported_at;
    // The file text as imported, once a repair rewrote raw_text; absent
    // while raw_text is still that text.
    std::optional<std::string> original_text;
};

struct AirfoilSummary {
    int64_t id = 0;
    std::string name;
    std::string filename;
    std::optional<int64_t> point_count = 0;  // none: no whole number stored (see SearchRecord)
};

// Name or file name containing `query` (trimmed, as typed, of any length;
// ASCII case ignored),
// thickness within [min, max], |camber| within [min, max]; ordered by name,
// at most `limit` rows. The file passes check_file first (it is not laid
// out): a damaged one or one of a newer program is refused as by initialize.
std::vector<SearchRecord> search(const Path& db_path, const std::string& query = "",
                                 std::optional<double> min_thickness = std::nullopt,
                                 std::optional<double> max_thickness = std::nullopt,
                                 std::optional<double> min_camber = std::nullopt,
                                 std::optional<double> max_camber = std::nullopt, int limit = 5000);

// The catalogue row of one airfoil (as search lists it); absent for an unknown id.
std::optional<SearchRecord> find_airfoil(const Path& db_path, int64_t airfoil_id);

// The airfoil and its points in stored order; (absent, 0 x 2) for an unknown id.
std::pair<std::optional<AirfoilRecord>, Eigen::MatrixX2d> get_airfoil(const Path& db_path, int64_t airfoil_id);

// Every airfoil, ordered by name (ASCII case ignored).
std::vector<AirfoilSummary> all_airfoils(const Path& db_path);

// ------------------------------------------------------------ run storage

// One point of a run as the store reads it: views into the caller's record.
struct AnalysisPoint {
    double request = 0.0;
    bool converged = false;
    const PointValues* values = nullptr;  // null: no values
    const Table* cp = nullptr;            // null: no pressure data
    const Table* bl = nullptr;            // null: no boundary-layer data
    const Json* extra = nullptr;          // null: no solver data
};

// A run result as the store reads it.
struct AnalysisResult {
    std::vector<AnalysisPoint> points;
    bool aborted = false;
    std::string log;
    std::string failure;  // what ended the run early; empty when nothing did
};

// The store's view of any run result with the members points, aborted and log
// whose points have request, converged, values, cp, bl and optionally extra:
// the external program's RunResult and the theories' TheoryResult alike.
template <class Result>
AnalysisResult analysis_result_of(const Result& result) {
    AnalysisResult out;
    out.aborted = result.aborted;
    out.log = result.log;
    if constexpr (requires { result.failure; }) out.failure = result.failure;
    out.points.reserve(result.points.size());
    for (const auto& p : result.points) {
        AnalysisPoint a;
        a.request = p.request;
        a.converged = p.converged;
        a.values = &p.values;
        a.cp = p.cp ? &*p.cp : nullptr;
        a.bl = p.bl ? &*p.bl : nullptr;
        if constexpr (requires { p.extra; }) a.extra = p.extra ? &*p.extra : nullptr;
        out.points.push_back(a);
    }
    return out;
}

// The message a result is filed as failed with (its own failure, or
// NO_CONVERGED_POINT when it was not aborted and holds no converged point);
// empty when it is filed as completed or aborted.
std::string filed_failure(const AnalysisResult& result);
template <class Result>
std::string filed_failure(const Result& result) {
    return filed_failure(analysis_result_of(result));
}

// Stores one run whole or not at all and returns the new run's id. The status
// is "failed" when `error_message` (or, without one, the result's failure) is
// not empty, its converged points kept, or when a result that was not
// aborted holds no converged point (then recorded with its own message),
// "aborted" when the result was aborted, and "completed" otherwise (also for
// an absent result). The solver row (name, version) is made on first use.
// cfg.settings_key is stored with the run for the stored-run test. A point
// value that is not finite is stored as none (NULL), like an absent one.
int64_t save_analysis(const Path& db_path, int64_t airfoil_id, const RunSettings& cfg,
                      const AnalysisResult* result, const std::string& solver_executable,
                      const std::string& error_message = "", const std::string& solver_name = "XFOIL",
                      const std::string& solver_version = "6.99");

// Any settings record with the run-settings members and any result record
// (RunConfig/RunResult of the external program, RunSettings/TheoryResult of
// a theory); `result` may be null.
template <class Config, class Result>
int64_t save_analysis(const Path& db_path, int64_t airfoil_id, const Config& cfg, const Result* result,
                      const std::string& solver_executable, const std::string& error_message = "",
                      const std::string& solver_name = "XFOIL", const std::string& solver_version = "6.99") {
    std::optional<AnalysisResult> view;
    if (result != nullptr) view = analysis_result_of(*result);
    return save_analysis(db_path, airfoil_id, run_settings_of(cfg), view ? &*view : nullptr, solver_executable,
                         error_message, solver_name, solver_version);
}

// The work of save_analysis without the lock and the schema step: for callers
// that already hold WRITE_LOCK around several writes of their own.
int64_t save_analysis_locked(const Path& db_path, int64_t airfoil_id, const RunSettings& cfg,
                             const AnalysisResult* result, const std::string& solver_executable,
                             const std::string& error_message, const std::string& solver_name,
                             const std::string& solver_version);

// One run for save_analyses; `result` (may be null) stays the caller's.
struct RunToSave {
    int64_t airfoil_id = 0;
    RunSettings settings;
    const AnalysisResult* result = nullptr;
    std::string solver_executable;
    std::string solver_name;
    std::string solver_version;
};

// What save_analyses did with one run: its new id, or the failure that kept
// it out of the store.
struct SavedRun {
    int64_t run_id = 0;
    std::exception_ptr error;
};

// Stores the runs in their order as save_analysis stores each (same rows,
// same status rules), with one check of the file and one transaction for all
// of them: a batch that keeps finding results pays for one look at the whole
// file per group, not per run. Each run is stored whole or not at all; one
// that fails (its airfoil deleted meanwhile) is reported in its place and the
// others are stored. A file that fails the check, or a failure that ends the
// transaction, raises and stores none of them.
std::vector<SavedRun> save_analyses(const Path& db_path, const std::vector<RunToSave>& runs);

// Whether a completed run of the airfoil with the same solver name (any
// version) and the same conditions is stored with at least one converged
// point, by its stored count and by its usable points (find_analysis_run with
// a least count of 1): a run whose every point's flag or figures are damaged
// is none. With a settings key, the run must have been stored with that same
// key.
bool analysis_exists(const Path& db_path, int64_t airfoil_id, double reynolds, double mach, double ncrit,
                     double alpha_start, double alpha_end, double alpha_step, double xtr_top = 1.0,
                     double xtr_bot = 1.0, int panel_count = 160, int iter_limit = 150,
                     const std::string& solver_name = "XFOIL",
                     const std::optional<std::string>& settings_key = std::nullopt);

// The text that tells two settings maps apart where they change a result:
// the entries of `settings` other than the `ignored` keys, sorted by key,
// numbers in their shortest round-trip form as reals (4 and 4.0 alike),
// texts and flags as JSON writes them.
std::string settings_key(const Json& settings, const std::vector<std::string>& ignored = {});

// The newest such run (highest id) with at least `min_converged` converged
// points, both by its stored count and by its usable points
// (detail::usable_point: a point whose flag or figures are damaged is none);
// absent when there is none. settings.settings_key, when present, must match
// too.
std::optional<int64_t> find_analysis_run(const Path& db_path, int64_t airfoil_id, const RunSettings& settings,
                                         const std::string& solver_name = "XFOIL", int64_t min_converged = 0);

// ----------------------------------------------------- run reading, deletion

// A stored run. A condition that another program left holding text or a
// blob reads as NaN (a dash in the windows, an empty CSV cell), and a
// whole-number field holding text, a blob, a fraction or an infinity as none
// (a dash, never the 0 SQLite makes of it); the run is listed all the same.
// NULL reads as 0 in both.
struct RunRecord {
    int64_t id = 0;
    int64_t airfoil_id = 0;
    int64_t solver_id = 0;
    std::string status;
    double reynolds = 0.0;
    double mach = 0.0;
    double ncrit = 0.0;
    double xtr_top = 0.0;
    double xtr_bot = 0.0;
    std::optional<int64_t> iter_limit = 0;
    double alpha_start = 0.0;
    double alpha_end = 0.0;
    double alpha_step = 0.0;
    std::optional<int64_t> panel_count = 0;
    std::optional<int64_t> converged_count = 0;
    std::optional<int64_t> requested_count = 0;
    std::string log;
    std::string error_message;
    std::string created_at;
    std::string solver_name;
    std::string solver_version;
};

// Columns shared by the full and the summary point records. A sequence or
// converged flag that another program left holding text, a blob, a fraction
// or an infinity reads as none (unknown), never as the 0 (not converged) or
// the 2 of 2.5 (converged) SQLite makes of it; NULL reads as 0. A flag is 0
// or 1: another whole number (2, -1) reads as unknown too. A point whose
// flag is unknown is no converged point: the polars, plots and pressure
// lists leave it out, and its CSV row leaves the flag empty.
struct PointRecordBase {
    int64_t id = 0;
    int64_t run_id = 0;
    std::optional<int64_t> sequence = 0;
    double request_alpha = 0.0;
    std::optional<bool> converged = false;
    // Stored as converged (false when the flag is unknown).
    bool is_converged() const { return converged.value_or(false); }
    std::optional<double> alpha;
    std::optional<double> cl;
    std::optional<double> cd;
    std::optional<double> cdp;
    std::optional<double> cm;
    std::optional<double> top_xtr;
    std::optional<double> bot_xtr;
    std::optional<std::string> solver_data_json;
};

// Every column of polar_points; payloads as stored text.
struct PointRecord : PointRecordBase {
    std::optional<std::string> cp_json;
    std::optional<std::string> bl_json;
};

// Without the pressure and boundary-layer bodies. has_cp / has_bl: the body
// is stored as text that is not empty; an empty text or a blob (which
// get_point_cp / get_point_bl decode as none) is no body.
struct PointSummary : PointRecordBase {
    bool has_cp = false;
    bool has_bl = false;
};

// The airfoil's runs, newest (highest id) first. Lays down the schema first.
std::vector<RunRecord> list_analysis_runs(const Path& db_path, int64_t airfoil_id);

std::pair<std::optional<RunRecord>, std::vector<PointRecord>> get_analysis_run(const Path& db_path, int64_t run_id);
std::pair<std::optional<RunRecord>, std::vector<PointSummary>> get_analysis_run_summary(const Path& db_path,
                                                                                       int64_t run_id);

// Decoded pressure rows (x, y, Cp) of one point; absent when the point or its
// payload is missing or does not decode as a table of numbers. A stored empty
// array gives a table of no rows.
std::optional<Table> get_point_cp(const Path& db_path, int64_t point_id);
// Decoded boundary-layer rows (s, x, y, Ue/Vinf, Dstar, Theta, Cf, H), surface
// rows first, then the wake rows.
std::optional<Table> get_point_bl(const Path& db_path, int64_t point_id);

void delete_analysis_run(const Path& db_path, int64_t run_id);

// ------------------------------------------------------------- maintenance

// True when the airfoil existed; its points, runs and their points go with it.
bool delete_airfoil(const Path& db_path, int64_t airfoil_id);
int delete_analysis_runs_for_airfoil(const Path& db_path, int64_t airfoil_id);
int64_t count_analysis_runs(const Path& db_path);
// Characters of stored run texts and point payloads.
int64_t analysis_data_size(const Path& db_path);
int delete_all_analysis_runs(const Path& db_path);
// A stored run as a count or list of runs put to the user named it: its id,
// and the airfoil and time of storing that tell it from a run stored later
// under the same id. A run's id is SQLite's row id, which the next run stored
// takes again once the newest run is deleted (by another copy of the
// program, say), so the id a list holds may name another run by the time
// the user asks for its deletion.
struct RunKey {
    int64_t id = 0;
    int64_t airfoil_id = 0;
    std::string created_at;
};
// Every stored run, lowest id first.
std::vector<RunKey> analysis_run_keys(const Path& db_path);
// Deletes, in one transaction, the runs of `listed` (with their points) that
// are still stored as listed; a run gone meanwhile, one stored since under a
// listed id, and repeats are left. The number of runs deleted.
int delete_listed_runs(const Path& db_path, const std::vector<RunKey>& listed);
void vacuum(const Path& db_path);

// The compact JSON payload of a numeric table: rows of numbers in their
// shortest round-trip form, NaN / Infinity / -Infinity for non-finite values.
std::string table_payload(const Table& table);

}  // namespace halvane::database
