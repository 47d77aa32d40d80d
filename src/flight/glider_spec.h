// The flight spec of the competition simulator: the point-mass description of
// the aircraft being flown (mass, wing, parabolic drag polar, lift curve with
// a soft stall, launch speed, elevator authority, and for a human-powered
// aircraft the pedal power and propeller), with its derived quantities, its
// lift, drag and thrust laws and the two presets. Pure arithmetic on the
// fields: nothing is cached, so an edited field counts at the next call.
// Angles in degrees, speeds m/s, power W, forces N.
#pragma once

#include <array>
#include <optional>

#include "flight/engine_inputs.h"
#include "flight/engine_support.h"

namespace halvane::flight {

// Constants of the simulator, shared with the flight model.
inline constexpr double GRAVITY = 9.80665;  // m/s^2
inline constexpr double RHO = 1.225;        // air density, kg/m^3

// Seventeen fields in a fixed order (the stored order of the engine profile
// and of the flight record's snapshot). The fields are not validated:
// callers keep them physical (positive area and aspect ratio).
struct GliderSpec {
    double mass_kg = 95.0;             // flying mass
    double wing_area_m2 = 12.0;        // reference area S
    double aspect_ratio = 15.0;        // A = span^2 / S
    double cd0 = 0.022;                // zero-lift drag coefficient
    double oswald = 0.9;               // span efficiency of the induced drag
    double cl_trim = 0.85;             // lift coefficient of hands-off trimmed flight
    double cl_max = 1.45;              // reached at the stall angle
    double cl_min = 0.15;              // lower end of the usable range (not used by the lift curve)
    double launch_speed = 7.6;         // at the end of the take-off run
    double alpha0_deg = -3.0;          // zero-lift angle of attack
    double stall_fade_deg = 4.0;       // band beyond the stall over which the flow separates
    double stall_cd = 1.15;            // drag coefficient added at full separation
    double elevator_alpha_deg = 8.0;   // commanded angle-of-attack change per unit elevator
    double pilot_power_w = 0.0;        // sustainable pedal power; 0 for a glider
    double prop_efficiency = 0.85;
    double max_static_thrust_n = 65.0; // thrust cap
    double prop_diameter_m = 3.0;

    // sqrt(A S), m.
    double span_m() const;
    // S / max(span, 1e-6), m.
    double chord_m() const;
    // 2 pi A / (A + 2) per radian, as per degree.
    double cl_alpha_per_deg() const;
    double alpha_stall_deg() const;  // alpha0 + cl_max / slope
    double alpha_trim_deg() const;   // alpha0 + cl_trim / slope
    // 0 up to the stall angle, rising linearly to 1 over max(stall_fade_deg, 0.5) beyond it.
    double separation(double alpha_deg) const;

    // Linear lift floored at -0.5 while attached; beyond the stall
    // cl_max (1 - s)^1.4 + 0.06 s with s the separation.
    double cl_at(double alpha_deg) const;
    // cd0 + cl^2 / (pi A e), plus stall_cd s^1.2 when an angle with
    // separation s > 0 is given.
    double drag_coefficient(double cl, std::optional<double> alpha_deg = std::nullopt) const;
    // Lift over drag of the attached polar at its best: cl* / (2 cd0) at
    // cl* = sqrt(cd0 pi A e), or at cl_max where cl* lies beyond it; 0 when
    // pi A e is not positive, infinite when cd0 is not (the limits).
    double best_glide_ratio() const;
    // Airspeed of steady flight at max(cl_trim, 0.05).
    double trim_speed() const;
    // 0 for power <= 0, else min(P eta / max(v, 3), max_static_thrust_n).
    double thrust_at(double v, double power_w) const;

    bool operator==(const GliderSpec&) const = default;
};

// The fields by name, in the record's order.
struct GliderSpecField {
    const char* name;
    double GliderSpec::* member;
};
const std::array<GliderSpecField, 17>& glider_spec_fields();
// The fields by name in order, as an engine profile keeps them.
ProfileMap glider_spec_profile(const GliderSpec& spec);

// The glider: every field at its default.
GliderSpec glider_spec();
// The human-powered propeller aircraft: 110 kg, 25 m^2, A 32, 300 W.
GliderSpec human_powered_spec();

// The flight spec values the engines' parameter builders read.
EngineFlightSpec engine_flight_spec(const GliderSpec& spec);

}  // namespace halvane::flight
