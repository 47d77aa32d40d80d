// The flight-record stores: the file's tables and the widening of older ones,
// the engine profiles, saving a flight with its track, ranking and searching,
// deleting, and a save that fails or is killed part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "common/language.h"
#include "aircraft/aircraft_db.h"
#include "common/data_location.h"
#include "flight/flight_record_support.h"
#include "flight/simulation_db.h"
#include "propeller/propeller_db.h"
#include "support/damaged_copies.h"
#include "support/log_capture.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::simulation_db;
using halvane::testing::flight_outcome;
using halvane::testing::flight_track;
using halvane::testing::TempDir;
using Path = std::filesystem::path;

namespace {

std::vector<std::string> columns_of(const Path& db, const std::string& table) {
    sqlite::Connection conn(db);
    return sqlite::table_columns(conn, table);
}

int64_t query_int(const Path& db, const std::string& sql) {
    sqlite::Connection conn(db);
    auto stmt = conn.prepare(sql);
    stmt.step();
    return stmt.get_int(0);
}

void exec(const Path& db, const std::string& sql) { sqlite::Connection(db).exec(sql); }

// Every store opens its default files in a folder of its own, with three
// registered engine profiles.
class FlightStore : public ::testing::Test {
protected:
    void SetUp() override {
        set_store_folder(dir.path());
        saved_seeds = engine_profile_seeds();
        engine_profile_seeds().clear();
        register_engine_profile(vr36_profile_seed([] { return Json::parse(R"({"wspan": 23.83, "mass": 95.0})"); }));
        register_engine_profile(vr36_6dof_profile_seed(
            [] { return Json::parse(R"({"ixx": 1.0, "longitudinal": {"wspan": 23.83, "mass": 95.0}})"); }));
        register_engine_profile(ziri6_profile_seed([] { return Json::parse(R"({"mass": 95.0, "downwash": true})"); }));
    }
    void TearDown() override {
        engine_profile_seeds() = saved_seeds;
        set_store_folder({});
    }

    int64_t save(SimulationDB& store, const std::string& name, double distance, bool crashed = false,
                 const std::string& aircraft_source = "機体") {
        return store.save_flight(name, flight_outcome(distance, crashed), aircraft::AircraftSpec{}, std::nullopt,
                                 lake_scene::SceneConfig{}, aircraft_source);
    }

    TempDir dir;
    Path glider_file = dir / "gliderSIM.db";
    std::vector<EngineProfileSeed> saved_seeds;
};

std::vector<int64_t> ranks(const std::vector<FlightSummary>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r.rank);
    return out;
}

std::vector<std::string> names(const std::vector<FlightSummary>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.attempt_name);
    return out;
}

}  // namespace

TEST_F(FlightStore, NewFilesHaveTheirTablesAndTheRegisteredProfiles) {
    SimulationDB gliders;
    EXPECT_EQ(gliders.path(), glider_file);
    EXPECT_EQ(columns_of(glider_file, "flights").size(), 28u);
    EXPECT_EQ(columns_of(glider_file, "flights").back(), "sample_count");
    auto samples = columns_of(glider_file, "flight_samples");
    ASSERT_EQ(samples.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(samples.begin() + 2, samples.end()),
              std::vector<std::string>(sample_columns().begin(), sample_columns().end()));
    EXPECT_EQ(columns_of(glider_file, "engine_profiles"),
              (std::vector<std::string>{"id", "name", "calculation_engine", "source", "description", "profile_json",
                                        "created_at", "updated_at"}));

    const auto profiles = gliders.list_engine_profiles();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].text("name"), "VR36 (Zephrim3DOF 既定機)");
    EXPECT_EQ(profiles[1].text("name"), "VR36 (Zephrim6DOF 既定機)");
    EXPECT_EQ(profiles[2].text("calculation_engine"), "ziri6dof");
    EXPECT_EQ(*profiles[2].integer("id"), 3);
    EXPECT_EQ(profiles[0].text("profile_json"), R"({"mass": 95.0, "wspan": 23.83})");
    EXPECT_EQ(profiles[1].text("profile_json"), R"({"ixx": 1.0, "longitudinal": {"mass": 95.0, "wspan": 23.83}})");
    EXPECT_EQ(profiles[0].text("created_at"), profiles[0].text("updated_at"));
    EXPECT_EQ(gliders.get_engine_profile(2)->text("source"), "kelbrin/DUVEDで解く機械系の運動力学 + ZIRI6");
    EXPECT_FALSE(gliders.get_engine_profile(9).has_value());

    SimulationDB planes(KIND_HPA);
    ASSERT_EQ(planes.list_engine_profiles().size(), 1u);
    EXPECT_EQ(*planes.list_engine_profiles()[0].integer("id"), 1);
    EXPECT_EQ(planes.list_engine_profiles()[0].text("calculation_engine"), "ziri6dof");

    // Opening again adds nothing and changes nothing, even when the values differ now.
    exec(glider_file, "UPDATE engine_profiles SET updated_at = 'then'");
    engine_profile_seeds()[0].profile = [] { return Json::parse(R"({"mass": 1.0})"); };
    SimulationDB again;
    ASSERT_EQ(again.list_engine_profiles().size(), 3u);
    EXPECT_EQ(again.list_engine_profiles()[0].text("profile_json"), R"({"mass": 95.0, "wspan": 23.83})");
    EXPECT_EQ(again.list_engine_profiles()[0].text("updated_at"), "then");

    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([] { SimulationDB("jet"); }),
              "unknown simulation kind: jet");
}

TEST_F(FlightStore, AnEmptyFileGetsItsProfilesAndDamagedCopiesAreNeverWritten) {
    halvane::testing::write_file(glider_file, "");
    EXPECT_EQ(SimulationDB().list_engine_profiles().size(), 3u);

    {
        SimulationDB store;
        save(store, "一回目", 120.0);
        save(store, "二回目", 80.0, true);
    }
    const int refused = halvane::testing::expect_damage_reported(
        dir.path(), halvane::testing::read_file(glider_file),
        [](const Path& p) {
            SimulationDB store(KIND_GLIDER, p);
            return store.count() * 10 + static_cast<int64_t>(store.list_engine_profiles().size());
        },
        23);
    EXPECT_GT(refused, 0);
}

TEST_F(FlightStore, NoProfileIsSeededBeforeTheEnginesRegisterTheirs) {
    engine_profile_seeds().clear();
    EXPECT_TRUE(SimulationDB().list_engine_profiles().empty());
}

TEST_F(FlightStore, AnOlderFlightsTableGainsItsFourColumnsLast) {
    exec(glider_file,
         "CREATE TABLE flights (id INTEGER PRIMARY KEY AUTOINCREMENT, attempt_name TEXT NOT NULL, created_at TEXT NOT "
         "NULL, distance_m REAL NOT NULL, flight_time_s REAL NOT NULL, result_status TEXT NOT NULL, crash_reason TEXT "
         "NOT NULL DEFAULT '', aircraft_source_name TEXT NOT NULL, propeller_source_name TEXT NOT NULL DEFAULT "
         "'(なし)', wing_airfoils TEXT NOT NULL, tail_airfoils TEXT NOT NULL, propeller_airfoils TEXT NOT NULL "
         "DEFAULT '', span_m REAL NOT NULL, wing_area_m2 REAL NOT NULL, aspect_ratio REAL NOT NULL, mass_kg REAL NOT "
         "NULL, wind_speed_mps REAL NOT NULL, wind_dir_deg REAL NOT NULL, pilot_power_w REAL NOT NULL DEFAULT 0, "
         "aircraft_json TEXT NOT NULL, propeller_json TEXT, airfoils_json TEXT NOT NULL, flight_model_json TEXT NOT "
         "NULL, scene_json TEXT NOT NULL);"
         "INSERT INTO flights (attempt_name, created_at, distance_m, flight_time_s, result_status, "
         "aircraft_source_name, wing_airfoils, tail_airfoils, span_m, wing_area_m2, aspect_ratio, mass_kg, "
         "wind_speed_mps, wind_dir_deg, aircraft_json, airfoils_json, flight_model_json, scene_json) VALUES ('old', "
         "'2020-01-01 00:00:00', 30, 5, 'landed', 'x', '', '', 13, 12, 14, 95, 2, 0, '{}', '[]', '{}', '{}');");
    SimulationDB store;
    const auto columns = columns_of(glider_file, "flights");
    ASSERT_EQ(columns.size(), 28u);
    EXPECT_EQ(std::vector<std::string>(columns.end() - 4, columns.end()),
              (std::vector<std::string>{"calculation_engine", "engine_profile_json", "sample_rate_hz", "sample_count"}));
    const Row old = *store.get(1);
    EXPECT_EQ(old.text("calculation_engine"), "point_mass");
    EXPECT_TRUE(old.is_null("engine_profile_json"));
    EXPECT_EQ(*old.integer("sample_count"), 0);
    EXPECT_TRUE(store.get_samples(1).empty());
}

TEST_F(FlightStore, EqualDistancesShareARankAndSearchesKeepTheFileRank) {
    SimulationDB store;
    save(store, "first 30", 30.0);
    save(store, "ABC glider", 20.0, true);
    save(store, "second 30", 30.0);
    EXPECT_EQ(ranks(store.list()), (std::vector<int64_t>{1, 1, 3}));
    EXPECT_EQ(names(store.list()), (std::vector<std::string>{"first 30", "second 30", "ABC glider"}));
    EXPECT_EQ(*store.rank_of(2), 3);
    EXPECT_FALSE(store.rank_of(99).has_value());

    struct Case {
        std::string search;
        std::vector<std::string> found;
    };
    for (const Case& c : {Case{"  abc  ", {"ABC glider"}}, Case{"　 ", {"first 30", "second 30", "ABC glider"}},
                          Case{"%", {"first 30", "second 30", "ABC glider"}}, Case{"ａｂｃ", {}},
                          Case{"接触", {"ABC glider"}}, Case{"30_", {}}, Case{"second_3", {"second 30"}}}) {
        EXPECT_EQ(names(store.list(c.search)), c.found) << c.search;
    }
    EXPECT_EQ(ranks(store.list("abc")), (std::vector<int64_t>{3}));

    EXPECT_EQ(names(store.list("", "name", false)), (std::vector<std::string>{"ABC glider", "first 30", "second 30"}));
    EXPECT_EQ(names(store.list("", "distance", false)), (std::vector<std::string>{"ABC glider", "first 30", "second 30"}));
    EXPECT_EQ(names(store.list("", "rank", false)), names(store.list()));
    EXPECT_EQ(names(store.list("", "no such key")), names(store.list()));
    exec(glider_file, "UPDATE flights SET created_at = '2023-12-31 23:59:00' WHERE id = 1;"
                      "UPDATE flights SET created_at = '2024-01-01 00:01:00' WHERE id = 2;"
                      "UPDATE flights SET created_at = '2024-01-01 00:00:00' WHERE id = 3;");
    EXPECT_EQ(names(store.list("", "date")), (std::vector<std::string>{"ABC glider", "second 30", "first 30"}));

    EXPECT_EXACT(store.top_records(2), (std::vector<std::pair<std::string, double>>{{"first 30", 30.0}, {"second 30", 30.0}}));
    EXPECT_TRUE(store.top_records(0).empty());
    EXPECT_EQ(store.top_records().size(), 3u);
}

// A stored distance that is no finite number (text, an overflowing number)
// ranks after every flight and reads as no number, where a text ranked first
// and read as 0 m; the record board leaves it out.
TEST_F(FlightStore, ADamagedDistanceRanksLastAndIsNoNumber) {
    for (const char* damage : {"'far'", "'9e999'", "9e999", "-9e999", "X'00'"}) {
        SCOPED_TRACE(damage);
        const TempDir folder;
        set_store_folder(folder.path());
        SimulationDB store;
        save(store, "damaged", 50.0);
        save(store, "sound 20", 20.0);
        save(store, "sound 10", 10.0);
        exec(folder / "gliderSIM.db", std::string("UPDATE flights SET distance_m = ") + damage + " WHERE id = 1");
        const std::vector<FlightSummary> rows = store.list();
        EXPECT_EQ(names(rows), (std::vector<std::string>{"sound 20", "sound 10", "damaged"}));
        EXPECT_EQ(ranks(rows), (std::vector<int64_t>{1, 2, 3}));
        EXPECT_EQ(*store.rank_of(1), 3);
        EXPECT_TRUE(std::isnan(rows.back().distance_m));
        EXPECT_EQ(store.top_records().size(), 2u);
        EXPECT_EQ(names(store.list("", "distance", true)).back(), "damaged");
    }
    set_store_folder(dir.path());
}

// A flight time or span in the list that is no finite number in the file is
// no number either, where a text read as 0 and an infinity as infinite.
TEST_F(FlightStore, ADamagedTimeOrSpanInTheListIsNoNumber) {
    SimulationDB store;
    save(store, "damaged", 50.0);
    save(store, "sound", 20.0);
    for (const char* column : {"flight_time_s", "span_m"}) {
        for (const char* damage : {"'long'", "9e999", "-9e999", "X'00'"}) {
            SCOPED_TRACE(std::string(column) + " = " + damage);
            exec(glider_file, std::string("UPDATE flights SET ") + column + " = " + damage + " WHERE id = 1");
            const std::vector<FlightSummary> rows = store.list();
            ASSERT_EQ(names(rows), (std::vector<std::string>{"damaged", "sound"}));
            EXPECT_TRUE(std::isnan(std::string(column) == "span_m" ? rows[0].span_m : rows[0].flight_time_s));
            EXPECT_TRUE(std::isfinite(rows[1].flight_time_s) && std::isfinite(rows[1].span_m));
        }
        exec(glider_file, std::string("UPDATE flights SET ") + column + " = 1.0 WHERE id = 1");
    }
}

TEST_F(FlightStore, ALongTrackIsSavedAndReadBackExactly) {
    SimulationDB store;
    auto samples = flight_track(1800);
    samples[7].sequence = 100000;  // a sample's own sequence is kept
    const int64_t id = store.save_flight("long", flight_outcome(123.456), aircraft::AircraftSpec{}, std::nullopt,
                                         lake_scene::SceneConfig{}, std::nullopt, std::nullopt, samples, 30.0);
    const Row row = *store.get(id);
    EXPECT_EQ(*row.integer("sample_count"), 1800);
    EXPECT_EXACT(*row.real("sample_rate_hz"), 30.0);
    EXPECT_EQ(query_int(glider_file, "SELECT COUNT(*) FROM flight_samples WHERE flight_id = " + std::to_string(id)), 1800);

    auto back = store.get_samples(id);
    ASSERT_EQ(back.size(), 1800u);
    // The samples come back in sequence order: the one with its own sequence
    // last, the others numbered by their position.
    EXPECT_EQ(*back.back().sequence, 100000);
    std::rotate(back.begin() + 7, back.end() - 1, back.end());
    for (size_t i = 0; i < samples.size(); ++i) {
        auto expected = samples[i];
        if (!expected.sequence) expected.sequence = static_cast<int64_t>(i);
        EXPECT_EQ(back[i], expected) << i;
    }
}

// Without a rate given, the samples' own: a frame loop at 10 fps samples a
// flight at 10 Hz however often it asks; the landing's sample, taken off the
// steps, does not change it.
TEST_F(FlightStore, TheStoredSampleRateIsTheSamplesOwn) {
    SimulationDB store;
    struct Case {
        std::vector<double> times;
        double rate;
    };
    for (const Case& c : {Case{{0.0, 0.1, 0.2, 0.3, 0.4, 0.5}, 10.0}, Case{{0.0, 0.1, 0.2, 0.3, 0.31}, 10.0},
                         Case{{0.0, 0.1}, 10.0}, Case{{2.0, 2.0}, 0.0}, Case{{1.0}, 0.0}}) {
        auto samples = flight_track(static_cast<int>(c.times.size()));
        for (size_t i = 0; i < samples.size(); ++i) samples[i].time_s = c.times[i];
        const int64_t id = store.save_flight("rate", flight_outcome(10.0), aircraft::AircraftSpec{}, std::nullopt,
                                             lake_scene::SceneConfig{}, std::nullopt, std::nullopt, samples);
        EXPECT_NEAR(*store.get(id)->real("sample_rate_hz"), c.rate, 1e-9) << c.times.size();
    }
}

TEST_F(FlightStore, AGliderFlightStoresItsSnapshotsAndNoPropeller) {
    SimulationDB store;
    aircraft::AircraftSpec airframe;
    airframe.wing_airfoil_name = "  自作翼型 ";
    airframe.tail_airfoil_id = 77;
    airframe.tail_airfoil_name = "";
    airframe.set_planform_sections({{0.0, 1.3, 0}, {0.5, 1.0, 0}, {1.0, 0.5, 0}});
    auto model = flight_outcome(31.5, true);
    model.engine_kind = "ziri6dof";
    model.engine_profile = Json::parse(R"({"mass": 95.0})");
    const int64_t id = store.save_flight("試技 1", model, airframe, std::nullopt, lake_scene::SceneConfig{});
    const Row row = *store.get(id);
    EXPECT_EQ(row.text("result_status"), "crashed");
    EXPECT_EQ(row.text("crash_reason"), "桟橋に接触");
    EXPECT_TRUE(row.is_null("propeller_json"));
    EXPECT_EQ(row.text("propeller_source_name"), "(なし)");
    EXPECT_EQ(row.text("propeller_airfoils"), "");
    EXPECT_EQ(row.text("wing_airfoils"), "自作翼型, 内蔵翼型");
    EXPECT_EQ(row.text("tail_airfoils"), "翼型ID 77");
    EXPECT_EQ(row.text("airfoils_json"),
              "[{\"role\": \"主翼\", \"id\": 0, \"name\": \"自作翼型\"}, {\"role\": \"主翼 第1定義点\", \"id\": 0, "
              "\"name\": \"内蔵翼型\"}, {\"role\": \"主翼 第2定義点\", \"id\": 0, \"name\": \"内蔵翼型\"}, {\"role\": "
              "\"主翼 第3定義点\", \"id\": 0, \"name\": \"内蔵翼型\"}, {\"role\": \"尾翼\", \"id\": 77, \"name\": "
              "\"翼型ID 77\"}]");
    EXPECT_EQ(row.text("calculation_engine"), "ziri6dof");
    EXPECT_EQ(row.text("engine_profile_json"), "{\"mass\": 95.0}");
    EXPECT_EQ(row.text("flight_model_json"), "{\"mass_kg\": 95.0, \"label\": \"グライダー\"}");
    EXPECT_EXACT(*row.real("sample_rate_hz"), 0.0);
    EXPECT_EQ(*row.integer("sample_count"), 0);
    EXPECT_EQ(row.text("aircraft_source_name"), UNSAVED_NAME);
    const Json aircraft = parse_json(row.text("aircraft_json"));
    ASSERT_EQ(aircraft.size(), 46u);
    EXPECT_EQ(aircraft.begin().key(), "label");
    EXPECT_EQ(aircraft["has_canopy"], true);
    EXPECT_EQ(aircraft["wing_airfoil_id"], 0);
    EXPECT_TRUE(aircraft["span_m"].is_number_float());
    EXPECT_EQ(Json::parse(row.text("scene_json")), lake_scene::SceneConfig{}.to_json());
    EXPECT_EXACT(*row.real("wing_area_m2"), airframe.wing_area());
}

TEST_F(FlightStore, TheSourceNamesAreThoseOfIdenticalStoredRows) {
    // Two identical stored airframes: the more recently updated one is named.
    aircraft_db::AircraftDB gliders(aircraft_db::KIND_GLIDER);
    gliders.save("older copy", aircraft::glider_airframe());
    gliders.save("newer copy", aircraft::glider_airframe());
    exec(dir / "glider.db", "UPDATE aircraft SET updated_at = '2000-01-01 00:00:00' WHERE name = 'older copy'");
    EXPECT_EQ(matching_aircraft_name(KIND_GLIDER, aircraft::glider_airframe()), "newer copy");
    aircraft::AircraftSpec changed = aircraft::glider_airframe();
    changed.twist_deg = -2.0;
    EXPECT_EQ(matching_aircraft_name(KIND_GLIDER, changed), UNSAVED_NAME);

    // A designed propeller saved and flown is found although the store rounds it.
    propeller_db::PropellerDB propellers;
    geometry::PropellerSpec designed;
    designed.design = geometry::BladeDesign{};
    designed.design->r_m = Eigen::Vector3d(0.02, 0.07, 0.127);
    designed.design->chord_m = Eigen::Vector3d(0.0123456789, 0.02, 0.008);
    designed.design->beta_rad = Eigen::Vector3d(0.91234567, 0.4, 0.2);
    propellers.save("my design", designed);
    EXPECT_EQ(matching_propeller_name(designed), "my design");
    EXPECT_EQ(matching_propeller_name(geometry::default_propeller_spec()), propeller_db::STANDARD_PROP_NAME);
    EXPECT_EQ(matching_propeller_name(std::nullopt), NO_PROPELLER_NAME);

    // A zero typed as -0 reads back from the store's REAL column as 0: the
    // row saved from it is still the one flown (it was told as unsaved).
    aircraft::AircraftSpec signed_zero = aircraft::glider_airframe();
    signed_zero.label = "signed zero";
    signed_zero.sweep_deg = -0.0;
    gliders.save("signed zero", signed_zero);
    EXPECT_EQ(matching_aircraft_name(KIND_GLIDER, signed_zero), "signed zero");
    geometry::PropellerSpec flat_tip = geometry::default_propeller_spec();
    flat_tip.camber_tip = -0.0;
    propellers.save("flat tip", flat_tip);
    EXPECT_EQ(matching_propeller_name(flat_tip), "flat tip");

    SimulationDB store(KIND_HPA);
    const int64_t id = store.save_flight("hpa", flight_outcome(40.0), aircraft::human_powered_airframe(), designed,
                                         lake_scene::SceneConfig{});
    const Row row = *store.get(id);
    EXPECT_EQ(row.text("propeller_source_name"), "my design");
    EXPECT_EQ(row.text("aircraft_source_name"), aircraft_db::STANDARD_HPA_NAME);
    EXPECT_EQ(row.text("propeller_airfoils"), "内蔵翼型");
    EXPECT_NE(row.text("propeller_json").find("\"design\": {\"r_m\": [0.02, 0.07, 0.127]"), std::string::npos);

    // A store that cannot be read is not taken for "no such airframe": the
    // flight is stored under the unchecked name, the failure logged with the
    // file's complaint and a sentence for the user handed back.
    halvane::testing::write_file(dir / "hpa.db", std::string(4096, 'x'));
    halvane::testing::write_file(dir / "propeller.db", std::string(4096, 'x'));
    halvane::testing::LogCapture log;
    std::vector<std::string> notices;
    EXPECT_EQ(matching_aircraft_name(KIND_HPA, aircraft::human_powered_airframe(), &notices), UNCHECKED_NAME);
    EXPECT_EQ(notices, std::vector<std::string>{AIRCRAFT_LOOKUP_FAILED});
    EXPECT_NE(log.take().find(std::string("[simulation_db] ") + AIRCRAFT_LOOKUP_FAILED + ": "), std::string::npos);
    notices.clear();
    const int64_t kept = store.save_flight("unread", flight_outcome(41.0), aircraft::human_powered_airframe(), designed,
                                           lake_scene::SceneConfig{}, std::nullopt, std::nullopt, {}, std::nullopt,
                                           &notices);
    const Row unread = *store.get(kept);
    EXPECT_EQ(unread.text("aircraft_source_name"), UNCHECKED_NAME);
    EXPECT_EQ(unread.text("propeller_source_name"), UNCHECKED_NAME);
    EXPECT_EQ(notices, (std::vector<std::string>{AIRCRAFT_LOOKUP_FAILED, PROPELLER_LOOKUP_FAILED}));
    const std::string logged = log.take();
    EXPECT_NE(logged.find(AIRCRAFT_LOOKUP_FAILED), std::string::npos) << logged;
    EXPECT_NE(logged.find(PROPELLER_LOOKUP_FAILED), std::string::npos) << logged;
}

// A propeller's blade rows name the airfoils they fly: a row on a catalogue
// airfoil of its own lists it, a row without one lists the propeller's.
TEST_F(FlightStore, APropellersBladeRowsListTheirAirfoils) {
    geometry::PropellerSpec propeller;
    propeller.airfoil_id = 31;
    propeller.airfoil_name = "";
    propeller.set_blade_table(geometry::BladeTable{{0.2, 20.0, 30.0, 0}, {0.6, 18.0, 20.0, 12}, {1.0, 10.0, 10.0, 0}});
    ASSERT_EQ(propeller.blade_table().size(), 3u);
    SimulationDB store(KIND_HPA);
    const int64_t id = store.save_flight("hpa", flight_outcome(40.0), aircraft::human_powered_airframe(), propeller,
                                         lake_scene::SceneConfig{});
    const Row row = *store.get(id);
    EXPECT_EQ(row.text("propeller_airfoils"), "翼型ID 31, 翼型ID 12");
    const Json stored = Json::parse(row.text("airfoils_json"));
    std::vector<std::pair<std::string, int>> propeller_rows;
    for (const Json& item : stored) {
        const std::string role = item.at("role").get<std::string>();
        if (role.starts_with("プロペラ")) propeller_rows.emplace_back(role, item.at("id").get<int>());
    }
    EXPECT_EQ(propeller_rows, (std::vector<std::pair<std::string, int>>{
                                  {"プロペラ", 31}, {"プロペラ 第1定義点", 31}, {"プロペラ 第2定義点", 12}, {"プロペラ 第3定義点", 31}}));
}

TEST_F(FlightStore, ANonFiniteValueIsStoredAsZeroAndLogged) {
    SimulationDB store;
    auto samples = flight_track(10);
    samples[3].pitch_deg = std::numeric_limits<double>::quiet_NaN();
    samples[4].airspeed_mps = std::numeric_limits<double>::infinity();
    halvane::testing::LogCapture log;
    const int64_t id = store.save_flight("nan", flight_outcome(12.0), aircraft::AircraftSpec{}, std::nullopt,
                                         lake_scene::SceneConfig{}, "a", "b", samples);
    const auto back = store.get_samples(id);
    ASSERT_EQ(back.size(), 10u);
    EXPECT_EXACT(back[3].pitch_deg, 0.0);
    EXPECT_EXACT(back[4].airspeed_mps, 0.0);
    EXPECT_EXACT(back[5].pitch_deg, samples[5].pitch_deg);
    EXPECT_NE(log.take().find("有限でない値 2 個を 0 として保存しました"), std::string::npos);
}

// A stored sample with no finite number where a number stands (text, a
// blob, an overflowing number), a sequence that is no whole number or a
// state the flight has none of is a damaged track: reading it says so,
// naming the flight and the column, where the replay got 0 or an infinity.
TEST_F(FlightStore, ADamagedSampleIsReportedInsteadOfReplayed) {
    const struct {
        const char* assignment;
        const char* column;
    } cases[] = {{"pos_x = 'abc'", "pos_x"},           {"vel_y = X'00ff'", "vel_y"},
                 {"airspeed_mps = '9e999'", "airspeed_mps"}, {"time_s = 'later'", "time_s"},
                 {"sequence = 'four'", "sequence"},    {"state = 'flown'", "state"}};
    SimulationDB store;
    const int64_t sound = store.save_flight("sound", flight_outcome(12.0), aircraft::AircraftSpec{}, std::nullopt,
                                            lake_scene::SceneConfig{}, "a", "b", flight_track(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        const int64_t id = store.save_flight(c.column, flight_outcome(12.0), aircraft::AircraftSpec{}, std::nullopt,
                                             lake_scene::SceneConfig{}, "a", "b", flight_track(10));
        exec(glider_file, std::string("UPDATE flight_samples SET ") + c.assignment +
                              " WHERE flight_id = " + std::to_string(id) + " AND sequence = 4");
        const std::string message =
            halvane::testing::error_message<sqlite::StoreDamaged>([&] { (void)store.get_samples(id); });
        EXPECT_NE(message.find("#" + std::to_string(id)), std::string::npos) << message;
        EXPECT_NE(message.find(c.column), std::string::npos) << message;
        EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
        // Every word of it has its English: none stands in as "Details".
        EXPECT_EQ(english_form(message).find("Details"), std::string::npos) << english_form(message);
        EXPECT_EQ(english_form(message).rfind("Flight record #" + std::to_string(id) + ": its replay time series is damaged (", 0),
                  0u)
            << english_form(message);
    }
    EXPECT_EQ(store.get_samples(sound).size(), 10u);
}

TEST_F(FlightStore, AFailingSaveLeavesNothing) {
    SimulationDB store;
    save(store, "kept", 10.0);
    auto samples = flight_track(50);
    samples[20].sequence = 3;  // the same sequence as sample 3
    EXPECT_THROW(store.save_flight("broken", flight_outcome(99.0), aircraft::AircraftSpec{}, std::nullopt,
                                   lake_scene::SceneConfig{}, "a", "b", samples),
                 sqlite::DatabaseError);
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(query_int(glider_file, "SELECT COUNT(*) FROM flight_samples"), 0);
    EXPECT_EQ(names(store.list()), (std::vector<std::string>{"kept"}));
}

TEST_F(FlightStore, DeletingAFlightDeletesItsTrack) {
    SimulationDB store;
    const auto track = flight_track(5);
    std::vector<int64_t> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(store.save_flight("f" + std::to_string(i), flight_outcome(10.0 + i), aircraft::AircraftSpec{},
                                        std::nullopt, lake_scene::SceneConfig{}, "a", "b", track));
    }
    store.delete_record(ids[0]);
    EXPECT_FALSE(store.get(ids[0]).has_value());
    EXPECT_TRUE(store.get_samples(ids[0]).empty());
    EXPECT_EQ(store.delete_many({ids[1], ids[1], ids[2], 999}), 2);
    EXPECT_EQ(store.delete_many({}), 0);
    EXPECT_EQ(query_int(glider_file, "SELECT COUNT(*) FROM flight_samples"), 5);
    // More ids than SQLite takes as parameters of one statement (250,000 on
    // Debian), repeats among them: the one stored flight listed goes.
    std::vector<int64_t> many(300'000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = 1'000'000 + static_cast<int64_t>(i % 260'000);
    many[123'456] = ids[3];
    EXPECT_EQ(store.delete_many(many), 1);
    EXPECT_FALSE(store.get(ids[3]).has_value());
    EXPECT_EQ(query_int(glider_file, "SELECT COUNT(*) FROM flight_samples"), 0);

    store.clear();
    store.clear();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(query_int(glider_file, "SELECT COUNT(*) FROM flight_samples"), 0);
    EXPECT_EQ(store.list_engine_profiles().size(), 3u);
    EXPECT_GT(save(store, "after", 1.0), ids[3]);
}

// Samples that another program left behind when it deleted their flight
// without the cascade (SQLite's foreign keys off, the counter reset) still
// name an id the table may give out again: a new flight takes an id past
// them, so that it shows its own samples alone, and they are kept. With no id
// left past them the save is refused in words and nothing is stored.
TEST_F(FlightStore, ANewFlightNeverTakesUpTheSamplesOfADeletedOne) {
    using halvane::testing::write_by_hand;
    SimulationDB store;
    const int64_t kept = store.save_flight("kept", flight_outcome(10.0), aircraft::AircraftSpec{}, std::nullopt,
                                           lake_scene::SceneConfig{}, "a", "b", flight_track(5));
    auto track = flight_track(3);
    for (size_t i = 0; i < track.size(); ++i) track[i].sequence = 7 + static_cast<int64_t>(i);
    const int64_t deleted = store.save_flight("deleted", flight_outcome(11.0), aircraft::AircraftSpec{}, std::nullopt,
                                              lake_scene::SceneConfig{}, "a", "b", track);
    const std::string left = std::to_string(deleted);
    write_by_hand(glider_file, "DELETE FROM flights WHERE id = " + left + ";"
                               "UPDATE sqlite_sequence SET seq = " + std::to_string(kept) + " WHERE name = 'flights'");

    const int64_t id = store.save_flight("new", flight_outcome(12.0), aircraft::AircraftSpec{}, std::nullopt,
                                         lake_scene::SceneConfig{}, "a", "b", flight_track(4));
    EXPECT_GT(id, deleted);
    const auto own = store.get_samples(id);
    ASSERT_EQ(own.size(), 4u);
    for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i].sequence, static_cast<int64_t>(i));
    EXPECT_EQ(store.get_samples(kept).size(), 5u);
    EXPECT_EQ(query_int(glider_file, "SELECT COUNT(*) FROM flight_samples WHERE flight_id = " + left), 3);

    write_by_hand(glider_file, "UPDATE flight_samples SET flight_id = 9223372036854775807 WHERE flight_id = " + left +
                                   " AND sequence = 9");
    const std::string message = halvane::testing::error_message<InvalidValue>([&] {
        (void)store.save_flight("refused", flight_outcome(13.0), aircraft::AircraftSpec{}, std::nullopt,
                                lake_scene::SceneConfig{}, "a", "b", flight_track(4));
    });
    EXPECT_NE(message.find("番号が残っていない"), std::string::npos) << message;
    EXPECT_FALSE(contains_japanese(english_form(message))) << english_form(message);
    EXPECT_EQ(names(store.list()).size(), 2u);
    EXPECT_EQ(query_int(glider_file, "SELECT COUNT(*) FROM flight_samples"), 5 + 3 + 4);
}

TEST_F(FlightStore, ExportAndVacuum) {
    SimulationDB store;
    const auto track = flight_track(3000);
    for (int i = 0; i < 6; ++i) {
        store.save_flight("f" + std::to_string(i), flight_outcome(i), aircraft::AircraftSpec{}, std::nullopt,
                          lake_scene::SceneConfig{}, "a", "b", track);
    }
    const Path copy = dir / "copy.db";
    halvane::testing::write_file(copy, "previous");
    store.export_to(copy);
    EXPECT_EQ(SimulationDB(KIND_GLIDER, copy).count(), 6);
    EXPECT_EQ(query_int(copy, "SELECT COUNT(*) FROM flight_samples"), 18000);
    EXPECT_THROW(store.export_to(glider_file), Error);

    store.clear();
    const auto [before, after] = store.vacuum();
    EXPECT_LT(after * 4, before);
    EXPECT_EQ(after, std::filesystem::file_size(glider_file));
}

TEST_F(FlightStore, AKilledSaveLeavesAnIntactFile) {
    SimulationDB(KIND_GLIDER, glider_file);
    for (int round = 0; round < 3; ++round) {
        halvane::testing::ChildProgram owner({FLIGHT_SAVE_OWNER, glider_file.string(), dir.path().string()});
        ASSERT_TRUE(owner.line_after("saved ", std::chrono::seconds(60)).has_value());
        owner.kill();
    }
    sqlite::Connection conn(glider_file);
    auto check = conn.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.get_text(0), "ok");
    // Every stored flight is whole: its track has as many samples as it says.
    EXPECT_GE(query_int(glider_file, "SELECT COUNT(*) FROM flights"), 3);
    EXPECT_EQ(query_int(glider_file,
                        "SELECT COUNT(*) FROM flights f WHERE sample_count != (SELECT COUNT(*) FROM flight_samples s "
                        "WHERE s.flight_id = f.id)"),
              0);
    EXPECT_EQ(query_int(glider_file,
                        "SELECT COUNT(*) FROM flight_samples WHERE flight_id NOT IN (SELECT id FROM flights)"),
              0);
}
