// Schrenk's approximation: the kappa table, the station grid and the
// report's worked figures for a rectangular wing with and without twist.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/numeric.h"
#include "wing/schrenk_lifting_line.h"
#include "wing/span_loading.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using halvane::testing::tapered_wing;

TEST(Schrenk, KappaFromTheTaperRatio) {
    EXPECT_EXACT(kappa_for_taper(0.3), 0.0);
    EXPECT_EXACT(kappa_for_taper(0.25), 0.005);
    EXPECT_NEAR(kappa_for_taper(0.35), 0.006, 1e-15);
    EXPECT_EXACT(kappa_for_taper(1.0), 0.18);
    EXPECT_EXACT(kappa_for_taper(1.2), 0.18);
    EXPECT_EXACT(kappa_for_taper(0.0), 0.2);
    EXPECT_EXACT(kappa_for_taper(-0.1), 0.2);
}

TEST(Schrenk, RectangularWingWithAndWithoutTwist) {
    aircraft::AircraftSpec wing = tapered_wing(10.0, 1.0, 1.0);
    SchrenkSettings s;
    s.alpha_deg = 5.0;
    SchrenkResult r = analyze_schrenk(wing, s);
    EXPECT_EQ(r.y.size(), 361);
    EXPECT_NEAR(r.y[180], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.kappa, 0.18);
    EXPECT_DOUBLE_EQ(r.aspect_ratio, 10.0);
    EXPECT_NEAR(r.slope_3d_per_rad, 5.0835, 1e-4);
    EXPECT_NEAR(r.cl, 0.44358, 1e-5);
    EXPECT_NEAR(r.lift_n, 391.24, 0.01);
    EXPECT_TRUE(r.lift_basic.isZero(0.0));
    EXPECT_EXACT(r.mean_twist_deg, 0.0);
    EXPECT_DOUBLE_EQ(r.alpha_deg, 5.0);
    // At the tips the half-ellipse vanishes and the loading does not.
    EXPECT_EXACT(r.elliptic_chord[0], 0.0);
    EXPECT_DOUBLE_EQ(r.schrenk_chord[0], 0.5);
    EXPECT_GT(r.lift_per_length[360], 0.0);
    ASSERT_EQ(r.stations.size(), 2u);
    EXPECT_EQ(r.panel_count, 1);

    wing.twist_deg = -2.0;
    r = analyze_schrenk(wing, s);
    EXPECT_NEAR(r.mean_twist_deg, -1.0, 1e-9);
    EXPECT_NEAR(r.alpha_deg, 4.0, 1e-9);
    EXPECT_NEAR(r.twist_deg[180], 1.0, 1e-9);
    EXPECT_NEAR(r.twist_deg[0], -1.0, 1e-9);
    EXPECT_NEAR(r.cl, 0.35487, 1e-5);
    // The basic loading integrates to zero.
    EXPECT_NEAR(trapezoid(r.lift_basic, r.y), 0.0, 1e-9 * r.lift_n);
    EXPECT_GT(r.lift_basic.cwiseAbs().maxCoeff(), 1.0);
}

TEST(Schrenk, SamplesTwistStationsAndKappa) {
    const aircraft::AircraftSpec wing = tapered_wing(10.0, 1.2, 0.6);
    for (auto [asked, used] : {std::pair{50, 81}, {82, 83}, {100, 101}, {1001, 1001}}) {
        SchrenkSettings s;
        s.samples = asked;
        EXPECT_EQ(analyze_schrenk(wing, s).y.size(), used) << asked;
    }
    SchrenkSettings sorted, shuffled, single;
    sorted.twist_stations = {{0.0, 0.0}, {0.5, -1.0}, {1.0, -3.0}};
    shuffled.twist_stations = {{1.0, -3.0}, {0.0, 0.0}, {0.5, -1.0}};
    EXPECT_TRUE(analyze_schrenk(wing, sorted).lift_per_length.isApprox(analyze_schrenk(wing, shuffled).lift_per_length));
    single.twist_stations = {{0.4, 2.0}};
    const SchrenkResult constant = analyze_schrenk(wing, single);
    EXPECT_NEAR(constant.mean_twist_deg, 2.0, 1e-12);
    EXPECT_TRUE(constant.twist_deg.isZero(1e-12));
    SchrenkSettings manual;
    manual.kappa = -0.5;
    EXPECT_EXACT(analyze_schrenk(wing, manual).kappa, -0.5);
    // The taper ratio goes through the planform's centroid of area: a few
    // units of rounding.
    EXPECT_NEAR(analyze_schrenk(wing).kappa, kappa_for_taper(0.5), 1e-12);
}

// κ is read by the taper of the straight-tapered wing with the same spanwise
// centroid of area: the tip-to-root ratio for straight tapers; for an
// ellipse, whose half has its centroid at 4/(3π) of the semispan, the taper
// λ with (1 + 2λ) / (3 (1 + λ)) = 4/(3π), not the nearly pointed tip's 0.
TEST(Schrenk, KappaIsReadByTheTaperWithTheSameCentroidOfArea) {
    for (double taper : {0.0, 0.25, 0.6, 1.0}) {
        EXPECT_NEAR(analyze_schrenk(tapered_wing(8.0, 1.0, taper)).taper_ratio, taper, 1e-12) << taper;
    }
    const double g = 4.0 / (3.0 * std::numbers::pi);
    const double ellipse = (3.0 * g - 1.0) / (2.0 - 3.0 * g);
    const SchrenkResult r = analyze_schrenk(halvane::testing::elliptic_wing(6.0));
    // 120 straight segments stand for the ellipse.
    EXPECT_NEAR(r.taper_ratio, ellipse, 2e-3);
    EXPECT_NEAR(r.kappa, kappa_for_taper(r.taper_ratio), 1e-15);
    EXPECT_LT(r.kappa, 0.01);
}
