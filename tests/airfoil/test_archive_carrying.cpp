// Carrying a catalogue from one installation to another through the
// all-data archive, with real coordinate files.
#include <gtest/gtest.h>

#include <map>

#include "airfoil/analysis_archive.h"
#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;

namespace {

const std::set<std::string> ANALYSES_ONLY = {SECTION_ANALYSES};

// The name of the airfoil each run of the catalogue is on, by the run's
// Reynolds number.
std::map<long long, std::string> run_airfoils(const Path& db) {
    sqlite::Connection conn(db);
    std::map<long long, std::string> out;
    for (const sqlite::Row& row : sqlite::all_rows(conn, "SELECT r.reynolds, a.name FROM analysis_runs r "
                                                         "JOIN airfoils a ON a.id = r.airfoil_id"))
        out[std::llround(row.real("reynolds").value_or(-1.0))] = row.text("name");
    return out;
}

}  // namespace

// Two coordinate files whose names differ only in a leading blank are two
// airfoils of the catalogue, each with its own runs. After the move every
// run is still on the airfoil it was computed for, and reading the archive
// again adds nothing.
TEST(ArchiveCarrying, RunsOfFileNamesDifferingInBlanksStayOnTheirAirfoils) {
    HALVANE_NEED_AIRFOIL_DATA("clarky.dat", "e387.dat");
    halvane::testing::TempDir dir;
    const Path files = dir / "files";
    std::filesystem::create_directory(files);
    std::filesystem::copy_file(halvane::testing::airfoil_data_dir() / "clarky.dat", files / "wing.dat");
    std::filesystem::copy_file(halvane::testing::airfoil_data_dir() / "e387.dat", files / " wing.dat");
    const Path source = dir / "source.db", target = dir / "target.db";
    database::initialize(source);
    ASSERT_EQ(database::import_directory(source, files, {}, false).imported, 2);
    {
        sqlite::Connection conn(source);
        conn.exec("INSERT INTO solvers(id, name, version) VALUES (1, 'XFOIL', '6.99')");
        auto add = conn.prepare(
            "INSERT INTO analysis_runs(airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) "
            "SELECT id, 1, 'completed', ?, 0.0, 9.0, 1.0, 1.0, 100, -4.0, 14.0, 1.0, 160, '2025-03-01 10:00:00' "
            "FROM airfoils WHERE filename = ?");
        add.bind_all(100000.0, std::string("wing.dat")).run();
        add.reset();
        add.bind_all(300000.0, std::string(" wing.dat")).run();
    }
    const std::map<long long, std::string> before = run_airfoils(source);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_NE(before.at(100000), before.at(300000));

    const Path archive = dir / "moved.b2c";
    export_archive(data_archive::ExportRequest{source, archive, true, false, ANALYSES_ONLY}, OtherStores{});
    database::initialize(target);
    const data_archive::ImportResult first = import_archive(target, archive, OtherStores{});
    EXPECT_EQ(first.counts.of("airfoils_added"), 2);
    EXPECT_EQ(first.counts.of("runs_added"), 2);
    EXPECT_EQ(run_airfoils(target), before);

    const data_archive::ImportResult again = import_archive(target, archive, OtherStores{});
    EXPECT_EQ(again.counts.of("airfoils_added"), 0);
    EXPECT_EQ(again.counts.of("runs_added"), 0);
    EXPECT_EQ(run_airfoils(target), before);
}
