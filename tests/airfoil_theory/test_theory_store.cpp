// A built-in theory's run goes into the catalogue exactly like an
// external-program run and reads back with its coefficients, pressure rows and
// solver data.
#include <gtest/gtest.h>

#include <memory>

#include "airfoil/database.h"
#include "airfoil_theory/eppler_analysis.h"
#include "airfoil_theory/theodorsen_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/json_text.h"
#include "support/test_support.h"

using namespace halvane;

namespace {

struct EngineCase {
    const char* label;
    std::shared_ptr<TheoryEngine> engine;
    Json settings;
    bool has_solver_data;
    bool has_transition;
};

std::vector<EngineCase> engine_cases() {
    return {
        {"Theodorsen", std::make_shared<theodorsen_analysis::TheodorsenEngine>(),
         {{"alpha_start", -2.0}, {"alpha_end", 4.0}, {"alpha_step", 2.0}, {"resolution", 256}}, false, false},
        {"Eppler", std::make_shared<eppler_analysis::EpplerEngine>(),
         {{"alpha_start", -2.0}, {"alpha_end", 4.0}, {"alpha_step", 2.0}, {"reynolds", 1e6}}, true, true},
    };
}

}  // namespace

TEST(TheoryStore, RunsAreStoredLikeExternalRunsAndReadBack) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const theodorsen::Contour naca = theodorsen::naca4("2412", 121);
    Eigen::MatrixX2d coords(naca.x.size(), 2);
    coords.col(0) = naca.x.matrix();
    coords.col(1) = naca.y.matrix();
    const int64_t airfoil_id = database::save_airfoil(db, "NACA 2412", "naca2412.dat", coords, "test");

    for (const EngineCase& c : engine_cases()) {
        SCOPED_TRACE(c.label);
        const TheoryEngine& engine = *c.engine;
        const TheoryRun run = engine.run_airfoil("NACA 2412", coords, c.settings);
        ASSERT_EQ(run.result.points.size(), 4u);

        const int64_t run_id = database::save_analysis(db, airfoil_id, run.settings, &run.result, run.engine_file,
                                                       "", engine.solver_name(), engine.solver_version());
        const auto runs = database::list_analysis_runs(db, airfoil_id);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs[0].id, run_id);  // newest first
        EXPECT_EQ(runs[0].status, "completed");
        EXPECT_EQ(runs[0].solver_name, engine.solver_name());
        EXPECT_EQ(runs[0].solver_version, engine.solver_version());
        EXPECT_EXACT(runs[0].reynolds, run.settings.reynolds);
        EXPECT_EXACT(runs[0].alpha_start, -2.0);
        EXPECT_EXACT(runs[0].alpha_end, 4.0);
        EXPECT_EQ(runs[0].panel_count, run.settings.n_panel);
        EXPECT_EQ(runs[0].requested_count, 4);
        EXPECT_EQ(runs[0].converged_count, static_cast<int64_t>(run.result.converged_points().size()));
        EXPECT_EQ(runs[0].log, run.result.log);

        // The same run is recognised as done before, as a batch asks it.
        const RunSettings& s = run.settings;
        EXPECT_TRUE(database::analysis_exists(db, airfoil_id, s.reynolds, s.mach, s.ncrit, s.start, s.end, s.step,
                                              s.xtr_top, s.xtr_bot, s.n_panel, s.iter_limit, engine.solver_name()));

        const auto [record, points] = database::get_analysis_run(db, run_id);
        ASSERT_TRUE(record);
        ASSERT_EQ(points.size(), 4u);
        for (size_t i = 0; i < points.size(); ++i) {
            const TheoryPoint& p = run.result.points[i];
            EXPECT_EQ(points[i].sequence, static_cast<int64_t>(i));
            EXPECT_EXACT(points[i].request_alpha, p.request);
            EXPECT_EQ(points[i].converged, p.converged);
            EXPECT_EXACT(points[i].cl, p.values.at("CL"));
            EXPECT_EXACT(points[i].cm, p.values.at("CM"));
            EXPECT_EQ(points[i].top_xtr.has_value(), c.has_transition);
            if (c.has_transition) {
                EXPECT_GT(*points[i].top_xtr, 0.0);  // a chord fraction, not an arc length
                EXPECT_LE(*points[i].top_xtr, 1.0);
            }
            EXPECT_EXACT(points[i].cdp, p.values.at("CDp"));
            EXPECT_EQ(points[i].solver_data_json.has_value(), c.has_solver_data);
            const auto cp = database::get_point_cp(db, points[i].id);
            ASSERT_EQ(cp.has_value(), p.cp.has_value());
            if (cp) {
                EXPECT_EXACT(*cp, *p.cp);  // shortest round-trip text: the doubles come back exactly
            }
        }
        // A cambered section lifts more at a larger angle.
        EXPECT_GT(*points[3].cl, *points[0].cl);
    }
}
