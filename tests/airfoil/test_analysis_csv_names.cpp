// The names a run's CSV export takes in a folder that holds files already:
// free for every file the export writes, not only for its polar file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "airfoil/analysis_csv.h"
#include "airfoil/database.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_csv;
using halvane::testing::read_file;

namespace {

std::vector<std::string> names(const std::vector<Path>& paths) {
    std::vector<std::string> out;
    for (const Path& p : paths) out.push_back(p.filename().string());
    return out;
}

// Two XFOIL runs of one airfoil at the same conditions, differing only in
// the angles swept: their files share a stem. Each has a point at 3 degrees
// with a Cp table of its own.
class RunCsvCompanions : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        sqlite::Connection(db).exec(
            "INSERT INTO airfoils(id, name, filename, point_count, raw_text) VALUES (1, 'NACA 2412', 'n.dat', 0, '');"
            "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);"
            "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) VALUES "
            "(1, 1, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, 0.0, 3.0, 3.0, 160, '2024-05-01 10:00:00'),"
            "(2, 1, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, 3.0, 6.0, 3.0, 160, '2024-05-02 10:00:00');"
            "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cp_json) VALUES "
            "(1, 0, 3.0, 1, 3.0, 0.61, '[[1.0, 0.0, 0.25], [0.5, 0.05, -0.7]]'),"
            "(2, 0, 3.0, 1, 3.0, 0.58, '[[1.0, 0.0, 0.21], [0.5, 0.05, -0.6]]');");
    }
    halvane::testing::TempDir dir;
    Path db = dir / "catalogue.db";
    Path folder = dir / "csv";
    const std::string stem = "NACA_2412_XFOIL_Re200000";
};

}  // namespace

// The user deleted the polar file of one run's export and kept its Cp file.
// The other run's export found the polar name free and replaced that Cp file
// under the same name without a word; it now takes its own names.
TEST_F(RunCsvCompanions, ACpFileKeptAfterItsPolarWasDeletedIsNotReplaced) {
    const std::vector<Path> first = export_run(db, 1, folder, "NACA 2412");
    ASSERT_EQ(names(first), (std::vector<std::string>{stem + "_polar.csv", stem + "_cp_a+3.00.csv"}));
    const std::string kept_cp = read_file(first[1]);
    std::filesystem::remove(first[0]);

    const std::vector<Path> second = export_run(db, 2, folder, "NACA 2412");
    EXPECT_EQ(names(second), (std::vector<std::string>{stem + "_run2_polar.csv", stem + "_run2_cp_a+3.00.csv"}));
    EXPECT_TRUE(read_file(first[1]) == kept_cp) << "the kept Cp file was replaced";
    EXPECT_NE(read_file(second[1]).find("0.21"), std::string::npos);

    // The run whose Cp file it is finds its own file there: it writes its
    // polar file back under the plain names.
    EXPECT_EQ(export_run(db, 1, folder, "NACA 2412"), first);
    EXPECT_TRUE(read_file(first[1]) == kept_cp);
}

// A Cp file the user edited, its polar file deleted: kept as well, by the
// run's own export too.
TEST_F(RunCsvCompanions, AnEditedCpFileIsKeptByTheRunsOwnExport) {
    const std::vector<Path> first = export_run(db, 1, folder, "NACA 2412");
    std::filesystem::remove(first[0]);
    halvane::testing::write_file(first[1], "edited\r\n");
    const std::vector<Path> again = export_run(db, 1, folder, "NACA 2412");
    EXPECT_EQ(names(again), (std::vector<std::string>{stem + "_run1_polar.csv", stem + "_run1_cp_a+3.00.csv"}));
    EXPECT_EQ(read_file(first[1]), "edited\r\n");
}
