// The aircraft stores: the airframes of the glider and the human-powered
// modelling modes, one SQLite file per kind in the application's data folder
// ("glider.db", "hpa.db"), each with one table `aircraft`: id, kind, name
// (unique), note, created_at, updated_at, one column per field of
// AircraftSpec in field order, prop_json (the nose propeller as a JSON
// object) and ziri6_genome_json (the pilot-control parameters). The table and
// column names are a file format that other parts of the program read.
//
// Opening a store checks the file (a damaged file, or one of another layout,
// raises sqlite::StoreDamaged before anything is written to it), creates or
// widens the table, fills the flight data that rows of older versions lack,
// fills a new file (missing, empty or without tables: from the older single
// file "aircraft.db", leaving behind its rows that make no usable airframe
// and those named as an earlier row once trimmed, each said in the model
// log, as is a propeller value that comes over as its default, a prop_json
// that comes over as no propeller, or a row of a table that the reading
// leaves out (tables_left_out's messages); else with built-in rows) and, for
// gliders, keeps the
// built-in hang glider and tessaro rows present and current. Built-in rows
// cannot be deleted.
//
// Every operation opens its own connection and closes it before it returns;
// values are always bound as parameters. Database failures reach the caller
// as sqlite::DatabaseError.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "aircraft/aircraft_kinds.h"
#include "aircraft/aircraft_spec.h"
#include "common/json_text.h"
#include "common/library_store.h"
#include "common/named_row_table.h"
#include "common/sqlite_db.h"
#include "propeller/geometry.h"

namespace halvane::aircraft_db {

using aircraft::AircraftSpec;
using geometry::PropellerSpec;
using sqlite::Row;

inline constexpr const char* KIND_GLIDER = "glider";
inline constexpr const char* KIND_HPA = "hpa";
inline constexpr std::array<std::string_view, 2> KINDS{KIND_GLIDER, KIND_HPA};
// Display name of a kind ("グライダー", "人力プロペラ機"); the kind itself for
// any other text.
std::string kind_label(std::string_view kind);

// The kind's file in the application's data folder.
std::filesystem::path default_path(std::string_view kind);
// The single file of earlier versions, read once into a new file of each kind.
std::filesystem::path legacy_db_path();

inline constexpr const char* STANDARD_GLIDER_NAME = "標準グライダー (既定)";
inline constexpr const char* HANG_GLIDER_NAME = "ハンググライダー (既定)";
inline constexpr const char* TESSARO_NAME = "翠湖型グライダー (既定)";
inline constexpr const char* STANDARD_HPA_NAME = "標準人力プロペラ機 (既定)";
// The built-in rows, of either kind, that cannot be deleted.
inline constexpr std::array<std::string_view, 4> PROTECTED_NAMES{STANDARD_GLIDER_NAME, HANG_GLIDER_NAME,
                                                                 TESSARO_NAME, STANDARD_HPA_NAME};

// The notes of the built-in hang glider row (current and earlier) and of the
// tessaro row.
extern const char* const HANG_GLIDER_NOTE;
extern const char* const HANG_GLIDER_OLD_NOTE;
extern const char* const TESSARO_NOTE;

// Number of pilot-control parameters kept on a row.
inline constexpr int ZIRI6_GENOME_SIZE = 21;
// What a stored ziri6_genome_json that does not read back as the parameters
// is called, by the check of an imported row and by the windows that load it.
inline constexpr const char* GENOME_UNREADABLE_MESSAGE =
    "ziri6_genome_json が読める操縦パラメータ（有限な数 21 個の一覧）ではありません";

// What to_prop_spec adds to a problem of a prop_json that gave no propeller:
// the window that loads the row keeps the nose propeller it shows or flies.
inline constexpr const char* PROPELLER_KEPT_NOTE = "。プロペラは読み込む前のままです";

// The flight data that rows of older versions lack, in order.
inline constexpr std::array<std::string_view, 8> FLIGHT_COLUMNS{
    "flight_mass_kg", "flight_cd0",     "flight_oswald",           "flight_cl_trim",
    "flight_cl_max",  "flight_cl_min", "flight_launch_speed_mps", "flight_alpha0_deg"};

// "INTEGER" for an integer or flag field, "REAL" for a real field, "TEXT"
// otherwise.
const char* sql_type(aircraft::FieldType type);
// (column name, SQL type) per field of AircraftSpec, in field order.
std::vector<std::pair<std::string, std::string>> spec_columns();

// Every field of the airframe by name, in field order, as plain JSON values.
Json snapshot(const AircraftSpec& spec);
// The propeller map of prop_json: every field of the propeller by name in
// field order, the designed blade in the propeller store's design format.
Json prop_to_dict(const PropellerSpec& prop);
// (span in m, wing area in m², aspect ratio) of the airframe of a row.
std::tuple<double, double, double> row_summary(const Row& row);
// The rows of the kind's file as the analysis windows list them, newest save
// first (the source the application gives aircraft::stored_aircraft).
std::vector<aircraft::StoredAircraft> stored_airframes(const std::string& kind);

class AircraftDB : public LibraryStore {
public:
    // InvalidValue "unknown kind: <kind>" for a kind outside KINDS, before any
    // file is touched. An empty path opens the kind's default file.
    explicit AircraftDB(std::string_view kind = KIND_GLIDER, std::filesystem::path path = {});

    const std::string& kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    std::string filename() const override;

    int64_t count() const;
    std::vector<Row> list() const override;
    std::optional<Row> get(int64_t rec_id) const override;
    // Exact match on the name as given.
    std::optional<Row> find(const std::string& name) const override;
    // Saves the airframe (and its propeller, or none) under the name stripped
    // of surrounding white space ("無題" when none is left): a new row of this
    // store's kind, or the row of that name (first the row named exactly
    // `name`, blanks and all), which keeps its id, kind, created_at and
    // pilot-control parameters. Returns the row's id. An
    // airframe with a dihedral angle of ±90° or more is refused with
    // InvalidValue(aircraft::DIHEDRAL_RANGE_MESSAGE), as it is on import; an
    // airframe or propeller with a value outside its field's range
    // (aircraft::airframe_problem, propeller_db::check_bounds) is not saved
    // (InvalidValue naming the field).
    int64_t save(const std::string& name, const AircraftSpec& spec, const std::optional<PropellerSpec>& prop_spec = {},
                 const std::string& note = "");
    // Whether an airframe saved under `name` stays as saved: false for the
    // built-in TESSARO_NAME row of the glider store with an airframe that
    // differs from its preset in a field by which the next opening puts that
    // row back to the preset (span, fuselage length, boom, canopy).
    bool kept_at_opening(const std::string& name, const AircraftSpec& spec) const;
    // True when the row exists and its name is one of PROTECTED_NAMES.
    bool is_protected(int64_t rec_id) const override;
    bool delete_row(int64_t rec_id) override;
    void rename(int64_t rec_id, const std::string& new_name);

    // The airframe of a row: the declared defaults with every field that
    // has a non-null column of its name taken over (a value of another kind
    // than its field, text that is no UTF-8, or a number that
    // aircraft::field_problem refuses, keeps the default). Never fails.
    static AircraftSpec to_spec(const Row& row);
    // As to_spec; every value that kept its default because it could not be
    // used is described in `problems`, and so is a stored table read as the
    // default or left in part (planform, body sections, centreline).
    static AircraftSpec to_spec(const Row& row, std::vector<std::string>& problems);
    // As to_spec(row, problems); the name of each field kept at its default
    // (its column's), and of each table read as the default one, also goes to
    // `defaulted`, for a figure that rests on it.
    static AircraftSpec to_spec(const Row& row, std::vector<std::string>& problems, std::vector<std::string>& defaulted);
    // InvalidValue naming the first value of the row that cannot be used:
    // an airframe field of another kind, outside its range or of text that
    // is no UTF-8, a prop_json
    // that is no usable propeller or holds a member outside its range, a
    // ziri6_genome_json that to_ziri6_genome would not read (NULL and empty
    // text pass: they mean no parameters).
    static void check_row(const Row& row);
    // What reading the row will leave out of its tables, one message each:
    // a body section that crosses itself or is no section, a planform or
    // centreline read as the default (the table messages of to_spec). What
    // an import of another store file says of a row it takes in; an import
    // of a data archive says the same. Never fails.
    static std::vector<std::string> tables_left_out(const Row& row);
    // The stored propeller, or nothing (no column, NULL, empty or unreadable
    // text). Members that are no field, or whose value does not fit their
    // field, are ignored.
    static std::optional<PropellerSpec> to_prop_spec(const Row& row);
    // As to_prop_spec; a prop_json that gives nothing though it holds a
    // value (no text, text that is no propeller: PROPELLER_KEPT_NOTE added),
    // and every member that keeps the default propeller's value, is
    // described in `problems`.
    static std::optional<PropellerSpec> to_prop_spec(const Row& row, std::vector<std::string>& problems);
    // As to_prop_spec(row, problems); the name of each member kept at the
    // default propeller's value also goes to `defaulted`, for a figure that
    // rests on it.
    static std::optional<PropellerSpec> to_prop_spec(const Row& row, std::vector<std::string>& problems,
                                                     std::vector<std::string>& defaulted);
    // The 21 stored parameters, or nothing (no column, NULL, unreadable, or
    // not exactly 21 numbers).
    static std::optional<std::vector<double>> to_ziri6_genome(const Row& row);
    // True when the row holds a ziri6_genome_json (not NULL, not empty text)
    // that to_ziri6_genome reads as nothing.
    static bool genome_unreadable(const Row& row);
    // InvalidValue "操縦パラメータは 21 個必要です" for another count. Returns
    // the number of rows changed: 0 for an id without row.
    int save_ziri6_genome(int64_t rec_id, const std::vector<double>& genome);
    void clear_ziri6_genome(int64_t rec_id);

    bool can_vacuum() const override { return true; }
    std::pair<uintmax_t, uintmax_t> vacuum() override;
    void export_to(const std::filesystem::path& target) const override;
    std::vector<std::string> import_conflicts(const std::filesystem::path& source) const override;
    // Every row of the other file, as a row of this store's kind; rows whose
    // values cannot be used (check_row's, and a name or note that is no
    // UTF-8 text) are left out with a message. A row taken in with a table
    // that its reading leaves out in part (to_spec's: a section that crosses
    // itself or is no section, a planform or centreline read as the default)
    // is said in the report's notes. All rows are written or none.
    ImportReport import_from(const std::filesystem::path& source, bool overwrite = true) override;

    // The built-in rows of a new file of this kind.
    void seed_defaults();
    bool is_glider() const { return kind_ == KIND_GLIDER; }

private:
    void _backfill_flight_defaults();
    bool _import_legacy();
    void _ensure_hang_glider();
    void _ensure_tessaro_glider();
    std::string kind_;
    std::filesystem::path path_;
    sqlite::NamedRowTable rows_;
};

}  // namespace halvane::aircraft_db
