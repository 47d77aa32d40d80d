// The catalogue adapter of Moriguchi's method: coordinates to contour,
// settings, sweep, cancellation, storage, and the results from coordinates
// against independent references (the exact Joukowski circle, a panel
// solution of NACA 4412).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "airfoil/database.h"
#include "cancel_during_mapping.h"
#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/moriguchi_analysis.h"
#include "airfoil_theory/qspec_panel.h"
#include "common/errors.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::moriguchi_analysis;
namespace mg = halvane::moriguchi;

namespace {

constexpr double kPi = std::numbers::pi;

// The contour sampled at n + 1 labels t = 2 pi i / n (first and last row
// both the trailing edge), trailing edge -> upper -> leading edge -> lower.
// For the NACA sections even labels are cosine spacing in x.
Eigen::MatrixXd sampled(const mg::SectionContour& s, int n) {
    Eigen::MatrixXd c(n + 1, 2);
    for (int i = 0; i <= n; ++i) {
        const mg::ContourPoint p = s.contour(2 * kPi * i / n);
        c(i, 0) = p.x;
        c(i, 1) = p.y;
    }
    return c;
}

double cl_slope(const MoriguchiRun& r) { return 4 * kPi * r.result.points.at(0).extra->at("K").get<double>(); }
double beta_deg(const MoriguchiRun& r) { return r.result.points.at(0).extra->at("beta_deg").get<double>(); }

MoriguchiRun single_angle(const Eigen::MatrixXd& coords, int iterations, Json settings = Json::object()) {
    settings["iterations"] = iterations;
    settings["alpha_start"] = 0.0;
    settings["alpha_end"] = 0.0;
    return run("section", coords, settings);
}

const mg::Airfoil NACA4412_OPEN("NACA 4412 open", 0.04, 0.4, 0.12, false);

// A mapped section as a coordinate file gives it: n points at equal circle
// angles from the trailing edge, and the trailing edge again.
Eigen::MatrixXd coordinates(const halvane::testing::MappedCircle& map, int n) {
    Eigen::ArrayXd x, y;
    map.contour(n, x, y);
    Eigen::MatrixXd c(n + 1, 2);
    c.topRows(n).col(0) = x.matrix();
    c.topRows(n).col(1) = y.matrix();
    c.row(n) = c.row(0);
    return c;
}

}  // namespace

TEST(MoriguchiAnalysis, SettingsAndSweep) {
    const MoriguchiConfig d = config_from_settings("A", Json::object());
    EXPECT_EQ(d.n_panel, 180);
    EXPECT_EQ(d.iter_limit, DEFAULT_PASSES);
    EXPECT_TRUE(d.use_quadrature);
    EXPECT_EXACT(d.relax, 1.0);
    EXPECT_TRUE(d.want_cp);
    EXPECT_EQ(d.airfoil_label, "A");
    EXPECT_EXACT(d.reynolds, 0.0);
    EXPECT_EXACT(d.xtr_top, 1.0);
    const std::vector<double> angles = d.sweep_values();
    ASSERT_EQ(angles.size(), 19u);
    EXPECT_EXACT(angles.front(), -4.0);
    EXPECT_EXACT(angles.back(), 14.0);

    struct Case {
        Json settings;
        int n_panel, iter_limit;
        double relax;
    };
    const Case cases[] = {
        {{{"half_points", 5}}, 20, DEFAULT_PASSES, 1.0},     {{{"half_points", 1000}}, 1440, DEFAULT_PASSES, 1.0},
        {{{"half_points", 90.9}}, 180, DEFAULT_PASSES, 1.0}, {{{"half_points", "64"}}, 128, DEFAULT_PASSES, 1.0},
        {{{"iterations", 0}}, 180, 1, 1.0},                  {{{"iterations", 50}}, 180, 50, 1.0},
        {{{"iterations", 9000}}, 180, MAX_PASSES, 1.0},      {{{"relax", 0}}, 180, DEFAULT_PASSES, 0.05},
        {{{"relax", 2.5}}, 180, DEFAULT_PASSES, 1.0},        {{{"relax", "nan"}}, 180, DEFAULT_PASSES, 0.05},
        {{{"relax", "0.5"}}, 180, DEFAULT_PASSES, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        const MoriguchiConfig cfg = config_from_settings("A", c.settings);
        EXPECT_EQ(cfg.n_panel, c.n_panel);
        EXPECT_EQ(cfg.iter_limit, c.iter_limit);
        EXPECT_EXACT(cfg.relax, c.relax);
    }
    for (const Json& bad : {Json{{"half_points", "90.5"}}, Json{{"iterations", nullptr}},
                            Json{{"alpha_start", "x"}}, Json{{"relax", Json::array()}}}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW(config_from_settings("A", bad), InvalidValue);
    }

    const auto sweep = [](double start, double end, double step) {
        MoriguchiConfig c;
        c.start = start;
        c.end = end;
        c.step = step;
        return c.sweep_values();
    };
    EXPECT_EQ(sweep(14, -4, 1).size(), 19u);
    EXPECT_EXACT(sweep(14, -4, 1).back(), -4.0);
    EXPECT_EXACT(sweep(-4, 14, -1), sweep(-4, 14, 1));
    EXPECT_EXACT(sweep(3, 3, 1), std::vector<double>{3.0});
    EXPECT_EXACT(sweep(3, 5, 0), std::vector<double>{3.0});
    EXPECT_EQ(sweep(0, 1, 0.3).size(), 4u);
    EXPECT_EQ(sweep(0, 0.3, 0.1).size(), 4u);
}

TEST(MoriguchiAnalysis, SurfacesFromCoordinates) {
    const Eigen::MatrixXd c = sampled(mg::NACA4412, 40);
    const CoordinateAirfoil a("NACA 4412", c);
    EXPECT_EQ(a.upper().rows(), 21);
    EXPECT_EQ(a.lower().rows(), 21);
    EXPECT_EXACT(a.upper()(0, 0), 0.0);
    EXPECT_NEAR(a.upper()(20, 0), 1.0, 1e-15);
    EXPECT_GT(a.upper()(10, 1), a.lower()(10, 1));
    // The other way round gives the same surfaces.
    const CoordinateAirfoil r("NACA 4412", c.colwise().reverse().eval());
    EXPECT_EXACT(r.upper(), a.upper());
    EXPECT_EXACT(r.lower(), a.lower());
    // Chord 2 from x = 3: x/c from 0 to 1, y halved, not shifted.
    Eigen::MatrixXd moved = 2 * c;
    moved.col(0).array() += 3.0 + 1.0;  // 2 * (-0.5) + 4 = 3
    moved.col(1).array() += 0.2;
    const CoordinateAirfoil m("moved", moved);
    EXPECT_LT((m.upper().col(0) - a.upper().col(0)).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_LT((m.upper().col(1).array() - 0.1 - a.upper().col(1).array()).abs().maxCoeff(), 1e-15);
    // The contour reads the upper surface at t = 0 and pi, the lower just
    // past pi; both meet at the nose of the curve through the points, next
    // to the foremost point of the table (20 points a surface here).
    EXPECT_NEAR(a.contour(0.0).x, 0.5, 1e-15);
    EXPECT_NEAR(a.contour(kPi).y, a.contour(kPi + 1e-7).y, 1e-8);
    EXPECT_NEAR(a.contour(kPi).y, a.upper()(0, 1), 1e-3);
    EXPECT_LT(a.contour(kPi + 0.3).y, 0.0);

    // A repeated neighbour goes; a closing row equal to the first stays.
    Eigen::MatrixXd dup(c.rows() + 1, 2);
    dup << c.topRows(5), c.row(4), c.bottomRows(c.rows() - 5);
    EXPECT_EXACT(CoordinateAirfoil("d", dup).upper(), a.upper());
    const auto [u, l] = halvane::theory_adapter::normalised_surfaces(c, FINITE_ROWS);
    EXPECT_NEAR(l(l.rows() - 1, 0), 1.0, 1e-15);

    // Points within 1e-10 in x are merged into their mean.
    Eigen::MatrixX2d s(4, 2);
    s << 0.5, 1.0, 0.0, 0.0, 0.5 + 5e-11, 2.0, 1.0, 3.0;
    const Eigen::MatrixX2d merged = halvane::theory_adapter::unique_x(s);
    ASSERT_EQ(merged.rows(), 3);
    EXPECT_EXACT(merged(1, 1), 1.5);
}

TEST(MoriguchiAnalysis, BadCoordinatesAndSettings) {
    const Eigen::MatrixXd good = sampled(mg::NACA4412, 40);
    const auto message = [](const Eigen::MatrixXd& c, const Json& settings = Json::object()) {
        return halvane::testing::error_message<InvalidValue>([&] { run("x", c, settings); });
    };
    EXPECT_EQ(message(good.topRows(4)), "翼型座標が不足しています");
    EXPECT_EQ(message(Eigen::MatrixXd::Zero(10, 3)), "翼型座標が不足しています");
    Eigen::MatrixXd flat = good;
    flat.col(0).setConstant(0.3);
    EXPECT_EQ(message(flat), "翼弦長が0です");
    EXPECT_EQ(message(good.bottomRows(21)), "後縁→上面→前縁→下面→後縁の閉輪郭を認識できません");
    Eigen::MatrixXd few(5, 2);
    few << 1, 0.01, 0, 0, 0.3, -0.04, 0.6, -0.03, 1, 0;
    EXPECT_EQ(message(few), "上面または下面の座標点が不足しています");
    EXPECT_NE(message(Eigen::MatrixXd::Constant(8, 2, std::nan(""))), "(accepted)");
    // Five rows, one of them not finite, pass the count and fail later.
    Eigen::MatrixXd five(5, 2);
    five << 1, 0, 0.5, 0.05, std::nan(""), 0, 0.5, -0.05, 1, 0;
    EXPECT_EQ(message(five), "上面または下面の座標点が不足しています");
    EXPECT_NE(message(good, Json{{"iterations", "many"}}), "(accepted)");
}

// The paper's four passes: the invariants hold for any pass count (the
// correspondence is still moving after four, so the points are not
// converged).
TEST(MoriguchiAnalysis, RunOfNacaSectionWithItsInvariants) {
    const Eigen::MatrixXd c = sampled(mg::NACA4412, 160);
    std::vector<std::tuple<int, int, std::string>> calls;
    const MoriguchiEngine engine;
    const TheoryEngine& e = engine;
    const Json settings{{"alpha_start", -2}, {"alpha_end", 6}, {"alpha_step", 2}, {"iterations", 4}};
    const TheoryRun tr =
        e.run_airfoil("NACA 4412", c, settings, [&](int i, int n, const std::string& t) { calls.emplace_back(i, n, t); });
    EXPECT_EQ(e.solver_name(), "Moriguchi-1938");
    EXPECT_TRUE(std::string(SOLVER_VERSION).ends_with(mg::ENGINE_VERSION));
    EXPECT_TRUE(e.available());
    EXPECT_TRUE(tr.engine_file.ends_with("/moriguchi1938"));
    EXPECT_EQ(tr.settings.n_panel, 180);
    EXPECT_EQ(tr.settings.iter_limit, 4);
    EXPECT_FALSE(tr.result.aborted);
    ASSERT_EQ(tr.result.points.size(), 5u);
    // One report before each of the four passes, then one per angle.
    ASSERT_EQ(calls.size(), 10u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(calls[k], std::make_tuple(k, 5, std::string("森口法の共役Fourier積分・逐次写像を計算しています…")));
    EXPECT_EQ(std::get<2>(calls[4]), "α=-2° の森口理論を計算中…");
    EXPECT_EQ(calls[9], std::make_tuple(5, 5, std::string("森口コード解析結果を整理しています…")));

    const std::string& log = tr.result.log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 9);
    EXPECT_NE(log.find("入力点数: 161 / 写像格子: 180 / 逐次反復: 4/4"), std::string::npos);
    EXPECT_NE(log.find("警告: 写像の逐次近似: 収束しませんでした (反復 4 回、"), std::string::npos);
    EXPECT_NE(log.find("積分法: p.228 λn公式 / 緩和係数: 1.000"), std::string::npos);

    for (const TheoryPoint& p : tr.result.points) {
        SCOPED_TRACE(p.request);
        EXPECT_FALSE(p.converged);
        ASSERT_EQ(p.values.size(), 7u);
        EXPECT_EXACT(p.values.at("alpha"), p.request);
        EXPECT_EXACT(p.values.at("CD"), 0.0);
        EXPECT_FALSE(p.values.at("CM").has_value());
        ASSERT_TRUE(p.cp && p.extra);
        EXPECT_EQ(p.cp->rows(), 180);
        EXPECT_EXACT((*p.cp)(0, 2), 1.0);  // stagnation at the trailing edge
        EXPECT_NEAR((*p.cp)(0, 0), 1.0, 1e-15);
        // C_a = 2 Gamma / (V c).
        EXPECT_NEAR(*p.values.at("CL"), 2 * p.extra->at("circulation_V1").get<double>(), 1e-14);
        EXPECT_EQ(p.extra->size(), 9u);
        EXPECT_EQ(p.extra->back(), "原論文ではモーメント式を将来の課題としておりCMは未算出");
    }

    // Reversed, scaled or offset coordinates give the same result.
    Eigen::MatrixXd moved = 3.0 * c;
    moved.col(0).array() += 5.0;
    moved.col(1).array() -= 0.4;
    for (const Eigen::MatrixXd& other : {Eigen::MatrixXd(c.colwise().reverse()), moved}) {
        const TheoryRun o = e.run_airfoil("NACA 4412", other, settings);
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(*o.result.points[i].values.at("CL"), *tr.result.points[i].values.at("CL"), 1e-12);
    }
}

TEST(MoriguchiAnalysis, SymmetricSectionHasNoZeroLiftAngle) {
    const MoriguchiRun r = run("NACA 0012", sampled(mg::NACA0012, 120),
                               Json{{"alpha_start", -6}, {"alpha_end", 6}, {"alpha_step", 3}, {"want_cp", false},
                                    {"iterations", 4}});
    EXPECT_NEAR(beta_deg(r), 0.0, 1e-10);
    ASSERT_EQ(r.result.points.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(r.result.points[i].cp.has_value());
        EXPECT_NEAR(*r.result.points[i].values.at("CL"), -*r.result.points[4 - i].values.at("CL"), 1e-12);
    }
}

TEST(MoriguchiAnalysis, Cancellation) {
    const Eigen::MatrixXd c = sampled(mg::NACA4412, 80);
    int progress_calls = 0;
    const MoriguchiRun first = run("A", c, Json::object(), [&](int, int, const std::string&) { ++progress_calls; },
                                   [] { return true; });
    EXPECT_TRUE(first.result.aborted);
    EXPECT_TRUE(first.result.points.empty());
    EXPECT_TRUE(first.result.log.empty());
    EXPECT_EQ(progress_calls, 1);
    EXPECT_EQ(first.config.n_panel, 180);

    std::vector<int> last;
    const MoriguchiRun mid = run(
        "A", c, Json::object(), [&](int i, int n, const std::string&) { last = {i, n}; },
        [&] { return last == std::vector<int>{1, 19}; });  // before angle 2
    EXPECT_TRUE(mid.result.aborted);
    EXPECT_EQ(mid.result.points.size(), 2u);
    EXPECT_FALSE(mid.result.log.empty());
    EXPECT_EQ(last, (std::vector<int>{19, 19}));
}

// Cancel during the mapping stops it within a pass: the passes report
// their progress, and a run cut short has no point to call converged.
TEST(MoriguchiAnalysis, CancelStopsTheMappingBetweenPasses) {
    const Eigen::MatrixXd c = sampled(mg::NACA4412, 80);
    const Json settings{{"iterations", MAX_PASSES}};
    halvane::testing::CancelDuringMapping stop{MAX_PASSES + 1, 3};
    const MoriguchiRun r = run("A", c, settings, stop.progress(), stop.cancelled());
    EXPECT_TRUE(r.result.aborted);
    EXPECT_TRUE(r.result.points.empty());
    EXPECT_EQ(stop.seen, 3);
}

TEST(MoriguchiAnalysis, RunIsStoredAndReadBack) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const Eigen::MatrixXd c = sampled(mg::NACA4412, 80);
    const int64_t airfoil_id = database::save_airfoil(db, "NACA 4412", "naca4412.dat", c, "test");
    const MoriguchiEngine engine;
    const Json settings{{"alpha_start", -2.0}, {"alpha_end", 4.0}, {"alpha_step", 2.0}};
    const TheoryRun tr = engine.run_airfoil("NACA 4412", c, settings);
    const int64_t run_id = database::save_analysis(db, airfoil_id, tr.settings, &tr.result, tr.engine_file, "",
                                                   engine.solver_name(), engine.solver_version());
    const RunSettings& s = tr.settings;
    EXPECT_TRUE(database::analysis_exists(db, airfoil_id, 0.0, 0.0, 0.0, -2.0, 4.0, 2.0, 1.0, 1.0, 180,
                                          DEFAULT_PASSES, "Moriguchi-1938"));
    EXPECT_EQ(s.n_panel, 180);
    const auto [record, points] = database::get_analysis_run(db, run_id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, "completed");
    EXPECT_EQ(record->solver_name, "Moriguchi-1938");
    EXPECT_EQ(record->log, tr.result.log);
    ASSERT_EQ(points.size(), 4u);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EXACT(points[i].cl, tr.result.points[i].values.at("CL"));
        EXPECT_FALSE(points[i].cm.has_value());
        ASSERT_TRUE(points[i].solver_data_json);
        EXPECT_EQ(parse_json(*points[i].solver_data_json), *tr.result.points[i].extra);
        EXPECT_EXACT(*database::get_point_cp(db, points[i].id), *tr.result.points[i].cp);
    }
}

// A Joukowski section given as coordinates at 161 circle angles: the
// iteration has to find the correspondence, and the circle it fits must be
// the exact one (K = 2R in units of the sampled chord, beta = theta_TE).
TEST(MoriguchiAnalysis, JoukowskiFromCoordinatesMatchesItsExactCircle) {
    const Eigen::MatrixXd c = sampled(mg::JOUKOWSKI_TEST, 160);
    const double chord = c.col(0).maxCoeff() - c.col(0).minCoeff();
    const mg::Circle exact = mg::JOUKOWSKI_TEST.exact();
    for (const int passes : {12, 20}) {
        SCOPED_TRACE(passes);
        const MoriguchiRun r = single_angle(c, passes);
        EXPECT_NEAR(cl_slope(r) / (4 * kPi * exact.K / chord), 1.0, 1e-3);
        EXPECT_NEAR(beta_deg(r), mg::degrees(exact.beta), 0.05);
        // After 12 passes the correspondence still moves by more than the
        // tolerance.
        EXPECT_EQ(r.result.points[0].converged, passes == 20);
    }
    // The same contour listed from a point part-way along the upper or the
    // lower surface maps onto the same circle.
    const Eigen::Index m = c.rows() - 1;
    for (const Eigen::Index start : {40, 120}) {
        SCOPED_TRACE(start);
        Eigen::MatrixXd turned(m + 1, 2);
        for (Eigen::Index k = 0; k <= m; ++k) turned.row(k) = c.row((start + k) % m);
        const MoriguchiRun r = single_angle(turned, 20);
        EXPECT_NEAR(cl_slope(r) / (4 * kPi * exact.K / chord), 1.0, 1e-3);
        EXPECT_NEAR(beta_deg(r), mg::degrees(exact.beta), 0.05);
        EXPECT_TRUE(r.result.points[0].converged);
    }
    // Coarse coordinates give the circle as well as fine ones, to the
    // resolution of the paper's fit of the radius on 360 points (a relative
    // 1 - cos(pi / 360) = 4e-5 at most).
    const auto k_error = [&](int points) {
        const Eigen::MatrixXd f = sampled(mg::JOUKOWSKI_TEST, points);
        const double c_f = f.col(0).maxCoeff() - f.col(0).minCoeff();
        return std::fabs(cl_slope(single_angle(f, 20, Json{{"half_points", 180}})) / (4 * kPi * exact.K / c_f) - 1);
    };
    for (const int points : {80, 320}) EXPECT_LT(k_error(points), 5e-5) << points;
}

// The 12 % Joukowski section of 2.85 % camber as a coordinate file gives it,
// 200 points at equal circle angles (the foremost of them off the nose): as
// the passes and the grid grow, the lift settles on the exact one instead of
// drifting away from it with the passes.
TEST(MoriguchiAnalysis, LiftOfJoukowskiCoordinatesSettlesOnTheExactMap) {
    const auto map = halvane::testing::MappedCircle::cambered_joukowski();
    const Eigen::MatrixXd c = coordinates(map, 200);
    const double exact = map.cl(0.0);
    for (const int half_points : {45, 90, 180}) {
        for (const int passes : {12, 20}) {
            SCOPED_TRACE(std::to_string(half_points) + " half points, " + std::to_string(passes) + " passes");
            const MoriguchiRun r = single_angle(c, passes, Json{{"half_points", half_points}});
            EXPECT_NEAR(*r.result.points.at(0).values.at("CL") / exact, 1.0, 2e-3);
        }
    }
}

// The passes run until the correspondence settles. At the defaults the
// cusped Joukowski section of 200 points converges on the exact lift; a
// run held to the paper's four passes, which leave the lift 1.2 % low,
// says plainly that it has not converged.
TEST(MoriguchiAnalysis, PassesRunUntilTheCorrespondenceSettles) {
    const auto map = halvane::testing::MappedCircle::cambered_joukowski();
    const Eigen::MatrixXd c = coordinates(map, 200);
    const Json settings{{"alpha_start", 0.0}, {"alpha_end", 4.0}, {"alpha_step", 4.0}, {"want_cp", false}};
    const MoriguchiRun settled = run("Joukowski", c, settings);
    ASSERT_EQ(settled.result.points.size(), 2u);
    for (const TheoryPoint& p : settled.result.points) {
        SCOPED_TRACE(p.request);
        EXPECT_TRUE(p.converged);
        EXPECT_NEAR(*p.values.at("CL") / map.cl(mg::radians(p.request)), 1.0, 1e-3);
    }
    EXPECT_EQ(settled.result.log.find("警告"), std::string::npos);

    Json four = settings;
    four["iterations"] = 4;
    const MoriguchiRun short_run = run("Joukowski", c, four);
    for (const TheoryPoint& p : short_run.result.points) EXPECT_FALSE(p.converged) << p.request;
    EXPECT_NE(short_run.result.log.find("警告: 写像の逐次近似: 収束しませんでした (反復 4 回、"), std::string::npos);
    EXPECT_NE(short_run.result.log.find("、許容値 1e-06)。全点を未収束として扱います。"), std::string::npos);
}

// NACA 4412 (closed trailing edge) against an independent panel solution:
// zero-lift angle -4.21 deg, lift slope 6.95 per radian.
TEST(MoriguchiAnalysis, Naca4412MatchesPanelSolution) {
    const MoriguchiRun r = single_angle(sampled(mg::NACA4412, 160), 20);
    EXPECT_NEAR(beta_deg(r), -4.21, 0.05);
    EXPECT_NEAR(cl_slope(r) / 6.95, 1.0, 5e-3);
    // Listed from a point part-way along the lower surface, and given once.
    const Eigen::MatrixXd c = sampled(mg::NACA4412, 160);
    Eigen::MatrixXd turned(160, 2);
    for (Eigen::Index k = 0; k < 160; ++k) turned.row(k) = c.row((100 + k) % 160);
    const MoriguchiRun t = single_angle(turned, 20);
    EXPECT_NEAR(beta_deg(t), -4.21, 0.05);
    EXPECT_NEAR(cl_slope(t) / 6.95, 1.0, 5e-3);
    // The default four passes stop short of it, and more passes converge.
    const MoriguchiRun r4 = single_angle(sampled(mg::NACA4412, 160), 4);
    const MoriguchiRun r12 = single_angle(sampled(mg::NACA4412, 160), 12);
    EXPECT_LT(std::fabs(beta_deg(r12) - beta_deg(r)), std::fabs(beta_deg(r4) - beta_deg(r)));
}

TEST(MoriguchiAnalysis, OpenTrailingEdgeIsClosedBeforeMapping) {
    const Eigen::MatrixXd closed = sampled(mg::NACA4412, 160);
    const Eigen::MatrixXd open = sampled(NACA4412_OPEN, 160);
    CoordinateAirfoil a("open", open);
    EXPECT_NEAR(a.close_trailing_edge(), 0.00252, 1e-12);
    EXPECT_NEAR(a.contour(0.0).y, a.contour(2 * kPi - 1e-12).y, 1e-12);
    EXPECT_EXACT(a.close_trailing_edge(), 0.0);

    halvane::testing::LogCapture capture;
    for (const int passes : {4, 12, 20}) {
        SCOPED_TRACE(passes);
        const MoriguchiRun o = single_angle(open, passes);
        const MoriguchiRun c = single_angle(closed, passes);
        EXPECT_NEAR(beta_deg(o), beta_deg(c), 0.05);
        EXPECT_NE(o.result.log.find("後縁の開き 0.00252"), std::string::npos);
        EXPECT_EQ(c.result.log.find("後縁の開き"), std::string::npos);
    }
    EXPECT_NE(capture.take().find("[moriguchi]"), std::string::npos);
    // The open edge listed from a point part-way along the upper surface:
    // the base stays the gap that is closed, and the section that of the
    // panel solution.
    Eigen::MatrixXd turned(open.rows(), 2);
    for (Eigen::Index k = 0; k < open.rows(); ++k) turned.row(k) = open.row((40 + k) % open.rows());
    const MoriguchiRun t = single_angle(turned, 20);
    EXPECT_NEAR(beta_deg(t), -4.21, 0.05);
    EXPECT_NE(t.result.log.find("後縁の開き 0.00252"), std::string::npos);
}

// Catalogue files as stored (repaired). On a section whose nose the default
// grid does not resolve the mapping settles all the same, with a lift up to a
// fifth off a panel solution of the file's points: such points are not shown,
// and the log says why. Every point shown carries the panel lift.
TEST(MoriguchiAnalysis, PointsOfCatalogueFilesAreHeldToAPanelSolution) {
    struct Case {
        const char* file;
        bool all_shown;
    };
    for (const Case& c : {Case{"e387.dat", true}, Case{"eh2510.dat", false}, Case{"PW51i.dat", false}}) {
        SCOPED_TRACE(c.file);
        HALVANE_NEED_AIRFOIL_DATA(c.file);
        const Eigen::MatrixX2d coords = database::parse_dat(halvane::testing::airfoil_data_dir() / c.file, true).coordinates;
        const MoriguchiRun r = run(c.file, coords, {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}});
        ASSERT_EQ(r.result.points.size(), 3u);
        int shown = 0;
        for (const TheoryPoint& p : r.result.points) {
            if (!p.converged) continue;
            ++shown;
            const double reference = qspec_panel::solve(coords.col(0).array(), coords.col(1).array(), p.request).cl();
            EXPECT_NEAR(p.values.at("CL").value(), reference, 0.02 * std::max(std::abs(reference), 0.1)) << p.request;
        }
        EXPECT_EQ(shown == 3, c.all_shown);
        EXPECT_EQ(r.result.log.find("パネル法の確認: ") != std::string::npos, !c.all_shown) << r.result.log;
    }
}

// On the fine grid of half_points 360 the passes over fx79w470a (its 11 %
// base closed) settle to 1e-6 on a correspondence that doubles back near the
// trailing edge: the circle fits to 6e-6, but its beta is -18.2 deg where the
// grids of 90 and 180 give 2.2 and 2.4 deg, and CL at 0 deg 2.70 for -0.33 and
// -0.35. No map runs the contour back, so the run is not converged and says why.
TEST(MoriguchiAnalysis, PassesSettledOnAFoldedCorrespondenceAreNotConverged) {
    HALVANE_NEED_AIRFOIL_DATA("fx79w470a.dat");
    const Eigen::MatrixX2d coords =
        database::parse_dat(halvane::testing::airfoil_data_dir() / "fx79w470a.dat", true).coordinates;
    const MoriguchiRun r = run("fx79w470a", coords, {{"half_points", 360}, {"alpha_start", 0.0}, {"alpha_end", 0.0}});
    ASSERT_EQ(r.result.points.size(), 1u);
    EXPECT_FALSE(r.result.points[0].converged);
    EXPECT_NE(r.result.log.find("警告: 写像の逐次近似: 収束しませんでした"), std::string::npos) << r.result.log;
    EXPECT_NE(r.result.log.find("写像の対応が輪郭を一周せず折り返しています"), std::string::npos) << r.result.log;
    EXPECT_EQ(r.result.log.find("パネル法の確認: "), std::string::npos) << r.result.log;
}

TEST(MoriguchiAnalysis, MappingThatDoesNotSettleIsNotConverged) {
    // A crescent whose camber is half its chord, 2 % thick, on 33 points:
    // the correspondence update cannot order its points, and the residual
    // grows.
    const int n = 16;
    Eigen::MatrixXd c(2 * n + 1, 2);
    for (int k = 0; k <= 2 * n; ++k) {
        const double x = 0.5 * (1 + std::cos(kPi * k / n));
        const double half = 0.1 * (0.2969 * std::sqrt(x) - 0.126 * x - 0.3516 * x * x + 0.2843 * x * x * x -
                                   0.1036 * x * x * x * x);
        c(k, 0) = x;
        c(k, 1) = 2 * x * (1 - x) + (k <= n ? half : -half);
    }
    c(2 * n, 1) = c(0, 1);
    const MoriguchiRun r = single_angle(c, 20);
    const auto& h = r.result.points.at(0).extra->at("residual_history");
    ASSERT_GT(h.back().get<double>(), h.front().get<double>());
    EXPECT_FALSE(r.result.points[0].converged);
    EXPECT_NE(r.result.log.find("警告: 逐次写像が収束していません"), std::string::npos);

    // A contour that doubles back on itself bounds no section: refused
    // before the passes, which would map it all the same (and NACA 0012 with
    // its lower surface raised to 0.1 of the chord from 0.3 to 0.6 settled
    // with C_L -5.5 at 0 deg).
    const char* const crossing = "翼型の座標の輪郭が自己交差しています。座標を見直してください";
    Eigen::MatrixXd folded(9, 2);
    folded << 1, 0, 0.2, 0.3, 0.8, 0.35, 0.0, 0.0, 0.8, -0.35, 0.2, -0.3, 0.9, -0.2, 0.5, 0.1, 1, 0;
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { single_angle(folded, 20); }), crossing);
    // (The section's chord runs from x = -0.5 to 0.5.)
    Eigen::MatrixXd raised = sampled(mg::NACA0012, 160);
    for (Eigen::Index k = 81; k < raised.rows(); ++k)
        if (raised(k, 0) > -0.2 && raised(k, 0) < 0.1) raised(k, 1) = 0.1;
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { single_angle(raised, 20); }), crossing);
}
