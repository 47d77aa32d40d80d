#include "flight/simulation_db.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>
#include <variant>

#include <sqlite3.h>

#include "aircraft/aircraft_db.h"
#include "airfoil/airfoil_source.h"
#include "common/data_location.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/text.h"
#include "flight/flight_model.h"
#include "propeller/propeller_db.h"
#include "propeller/propeller_fields.h"

namespace halvane::simulation_db {

namespace {

std::recursive_mutex WRITE_LOCK;

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS flights (id INTEGER PRIMARY KEY AUTOINCREMENT, attempt_name TEXT NOT NULL, "
    "created_at TEXT NOT NULL, distance_m REAL NOT NULL, flight_time_s REAL NOT NULL, result_status TEXT NOT NULL, "
    "crash_reason TEXT NOT NULL DEFAULT '', aircraft_source_name TEXT NOT NULL, "
    "propeller_source_name TEXT NOT NULL DEFAULT '(なし)', wing_airfoils TEXT NOT NULL, tail_airfoils TEXT NOT NULL, "
    "propeller_airfoils TEXT NOT NULL DEFAULT '', span_m REAL NOT NULL, wing_area_m2 REAL NOT NULL, "
    "aspect_ratio REAL NOT NULL, mass_kg REAL NOT NULL, wind_speed_mps REAL NOT NULL, wind_dir_deg REAL NOT NULL, "
    "pilot_power_w REAL NOT NULL DEFAULT 0, aircraft_json TEXT NOT NULL, propeller_json TEXT, "
    "airfoils_json TEXT NOT NULL, flight_model_json TEXT NOT NULL, "
    "calculation_engine TEXT NOT NULL DEFAULT 'point_mass', engine_profile_json TEXT, scene_json TEXT NOT NULL, "
    "sample_rate_hz REAL NOT NULL DEFAULT 0, sample_count INTEGER NOT NULL DEFAULT 0);\n"
    "CREATE TABLE IF NOT EXISTS flight_samples (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "flight_id INTEGER NOT NULL REFERENCES flights(id) ON DELETE CASCADE, sequence INTEGER NOT NULL, "
    "time_s REAL NOT NULL, state TEXT NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL, "
    "vel_x REAL NOT NULL, vel_y REAL NOT NULL, vel_z REAL NOT NULL, roll_deg REAL NOT NULL, "
    "pitch_deg REAL NOT NULL, yaw_deg REAL NOT NULL, elevator_cmd REAL NOT NULL DEFAULT 0, "
    "aileron_cmd REAL NOT NULL DEFAULT 0, rudder_cmd REAL NOT NULL DEFAULT 0, "
    "tail_angle_deg REAL NOT NULL DEFAULT 0, weight_shift_longitudinal_deg REAL NOT NULL DEFAULT 0, "
    "weight_shift_lateral_deg REAL NOT NULL DEFAULT 0, power_cmd REAL NOT NULL DEFAULT 0, "
    "cl REAL NOT NULL DEFAULT 0, alpha_deg REAL NOT NULL DEFAULT 0, airspeed_mps REAL NOT NULL DEFAULT 0, "
    "propeller_angle_deg REAL NOT NULL DEFAULT 0, UNIQUE(flight_id, sequence));\n"
    "CREATE TABLE IF NOT EXISTS engine_profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
    "calculation_engine TEXT NOT NULL, source TEXT NOT NULL, description TEXT NOT NULL, profile_json TEXT NOT NULL, "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL);\n"
    "CREATE INDEX IF NOT EXISTS idx_sim_distance ON flights(distance_m DESC);\n"
    "CREATE INDEX IF NOT EXISTS idx_sim_date ON flights(created_at DESC);\n"
    "CREATE INDEX IF NOT EXISTS idx_sim_aircraft ON flights(aircraft_source_name);\n"
    "CREATE INDEX IF NOT EXISTS idx_flight_samples_time ON flight_samples(flight_id, time_s);\n";

// Version 1 is the file as it was before versions were recorded; a file from
// before the replay tracks and engine snapshots gains their four columns
// (last, in this order; older records take the defaults).
const sqlite::Schema& store_schema() {
    static const sqlite::Schema schema{
        "飛行記録データベース",
        {{1, SCHEMA, [](sqlite::Connection& conn) {
              sqlite::add_missing_columns(conn, "flights",
                                          {{"calculation_engine", "TEXT NOT NULL DEFAULT 'point_mass'"},
                                           {"engine_profile_json", "TEXT"},
                                           {"sample_rate_hz", "REAL NOT NULL DEFAULT 0"},
                                           {"sample_count", "INTEGER NOT NULL DEFAULT 0"}});
          }}}};
    return schema;
}

// Runs `operation` on the store file at `path`: a file an operation finds
// damaged, or another program's database in its place, is refused as the
// opening refuses it.
template <class Operation>
decltype(auto) on_store(const std::filesystem::path& path, Operation&& operation) {
    return sqlite::reading_store(path, store_schema(), std::forward<Operation>(operation));
}

// The sample values that are reals, in column order after sequence, time_s
// and state (time_s first).
struct RealColumn {
    std::string_view name;
    double FlightSample::* member;
};
const std::array<RealColumn, 21>& real_sample_columns() {
    static const std::array<RealColumn, 21> columns{{
        {"time_s", &FlightSample::time_s},
        {"pos_x", &FlightSample::pos_x},
        {"pos_y", &FlightSample::pos_y},
        {"pos_z", &FlightSample::pos_z},
        {"vel_x", &FlightSample::vel_x},
        {"vel_y", &FlightSample::vel_y},
        {"vel_z", &FlightSample::vel_z},
        {"roll_deg", &FlightSample::roll_deg},
        {"pitch_deg", &FlightSample::pitch_deg},
        {"yaw_deg", &FlightSample::yaw_deg},
        {"elevator_cmd", &FlightSample::elevator_cmd},
        {"aileron_cmd", &FlightSample::aileron_cmd},
        {"rudder_cmd", &FlightSample::rudder_cmd},
        {"tail_angle_deg", &FlightSample::tail_angle_deg},
        {"weight_shift_longitudinal_deg", &FlightSample::weight_shift_longitudinal_deg},
        {"weight_shift_lateral_deg", &FlightSample::weight_shift_lateral_deg},
        {"power_cmd", &FlightSample::power_cmd},
        {"cl", &FlightSample::cl},
        {"alpha_deg", &FlightSample::alpha_deg},
        {"airspeed_mps", &FlightSample::airspeed_mps},
        {"propeller_angle_deg", &FlightSample::propeller_angle_deg},
    }};
    return columns;
}

// The stored JSON text: ", " and ": ", keys in their order, non-ASCII as
// UTF-8, NaN and infinities as bare tokens.
std::string stored_json(const Json& value) { return dump_json(value, {.ensure_ascii = false}); }

// The distance a flight ranks by: a stored number that is finite, else NULL,
// which ranks after every flight (a damaged text would rank first).
const std::string RANKED_DISTANCE =
    "(CASE WHEN typeof(distance_m) IN ('integer', 'real') AND distance_m BETWEEN -1e308 AND 1e308 THEN distance_m END)";

const char* const SUMMARY_COLUMNS =
    "id, attempt_name, created_at, distance_m, flight_time_s, result_status, crash_reason, aircraft_source_name, "
    "propeller_source_name, wing_airfoils, tail_airfoils, propeller_airfoils, span_m, sample_count";

// A stored figure of the list: NaN for a damaged value (text, a blob, NULL
// or an infinity), which get_double would read as 0 or show as infinite.
double finite_figure(const sqlite::Statement& stmt, int column) {
    const double value = stmt.get_number(column);
    return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

FlightSummary summary_of(const sqlite::Statement& stmt) {
    FlightSummary s;
    s.id = stmt.get_int(0);
    s.attempt_name = stmt.get_text(1);
    s.created_at = stmt.get_text(2);
    s.distance_m = finite_figure(stmt, 3);
    s.flight_time_s = finite_figure(stmt, 4);
    s.result_status = stmt.get_text(5);
    s.crash_reason = stmt.get_text(6);
    s.aircraft_source_name = stmt.get_text(7);
    s.propeller_source_name = stmt.get_text(8);
    s.wing_airfoils = stmt.get_text(9);
    s.tail_airfoils = stmt.get_text(10);
    s.propeller_airfoils = stmt.get_text(11);
    s.span_m = finite_figure(stmt, 12);
    s.sample_count = stmt.get_int(13);
    s.rank = stmt.get_int(14);
    return s;
}

// The names of the entries whose role begins with `prefix`, first
// occurrences only, joined by ", ".
std::string joined_names(const std::vector<AirfoilEntry>& airfoils, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : airfoils) {
        if (entry.role.rfind(prefix, 0) != 0) continue;
        if (std::find(names.begin(), names.end(), entry.name) == names.end()) names.push_back(entry.name);
    }
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Counts and replaces values that cannot be stored as reals.
struct FiniteGuard {
    int replaced = 0;
    double operator()(double v) {
        if (std::isfinite(v)) return v;
        ++replaced;
        return 0.0;
    }
};

}  // namespace

// ---------------------------------------------------------------- helpers

std::filesystem::path default_path(std::string_view kind) {
    return store_file(kind == KIND_HPA ? "hpaSIM.db" : "gliderSIM.db");
}

const std::array<std::string_view, 23>& sample_columns() {
    static const std::array<std::string_view, 23> columns = [] {
        std::array<std::string_view, 23> out{};
        out[0] = "sequence";
        out[1] = "time_s";
        out[2] = "state";
        const auto& reals = real_sample_columns();
        for (size_t i = 1; i < reals.size(); ++i) out[i + 2] = reals[i].name;
        return out;
    }();
    return columns;
}

void add_airfoil(std::vector<AirfoilEntry>& out, const std::string& role, int foil_id, const std::string& fallback_name) {
    const std::string fallback = strip(fallback_name);
    std::string name;
    if (foil_id != 0) {
        name = airfoil_source::name_of(foil_id, !fallback.empty() ? fallback : "翼型ID " + std::to_string(foil_id));
    } else {
        name = !fallback.empty() ? fallback : "内蔵翼型";
    }
    AirfoilEntry entry{role, foil_id, name};
    if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(std::move(entry));
}

std::vector<AirfoilEntry> collect_airfoils(const AircraftSpec& aircraft, const std::optional<PropellerSpec>& propeller) {
    std::vector<AirfoilEntry> out;
    add_airfoil(out, "主翼", aircraft.wing_airfoil_id, aircraft.wing_airfoil_name);
    int n = 0;
    for (const auto& station : aircraft.planform_stations()) {
        ++n;
        add_airfoil(out, "主翼 第" + std::to_string(n) + "定義点",
                    station.airfoil_id != 0 ? station.airfoil_id : aircraft.wing_airfoil_id);
    }
    add_airfoil(out, "尾翼", aircraft.tail_airfoil_id, aircraft.tail_airfoil_name);
    if (propeller) {
        add_airfoil(out, "プロペラ", propeller->airfoil_id, propeller->airfoil_name);
        n = 0;
        for (const auto& row : propeller->blade_table()) {
            ++n;
            add_airfoil(out, "プロペラ 第" + std::to_string(n) + "定義点",
                        row.airfoil_id != 0 ? row.airfoil_id : propeller->airfoil_id);
        }
    }
    return out;
}

namespace {

// The value with every negative zero made a zero: a store's REAL column keeps
// no sign of zero, so a row saved from -0.0 reads back as 0.0.
Json unsigned_zeros(Json value) {
    if (value.is_structured()) {
        for (auto& item : value) item = unsigned_zeros(std::move(item));
    } else if (value.is_number_float() && value.get<double>() == 0.0) {
        value = 0.0;
    }
    return value;
}

}  // namespace

std::string canonical(const Json& value) { return dump_json(unsigned_zeros(value), JsonStyle::canonical()); }

namespace {

// The name `find` gives (UNSAVED_NAME when it finds none). A store that
// cannot be opened or read gives UNCHECKED_NAME: the failure goes to the log
// and `notice` to `notices`, and the flight is stored all the same.
template <class Find>
std::string looked_up_name(Find find, const char* notice, std::vector<std::string>* notices) {
    const auto unchecked = [&](const std::exception& e) {
        log_message(LogLevel::warning, "simulation_db", std::string(notice) + ": " + e.what());
        if (notices) notices->push_back(notice);
        return std::string(UNCHECKED_NAME);
    };
    try {
        return find().value_or(UNSAVED_NAME);
    } catch (const sqlite::DatabaseError& e) {
        return unchecked(e);
    } catch (const std::system_error& e) {
        return unchecked(e);
    }
}

}  // namespace

std::string matching_aircraft_name(std::string_view kind, const AircraftSpec& spec, std::vector<std::string>* notices) {
    const std::string target = canonical(aircraft_db::snapshot(spec));
    return looked_up_name(
        [&]() -> std::optional<std::string> {
            const aircraft_db::AircraftDB store(kind);
            for (const Row& row : store.list()) {
                if (canonical(aircraft_db::snapshot(aircraft_db::AircraftDB::to_spec(row))) == target)
                    return row.text("name");
            }
            return std::nullopt;
        },
        AIRCRAFT_LOOKUP_FAILED, notices);
}

std::string matching_propeller_name(const std::optional<PropellerSpec>& spec, std::vector<std::string>* notices) {
    if (!spec) return NO_PROPELLER_NAME;
    using propeller_db::PropellerDB;
    const std::string target = canonical(geometry::propeller_snapshot(PropellerDB::stored_form(*spec)));
    return looked_up_name(
        [&]() -> std::optional<std::string> {
            const PropellerDB store;
            for (const Row& row : store.list()) {
                if (canonical(geometry::propeller_snapshot(PropellerDB::to_spec(row))) == target) return row.text("name");
            }
            return std::nullopt;
        },
        PROPELLER_LOOKUP_FAILED, notices);
}

// ----------------------------------------------------------- engine profiles

std::vector<EngineProfileSeed>& engine_profile_seeds() {
    static std::vector<EngineProfileSeed> seeds;
    return seeds;
}

void register_engine_profile(EngineProfileSeed seed) { engine_profile_seeds().push_back(std::move(seed)); }

EngineProfileSeed vr36_profile_seed(std::function<Json()> profile) {
    return {"VR36 (Zephrim3DOF 既定機)", "zephrim3dof", "kelbrin/フライトシミュレータ尾翼制御２.xls",
            "フライトシミュレータ尾翼制御２.xls のVR-36原票。質量95 kg、翼幅23.83 m、平均翼弦0.98 m、尾翼幅2.81 m、"
            "尾翼弦0.86 m、初速6 m/s、初期高度10 m。",
            true, std::move(profile)};
}

EngineProfileSeed vr36_6dof_profile_seed(std::function<Json()> profile) {
    return {"VR36 (Zephrim6DOF 既定機)", "zephrim6dof", "kelbrin/DUVEDで解く機械系の運動力学 + ZIRI6",
            "VR36縦運動原票を基礎に、ZIRI6の横滑り・ロール・ヨー運動、慣性連成、補助翼・方向舵、四元数姿勢を追加した"
            "6自由度計算機体。",
            true, std::move(profile)};
}

EngineProfileSeed ziri6_profile_seed(std::function<Json()> profile) {
    return {"ZIRI6 v2.0.0 (提供モデルコードの移植既定機)", "ziri6dof", "ZIRI6 提供モデルコード / NSGA_ZIRI6 v2.0.0",
            "提供されたモデルコードと NSGA_ZIRI6 v2.0.0 の資料に基づく14状態の6自由度モデル。"
            "地面効果、風速勾配、横滑り、舵角速度を含む。",
            false, std::move(profile)};
}

// ---------------------------------------------------------------- the store

const std::vector<std::pair<std::string, std::string>>& SimulationDB::SORT_COLUMNS() {
    static const std::vector<std::pair<std::string, std::string>> columns{
        {"rank", RANKED_DISTANCE + " DESC, id ASC"}, {"distance", RANKED_DISTANCE},
        {"date", "created_at"},              {"name", "attempt_name COLLATE NOCASE"},
        {"span", "span_m"},                  {"time", "flight_time_s"},
    };
    return columns;
}

SimulationDB::SimulationDB(std::string_view kind, std::filesystem::path path) {
    if (std::find(KINDS.begin(), KINDS.end(), kind) == KINDS.end()) {
        throw InvalidValue("unknown simulation kind: " + std::string(kind));
    }
    kind_ = std::string(kind);
    path_ = path.empty() ? default_path(kind_) : std::move(path);
    sqlite::ensure_schema(path_, store_schema(), WRITE_LOCK);
    for (const EngineProfileSeed& seed : engine_profile_seeds()) {
        if (!seed.glider_only || kind_ == KIND_GLIDER) _seed_profile(seed);
    }
}

std::string SimulationDB::filename() const { return path_.filename().string(); }

void SimulationDB::_seed_profile(const EngineProfileSeed& seed) {
    const std::string now = sqlite::now_text();
    const std::string profile = dump_json(seed.profile ? seed.profile() : Json::object(), JsonStyle::sorted());
    on_store(path_, [&] {
        sqlite::Connection conn = sqlite::open_store(path_);
        // A set already present is only read: even an ignored insert would move
        // the table's AUTOINCREMENT counter and so write the file at each opening.
        auto present = conn.prepare("SELECT 1 FROM engine_profiles WHERE name = ?");
        present.bind(1, seed.name);
        if (present.step()) return;
        sqlite::Transaction tx(conn);
        conn.prepare(
                "INSERT OR IGNORE INTO engine_profiles (name, calculation_engine, source, description, profile_json, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind_all(seed.name, seed.calculation_engine, seed.source, seed.description, profile, now, now)
            .run();
        tx.commit();
    });
}

int64_t SimulationDB::count() const {
    return on_store(path_, [&]() -> int64_t {
        sqlite::Connection conn = sqlite::open_store(path_);
        auto stmt = conn.prepare("SELECT COUNT(*) FROM flights");
        stmt.step();
        return stmt.get_int(0);
    });
}

std::optional<Row> SimulationDB::get(int64_t rec_id) const {
    return on_store(path_, [&]() -> std::optional<Row> {
        sqlite::Connection conn = sqlite::open_store(path_);
        auto stmt = conn.prepare("SELECT * FROM flights WHERE id = ?");
        stmt.bind(1, rec_id);
        if (!stmt.step()) return std::nullopt;
        return stmt.row();
    });
}

bool is_track_state(std::string_view state) {
    using flight::FlightModel;
    return state == FlightModel::TAKEOFF || state == FlightModel::FLYING || state == FlightModel::SPLASH ||
           state == FlightModel::LANDED;
}

void check_sample(const Row& sample) {
    if (is_track_state(sample.text("state"))) return;
    const std::optional<int64_t> sequence = sample.integer("sequence");
    throw InvalidValue((sequence ? "sequence " + std::to_string(*sequence) + " の " : std::string()) +
                       "state が飛行状態ではありません");
}

std::vector<FlightSample> SimulationDB::get_samples(int64_t rec_id) const {
    std::string columns;
    for (auto name : sample_columns()) columns += (columns.empty() ? "" : ", ") + std::string(name);
    return on_store(path_, [&]() -> std::vector<FlightSample> {
        sqlite::Connection conn = sqlite::open_store(path_);
        auto stmt = conn.prepare("SELECT " + columns + " FROM flight_samples WHERE flight_id = ? ORDER BY sequence");
        stmt.bind(1, rec_id);
        std::vector<FlightSample> samples;
        const auto& reals = real_sample_columns();
        // A value that is not a finite number (text, a blob, NULL, an infinity)
        // is a damaged row: read as 0 or carried into the replay it would show
        // a track that was never flown.
        auto damaged = [&](const std::string& what) {
            return sqlite::StoreDamaged("飛行記録 #" + std::to_string(rec_id) + " の再生用時系列が壊れています（" + what +
                                            "）",
                                        SQLITE_CORRUPT);
        };
        while (stmt.step()) {
            FlightSample s;
            const sqlite::Value sequence = stmt.get_value(0);
            if (!std::holds_alternative<int64_t>(sequence)) throw damaged("sequence が整数ではありません");
            s.sequence = std::get<int64_t>(sequence);
            const std::string at = "sequence " + std::to_string(*s.sequence) + " の ";
            s.state = stmt.get_text(2);
            if (!is_track_state(s.state)) throw damaged(at + "state が飛行状態ではありません");
            for (size_t i = 0; i < reals.size(); ++i) {
                const int column = i == 0 ? 1 : static_cast<int>(i) + 2;
                const double value = stmt.get_number(column);
                if (!std::isfinite(value)) throw damaged(at + std::string(reals[i].name) + " が有限の数値ではありません");
                s.*(reals[i].member) = value;
            }
            samples.push_back(std::move(s));
        }
        return samples;
    });
}

std::vector<FlightSummary> SimulationDB::list(const std::string& search, const std::string& sort, bool descending) const {
    std::string order = RANKED_DISTANCE + " DESC, id ASC";
    for (const auto& [key, text] : SORT_COLUMNS()) {
        if (key != sort) continue;
        order = key == "rank" ? text : text + (descending ? " DESC" : " ASC");
    }
    const std::string needle = strip(search);
    std::string sql = std::string("SELECT ") + SUMMARY_COLUMNS + ", rank FROM (SELECT " + SUMMARY_COLUMNS +
                      ", RANK() OVER (ORDER BY " + RANKED_DISTANCE + " DESC) AS rank FROM flights)";
    if (!needle.empty()) {
        sql += " WHERE attempt_name LIKE ?1 OR aircraft_source_name LIKE ?1 OR propeller_source_name LIKE ?1 OR "
               "wing_airfoils LIKE ?1 OR tail_airfoils LIKE ?1 OR propeller_airfoils LIKE ?1 OR crash_reason LIKE ?1";
    }
    sql += " ORDER BY " + order;
    return on_store(path_, [&]() -> std::vector<FlightSummary> {
        sqlite::Connection conn = sqlite::open_store(path_);
        auto stmt = conn.prepare(sql);
        if (!needle.empty()) stmt.bind(1, "%" + needle + "%");
        std::vector<FlightSummary> rows;
        while (stmt.step()) rows.push_back(summary_of(stmt));
        return rows;
    });
}

std::optional<int64_t> SimulationDB::rank_of(int64_t rec_id) const {
    return on_store(path_, [&]() -> std::optional<int64_t> {
        sqlite::Connection conn = sqlite::open_store(path_);
        auto stmt = conn.prepare(
            "SELECT rank FROM (SELECT id, RANK() OVER (ORDER BY " + RANKED_DISTANCE + " DESC) AS rank FROM flights) WHERE id = ?");
        stmt.bind(1, rec_id);
        if (!stmt.step()) return std::nullopt;
        return stmt.get_int(0);
    });
}

std::vector<std::pair<std::string, double>> SimulationDB::top_records(int limit) const {
    return on_store(path_, [&]() -> std::vector<std::pair<std::string, double>> {
        sqlite::Connection conn = sqlite::open_store(path_);
        auto stmt = conn.prepare("SELECT attempt_name, " + RANKED_DISTANCE +
                                 " AS distance FROM flights WHERE distance IS NOT NULL ORDER BY distance DESC, id ASC LIMIT ?");
        stmt.bind(1, std::max(limit, 0));
        std::vector<std::pair<std::string, double>> out;
        while (stmt.step()) out.emplace_back(stmt.get_text(0), stmt.get_double(1));
        return out;
    });
}

double sample_rate_of(const std::vector<FlightSample>& samples) {
    if (samples.size() < 2) return 0.0;
    const size_t last = samples.size() > 2 ? samples.size() - 2 : 1;
    const double span = samples[last].time_s - samples.front().time_s;
    return span > 0.0 ? static_cast<double>(last) / span : 0.0;
}

int64_t SimulationDB::save_flight(const std::string& attempt_name, const FlightOutcome& model,
                                  const AircraftSpec& aircraft, const std::optional<PropellerSpec>& propeller,
                                  const lake_scene::SceneConfig& scene,
                                  const std::optional<std::string>& aircraft_source_name,
                                  const std::optional<std::string>& propeller_source_name,
                                  const std::vector<FlightSample>& samples, std::optional<double> sample_rate_hz,
                                  std::vector<std::string>* notices) {
    // Everything is worked out before the file is opened, so that the write
    // lock is held only for the inserts.
    const std::vector<AirfoilEntry> airfoils = collect_airfoils(aircraft, propeller);
    Json airfoils_json = Json::array();
    for (const auto& entry : airfoils) {
        Json item = Json::object();
        item["role"] = entry.role;
        item["id"] = entry.id;
        item["name"] = entry.name;
        airfoils_json.push_back(std::move(item));
    }
    const std::string aircraft_source = aircraft_source_name && !aircraft_source_name->empty()
                                            ? *aircraft_source_name
                                            : matching_aircraft_name(kind_, aircraft, notices);
    const std::string propeller_source = propeller_source_name && !propeller_source_name->empty()
                                             ? *propeller_source_name
                                             : matching_propeller_name(propeller, notices);
    FiniteGuard finite;
    std::optional<std::string> propeller_json;
    if (propeller) propeller_json = stored_json(geometry::propeller_snapshot(*propeller));
    std::optional<std::string> engine_profile_json;
    if (model.engine_profile && !model.engine_profile->is_null()) engine_profile_json = stored_json(*model.engine_profile);
    const double row_reals[] = {finite(model.distance_m),   finite(model.time_s),     finite(aircraft.span_m),
                                finite(aircraft.wing_area()), finite(aircraft.aspect_ratio()), finite(model.mass_kg),
                                finite(model.wind_speed),   finite(model.wind_dir_deg), finite(model.pilot_power_w)};
    const double rate = samples.empty() ? 0.0 : finite(sample_rate_hz.value_or(sample_rate_of(samples)));

    return on_store(path_, [&]() -> int64_t {
        sqlite::Connection conn = sqlite::open_store(path_);
        sqlite::Transaction tx(conn);
        // A flight's samples are found by its id alone: the new id lies past every
        // flight id the two tables and the counter hold, so that a new flight never
        // takes up the samples of one another program deleted without the cascade.
        const std::optional<int64_t> new_id = sqlite::id_past_references(conn, "flights", {{"flight_samples", "flight_id"}});
        if (!new_id) throw InvalidValue("飛行記録データベースに新しい記録の番号が残っていないため、飛行記録を保存しませんでした");
        const int64_t flight_id = *new_id;
        auto insert = conn.prepare(
            "INSERT INTO flights (id, attempt_name, created_at, distance_m, flight_time_s, result_status, crash_reason, "
            "aircraft_source_name, propeller_source_name, wing_airfoils, tail_airfoils, propeller_airfoils, span_m, "
            "wing_area_m2, aspect_ratio, mass_kg, wind_speed_mps, wind_dir_deg, pilot_power_w, aircraft_json, "
            "propeller_json, airfoils_json, flight_model_json, calculation_engine, engine_profile_json, scene_json, "
            "sample_rate_hz, sample_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?)");
        insert.bind_all(flight_id, attempt_name, sqlite::now_text(), row_reals[0], row_reals[1],
                        model.crashed ? "crashed" : "landed", model.crash_reason, aircraft_source, propeller_source,
                        joined_names(airfoils, "主翼"), joined_names(airfoils, "尾翼"), joined_names(airfoils, "プロペラ"),
                        row_reals[2], row_reals[3], row_reals[4], row_reals[5], row_reals[6], row_reals[7], row_reals[8],
                        stored_json(aircraft_db::snapshot(aircraft)), propeller_json, stored_json(airfoils_json),
                        stored_json(model.flight_spec), model.engine_kind.empty() ? "point_mass" : model.engine_kind,
                        engine_profile_json, stored_json(scene.to_json()), rate, static_cast<int64_t>(samples.size()));
        insert.run();

        if (!samples.empty()) {
            std::string columns, placeholders = "?";
            for (auto name : sample_columns()) {
                columns += "," + std::string(name);
                placeholders += ",?";
            }
            auto stmt = conn.prepare("INSERT INTO flight_samples (flight_id" + columns + ") VALUES (" + placeholders + ")");
            const auto& reals = real_sample_columns();
            for (size_t p = 0; p < samples.size(); ++p) {
                const FlightSample& s = samples[p];
                stmt.reset();
                stmt.bind(1, flight_id);
                stmt.bind(2, s.sequence ? *s.sequence : static_cast<int64_t>(p));
                stmt.bind(3, finite(s.time_s));
                stmt.bind(4, s.state);
                for (size_t i = 1; i < reals.size(); ++i) stmt.bind(static_cast<int>(i) + 4, finite(s.*(reals[i].member)));
                stmt.run();
            }
        }
        tx.commit();
        if (finite.replaced > 0) {
            log_message(LogLevel::warning, "simulation_db",
                        "飛行記録「" + attempt_name + "」(#" + std::to_string(flight_id) + ") の有限でない値 " +
                            std::to_string(finite.replaced) + " 個を 0 として保存しました");
        }
        return flight_id;
    });
}

void SimulationDB::delete_record(int64_t rec_id) {
    on_store(path_, [&] {
        sqlite::Connection conn = sqlite::open_store(path_);
        sqlite::Transaction tx(conn);
        conn.prepare("DELETE FROM flights WHERE id=?").bind(1, rec_id).run();
        tx.commit();
    });
}

int SimulationDB::delete_many(const std::vector<int64_t>& rec_ids) {
    if (rec_ids.empty()) return 0;
    return on_store(path_, [&]() -> int {
        sqlite::Connection conn = sqlite::open_store(path_);
        sqlite::Transaction tx(conn);
        const int64_t deleted = sqlite::delete_rows_by_id(conn, "flights", rec_ids);
        tx.commit();
        return static_cast<int>(deleted);
    });
}

void SimulationDB::clear() {
    on_store(path_, [&] {
        sqlite::Connection conn = sqlite::open_store(path_);
        sqlite::Transaction tx(conn);
        conn.exec("DELETE FROM flights");
        tx.commit();
    });
}

std::pair<uintmax_t, uintmax_t> SimulationDB::vacuum() { return sqlite::vacuum_file(path_); }

void SimulationDB::export_to(const std::filesystem::path& target) const { sqlite::export_file(path_, target); }

std::vector<Row> SimulationDB::list_engine_profiles() const {
    return on_store(path_, [&]() -> std::vector<Row> {
        sqlite::Connection conn = sqlite::open_store(path_);
        return sqlite::all_rows(conn, "SELECT * FROM engine_profiles ORDER BY id");
    });
}

std::optional<Row> SimulationDB::get_engine_profile(int64_t rec_id) const {
    return on_store(path_, [&]() -> std::optional<Row> {
        sqlite::Connection conn = sqlite::open_store(path_);
        auto stmt = conn.prepare("SELECT * FROM engine_profiles WHERE id=?");
        stmt.bind(1, rec_id);
        if (!stmt.step()) return std::nullopt;
        return stmt.row();
    });
}

}  // namespace halvane::simulation_db
