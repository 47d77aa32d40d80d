// The piecewise half-wing of both Weissinger methods and the linear
// Weissinger method: wing queries, break stations from the airframe, the
// horseshoe lattice and the analysis checked against lifting-line theory
// and published slopes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "support/test_support.h"
#include "wing/span_loading_fixtures.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::elliptic_wing;
using halvane::testing::error_message;
using halvane::testing::rectangular_wing;
using halvane::testing::tapered_wing;
using std::numbers::pi;
namespace ll = weissinger_lifting_line;
namespace lm = weissinger_l_method;

namespace {

// The wing of (y, chord, x_quarter) = (0, 1, 0.25), (2, 1, 0.25), (5, 0.5, 3.25).
lm::PiecewiseWing example_wing() {
    return lm::PiecewiseWing({{5, 0.5, 3.25}, {0, 1.0, 0.25}, {2, 1.0, 0.25}});
}

// Helmbold's lift slope of an unswept wing, per radian.
double helmbold(double ar) { return 2 * pi * ar / (2 + std::sqrt(ar * ar + 4)); }

}  // namespace

TEST(PiecewiseWing, QueriesOfAThreeStationWing) {
    const lm::PiecewiseWing w = example_wing();
    EXPECT_EXACT(w.semispan(), 5.0);
    EXPECT_EXACT(w.span(), 10.0);
    EXPECT_DOUBLE_EQ(w.area(), 8.5);
    EXPECT_DOUBLE_EQ(w.aspect_ratio(), 100.0 / 8.5);
    EXPECT_DOUBLE_EQ(w.mean_aerodynamic_chord(), 15.0 / 17.0);
    EXPECT_EXACT(w.stations()[0].x_le(), 0.0);
    EXPECT_EXACT(w.stations()[2].x_le(), 3.125);
    Eigen::VectorXd expected(5);
    expected << -5, -2, 0, 2, 5;
    EXPECT_EXACT(w.breaks(), expected);

    Eigen::VectorXd at(4);
    at << 3.5, -3.5, 2.0, 7.0;
    const weissinger::Sections s = w.evaluate(at);
    EXPECT_DOUBLE_EQ(s.chord[0], 0.75);
    EXPECT_DOUBLE_EQ(s.chord[1], 0.75);
    EXPECT_DOUBLE_EQ(s.reference[1], 1.75);
    EXPECT_EXACT(s.chord[2], 1.0);
    EXPECT_EXACT(s.reference[3], 3.25);

    for (auto [y, sweep] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {2.0, 45.0}, {-2.0, 45.0}, {5.0, 45.0}, {7.0, 45.0}}) {
        EXPECT_NEAR(w.local_quarter_chord_sweep_deg(y), sweep, 1e-12) << y;
    }
    EXPECT_NEAR(w.equivalent_quarter_chord_sweep_deg(), degrees(std::atan2(3.0, 5.0)), 1e-12);

    // The linear module's wing of the same stations, referenced at the leading edge.
    const ll::PiecewiseWing linear({{0, 1.0, 0.0}, {2, 1.0, 0.0}, {5, 0.5, 3.125}});
    EXPECT_NEAR(linear.mean_aerodynamic_chord(), w.mean_aerodynamic_chord(), 1e-15);
    EXPECT_DOUBLE_EQ(linear.evaluate(at).x_quarter[0], 1.75);
}

TEST(PiecewiseWing, RefusesUnusableBreaks) {
    using S = lm::WingStation;
    const std::vector<std::pair<std::vector<S>, const char*>> cases{
        {{{0, 1}}, weissinger::TOO_FEW_BREAKS},
        {{{2e-12, 1}, {5, 1}}, weissinger::ROOT_NOT_FIRST},
        {{{0, 1}, {2, 1}, {2, 0.5}}, weissinger::BREAKS_NOT_INCREASING},
        {{{0, 1}, {5, 0}}, weissinger::CHORD_NOT_POSITIVE},
    };
    for (const auto& [stations, message] : cases) {
        EXPECT_EQ(error_message<InvalidValue>([&] { lm::PiecewiseWing w(stations); }), message);
    }
    EXPECT_EXACT(lm::PiecewiseWing({{1e-13, 1}, {5, 1}}).stations()[0].y, 1e-13);
}

TEST(StationsFromAirframe, BreaksSweepAndTwist) {
    aircraft::AircraftSpec a;  // 13.4 m, chords 1.35 and 0.55, quarter-chord sweep 2°, twist -2.5°
    const lm::PiecewiseWing l = lm::stations_from_airframe(a);
    ASSERT_EQ(l.stations().size(), 2u);
    EXPECT_EXACT(l.stations()[1].y, 6.7);
    EXPECT_EXACT(l.stations()[1].twist_deg, -2.5);
    // The sections' zero-lift angle, the built-in section's -2f, not the
    // wing's flight_alpha0_deg (-3°).
    EXPECT_NEAR(l.stations()[1].alpha0_deg, -0.05 * 180.0 / std::numbers::pi, 1e-12);
    EXPECT_NEAR(l.equivalent_quarter_chord_sweep_deg(), 2.0, 1e-12);
    EXPECT_EXACT(l.stations()[0].x_le(), 0.0);
    const ll::PiecewiseWing w = ll::stations_from_airframe(a, 0.0, 5.0);
    EXPECT_NEAR(w.stations()[1].x_le, 6.7 * std::tan(radians(2.0)) + 0.25 * (1.35 - 0.55), 1e-12);
    EXPECT_EXACT(w.stations()[1].alpha0_deg, 0.0);
    EXPECT_EXACT(w.stations()[0].cl_alpha, 5.0);

    aircraft::AircraftSpec staged = tapered_wing(10.0, 1.2, 0.4);
    staged.twist_deg = -2.5;
    staged.set_planform_sections({{0.0, 1.2, 0}, {0.55, 1.0, 0}, {1.0, 0.4, 0}});
    EXPECT_DOUBLE_EQ(ll::stations_from_airframe(staged).stations()[1].twist_deg, -1.375);
    EXPECT_NEAR(ll::stations_from_airframe(staged).stations()[1].x_le, 0.25 * (1.2 - 1.0), 1e-15);

    aircraft::AircraftSpec negative = tapered_wing(-10.0, 1.0, 1.0);
    EXPECT_EQ(error_message<InvalidValue>([&] { ll::analyze(negative); }), weissinger::ROOT_NOT_FIRST);
}

TEST(Weissinger, PanelLayoutAndInfluenceMatrix) {
    auto wing = std::make_shared<const ll::PiecewiseWing>(ll::stations_from_airframe(tapered_wing(10.0, 1.0, 0.5)));
    const ll::Weissinger solver(wing);
    ASSERT_EQ(solver.n_panels(), 62);
    EXPECT_EQ((solver.y_mid().array() < 0.0).count(), 31);
    EXPECT_TRUE((solver.matrix().diagonal().array() < 0.0).all());
    EXPECT_TRUE(((solver.control().col(0) - solver.quarter().col(0)) - 0.5 * solver.chord()).isZero(1e-14));
    const ll::Weissinger::Solution s = solver.solve(4.0, 10.0);
    EXPECT_TRUE((s.gamma.array() > 0.0).all());
    EXPECT_LT(s.residual, 1e-12);
    const ll::Weissinger::Solution again = solver.solve(4.0, 10.0);
    EXPECT_EXACT(again.gamma, s.gamma);

    const ll::Weissinger uniform(wing, 20, "UNIFORM");
    const Eigen::VectorXd right = uniform.dy().tail(10);
    EXPECT_TRUE(right.isApprox(Eigen::VectorXd::Constant(10, 0.5), 1e-12));

    // Fewer panels than segments: one per segment.
    auto staged = std::make_shared<const ll::PiecewiseWing>(
        std::vector<ll::WingStation>{{0, 1.0}, {2, 1.0}, {5, 0.5}});
    EXPECT_EQ(ll::Weissinger(staged, 1).n_panels(), 4);
}

// A symmetric wing carries a mirror-image loading at every panel count the
// windows allow, in both horseshoe solutions: an odd count is laid out as
// the next even one, and a wing whose mirrored segments tie for the last
// panels gives them to both halves alike.
TEST(Weissinger, SymmetricWingsCarryMirrorImageLoadingsAtEveryCount) {
    aircraft::AircraftSpec staged = tapered_wing(16.0, 1.2, 0.6);
    staged.set_planform_sections({{0.0, 1.2, 0}, {0.5, 1.0, 0}, {1.0, 0.6, 0}});
    aircraft::AircraftSpec swept = tapered_wing(10.0, 1.5, 0.6);
    swept.sweep_deg = 25.0;
    swept.twist_deg = -3.0;
    for (const auto& [name, wing] : {std::pair{"tapered", tapered_wing(10.0, 1.0, 0.5)}, {"staged", staged},
                                     {"swept", swept}}) {
        for (int n : {8, 9, 61, 62, 201}) {
            ll::WeissingerSettings s;
            s.n_panels = n;
            const auto r = ll::analyze(wing, s);
            lm::WeissingerLSettings biot;
            biot.mode = lm::BIOT;
            biot.n_panels = n;
            const auto b = lm::analyze(wing, biot);
            const Eigen::Index count = r->y.size();
            ASSERT_EQ(count, n + n % 2) << name << " " << n;
            ASSERT_EQ(b->y.size(), count) << name << " " << n;
            const double peak = r->gamma.cwiseAbs().maxCoeff();
            for (Eigen::Index k = 0; k < count / 2; ++k) {
                EXPECT_NEAR(r->y[k], -r->y[count - 1 - k], 1e-12) << name << " " << n << " " << k;
                EXPECT_NEAR(r->gamma[k], r->gamma[count - 1 - k], 1e-12 * peak) << name << " " << n << " " << k;
                EXPECT_NEAR(b->gamma[k], b->gamma[count - 1 - k], 1e-12 * peak) << name << " " << n << " " << k;
            }
        }
    }
}

TEST(Weissinger, SingularSystemIsAnErrorNotNan) {
    EXPECT_THROW(weissinger::InfluenceSystem(Eigen::MatrixXd::Zero(3, 3)).solve(Eigen::VectorXd::Ones(3)),
                 SingularSystem);
}

TEST(WeissingerAnalysis, EllipticPlanformMatchesLiftingLineTheory) {
    ll::WeissingerSettings s;
    s.n_panels = 121;
    s.alpha_deg = 4.0;
    double previous_gap = 1.0;
    for (double ar : {6.0, 10.0, 20.0}) {
        const auto r = ll::analyze(elliptic_wing(ar), s);
        EXPECT_NEAR(r->span_efficiency, 1.0, 0.005) << ar;
        const double gap = 1.0 - r->cl_alpha / helmbold(r->aspect_ratio);
        EXPECT_GE(gap, -0.005) << ar;
        EXPECT_LE(gap, 0.04) << ar;
        EXPECT_LT(gap, previous_gap);
        previous_gap = gap;
        if (ar == 20.0) {
            EXPECT_NEAR(r->cl_alpha / (2 * pi / (1 + 2 / r->aspect_ratio)), 1.0, 0.015);
        }
        // The induced angle of elliptic loading is CL/(π AR) everywhere (the
        // loading departs a little from the ellipse at low aspect ratio).
        const double uniform = degrees(r->cl / (pi * r->aspect_ratio));
        for (Eigen::Index k = 0; k < r->y.size(); ++k) {
            if (std::abs(r->y[k]) < 4.0) {
                EXPECT_NEAR(r->alpha_induced_deg[k] / uniform, 1.0, 0.06) << k;
            }
        }
    }
}

TEST(WeissingerAnalysis, ConvergesUnderRefinementToTheLatticeSlope) {
    const aircraft::AircraftSpec glider;
    ll::WeissingerSettings s;
    const double cl_61 = ll::analyze(glider, s)->cl;
    s.n_panels = 201;
    EXPECT_NEAR(cl_61 / ll::analyze(glider, s)->cl, 1.0, 0.005);
    for (auto [ar, lattice] : {std::pair{6.0, 4.25}, {10.0, 4.87}}) {
        EXPECT_NEAR(ll::analyze(rectangular_wing(ar), s)->cl_alpha / lattice, 1.0, 0.02) << ar;
    }
}

TEST(WeissingerAnalysis, LinearInAlphaWithNanAtZeroLift) {
    aircraft::AircraftSpec a = tapered_wing(12.0, 1.2, 0.6, 5.0);
    a.camber = 0.035;
    a.flight_alpha0_deg = -2.0;  // the wing's; the sections' is the built-in section's
    const double sections = -0.07 * 180.0 / std::numbers::pi;
    ll::WeissingerSettings s;
    s.alpha_deg = 0.0;
    const auto r0 = ll::analyze(a, s);
    s.alpha_deg = 6.0;
    const auto r6 = ll::analyze(a, s);
    EXPECT_NEAR(r6->cl_alpha, r0->cl_alpha, 1e-12 * r0->cl_alpha);
    EXPECT_NEAR(r0->cl, r6->cl_zero, 1e-12);
    EXPECT_NEAR(r6->alpha_zero_deg, sections, 1e-10);
    EXPECT_NEAR(r6->lift, 0.5 * 1.225 * 144.0 * r6->area * r6->cl, 1e-9 * r6->lift);
    EXPECT_NEAR(r6->induced_drag / (0.5 * 1.225 * 144.0 * r6->area), r6->cdi, 1e-15);
    EXPECT_TRUE((r6->ccl * 12.0 / 2.0).isApprox(r6->gamma, 1e-14));
    EXPECT_TRUE((r6->x_control - r6->x_quarter).isApprox(0.5 * r6->chord, 1e-14));

    s.alpha_deg = sections;
    const auto zero = ll::analyze(a, s);
    EXPECT_NEAR(zero->gamma.cwiseAbs().maxCoeff(), 0.0, 1e-14);
    EXPECT_TRUE(std::isnan(zero->span_efficiency));
    EXPECT_TRUE(std::isnan(zero->center_of_pressure));
    EXPECT_NEAR(zero->alpha_zero_deg, sections, 1e-10);

    // Unswept, untwisted, symmetric sections: downwash everywhere, effective
    // angles below the geometric ones.
    aircraft::AircraftSpec symmetric = tapered_wing(12.0, 1.2, 0.6);
    symmetric.camber = 0.0;
    const auto plain = ll::analyze(symmetric);
    EXPECT_TRUE((plain->alpha_induced_deg.array() > 0.0).all());
    EXPECT_TRUE((plain->alpha_effective_deg.array() < 3.0).all());
}

TEST(WeissingerAnalysis, FiniteSlopeFollowsHelmbold) {
    aircraft::AircraftSpec a = tapered_wing(12.0, 1.2, 0.6);
    a.twist_deg = -2.0;
    ll::WeissingerSettings s;
    const auto plain = ll::analyze(a, s);
    s.finite_slope = true;
    EXPECT_EXACT(ll::analyze(a, s)->gamma, plain->gamma);
    s.lift_curve_slope = 5.5;
    const auto sloped = ll::analyze(a, s);
    EXPECT_LT(sloped->residual_norm, 1e-10);
    EXPECT_TRUE((sloped->x_control - sloped->x_quarter).isApprox(5.5 / (4 * pi) * sloped->chord, 1e-12));
    s.finite_slope = false;
    EXPECT_EXACT(ll::analyze(a, s)->gamma, plain->gamma);
    for (double bad : {0.0, -1.0}) {
        s.finite_slope = true;
        s.lift_curve_slope = bad;
        EXPECT_EQ(error_message<InvalidValue>([&] { ll::analyze(a, s); }), ll::SLOPE_NOT_POSITIVE) << bad;
    }

    // A section slope a0 changes the wing's lift by Helmbold's ratio,
    // a0 A / (sqrt(A² + (a0/π)²) + a0/π) against the same at 2π; scaling the
    // circulation by a0/2π instead gave 3.9 % less lift at A = 6.
    auto helmbold_at = [](double a0, double ar) {
        return a0 * ar / (std::sqrt(ar * ar + std::pow(a0 / pi, 2)) + a0 / pi);
    };
    ll::WeissingerSettings e;
    e.n_panels = 121;
    e.alpha_deg = 4.0;
    e.finite_slope = true;
    for (double ar : {6.0, 12.0}) {
        const aircraft::AircraftSpec wing = elliptic_wing(ar);
        const double thin = ll::analyze(wing, e)->cl;
        e.lift_curve_slope = 5.5;
        const double cl = ll::analyze(wing, e)->cl;
        e.lift_curve_slope = 2 * pi;
        EXPECT_NEAR((cl / thin) / (helmbold_at(5.5, ar) / helmbold_at(2 * pi, ar)), 1.0, 0.005) << ar;
    }
}

TEST(WeissingerAnalysis, ProgressStopsAndBadInput) {
    const aircraft::AircraftSpec a = tapered_wing(10.0, 1.0, 0.5);
    std::vector<std::pair<double, std::string>> seen;
    auto progress = [&](double v, const std::string& m) { seen.emplace_back(v, m); };
    ll::analyze(a, {}, progress);
    const std::vector<std::pair<double, std::string>> expected{
        {10, "c/4 線の馬蹄渦と 3c/4 線の選点を配置中…"},
        {25, "影響係数を計算中…（62 パネル）"},
        {65, "連立方程式を解いています…"},
        {82, "揚力・誘導抗力・分布をまとめています…"}};
    EXPECT_EXACT(seen, expected);

    for (size_t stop_after : {1u, 2u}) {
        seen.clear();
        auto cancel = [&] { return seen.size() >= stop_after; };
        EXPECT_EQ(error_message<Cancelled>([&] { ll::analyze(a, {}, progress, cancel); }), ll::STOP_TEXT);
        EXPECT_EQ(seen.size(), stop_after);
    }
    seen.clear();
    auto late = [&] { return false; };
    EXPECT_EQ(ll::analyze(a, {}, progress, late)->panels, 62);

    for (auto [speed, rho] : {std::pair{0.0, 1.225}, {-1.0, 1.225}, {NAN, 1.225}, {12.0, 0.0}, {12.0, INFINITY}}) {
        ll::WeissingerSettings s;
        s.speed = speed;
        s.rho = rho;
        EXPECT_THROW(ll::analyze(a, s), InvalidValue) << speed << " " << rho;
    }
    // Trailing legs of no length or of NaN were dropped by the velocities
    // (so are legs whose squared length overflows): the run came back with
    // CL 0.55 and e 0.25 in place of 0.46 and 0.96. A count near the top of
    // int overflowed while it was made even, and a huge one would run for
    // hours. Refused by name before the matrix is built.
    struct Bad {
        int panels;
        double wake;
        const char* field;
    };
    for (const Bad& bad : {Bad{62, 0.0, "後流長"}, Bad{62, -100.0, "後流長"}, Bad{62, NAN, "後流長"},
                           Bad{62, INFINITY, "後流長"}, Bad{62, 2e6, "後流長"}, Bad{2001, 100.0, "馬蹄渦"},
                           Bad{2147483647, 100.0, "馬蹄渦"}}) {
        ll::WeissingerSettings s;
        s.n_panels = bad.panels;
        s.wake_length_spans = bad.wake;
        seen.clear();
        const std::string refused = error_message<InvalidValue>([&] { ll::analyze(a, s, progress); });
        EXPECT_NE(refused.find(std::string("線形Weissinger解析の ") + bad.field + " の値"), std::string::npos) << refused;
        EXPECT_FALSE(contains_japanese(english_form(refused))) << english_form(refused);
        EXPECT_EQ(seen.size(), 1u) << refused;
    }
    // More planform segments than the lattice may hold.
    std::vector<ll::WingStation> many;
    for (int i = 0; i <= 1001; ++i) many.push_back({0.01 * i, 1.0});
    const auto crowded = std::make_shared<const ll::PiecewiseWing>(many);
    EXPECT_NE(error_message<InvalidValue>([&] { ll::Weissinger(crowded, 62); }).find("2002"), std::string::npos);

    // Two breaks 5e-8 m apart made a panel whose own trailing legs fell
    // inside the velocity core at its collocation point: its circulation came
    // out 1.7e4 m²/s and e 0.0000 as a result. 5e-6 m apart they still give
    // the wing without the extra break.
    auto doubled_break = [](double gap) {
        aircraft::AircraftSpec w;
        w.span_m = 10.0;
        w.sweep_deg = 0.0;
        w.planform_json = "[[0,1.0,0],[0.5,0.8,0],[" + format_repr(0.5 + gap) + ",0.8,0],[1,0.5,0]]";
        return w;
    };
    aircraft::AircraftSpec plain = doubled_break(0.0);
    plain.planform_json = "[[0,1.0,0],[0.5,0.8,0],[1,0.5,0]]";
    const double e = ll::analyze(plain)->span_efficiency;
    EXPECT_NEAR(ll::analyze(doubled_break(1e-6))->span_efficiency, e, 1e-3);
    const std::string narrow = error_message<InvalidValue>([&] { ll::analyze(doubled_break(1e-8)); });
    EXPECT_NE(narrow.find("線形Weissinger解析の 馬蹄渦 翼幅方向の幅 [m] の値 5"), std::string::npos) << narrow;
    // The width, a difference of two edges (5.000000014021566e-08 m in full), and the least
    // one, 2 SEGMENT_CORE b, are named rounded.
    EXPECT_NE(narrow.find("の値 5e-08 は使えません（2e-06 以上にしてください）"), std::string::npos) << narrow;
    EXPECT_FALSE(contains_japanese(english_form(narrow))) << english_form(narrow);

    aircraft::AircraftSpec pointed = tapered_wing(10.0, 1.0, 0.0);
    EXPECT_EQ(error_message<InvalidValue>([&] { ll::analyze(pointed); }), weissinger::CHORD_NOT_POSITIVE);
    // At 90° of sweep the horseshoes degenerate: once CL 1.8e29.
    for (double sweep : {90.0, -90.0}) {
        EXPECT_EQ(error_message<InvalidValue>([&] { ll::analyze(rectangular_wing(6.0, sweep)); }),
                  weissinger::SWEEP_NOT_BELOW_90)
            << sweep;
    }
}
