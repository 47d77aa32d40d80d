// The all-data archive (*.b2c): one ZIP file holding a manifest and one
// JSON-lines member per kind of record, carrying the airfoil catalogue with
// its analysis runs and the aircraft, propeller, flight-record and
// automatic-calculation stores from one installation to another.
//
// This header holds the format's names, the identity key of an analysis run,
// the writing of one record line, and the collection of the other stores'
// rows. The other stores live in folders this one cannot link, so their
// files and built-in names come in an OtherStores value.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "airfoil/data_archive.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/sqlite_db.h"

namespace halvane::analysis_archive {

using Path = std::filesystem::path;
using data_archive::ArchiveError;
using halvane::Cancelled;

inline constexpr const char* FORMAT = "brca-analysis-archive";
inline constexpr int FORMAT_VERSION = 2;
using data_archive::FILE_FILTER;
using data_archive::SUFFIX;

inline constexpr const char* MANIFEST = "manifest.json";
inline constexpr const char* AIRFOILS = "airfoils.jsonl";
inline constexpr const char* ANALYSES = "analyses.jsonl";
inline constexpr const char* AIRCRAFT = "aircraft.jsonl";
inline constexpr const char* PROPELLERS = "propellers.jsonl";
inline constexpr const char* FLIGHTS = "flights.jsonl";
inline constexpr const char* AUTOCALC = "autocalc.jsonl";

inline constexpr const char* SECTION_ANALYSES = "analyses";
inline constexpr const char* SECTION_AIRCRAFT = "aircraft";
inline constexpr const char* SECTION_PROPELLERS = "propellers";
inline constexpr const char* SECTION_FLIGHTS = "flights";
inline constexpr const char* SECTION_AUTOCALC = "autocalc";

// One section: its key, its label for the user, the version of its record
// layout and the members that carry it.
struct Section {
    const char* name;
    const char* label;
    int version;
    std::vector<std::string> files;
};
// Every section this version knows, in archive order.
const std::vector<Section>& all_sections();
// The section of that name, or nullptr.
const Section* find_section(std::string_view name);

inline constexpr const char* UIUC_SOURCE = "UIUC Airfoil Coordinates Database";

inline constexpr std::array<const char*, 8> KEY_NUMBERS = {"reynolds",  "mach",        "ncrit",     "xtr_top",
                                                          "xtr_bot",   "alpha_start", "alpha_end", "alpha_step"};
inline constexpr std::array<const char*, 11> AIRFOIL_COLUMNS = {
    "name",          "filename",   "source",          "source_format", "point_count", "max_thickness",
    "max_thickness_x", "max_camber", "max_camber_x", "raw_text",      "imported_at"};
inline constexpr std::array<const char*, 16> RUN_COLUMNS = {
    "status",     "reynolds",  "mach",        "ncrit",           "xtr_top",         "xtr_bot",
    "iter_limit", "alpha_start", "alpha_end", "alpha_step",      "panel_count",     "converged_count",
    "requested_count", "log",  "error_message", "created_at"};
// Columns the catalogue gained after the lists above: a record carries one
// only where it holds a value (a reader that does not know it reads the
// record as before, and stores written without it give the same records).
inline constexpr const char* AIRFOIL_LATER_COLUMN = "original_text";
inline constexpr const char* RUN_LATER_COLUMN = "settings_key";
// What a repair changed in an airfoil's coordinates (a folder import's or
// the repair command's), which the catalogue shows with the airfoil: carried
// as the later columns are, where it is not empty; an airfoil whose record
// lacks it is stored with an empty note.
inline constexpr const char* AIRFOIL_REPAIR_NOTE = "repair_note";
// The run's number columns that a store may hold text, a blob or an infinity
// in (another program's file): the catalogue reads such a value as no finite
// number and shows a dash. An export
// writes it as null and names the column in the analysis record's list under
// RUN_NO_NUMBER (carried only where it names one), and an import leaves such
// a run out with a note, since the catalogue holds a number in each of them
// and a default would stand for a condition the run was never computed at.
// A reader that does not know the list reads the record as one lacking those
// values.
inline constexpr std::array<const char*, 12> RUN_NUMBER_COLUMNS = {
    "reynolds",  "mach",      "ncrit",      "xtr_top",         "xtr_bot",     "alpha_start",
    "alpha_end", "alpha_step", "converged_count", "requested_count", "iter_limit", "panel_count"};
inline constexpr const char* RUN_NO_NUMBER = "no_number";
// The whole-number fields of the run key: one holding no whole number (text,
// a blob, a fraction, an infinity) is one of the run's no-number columns.
inline constexpr std::array<const char*, 2> RUN_WHOLE_KEY_COLUMNS = {"iter_limit", "panel_count"};
// The point columns that hold NULL where a point has no such figure: text or
// a blob a store holds in one is written as null, and reads so. An infinity
// goes out as it is (the catalogue reads it as no figure); an import stores
// such a figure (or a NaN) as null, as the catalogue files a figure that is
// no finite number, and says so in a note naming the point.
inline constexpr std::array<const char*, 7> POINT_FIGURE_COLUMNS = {"alpha", "cl",      "cd",     "cdp",
                                                                    "cm",    "top_xtr", "bot_xtr"};
// The point columns every stored point holds a number in. A store may hold
// text, a blob or an infinity there (another program's file), which an
// export writes as it is: an import leaves such a point out with a note
// naming it and takes the run's other points.
inline constexpr std::array<const char*, 3> POINT_REQUIRED_COLUMNS = {"sequence", "request_alpha", "converged"};
// The airfoil's id in the catalogue an archive was written from, carried in
// each airfoil record beside its columns: the aircraft, propeller and
// automatic-calculation rows name airfoils by that id, and an import maps it
// to the id the airfoil has in the receiving catalogue. An archive written
// before records carried it keeps those rows' ids as they are.
inline constexpr const char* AIRFOIL_SOURCE_ID = "source_id";
inline constexpr std::array<const char*, 13> POINT_COLUMNS = {
    "sequence", "request_alpha", "converged", "alpha",   "cl",      "cd",              "cdp",
    "cm",       "top_xtr",       "bot_xtr",   "cp_json", "bl_json", "solver_data_json"};

// The child lists of an automatic-calculation record: (record key, table,
// ordering column).
struct AutocalcChild {
    const char* key;
    const char* table;
    const char* order;
};
inline constexpr std::array<AutocalcChild, 2> AUTOCALC_CHILDREN = {
    AutocalcChild{"sections", "autocalc_sections", "panel"}, AutocalcChild{"track", "autocalc_track", "sequence"}};

// ------------------------------------------------------------ records

// The identity of an analysis run across installations: the first 20 hex
// digits of the SHA-1 of the airfoil file name (trimmed, lower-cased), the
// solver's name and version, the status, the key numbers ("%.6g"), the
// iteration limit and panel count (whole numbers) and the creation time,
// joined by U+0001. A stored 200000 and 200000.0 give the same key. A run
// without one of those fields, or whose iter_limit or panel_count is no whole
// number (text "100.0" included), raises InvalidValue.
std::string run_key(const sqlite::Value& airfoil_filename, const sqlite::Value& solver_name,
                    const sqlite::Value& solver_version, const sqlite::Row& run);
// The stored run as its key reads it: a whole-number key field holding no
// whole number reads as null (the key's "0"), so a damaged run has one key in
// an export, in the catalogue it came from and in an import of the archive.
sqlite::Row keyed_run(const sqlite::Row& run);

// The version this program records in an archive ("0.05"): the one the
// application installed with its archive operations, else empty.
std::string app_version();

// A stored value as JSON: integers stay integers, reals stay reals.
Json value_json(const sqlite::Value& value);
// A stored row as a JSON object, every column in its order.
Json row_json(const sqlite::Row& row);
// Appends the row the statement stands on as compact JSON text, as
// dump_json(row_json(row), compact) writes it; keys[c] is the column's
// '"name":' text.
void append_row(std::string& out, const sqlite::Statement& st, const std::vector<std::string>& keys);

// Writes the record as one compact UTF-8 JSON line ended by "\n". The text is
// built before anything is written, so a value JSON cannot hold (text that is
// not UTF-8) writes nothing and throws; a failed write throws.
void write_line(std::ostream& out, const Json& record);

// The archive record of one catalogue airfoil row: its carried columns and
// its [x, y] coordinates in sequence order.
Json airfoil_record(sqlite::Connection& conn, const sqlite::Row& row);

// ------------------------------------------------------------ other stores

// A store's own check of a row that an import gives it: InvalidValue naming
// the first value the store would not take.
using RowCheck = std::function<void(const sqlite::Row&)>;
// What a store's reading of a row an import takes in will leave out of it
// (a table row that is no section, say), one message each; the row is taken
// in as it came, and each message becomes a note of the import.
using RowNotes = std::function<std::vector<std::string>(const sqlite::Row&)>;

// Where the other stores keep their files, and what they rebuild by
// themselves. A kind is "glider" or "hpa".
struct OtherStores {
    std::vector<std::pair<std::string, Path>> aircraft;  // kind -> file, in kind order
    std::set<std::string> aircraft_protected;            // built-in names, both kinds
    Path propeller;
    std::set<std::string> propeller_protected;
    std::vector<std::pair<std::string, Path>> flights;  // kind -> file, in kind order
    // Brings the flight-record file of the kind up (file, tables, built-in
    // engine profiles) and returns its path; empty: the path above as it is.
    std::function<Path(const std::string& kind)> open_flights;
    // The same for the aircraft store of a kind and the propeller store,
    // used when an import writes them.
    std::function<Path(const std::string& kind)> open_aircraft;
    std::function<Path()> open_propeller;
    // The automatic-calculation store's file; empty until that store exists.
    Path autocalc;
    // Brings that store up (file, tables) and returns its path, used when
    // an import writes it; empty: `autocalc` as it is.
    std::function<Path()> open_autocalc;
    // Lay out a new store of each kind at `file` (tables and built-in rows),
    // as the openers above lay out a missing store at its own file. An import
    // fills a store it has to make in such a file, in a folder of its own
    // beside the store's file, and moves it into place only once it has
    // succeeded: a refused import leaves no new file behind. Empty: a missing
    // store is made in place by its opener.
    std::function<void(const std::string& kind, const Path& file)> make_aircraft, make_flights;
    std::function<void(const Path& file)> make_propeller, make_autocalc;
    // The aircraft and propeller stores' checks of an imported row (empty:
    // the column checks alone).
    RowCheck check_aircraft;
    RowCheck check_propeller;
    // The flight-record store's check of each sample an import gives it
    // (empty: the column checks alone).
    RowCheck check_flight_sample;
    // What the aircraft store's reading of an imported row leaves out of its
    // tables (empty: nothing is said).
    RowNotes aircraft_notes;
};

struct AircraftEntry {
    std::string kind;
    sqlite::Row row;
};
struct FlightEntry {
    std::string kind;
    sqlite::Row row;
    std::vector<sqlite::Row> samples;
};
struct AutocalcEntry {
    sqlite::Row run;
    std::vector<sqlite::Row> sections;
    std::vector<sqlite::Row> track;
};

// Every row of the table in ascending id. A missing file or table gives
// nothing (the file is not created); a file that exists but cannot be read
// (not a database, locked past the busy time-out, an I/O error) throws
// DatabaseError naming the file.
std::vector<sqlite::Row> table_rows(const Path& path, const std::string& table);

// The carried aircraft rows, glider first. A row under a built-in name is
// left out while it holds what a new store of its kind lays out under that
// name (`make_aircraft`, asked in a temporary folder; without it every such
// row is left out): one the user has written a design over is carried.
std::vector<AircraftEntry> aircraft_rows(const OtherStores& stores);
// The carried propeller rows; the built-in one as the aircraft rows' are.
std::vector<sqlite::Row> propeller_rows(const OtherStores& stores);
// Every flight record with its samples in sequence order, glider first.
std::vector<FlightEntry> flight_rows(const OtherStores& stores);
// Every automatic-calculation run with its sections and track; nothing when
// the store does not exist yet.
std::vector<AutocalcEntry> autocalc_rows(const OtherStores& stores);

// ------------------------------------------------------------ airfoil ids of rows

// Whether the JSON text nests no deeper than a record of an archive may: a
// text value is read as JSON only then, since reading a deeper one would
// recurse once per level.
bool nests_within_cap(std::string_view text);

// The kinds of rows of the other stores that name catalogue airfoils by id.
enum class AirfoilRows { aircraft, propeller, autocalc, flight };

// Calls visit(item, what) on every item of the row that names an airfoil by
// its catalogue id, `what` naming the item for the user:
// - an aircraft row: wing_airfoil_id, tail_airfoil_id, the third column of
//   each row of planform_json, and in prop_json its airfoil_id and the
//   fourth column of each row of its blade_json;
// - a propeller row: airfoil_id and the fourth column of each row of
//   blade_json;
// - an automatic-calculation record ({"run", "sections", ...}): the
//   airfoil_id of each section;
// - a flight row: in aircraft_json what an aircraft row names, in
//   propeller_json what a propeller row names, and the id of each entry of
//   airfoils_json.
// `visit` may change the item and returns whether it did; a JSON text that
// holds a changed item is written again. A text that is no JSON of that
// shape, or nests deeper than a record may, is passed over.
using AirfoilIdVisit = std::function<bool(Json& item, const std::string& what)>;
void visit_airfoil_ids(Json& row, AirfoilRows kind, const AirfoilIdVisit& visit);

// The catalogue ids (above 0) that the rows name.
std::set<int64_t> named_airfoil_ids(const std::vector<AircraftEntry>& aircraft, const std::vector<sqlite::Row>& propellers,
                                    const std::vector<AutocalcEntry>& autocalc, const std::vector<sqlite::Row>& flights);

// ------------------------------------------------------------ counts

// runs, points, cp_points, airfoils, used_airfoils, own_airfoils of the
// catalogue (brought up to date, created when missing). Store errors throw.
data_archive::Counts database_counts(const Path& db_path);
// The same, and export_airfoils: the airfoil records an export of every
// section writes unless all airfoils are chosen (the user's own, those with
// runs, and those that the other stores' rows name). A store that cannot be
// read adds no airfoil (other_counts names it).
data_archive::Counts database_counts(const Path& db_path, const OtherStores& stores);
// aircraft and propellers as the export carries them, and flights,
// flight_samples and autocalc rows. Never throws for a store: a missing one
// counts 0, an unreadable one counts 0 and is named in `unreadable` and in
// the log. No file is created.
data_archive::StoreCounts other_counts(const OtherStores& stores);

// ------------------------------------------------------------ export

// Writes the chosen sections of the catalogue and the other stores into one
// archive at request.out_path. The archive grows in "<destination>.part"
// beside it (for a symbolic link, beside the file it points at, which is the
// file replaced) and replaces the destination by one rename once complete,
// with the permissions the replaced file had; a
// cancel or a failure leaves the destination as it was and no temporary
// file. A cancel gives the counts written so far and `cancelled`; other
// failures are thrown. A destination that is one of the store files (under
// any name, its journal, write-ahead and index files included, beside a
// link's target too) or another store this process uses
// (sqlite::store_in_use) is refused (InvalidValue) before anything is read. A record line longer than
// `line_cap` (absent: the readers' cap, archive_reading.h LINE_CAP, past which
// an import refuses the whole archive) fails the export (InvalidValue).
data_archive::ExportResult export_archive(const data_archive::ExportRequest& request, const OtherStores& stores,
                                          const data_archive::Progress& progress = {},
                                          const data_archive::IsCancelled& is_cancelled = {},
                                          std::optional<size_t> line_cap = std::nullopt);

}  // namespace halvane::analysis_archive
