// The catalogue's Moriya theory: settings, contour cleaning, pressure masks
// and forces against closed forms, and whole runs of the three methods
// against reference lift, a peer engine and the validity test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil_theory/cancel_during_mapping.h"
#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/moriya_analysis.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theory_engines.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::moriya_analysis;
namespace ma = halvane::moriya_airfoil;

namespace {

constexpr double kPi = std::numbers::pi;
const double kNaN = std::nan("");

Eigen::MatrixXd rows(const std::pair<Array, Array>& c) {
    Eigen::MatrixXd m(c.first.size(), 2);
    m.col(0) = c.first.matrix();
    m.col(1) = c.second.matrix();
    return m;
}

Eigen::MatrixXd naca(const char* code, int n = 201) {
    const double m = (code[0] - '0') / 100.0, p = (code[1] - '0') / 10.0, t = std::atoi(code + 2) / 100.0;
    return rows(ma::naca4(m, p, t, n));
}

double value(const TheoryPoint& p, const char* key) { return p.values.at(key).value(); }

const TheoryPoint& at_angle(const TheoryResult& r, double alpha) {
    for (const TheoryPoint& p : r.points)
        if (std::abs(p.request - alpha) < 1e-9) return p;
    throw std::runtime_error("no point");
}

template <class F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const InvalidValue& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(MoriyaAnalysisSettings, ReadAndClamped) {
    struct Case {
        Json settings;
        int n_modes, n_panel, iter_limit;
        double relax;
        int contour_points, cp_points;
    };
    const Case cases[] = {
        {Json::object(), 15, 720, 300, 0.7, 120, 361},
        {{{"n_modes", 2}, {"max_iter", 0}, {"relax", 0}, {"contour_points", 5}, {"cp_points", 10}}, 4, 720, 1, 0.05, 20, 16},
        {{{"n_modes", 500}, {"max_iter", 5000}, {"relax", 2}, {"cp_points", 10000}}, 200, 800, 2000, 1.0, 120, 4000},
        {{{"n_modes", 15.9}, {"n_theta", 30}}, 15, 60, 300, 0.7, 120, 361},
        // A relaxation that is not a number ends at the upper bound.
        {{{"relax", "nan"}}, 15, 720, 300, 1.0, 120, 361},
        {{{"method", "prager1937"}, {"contour_points", 240}}, 15, 240, 300, 0.7, 240, 361},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        const MoriyaConfig cfg = config_from_settings("NACA", c.settings);
        EXPECT_EQ(cfg.n_modes, c.n_modes);
        EXPECT_EQ(cfg.n_panel, c.n_panel);
        EXPECT_EQ(cfg.iter_limit, c.iter_limit);
        EXPECT_EXACT(cfg.relax, c.relax);
        EXPECT_EQ(cfg.contour_points, c.contour_points);
        EXPECT_EQ(cfg.cp_points, c.cp_points);
        EXPECT_EQ(cfg.airfoil_label, "NACA");
    }
    EXPECT_EQ(message_of([] { config_from_settings("", {{"n_theta", 20000}}); }), "n_theta は 16384 以下にしてください。");
    EXPECT_THROW(config_from_settings("", {{"n_modes", "many"}}), InvalidValue);
}

TEST(MoriyaAnalysisSettings, SweepValues) {
    struct Case {
        double start, end, step;
        std::vector<double> angles;
    };
    const Case cases[] = {
        {2.0, 2.0, 1.0, {2.0}},
        {2.0, 5.0, 0.0, {2.0}},
        {0.0, 3.0, -1.0, {0.0, 1.0, 2.0, 3.0}},
        {3.0, 1.0, 1.0, {3.0, 2.0, 1.0}},
        {0.0, 1.0, 0.3, {0.0, 0.3, 0.6, 0.9}},
    };
    for (const Case& c : cases) {
        MoriyaConfig cfg;
        cfg.start = c.start, cfg.end = c.end, cfg.step = c.step;
        const std::vector<double> got = cfg.sweep_values();
        ASSERT_EQ(got.size(), c.angles.size()) << c.start << " " << c.end << " " << c.step;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.angles[i], 1e-12);
    }
    MoriyaConfig cfg;
    EXPECT_EQ(cfg.sweep_values().size(), 19u);
    cfg.step = 1e-6;
    EXPECT_EQ(message_of([&] { cfg.sweep_values(); }), "迎角の数が多すぎます（1回の解析は 2001 点まで）。");
    cfg.step = 1.0, cfg.end = kNaN;
    EXPECT_THROW(cfg.sweep_values(), InvalidValue);
}

TEST(MoriyaAnalysisContour, CleaningAndTrailingEdgeClosure) {
    Eigen::MatrixXd eight(8, 2);
    eight << 1, 0.002, 0.6, 0.05, 0.2, 0.06, 0, 0, 0.2, -0.04, 0.4, -0.04, 0.6, -0.03, 1, -0.001;
    const CleanContour open = clean_contour(eight);
    EXPECT_EXACT(open.gap, 0.0);
    EXPECT_TRUE((open.y == eight.col(1).array()).all());

    const CleanContour closed = clean_contour(eight, true);
    EXPECT_NEAR(closed.gap, 0.003, 1e-15);
    EXPECT_DOUBLE_EQ(closed.y[0], 0.0005);
    EXPECT_DOUBLE_EQ(closed.y[7], 0.0005);
    EXPECT_EXACT(closed.y[3], 0.0);  // the leading edge stays
    // Each surface is sheared in proportion to x: the upper one by 0.0015 at
    // the trailing edge, the lower one by -0.0015.
    EXPECT_NEAR(closed.y[1], 0.05 - 0.6 * 0.0015, 1e-15);
    EXPECT_NEAR(closed.y[6], -0.03 + 0.6 * 0.0015, 1e-15);

    const char* few = "翼型座標が不足しています（8点以上必要です）";
    const char* dupes = "重複点を除くと座標が不足します";
    Eigen::MatrixXd nine(9, 2);
    nine << eight.topRows(4), Eigen::RowVector2d(kNaN, 0.0), eight.row(3), eight.bottomRows(3);
    Eigen::MatrixXd near_twins = eight;
    near_twins.row(5) = near_twins.row(4) + Eigen::RowVector2d(1e-13, 0.0);
    Eigen::MatrixXd apart = eight;
    apart.row(5) = apart.row(4) + Eigen::RowVector2d(2e-12, 0.0);
    EXPECT_EQ(message_of([&] { clean_contour(eight.topRows(7)); }), few);
    EXPECT_EQ(message_of([&] { clean_contour(Eigen::MatrixXd::Zero(10, 3)); }), few);
    EXPECT_EQ(message_of([&] { clean_contour(nine); }), dupes);
    EXPECT_EQ(message_of([&] { clean_contour(near_twins); }), dupes);
    EXPECT_EQ(clean_contour(apart).x.size(), 8);
}

TEST(MoriyaAnalysisPressure, MaskSpikeAndStride) {
    // The 99th percentile and the largest magnitude in closed form.
    Array one_spike = Array::Ones(100);
    one_spike[37] = 172.0;
    EXPECT_NEAR(cp_spike(one_spike), 172.0 / (1.0 + 0.01 * 171.0), 1e-9);
    Array five = Array::Ones(361);
    five.head(5).setConstant(20.0);
    EXPECT_NEAR(cp_spike(five), 1.0, 1e-15);
    Array two = Array::Constant(202, 0.5);
    two.tail(2).setConstant(-172.0);
    EXPECT_NEAR(cp_spike(two), 344.0, 1e-9);
    EXPECT_EXACT(cp_spike(Array::Constant(19, 50.0)), 0.0);
    EXPECT_EXACT(cp_spike(Array::Zero(25)), 0.0);
    Array with_nan = one_spike;
    with_nan.head(90).setConstant(kNaN);
    EXPECT_EXACT(cp_spike(with_nan), 0.0);

    // Median metric 2: the floor is 0.02, and a metric equal to it is masked.
    const Array metric = (Array(6) << 2.0, 0.02, 3.0, kNaN, 1.0, 4.0).finished();
    const Array num = (Array(6) << 1.0, 0.001, -3.0, 1.0, 0.5, 0.0).finished();
    const Array cp = masked_cp(num, metric);
    EXPECT_EXACT(cp[0], 0.75);
    EXPECT_TRUE(std::isnan(cp[1]) && std::isnan(cp[3]));
    EXPECT_EXACT(cp[2], 0.0);
    EXPECT_EXACT(cp[4], 0.75);
    EXPECT_EXACT(cp[5], 1.0);
    EXPECT_TRUE(masked_cp(num, Array::Constant(5, kNaN)).isNaN().all());

    EXPECT_EQ(stride(720, 361), 1);
    EXPECT_EQ(stride(2000, 361), 5);
    EXPECT_EQ(stride(5, 361), 1);
    EXPECT_EQ(stride(100, 3), 12);
}

TEST(MoriyaAnalysisPressure, CylinderWithCirculationForces) {
    // Potential flow about a cylinder of radius a with clockwise circulation
    // G: surface speed 2 sin(t - alpha) + G/(2 pi a); lift coefficient G/a
    // (Kutta-Joukowski over the chord 2a), no drag, the force acting at the
    // centre, half a radius behind the quarter chord (nose-down).
    const double a = 0.7, G = 1.3;
    const int n = 400;
    for (double alpha : {0.0, 7.0}) {
        Eigen::MatrixX2d p(n, 2);
        Array cp(n);
        for (int i = 0; i < n; ++i) {
            const double t = 2 * kPi * i / n;
            p.row(i) << a * std::cos(t), a * std::sin(t);
            const double q = 2 * std::sin(t - alpha * kPi / 180) + G / (2 * kPi * a);
            cp[i] = 1 - q * q;
        }
        const PressureForce f = pressure_force(p, cp, alpha);
        const double fy = f.cl * std::cos(alpha * kPi / 180) + f.cdp * std::sin(alpha * kPi / 180);
        EXPECT_NEAR(f.cl, G / a, 5e-4) << alpha;
        EXPECT_NEAR(f.cdp, 0.0, 1e-12) << alpha;
        EXPECT_NEAR(f.cm, -fy / 4, 1e-12) << alpha;
        // Reversed order, a repeated closing point and a shifted reference.
        const PressureForce r = pressure_force(p.colwise().reverse(), cp.reverse(), alpha);
        EXPECT_NEAR(r.cl, f.cl, 1e-12);
        EXPECT_NEAR(r.cm, f.cm, 1e-12);
        Eigen::MatrixX2d closed(n + 1, 2);
        closed << p, p.row(0);
        Array cp_closed(n + 1);
        cp_closed << cp, cp[0];
        EXPECT_NEAR(pressure_force(closed, cp_closed, alpha).cl, f.cl, 1e-12);
        EXPECT_NEAR(pressure_force(p, cp, alpha, 0.6).cm, pressure_force(p, cp, alpha, 0.0).cm + 0.6 * fy, 1e-12);
        const PressureForce uniform = pressure_force(p, Array::Constant(n, 0.4), alpha);
        EXPECT_NEAR(std::abs(uniform.cl) + std::abs(uniform.cdp) + std::abs(uniform.cm), 0.0, 1e-13);
    }
    Eigen::MatrixX2d line(8, 2);
    line.col(0).setConstant(0.3);
    line.col(1) = Eigen::VectorXd::LinSpaced(8, 0, 1);
    EXPECT_EQ(message_of([&] { pressure_force(line, Array::Zero(8), 0.0); }), "翼弦長が0です");
}

TEST(MoriyaAnalysisPressure, MappingPressureIntegratesToTheMappingLift) {
    const CleanContour c = clean_contour(naca("2412"), true);
    const ma::MoriyaResult r = ma::solve_moriya(c.x, c.y, {.n_theta = 1440, .n_modes = 15, .max_iter = 300});
    Eigen::MatrixX2d points(r.xi.size(), 2);
    points << r.xi.matrix(), r.eta.matrix();
    for (double alpha : {-2.0, 5.0}) {
        const Array cp = mapping_pressure(r, alpha);
        ASSERT_FALSE(cp.isNaN().any());
        const PressureForce f = pressure_force(points, cp, alpha);
        EXPECT_NEAR(f.cl, r.cl(alpha), 0.005 * std::abs(r.cl(alpha))) << alpha;
        EXPECT_NEAR(f.cdp, 0.0, 2e-3) << alpha;
        // About the quarter chord, nose-up positive, as the run reports it.
        EXPECT_NEAR(f.cm, -r.cm_about(-0.25, 0.0, alpha), 2e-3) << alpha;
    }
}

TEST(MoriyaAnalysisRun, Mapping1941OnNaca0012) {
    const Eigen::MatrixXd coords = naca("0012");
    std::vector<std::pair<int, int>> steps;
    const MoriyaRun run = moriya_analysis::run("NACA 0012", coords, Json::object(),
                                               [&](int i, int n, const std::string&) { steps.emplace_back(i, n); });
    const TheoryResult& r = run.result;
    ASSERT_EQ(r.points.size(), 19u);
    for (const TheoryPoint& p : r.points) {
        EXPECT_TRUE(p.converged);
        ASSERT_TRUE(p.cp);
        EXPECT_EQ(p.cp->rows(), 720);
        EXPECT_NEAR((*p.cp)(0, 0), 1.0, 1e-3);  // the trailing edge first
        EXPECT_NEAR((*p.cp)(0, 1), 0.0, 1e-9);
    }
    const TheoryPoint& four = at_angle(r, 4.0);
    EXPECT_NEAR(value(four, "CL"), 0.483, 0.005 * 0.483);
    EXPECT_EXACT(value(four, "CD"), 0.0);
    EXPECT_FALSE(four.values.at("Top_Xtr").has_value());
    // A symmetric section: no lift at zero, the aerodynamic centre on the
    // chord near the quarter point, the circulation lift-positive.
    EXPECT_NEAR(value(at_angle(r, 0.0), "CL"), 0.0, 1e-9);
    const Json& extra = *four.extra;
    std::vector<std::string> keys;
    for (const auto& [k, v] : extra.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"method", "A_-1", "B_-1", "A0", "B0", "k", "kappa_deg", "alpha0_deg",
                                              "cl_slope_per_rad", "aerodynamic_center_x_over_c",
                                              "aerodynamic_center_y_over_c", "Cm_aerodynamic_center", "iterations",
                                              "converged", "mapping_residual", "circulation"}));
    EXPECT_NEAR(extra["aerodynamic_center_x_over_c"].get<double>(), 0.25, 0.02);
    EXPECT_NEAR(extra["aerodynamic_center_y_over_c"].get<double>(), 0.0, 1e-9);
    EXPECT_NEAR(extra["circulation"].get<double>(), value(four, "CL") / 2, 1e-12);  // CL = 2 Gamma / (V c)

    // The Theodorsen engine on the same contour.
    const TheoryRun peer = theory_engines::engine("theodorsen")
                               ->run_airfoil("NACA 0012", coords,
                                             {{"alpha_start", 4.0}, {"alpha_end", 4.0}, {"alpha_step", 1.0}});
    EXPECT_NEAR(value(four, "CL") / value(peer.result.points.at(0), "CL"), 1.0, 0.005);

    EXPECT_EQ(run.config.n_panel, 720);
    EXPECT_EQ(run.engine_file.substr(run.engine_file.size() - 26), "moriya_airfoil_all_methods");
    const std::vector<std::string> log = split_lines(r.log);
    // The header, the zero-lift line, three mapping lines, the closed
    // trailing edge of the classic section, the truncation note and two
    // closing lines.
    ASSERT_EQ(log.size(), 15u) << r.log;
    EXPECT_EQ(log[0], "守屋富次郎『任意翼型の一理論』日本航空學會誌 8(83), 昭和16年, p.1054");
    EXPECT_EQ(log[7].rfind("無揚力角 α₀ = ", 0), 0u) << log[7];
    EXPECT_EQ(log[11].rfind("後縁の開き 0.252%弦", 0), 0u) << log[11];
    EXPECT_EQ(log[14], "C_M は前縁から1/4弦点まわりの値。");

    ASSERT_GE(steps.size(), 21u);
    EXPECT_EQ(steps.front(), std::make_pair(0, 20));
    EXPECT_EQ(steps[steps.size() - 20], std::make_pair(1, 20));
    EXPECT_EQ(steps[steps.size() - 2], std::make_pair(19, 20));
    EXPECT_EQ(steps.back(), std::make_pair(19, 19));
    for (size_t i = 1; i + 20 < steps.size(); ++i) EXPECT_EQ(steps[i].second, 300);  // the mapping's passes

    // Reversed or scaled input describes the same section.
    const Json one = {{"alpha_start", 4.0}, {"alpha_end", 4.0}};
    const double reversed = value(moriya_analysis::run("", coords.colwise().reverse(), one).result.points[0], "CL");
    const double scaled = value(moriya_analysis::run("", 30.0 * coords, one).result.points[0], "CL");
    EXPECT_NEAR(reversed, value(four, "CL"), 1e-9);
    EXPECT_NEAR(scaled, value(four, "CL"), 1e-9);
}

TEST(MoriyaAnalysisRun, FoldedSpikyOrUnsettledMappingsAreWithheld) {
    struct Case {
        const char* code;
        const char* why;  // the log's reason when every point is withheld
    };
    // NACA 4412 maps like the symmetric sections since each pass reads the
    // surfaces on the two sides of its own leading edge.
    for (const Case& c : {Case{"0006", nullptr}, Case{"0009", nullptr}, Case{"0012", nullptr}, Case{"0015", nullptr},
                          Case{"0018", nullptr}, Case{"4412", nullptr}}) {
        SCOPED_TRACE(c.code);
        const bool withheld = c.why != nullptr;
        const TheoryResult r = moriya_analysis::run(c.code, naca(c.code), Json::object()).result;
        ASSERT_EQ(r.points.size(), 19u);
        for (const TheoryPoint& p : r.points) {
            EXPECT_EQ(p.converged, !withheld);
            EXPECT_EQ(p.cp.has_value(), !withheld);
            EXPECT_EQ(p.values.size(), withheld ? 1u : 7u);
            EXPECT_TRUE(p.extra.has_value());
        }
        EXPECT_NE(r.log.rfind("この翼型では、翼型を円へ写す写像が前縁で成立していません", 0), 0u);
        if (withheld) {
            EXPECT_NE(r.log.find(c.why), std::string::npos) << r.log;
        }
    }
    // NACA 4418's passes did not settle from the flat plate at 15 modes and
    // every point was withheld; taking the modes a few at a time they settle,
    // and only the angles where 15 modes miss the panel solution are withheld.
    const TheoryResult r = moriya_analysis::run("4418", naca("4418"), Json::object()).result;
    ASSERT_EQ(r.points.size(), 19u);
    int shown = 0;
    for (const TheoryPoint& p : r.points) {
        shown += p.converged;
        EXPECT_EQ(p.cp.has_value(), p.converged);
        EXPECT_EQ(p.values.size(), p.converged ? 7u : 1u);
    }
    EXPECT_GE(shown, 10) << r.log;
    EXPECT_EQ(r.log.find("写像の逐次近似: "), std::string::npos) << r.log;
    if (shown < 19) {
        EXPECT_NE(r.log.find("パネル法の確認: "), std::string::npos) << r.log;
    }
}

// A mapping that folds is the engine's own "not converged": the run shows no
// point and says why, in both languages. (NACA 23018's 35 points folded at 60
// modes while the passes read the polygon of its points; through their
// smooth contour they settle, at XFOIL's lift on the same points.)
TEST(MoriyaAnalysisRun, FoldedMappingIsWithheldWithTheEnginesReason) {
    HALVANE_NEED_AIRFOIL_DATA("fx77w343.dat");
    const Eigen::MatrixXd coords = rows(ma::load_selig_dat(halvane::testing::airfoil_data_dir() / "fx77w343.dat"));
    const TheoryResult r = moriya_analysis::run("FX 77-W-343", coords, {{"n_modes", 60}}).result;
    ASSERT_EQ(r.points.size(), 19u);
    for (const TheoryPoint& p : r.points) EXPECT_FALSE(p.converged);
    EXPECT_NE(r.log.find("写像の逐次近似: 収束しませんでした"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("写像した輪廓が折り返しています（ξ(θ) の極値 "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("写像した輪廓 ξ(θ) が折り返しています（ξ の極値 "), std::string::npos) << r.log;
    const std::string english = english_form(r.log);
    EXPECT_FALSE(contains_japanese(english)) << english;
    EXPECT_EQ(english.find("Details"), std::string::npos) << english;
    EXPECT_NE(english.find("the mapped contour folds back on itself"), std::string::npos) << english;
}

TEST(MoriyaAnalysisRun, MappingIsHeldToAnIndependentSolution) {
    const halvane::testing::MappedCircle kt = halvane::testing::MappedCircle::karman_trefftz(1.9, {-0.0405, 0.0617});
    Array kx, ky;
    kt.contour(200, kx, ky);
    const Array dense_x = rows(ma::naca4(0.02, 0.4, 0.12, 801)).col(0).array();
    const Array dense_y = rows(ma::naca4(0.02, 0.4, 0.12, 801)).col(1).array();
    const Json sweep = {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 2.0}};
    for (const bool karman_trefftz : {true, false}) {
        SCOPED_TRACE(karman_trefftz ? "Kármán–Trefftz" : "NACA 2412");
        const TheoryResult r =
            moriya_analysis::run("", karman_trefftz ? rows({kx, ky}) : naca("2412"), sweep).result;
        int shown = 0;
        for (const TheoryPoint& p : r.points) {
            if (!p.converged) continue;
            ++shown;
            const double reference = karman_trefftz ? kt.cl(p.request * kPi / 180)
                                                    : qspec_panel::solve(dense_x, dense_y, p.request).cl();
            EXPECT_NEAR(value(p, "CL"), reference, 0.02 * std::max(std::abs(reference), 0.1)) << p.request;
        }
        EXPECT_LT(shown, 10);
        EXPECT_NE(r.log.find("パネル法の確認: " + std::to_string(10 - shown) + " 個の迎角で"), std::string::npos);
        if (karman_trefftz) {
            EXPECT_FALSE(at_angle(r, 8.0).converged);
        }
    }
}

// Kármán–Trefftz sections tabulated as the old section tables give them (33
// points, 0.0125 of the chord apart round the nose). The 1941 passes read the
// surfaces through the smooth contour of the points and lift as the exact
// flow does; read by straight lines in x, the nose was the polygon's, the
// lift 5 to 8 % low at 0° and every point withheld by the panel check.
TEST(MoriyaAnalysisRun, SparseTableOfAnExactSection) {
    for (const std::complex<double> mu : {std::complex<double>{-0.08, 0.06}, std::complex<double>{-0.05, 0.08}}) {
        SCOPED_TRACE(mu.imag());
        const halvane::testing::MappedCircle j = halvane::testing::MappedCircle::karman_trefftz(2.0, mu);
        const TheoryResult r =
            moriya_analysis::run("", j.table(), {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}}).result;
        ASSERT_EQ(r.points.size(), 3u);
        for (const TheoryPoint& p : r.points) {
            ASSERT_TRUE(p.converged) << p.request << "\n" << r.log;
            const double exact = j.cl(p.request * kPi / 180);
            EXPECT_NEAR(value(p, "CL"), exact, 0.01 * exact) << p.request;
        }
    }
}

// A catalogue file gives the surface tables a few dozen points a side. With
// the default settings the points of moderate incidence are shown, each with
// the lift of the panel solution on the file's own points: the panel check reads the
// tables as a smooth contour, not as a polygon whose corners at the nose
// carry suction peaks that grow as its panels shrink.
TEST(MoriyaAnalysisRun, CatalogueFilesKeepTheirModerateAnglesAtTheDefaults) {
    struct Case {
        const char* file;
        double first, last;  // every angle between is shown
    };
    for (const Case& c : {Case{"n0012.dat", -4.0, 14.0}, Case{"naca4412.dat", 1.0, 14.0}}) {
        SCOPED_TRACE(c.file);
        HALVANE_NEED_AIRFOIL_DATA(c.file);
        const Eigen::MatrixXd coords = rows(ma::load_selig_dat(halvane::testing::airfoil_data_dir() / c.file));
        const Array file_x = coords.col(0).array(), file_y = coords.col(1).array();
        const TheoryResult r = moriya_analysis::run(c.file, coords, Json::object()).result;
        ASSERT_EQ(r.points.size(), 19u);
        for (const TheoryPoint& p : r.points) {
            if (p.request < c.first || p.request > c.last) continue;
            ASSERT_TRUE(p.converged) << p.request << "\n" << r.log;
            const double reference = qspec_panel::solve(file_x, file_y, p.request).cl();
            EXPECT_NEAR(value(p, "CL"), reference, 0.02 * std::max(std::abs(reference), 0.1)) << p.request;
        }
    }
}

// Files as the catalogue stores them (repaired) whose chord frame puts a
// contour point a rounding error ahead of the nose: the panel check still
// reads the surface tables, and the points it shows carry the panel lift.
TEST(MoriyaAnalysisRun, RepairedCatalogueFilesPassThroughThePanelCheck) {
    for (const char* file : {"goe775.dat", "goe776.dat"}) {
        SCOPED_TRACE(file);
        HALVANE_NEED_AIRFOIL_DATA(file);
        const Eigen::MatrixX2d coords =
            database::parse_dat(halvane::testing::airfoil_data_dir() / file, true).coordinates;
        const Json settings = {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}};
        TheoryResult r;
        ASSERT_NO_THROW(r = moriya_analysis::run(file, coords, settings).result);
        ASSERT_EQ(r.points.size(), 3u);
        for (const TheoryPoint& p : r.points) {
            ASSERT_TRUE(p.converged) << p.request << "\n" << r.log;
            const double reference = qspec_panel::solve(coords.col(0).array(), coords.col(1).array(), p.request).cl();
            EXPECT_NEAR(value(p, "CL"), reference, 0.02 * std::max(std::abs(reference), 0.1)) << p.request;
        }
    }
}

TEST(MoriyaAnalysisRun, Fourier1938FlatPlateAndOutputPoints) {
    // A flat plate traced twice: every coefficient vanishes. (At an angle its
    // leading-edge suction peak is the flow's own and withholds nothing.)
    const TheoryResult plate = moriya_analysis::run("plate", naca("0000"),
                                                    {{"method", "fourier1938"}, {"want_legacy_cp", true},
                                                     {"alpha_start", 0.0}, {"alpha_end", 0.0}})
                                   .result;
    ASSERT_EQ(plate.points.size(), 1u);
    EXPECT_NEAR(value(plate.points[0], "CL"), 0.0, 1e-15);
    EXPECT_NEAR(value(plate.points[0], "CM"), 0.0, 1e-15);
    EXPECT_TRUE(plate.points[0].extra->contains("legacy_eq18_max_diff"));
    const Json& e = *plate.points[0].extra;
    EXPECT_NEAR(e["cl_slope_per_rad"].get<double>(), 2 * kPi, 1e-12);
    EXPECT_NEAR(e["aerodynamic_center_x_over_c"].get<double>(), 0.25, 1e-12);
    EXPECT_NEAR(e["aerodynamic_center_y_over_c"].get<double>(), 0.0, 1e-12);
    EXPECT_EQ(split_lines(plate.log)[7], "無揚力角 α₀ = +0.0000°（式9）");

    const TheoryResult fine =
        moriya_analysis::run("", naca("2412"), {{"method", "fourier1938"}, {"n_theta", 2000}, {"alpha_end", -4}}).result;
    ASSERT_EQ(fine.points.size(), 1u);
    EXPECT_EQ(fine.points[0].cp->rows(), 400);
    EXPECT_NEAR((*fine.points[0].cp)(0, 0), 1.0, 1e-15);
    EXPECT_FALSE(fine.points[0].extra->contains("legacy_eq18_max_diff"));
}

// The 1938 series of a section tabulated at the old table's 33 points is
// that of the section: of the same section on 400 points. Read through the
// straight lines between the table's points it lifted 2 % less (4 to 8 % on
// sparse catalogue files) and its moment was 0.002 smaller.
TEST(MoriyaAnalysisRun, Fourier1938OfASparseTableIsThatOfTheSection) {
    for (const std::complex<double> mu : {std::complex<double>{-0.08, 0.06}, std::complex<double>{-0.05, 0.08}}) {
        const halvane::testing::MappedCircle j = halvane::testing::MappedCircle::karman_trefftz(1.9, mu);
        const int n = 400;
        Eigen::MatrixXd dense(n + 1, 2);
        for (int k = 0; k <= n; ++k) {
            const std::complex<double> z = j.point(j.omega_te + 2.0 * kPi * k / n);
            dense.row(k) << z.real(), z.imag();
        }
        const Json settings = {{"method", "fourier1938"}, {"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}};
        const TheoryResult sparse = moriya_analysis::run("", j.table(), settings).result;
        const TheoryResult fine = moriya_analysis::run("", dense, settings).result;
        ASSERT_EQ(sparse.points.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            const TheoryPoint& p = sparse.points[k];
            const TheoryPoint& q = fine.points.at(k);
            SCOPED_TRACE(std::to_string(mu.imag()) + " at " + std::to_string(p.request));
            ASSERT_TRUE(p.converged && q.converged);
            EXPECT_NEAR(value(p, "CL"), value(q, "CL"), 0.01 * value(q, "CL"));
            EXPECT_NEAR(value(p, "CM"), value(q, "CM"), 1e-3);
        }
    }
}

// The 1938 first approximation is held to the panel solution of the section
// with its own error allowed for: short of the section's lift by 8 to 15 %
// on ordinary sections and by about a quarter at 40 % thickness, which are
// shown. On FX 79-W-470A the series lifted 0.075, 0.652 and 1.225 at 0°, 4°
// and 8° and showed them, where XFOIL gives -0.219, 0.398 and 1.013 on the
// open section.
TEST(MoriyaAnalysisRun, Fourier1938IsHeldToThePanelLiftWithinItsFirstApproximationError) {
    const Json settings = {{"method", "fourier1938"}, {"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}};
    for (const char* code : {"0012", "4412", "0040"}) {
        SCOPED_TRACE(code);
        const TheoryResult r = moriya_analysis::run(code, naca(code), settings).result;
        ASSERT_EQ(r.points.size(), 3u);
        for (const TheoryPoint& p : r.points) EXPECT_TRUE(p.converged) << p.request << "\n" << r.log;
        EXPECT_EQ(r.log.find("パネル法の確認: "), std::string::npos) << r.log;
    }
    const char* file = "fx79w470a.dat";
    HALVANE_NEED_AIRFOIL_DATA(file);
    const Eigen::MatrixX2d coords = database::parse_dat(halvane::testing::airfoil_data_dir() / file, true).coordinates;
    const TheoryResult r = moriya_analysis::run(file, coords, settings).result;
    ASSERT_EQ(r.points.size(), 3u);
    for (const TheoryPoint& p : r.points) EXPECT_FALSE(p.converged) << p.request;
    EXPECT_NE(r.log.find("パネル法の確認: 3 個の迎角で C_L がパネル法の解と 30% 以上"), std::string::npos) << r.log;
}

// A listing whose lower surface is drawn above the upper one over mid-chord
// bounds no section: the 1938 series gave C_L 0.70 at 0° for it and showed
// it. It is refused by every method, however it is listed.
TEST(MoriyaAnalysisRun, ListingThatCrossesItselfIsRefused) {
    Eigen::MatrixXd crossed = naca("0012", 81);
    Eigen::Index le = 0;
    crossed.col(0).minCoeff(&le);
    for (Eigen::Index i = le + 1; i < crossed.rows(); ++i)
        if (crossed(i, 0) > 0.3 && crossed(i, 0) < 0.6) crossed(i, 1) = 0.1;
    Eigen::MatrixXd from_mid_chord(crossed.rows() - 1, 2);  // a closed loop listed from its upper surface
    const Eigen::Index start = le / 2, n = from_mid_chord.rows();
    for (Eigen::Index i = 0; i < n; ++i) from_mid_chord.row(i) = crossed.row((start + i) % n);
    const char* refusal = "翼型の座標の輪郭が自己交差しています。座標を見直してください";
    for (const Eigen::MatrixXd& listing : {crossed, Eigen::MatrixXd(crossed.colwise().reverse()), from_mid_chord})
        for (const char* method : {"mapping1941", "fourier1938", "prager1937"}) {
            SCOPED_TRACE(method);
            EXPECT_EQ(message_of([&] { moriya_analysis::run("", listing, {{"method", method}}); }), refusal);
        }
}

TEST(MoriyaAnalysisRun, VortexSheet1937) {
    const Eigen::MatrixXd coords = naca("0012");
    const Json settings = {{"method", "prager1937"}, {"contour_points", 240}, {"cp_points", 100},
                           {"alpha_start", 4.0}, {"alpha_end", 4.0}, {"alpha_step", 1.0}};
    const MoriyaRun run = moriya_analysis::run("NACA 0012", coords, settings);
    EXPECT_EQ(run.config.n_panel, 240);
    const TheoryPoint& p = run.result.points.at(0);
    EXPECT_TRUE(p.converged);
    const TheoryRun peer = theory_engines::engine("theodorsen")->run_airfoil("", coords, settings);
    EXPECT_NEAR(value(p, "CL") / value(peer.result.points.at(0), "CL"), 1.0, 0.01);
    EXPECT_EQ(p.cp->rows(), 120);  // every second of 240 points
    // Lift-positive circulation, whichever way the points run:
    // CL = 2 Gamma / (V c) within the discretisation.
    const MoriyaRun reversed = moriya_analysis::run("", coords.colwise().reverse(), settings);
    const TheoryPoint& q = reversed.result.points.at(0);
    for (const TheoryPoint* r : {&p, &q}) EXPECT_NEAR((*r->extra)["circulation"].get<double>(), value(p, "CL") / 2, 0.005);
    EXPECT_NEAR(value(q, "CL"), value(p, "CL"), 1e-3);

    // At the default 120 points the lift is resolved and shown: the check
    // solves at twice the points (at half of them, 60, the nose radius is half
    // a point step and that coarse answer alone made every angle unresolved).
    Json by_default = settings;
    by_default.erase("contour_points");
    const TheoryPoint d = moriya_analysis::run("", coords, by_default).result.points.at(0);
    EXPECT_TRUE(d.converged);
    EXPECT_NEAR(value(d, "CL") / value(peer.result.points.at(0), "CL"), 1.0, 0.02);

    // Too few points: the solve at twice as many disagrees, and says so.
    Json coarse = settings;
    coarse["contour_points"] = 40;
    const TheoryResult c = moriya_analysis::run("", coords, coarse).result;
    EXPECT_FALSE(c.points.at(0).converged);
    EXPECT_NE(c.log.find("2 倍の点数 (80 点)"), std::string::npos) << c.log;

    // An open trailing edge is closed and reported as a chord fraction. The
    // surfaces are opened apart in proportion to x: moving the end rows alone
    // would leave a base thicker than the section ahead of it, whose closure
    // crosses itself and is refused.
    Eigen::MatrixXd open = coords;
    const Eigen::Index nose = coords.rows() / 2;  // the leading edge, present once
    for (Eigen::Index i = 0; i < open.rows(); ++i) open(i, 1) += (i < nose ? 0.001 : -0.001) * open(i, 0);
    const std::string gap = std::string("後縁の開き ") + cformat("%.3f", 100 * (open(0, 1) - open(open.rows() - 1, 1))) + "%弦";
    EXPECT_NE(moriya_analysis::run("", open, settings).result.log.find(gap), std::string::npos);
    Eigen::MatrixXd closed(coords.rows() + 1, 2);
    closed << coords, coords.row(0);
    EXPECT_EQ(moriya_analysis::run("", closed, settings).result.log.find("後縁の開き"), std::string::npos);
}

// The moment about the quarter chord is the section's, wherever the file
// draws it: moved up or down (the chordwise force of 8° then has an arm of
// the offset about y = 0 of the file) or scaled, the section keeps its C_m.
TEST(MoriyaAnalysisRun, VortexSheet1937MomentIsAboutTheSectionsQuarterChord) {
    const Eigen::MatrixXd coords = naca("2412");
    const Json settings = {{"method", "prager1937"}, {"alpha_start", 8.0}, {"alpha_end", 8.0}, {"alpha_step", 1.0}};
    const TheoryPoint home = moriya_analysis::run("", coords, settings).result.points.at(0);
    ASSERT_TRUE(home.converged);
    struct Placement {
        double scale, dx, dy;
    };
    for (const Placement& c : {Placement{1.0, 0.0, 0.05}, Placement{1.0, 0.0, -0.05}, Placement{100.0, 37.0, -5.0}}) {
        Eigen::MatrixXd moved = c.scale * coords;
        moved.col(0).array() += c.dx;
        moved.col(1).array() += c.dy;
        const TheoryPoint p = moriya_analysis::run("", moved, settings).result.points.at(0);
        ASSERT_TRUE(p.converged) << c.dy;
        EXPECT_NEAR(value(p, "CL"), value(home, "CL"), 1e-6) << c.dy;
        EXPECT_NEAR(value(p, "CM"), value(home, "CM"), 1e-6) << c.dy;
    }
}

// A loop listed from its nose or from a point along a surface (a file kept in
// its own order) is the same section: every method gives the lift and moment
// of the loop listed from its trailing edge, and no trailing-edge gap is
// closed where the loop's two ends are neighbours on one surface.
TEST(MoriyaAnalysisRun, LoopsListedFromAnyPointAreTheSameSection) {
    const Eigen::MatrixXd coords = naca("2412");  // open trailing edge, nose at row 100
    const Eigen::Index n = coords.rows();
    for (const char* method : {"mapping1941", "fourier1938", "prager1937"}) {
        const Json settings = {{"method", method}, {"alpha_start", 4.0}, {"alpha_end", 4.0}, {"alpha_step", 1.0}};
        const TheoryResult home = moriya_analysis::run("", coords, settings).result;
        const TheoryPoint& h = home.points.at(0);
        ASSERT_TRUE(h.converged) << method;
        for (const Eigen::Index start : {Eigen::Index(50), n / 2, Eigen::Index(150)}) {
            Eigen::MatrixXd turned(n, 2);
            for (Eigen::Index i = 0; i < n; ++i) turned.row(i) = coords.row((start + i) % n);
            const TheoryResult r = moriya_analysis::run("", turned, settings).result;
            const TheoryPoint& p = r.points.at(0);
            ASSERT_TRUE(p.converged) << method << " from row " << start;
            EXPECT_NEAR(value(p, "CL"), value(h, "CL"), 1e-9) << method << " from row " << start;
            EXPECT_NEAR(value(p, "CM"), value(h, "CM"), 1e-9) << method << " from row " << start;
            EXPECT_EQ(r.log.find("後縁の開き") != std::string::npos, home.log.find("後縁の開き") != std::string::npos)
                << method << " from row " << start;
        }
    }
}

// An open trailing edge whose lower end lies behind the upper one along the
// chord: the closure shears the ends together across x and leaves them apart
// along it, and meeting at their midpoint must not leave a row of a surface
// behind the trailing edge and well off it, a hook that the 1937 sheet and
// its panel check read as the trailing edge. A base of 8 % whose lower
// surface rounds up into it over its last 0.0016 of the chord, as FX
// 79-W-470A's does (a base of 10.8 %, the lower end 0.0022 of the chord
// behind the upper): on the file as the catalogue reads it (repaired), XFOIL
// 6.99, inviscid, PPAR N 300 on the open section, gives C_L -0.2187, 0.398,
// 1.0129 at 0°, 4°, 8° (-0.2943, 0.3129, 0.9189 on the file's rows as
// given), where the 1937 sheet gave 0.267, 0.866, 1.461 and showed the last.
TEST(MoriyaAnalysisRun, TrailingEdgeEndsApartAlongTheChordMeetWithoutAHook) {
    Eigen::MatrixXd symmetric = rows(ma::naca4(0.0, 0.0, 0.12, 41));
    const Eigen::Index nose = symmetric.rows() / 2;
    for (Eigen::Index i = 0; i < symmetric.rows(); ++i) symmetric(i, 1) += (i < nose ? 0.04 : -0.04) * symmetric(i, 0);
    const double y_end = symmetric(symmetric.rows() - 1, 1);
    Eigen::MatrixXd rounded(symmetric.rows() + 2, 2);
    rounded << symmetric, 1.0009, y_end + 0.005, 1.0016, y_end + 0.013;
    const CleanContour c = clean_contour(rounded, true);
    ASSERT_EQ(c.x.size(), rounded.rows() - 1);  // the row at 1.0009 goes
    EXPECT_EXACT(c.x[0], c.x[c.x.size() - 1]);
    EXPECT_NEAR(c.x[0], 1.0008, 1e-12);
    EXPECT_LE(c.x.maxCoeff(), c.x[0]);

    const char* file = "fx79w470a.dat";
    HALVANE_NEED_AIRFOIL_DATA(file);
    const Eigen::MatrixX2d coords = database::parse_dat(halvane::testing::airfoil_data_dir() / file, true).coordinates;
    const CleanContour f = clean_contour(coords, true);
    EXPECT_LE(f.x.maxCoeff(), f.x[0]);
    // The closing of the 10.8 % base lowers the lift, the known miss of about
    // 0.7 times the gap.
    const double xfoil[] = {-0.2187, 0.398, 1.0129};
    const TheoryResult r =
        moriya_analysis::run(file, coords, {{"method", "prager1937"}, {"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}})
            .result;
    ASSERT_EQ(r.points.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {  // shown or not, the lift is the section's
        const double miss = (value(r.points[k], "CL") - xfoil[k]) / std::max(std::abs(xfoil[k]), 0.5);
        EXPECT_GE(miss, -0.15) << r.points[k].request;
        EXPECT_LE(miss, 0.03) << r.points[k].request;
    }
}

// A section drawn tilted in its file: the angles of attack are from the x
// axis, so the tilted section at alpha is the level one at alpha minus the
// tilt. The panel check of the 1941 mapping took its lift per the x extent,
// the cosine of the tilt short of the chord, and withheld every point from a
// tilt of 10 degrees on.
TEST(MoriyaAnalysisRun, SectionTiltedInItsFileIsTheLevelSectionAtAnotherAngle) {
    const Eigen::MatrixXd coords = naca("4412");
    for (const char* method : {"mapping1941", "fourier1938"}) {
        for (const double tilt : {-15.0, -10.0}) {  // nose up
            SCOPED_TRACE(std::string(method) + " tilted " + std::to_string(tilt));
            const double c = std::cos(tilt * kPi / 180.0), s = std::sin(tilt * kPi / 180.0);
            Eigen::MatrixXd tilted(coords.rows(), 2);
            tilted.col(0) = c * coords.col(0) - s * coords.col(1);
            tilted.col(1) = s * coords.col(0) + c * coords.col(1);
            const Json settings = {{"method", method}, {"chord_mode", "farthest"}, {"alpha_start", 0.0},
                                   {"alpha_end", 8.0}, {"alpha_step", 4.0}};
            const Json level_settings = {{"method", method}, {"chord_mode", "farthest"}, {"alpha_start", -tilt},
                                         {"alpha_end", 8.0 - tilt}, {"alpha_step", 4.0}};
            const TheoryResult r = moriya_analysis::run("", tilted, settings).result;
            const TheoryResult level = moriya_analysis::run("", coords, level_settings).result;
            ASSERT_EQ(r.points.size(), 3u);
            for (size_t k = 0; k < 3; ++k) {
                const TheoryPoint& p = r.points[k];
                const TheoryPoint& q = level.points.at(k);
                ASSERT_TRUE(q.converged) << q.request;
                ASSERT_TRUE(p.converged) << p.request;
                EXPECT_NEAR(value(p, "CL"), value(q, "CL"), 0.005 * std::abs(value(q, "CL"))) << p.request;
                EXPECT_NEAR(value(p, "CM"), value(q, "CM"), 1e-3) << p.request;
            }
        }
    }
}

// A section thinner than the spacing of its contour points: the vortex sheet
// gives no lift at either point count, or lifts differently at twice the
// points, while a plate lifts CL = 2 pi sin(alpha) and a thin symmetric
// section (1 + 0.77 t) times that. A point shown must be near it; the others
// say why they are not shown.
TEST(MoriyaAnalysisRun, VortexSheet1937OnSectionsThinnerThanItsPoints) {
    const double alpha = 4.0;
    // The plate also as one surface only, nose to trailing edge and nine
    // units long: a contour that encloses nothing.
    Eigen::MatrixXd one_surface(10, 2);
    for (int i = 0; i <= 9; ++i) one_surface.row(i) << i, 0.0;
    for (const char* code : {"0000", "0001", "plate"}) {
        SCOPED_TRACE(code);
        const bool plate = std::string(code) == "plate";
        const double t = plate ? 0.0 : std::atoi(code + 2) / 100.0;
        const double exact = 2 * kPi * std::sin(alpha * kPi / 180) * (1 + 0.77 * t);
        const TheoryResult r = moriya_analysis::run(
            code, plate ? one_surface : naca(code, 61),
            {{"method", "prager1937"}, {"alpha_start", alpha}, {"alpha_end", alpha}}).result;
        const TheoryPoint& p = r.points.at(0);
        if (p.converged) {
            EXPECT_NEAR(value(p, "CL"), exact, 0.02 * exact);
        } else {
            EXPECT_TRUE(r.log.find("循環の確認") != std::string::npos || r.log.find("離散化の確認") != std::string::npos)
                << r.log;
        }
    }
    // A section the points resolve keeps its result.
    const TheoryResult thick = moriya_analysis::run(
        "0030", naca("0030", 61), {{"method", "prager1937"}, {"alpha_start", alpha}, {"alpha_end", alpha}}).result;
    EXPECT_TRUE(thick.points.at(0).converged);
    EXPECT_EQ(thick.log.find("循環の確認"), std::string::npos);
}

// On a trailing edge of finite angle (a Kármán–Trefftz section, 20 % thick,
// 18° edge) the lift approaches the exact lift of the map as the contour
// points are doubled, and is within 1 % of it from the default 120 points on;
// the moment, held to twice the points as well, is shown within 0.0015 of the
// exact moment.
TEST(MoriyaAnalysisRun, VortexSheet1937LiftConvergesOnAFiniteAngleEdge) {
    const auto kt = halvane::testing::MappedCircle::karman_trefftz(1.9, {-0.12, 0.06});
    Array x, y;
    kt.contour(4000, x, y);
    const double alphas[] = {0.0, 4.0, 8.0};
    std::vector<double> last(std::size(alphas), INFINITY), first(std::size(alphas));
    for (const int n : {120, 240, 480}) {
        const TheoryResult r = run("", rows({x, y}), {{"method", "prager1937"}, {"contour_points", n},
                                                    {"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}})
                                   .result;
        for (size_t i = 0; i < std::size(alphas); ++i) {
            SCOPED_TRACE(std::to_string(n) + " points, alpha " + std::to_string(alphas[i]));
            const TheoryPoint& p = at_angle(r, alphas[i]);
            EXPECT_TRUE(p.converged);
            const double miss = std::abs(value(p, "CL") / kt.cl(alphas[i] * kPi / 180) - 1);
            EXPECT_LT(miss, 0.01);
            EXPECT_LT(miss, last[i]);
            EXPECT_NEAR(value(p, "CM"), kt.cm_quarter_chord(alphas[i] * kPi / 180), 0.0015);
            if (n == 120) first[i] = miss;
            if (n == 480) {
                EXPECT_LT(miss, 0.5 * first[i]);
            }
            last[i] = miss;
        }
    }
}

// A file whose sheet at the default 120 points lifts within 1 % of twice its
// points while its moment differs from theirs by more than the check's 0.003,
// and lies as far off the section's (the Theodorsen map of the file): MA 409
// at 2 degrees, C_L 0.712 and 0.711, C_m -0.1118 and -0.1150 where the map
// gives -0.1149. The moment, too, is held to twice the points, and the point
// is not shown.
TEST(MoriyaAnalysisRun, VortexSheet1937HoldsItsMomentToTwiceThePoints) {
    HALVANE_NEED_AIRFOIL_DATA("ma409sm.dat");
    struct Case {
        const char* file;
        double alpha;
    };
    for (const Case& c : {Case{"ma409sm.dat", 2.0}}) {
        SCOPED_TRACE(c.file);
        const Eigen::MatrixX2d file =
            halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / c.file).coordinates;
        const Json one = {{"alpha_start", c.alpha}, {"alpha_end", c.alpha}, {"alpha_step", 1.0}, {"want_cp", false}};
        const TheoryPoint mapped =
            halvane::theory_engines::engine("theodorsen")->run_airfoil(c.file, file, one).result.points.at(0);
        ASSERT_TRUE(mapped.converged);
        Json sheet = one;
        sheet["method"] = "prager1937";
        const TheoryResult r = moriya_analysis::run(c.file, file, sheet).result;
        sheet["contour_points"] = 240;
        const TheoryPoint finer = moriya_analysis::run(c.file, file, sheet).result.points.at(0);
        const TheoryPoint& p = r.points.at(0);
        // What makes the case: the lifts agree, the moments do not, and the
        // moment at 120 points is off the section's.
        EXPECT_NEAR(value(finer, "CL"), value(p, "CL"), 0.01 * value(p, "CL"));
        EXPECT_GT(std::abs(value(finer, "CM") - value(p, "CM")), 0.003);
        EXPECT_GT(std::abs(value(mapped, "CM") - value(p, "CM")), 0.003);
        EXPECT_FALSE(p.converged) << value(p, "CM") << " against " << value(mapped, "CM");
        EXPECT_NE(r.log.find("C_m が 2 倍の点数 (240 点)"), std::string::npos) << r.log;
    }
}

// On a cusp the two surfaces lie closer than the point spacing near the
// edge; with the kernel's columns there held to their exact sum the sheet
// agrees with twice its points, and its lift is shown at every angle, within
// 2 % of the exact lift of the map (1.6 % high at 0°, 0.5 % at 8°).
TEST(MoriyaAnalysisRun, VortexSheet1937ShowsACuspNearItsExactLift) {
    const auto cusp = halvane::testing::MappedCircle::cambered_joukowski();
    Array x, y;
    cusp.contour(200, x, y);
    const TheoryResult r = run("", rows({x, y}), {{"method", "prager1937"}, {"alpha_start", 0.0}, {"alpha_end", 8.0},
                                                  {"alpha_step", 4.0}})
                               .result;
    ASSERT_EQ(r.points.size(), 3u);
    for (const double alpha : {0.0, 4.0, 8.0}) {
        const TheoryPoint& p = at_angle(r, alpha);
        EXPECT_TRUE(p.converged) << alpha << "\n" << r.log;
        EXPECT_NEAR(value(p, "CL"), cusp.cl(alpha * kPi / 180), 0.02 * cusp.cl(alpha * kPi / 180)) << alpha;
    }
    EXPECT_EQ(r.log.find("離散化の確認"), std::string::npos) << r.log;
}

// On SC(2)-0712 (a thick aft-loaded edge) the sheet at 120 and at 160 points
// agrees with twice its points while its lift at 0 degrees is 6 % over the
// section's: a point is shown only within 2.5 % (0.025 below a lift of 1) of
// the lift of an independent solution, here the Theodorsen map of the file.
TEST(MoriyaAnalysisRun, VortexSheet1937IsHeldToAnIndependentSolution) {
    HALVANE_NEED_AIRFOIL_DATA("sc20712.dat");
    const Eigen::MatrixX2d file =
        halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / "sc20712.dat").coordinates;
    const Json sweep = {{"alpha_start", 0.0}, {"alpha_end", 8.0}, {"alpha_step", 4.0}, {"want_cp", false}};
    const TheoryRun mapped = halvane::theory_engines::engine("theodorsen")->run_airfoil("sc20712.dat", file, sweep);
    ASSERT_EQ(mapped.result.converged_points().size(), 3u);
    for (const int n : {120, 160}) {
        SCOPED_TRACE(n);
        Json settings = sweep;
        settings["method"] = "prager1937";
        settings["contour_points"] = n;
        const TheoryResult r = moriya_analysis::run("sc20712.dat", file, settings).result;
        ASSERT_EQ(r.points.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const TheoryPoint& p = r.points[i];
            if (!p.converged) continue;
            const double reference = value(mapped.result.points[i], "CL");
            EXPECT_NEAR(value(p, "CL"), reference, 0.025 * std::max(std::abs(reference), 1.0)) << p.request;
        }
        EXPECT_FALSE(r.points[0].converged);
        EXPECT_NE(r.log.find("パネル法の確認: "), std::string::npos) << r.log;
    }
}

TEST(MoriyaAnalysisRun, CancelAndBadInput) {
    const TheoryResult none =
        moriya_analysis::run("NACA 0012", naca("0012"), Json::object(), {}, [] { return true; }).result;
    EXPECT_TRUE(none.aborted);
    EXPECT_TRUE(none.points.empty());
    EXPECT_TRUE(none.log.empty());  // the mapping was cut short at its first report
    int asked = 0;
    const TheoryResult some = moriya_analysis::run("", naca("0012"), {{"method", "prager1937"}}, {},
                                                   [&] { return ++asked > 3; }).result;
    EXPECT_TRUE(some.aborted);
    EXPECT_EQ(some.points.size(), 3u);
    EXPECT_EQ(message_of([] { moriya_analysis::run("", naca("0012"), {{"method", "foo"}}); }), "未知の計算法です: foo");
    EXPECT_EQ(message_of([] { moriya_analysis::run("", naca("0012"), {{"chord_mode", "y"}}); }),
              "chord_mode は 'farthest' または 'x'。");
    EXPECT_EQ(message_of([] { moriya_analysis::run("", Eigen::MatrixXd::Zero(5, 2), Json::object()); }),
              "翼型座標が不足しています（8点以上必要です）");
}

// Cancel during the 1941 mapping stops it at the next report of its passes
// (every fifth): a run cut short has no point to call converged.
TEST(MoriyaAnalysisRun, CancelStopsTheMappingBetweenPasses) {
    halvane::testing::CancelDuringMapping stop{2000, 10};
    const TheoryResult r =
        moriya_analysis::run("NACA 2412", naca("2412"), {{"max_iter", 2000}}, stop.progress(), stop.cancelled())
            .result;
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(r.points.empty());
    EXPECT_EQ(stop.seen, 10);
}

// Cancel once the mapping is done stops its sweep before the next angle: the
// angles reached are kept, in order, and the run says it was cut short.
TEST(MoriyaAnalysisRun, CancelStopsTheSweepOfAMappingBeforeTheNextAngle) {
    for (const char* method : {"mapping1941", "fourier1938"}) {
        SCOPED_TRACE(method);
        int angles = 0;
        const auto progress = [&](int, int, const std::string& text) {
            if (text.find("守屋理論を計算中") != std::string::npos) ++angles;
        };
        const TheoryResult r =
            moriya_analysis::run("NACA 2412", naca("2412"),
                                 {{"method", method}, {"alpha_start", -4.0}, {"alpha_end", 8.0}, {"alpha_step", 2.0}},
                                 progress, [&] { return angles >= 2; })
                .result;
        EXPECT_TRUE(r.aborted);
        ASSERT_EQ(r.points.size(), 2u);
        EXPECT_NEAR(r.points[0].request, -4.0, 1e-12);
        EXPECT_NEAR(r.points[1].request, -2.0, 1e-12);
    }
}

TEST(MoriyaAnalysisRun, MaskedPressureIsStoredAndReadBack) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const Eigen::MatrixXd plate = naca("0000");
    const int64_t airfoil_id = database::save_airfoil(db, "plate", "plate.dat", plate, "test");
    const MoriyaEngine engine;
    const TheoryRun run =
        engine.run_airfoil("plate", plate, {{"method", "fourier1938"}, {"alpha_start", 0.0}, {"alpha_end", 0.0}});
    const Table& cp = *run.result.points.at(0).cp;
    ASSERT_TRUE(cp.col(2).array().isNaN().any());  // the metric vanishes at both edges
    const int64_t run_id = database::save_analysis(db, airfoil_id, run.settings, &run.result, run.engine_file, "",
                                                   engine.solver_name(), engine.solver_version());
    const auto [record, points] = database::get_analysis_run(db, run_id);
    const auto back = database::get_point_cp(db, points.at(0).id);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->rows(), cp.rows());
    for (Eigen::Index i = 0; i < cp.rows(); ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE((std::isnan(cp(i, j)) && std::isnan((*back)(i, j))) || cp(i, j) == (*back)(i, j)) << i;
    EXPECT_EQ(record->solver_name, "Moriya-1941");
}
