// Falkner's regular vortex arrangement: the segment law, the layouts, the
// flat-plate limit, published swept-wing lift slopes and the bookkeeping of
// the loads.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "common/language.h"
#include "common/numeric.h"
#include "support/test_support.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/span_loading.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::rectangular_wing;
using halvane::testing::tapered_wing;
using std::numbers::pi;

namespace {

double lift_slope(const aircraft::AircraftSpec& a, int layout = 2) {
    FalknerSettings s;
    s.alpha_deg = 1.0;
    s.layout = layout;
    return analyze_falkner(a, s).cl / radians(1.0);
}

}  // namespace

TEST(Falkner, SegmentLawMatchesTheInfiniteLineAndVanishesAtItsEnds) {
    // A long segment along y, unit circulation: 1/(2 pi h) at distance h,
    // downwards behind it for a segment running in +y.
    const Eigen::Vector3d v = segment_velocity({0.5, 0.0, 0.0}, {0.0, -1e4, 0.0}, {0.0, 1e4, 0.0}, 0.0);
    EXPECT_NEAR(v.z(), -1.0 / (2.0 * pi * 0.5), 1e-8);
    EXPECT_NEAR(v.x(), 0.0, 1e-15);
    EXPECT_TRUE(segment_velocity({0.0, 1e-11, 0.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0).isZero());
    EXPECT_TRUE(segment_velocity({1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0).isZero());
    // On the line itself the core keeps the velocity finite (zero).
    EXPECT_TRUE(segment_velocity({0.0, 0.5, 0.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.01).isZero());
}

TEST(Falkner, LayoutsStripsAndVortexCounts) {
    const aircraft::AircraftSpec wing = rectangular_wing(6.0);
    const double cosine_tip = std::cos(pi * 0.5 / 24.0);
    const struct {
        int layout, reported, vortices;
        double tip_centre;
    } cases[] = {{0, 2, 84, 0.9625}, {1, 1, 76, 0.9}, {2, 2, 84, 0.9625}, {3, 3, 96, cosine_tip}, {5, 2, 84, 0.9625}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        FalknerSettings s;
        s.layout = c.layout;
        const FalknerResult r = analyze_falkner(wing, s);
        EXPECT_EQ(r.layout, c.reported);
        EXPECT_EQ(r.vortex_count, c.vortices);
        ASSERT_EQ(r.eta.size(), c.vortices / 4);
        EXPECT_NEAR(r.eta[0], -c.tip_centre, 1e-12);
        EXPECT_NEAR(r.eta[r.eta.size() - 1], c.tip_centre, 1e-12);
        // The loading is symmetric about the root.
        EXPECT_TRUE(r.circulation.isApprox(r.circulation.reverse(), 1e-9));
    }
    const FalknerStrips classical = falkner_strips(2);
    ASSERT_EQ(classical.edges.size(), 22);
    EXPECT_NEAR(classical.edges[1], -0.93125, 1e-15);
    EXPECT_NEAR(classical.edges[2], -0.85, 1e-15);
    // Cosine strips: the centres halve the angle between their edges; at
    // least four of them.
    const FalknerStrips cosine = falkner_strips(3, 2);
    ASSERT_EQ(cosine.centres.size(), 4);
    for (Eigen::Index k = 0; k < 4; ++k) {
        EXPECT_NEAR(std::acos(-cosine.centres[k]), 0.5 * (std::acos(-cosine.edges[k]) + std::acos(-cosine.edges[k + 1])),
                    1e-12);
    }
}

// An odd count of cosine strips centres one on the root, straight behind
// the kink of a swept wing's bound vortices, and its lift closes on the even
// counts' only as 1/n (a 30° rectangle of aspect ratio 8: -7.8 % at 9 strips,
// -2.3 % at 25 against 96); an odd count runs as the next even one.
TEST(Falkner, AnOddStripCountOnASweptWingRunsAsTheNextEven) {
    EXPECT_EQ(falkner_strips(3, 9).centres.size(), 10);
    FalknerSettings s;
    s.alpha_deg = 4.0;
    s.layout = 3;
    const auto cl = [&](int strips) {
        s.strips = strips;
        return analyze_falkner(rectangular_wing(8.0, 30.0), s).cl;
    };
    const double fine = cl(96);
    EXPECT_NEAR(cl(9) / fine, 1.0, 0.02);
    EXPECT_NEAR(cl(25) / fine, 1.0, 0.01);
}

TEST(Falkner, EllipticWingStripsFollowTheChordToTheTips) {
    // Elliptic aspect ratio 6: with straight bound segments between the edge
    // chords the tip strips carried negative lift (e 0.55). Every strip
    // lifts now in both kinds of layout; the cosine strips give e near 1 and
    // a lift that settles as they are refined.
    const aircraft::AircraftSpec wing = halvane::testing::elliptic_wing(6.0);
    FalknerSettings s;
    s.alpha_deg = 4.0;
    for (int layout : {2, 3}) {
        s.layout = layout;
        EXPECT_GT(analyze_falkner(wing, s).circulation.minCoeff(), 0.0) << layout;
    }
    s.layout = 3;
    double previous = 0.0;
    for (int strips : {24, 48}) {
        s.strips = strips;
        const FalknerResult r = analyze_falkner(wing, s);
        const double e = r.cl * r.cl / (pi * r.aspect_ratio * r.cdi);
        EXPECT_GE(e, 0.99) << strips;
        EXPECT_LE(e, 1.0) << strips;
        if (previous > 0.0) {
            EXPECT_NEAR(r.cl, previous, 2e-3 * previous);
        }
        previous = r.cl;
    }
}

TEST(Falkner, PlanarWingsOfHighAspectRatioKeepTheSpanEfficiencyAtMostOne) {
    // Munk: no planar wing beats the elliptic loading. The wide tip strips of
    // 0.1 semispan once gave e 1.022 to 1.026 at aspect ratio 8 to 12. The
    // floor only keeps the loading sound: Glauert's series gives the
    // rectangular wing of aspect ratio 12 e near 0.94.
    FalknerSettings s;
    s.alpha_deg = 4.0;
    for (double ar : {8.0, 10.0, 12.0}) {
        const double span = 12.0, root = 2.0 * span / ar / 1.5;  // taper 0.5: area span·1.5·root/2
        for (const aircraft::AircraftSpec& wing :
             {rectangular_wing(ar), tapered_wing(span, root, 0.5 * root), halvane::testing::elliptic_wing(ar)}) {
            const FalknerResult r = analyze_falkner(wing, s);
            const double e = r.cl * r.cl / (pi * r.aspect_ratio * r.cdi);
            EXPECT_LE(e, 1.005) << "AR " << ar << ", taper " << wing.tip_chord_m / wing.root_chord_m;
            EXPECT_GE(e, 0.9) << "AR " << ar << ", taper " << wing.tip_chord_m / wing.root_chord_m;
        }
    }
}

TEST(Falkner, TheTrefftzPlaneStandsBehindASweptWing) {
    // Swept 80° on a wake of 5 spans, the tips lie 2.8 spans aft, behind the
    // plane at half the wake, which cut through the wing (e 3.2). Behind
    // every bound vortex the planar wing keeps e at most 1, its swept
    // efficiency below the unswept one's; a wake shorter than the wing is
    // refused by name.
    FalknerSettings s;
    s.alpha_deg = 5.0;
    s.wake_spans = 5.0;
    double unswept = 0.0;
    for (double sweep : {0.0, 60.0, 80.0, -80.0}) {
        const FalknerResult r = analyze_falkner(rectangular_wing(20.0, sweep), s);
        if (sweep == 0.0) unswept = r.span_efficiency;
        EXPECT_LE(r.span_efficiency, 1.005) << sweep;
        EXPECT_LE(r.span_efficiency, unswept + 1e-9) << sweep;
        EXPECT_GT(r.span_efficiency, 0.5) << sweep;
    }
    const std::string refused =
        halvane::testing::error_message([&] { analyze_falkner(rectangular_wing(20.0, 89.0), s); });
    EXPECT_EQ(refused.rfind("Falkner解析の 後流長 の値 5.0 は使えません（主翼の前後の長さ ", 0), 0u) << refused;
    EXPECT_FALSE(contains_japanese(english_form(refused))) << english_form(refused);
    // The length is named as typed, whatever the span it is multiplied by and divided by again
    // (6.3 × 12.3 / 12.3 is 6.300000000000001).
    s.wake_spans = 6.3;
    const std::string typed =
        halvane::testing::error_message([&] { analyze_falkner(rectangular_wing(12.3, 89.0), s); });
    EXPECT_EQ(typed.rfind("Falkner解析の 後流長 の値 6.3 は使えません（主翼の前後の長さ ", 0), 0u) << typed;
}

TEST(Falkner, ACoreNearTheChordIsMeasuredAgainstATenthOfIt) {
    // At the window's largest core (0.02 spans, 0.27 m on the glider's tip
    // chord of 0.55 m) the wash at the control points next to each vortex is
    // smoothed away: CL rises by 60 % and e above 1. A tenth of the core
    // then moves the lift by far more than the default core's tenth does.
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    FalknerSettings wide;
    wide.core_radius_ratio = 0.02;
    EXPECT_LT(analyze_falkner(glider, wide).core_effect, -0.2);
    EXPECT_LT(std::abs(analyze_falkner(glider).core_effect), 1e-3);
}

TEST(Falkner, FlatPlateLimitHasTwoPiAndTheQuarterChord) {
    // A very long rectangular wing (with a vortex core small against the
    // chord): the lift slope tends to 2 pi and the lumped vortices put the
    // centre of pressure at the quarter chord.
    const aircraft::AircraftSpec plate = rectangular_wing(4000.0);
    FalknerSettings s;
    s.alpha_deg = 2.0;
    s.core_radius_ratio = 1e-7;
    const FalknerResult r = analyze_falkner(plate, s);
    EXPECT_NEAR(r.cl / radians(2.0), 2.0 * pi, 2.0 * pi * 2e-3);
    EXPECT_NEAR(r.center_of_pressure_x_over_c, 0.25, 1e-3);
    EXPECT_NEAR(r.local_cl[10] / radians(2.0), 2.0 * pi, 2.0 * pi * 1e-3);
    // Chordwise, the four load lines share the lift as the 2-D plate of four
    // lumped vortices does: solving sum_j G_j / (2 pi (x_i - x_j)) = V alpha
    // for vortices at (j + 1/4)/4 and control points at (i + 3/4)/4 gives
    // 35, 15, 9 and 5 sixty-fourths.
    const double shares[] = {35.0 / 64.0, 15.0 / 64.0, 9.0 / 64.0, 5.0 / 64.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.chordwise_lift_n[k] / r.lift_n, shares[k], 1e-3) << k;

    // Linear in the angle: a flat wing at -α has its centre of pressure where
    // it has it at +α (once NaN below zero lift).
    for (const aircraft::AircraftSpec& wing : {rectangular_wing(6.0), rectangular_wing(5.0, 45.0)}) {
        FalknerSettings up, down;
        up.alpha_deg = 4.0;
        down.alpha_deg = -4.0;
        const double above = analyze_falkner(wing, up).center_of_pressure_x_over_c;
        EXPECT_NEAR(analyze_falkner(wing, down).center_of_pressure_x_over_c, above, 1e-9) << wing.sweep_deg;
    }
}

TEST(Falkner, SweptRectangularWingsAgreeWithPublishedLiftSlopes) {
    // Constant-chord AR 6 wings at 0, 30 and 45 degrees of sweep: the lift
    // slopes 2 pi^2 a1 of the published swept-wing table (NACA TN-834).
    const double published[] = {2.0 * pi * pi * 0.2119, 2.0 * pi * pi * 0.1966, 2.0 * pi * pi * 0.1719};
    const double sweeps[] = {0.0, 30.0, 45.0};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(sweeps[k]);
        EXPECT_NEAR(lift_slope(rectangular_wing(6.0, sweeps[k])), published[k], 0.04 * published[k]);
    }
}

TEST(Falkner, LoadsAddUpAndTheZeroLiftWingCarriesNothing) {
    aircraft::AircraftSpec wing = tapered_wing(12.0, 1.2, 0.5, 20.0);
    wing.twist_deg = -3.0;
    const FalknerResult r = analyze_falkner(wing);
    EXPECT_NEAR(r.panel_lift_n.sum(), r.lift_n, 1e-9 * r.lift_n);
    EXPECT_NEAR(r.chordwise_lift_n.sum(), r.lift_n, 1e-9 * r.lift_n);
    EXPECT_GT(r.cdi, 0.0);
    EXPECT_LT(r.residual, 1e-10);
    EXPECT_GT(r.condition_number, 1.0);
    for (Eigen::Index k : {Eigen::Index{0}, r.chord.size() / 2}) {
        EXPECT_NEAR(r.chord[k], wing.chord_at(std::abs(r.eta[k])), 1e-12) << k;
    }
    EXPECT_DOUBLE_EQ(r.panel_x_over_c[1], CHORDWISE_VORTEX_FRACTIONS[1]);

    FalknerSettings zero;
    zero.alpha_deg = 1.0;
    zero.zero_lift_deg = 1.0;
    const FalknerResult none = analyze_falkner(tapered_wing(12.0, 1.2, 0.5), zero);
    EXPECT_EXACT(none.lift_n, 0.0);
    EXPECT_EXACT(none.residual, 0.0);
    EXPECT_TRUE(std::isinf(none.lift_to_induced_drag));
    EXPECT_TRUE(std::isnan(none.center_of_pressure_x_over_c));

    aircraft::AircraftSpec no_span = wing;
    no_span.span_m = -1.0;
    EXPECT_EQ(halvane::testing::error_message([&] { analyze_falkner(no_span); }), SPAN_AREA_SPEED_MESSAGE);

    // Angles that are not finite, and a sweep of 90° (the strips' chord lines
    // streamwise: once a CL of 2.6 and no drag), never come back as a result.
    auto refused = [&](aircraft::AircraftSpec a, FalknerSettings s) {
        return halvane::testing::error_message([&] { analyze_falkner(a, s); });
    };
    FalknerSettings bad;
    bad.alpha_deg = std::nan("");
    EXPECT_EQ(refused(wing, bad), FALKNER_ANGLES_NOT_FINITE);
    bad = {};
    bad.zero_lift_deg = INFINITY;
    EXPECT_EQ(refused(wing, bad), FALKNER_ANGLES_NOT_FINITE);
    aircraft::AircraftSpec twisted = wing;
    twisted.twist_deg = std::nan("");
    EXPECT_EQ(refused(twisted, {}), FALKNER_ANGLES_NOT_FINITE);
    for (double sweep : {90.0, -90.0, 120.0, std::nan("")}) {
        EXPECT_EQ(refused(rectangular_wing(6.0, sweep), {}), FALKNER_SWEEP_NOT_BELOW_90) << sweep;
    }
    EXPECT_NO_THROW(analyze_falkner(rectangular_wing(6.0, 80.0)));
}
