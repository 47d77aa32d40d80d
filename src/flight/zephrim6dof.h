// The quaternion six-degree-of-freedom flight engine: attitude functions, its
// parameter record (the longitudinal record plus inertias and lateral and
// directional stability derivatives), and the body-axis state integrated with
// the classical Runge-Kutta scheme. Its longitudinal aerodynamics are the wing
// and tail of the longitudinal engine with the delayed downwash; wing lift
// fades out between two stall angles; an outside body moment (the hang-glider
// weight shift) is added to the aerodynamic one.
//
// Frames: earth axes north, east, down (NED); body axes x forward, y right,
// z down. The attitude is a unit quaternion (w, x, y, z) rotating body axes
// into NED; rates (p, q, r) are body rates in rad/s.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "flight/zephrim3dof.h"

namespace halvane::flight {

// ------------------------------------------------------------ attitude

// Hamilton product left * right; not normalised.
Eigen::Quaterniond quat_multiply(const Eigen::Quaterniond& left, const Eigen::Quaterniond& right);
// The unit quaternion, or the identity below a norm of 1e-12.
Eigen::Quaterniond quat_normalize(const Eigen::Quaterniond& q);
// Yaw-pitch-roll: R = Rz(yaw) Ry(pitch) Rx(roll), radians.
Eigen::Quaterniond quat_from_euler(double roll, double pitch, double yaw);
// Body-to-NED rotation of the normalised quaternion: its columns are the body
// axes in NED.
Eigen::Matrix3d quat_matrix(const Eigen::Quaterniond& q);
// (roll, pitch, yaw) in radians; pitch within [-pi/2, pi/2].
Eigen::Vector3d euler_from_quat(const Eigen::Quaterniond& q);

// ---------------------------------------------------------- parameters

// Coefficients refer to the dynamic pressure and the wing area of the
// longitudinal record, moments also to its span; sideslip in radians, rates
// non-dimensional (p b / 2V), commands normalised to [-1, 1]. A positive
// rudder command yaws the nose right (cn_rudder > 0): the fin behind and
// above the centre of gravity is pushed left, so its side force and rolling
// moment have the other sign (cy_rudder, cl_rudder < 0), as a sideslip from
// the right pushes the fin left and yaws the nose into the air.
struct Zephrim6DOFParams {
    ZephrimParams longitudinal = vr36_params();
    double ixx = 1570.0;  // kg m^2
    double izz = 1785.0;
    double ixz = 0.0;
    double cy_beta = -0.45;
    double cy_rudder = -0.18;
    double cl_beta = -0.1;
    double cl_p = -0.45;
    double cl_r = 0.08;
    double cl_aileron = 0.12;
    double cl_rudder = -0.025;
    double cn_beta = 0.12;
    double cn_p = -0.03;
    double cn_r = -0.2;
    double cn_aileron = 0.01;
    double cn_rudder = 0.1;
    double beta_drag = 0.15;          // drag per rad^2 of sideslip
    double aileron_limit_deg = 15.0;  // stored only
    double rudder_limit_deg = 18.0;   // rudder deflection at full command (element engine)
    double stall_start_deg = 17.0;    // wing lift fades beyond this angle
    double stall_zero_deg = 23.0;     // and is zero from this one

    double mass() const { return longitudinal.mass; }
    double iyy() const { return longitudinal.iyy(); }

    // The fields by name in field order, the longitudinal record as a nested map.
    ProfileMap profile_dict() const;

    bool operator==(const Zephrim6DOFParams&) const = default;
};

// (ixx, izz) of a longitudinal record: a wing-span roll inertia and a yaw
// inertia at least 1 kg m^2 above the pitch inertia.
std::pair<double, double> inertia_estimates(const ZephrimParams& longitudinal);

Zephrim6DOFParams vr36_6dof_params();
Zephrim6DOFParams params_from_airframe_6dof(const aircraft::AircraftSpec& airframe,
                                            const EngineFlightSpec& flight_spec, std::string_view kind = "glider");

// ------------------------------------------------------------ the state

// position (0-2), body velocity (3-5), quaternion w, x, y, z (6-9), rates (10-12).
using StateVector13 = Eigen::Matrix<double, 13, 1>;

struct BodyLoads {
    Eigen::Vector3d force;   // N, body axes
    Eigen::Vector3d moment;  // N m about the centre of gravity, body axes
    Diagnostics telemetry;
    double lift = 0.0;  // N: the aerodynamic force normal to the airspeed in the plane of symmetry, up
};

class Zephrim6DOFState {
public:
    explicit Zephrim6DOFState(const Zephrim6DOFParams& params, double heading_rad = 0.0);
    virtual ~Zephrim6DOFState() = default;

    // Restarts at the origin on the heading (radians from north toward east),
    // with the record held or a new one.
    void reset(double heading_rad = 0.0);
    void reset(const Zephrim6DOFParams& params, double heading_rad = 0.0);

    // Advances by dt (s) in max(1, ceil(dt / 0.01)) equal sub-steps; wind in
    // NED (m/s, none is calm air), thrust along body x (N), aileron and
    // rudder commands clipped to [-1, 1]. Returns the NED displacement.
    virtual Eigen::Vector3d step(double dt, const std::optional<Eigen::Vector3d>& wind_ned = std::nullopt,
                                 double thrust = 0.0, double aileron = 0.0, double rudder = 0.0);

    double adjust_tail_manual(double delta_deg);
    // The tail angle (degrees, leading edge down) at which this engine flies
    // straight and steady at the lift coefficient `cl` (wing and tail lift on
    // the wing area) without pitching moment, found from the engine's own
    // loads at the speed where that coefficient carries the weight; not
    // limited to the manual range. Nothing when no balance is found. The
    // motion, commands and tail setting of the state are kept.
    std::optional<double> trim_tail_angle(double cl);
    // The "airspeed" diagnostic, or the body speed before the first step.
    double airspeed() const;
    // The velocity through the air in body axes, m/s: the velocity over the
    // ground less the wind (NED, m/s). Its first component, the air speed
    // along the nose, is zero or less when the air comes from behind.
    Eigen::Vector3d air_velocity_body(const Eigen::Vector3d& wind_ned) const;
    Eigen::Vector3d euler() const;
    // Forward, right and up in NED.
    std::array<Eigen::Vector3d, 3> body_axes_ned() const;

    Zephrim6DOFParams params;
    Eigen::Vector3d position_ned{0.0, 0.0, 0.0};
    Eigen::Vector3d velocity_body{0.0, 0.0, 0.0};  // relative to the earth
    Eigen::Quaterniond quaternion{1.0, 0.0, 0.0, 0.0};
    Eigen::Vector3d rates{0.0, 0.0, 0.0};
    double tail_angle_deg = 0.0;
    double aileron = 0.0;
    double rudder = 0.0;
    Eigen::Vector3d external_moment_body{0.0, 0.0, 0.0};
    // Kept for the host; the tail itself follows the longitudinal record's flag.
    bool horizontal_tail_enabled = true;
    DownwashHistory downwash_history;
    double time_s = 0.0;
    Diagnostics last;
    // The lift of the last evaluation (BodyLoads::lift), N; 0 before the first step.
    double lift_n = 0.0;

protected:
    StateVector13 _state_vector() const;
    void _set_state_vector(const StateVector13& state);
    // Body force and moment (the outside moment included) for a state vector.
    // Changes no motion variable, command or diagnostics of the state.
    virtual BodyLoads _forces_and_moments(const StateVector13& state, const Eigen::Vector3d& wind_ned, double thrust,
                                          double delayed_downwash);
    std::pair<StateVector13, Diagnostics> _derivative(const StateVector13& state, const Eigen::Vector3d& wind_ned,
                                                      double thrust, double delayed_downwash);
    // The wing lift coefficient that feeds the downwash, for the body air velocity.
    virtual double _downwash_wing_cl(const Eigen::Vector3d& air_velocity);
    // Lift and pitching-moment coefficients in straight steady flight in calm
    // air at `speed` and the body angle of attack `alpha` (rad) with the tail
    // at tail_deg, no rates and no commands, the steady downwash at the tail.
    virtual LongitudinalCoefficients _steady_coefficients(double alpha, double tail_deg, double speed);
    // The coefficients of body loads (no thrust) at that angle and speed.
    LongitudinalCoefficients _coefficients_of(const BodyLoads& loads, double alpha, double speed) const;

    // The inertia matrix with rows (ixx, 0, -ixz), (0, iyy, 0), (-ixz, 0, izz).
    Eigen::Matrix3d inertia_matrix() const;
    // Stores the clipped commands of a step and returns its wind (calm when none).
    Eigen::Vector3d take_inputs(const std::optional<Eigen::Vector3d>& wind_ned, double aileron_command,
                                double rudder_command);

    friend struct EngineTestAccess;
};

}  // namespace halvane::flight
