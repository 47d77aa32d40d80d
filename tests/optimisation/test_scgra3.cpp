#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "optimisation/scgra3.h"

using namespace halvane;
using namespace halvane::scgra3;

TEST(PaperModel, BestGlideAndGroundEffect) {
    const TheoreticalValues th = theoretical_values(22.5);
    EXPECT_NEAR(th.cl_opt, 0.980473, 1e-6);
    EXPECT_NEAR(th.ld_max, 28.837442, 1e-6);
    EXPECT_NEAR(th.v_opt, 22.133895, 1e-6);

    // The cubic passes through the study's four points (r = (h + 1)/b), 78 % of its excess kept.
    for (const auto& [r, p] : {std::pair{0.0, 3.0}, {0.1, 2.0}, {0.5, 1.1}, {1.0, 1.0}})
        EXPECT_NEAR(ground_effect_ratio(r * 15.0 - 1.0, 15.0), 1.0 + 0.78 * (p - 1.0), 1e-7) << r;
    struct Row {
        double h, ratio;
    };
    for (const Row row : {Row{0.0, 2.0032}, Row{2.0, 1.3037}, Row{5.0, 1.0146}, Row{10.0, 1.3375}, Row{14.0, 1.0},
                          Row{40.0, 1.0}})
        EXPECT_NEAR(ground_effect_ratio(row.h, 15.0), row.ratio, 1e-4) << row.h;

    const PaperGliderModel plain{22.5, false}, ground{22.5, true};
    EXPECT_DOUBLE_EQ(plain.span_m(), 15.0);
    EXPECT_NEAR(plain.induced_k(0.0), 1.0 / (std::numbers::pi * 0.8 * 22.5), 1e-15);
    EXPECT_NEAR(plain.induced_k(0.0), 0.017684, 1e-6);
    EXPECT_NEAR(ground.induced_k(0.0), plain.induced_k(0.0) / ground_effect_ratio(0.0, 15.0), 1e-15);
    EXPECT_DOUBLE_EQ(ground.induced_k(30.0), plain.induced_k(30.0));
}

TEST(PaperModel, EquationsOfMotion) {
    // The steady glide at the best lift coefficient is an equilibrium: L = W cos γ, D = −W sin γ.
    const PaperGliderModel m{22.5, false};
    const TheoreticalValues th = theoretical_values(22.5);
    const double gam = -std::atan(1.0 / th.ld_max), V = th.v_opt * std::sqrt(std::cos(gam));
    vizizi::Array y(2, 4), u(2, 1);
    y << V, gam, 0.0, 19.0, 0.0, 0.0, 0.0, 5.0;
    u << th.cl_opt, 1.0;
    const vizizi::Array d = m(vizizi::Column::Zero(2), y, u);
    ASSERT_EQ(d.rows(), 2);
    EXPECT_NEAR(d(0, 0), 0.0, 1e-12);
    EXPECT_NEAR(d(0, 1), 0.0, 1e-12);
    EXPECT_NEAR(d(0, 2), V * std::cos(gam), 1e-12);
    EXPECT_NEAR(d(0, 3), V * std::sin(gam), 1e-12);
    // Zero speed is floored: the path-angle rate stays finite.
    EXPECT_TRUE(d.row(1).isFinite().all());
    EXPECT_NEAR(d(1, 1), -G / 1e-5, 1e-3);
}

TEST(PaperModel, ProblemGuessAndTranscription) {
    EXPECT_NEAR(paper_glider_problem(22.5, 20.0, false).first.x_bounds->second[3], 21.0, 1e-12);
    EXPECT_NEAR(paper_glider_problem(22.5, 25.0, false).first.x_bounds->second[3], 25.4769, 1e-4);
    EXPECT_NEAR(paper_glider_problem(22.5, 27.5, false).first.x_bounds->second[3], 29.8264, 1e-4);

    const auto [ocp, model] = paper_glider_problem(22.5, 25.0, false);
    const PaperTranscription tr(ocp, 28, "dcnlp", true);
    EXPECT_EQ(tr.n_var, 146);
    const vizizi::Vector z = paper_glider_initial_guess(tr, 22.5, 25.0);
    EXPECT_EQ(tr.equality(z).size(), 28 * 4 + 5);
    EXPECT_NEAR(tr.tf_of(z), 907.5546 / 22.5, 1e-3);
    vizizi::Pieces p = tr.unpack(z);
    EXPECT_NEAR(p.X(28, 2), 907.5546, 1e-3);
    EXPECT_DOUBLE_EQ(p.X(28, 3), 0.0);
    // The terminal ranges: a final speed 0.1 m/s under 18 m/s gives the slack −0.1.
    p.X(28, 0) = 17.9;
    p.X(28, 1) = -0.01;
    const vizizi::Vector g = tr.inequality(tr.pack(p));
    ASSERT_EQ(g.size(), 4);
    EXPECT_NEAR(g[0], -0.1, 1e-12);
    EXPECT_NEAR(g[1], 7.1, 1e-12);
    EXPECT_NEAR(g[2], -0.01 + 2.0 * std::numbers::pi / 180.0, 1e-15);
    EXPECT_NEAR(g[3], 0.01, 1e-15);
}

TEST(PaperModel, RefusesConditionsTheStudyDidNotFly) {
    struct Row {
        double ar, v0;
        const char* message;
    };
    for (const Row r : {Row{25.0, 27.5, "論文の27.5 m/s条件はAR=22.5のみです"},
                        Row{21.0, 26.0, "ARは論文条件の20.0、22.5、25.0から選択してください"},
                        Row{22.5, 26.0, "初期速度は論文条件の20、25、27.5 m/sから選択してください"}}) {
        try {
            solve(r.ar, r.v0);
            ADD_FAILURE() << r.message;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
}

TEST(PaperModel, SolvedCasesMeetThePublishedRanges) {
    // Without ground effect the range stays below the energy bound (L/D)max·(h0 + (V0² − 18²)/2g)
    // and meets the published value within 0.5 %; with ground effect within 2 %.
    for (const bool ground : {false, true}) {
        const optimisation::OptimizationResult r = solve(22.5, 25.0, ground);
        ASSERT_TRUE(r.paper && r.paper->paper_range);
        const double published = *r.paper->paper_range;
        EXPECT_TRUE(r.converged()) << r.convergence.message();
        EXPECT_NEAR(r.range, published, (ground ? 0.02 : 0.005) * published);
        EXPECT_DOUBLE_EQ(*r.paper->paper_error, r.range - published);
        if (!ground) {
            EXPECT_LT(r.range, r.ld_max * (H0_M + (25.0 * 25.0 - 18.0 * 18.0) / (2.0 * G)));
        }
        EXPECT_EQ(r.x.size(), static_cast<size_t>(DEFAULT_SEGMENTS) + 1);
        EXPECT_EQ(r.method, "SCGRA3");
        EXPECT_EQ(*r.aircraft_label, "論文機体 AR=22.5");
        EXPECT_DOUBLE_EQ(r.h0, 20.0);
        EXPECT_DOUBLE_EQ(r.h.front(), 20.0);
        EXPECT_NEAR(r.h.back(), 0.0, 1e-6);
        // The simulator reads the path by name.
        EXPECT_EQ(&r.array("x"), &r.x);
        EXPECT_EQ(&r.array("h"), &r.h);
        EXPECT_TRUE(r.array("LD").empty());
        EXPECT_TRUE(r.array("unknown").empty());
        EXPECT_EQ(r.text("method"), "SCGRA3");
    }
}

// A stop before SLSQP's first accepted step ends the solve at its start, the initial guess the
// collocation is built from: its path as iteration 0, marked stopped, not converged, its constraint
// error the guess's (it ended with Cancelled and no path).
TEST(PaperModel, AStopAtTheStartKeepsTheInitialGuess) {
    std::vector<int> reports;
    const optimisation::OptimizationResult r =
        solve(22.5, 20.0, false, 28, 300, [] { return true; }, [&](int iteration, int) { reports.push_back(iteration); });
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.converged());
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.convergence.reason(), vizizi::STOPPED_REASON);
    const vizizi::OCP ocp = paper_glider_problem(22.5, 20.0, false).first;
    const PaperTranscription tr(ocp, 28, "dcnlp", true);
    const vizizi::Vector z = paper_glider_initial_guess(tr, 22.5, 20.0);
    const vizizi::Pieces guess = tr.unpack(z);
    ASSERT_EQ(r.x.size(), 29u);
    ASSERT_EQ(r.h.size(), 29u);
    ASSERT_EQ(r.V.size(), 29u);
    for (Eigen::Index i = 0; i <= 28; ++i) {
        const size_t at = static_cast<size_t>(i);
        EXPECT_NEAR(r.V[at], guess.X(i, 0), 1e-12 * guess.X(i, 0)) << i;
        EXPECT_NEAR(r.x[at], guess.X(i, 2), 1e-12 * std::max(1.0, guess.X(i, 2))) << i;
        EXPECT_NEAR(r.h[at], guess.X(i, 3), 1e-12 * H0_M) << i;
        EXPECT_NEAR(r.CL[at], guess.U(i, 0), 1e-12) << i;
    }
    ASSERT_TRUE(guess.TF);
    EXPECT_NEAR(r.tf, *guess.TF, 1e-12 * *guess.TF);
    EXPECT_DOUBLE_EQ(r.h.front(), H0_M);
    // Its constraint error is measured, the guess's, which meets no collocation tolerance.
    const vizizi::Vector eq = tr.equality(z), in = tr.inequality(z);
    const double violation = std::max(eq.abs().maxCoeff(), -in.minCoeff());
    EXPECT_NEAR(r.convergence.last_residual(), violation, 1e-12 * violation);
    EXPECT_GT(violation, r.convergence.control().tolerance);
}

TEST(PaperModel, ProgressRisesAndAStopEndsTheSolveAtTheNextIteration) {
    // Each report comes after one more iteration, against the limit; a stop asked for after the
    // k-th report ends the solve at the next iteration, with no report after it, and keeps the
    // iterate SLSQP had accepted there: the path of iteration k + 1, marked stopped, not converged,
    // its constraint violation the record's last residual.
    struct Row {
        int stop_after;  // reports before the stop is asked for; 0: never
    };
    for (const Row row : {Row{0}, Row{1}, Row{3}}) {
        std::vector<std::pair<int, int>> reports;
        const auto stop = [&] { return row.stop_after > 0 && static_cast<int>(reports.size()) >= row.stop_after; };
        const auto progress = [&](int iteration, int limit) { reports.emplace_back(iteration, limit); };
        const optimisation::OptimizationResult r = solve(22.5, 20.0, false, 10, 40, stop, progress);
        if (row.stop_after == 0) {
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back().first, r.iterations);
            EXPECT_FALSE(r.stopped);
        } else {
            EXPECT_EQ(static_cast<int>(reports.size()), row.stop_after);
            EXPECT_TRUE(r.stopped);
            EXPECT_FALSE(r.converged());
            EXPECT_EQ(r.convergence.reason(), "停止しました");
            EXPECT_EQ(r.iterations, row.stop_after + 1);
            ASSERT_EQ(r.x.size(), 11u);
            EXPECT_DOUBLE_EQ(r.h.front(), H0_M);
            EXPECT_DOUBLE_EQ(r.V.front(), 20.0);
            EXPECT_TRUE(std::isfinite(r.convergence.last_residual()));
            EXPECT_TRUE(std::isfinite(*r.max_defect));
        }
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].first, static_cast<int>(i) + 1) << i;
            EXPECT_EQ(reports[i].second, 40) << i;
        }
    }
}

// A run cut off by its iteration limit may already meet the defects and the terminal ranges
// while its range is still short of the optimum (N 15: 1185.5 m at 271 iterations, 1202.4 m
// when it settles near 600); it is not converged, whatever its feasibility.
TEST(PaperModel, AnIterationLimitedRunIsNotConverged) {
    const optimisation::OptimizationResult cut = solve(22.5, 25.0, true, 15, 271);
    EXPECT_EQ(cut.iterations, 271);
    EXPECT_FALSE(cut.converged());
    EXPECT_EQ(cut.convergence.reason(), "反復上限に達しました");
}

// With ground effect, 28 segments end on a path that dives onto the ground near x = 223 m and
// climbs away again; the result says so. The validation's count glides clear of it. SLSQP stops
// there by round-off with a segment centre at the kink of the ground-effect curve 1 m under the
// ground, where the first-order conditions fail (residual 1e-4, and still so after two restarts):
// feasible, yet not converged.
TEST(PaperModel, TouchAndGoMidFlightIsFlagged) {
    const optimisation::OptimizationResult coarse = solve(22.5, 20.0, true, 28);
    ASSERT_TRUE(coarse.ground_touch_x);
    EXPECT_GT(*coarse.ground_touch_x, 150.0);
    EXPECT_LT(*coarse.ground_touch_x, 0.5 * coarse.range);
    EXPECT_LE(*coarse.max_defect, 1e-5);
    EXPECT_FALSE(coarse.converged());
    EXPECT_EQ(coarse.convergence.reason(), "丸め誤差のため停止しました");
    EXPECT_FALSE(solve(22.5, 20.0, true).ground_touch_x);
}

// With ground effect at AR 22.5, 25 m/s on 20 segments, SLSQP stops by round-off after some 410
// iterations 8 m short of the optimum, 5e-6 off its terminal ranges (first-order residual 6e-4);
// restarted from there it reaches the optimum (residual 3e-8). The result is the whole
// solve's: the first leg's history continued, its iterations and progress counted on, and a stop
// asked for during the restart still ends the solve.
TEST(PaperModel, ARoundOffStopShortOfTheOptimumIsRestarted) {
    const auto [ocp, model] = paper_glider_problem(22.5, 25.0, true);
    const PaperTranscription tr(ocp, 20, "dcnlp", true);
    const vizizi::TranscriptionResult first =
        tr.solve(paper_glider_initial_guess(tr, 22.5, 25.0), "SLSQP", DEFAULT_ITERATIONS, 1e-11);
    ASSERT_EQ(first.message, "roundoff limited");
    ASSERT_GT(optimisation::first_order_residual(tr, first.x), 10.0 * FIRST_ORDER_TOLERANCE);

    std::vector<int> reports;
    const auto progress = [&](int iteration, int limit) {
        reports.push_back(limit == DEFAULT_ITERATIONS ? iteration : -1);
    };
    const optimisation::OptimizationResult r = solve(22.5, 25.0, true, 20, DEFAULT_ITERATIONS, {}, progress);
    EXPECT_TRUE(r.converged()) << r.convergence.message();
    EXPECT_GT(r.range, first.solution.X(20, 2) + 1.0);
    EXPECT_GT(r.iterations, first.nit);
    EXPECT_EQ(r.convergence.iterations(), r.iterations);
    const std::vector<double>& leg = first.convergence.residuals();
    ASSERT_GT(r.convergence.residuals().size(), leg.size());
    EXPECT_TRUE(std::equal(leg.begin(), leg.end(), r.convergence.residuals().begin()));
    std::vector<int> counted(static_cast<size_t>(r.iterations));
    std::iota(counted.begin(), counted.end(), 1);
    EXPECT_EQ(reports, counted);

    // A stop during the restart keeps the restart's iterate.
    reports.clear();
    const auto stop = [&] { return static_cast<int>(reports.size()) >= first.nit + 3; };
    const optimisation::OptimizationResult stopped = solve(22.5, 25.0, true, 20, DEFAULT_ITERATIONS, stop, progress);
    EXPECT_EQ(static_cast<int>(reports.size()), first.nit + 3);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.converged());
    EXPECT_EQ(stopped.iterations, first.nit + 4);
    // A stop asked for after the first leg's last report is heard by the first-order check of its
    // stop (which decides on the restart): the first leg's path, stopped, with no restart.
    reports.clear();
    int asked_after_leg = 0;
    const auto stop_after_leg = [&] {
        if (static_cast<int>(reports.size()) < first.nit) return false;
        ++asked_after_leg;
        return true;
    };
    const optimisation::OptimizationResult checked =
        solve(22.5, 25.0, true, 20, DEFAULT_ITERATIONS, stop_after_leg, progress);
    EXPECT_EQ(static_cast<int>(reports.size()), first.nit);
    EXPECT_EQ(asked_after_leg, 1);
    EXPECT_TRUE(checked.stopped);
    EXPECT_FALSE(checked.converged());
    EXPECT_EQ(checked.iterations, first.nit);
    EXPECT_DOUBLE_EQ(checked.range, first.solution.X(20, 2));
    // A stop heard first at the restart's start, after the check: the first leg stands, its
    // record the whole solve's. The stop's asks counted up to the restart's first report, in a run
    // not stopped, place it.
    reports.clear();
    int asks = 0;
    std::vector<int> asks_at_report;
    const auto count_asks = [&] { return ++asks < 0; };
    const auto count_reports = [&](int iteration, int limit) {
        progress(iteration, limit);
        asks_at_report.push_back(asks);
    };
    solve(22.5, 25.0, true, 20, DEFAULT_ITERATIONS, count_asks, count_reports);
    ASSERT_GT(asks_at_report.size(), static_cast<size_t>(first.nit));
    const int restart_start = asks_at_report[static_cast<size_t>(first.nit)];
    ASSERT_GT(restart_start, asks_at_report[static_cast<size_t>(first.nit) - 1] + 1);  // the check's asks between
    reports.clear();
    asks = 0;
    const optimisation::OptimizationResult at_restart = solve(
        22.5, 25.0, true, 20, DEFAULT_ITERATIONS, [&] { return ++asks >= restart_start; }, progress);
    EXPECT_EQ(asks, restart_start);
    EXPECT_EQ(static_cast<int>(reports.size()), first.nit);
    EXPECT_TRUE(at_restart.stopped);
    EXPECT_FALSE(at_restart.converged());
    EXPECT_EQ(at_restart.iterations, first.nit);
    EXPECT_EQ(at_restart.convergence.iterations(), first.convergence.iterations());
    EXPECT_DOUBLE_EQ(at_restart.convergence.last_residual(), first.convergence.last_residual());
    EXPECT_DOUBLE_EQ(at_restart.range, first.solution.X(20, 2));
}

// SLSQP circles the optimum before its own stop: without ground effect at AR 22.5, 25 m/s on 20
// segments it stops by round-off after 54 iterations, and from iteration 49 on its iterates meet the
// first-order conditions (residual 5e-8 or less, 8e-9 off the constraints) at the optimum's range.
// A run cut off there by its iteration limit is converged, as the collocation of the modelled glider
// judges such a stop (it was counted not converged whatever its residual); one cut off short of the
// optimum stays not converged (AnIterationLimitedRunIsNotConverged).
TEST(PaperModel, AnIterationLimitStopAtTheOptimumIsJudged) {
    const optimisation::OptimizationResult full = solve(22.5, 25.0, false, 20, DEFAULT_ITERATIONS);
    ASSERT_TRUE(full.converged()) << full.convergence.message();
    ASSERT_GT(full.iterations, 52);
    const optimisation::OptimizationResult cut = solve(22.5, 25.0, false, 20, 50);
    EXPECT_EQ(cut.iterations, 50);
    EXPECT_TRUE(cut.converged()) << cut.convergence.message();
    EXPECT_NEAR(cut.range, full.range, 1e-6 * full.range);
}

// A stop where the objective settles on a feasible iterate is judged like a round-off stop. With
// ground effect, at AR 25 and 20 m/s on 41 segments the first leg settles 3.3 m short of the
// optimum (first-order residual 6e-5) and a restart reaches it (5e-8). At AR 25 and 25 m/s on 12
// segments it settles at 2e-3 with a segment centre on the kink of the ground-effect curve 1 m
// under the ground, where restarts stay (round-off at 2e-3): not converged, and so too when the
// settled leg has spent the whole iteration limit and nothing is left to restart it with. Both
// were counted converged at their settled stop.
TEST(PaperModel, ASettledStopShortOfTheOptimumIsRestartedOrNotConverged) {
    struct Row {
        int n_seg;
        double ar, v0;
        bool whole_limit;  // the iteration limit is the first leg's own
        bool converged;
        const char* reason;
    };
    for (const Row row : {Row{41, 25.0, 20.0, false, true, ""},
                          Row{12, 25.0, 25.0, false, false, "丸め誤差のため停止しました"},
                          Row{12, 25.0, 25.0, true, false, "最適化が途中で終了しました"}}) {
        const auto [ocp, model] = paper_glider_problem(row.ar, row.v0, true);
        const PaperTranscription tr(ocp, row.n_seg, "dcnlp", true);
        const vizizi::TranscriptionResult first =
            tr.solve(paper_glider_initial_guess(tr, row.ar, row.v0), "SLSQP", DEFAULT_ITERATIONS, 1e-11);
        ASSERT_EQ(first.message, "converged") << row.n_seg;
        ASSERT_TRUE(first.success) << row.n_seg;
        ASSERT_GT(optimisation::first_order_residual(tr, first.x), 2.0 * FIRST_ORDER_TOLERANCE) << row.n_seg;

        const int limit = row.whole_limit ? first.nit : DEFAULT_ITERATIONS;
        const optimisation::OptimizationResult r = solve(row.ar, row.v0, true, row.n_seg, limit);
        EXPECT_LE(*r.max_defect, 1e-5) << row.n_seg;
        EXPECT_EQ(r.converged(), row.converged) << row.n_seg << " " << r.convergence.message();
        EXPECT_EQ(r.convergence.reason(), row.reason) << row.n_seg;
        if (row.converged) {
            EXPECT_GT(r.iterations, first.nit);
            EXPECT_GT(r.range, first.solution.X(row.n_seg, 2) + 1.0);
            // The result's path meets the first-order conditions.
            vizizi::Pieces end;
            end.X.resize(row.n_seg + 1, 4);
            end.U.resize(row.n_seg + 1, 1);
            for (int i = 0; i <= row.n_seg; ++i) {
                end.X.row(i) << r.V[i], r.gamma[i], r.x[i], r.h[i];
                end.U(i, 0) = r.CL[i];
            }
            end.TF = r.tf;
            EXPECT_LE(optimisation::first_order_residual(tr, tr.pack(end)), FIRST_ORDER_TOLERANCE);
        } else if (row.whole_limit) {
            EXPECT_EQ(r.iterations, first.nit);
        }
    }
}

// x' = u from x(0) = 0 over 1 s, |u| ≤ 1, on 4 segments, at constant u (x = u t meets the
// defects exactly). Maximising x(1), u = 1 is the optimum, held by its bounds; u = 0.5 lies inside
// them with x(1) still rising; u = −1 is pressed against its bounds from the side the objective
// leaves (a least-squares fit with free multipliers would call it stationary, with negative
// ones). Maximising |x(1) − 0.5|, u = 0.5 is the kink where a central difference vanishes, yet
// both sides rise; u = −1 is the optimum.
TEST(PaperModel, FirstOrderResidualOfACollocation) {
    vizizi::OCP ocp;
    ocp.n_state = 1;
    ocp.n_control = 1;
    ocp.dynamics = [](const vizizi::Column&, const vizizi::Array&, const vizizi::Array& U) { return vizizi::Array(U); };
    ocp.x0 = vizizi::Vector::Zero(1);
    ocp.u_bounds = std::pair{vizizi::Vector::Constant(1, -1.0), vizizi::Vector::Constant(1, 1.0)};
    struct Row {
        bool kink;
        double u;
        bool stationary;
    };
    for (const Row row : {Row{false, 1.0, true}, Row{false, 0.5, false}, Row{false, -1.0, false}, Row{true, 0.5, false},
                          Row{true, -1.0, true}}) {
        if (row.kink)
            ocp.mayer = [](const vizizi::Vector& xf) { return -std::fabs(xf[0] - 0.5); };
        else
            ocp.mayer = [](const vizizi::Vector& xf) { return -xf[0]; };
        const vizizi::Transcription tr(ocp, 4, "dcnlp", true);
        vizizi::Pieces p;
        p.X = row.u * tr.times;
        p.U = vizizi::Array::Constant(5, 1, row.u);
        const vizizi::Vector z = tr.pack(p);
        ASSERT_LT(tr.equality(z).abs().maxCoeff(), 1e-15);
        const double residual = optimisation::first_order_residual(tr, z);
        if (row.stationary)
            EXPECT_LT(residual, 1e-9) << row.kink << " " << row.u;
        else
            EXPECT_GT(residual, 0.1) << row.kink << " " << row.u;
    }
}

TEST(PaperModel, GroundTouchOfAPath) {
    struct Row {
        std::vector<double> h;
        std::optional<double> touch;
    };
    const std::vector<double> x = {0.0, 10.0, 20.0, 30.0, 40.0, 50.0};
    for (const Row& r : {Row{{20.0, 12.0, 8.0, 4.0, 1.0, 0.0}, std::nullopt},  // a glide to the ground
                         Row{{20.0, 11.0, 0.0, 0.0, 0.0, 0.0}, std::nullopt},  // skimming to the end
                         Row{{20.0, 0.005, 3.0, 2.0, 1.0, 0.0}, 10.0},        // touch-and-go
                         Row{{20.0, 9.0, 0.0, 0.0, 0.3, 0.0}, 20.0},          // bounces off the skim
                         Row{{20.0, 9.0, 0.0, 0.05, 0.05, 0.0}, std::nullopt}}) {  // a 5 cm ripple
        EXPECT_EXACT(optimisation::mid_flight_ground_touch(x, r.h), r.touch) << r.h[1] << " " << r.h[4];
    }
}
