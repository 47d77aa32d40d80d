// The airframe's main wing as the extended lifting line's geometry, and the
// linear run on it against the sine-series benchmark of a rectangular wing
// and, swept up to 85°, against the lifting surface.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "wing/lifting_line_airframe.h"
#include "wing/qvlm_airframe.h"
#include "wing/span_loading.h"
#include "wing/weissinger_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::aircraft::AircraftSpec;

namespace {

AircraftSpec tapered(double span, double root, double tip, double sweep = 0.0, double twist = 0.0) {
    AircraftSpec a;
    a.span_m = span;
    a.sweep_deg = sweep;
    a.twist_deg = twist;
    a.set_planform_sections({{0.0, root, 0}, {1.0, tip, 0}});
    return a;
}

Eigen::ArrayXd etas(std::initializer_list<double> v) {
    Eigen::ArrayXd out(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double e : v) out[i++] = e;
    return out;
}

}  // namespace

TEST(WingGeometryFromAirframe, EvenFunctionsOfTheAirframe) {
    const AircraftSpec a = tapered(10.0, 1.0, 0.5, 10.0, -3.0);
    const WingGeometry g = wing_geometry(a);
    EXPECT_DOUBLE_EQ(g.y0, 5.0);
    const Eigen::ArrayXd e = etas({-0.5, 0.5, 1.0, 1.5, 0.0});
    const Eigen::ArrayXd c = g.chord(e), x = g.quarter_chord(e), t = g.twist(e);
    ASSERT_EQ(c.size(), 5);
    EXPECT_DOUBLE_EQ(c[0], c[1]);
    EXPECT_DOUBLE_EQ(x[0], x[1]);
    EXPECT_DOUBLE_EQ(t[0], t[1]);
    EXPECT_DOUBLE_EQ(c[1], 0.75);
    EXPECT_DOUBLE_EQ(c[3], 0.5);  // past the tip: the tip chord
    const double tan10 = std::tan(10.0 * std::numbers::pi / 180.0);
    EXPECT_NEAR(x[2], 5.0 * tan10, 1e-12);  // the quarter-chord line swept from the root
    EXPECT_NEAR(x[3], 7.5 * tan10, 1e-12);  // continues linearly
    EXPECT_DOUBLE_EQ(x[4], 0.0);
    EXPECT_NEAR(t[2], -3.0 * std::numbers::pi / 180.0, 1e-15);
    EXPECT_NEAR(t[3], 1.5 * t[2], 1e-15);
    // Defaults elsewhere.
    EXPECT_DOUBLE_EQ(g.cl_alpha(e)[0], 2.0 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(g.alpha0L(e)[0], 0.0);
    EXPECT_FALSE(g.cd_profile);
    EXPECT_FALSE(g.quarter_chord_slope);
}

TEST(WingGeometryFromAirframe, DegenerateSpanAndOwnCopy) {
    AircraftSpec a = tapered(0.0, 0.01, 0.01);
    EXPECT_DOUBLE_EQ(wing_geometry(a).y0, 0.1);

    a = tapered(10.0, 1.0, 0.5);
    const WingGeometry g = wing_geometry(a);
    a.set_planform_sections({{0.0, 3.0, 0}, {1.0, 3.0, 0}});
    EXPECT_DOUBLE_EQ(g.chord(etas({1.0}))[0], 0.5);  // the geometry keeps the airframe it was made from

    // Multi-stage planform through chord_at.
    a.set_planform_sections({{0.0, 1.0, 0}, {0.5, 1.0, 0}, {1.0, 0.4, 0}});
    EXPECT_NEAR(wing_geometry(a).chord(etas({0.75}))[0], 0.7, 1e-12);
}

TEST(WingGeometryFromAirframe, RectangularWingAgainstLiftingSurfaceAndLiftingLine) {
    // Aspect ratio 6 at 0.1 rad. Lan's lifting surface (an independent
    // lattice solution of the same planform) gives C_L 0.422; the
    // three-quarter-chord condition keeps the extended lifting line within
    // 1 % of it, below Prandtl's sine-series lifting line (C_L 0.4530), which
    // has no chordwise extent.
    const AircraftSpec a = tapered(6.0, 1.0, 1.0);
    const double alpha = 0.1;
    const qvlm::Planform pf = qvlm::planform_from_airframe(a, 30);
    const double surface = qvlm::solve_wing(pf, 8, alpha).CL;
    for (int terms : {51, 101}) {
        const WingLoads loads =
            analyze_wing(wing_geometry(a), alpha * 180.0 / std::numbers::pi, 20.0, 1.225, terms, terms, 180);
        EXPECT_NEAR(loads.CL, surface, 0.01 * surface) << terms;
        EXPECT_LT(loads.CL, 0.4530);
    }
}

TEST(WingGeometryFromAirframe, StronglySweptWingsOnTheDefaultGrid) {
    // Aspect ratio 8, taper 0.5, at 2°, with the comparison's 61 terms and
    // grid points: the grid follows the kernel's peak, which narrows with
    // cos² of the sweep, so the lift is the one of a grid 130 times finer and
    // stays with Lan's lifting surface of the same planform. The unswept
    // grid gave C_L 0.0489 at 70° and 0.295 at 80° (the surface: 0.068 and
    // 0.036).
    struct Case {
        double sweep_deg;
        double surface_tolerance;
    };
    for (const Case& c : {Case{60.0, 0.02}, Case{70.0, 0.02}, Case{80.0, 0.03}, Case{85.0, 0.05}}) {
        const AircraftSpec a = tapered(8.0, 4.0 / 3.0, 2.0 / 3.0, c.sweep_deg);
        const WingGeometry g = wing_geometry(a);
        const double coarse = analyze_wing(g, 2.0, 12.0, 1.225, 61, 61, 180).CL;
        const double fine = analyze_wing(g, 2.0, 12.0, 1.225, 61, 8000, 180).CL;
        const double surface = qvlm::solve_wing(qvlm::planform_from_airframe(a, 30), 8, 2.0 * std::numbers::pi / 180.0).CL;
        EXPECT_NEAR(coarse / fine, 1.0, 2e-3) << c.sweep_deg;
        EXPECT_NEAR(coarse / surface, 1.0, c.surface_tolerance) << c.sweep_deg;
    }
    // Past what the largest grid resolves the wing is refused, not solved
    // on a grid that misses the peak (89.9° gave C_L 0.098, 250 times the
    // lattices').
    try {
        analyze_wing(wing_geometry(tapered(8.0, 4.0 / 3.0, 2.0 / 3.0, 89.9)), 2.0, 12.0, 1.225, 61, 61, 180);
        ADD_FAILURE() << "a wing swept 89.9° was solved";
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), UNRESOLVED_SWEEP_MESSAGE);
    }
}

// The tab's linear run gives every section the zero-lift angle of the
// airframe's sections (here the built-in section's thin-airfoil -2f), not
// flight_alpha0_deg, the whole wing's angle of the flight model; the rest of
// the geometry as wing_geometry makes it; an angle that is no number is
// refused. A cambered wing then lifts at 0°, and on the default glider at 3°
// the run meets the linear Weissinger tab (flat-plate sections gave CL 0.180
// there).
TEST(WingGeometryFromAirframe, LinearRunSectionsTakeTheSectionsZeroLiftAngle) {
    const Eigen::ArrayXd e = etas({-1.0, -0.3, 0.0, 0.6, 1.0});
    struct Case {
        double camber;
        double zero_lift_deg;  // -2 f in degrees
    };
    for (const Case& c : {Case{0.045, -5.156620156177409}, Case{0.0, 0.0}, Case{-0.02, 2.291831180523293},
                          Case{0.13, -14.896902673401405}}) {
        AircraftSpec a = tapered(10.0, 1.0, 0.5, 10.0, -3.0);
        a.camber = c.camber;
        a.flight_alpha0_deg = -3.0;  // the wing's, which washout sets apart from the sections'
        const WingGeometry g = linear_run_geometry(a), plain = wing_geometry(a);
        const Eigen::ArrayXd a0 = g.alpha0L(e);
        ASSERT_EQ(a0.size(), e.size());
        for (Eigen::Index i = 0; i < e.size(); ++i) {
            EXPECT_NEAR(a0[i], c.zero_lift_deg * std::numbers::pi / 180.0, 1e-15) << c.camber;
        }
        EXPECT_DOUBLE_EQ(g.y0, plain.y0);
        EXPECT_TRUE((g.chord(e) == plain.chord(e)).all());
        EXPECT_TRUE((g.twist(e) == plain.twist(e)).all());
        EXPECT_TRUE((g.quarter_chord(e) == plain.quarter_chord(e)).all());
        EXPECT_TRUE((g.cl_alpha(e) == plain.cl_alpha(e)).all());
    }
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        AircraftSpec a = tapered(10.0, 1.0, 0.5);
        a.camber = bad;
        try {
            linear_run_geometry(a);
            ADD_FAILURE() << bad << " taken";
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), ANGLES_NOT_FINITE);
        }
    }

    AircraftSpec cambered = tapered(10.0, 1.0, 1.0);
    cambered.camber = 0.025;
    EXPECT_GT(analyze_wing(linear_run_geometry(cambered), 0.0, 12.0, 1.225, 51, 51, 180).CL, 0.1);

    const AircraftSpec glider;
    weissinger_lifting_line::WeissingerSettings s;
    s.alpha_deg = 3.0;
    const double weissinger = weissinger_lifting_line::analyze(glider, s)->cl;
    const double extended = analyze_wing(linear_run_geometry(glider), 3.0, 12.0, 1.225, 101, 101, 303).CL;
    EXPECT_NEAR(extended / weissinger, 1.0, 0.03) << extended << " against " << weissinger;
}
