#include "flight/hang_glider_dynamics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "flight/engine_support.h"
#include "flight/engine_tolerances.h"

namespace halvane::flight {

// A stick input of at most this size counts as none: the weight shift
// returns toward neutral.
constexpr double INPUT_DEAD_BAND = 1e-6;

namespace {

constexpr double PI = std::numbers::pi;
// The wing's share of the default masses, 32 / 107.
constexpr double WING_SHARE = 0.29906542056074764;

// One angle: moved by the input at its rate, or returned toward zero without input.
double advance(double angle, double input, double rate, double return_s, double dt) {
    if (std::abs(input) > INPUT_DEAD_BAND) return angle + input * rate * dt;
    return angle + (0.0 - angle) * std::min(1.0, dt / std::max(return_s, SMALLEST_DIVISOR));
}

}  // namespace

void HangGliderWeightShift::configure_mass(double total_mass) {
    const double total = std::max(total_mass, 70.0);
    wing_mass_kg = clip(total * WING_SHARE, 22.0, 42.0);
    pilot_mass_kg = total - wing_mass_kg;
}

void HangGliderWeightShift::reset() {
    longitudinal_deg = 0.0;
    lateral_deg = 0.0;
}

void HangGliderWeightShift::update(double dt, double fore_aft, double lateral) {
    dt = std::max(dt, 0.0);
    const double fa = clip(fore_aft, -1.0, 1.0);
    const double la = clip(lateral, -1.0, 1.0);
    // A pulled bar (positive input) moves the body forward: the angle falls.
    longitudinal_deg = advance(longitudinal_deg, -fa, longitudinal_rate_deg_s, longitudinal_return_s, dt);
    lateral_deg = advance(lateral_deg, la, lateral_rate_deg_s, lateral_return_s, dt);
    longitudinal_deg = clip(longitudinal_deg, -longitudinal_limit_deg, longitudinal_limit_deg);
    lateral_deg = clip(lateral_deg, -lateral_limit_deg, lateral_limit_deg);
}

Eigen::Vector3d HangGliderWeightShift::cg_shift_body_m() const {
    const double theta = longitudinal_deg * PI / 180.0;
    const double phi = lateral_deg * PI / 180.0;
    const double l = strap_length_m;
    // The pilot swings on the strap below the hang point; the centre of
    // gravity of pilot and wing follows him by his share of the mass.
    const double r = pilot_mass_kg / std::max(total_mass_kg(), SMALLEST_DIVISOR);
    return {-r * l * std::sin(theta), r * l * std::cos(theta) * std::sin(phi),
            r * l * (1 - std::cos(theta) * std::cos(phi))};
}

double HangGliderWeightShift::pitch_command() const {
    return clip(longitudinal_deg / std::max(longitudinal_limit_deg, SMALLEST_DIVISOR), -1.0, 1.0);
}

double HangGliderWeightShift::roll_command() const {
    return clip(lateral_deg / std::max(lateral_limit_deg, SMALLEST_DIVISOR), -1.0, 1.0);
}

double HangGliderWeightShift::equivalent_tail_angle(double neutral_deg, double limit_deg) const {
    return clip(neutral_deg + pitch_command() * 0.72 * limit_deg, -limit_deg, limit_deg);
}

Eigen::Vector3d HangGliderWeightShift::aerodynamic_moment_body(double lift_n) const {
    if (!std::isfinite(lift_n)) return Eigen::Vector3d::Zero();
    // The lift acts where the centre of gravity was: a shift forward leaves
    // it behind (nose down), a shift to the right leaves it on the left
    // (right wing down). Whatever the speed, the moment is lift times arm.
    const Eigen::Vector3d s = cg_shift_body_m();
    return {lift_n * s[1], -lift_n * s[0], 0.0};
}

double HangGliderWeightShift::flexible_lift_delta(double alpha_deg) {
    return 0.28 * std::tanh(3.0 * alpha_deg * PI / 180.0);
}

}  // namespace halvane::flight
