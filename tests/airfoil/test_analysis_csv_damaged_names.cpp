// A run whose stored conditions are no finite numbers (a catalogue another
// program wrote): its CSV files take names without those figures, as the
// windows show a dash for them, and stay apart from a sound run's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "airfoil/analysis_csv.h"
#include "airfoil/database.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_csv;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

database::RunRecord xfoil_run() {
    database::RunRecord run;
    run.solver_name = "XFOIL";
    run.reynolds = 200000.0;
    run.ncrit = 9.0;
    run.xtr_top = run.xtr_bot = 1.0;
    return run;
}

}  // namespace

TEST(RunCsvDamagedNames, FiguresThatAreNoFiniteNumberLeaveNoPartOfTheStem) {
    struct Case {
        const char* what;
        void (*damage)(database::RunRecord&);
        const char* stem;
    };
    const Case cases[] = {
        {"Reynolds +inf", [](database::RunRecord& r) { r.reynolds = INF; }, "a_XFOIL"},
        {"Reynolds -inf", [](database::RunRecord& r) { r.reynolds = -INF; }, "a_XFOIL"},
        {"Reynolds nan", [](database::RunRecord& r) { r.reynolds = NAN_; }, "a_XFOIL"},
        {"Mach inf", [](database::RunRecord& r) { r.mach = INF; }, "a_XFOIL_Re200000"},
        {"Ncrit nan", [](database::RunRecord& r) { r.ncrit = NAN_; }, "a_XFOIL_Re200000"},
        {"upper transition inf", [](database::RunRecord& r) { r.xtr_top = INF; }, "a_XFOIL_Re200000"},
        {"lower transition nan, upper 0.4",
         [](database::RunRecord& r) {
             r.xtr_top = 0.4;
             r.xtr_bot = NAN_;
         },
         "a_XFOIL_Re200000"},
        {"sound figures beside a damaged one",
         [](database::RunRecord& r) {
             r.reynolds = INF;
             r.mach = 0.1;
             r.ncrit = 5.0;
         },
         "a_XFOIL_M0.1_N5"},
    };
    for (const Case& c : cases) {
        database::RunRecord run = xfoil_run();
        c.damage(run);
        const std::string stem = base_name(run, "a");
        EXPECT_EQ(stem, c.stem) << c.what;
        for (const char* bad : {"inf", "nan"}) EXPECT_EQ(stem.find(bad), std::string::npos) << c.what << ": " << stem;
    }
}

// The stored row itself, its Reynolds number an infinity: the export's files
// carry no "inf" in their names, and a sound run of the same airfoil and
// engine, exported into the same folder, keeps its own files.
TEST(RunCsvDamagedNames, ADamagedRunsExportIsNamedSoundlyAndKeepsApart) {
    halvane::testing::TempDir dir;
    const Path db = dir / "catalogue.db";
    database::initialize(db);
    sqlite::Connection(db).exec(
        "INSERT INTO airfoils(id, name, filename, point_count, raw_text) VALUES (1, 'NACA 2412', 'n.dat', 0, '');"
        "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);"
        "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
        "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) VALUES "
        "(1, 1, 1, 'completed', 1e999, 0.0, 9.0, 1.0, 1.0, 100, 0.0, 3.0, 3.0, 160, ''),"
        "(2, 1, 1, 'completed', 0.0, 0.0, 9.0, 1.0, 1.0, 100, 0.0, 3.0, 3.0, 160, '');"
        "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl) VALUES "
        "(1, 0, 3.0, 1, 3.0, 0.61), (2, 0, 3.0, 1, 3.0, 0.58);");
    const Path folder = dir / "csv";
    const std::vector<Path> damaged = export_run(db, 1, folder, "NACA 2412");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].filename().string(), "NACA_2412_XFOIL_polar.csv");
    const std::vector<Path> sound = export_run(db, 2, folder, "NACA 2412");
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_NE(sound[0], damaged[0]);
    EXPECT_EQ(sound[0].filename().string().find("inf"), std::string::npos) << sound[0];
    EXPECT_TRUE(std::filesystem::exists(damaged[0]));
    EXPECT_TRUE(std::filesystem::exists(sound[0]));
}
