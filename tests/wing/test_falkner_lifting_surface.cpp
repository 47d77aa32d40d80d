// Falkner's regular vortex arrangement: the segment law, the layouts, the
// flat-plate limit, published swept-wing lift slopes and the bookkeeping of
// the loads.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/errors.h"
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
    for (int layout : {0, 1, 2, 3}) {
        FalknerSettings s;
        s.layout = layout;
        const FalknerResult r = analyze_falkner(wing, s);
        const bool small = layout == 1;
        EXPECT_EQ(r.layout, small ? 1 : 2);
        EXPECT_EQ(r.vortex_count, small ? 76 : 84);
        ASSERT_EQ(r.eta.size(), small ? 19 : 21);
        EXPECT_DOUBLE_EQ(r.eta[0], small ? -0.9 : -0.9625);
        EXPECT_NEAR(r.eta[r.eta.size() - 1], small ? 0.9 : 0.9625, 1e-12);
        // The loading is symmetric about the root.
        EXPECT_TRUE(r.circulation.isApprox(r.circulation.reverse(), 1e-9));
    }
    const Eigen::VectorXd edges = falkner_span_edges(falkner_span_centers(2));
    ASSERT_EQ(edges.size(), 22);
    EXPECT_DOUBLE_EQ(edges[1], -0.93125);
    EXPECT_DOUBLE_EQ(edges[2], -0.85);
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
    EXPECT_DOUBLE_EQ(r.chord[10], 1.2);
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
}
