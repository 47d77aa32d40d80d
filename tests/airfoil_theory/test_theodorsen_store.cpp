// A Theodorsen run goes into the catalogue exactly like an external-program
// run and reads back with its coefficients and pressure rows.
#include <gtest/gtest.h>

#include "airfoil/database.h"
#include "airfoil_theory/theodorsen_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/json_text.h"
#include "support/test_support.h"

using namespace halvane;

TEST(TheodorsenStore, RunIsStoredLikeAnExternalRunAndReadBack) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const theodorsen::Contour naca = theodorsen::naca4("2412", 121);
    Eigen::MatrixX2d coords(naca.x.size(), 2);
    coords.col(0) = naca.x.matrix();
    coords.col(1) = naca.y.matrix();
    const int64_t airfoil_id = database::save_airfoil(db, "NACA 2412", "naca2412.dat", coords, "test");

    const theodorsen_analysis::TheodorsenEngine engine;
    Json settings = {{"alpha_start", -2.0}, {"alpha_end", 4.0}, {"alpha_step", 2.0}, {"resolution", 256}};
    const TheoryRun run = engine.run_airfoil("NACA 2412", coords, settings);
    ASSERT_EQ(run.result.points.size(), 4u);

    const int64_t run_id = database::save_analysis(db, airfoil_id, run.settings, &run.result, run.engine_file, "",
                                                   engine.solver_name(), engine.solver_version());
    const auto runs = database::list_analysis_runs(db, airfoil_id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, run_id);
    EXPECT_EQ(runs[0].status, "completed");
    EXPECT_EQ(runs[0].solver_name, "Theodorsen-Garrick");
    EXPECT_EQ(runs[0].solver_version, "NACA TR-452");
    EXPECT_EQ(runs[0].reynolds, 0.0);
    EXPECT_EQ(runs[0].alpha_start, -2.0);
    EXPECT_EQ(runs[0].alpha_end, 4.0);
    EXPECT_EQ(runs[0].panel_count, 256);
    EXPECT_EQ(runs[0].requested_count, 4);
    EXPECT_EQ(runs[0].converged_count, 4);
    EXPECT_EQ(runs[0].log, run.result.log);

    // The same run is recognised as done before, as a batch asks it.
    EXPECT_TRUE(database::analysis_exists(db, airfoil_id, 0.0, 0.0, 0.0, -2.0, 4.0, 2.0, 1.0, 1.0, 256, 60,
                                          "Theodorsen-Garrick"));

    const auto [record, points] = database::get_analysis_run(db, run_id);
    ASSERT_TRUE(record);
    ASSERT_EQ(points.size(), 4u);
    for (size_t i = 0; i < points.size(); ++i) {
        const TheoryPoint& p = run.result.points[i];
        EXPECT_EQ(points[i].sequence, static_cast<int64_t>(i));
        EXPECT_EQ(points[i].request_alpha, p.request);
        EXPECT_TRUE(points[i].converged);
        EXPECT_EQ(points[i].cl, p.values.at("CL"));
        EXPECT_EQ(points[i].cm, p.values.at("CM"));
        EXPECT_FALSE(points[i].top_xtr);  // an inviscid theory has no transition
        EXPECT_FALSE(points[i].solver_data_json);
        const auto cp = database::get_point_cp(db, points[i].id);
        ASSERT_TRUE(cp && p.cp);
        EXPECT_EQ(*cp, *p.cp);  // shortest round-trip text: the doubles come back exactly
    }
    // A cambered section lifts more at a larger angle.
    EXPECT_GT(*points[3].cl, *points[0].cl);
}
