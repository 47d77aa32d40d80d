// The hang glider's weight-shift law against statics: the pilot hangs on a
// strap of length l from the hang point and swings fore-aft by δ and sideways
// by ξ, so that he stands off the hang point by l·sin δ forward and
// l·cos δ·sin ξ to the side. His weight m_p·g on that arm is the moment the
// shift puts on the wing: the centre of gravity of pilot and wing moves by
// m_p/(m_p + m_w) of the pilot's displacement, and the lift, equal to the
// whole weight in steady flight, acts on the new arm (moment = weight × arm).
// The law is given the lift of the wing; the rows give it the lift of a
// steady glide. A centred pilot gives no moment. Faster, the lift coefficient
// falls with the square of the speed and the lift is still the weight.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "common/number_text.h"
#include "flight/hang_glider_dynamics.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::flight::HangGliderWeightShift;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double G = 9.80665;
constexpr double RHO = 1.225;
// A flex wing of 14 m².
constexpr double AREA = 14.0;

const std::string STATICS = "pilot's weight × his arm off the hang point, strap pendulum";

}  // namespace

TEST(WeightShift, MomentIsThePilotsWeightTimesHisArm) {
    const struct {
        double total_kg, fore_aft_deg, lateral_deg;
    } cases[] = {{107.0, 0.0, 0.0}, {107.0, -18.0, 0.0}, {107.0, 12.0, 0.0},
                 {107.0, 0.0, 25.0}, {107.0, -18.0, 25.0}, {95.0, 10.0, -15.0}};
    for (const auto& k : cases) {
        HangGliderWeightShift w;
        w.configure_mass(k.total_kg);
        w.longitudinal_deg = k.fore_aft_deg;
        w.lateral_deg = k.lateral_deg;
        // Steady flight: the lift carries the whole weight.
        const Eigen::Vector3d m = w.aerodynamic_moment_body(w.total_mass_kg() * G);

        const double d = k.fore_aft_deg * PI / 180.0, xi = k.lateral_deg * PI / 180.0;
        const double pilot_weight = w.pilot_mass_kg * G, l = w.strap_length_m;
        // δ < 0 moves the pilot forward: nose down (negative pitch);
        // ξ > 0 moves him to the right: right wing down (positive roll).
        const double pitch = pilot_weight * l * std::sin(d);
        const double roll = pilot_weight * l * std::cos(d) * std::sin(xi);

        const hv::Case c{"flight", "hang-glider weight shift",
                         halvane::format_g(k.total_kg, 4) + " kg, δ " + halvane::format_g(k.fore_aft_deg, 3) + "°, ξ " +
                             halvane::format_g(k.lateral_deg, 3) + "°, lift = weight"};
        if (k.fore_aft_deg == 0.0 && k.lateral_deg == 0.0) {
            VALIDATE_ABSOLUTE(c, "pitching moment [N m]", m[1], hv::ref(0.0, "centred pilot: no arm, no moment"), 1e-12);
            VALIDATE_ABSOLUTE(c, "rolling moment [N m]", m[0], hv::ref(0.0, "centred pilot: no arm, no moment"), 1e-12);
            continue;
        }
        if (k.fore_aft_deg != 0.0)
            VALIDATE_RELATIVE(c, "pitching moment [N m]", m[1], hv::ref(pitch, STATICS + ": m_p g l sin δ"), 1e-9);
        if (k.lateral_deg != 0.0)
            VALIDATE_RELATIVE(c, "rolling moment [N m]", m[0], hv::ref(roll, STATICS + ": m_p g l cos δ sin ξ"), 1e-9);
    }
}

TEST(WeightShift, FasterThanTheLawsLiftCoefficient) {
    // 25 % faster than the speed at which 0.85·q·S carries the weight: in a
    // steady glide the lift is still the weight (CL 0.54), and so is the
    // moment of the pilot's swing.
    HangGliderWeightShift w;
    w.longitudinal_deg = -18.0;
    const double speed = 1.25 * std::sqrt(2.0 * w.total_mass_kg() * G / (0.85 * RHO * AREA));
    // The wing's lift at that speed in the steady glide.
    const double cl = 0.85 / (1.25 * 1.25);
    const Eigen::Vector3d m = w.aerodynamic_moment_body(cl * 0.5 * RHO * speed * speed * AREA);
    const hv::Case c{"flight", "hang-glider weight shift", "107 kg, δ -18°, ξ 0°, 1.25 × the speed of CL 0.85"};
    VALIDATE_RELATIVE(c, "pitching moment [N m]", m[1],
                      hv::ref(w.pilot_mass_kg * G * w.strap_length_m * std::sin(-18.0 * PI / 180.0),
                              STATICS + ": m_p g l sin δ"),
                      1e-9);
}
