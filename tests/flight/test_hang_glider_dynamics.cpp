#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "flight/hang_glider_dynamics.h"

namespace halvane::flight {
namespace {

TEST(WeightShift, MassSplit) {
    struct Case {
        double total, wing, pilot;
    };
    const Case cases[] = {
        {50.0, 22.0, 48.0},
        {95.0, 28.411214953271028, 66.58878504672897},
        {107.0, 32.0, 75.0},
        {200.0, 42.0, 158.0},
    };
    for (const auto& c : cases) {
        HangGliderWeightShift w;
        w.configure_mass(c.total);
        EXPECT_NEAR(w.wing_mass_kg, c.wing, 1e-12) << c.total;
        EXPECT_NEAR(w.pilot_mass_kg, c.pilot, 1e-12) << c.total;
        EXPECT_NEAR(w.total_mass_kg(), std::max(c.total, 70.0), 1e-12);
    }
}

TEST(WeightShift, PilotAnglesMoveAtTheirRatesAndReturnToCentre) {
    HangGliderWeightShift w;
    w.update(1.0, 1.0, 0.0);
    EXPECT_EXACT(w.longitudinal_deg, -18.0);
    EXPECT_EXACT(w.pitch_command(), -1.0);
    w.update(1.0, 0.0, 1.0);
    EXPECT_EXACT(w.lateral_deg, 25.0);
    EXPECT_EXACT(w.roll_command(), 1.0);
    // The fore-aft angle returned part of the way without input.
    EXPECT_NEAR(w.longitudinal_deg, -18.0 + 18.0 * (1.0 / 1.25), 1e-12);

    // A tiny or NaN input counts as none; a step as long as the return time centres.
    w.update(0.85, 1e-6, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EXACT(w.lateral_deg, 0.0);
    const double before = w.longitudinal_deg;
    w.update(-0.1, 1.0, 1.0);
    EXPECT_EXACT(w.longitudinal_deg, before);
    w.update(5.0, 0.0, 0.0);
    EXPECT_EXACT(w.longitudinal_deg, 0.0);
    w.update(0.1, 0.5, -0.5);
    EXPECT_NEAR(w.longitudinal_deg, -1.4, 1e-12);
    EXPECT_NEAR(w.lateral_deg, -2.1, 1e-12);
    w.reset();
    EXPECT_EXACT(w.longitudinal_deg, 0.0);
    EXPECT_EXACT(w.lateral_deg, 0.0);
}

TEST(WeightShift, CentreOfGravityShiftAndMoments) {
    HangGliderWeightShift w;
    EXPECT_EXACT(w.cg_shift_body_m(), Eigen::Vector3d::Zero());
    w.longitudinal_deg = -18.0;
    // 75/107 of the pilot's displacement on the 1.25 m strap.
    EXPECT_TRUE(w.cg_shift_body_m().isApprox(Eigen::Vector3d(0.27075, 0.0, 0.04288), 1e-4));
    w.lateral_deg = 25.0;
    const Eigen::Vector3d s = w.cg_shift_body_m();
    EXPECT_TRUE(s.isApprox(Eigen::Vector3d(0.27075, 0.35216, 0.12096), 1e-4));

    // The lift on the shifted arm: a forward shift pitches the nose down, a
    // right shift rolls right; a lift pulling down turns both round.
    const double lift = 1050.0;
    const Eigen::Vector3d m = w.aerodynamic_moment_body(lift);
    EXPECT_NEAR(m[0], lift * s[1], 1e-9);
    EXPECT_NEAR(m[1], -lift * s[0], 1e-9);
    EXPECT_EXACT(m[2], 0.0);
    EXPECT_LT(m[1], 0.0);
    EXPECT_GT(m[0], 0.0);
    EXPECT_TRUE(w.aerodynamic_moment_body(-lift).isApprox(-m, 1e-12));
    // No lift, no moment; a lift that is not a number gives none.
    EXPECT_EXACT(w.aerodynamic_moment_body(0.0), Eigen::Vector3d::Zero());
    EXPECT_EXACT(w.aerodynamic_moment_body(std::numeric_limits<double>::quiet_NaN()), Eigen::Vector3d::Zero());
    EXPECT_EXACT(w.aerodynamic_moment_body(std::numeric_limits<double>::infinity()), Eigen::Vector3d::Zero());
}

TEST(WeightShift, EquivalentCommandsAndFlexibleWing) {
    HangGliderWeightShift w;
    w.longitudinal_deg = 18.0;
    EXPECT_EXACT(w.equivalent_tail_angle(5.0, 10.0), 10.0);
    w.longitudinal_deg = 9.0;
    EXPECT_NEAR(w.equivalent_tail_angle(5.0, 10.0), 8.6, 1e-12);
    EXPECT_NEAR(HangGliderWeightShift::flexible_lift_delta(10.0), 0.1345, 1e-4);
    EXPECT_NEAR(HangGliderWeightShift::flexible_lift_delta(-5.0), -0.07167, 1e-5);
    EXPECT_LT(HangGliderWeightShift::flexible_lift_delta(90.0), 0.28);
    EXPECT_GT(HangGliderWeightShift::flexible_lift_delta(90.0), 0.2799);
    EXPECT_EXACT(HangGliderWeightShift::flexible_lift_delta(0.0), 0.0);
}

}  // namespace
}  // namespace halvane::flight
