// The ZIRI6 flight engine: a fourteen-state six-degree-of-freedom glider model
// linearised about a trim point (wing and tail lift with downwash, profile
// drag growing to flat-plate values, induced drag, a stall cut-off,
// lateral-directional derivatives, ground effect, a power-law wind gradient
// and rate-limited elevator and rudder), integrated with the classical
// Runge-Kutta scheme. The pilot search flies it in worker processes.
//
// Frames: earth axes north, east, down with the origin at the launch point;
// body axes x forward, y right, z down. Unlike the quaternion engines its
// state holds Euler angles (roll, pitch, yaw in the yaw-pitch-roll sequence)
// in degrees and body rates in degrees per second.
#pragma once

#include <Eigen/Core>
#include <array>
#include <optional>
#include <utility>

#include "flight/engine_inputs.h"
#include "flight/engine_support.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::flight {

// The aircraft and its surroundings. The 44 fields are a stored format (the
// engine profile); angles in degrees, rates in degrees per second.
struct ZIRI6DOFParams {
    double mass = 100.0;
    double airspeed0 = 10.0;  // trim airspeed: the speed at reset and of the trim lift coefficient
    double alpha0 = 1.45;     // trim angle of attack, deg
    double cdp0 = 0.015;      // profile drag at the trim angle
    double cmw0 = -0.115;     // wing moment coefficient about its aerodynamic centre
    double clmax = 1.7;       // bound of the wing and tail lift coefficients
    double wing_area = 18.0;
    double wing_span = 25.0;
    double mac = 0.75;
    double wing_lift_slope = 0.105;           // per degree
    double cg_offset = 0.333 - 0.25;          // mean chords behind the wing's aerodynamic centre
    double efficiency = 0.985;                // span efficiency
    bool downwash = false;                    // trim downwash from the trim lift (else epsilon0)
    double tail_area = 1.5;
    double tail_lift_slope = 0.08;            // per degree
    double tail_arm = 3.2;
    double cg_shift_max = 0.5;                // stored only
    double elevator_max_deg = 10.0;
    double elevator_efficiency = 1.0;
    double rudder_max_deg = 15.0;
    double ground_effect_min = 0.25;
    double cy_beta = -0.0036;  // per degree
    double cy_p = -0.45;       // per unit p b / 2V
    double cy_r = 0.142;
    double cy_rudder = 0.0018;  // per degree
    double cl_beta = -0.004;
    double cl_p = -0.82;
    double cl_r = 0.22;
    double cl_rudder = 0.0;
    double cn_beta = -0.0005;
    double cn_p = -0.13;
    double cn_r = -0.0025;
    double cn_rudder = -0.0003;
    double ixx = 1000.0;  // kg m^2
    double iyy = 70.0;
    double izz = 1000.0;
    double ixz = 8.0;
    double epsilon0 = 0.0;  // trim downwash at the tail when `downwash` is false, deg
    double gravity = 9.81;
    double rho = 1.225;
    double launch_height_m = 10.0;  // height of the launch point above the ground or water
    double initial_pitch_deg = -3.5;
    double actuator_rate_deg_s = 15.0;
    double stall_angle_deg = 30.0;  // no lift at or beyond this angle of attack

    double aspect_ratio() const;
    double tail_volume() const;
    // The lift coefficients of the trim point at airspeed0 and alpha0: the
    // whole aircraft's (it carries the weight there), and the wing's and the
    // horizontal tail's shares that balance the pitch (the wing's alone
    // without the tail).
    struct TrimPoint {
        double cl = 0.0;
        double tail_ratio = 0.0;  // tail area over wing area; 0 without the tail
        double tail_cl = 0.0;
        double wing_cl = 0.0;
    };
    TrimPoint trim_point(bool horizontal_tail_enabled = true) const;
    // The angle of attack (deg) at which the wing's lift coefficient reaches
    // clmax and rises no further.
    double wing_lift_limit_alpha_deg(bool horizontal_tail_enabled = true) const;
    // The 44 fields by name in field order.
    ProfileMap profile_dict() const;

    bool operator==(const ZIRI6DOFParams&) const = default;
};

ZIRI6DOFParams ziri_default_params();
// The record of a profile's JSON form (profile_json of profile_dict); a
// field the profile lacks keeps its default.
ZIRI6DOFParams ziri_params_from_json(const Json& profile);

// The record of the modelled airframe. The trim airspeed is the speed at
// which the flight spec's trim lift coefficient carries the weight, so that
// the engine starts trimmed; the launch speed stands in only when that speed
// cannot be formed (no positive weight or trim lift coefficient).
ZIRI6DOFParams params_from_airframe_ziri(const aircraft::AircraftSpec& airframe, const EngineFlightSpec& flight_spec);

// Body-to-earth rotation of Euler angles in degrees: columns nose, right
// wing and body down in earth axes.
Eigen::Matrix3d body_to_earth(double roll_deg, double pitch_deg, double yaw_deg);

// x, y, z (m, NED), u, v, w (m/s, body, over ground), roll, pitch, yaw (deg),
// p, q, r (deg/s), elevator and rudder deflections (deg).
using ZiriStateVector = Eigen::Matrix<double, 14, 1>;

class ZIRI6DOFState {
public:
    // Throws InvalidValue for a record that cannot be flown (a mass, inertia,
    // wing area, span or span efficiency that is not positive).
    explicit ZIRI6DOFState(const ZIRI6DOFParams& params, double heading_deg = 0.0,
                           std::optional<double> speed = std::nullopt);

    // Back to the launch point on the heading (degrees, 0 north, 90 east),
    // wings level, at the trim angle of attack and the speed over ground
    // `speed` (m/s; the trim airspeed when none is given).
    void reset(double heading_deg = 0.0, std::optional<double> speed = std::nullopt);

    // Advances by dt in max(1, ceil(dt / 0.01)) equal sub-steps. Every input
    // is stored (an omitted one returns to its default); commands are clipped
    // to [-1, 1]. Returns the change of position_earth. Throws InvalidValue
    // when the record held can no longer be flown.
    Eigen::Vector3d step(double dt, const std::optional<Eigen::Vector3d>& wind_earth = std::nullopt,
                         double thrust = 0.0, double elevator_command = 0.0, double rudder_command = 0.0);

    Eigen::Vector3d position_earth() const { return state.segment<3>(0); }
    Eigen::Vector3d velocity_body() const { return state.segment<3>(3); }
    Eigen::Vector3d euler_deg() const { return state.segment<3>(6); }
    Eigen::Vector3d rates_deg_s() const { return state.segment<3>(9); }
    double elevator_deg() const { return state[12]; }
    double rudder_deg() const { return state[13]; }
    // Nose, right wing and body up in earth axes.
    std::array<Eigen::Vector3d, 3> body_axes_earth() const;
    // The velocity through the air in body axes, m/s, in the negated wind
    // `wind` (NED, m/s, at the 10 m reference height, as wind_earth) with the
    // wind's gradient at the height held. Its first component, the air speed
    // along the nose, is zero or less when the air comes from behind.
    Eigen::Vector3d air_velocity_body(const Eigen::Vector3d& wind) const;
    // The lift of the last evaluation, N: its lift coefficient (wing and
    // tail, normal to the airspeed) on the wing area at its airspeed; 0
    // before the first step.
    double lift_n() const;

    ZIRI6DOFParams params;
    ZiriStateVector state = ZiriStateVector::Zero();
    double elevator_command = 0.0;
    double rudder_command = 0.0;
    // The negated wind velocity (NED) at the 10 m reference height.
    Eigen::Vector3d wind_earth{0.0, 0.0, 0.0};
    double thrust = 0.0;
    Eigen::Vector3d external_moment_body{0.0, 0.0, 0.0};  // N m, body axes
    bool horizontal_tail_enabled = true;
    double time_s = 0.0;
    // airspeed, alpha_deg, beta_deg, cl, cd, stalled, elevator_deg, rudder_deg.
    Diagnostics last;

protected:
    // The time derivative of a state vector with the inputs held; changes nothing.
    std::pair<ZiriStateVector, Diagnostics> _derivative(const ZiriStateVector& s) const;

    friend struct EngineTestAccess;
};

}  // namespace halvane::flight
