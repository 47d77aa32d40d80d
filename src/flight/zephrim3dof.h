// The longitudinal three-degree-of-freedom flight engine: its parameter record
// (ZephrimParams) with the reference aircraft VR-36 and the builder from the
// modelled airframe, the linear wing and tail forces that the quaternion
// engines share, the equations of motion in the vertical plane, their
// fourth-order Runge-Kutta step and the engine state with its delayed
// downwash.
//
// Frames: body x forward along the reference line, z down in the plane of
// symmetry; the engine's earth frame has x horizontal in the direction of
// flight and z down. Angles are radians inside and degrees in the record and
// in names ending in _deg. Lengths along the aircraft are measured aft from
// the wing leading edge.
#pragma once

#include <Eigen/Core>
#include <numbers>
#include <string_view>
#include <utility>

#include "flight/engine_inputs.h"
#include "flight/engine_support.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::flight {

// Two-dimensional lift slope per radian of the wing and tail sections.
inline constexpr double LIFT_SLOPE = 5.5;

// The longitudinal parameters. The defaults are the reference aircraft VR-36.
// The 30 fields from `rho` to `theta_deg0` are a stored format (the engine
// profile); the two run-time members after them are not stored.
struct ZephrimParams {
    double rho = 1.2;           // air density, kg/m^3
    double g = 9.807;           // gravity, m/s^2
    double mass = 95.0;         // kg
    double thrust = 0.0;        // N along body x; each step writes it
    double lhg = 0.245;         // centre of gravity aft of the wing leading edge, m
    double lnwt = 5.005;        // tail aerodynamic centre aft of the wing leading edge, m
    double ryy = 1.5;           // pitch radius of gyration, m
    double wspan = 23.83;       // m
    double wchord = 0.98;       // mean chord, m
    double wsetang = 8.0;       // wing setting angle, deg, leading edge up
    double wzerolift = -4.0;    // wing zero-lift angle, deg
    double wcd0 = 0.007;        // wing profile drag coefficient
    double wcmac = -0.1;        // wing moment coefficient about its aerodynamic centre
    double wsweep_deg = 0.0;    // reduces the section lift slope only
    double oswald = 0.9;        // span efficiency of the wing's induced drag
    double clmax = 1.6;         // wing stalls above this lift coefficient
    double clmin = -1.0;        // and below this one (negative stall)
    double hnw = 0.25;          // wing aerodynamic centre, fraction of wchord
    double cdpara = 0.03;       // parasite drag of the rest, on the wing area
    double tspan = 2.81;        // horizontal tail span, m
    double tchord = 0.86;       // m
    double tzerolift = 0.0;     // deg
    double tcd0 = 0.007;        // tail profile drag coefficient
    double tang0 = 3.9;         // recorded only
    double tsetang = 3.9;       // tail angle at the start of a flight, deg, leading edge down
    double theta1 = 0.0;        // recorded only
    double kp = 0.2;            // recorded only
    double tang_limit = 5.0;    // manual tail angle bound, deg
    double vel0 = 6.0;          // launch speed, m/s
    double theta_deg0 = -5.0;   // initial pitch, deg, nose up

    // Run-time members: false removes the horizontal tail's force; an extra
    // pitching moment (N m, nose up) that the equations of motion add.
    bool horizontal_tail_enabled = true;
    double external_pitch_moment_nm = 0.0;

    double warea() const { return wspan * wchord; }
    double tarea() const { return tspan * tchord; }
    double waspect() const;
    double taspect() const;
    // Tail aerodynamic centre relative to the centre of gravity, positive
    // forward: the tail lift's arm (negative for a tail behind it).
    double lt() const { return lhg - lnwt; }
    // Tail aerodynamic centre relative to the wing's, positive forward.
    double ltdash() const { return wchord * hnw - lnwt; }
    double lhnw() const { return wchord * hnw; }
    double iyy() const { return mass * ryy * ryy; }

    bool operator==(const ZephrimParams&) const = default;
};

ZephrimParams vr36_params();

// The record of the modelled airframe: its origin is the centre of gravity,
// its wing station the wing's aerodynamic centre, the fuselage tail end the
// tail's. `kind` "prop" (human-powered) raises the tail profile drag; any
// other kind is a glider. The flight data's zero-lift drag is the whole
// aircraft's: the wing takes 45 % of it as its profile drag, the tail its own
// profile drag, and the parasite drag is what is left.
ZephrimParams params_from_airframe(const aircraft::AircraftSpec& airframe, const EngineFlightSpec& flight_spec,
                                   std::string_view kind = "glider");

// A zero-lift drag coefficient on the wing area less a surface's own
// zero-lift drag (its coefficient on its area) referred to the wing area,
// floored at 0: what is left for the parts no element of the engine carries.
double drag_left_after_surface(double drag_coefficient, double surface_cd0, double surface_area, double wing_area);

// The 30 fields by name in field order (no derived or run-time member).
ProfileMap profile_dict(const ZephrimParams& params = vr36_params());

// Lift slope per radian of a finite wing of this aspect ratio and sweep.
double finite_wing_slope(double aspect, double sweep_deg = 0.0);

struct WingForces {
    double lift = 0.0;              // N, perpendicular to the relative wind, up
    double drag = 0.0;              // N, wing and airframe parasite drag
    double moment = 0.0;            // N m about the wing's aerodynamic centre, nose up
    double alpha_deg = 0.0;         // angle from the zero-lift line
    double lift_coefficient = 0.0;  // after the stall substitution
};

struct TailForces {
    double lift = 0.0;
    double drag = 0.0;
    double alpha_deg = 0.0;
    double lift_coefficient = 0.0;  // after the limit substitution
};

// u, w: air velocity along body x and z (m/s); alpha = atan2(w, u).
WingForces wing_forces(const ZephrimParams& params, double u, double w, double alpha);
// q: pitch rate (rad/s); tail_angle_deg: leading edge down; delayed_downwash:
// the wing's downwash at the tail (rad).
TailForces tail_forces(const ZephrimParams& params, double u, double w, double q, double alpha, double tail_angle_deg,
                       double delayed_downwash);

// position = (x, z, theta), velocity = (u, w, q).
struct LongitudinalRates {
    Eigen::Vector3d acceleration;  // (du, dw, dq)
    Diagnostics diagnostics;       // alpha_deg, wing_alpha_deg, wing_cl, tail_alpha_deg, tail_cl
    double lift = 0.0;             // N, wing and tail, normal to the airspeed, up
};

LongitudinalRates accelerations(const ZephrimParams& params, const Eigen::Vector3d& position,
                                const Eigen::Vector3d& velocity, double tail_angle_deg, double delayed_downwash);
// (dx, dz, dtheta) in the earth frame.
Eigen::Vector3d velocities(const Eigen::Vector3d& position, const Eigen::Vector3d& velocity);
// New (position, velocity) after one classical Runge-Kutta step; tail angle,
// downwash and thrust held over the step.
std::pair<Eigen::Vector3d, Eigen::Vector3d> rk4_step(const ZephrimParams& params, const Eigen::Vector3d& position,
                                                     const Eigen::Vector3d& velocity, double dt,
                                                     double tail_angle_deg, double delayed_downwash);

// The engine state of one flight. It keeps its own parameter record, which the
// host changes through `params` between steps (tail switch, outside moment).
class ZephrimState {
public:
    explicit ZephrimState(const ZephrimParams& params);

    // Restores the start of a flight from the record held.
    void reset();

    // Advances by dt in n = max(1, ceil(dt / 0.02)) equal sub-steps with the
    // given thrust (N); returns (dx, dz) of the call, dz positive down.
    std::pair<double, double> step(double dt, double thrust = 0.0);

    // Moves the tail angle within +-tang_limit (a step that is not finite
    // moves nothing); returns the new angle.
    double adjust_tail_manual(double delta_deg);

    double pitch_deg() const { return position[2] * R2D; }
    double pitch_rate() const { return velocity[2]; }
    double airspeed() const;

    ZephrimParams params;
    Eigen::Vector3d position{0.0, 0.0, 0.0};  // x, z (down), theta
    Eigen::Vector3d velocity{0.0, 0.0, 0.0};  // u, w, q
    double tail_angle_deg = 0.0;
    DownwashHistory downwash_history;
    double time_s = 0.0;
    Diagnostics last;
    // Wing and tail lift of the last evaluation, N (0 before the first step).
    double lift_n = 0.0;
};

}  // namespace halvane::flight
