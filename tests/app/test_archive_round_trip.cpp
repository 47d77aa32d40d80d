// An all-data archive of the stores as a new installation has them, with
// every real airfoil file in the catalogue (its figures as read, unrepaired), comes into another installation whole and
// unchanged: the import's checks refuse nothing the program writes.
#include <gtest/gtest.h>

#include <bit>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "airfoil/archive_import.h"
#include "airfoil/archive_test_catalogue.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "app/archive_operations.h"
#include "common/data_location.h"
#include "common/json_text.h"
#include "common/sqlite_db.h"
#include "flight/scene_config.h"
#include "flight/simulation_db.h"
#include "optimisation/autocalc_db.h"
#include "propeller/propeller_db.h"
#include "support/test_support.h"

namespace halvane {
namespace {

const std::set<std::string> ALL = {"analyses", "aircraft", "propellers", "flights", "autocalc"};

std::string member(const std::filesystem::path& archive, const char* name) {
    zip_file::ZipReader zip(archive);
    return zip.read_all(name, size_t{1} << 28);
}

class ArchiveRoundTrip : public ::testing::Test {
protected:
    void TearDown() override { set_store_folder({}); }
    testing::TempDir dir;
};

TEST_F(ArchiveRoundTrip, TheDefaultStoresAndRealAirfoilsComeBackUnchanged) {
    HALVANE_NEED_AIRFOIL_DATA();
    for (const char* folder : {"source", "target"}) std::filesystem::create_directories(dir / folder);
    set_store_folder(dir / "source");
    const std::filesystem::path source_db = dir / "source.sqlite3", target_db = dir / "target.sqlite3";
    database::initialize(source_db);
    const database::ImportResult read = database::import_directory(source_db, testing::airfoil_data_dir(), {}, false);
    ASSERT_GT(read.imported, 2000);
    for (std::string_view kind : aircraft_db::KINDS) aircraft_db::AircraftDB{kind};
    propeller_db::PropellerDB{};
    autocalc_db::initialize();
    const std::filesystem::path first = dir / "first.b2c", second = dir / "second.b2c";
    analysis_archive::export_archive({source_db, first, true, true, ALL}, installation_stores());

    set_store_folder(dir / "target");
    const data_archive::ImportResult r = analysis_archive::import_archive(target_db, first, installation_stores());
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.counts.of("airfoils_added"), read.imported);
    EXPECT_EQ(r.counts.of("airfoils_skipped"), 0);
    // The target's stores were made with the same built-in rows.
    EXPECT_EQ(r.counts.of("aircraft_added"), 0);
    EXPECT_GT(r.counts.of("aircraft_skipped"), 0);
    EXPECT_EQ(r.counts.of("propellers_added"), 0);
    EXPECT_GT(r.counts.of("propellers_skipped"), 0);
    // The archive holds no flight: no flight-record file is left for it.
    for (std::string_view kind : aircraft_db::KINDS)
        EXPECT_FALSE(std::filesystem::exists(simulation_db::default_path(kind))) << kind;
    analysis_archive::export_archive({target_db, second, true, true, ALL}, installation_stores());
    EXPECT_EQ(member(first, analysis_archive::AIRFOILS), member(second, analysis_archive::AIRFOILS));
    EXPECT_EQ(member(first, analysis_archive::AIRCRAFT).size(), member(second, analysis_archive::AIRCRAFT).size());
    EXPECT_EQ(member(first, analysis_archive::PROPELLERS).size(), member(second, analysis_archive::PROPELLERS).size());
}

// The pilot parameters of an aircraft travel with it; a stored text that
// would come in and then read back as no parameters refuses the archive,
// naming the column, instead of being taken and silently lost.
TEST_F(ArchiveRoundTrip, ThePilotParametersComeBackOrTheArchiveIsRefused) {
    for (const char* folder : {"source", "target"}) std::filesystem::create_directories(dir / folder);
    set_store_folder(dir / "source");
    const std::filesystem::path source_db = dir / "source.sqlite3", target_db = dir / "target.sqlite3";
    database::initialize(source_db);
    aircraft_db::AircraftDB source(aircraft_db::KIND_GLIDER);
    std::vector<double> genome(aircraft_db::ZIRI6_GENOME_SIZE);
    for (size_t i = 0; i < genome.size(); ++i) genome[i] = 0.1 * static_cast<double>(i) - 1.0 / 3.0;
    source.save_ziri6_genome(source.save("最適化した機体", aircraft::AircraftSpec{}), genome);
    const int64_t damaged = source.save("壊れた機体", aircraft::AircraftSpec{});
    source.save_ziri6_genome(damaged, genome);
    {
        sqlite::Connection conn(source.path());
        conn.prepare("UPDATE aircraft SET ziri6_genome_json = ? WHERE id = ?").bind_all(std::string("[1, 2]"), damaged).run();
    }
    const std::filesystem::path archive = dir / "a.b2c";
    analysis_archive::export_archive({source_db, archive, true, true, ALL}, installation_stores());

    set_store_folder(dir / "target");
    database::initialize(target_db);
    const int64_t fresh = aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).count();
    const std::string message = testing::error_message<data_archive::ArchiveError>(
        [&] { analysis_archive::import_archive(target_db, archive, installation_stores()); });
    EXPECT_NE(message.find("ziri6_genome_json"), std::string::npos) << message;
    EXPECT_NE(message.find("壊れた機体"), std::string::npos) << message;
    EXPECT_EQ(aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).count(), fresh);

    set_store_folder(dir / "source");
    source.clear_ziri6_genome(damaged);
    analysis_archive::export_archive({source_db, archive, true, true, ALL}, installation_stores());
    set_store_folder(dir / "target");
    analysis_archive::import_archive(target_db, archive, installation_stores());
    const auto row = aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).find("最適化した機体");
    ASSERT_TRUE(row.has_value());
    const auto back = aircraft_db::AircraftDB::to_ziri6_genome(*row);
    ASSERT_TRUE(back.has_value());
    for (size_t i = 0; i < genome.size(); ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>((*back)[i]), std::bit_cast<uint64_t>(genome[i])) << i;
}

// The stores an import makes hold their built-in rows from the start. A
// refused archive makes none of them: the data folder holds the same files
// afterwards, whatever member the refusal came from, and an archive that
// comes in still makes them.
TEST_F(ArchiveRoundTrip, ARefusedImportLeavesNoNewStoreFile) {
    for (const char* folder : {"source", "target"}) std::filesystem::create_directories(dir / folder);
    set_store_folder(dir / "source");
    const std::filesystem::path source_db = dir / "source" / "catalogue.sqlite3";
    database::initialize(source_db);
    for (std::string_view kind : aircraft_db::KINDS) aircraft_db::AircraftDB{kind};
    propeller_db::PropellerDB{};
    autocalc_db::initialize();
    const int64_t built_in = aircraft_db::AircraftDB(aircraft_db::KIND_HPA).count();
    const std::filesystem::path good = dir / "good.b2c";
    analysis_archive::export_archive({source_db, good, true, true, ALL}, installation_stores());
    // The source keeps no flight records: the export makes no store for them.
    for (std::string_view kind : aircraft_db::KINDS)
        EXPECT_FALSE(std::filesystem::exists(simulation_db::default_path(kind))) << kind;
    const std::map<std::string, std::string> members = testing::archive_members(good);
    const std::vector<std::pair<const char*, std::string>> damage = {
        {analysis_archive::AIRFOILS, "{\"filename\":\"c.dat\",\"coordinates\":[[\"a\",\"b\"]]}\n"},
        {analysis_archive::AIRCRAFT, "{\"kind\":\"hpa\",\"row\":{\"name\":\"x\",\"span_m\":-3}}\n"},
        {analysis_archive::PROPELLERS, "[1]\n"},
        {analysis_archive::FLIGHTS, "{broken\n"},
        {analysis_archive::AUTOCALC, "{broken\n"},
    };

    set_store_folder(dir / "target");
    const std::filesystem::path target_db = dir / "target" / "catalogue.sqlite3";
    database::initialize(target_db);
    auto files = [&] {
        std::set<std::string> names;  // hidden ones included
        for (const auto& entry : std::filesystem::directory_iterator(dir / "target"))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = files();
    for (const auto& [member, line] : damage) {
        std::map<std::string, std::string> changed = members;
        changed[member] += line;
        const std::filesystem::path bad = dir / "bad.b2c";
        testing::write_archive_members(bad, changed);
        EXPECT_THROW(analysis_archive::import_archive(target_db, bad, installation_stores()), data_archive::ArchiveError)
            << member;
        EXPECT_EQ(files(), before) << member;
    }

    const data_archive::ImportResult r = analysis_archive::import_archive(target_db, good, installation_stores());
    EXPECT_GT(r.counts.of("aircraft_skipped"), 0);
    for (std::string_view kind : aircraft_db::KINDS)
        EXPECT_TRUE(std::filesystem::exists(aircraft_db::default_path(kind))) << kind;
    EXPECT_TRUE(std::filesystem::exists(propeller_db::default_path()));
    EXPECT_TRUE(std::filesystem::exists(autocalc_db::db_path()));
    EXPECT_EQ(aircraft_db::AircraftDB(aircraft_db::KIND_HPA).count(), built_in);
    // The stores made, and only they, are new: no folder of the import's is left.
    std::set<std::string> made = files();
    for (const std::string& name : before) made.erase(name);
    const std::set<std::string> expected = {aircraft_db::default_path(aircraft_db::KIND_GLIDER).filename().string(),
                                            aircraft_db::default_path(aircraft_db::KIND_HPA).filename().string(),
                                            propeller_db::default_path().filename().string(),
                                            autocalc_db::db_path().filename().string()};
    EXPECT_EQ(made, expected);
}

// A flight-record store of the installation whose file is a link to a file
// not yet made: the installation's opener leaves a missing store to the
// import, which opened the link, failed on the tables it lacked and left an
// empty file where the link points. The store is made there once the import
// has succeeded, and only for a kind that receives flights.
TEST_F(ArchiveRoundTrip, AFlightStoreBehindALinkToNoFileIsMadeThere) {
    for (const char* folder : {"source", "target", "target/elsewhere"}) std::filesystem::create_directories(dir / folder);
    set_store_folder(dir / "source");
    const std::filesystem::path source_db = dir / "source" / "catalogue.sqlite3";
    database::initialize(source_db);
    const std::filesystem::path plain = dir / "plain.b2c", good = dir / "good.b2c";
    analysis_archive::export_archive({source_db, plain, true, true, ALL}, installation_stores());
    std::map<std::string, std::string> members = testing::archive_members(plain);
    members[analysis_archive::FLIGHTS] +=
        "{\"kind\":\"glider\",\"row\":{\"attempt_name\":\"湖上の一本目\",\"created_at\":\"2026-12-01 10:00:00\","
        "\"distance_m\":152.5,\"flight_time_s\":21.0,\"result_status\":\"landed\",\"aircraft_source_name\":\"機\","
        "\"wing_airfoils\":\"\",\"tail_airfoils\":\"\",\"span_m\":30.0,\"wing_area_m2\":20.0,\"aspect_ratio\":45.0,"
        "\"mass_kg\":95.0,\"wind_speed_mps\":0.0,\"wind_dir_deg\":0.0,\"aircraft_json\":\"{}\",\"airfoils_json\":\"[]\","
        "\"flight_model_json\":\"{}\",\"scene_json\":\"{}\"},\"samples\":[]}\n";
    testing::write_archive_members(good, members);

    set_store_folder(dir / "target");
    const std::filesystem::path target_db = dir / "target" / "catalogue.sqlite3";
    database::initialize(target_db);
    for (std::string_view kind : aircraft_db::KINDS)
        std::filesystem::create_symlink(dir / "target" / "elsewhere" / (std::string(kind) + "-flights.db"),
                                        simulation_db::default_path(kind));
    const data_archive::ImportResult r = analysis_archive::import_archive(target_db, good, installation_stores());
    EXPECT_EQ(r.counts.of("flights_added"), 1);
    std::set<std::string> behind;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "target" / "elsewhere"))
        behind.insert(entry.path().filename().string());
    EXPECT_EQ(behind, std::set<std::string>{"glider-flights.db"}) << "no file for the kind without flights";
    for (std::string_view kind : aircraft_db::KINDS)
        EXPECT_TRUE(std::filesystem::is_symlink(simulation_db::default_path(kind))) << kind;
    EXPECT_NO_THROW(simulation_db::SimulationDB{aircraft_db::KIND_GLIDER}) << "the store made is the store's own";
    sqlite::Connection store(dir / "target" / "elsewhere" / "glider-flights.db", sqlite::Access::ReadOnly);
    EXPECT_EQ(sqlite::all_rows(store, "SELECT attempt_name FROM flights").size(), 1u);
}

// A track sample in a state the replay calls damaged ("ready", the model's
// state before the launch, is none of a track's) refuses the archive as a
// value its column cannot take does, and no flight store is made; the same
// flight with sound states comes in and replays.
TEST_F(ArchiveRoundTrip, ASampleTheReplayWouldCallDamagedRefusesTheArchive) {
    for (const char* folder : {"source", "target"}) std::filesystem::create_directories(dir / folder);
    set_store_folder(dir / "source");
    const std::filesystem::path source_db = dir / "source" / "catalogue.sqlite3";
    database::initialize(source_db);
    std::vector<simulation_db::FlightSample> samples(3);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i].sequence = static_cast<int64_t>(i);
        samples[i].time_s = 0.1 * static_cast<double>(i);
        samples[i].state = "flying";
    }
    simulation_db::FlightOutcome outcome;
    outcome.distance_m = 40.0;
    simulation_db::SimulationDB(aircraft_db::KIND_GLIDER)
        .save_flight("一本目", outcome, aircraft::preset_airframe(aircraft::AircraftKind::Glider), std::nullopt,
                     lake_scene::SceneConfig{}, std::nullopt, std::nullopt, samples);
    const std::filesystem::path good = dir / "good.b2c";
    analysis_archive::export_archive({source_db, good, true, true, ALL}, installation_stores());
    const std::map<std::string, std::string> members = testing::archive_members(good);

    set_store_folder(dir / "target");
    const std::filesystem::path target_db = dir / "target" / "catalogue.sqlite3";
    database::initialize(target_db);
    for (const char* state : {"ready", "x", ""}) {
        SCOPED_TRACE(state);
        std::map<std::string, std::string> changed = members;
        std::string& flights = changed[analysis_archive::FLIGHTS];
        Json record = parse_json(flights.substr(0, flights.find('\n')));
        record["samples"][1]["state"] = state;
        flights = dump_json(record, JsonStyle::compact()) + "\n";
        const std::filesystem::path bad = dir / "bad.b2c";
        testing::write_archive_members(bad, changed);
        const std::string refusal = testing::error_message<data_archive::ArchiveError>(
            [&] { analysis_archive::import_archive(target_db, bad, installation_stores()); });
        EXPECT_NE(refusal.find("sequence 1 の state が飛行状態ではありません"), std::string::npos) << refusal;
        EXPECT_FALSE(std::filesystem::exists(simulation_db::default_path(aircraft_db::KIND_GLIDER)));
    }

    const data_archive::ImportResult r = analysis_archive::import_archive(target_db, good, installation_stores());
    EXPECT_EQ(r.counts.of("flight_samples_added"), 3);
    const simulation_db::SimulationDB store(aircraft_db::KIND_GLIDER);
    const std::vector<simulation_db::FlightSummary> flights = store.list();
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_EQ(store.get_samples(flights[0].id), samples);
}

}  // namespace
}  // namespace halvane
