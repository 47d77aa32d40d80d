// Hang-glider weight-shift control shared by the flight engines: the pilot
// hangs from the wing on a strap and steers by moving fore-aft and sideways.
// Two inputs drive two pilot angles (rate limited, self-centring); the angles
// give the shift of the centre of gravity of pilot and wing in body axes, and
// the shift gives direct rolling and pitching moments, equivalent pitch and
// roll commands and an equivalent tail angle. Body axes x forward, y right,
// z down; angles in degrees.
#pragma once

#include <Eigen/Core>

namespace halvane::flight {

struct HangGliderWeightShift {
    double wing_mass_kg = 32.0;
    double pilot_mass_kg = 75.0;
    double hang_point_offset_m = 0.15;  // carried with the record only
    double strap_length_m = 1.25;       // the lever of the shift
    double longitudinal_limit_deg = 18.0;
    double lateral_limit_deg = 25.0;
    double longitudinal_rate_deg_s = 28.0;  // at full input
    double lateral_rate_deg_s = 42.0;
    double longitudinal_return_s = 1.25;  // time constant of the return to centre
    double lateral_return_s = 0.85;
    double longitudinal_deg = 0.0;  // positive moves the centre of gravity aft (pull-up)
    double lateral_deg = 0.0;       // positive moves it to the right

    // Splits a total flying mass (at least 70 kg) into wing and pilot.
    void configure_mass(double total_mass_kg);
    double total_mass_kg() const { return wing_mass_kg + pilot_mass_kg; }
    void reset();
    // Advances the pilot position; positive fore_aft means bar pulled, body
    // forward. Inputs are clipped to [-1, 1]; a negative dt counts as zero.
    void update(double dt, double fore_aft, double lateral);
    // Shift of the system centre of gravity [forward, right, down], m: the
    // pilot's share of the mass times his displacement on the strap.
    Eigen::Vector3d cg_shift_body_m() const;
    // Aft shift is pull-up (positive), forward shift pull-down; in [-1, 1].
    double pitch_command() const;
    // Positive for a right shift; in [-1, 1].
    double roll_command() const;
    // The tail angle equivalent to the pitch command, within +-limit_deg.
    double equivalent_tail_angle(double neutral_deg, double limit_deg) const;
    // [roll, pitch, yaw] moments (N m, body axes) of the shift, without tail
    // control: the wing's lift (N, the aerodynamic force normal to the
    // airspeed, positive up; the flying engine's own) acting on the shifted
    // centre of gravity, lift times arm. A lift that is not finite gives none.
    Eigen::Vector3d aerodynamic_moment_body(double lift_n) const;
    // Lift coefficient increment of a flexible Rogallo wing.
    static double flexible_lift_delta(double alpha_deg);
};

}  // namespace halvane::flight
