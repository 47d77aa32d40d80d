// The airframe as a quasi-vortex-lattice planform and camber slope: the
// strips over the semispan, the leading edge of the quarter-chord sweep, the camber
// curves of the built-in and catalogue sections, blending and twist, and,
// through the solver, the zero-lift angle of thin-airfoil theory and the
// lift slope of the Warren-12 wing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "support/test_support.h"
#include "wing/qvlm_airframe.h"

using namespace halvane;
using namespace halvane::wing::qvlm;
using halvane::aircraft::AircraftSpec;
using halvane::aircraft::PlanformStation;

namespace {

AircraftSpec wing_of(const std::vector<PlanformStation>& stations, double span = 10.0, double sweep = 0.0) {
    AircraftSpec a;
    a.span_m = span;
    a.sweep_deg = sweep;
    a.twist_deg = 0.0;
    a.wing_airfoil_id = 0;
    a.set_planform_sections(stations);
    return a;
}

std::vector<PlanformStation> at(std::initializer_list<double> etas, double chord = 1.0) {
    std::vector<PlanformStation> out;
    for (double e : etas) out.push_back({e, chord, 0});
    return out;
}

Eigen::VectorXd one(double x) { return Eigen::VectorXd::Constant(1, x); }

}  // namespace

TEST(QvlmPlanformFromAirframe, TheRequestedStripsCoverTheSemispanWhateverTheStations) {
    struct Case {
        std::initializer_list<double> etas;
        double total;
        std::size_t strips;
    };
    const Case cases[] = {
        {{0.0, 1.0}, 24, 24},
        {{0.0, 0.1, 0.2, 1.0}, 8, 8},
        {{0.0, 0.3, 0.6, 1.0}, 2, 2},    // fewer strips than sections
        {{0.0, 0.4, 1.0}, 24.9, 24},     // truncated toward zero
        {{0.0, 1.0}, 0.5, 1},            // at least one
    };
    for (const Case& c : cases) {
        const std::vector<Strip> s = build_strips(planform_from_airframe(wing_of(at(c.etas)), c.total), 3);
        ASSERT_EQ(s.size(), c.strips) << "total " << c.total;
        EXPECT_NEAR(s.front().ya, 0.0, 1e-12);
        EXPECT_NEAR(s.back().yb, 5.0, 1e-12);
        for (std::size_t k = 1; k < s.size(); ++k) EXPECT_NEAR(s[k].ya, s[k - 1].yb, 1e-12);
    }

    // One rectangular wing of aspect ratio 6 described by 1, 12 and 60
    // sections: the same lattice, so the same answer.
    std::vector<double> cl;
    for (int sections : {1, 12, 60}) {
        std::vector<PlanformStation> stations;
        for (int k = 0; k <= sections; ++k) stations.push_back({static_cast<double>(k) / sections, 1.0, 0});
        const Wing3DResult r = solve_wing(planform_from_airframe(wing_of(stations, 6.0), 24), 4, 0.05);
        cl.push_back(r.CL);
        EXPECT_NEAR(r.CL_alpha, 4.2, 0.1) << sections << " sections";
    }
    EXPECT_NEAR(cl[1] / cl[0], 1.0, 1e-9);
    EXPECT_NEAR(cl[2] / cl[0], 1.0, 1e-9);
}

TEST(QvlmPlanformFromAirframe, SectionsCarryTheStationsAndTheQuarterChordSweep) {
    AircraftSpec a = wing_of({{0.0, 2.0, 0}, {0.5, 1.5, 0}, {1.0, 0.5, 0}}, 8.0, 0.0);
    a.label = "試験機";
    Planform pf = planform_from_airframe(a, 20);
    ASSERT_EQ(pf.sections.size(), 2u);
    EXPECT_EQ(pf.name, "試験機");
    EXPECT_DOUBLE_EQ(pf.sections[0].y0, 0.0);
    EXPECT_DOUBLE_EQ(pf.sections[0].y1, 2.0);
    EXPECT_DOUBLE_EQ(pf.sections[1].y1, 4.0);
    EXPECT_DOUBLE_EQ(pf.sections[1].c0, 1.5);
    EXPECT_DOUBLE_EQ(pf.sections[1].c1, 0.5);
    // Unswept quarter-chord line: the leading edge moves aft by a quarter of the chord lost.
    EXPECT_DOUBLE_EQ(pf.sections[0].xle0, 0.0);
    EXPECT_DOUBLE_EQ(pf.sections[1].xle0, 0.125);
    EXPECT_DOUBLE_EQ(pf.sections[1].xle1, 0.375);
    for (const Section& s : pf.sections)
        for (double y : {s.y0, s.y1}) EXPECT_NEAR(s.xle(y) + 0.25 * s.chord(y), 0.5, 1e-12);

    // 45° of quarter-chord sweep on a constant chord: the leading edge at x = y.
    pf = planform_from_airframe(wing_of(at({0.0, 0.3, 1.0}), 8.0, 45.0), 20);
    for (const Section& s : pf.sections) {
        EXPECT_NEAR(s.xle0, s.y0, 1e-12);
        EXPECT_NEAR(s.xle1, s.y1, 1e-12);
    }
}

TEST(QvlmPlanformFromAirframe, StationsAtOneRatioAreRefusedAsTheOtherLatticesRefuseThem) {
    // Two columns of the wing table at one semispan ratio give a section of
    // no width, which the lattice refused in words of its own code.
    for (const auto& etas : {std::vector<double>{0.0, 0.5, 0.5, 1.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 1.0}}) {
        std::vector<PlanformStation> stations;
        for (double e : etas) stations.push_back({e, 1.0, 0});
        const AircraftSpec a = wing_of(stations);
        EXPECT_EQ(halvane::testing::error_message([&] { planform_from_airframe(a, 24); }),
                  "平面形の折れ点は翼幅方向に増加している必要があります")
            << etas.size() << " stations";
    }
}

TEST(QvlmCamberSlope, BuiltInParabolaGivesTheThinAirfoilSlope) {
    AircraftSpec a = wing_of(at({0.0, 1.0}));
    a.camber = 0.025;
    const CamberCurve c = camber_curve(0, a);
    ASSERT_EQ(c.x.size(), 241);
    for (Eigen::Index j = 1; j < 240; ++j) EXPECT_NEAR(c.slope[j], 0.1 * (1.0 - 2.0 * c.x[j]), 1e-12);
    EXPECT_NEAR(c.slope[0], 0.1 * (1.0 - 1.0 / 240.0), 1e-12);
    EXPECT_NEAR(c.slope[240], -0.1 * (1.0 - 1.0 / 240.0), 1e-12);

    // Through the slope function: chordwise fractions on a 2 m chord 1 m aft.
    AircraftSpec b = wing_of({{0.0, 2.0, 0}, {1.0, 2.0, 0}});
    b.camber = 0.025;
    const Planform pf = planform_from_airframe(b, 10);
    const AirframeCamberSlope slope = camber_slope_from_airframe(b, pf);
    EXPECT_NEAR(slope(one(0.5), 1.0)[0], 0.05, 1e-12);   // ξ = 0.25
    EXPECT_NEAR(slope(one(1.0), 3.0)[0], 0.0, 1e-12);    // ξ = 0.5
    EXPECT_NEAR(slope(one(-3.0), 2.0)[0], c.slope[0], 1e-12);   // ahead of the leading edge
    EXPECT_NEAR(slope(one(9.0), 2.0)[0], c.slope[240], 1e-12);  // behind the trailing edge
    Eigen::VectorXd xs(3);
    xs << 0.5, 1.0, 1.5;
    const Eigen::VectorXd many = slope(xs, 4.0);
    EXPECT_NEAR(many[0], 0.05, 1e-12);
    EXPECT_NEAR(many[2], -0.05, 1e-12);
}

TEST(QvlmCamberSlope, TwistIsLinearFromRootToTip) {
    AircraftSpec a = wing_of(at({0.0, 0.5, 1.0}));
    a.camber = 0.0;
    a.twist_deg = -2.5;
    const AirframeCamberSlope slope = camber_slope_from_airframe(a, planform_from_airframe(a, 12));
    const double tip = 2.5 * std::numbers::pi / 180.0;
    EXPECT_NEAR(slope(one(0.3), 0.0)[0], 0.0, 1e-15);
    EXPECT_NEAR(slope(one(0.3), 5.0)[0], tip, 1e-12);
    EXPECT_NEAR(slope(one(0.3), 2.5)[0], 0.5 * tip, 1e-12);
    EXPECT_NEAR(slope(one(0.3), 50.0)[0], tip, 1e-12);  // beyond the tip: the tip
    EXPECT_EQ(slope.section_index(0.5), 0u);             // a break belongs inboard
    EXPECT_EQ(slope.section_index(0.500001), 1u);
    EXPECT_EQ(slope.section_index(7.0), 1u);
}

TEST(QvlmCamberSlope, CatalogueAirfoilsScalingAndBlending) {
    halvane::testing::ScopedCatalogue cat;
    const int64_t naca0012 = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
    const int64_t naca4412 = cat.add_airfoil("NACA 4412", halvane::testing::naca4(4, 4, 12));

    AircraftSpec a = wing_of(at({0.0, 1.0}));
    // The mean line of NACA 4412 against its camber-line slope 2m/p²(p − x), 2m/(1−p)²(p − x).
    const CamberCurve c4412 = camber_curve(naca4412, a);
    EXPECT_NEAR(c4412.slope[60], 2 * 0.04 / 0.16 * (0.4 - 0.25), 0.01);
    EXPECT_NEAR(c4412.slope[168], 2 * 0.04 / 0.36 * (0.4 - 0.7), 0.01);
    // Rescaled to camber 0.02: the largest height is 0.02 instead of 0.04, the slope halves.
    a.airfoil_scale = true;
    a.camber = 0.02;
    EXPECT_NEAR(camber_curve(naca4412, a).slope[60], 0.5 * c4412.slope[60], 2e-3);
    // A symmetric section stays flat when rescaled.
    EXPECT_LT(camber_curve(naca0012, a).slope.cwiseAbs().maxCoeff(), 1e-9);
    // An airfoil the catalogue does not hold: the parabola.
    EXPECT_NEAR(camber_curve(naca4412 + 100, a).slope[60], 4 * 0.02 * 0.5, 1e-12);

    // Built-in parabola inboard, NACA 0012 outboard of the break at η 0.5.
    a = wing_of({{0.0, 1.0, 0}, {0.5, 1.0, static_cast<int>(naca0012)}, {1.0, 1.0, 0}});
    a.camber = 0.025;
    const double parabola = 0.1 * (1.0 - 2.0 * 0.25);  // at ξ = 0.25
    struct Case {
        double blend_m;
        double eta;
        double share;  // of the parabola's slope
    };
    const Case cases[] = {
        {0.0, 0.5, 1.0},    // on the break: inboard, no blending
        {0.0, 0.51, 0.0},   // no blending width: a step
        {-1.0, 0.51, 0.0},
        {1.0, 0.6, 0.5},    // width 0.2 of the half span: 0.1 outboard gives t = 0.5
        {1.0, 0.65, 0.25},
        {1.0, 0.5, 1.0},
        {1.0, 0.7, 0.0},
        {20.0, 0.75, 0.5},  // wider than the section: the ramp ends at the tip
    };
    for (const Case& c : cases) {
        a.airfoil_blend_m = c.blend_m;
        const AirframeCamberSlope slope = camber_slope_from_airframe(a, planform_from_airframe(a, 10));
        const double expected = c.share * parabola;
        EXPECT_NEAR(slope(one(0.25), c.eta * 5.0)[0], expected, 2e-3) << c.blend_m << " " << c.eta;
    }
}

TEST(QvlmAirframeSolution, CamberedWingZeroLiftAngleIsMinusTwiceTheCamber) {
    // Aspect ratio 20: the three-dimensional shift of the zero-lift angle is
    // of the order of chord over span.
    AircraftSpec a = wing_of(at({0.0, 1.0}, 1.0), 20.0, 0.0);
    a.camber = 0.02;
    const Planform pf = planform_from_airframe(a, 24);
    const Wing3DResult r = solve_wing(pf, 8, 0.0, 0.0, 31, camber_slope_from_airframe(a, pf));
    const double zero_lift = -r.CL / r.CL_alpha;
    EXPECT_NEAR(zero_lift, -2.0 * a.camber, 0.02 * 2.0 * a.camber);
}

TEST(QvlmAirframeSolution, WarrenTwelveAsAnAirframe) {
    // Semispan √2, root chord 1.5, tip chord 0.5, leading edge swept 53.54°
    // (tan 1.35355): the quarter-chord sweep follows. CLα 2.743 per radian.
    const double semispan = std::sqrt(2.0);
    const double tan_quarter = 1.35355 - 0.25 * (1.5 - 0.5) / semispan;
    AircraftSpec a = wing_of({{0.0, 1.5, 0}, {1.0, 0.5, 0}}, 2.0 * semispan,
                             std::atan(tan_quarter) * 180.0 / std::numbers::pi);
    const Planform pf = planform_from_airframe(a, 20);
    EXPECT_NEAR(pf.sections[0].xle1, 1.35355 * semispan, 1e-9);
    const Wing3DResult r = solve_wing(pf, 10, 0.05, 0.0, 31, camber_slope_from_airframe(a, pf));
    EXPECT_NEAR(r.CL_alpha, 2.743, 0.02 * 2.743);
}
