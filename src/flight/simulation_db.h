// The flight-record stores: every flight of the two flight modes, one SQLite
// file per aircraft kind in the application's data folder ("gliderSIM.db",
// "hpaSIM.db"). A record keeps the result, the names of the stored airframe
// and propeller identical to what was flown, the airfoils, the key figures,
// JSON snapshots of the airframe, propeller, flight spec, engine parameters
// and scene as they were at the flight, and the replay track (table
// flight_samples). The file also holds the built-in parameter sets of the
// flight engines (engine_profiles). The table and column names are a file
// format that other parts of the program read and write.
//
// Every connection turns foreign keys on (deleting a flight deletes its
// samples) and waits up to 5 s for another connection's lock; every operation
// opens its own connection and closes it before it returns. Values are always
// bound as parameters. Database failures reach the caller as
// sqlite::DatabaseError; a failed write leaves nothing of itself.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "common/json_text.h"
#include "common/sqlite_db.h"
#include "flight/scene_config.h"
#include "propeller/geometry.h"

namespace halvane::simulation_db {

using aircraft::AircraftSpec;
using geometry::PropellerSpec;
using sqlite::Row;

// The aircraft kinds, one file each, as the aircraft stores name them.
using aircraft_db::KIND_GLIDER;
using aircraft_db::KIND_HPA;
using aircraft_db::KINDS;
using aircraft_db::kind_label;
// The kind's file in the application's data folder.
std::filesystem::path default_path(std::string_view kind);

// Source names of a flight whose airframe or propeller no stored row equals,
// and of a flight without propeller.
inline constexpr const char* UNSAVED_NAME = "(GUIで編集中・未保存)";
inline constexpr const char* NO_PROPELLER_NAME = "(なし)";
// Source name of a flight whose airframe or propeller could not be compared
// because the store that would hold it could not be opened or read.
inline constexpr const char* UNCHECKED_NAME = "(データベースを読めず照合できません)";
// What the user is told when a source store could not be read (the flight
// itself is stored).
inline constexpr const char* AIRCRAFT_LOOKUP_FAILED =
    "機体データベースを読めないため、この飛行の機体名を照合できませんでした（飛行は保存しました）";
inline constexpr const char* PROPELLER_LOOKUP_FAILED =
    "プロペラデータベースを読めないため、この飛行のプロペラ名を照合できませんでした（飛行は保存しました）";

// ------------------------------------------------------------- a flight

// What the flight model tells of a finished flight.
struct FlightOutcome {
    bool crashed = false;
    std::string crash_reason;  // empty when there is none
    double distance_m = 0.0;   // horizontal distance from the launch point at water contact
    double time_s = 0.0;       // flight time
    double wind_speed = 2.0;   // the model's wind at the end of the flight, m/s
    double wind_dir_deg = 0.0;
    std::string engine_kind = "point_mass";  // key of the flight engine that flew
    std::optional<Json> engine_profile;      // the engine's parameter map, when it offers one
    Json flight_spec = Json::object();       // snapshot of the flight spec: its fields by name, in order
    double mass_kg = 0.0;                    // flying mass of the flight spec
    double pilot_power_w = 0.0;              // pilot power of the flight spec
};

// One sample of the replay track (30 per second of flight).
struct FlightSample {
    std::optional<int64_t> sequence;  // position in the track; the sample's index when absent
    double time_s = 0.0;
    std::string state;  // "takeoff", "flying", "splash" or "landed"
    double pos_x = 0.0, pos_y = 0.0, pos_z = 0.0;
    double vel_x = 0.0, vel_y = 0.0, vel_z = 0.0;
    double roll_deg = 0.0, pitch_deg = 0.0, yaw_deg = 0.0;
    double elevator_cmd = 0.0, aileron_cmd = 0.0, rudder_cmd = 0.0;
    double tail_angle_deg = 0.0;
    double weight_shift_longitudinal_deg = 0.0;
    double weight_shift_lateral_deg = 0.0;
    double power_cmd = 0.0;
    double cl = 0.0;
    double alpha_deg = 0.0;
    double airspeed_mps = 0.0;
    double propeller_angle_deg = 0.0;

    bool operator==(const FlightSample&) const = default;
};

// Whether a flight state is one a track holds samples of: "takeoff",
// "flying", "splash" or "landed" (the model's own states but "ready").
bool is_track_state(std::string_view state);
// What get_samples asks of a stored sample's state, asked of a sample before
// it is stored (an imported one): InvalidValue "sequence N の state が飛行状態
// ではありません" for a state that is no track state.
void check_sample(const Row& sample);

// The mean rate of samples taken in time order (a frame loop slower than the
// sampling takes them less often than it asks): one less than their number
// over the time they span, the last one left out of three or more, since the
// landing's sample is taken when the flight ends, off the sampling's steps;
// 0 for fewer than two or no time between them.
double sample_rate_of(const std::vector<FlightSample>& samples);

// The 23 sample columns of flight_samples, in column order.
const std::array<std::string_view, 23>& sample_columns();

// One airfoil of the flown airframe or propeller (stored in airfoils_json).
struct AirfoilEntry {
    std::string role;  // "主翼", "主翼 第<n>定義点", "尾翼", "プロペラ", "プロペラ 第<n>定義点"
    int id = 0;        // catalogue id; 0 is the built-in section
    std::string name;

    bool operator==(const AirfoilEntry&) const = default;
};

// The airfoils of the airframe (main wing, its break points, tail) and of the
// propeller when given (its own, its blade stations), without repeats.
std::vector<AirfoilEntry> collect_airfoils(const AircraftSpec& aircraft, const std::optional<PropellerSpec>& propeller);
// Appends the entry unless an equal one is there. The name is the
// catalogue's for a non-zero id (the fallback, else "翼型ID <id>", when the
// catalogue has none), else the fallback, else "内蔵翼型".
void add_airfoil(std::vector<AirfoilEntry>& out, const std::string& role, int foil_id,
                 const std::string& fallback_name = "");

// The text by which two snapshots are compared: keys sorted at every level,
// no blanks, non-ASCII as UTF-8, a zero without its sign (the stores keep
// none, so -0.0 saved reads back as 0.0).
std::string canonical(const Json& value);
// The name of the row of the aircraft store of `kind` whose airframe equals
// `spec` (the most recently updated of several), else UNSAVED_NAME. When the
// store cannot be opened or read: UNCHECKED_NAME, the failure logged and
// AIRCRAFT_LOOKUP_FAILED appended to `notices` when given.
std::string matching_aircraft_name(std::string_view kind, const AircraftSpec& spec,
                                   std::vector<std::string>* notices = nullptr);
// NO_PROPELLER_NAME without propeller; else as matching_aircraft_name over the
// propeller store (a designed blade compared as the store keeps it), with
// PROPELLER_LOOKUP_FAILED for a store that cannot be read.
std::string matching_propeller_name(const std::optional<PropellerSpec>& spec,
                                    std::vector<std::string>* notices = nullptr);

// ---------------------------------------------------------- engine profiles

// A built-in parameter set of a flight engine. `profile` gives the engine's
// parameter map (every field of its parameter record by name; a nested
// record as a nested object); it is written with sorted keys.
struct EngineProfileSeed {
    std::string name;  // unique; keeps a later opening from adding the set again
    std::string calculation_engine;
    std::string source;
    std::string description;
    bool glider_only = false;  // seeded into glider files only
    std::function<Json()> profile;
};

// The sets seeded into every flight-record file at opening (a set whose name
// is present is left as it is), in seeding order. The flight engines register
// theirs at start-up, before a store is opened; until then no set is seeded,
// so that no file keeps placeholder values.
std::vector<EngineProfileSeed>& engine_profile_seeds();
void register_engine_profile(EngineProfileSeed seed);
// The names, sources and descriptions of the three built-in sets, with the
// engine's parameter map: the reference aircraft's longitudinal set
// ("zephrim3dof", glider files only), its six-degree-of-freedom set
// ("zephrim6dof", glider files only) and the ZIRI6 set ("ziri6dof").
EngineProfileSeed vr36_profile_seed(std::function<Json()> profile);
EngineProfileSeed vr36_6dof_profile_seed(std::function<Json()> profile);
EngineProfileSeed ziri6_profile_seed(std::function<Json()> profile);

// ---------------------------------------------------------------- the store

// One line of the record list: the columns the list shows, and the record's
// rank by distance among all records of the file (equal distances share a
// rank and the next is skipped: 1, 1, 3).
struct FlightSummary {
    int64_t id = 0;
    int64_t rank = 0;
    std::string attempt_name;
    std::string created_at;
    double distance_m = 0.0;
    double flight_time_s = 0.0;
    std::string result_status;  // "landed" or "crashed"
    std::string crash_reason;
    std::string aircraft_source_name;
    std::string propeller_source_name;
    std::string wing_airfoils;
    std::string tail_airfoils;
    std::string propeller_airfoils;
    double span_m = 0.0;
    int64_t sample_count = 0;
};

class SimulationDB {
public:
    // Sort keys of list() and their orders.
    static const std::vector<std::pair<std::string, std::string>>& SORT_COLUMNS();

    // InvalidValue "unknown simulation kind: <kind>" for a kind outside KINDS.
    // An empty path opens the kind's default file. Creates the file, tables
    // and indexes when missing, widens an older file and seeds the registered
    // engine profiles.
    explicit SimulationDB(std::string_view kind = KIND_GLIDER, std::filesystem::path path = {});

    const std::string& kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    std::string filename() const;

    int64_t count() const;
    // The flights row, every column, or nothing.
    std::optional<Row> get(int64_t rec_id) const;
    // The replay track in ascending sequence; empty for none.
    std::vector<FlightSample> get_samples(int64_t rec_id) const;
    // The records whose attempt name, source names, airfoil lists or crash
    // reason contain the trimmed search text (SQL LIKE: ASCII letters without
    // regard to case, "%" and "_" as wildcards; the text is bound, never part
    // of the statement), in the order of the sort key: "rank" (distance
    // descending, equal distances by ascending id; `descending` ignored),
    // "distance", "date", "name", "span" or "time"; any other key is "rank".
    std::vector<FlightSummary> list(const std::string& search = "", const std::string& sort = "rank",
                                    bool descending = true) const;
    // The record's rank among all records, or nothing when no record has the id.
    std::optional<int64_t> rank_of(int64_t rec_id) const;
    // The best `limit` records as (attempt name, distance), best first.
    std::vector<std::pair<std::string, double>> top_records(int limit = 12) const;

    // Stores a finished flight with its samples in one transaction and
    // returns the record's id. A non-finite number is stored as 0 and logged,
    // so that one bad value never loses the flight. The sample rate is the
    // one given, else the samples' own (sample_rate_of). A source store that
    // cannot be read leaves the flight stored under UNCHECKED_NAME and adds
    // its sentence for the user to `notices` when given. The new record's id
    // lies past every flight id the store's rows hold (a flight another
    // program deleted without the cascade keeps its samples); a store with no
    // id left refuses the flight (InvalidValue), storing nothing.
    int64_t save_flight(const std::string& attempt_name, const FlightOutcome& model, const AircraftSpec& aircraft,
                        const std::optional<PropellerSpec>& propeller, const lake_scene::SceneConfig& scene,
                        const std::optional<std::string>& aircraft_source_name = std::nullopt,
                        const std::optional<std::string>& propeller_source_name = std::nullopt,
                        const std::vector<FlightSample>& samples = {},
                        std::optional<double> sample_rate_hz = std::nullopt,
                        std::vector<std::string>* notices = nullptr);

    void delete_record(int64_t rec_id);
    // Deletes the flights of the ids (repeats counted once) in one
    // transaction, however many ids there are; the number of flights deleted.
    int delete_many(const std::vector<int64_t>& rec_ids);
    // Deletes every flight; the id counter goes on.
    void clear();
    std::pair<uintmax_t, uintmax_t> vacuum();
    // A complete copy of the file; the store's own file is refused.
    void export_to(const std::filesystem::path& target) const;

    // Every engine_profiles row, in ascending id.
    std::vector<Row> list_engine_profiles() const;
    std::optional<Row> get_engine_profile(int64_t rec_id) const;

private:
    void _seed_profile(const EngineProfileSeed& seed);

    std::string kind_;
    std::filesystem::path path_;
};

}  // namespace halvane::simulation_db
