// Lippisch's span loading: the closed forms of a wing of constant xi, the
// paper's worked example (Tables IV and VI), the elliptic wing against
// lifting-line theory, agreement with Sivells-Neely, and the adapter's
// bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "wing/lippisch.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/sivells_lifting_line.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using namespace halvane::wing::lippisch;
using halvane::testing::elliptic_wing;
using halvane::testing::flat;
using std::numbers::pi;

namespace {

Wing constant_xi(double xi, double n = 720) {
    Eigen::VectorXd y(2), v(2);
    y << 0.0, 1.0;
    v << xi, xi;
    return Wing::from_xi(y, v, 0.89, n);
}

}  // namespace

TEST(LippischGrid, AngleGridAndCountChecks) {
    const Grid g(8.9);
    EXPECT_EQ(g.n(), 8);
    EXPECT_EXACT(g.phi()[8], pi);
    EXPECT_EXACT(g.y()[0], -1.0);
    EXPECT_EXACT(g.y()[8], 1.0);
    for (double n : {7.9, 0.0, -3.0}) {
        try {
            Grid bad(n);
            FAIL() << n;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "n zu klein");
        }
    }
    // A finer grid is refused before its arrays are made, not clamped to
    // one that holds gigabytes.
    EXPECT_EQ(Grid(MAX_GRID_INTERVALS).n(), MAX_GRID_INTERVALS);
    for (double n : {MAX_GRID_INTERVALS + 0.5, MAX_GRID_INTERVALS + 1.0, 2.5e5}) {
        try {
            Grid bad(n);
            FAIL() << n;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "n zu gross (hoechstens 100000)");
        }
    }
    // integrate_half of an odd grid leaves out the centre strip.
    const Grid odd(9);
    const Eigen::VectorXd ones = Eigen::VectorXd::Ones(10);
    EXPECT_NEAR(odd.integrate_half(ones), 1.0 - odd.y()[5], 1e-15);
    EXPECT_NEAR(Grid(10).integrate_half(Eigen::VectorXd::Ones(11)), 1.0, 1e-15);
    EXPECT_THROW(Wing(Eigen::VectorXd::LinSpaced(2, 0, 1), std::nullopt), InvalidValue);
    // A negative chord, xi or efficiency is refused, not solved into a
    // negative area (F = -0.25 for chords 1, -1, 0.5 at y = 0, 0.5, 1).
    const Eigen::VectorXd y = Eigen::Vector3d(0.0, 0.5, 1.0);
    const Eigen::VectorXd bad_values = Eigen::Vector3d(1.0, -1.0, 0.5);
    const Eigen::VectorXd good_values = Eigen::Vector3d(1.0, 0.8, 0.5);
    struct Case {
        std::function<Wing()> make;
        const char* message;
    };
    for (const Case& c : {Case{[&] { return Wing::from_chord(y, bad_values); }, "chord darf nicht negativ sein"},
                          Case{[&] { return Wing::from_xi(y, bad_values); }, "xi darf nicht negativ sein"},
                          Case{[&] { return Wing::from_chord(y, good_values, -0.89); }, "eta darf nicht negativ sein"}}) {
        try {
            c.make();
            ADD_FAILURE() << c.message;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_GT(Wing::from_chord(y, good_values).area(), 0.0);
}

// Every distribution takes at most MAX_STAGES stages; one more is refused
// before the first stage is made (the work grows with the square of the
// count).
TEST(Lippisch, StageCountBounded) {
    const Wing w = constant_xi(0.5, 8);
    const Eigen::VectorXd y = Eigen::Vector2d(0.0, 1.0);
    const Eigen::VectorXd values = Eigen::Vector2d(0.1, 0.1);
    struct Case {
        const char* name;
        std::function<size_t(int)> stages_made;
    };
    const Case cases[] = {
        {"normal", [&](int k) { return normal_distribution(w, k).stages.size(); }},
        {"null", [&](int k) { return null_distribution(w, y, values, k).stages.size(); }},
        {"roll", [&](int k) { return normal_roll_distribution(w, k).stages.size(); }},
        {"aileron", [&](int k) { return aileron_distribution(w, y, values, 10.0, k).stages.size(); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stages_made(MAX_STAGES), static_cast<size_t>(MAX_STAGES)) << c.name;
        try {
            c.stages_made(MAX_STAGES + 1);
            ADD_FAILURE() << c.name;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "zu viele Stufen (hoechstens 100)") << c.name;
        }
    }
}

TEST(Lippisch, ConstantXiHasClosedForms) {
    for (double xi : {0.3, 0.6}) {
        const Wing w = constant_xi(xi);
        const SeriesResult r = normal_distribution(w);
        EXPECT_NEAR(*r.alpha_m_over_a1, xi + 0.125, 1e-5) << xi;
        EXPECT_LT((r.final() - w.grid().sin()).cwiseAbs().maxCoeff(), 1e-5) << xi;
        const RollResult roll = normal_roll_distribution(w);
        EXPECT_NEAR(*roll.roll_angle_over_a2, -2.0 * xi - 0.5, 1e-4) << xi;
        const Eigen::VectorXd sin2 = (2.0 * w.grid().phi()).array().sin().matrix();
        EXPECT_LT((roll.final() - sin2).cwiseAbs().maxCoeff(), 1e-4) << xi;
    }
    // The rolling moment of sin 2 phi is -pi/4.
    const Grid g(720);
    RollResult roll{g, {(2.0 * g.phi()).array().sin().matrix()}, {}, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, "roll"};
    EXPECT_NEAR(roll.rolling_moment(), -pi / 4.0, 1e-5);
    // Harmonic analysis recovers the sine coefficients.
    const Eigen::VectorXd f = (g.phi().array().sin() + 0.2 * (3.0 * g.phi().array()).sin()).matrix();
    const Coefficients c = harmonic_analysis(f, g.phi(), {1, 3, 5});
    EXPECT_NEAR(c.at(1), 1.0, 1e-9);
    EXPECT_NEAR(c.at(3), 0.2, 1e-9);
    EXPECT_NEAR(c.at(5), 0.0, 1e-9);
    EXPECT_THROW(combine({}), InvalidValue);
}

TEST(Lippisch, WorkedExampleMatchesTheTables) {
    const Wing w = example_wing();
    EXPECT_NEAR(w.area(), 0.4873, 5e-5);
    const auto [mean, variants] = alpha_m_over_a1(w, {1, 2, 3});
    EXPECT_NEAR(mean, 0.6995, 5e-4);
    const SeriesResult r = normal_distribution(w, 4);
    const Eigen::VectorXd ys = vector_of(EXAMPLE_Y);
    const double table_4[13][2] = {{0.3171, 0.3166}, {0.3165, 0.3153}, {0.3146, 0.3113}, {0.2979, 0.2973},
                                   {0.2796, 0.2808}, {0.2596, 0.2618}, {0.2378, 0.2403}, {0.2135, 0.216},
                                   {0.1861, 0.187},  {0.1498, 0.1466}, {0.1118, 0.1089}, {0.0811, 0.079},
                                   {0.0, 0.0}};
    const Eigen::VectorXd t1 = w.grid().at(r.scaled(1.0, w, 1, EXAMPLE_AREA).first, ys);
    const Eigen::VectorXd t4 = w.grid().at(r.scaled(1.0, w, 4, EXAMPLE_AREA).first, ys);
    for (int i = 0; i < 13; ++i) {
        EXPECT_NEAR(t1[i], table_4[i][0], 1.5e-3) << ys[i];
        EXPECT_NEAR(t4[i], table_4[i][1], 1.5e-3) << ys[i];
    }
    EXPECT_TRUE(std::isnan(r.scaled(1.0, w, 4).second[w.grid().n()]));

    const RollResult aileron = aileron_distribution(w, vector_of(EXAMPLE_EPS_Y), vector_of(EXAMPLE_EPS), std::nullopt, 4);
    EXPECT_NEAR(*aileron.alpha_qm_over_y, 0.75, 0.01);
    const double table_6[13][2] = {{0.75, 0.0},      {0.75, 0.0707},    {0.75, 0.1404},    {0.75, 0.2},
                                   {-0.45, -0.1506}, {-0.266, -0.1035}, {-0.1433, -0.0613}, {-0.0657, -0.0295},
                                   {-0.0138, -0.0061}, {0.0167, 0.0066}, {-0.0322, -0.01},  {-0.1218, -0.0282},
                                   {-0.25, 0.0}};
    Eigen::VectorXd ys6 = ys;
    ys6[4] = 0.405;
    const Eigen::VectorXd dq = w.grid().at(*aileron.delta_q_over_y, ys6);
    const Eigen::VectorXd s1 = w.grid().at(aileron.stage(1), ys6);
    for (int i = 0; i < 13; ++i) {
        // The paper reads eps/y at 0.405 as 0.48/0.40.
        EXPECT_NEAR(dq[i], table_6[i][0], i == 4 ? 0.02 : 0.01) << ys6[i];
        EXPECT_NEAR(s1[i], table_6[i][1], 0.01) << ys6[i];
    }
    const RollResult roll = normal_roll_distribution(w, 3);
    EXPECT_NEAR(*roll.roll_angle_over_a2, -1.6412, 0.01);
}

// A twist or aileron table read from a file may run from the tip inwards:
// the same stations in either order give the same distribution, a jump (a
// station listed twice) included.
TEST(Lippisch, StationTablesInEitherOrder) {
    const Wing w = example_wing();
    auto reversed = [](const Eigen::VectorXd& v) { return Eigen::VectorXd(v.reverse()); };
    const Eigen::VectorXd half = vector_of({0.0, 0.3, 0.7, 1.0});
    const Eigen::VectorXd washout = vector_of({0.0, -0.01, -0.035, -0.07});
    const Eigen::VectorXd whole = vector_of({-1.0, -0.5, 0.0, 0.5, 1.0});
    const Eigen::VectorXd skew = vector_of({-0.07, -0.02, 0.0, -0.01, -0.05});
    for (const auto& [y, twist] : {std::pair{half, washout}, std::pair{whole, skew}}) {
        const SeriesResult a = null_distribution(w, y, twist);
        const SeriesResult b = null_distribution(w, reversed(y), reversed(twist));
        EXPECT_NEAR(*b.epsilon, *a.epsilon, 1e-12);
        EXPECT_LT((b.stages.back() - a.stages.back()).cwiseAbs().maxCoeff(), 1e-12);
    }
    const Eigen::VectorXd eps_y = vector_of(EXAMPLE_EPS_Y), eps = vector_of(EXAMPLE_EPS);
    const RollResult a = aileron_distribution(w, eps_y, eps, std::nullopt, 4);
    const RollResult b = aileron_distribution(w, reversed(eps_y), reversed(eps), std::nullopt, 4);
    EXPECT_NEAR(*b.alpha_qm_over_y, *a.alpha_qm_over_y, 1e-12);
    EXPECT_LT((b.stage(1) - a.stage(1)).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(Lippisch, EllipticWingMeetsLiftingLineTheory) {
    const aircraft::AircraftSpec wing = flat(elliptic_wing(8.0));
    LippischSettings s;
    s.alpha_deg = 4.0;
    const LippischResult r = analyze_lippisch(wing, s);
    const double a = s.lift_slope_per_rad;
    const double expected = a * radians(4.0) / (1.0 + a / (pi * r.aspect_ratio));
    EXPECT_NEAR(r.cl / expected, 1.0, 0.005);
    EXPECT_NEAR(r.efficiency, 1.0, 0.005);
    EXPECT_NEAR(r.lift_residual, 0.0, 1e-3 * 0.5 * pi * r.cl);
}

TEST(Lippisch, AgreesWithSivellsOnTheDefaultTaper) {
    const aircraft::AircraftSpec glider = flat(aircraft::AircraftSpec{});
    LippischSettings ls;
    ls.alpha_deg = 5.0;
    const LippischResult l = analyze_lippisch(glider, ls);
    SivellsSettings ss;
    ss.alpha_deg = 5.0;
    ss.station_count = 40;
    ss.zero_lift_deg = 0.0;
    ss.lift_curve_slope = ls.lift_slope_per_rad;
    const SivellsResult s = analyze_sivells(glider, ss);
    EXPECT_NEAR(l.cl / s.cl, 1.0, 0.005);
}

TEST(Lippisch, AdapterBoundsAndShape) {
    const aircraft::AircraftSpec glider;
    const LippischResult r = analyze_lippisch(glider);
    ASSERT_EQ(r.y.size(), 721);
    EXPECT_EQ(r.stage_loadings.size(), 4u);
    EXPECT_EXACT(r.stage_loadings.back(), r.loading);
    EXPECT_EQ(r.harmonic_orders.size(), 19u);
    EXPECT_DOUBLE_EQ(r.y[0], -0.5 * glider.span_m);
    EXPECT_EXACT(r.eta[0], 1.0);
    EXPECT_EXACT(r.eta[720], 1.0);
    EXPECT_EXACT(r.induced_angle_deg[0], r.induced_angle_deg[1]);
    EXPECT_EXACT(r.induced_angle_deg[720], r.induced_angle_deg[719]);
    EXPECT_LE(r.efficiency, 1.0 + 1e-3);

    LippischSettings s;
    s.stages = 0;
    s.grid_points = 50;
    s.harmonics = 20;
    s.lift_slope_per_rad = 0.0;
    const LippischResult bounded = analyze_lippisch(glider, s);
    EXPECT_EQ(bounded.stage_loadings.size(), 1u);
    EXPECT_EQ(bounded.y.size(), 121);
    EXPECT_EQ(bounded.harmonic_orders.size(), 21u);
    s.stages = 12;
    s.grid_points = 10000;
    s.harmonics = 2;
    const LippischResult upper = analyze_lippisch(glider, s);
    EXPECT_EQ(upper.stage_loadings.size(), 8u);
    EXPECT_EQ(upper.y.size(), 2401);
    EXPECT_EQ(upper.harmonic_orders.size(), 5u);

    // cl is independent of the dynamic pressure; the loads scale with it.
    LippischSettings fast;
    fast.speed_mps = 24.0;
    const LippischResult f = analyze_lippisch(glider, fast);
    EXPECT_NEAR(f.cl, r.cl, 1e-12);
    EXPECT_NEAR(f.lift_n, 4.0 * r.lift_n, 1e-9 * f.lift_n);

    // No twist: no null part.
    aircraft::AircraftSpec untwisted = glider;
    untwisted.twist_deg = 0.0;
    EXPECT_EXACT(analyze_lippisch(untwisted).twist_zero_direction_deg, 0.0);
}
