// The stores of one installation, written into an all-data archive and read
// into a new installation, come back field by field:
// every row of every table that the user's work added, built-in rows aside,
// with every column but the ids, which each installation gives anew. A
// second import of the same archive adds nothing.
#include <gtest/gtest.h>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "airfoil/archive_import.h"
#include "airfoil/archive_test_catalogue.h"
#include "airfoil/database.h"
#include "app/archive_operations.h"
#include "common/data_location.h"
#include "common/sqlite_db.h"
#include "flight/flight_record_support.h"
#include "flight/simulation_db.h"
#include "flight/zephrim3dof.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/nonlinear3dof.h"
#include "propeller/propeller_db.h"
#include "support/test_support.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane {
namespace {

const std::set<std::string> ALL = {"analyses", "aircraft", "propellers", "flights", "autocalc"};

// Every row of every table of the installation's store files (those that
// exist), each "<file>/<table> <row as JSON>" with its ids left out.
std::multiset<std::string> stored_rows(const std::filesystem::path& catalogue) {
    std::vector<std::filesystem::path> files = {catalogue, propeller_db::default_path(), autocalc_db::db_path()};
    for (std::string_view kind : aircraft_db::KINDS) {
        files.push_back(aircraft_db::default_path(kind));
        files.push_back(simulation_db::default_path(kind));
    }
    std::multiset<std::string> out;
    for (const std::filesystem::path& file : files) {
        if (!std::filesystem::exists(file)) continue;
        sqlite::Connection conn(file, sqlite::Access::ReadOnly);
        for (const sqlite::Row& table : sqlite::all_rows(conn, "SELECT name FROM sqlite_master WHERE type='table' "
                                                                "AND name NOT LIKE 'sqlite_%'")) {
            for (const sqlite::Row& row : sqlite::all_rows(conn, "SELECT * FROM \"" + table.text("name") + "\"")) {
                Json j = analysis_archive::row_json(row);
                for (const char* id : {"id", "airfoil_id", "solver_id", "run_id", "flight_id"}) j.erase(id);
                out.insert(file.filename().string() + "/" + table.text("name") + " " + dump_json(j, JsonStyle::compact()));
            }
        }
    }
    return out;
}

// `rows` without one of each of `taken`.
std::multiset<std::string> without(std::multiset<std::string> rows, const std::multiset<std::string>& taken) {
    for (const std::string& row : taken)
        if (const auto it = rows.find(row); it != rows.end()) rows.erase(it);
    return rows;
}

// A new installation's stores, each with its built-in rows, in `folder`.
void open_every_store(const std::filesystem::path& folder, const std::filesystem::path& catalogue) {
    std::filesystem::create_directories(folder);
    set_store_folder(folder);
    database::initialize(catalogue);
    for (std::string_view kind : aircraft_db::KINDS) {
        aircraft_db::AircraftDB{kind};
        simulation_db::SimulationDB{std::string(kind)};
    }
    propeller_db::PropellerDB{};
    autocalc_db::initialize();
}

// A designer's work in every store: an airfoil whose coordinates a repair
// changed, with two runs; an aircraft of each kind, a propeller, a flight of
// each kind with its samples, a glide calculation with its section and track.
void add_work(const std::filesystem::path& catalogue) {
    testing::two_run_catalogue(
        catalogue,
        "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, top_xtr, bot_xtr,"
        " cp_json, bl_json, solver_data_json) VALUES (1, 0, 1.0, 1, 1.0, 0.5, 0.01, 0.004, -0.05, 0.6, 0.9,"
        " '[[1.0,0.0,0.5]]', '[[0,1,0,1,0.001,0.0005,0.003,2.5]]', '{\"a\":1}'),"
        " (2, 0, 2.0, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
        "UPDATE airfoils SET repair_note='後縁を閉じました', original_text='A\n1 0\n0 0' WHERE id=1;");
    const aircraft::AircraftSpec glider = aircraft::glider_airframe(), hpa = aircraft::human_powered_airframe();
    aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).save("湖の機体", glider, std::nullopt, "メモ");
    aircraft_db::AircraftDB(aircraft_db::KIND_HPA).save("人力の機体", hpa, propeller_db::PropellerSpec{});
    propeller_db::PropellerDB().save("試作プロペラ", propeller_db::PropellerSpec{}, "覚え書き");
    simulation_db::SimulationDB(aircraft_db::KIND_GLIDER)
        .save_flight("試技 1", testing::flight_outcome(42.5), glider, std::nullopt, {}, "湖の機体", "none",
                     testing::flight_track(40));
    simulation_db::SimulationDB(aircraft_db::KIND_HPA)
        .save_flight("試技 2", testing::flight_outcome(12.5, true), hpa, propeller_db::PropellerSpec{}, {}, "人力の機体",
                     "試作プロペラ", testing::flight_track(7));
    optimisation::Nonlinear3DOFResult glide;
    for (int i = 0; i < 9; ++i) {
        glide.time_s.push_back(0.1 * i);
        glide.x_m.push_back(1.5 * i);
        glide.z_m.push_back(-0.1 * i);
        glide.pitch_deg.push_back(0.2 * i);
        glide.speed_mps.push_back(7.0 + 0.01 * i);
        glide.wing_cl.push_back(0.8);
    }
    glide.distance_m = 12.0;
    glide.duration_s = 0.8;
    glide.touchdown = true;
    wing::SectionCase section;
    section.chord_m = 0.9;
    section.airfoil_id = 1;
    section.airfoil_name = "翼A";
    section.reynolds = 3e5;
    autocalc_db::SaveOptions options;
    options.label = "最良";
    autocalc_db::save_run(glide, flight::vr36_params(), glider, {section}, options);
}

class ArchiveIntoANewInstallation : public ::testing::Test {
protected:
    void TearDown() override { set_store_folder({}); }
    testing::TempDir dir;
};

TEST_F(ArchiveIntoANewInstallation, EveryStoredFieldComesBackAndASecondImportAddsNothing) {
    const std::filesystem::path source_db = dir / "source" / "catalogue.sqlite3";
    open_every_store(dir / "source", source_db);
    const std::multiset<std::string> built_in = stored_rows(source_db);
    add_work(source_db);
    const std::multiset<std::string> work = without(stored_rows(source_db), built_in);
    // The airfoil, its 3 points, 1 solver, 2 runs, 2 polar points; 2 aircraft, 1 propeller, 2 flights with 47
    // samples; 1 glide with 1 section and 9 track points.
    ASSERT_EQ(work.size(), 72u);
    const std::filesystem::path archive = dir / "all.b2c";
    analysis_archive::export_archive({source_db, archive, true, false, ALL}, installation_stores());

    // An installation started once: its stores hold their built-in rows.
    const std::filesystem::path target_db = dir / "target" / "catalogue.sqlite3";
    open_every_store(dir / "target", target_db);
    const std::multiset<std::string> fresh = stored_rows(target_db);
    const data_archive::ImportResult r = analysis_archive::import_archive(target_db, archive, installation_stores());
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.renamed.empty());
    EXPECT_TRUE(r.notes.empty());
    const std::multiset<std::string> came = without(stored_rows(target_db), fresh);
    EXPECT_EQ(without(work, came), std::multiset<std::string>{}) << "lost or changed";
    EXPECT_EQ(without(came, work), std::multiset<std::string>{}) << "added";

    const std::multiset<std::string> before = stored_rows(target_db);
    const data_archive::ImportResult again = analysis_archive::import_archive(target_db, archive, installation_stores());
    EXPECT_EQ(stored_rows(target_db), before);
    for (const char* added : {"airfoils_added", "runs_added", "aircraft_added", "propellers_added", "flights_added",
                              "flight_samples_added", "autocalc_added"})
        EXPECT_EQ(again.counts.of(added), 0) << added;
}

}  // namespace
}  // namespace halvane
