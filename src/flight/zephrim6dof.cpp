#include "flight/zephrim6dof.h"

#include <algorithm>
#include <cmath>

#include "common/runge_kutta.h"
#include "flight/engine_tolerances.h"

namespace halvane::flight {

// Quaternion norm below which no attitude is left to normalise: the identity
// stands in for it.
constexpr double SMALLEST_QUATERNION_NORM = 1e-12;

namespace {

constexpr double PI = std::numbers::pi;

Eigen::Quaterniond quat_of(const StateVector13& s) { return {s[6], s[7], s[8], s[9]}; }

}  // namespace

// ------------------------------------------------------------ attitude

Eigen::Quaterniond quat_multiply(const Eigen::Quaterniond& left, const Eigen::Quaterniond& right) {
    return left * right;
}

Eigen::Quaterniond quat_normalize(const Eigen::Quaterniond& q) {
    const double n = q.norm();
    if (n < SMALLEST_QUATERNION_NORM) return Eigen::Quaterniond::Identity();
    return {q.w() / n, q.x() / n, q.y() / n, q.z() / n};
}

Eigen::Quaterniond quat_from_euler(double roll, double pitch, double yaw) {
    const double cr = std::cos(0.5 * roll), sr = std::sin(0.5 * roll);
    const double cp = std::cos(0.5 * pitch), sp = std::sin(0.5 * pitch);
    const double cy = std::cos(0.5 * yaw), sy = std::sin(0.5 * yaw);
    return quat_normalize({cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
                           cr * cp * sy - sr * sp * cy});
}

Eigen::Matrix3d quat_matrix(const Eigen::Quaterniond& q) { return quat_normalize(q).toRotationMatrix(); }

Eigen::Vector3d euler_from_quat(const Eigen::Quaterniond& q) {
    const Eigen::Matrix3d m = quat_matrix(q);
    const double pitch = std::asin(clip(-m(2, 0), -1.0, 1.0));
    return {std::atan2(m(2, 1), m(2, 2)), pitch, std::atan2(m(1, 0), m(0, 0))};
}

// ---------------------------------------------------------- parameters

ProfileMap Zephrim6DOFParams::profile_dict() const {
    ProfileMap out;
    out.insert_or_assign("longitudinal", flight::profile_dict(longitudinal));
    const std::pair<const char*, double> fields[] = {
        {"ixx", ixx},
        {"izz", izz},
        {"ixz", ixz},
        {"cy_beta", cy_beta},
        {"cy_rudder", cy_rudder},
        {"cl_beta", cl_beta},
        {"cl_p", cl_p},
        {"cl_r", cl_r},
        {"cl_aileron", cl_aileron},
        {"cl_rudder", cl_rudder},
        {"cn_beta", cn_beta},
        {"cn_p", cn_p},
        {"cn_r", cn_r},
        {"cn_aileron", cn_aileron},
        {"cn_rudder", cn_rudder},
        {"beta_drag", beta_drag},
        {"aileron_limit_deg", aileron_limit_deg},
        {"rudder_limit_deg", rudder_limit_deg},
        {"stall_start_deg", stall_start_deg},
        {"stall_zero_deg", stall_zero_deg},
    };
    for (const auto& [name, value] : fields) out.insert_or_assign(name, value);
    return out;
}

std::pair<double, double> inertia_estimates(const ZephrimParams& longitudinal) {
    const double mass = longitudinal.mass;
    const double span = longitudinal.wspan;
    const double length = std::max(std::abs(longitudinal.lnwt), 2.0);
    // The constant is one unit in the last place below 0.079625.
    const double ixx = mass * (0.35 * span * span / 12.0 + 0.07962499999999999);
    const double iyy = longitudinal.iyy();
    const double izz = ixx + mass * 0.55 * length * length / 12.0;
    return {std::max(ixx, 1.0), std::max(izz, iyy + 1.0)};
}

Zephrim6DOFParams vr36_6dof_params() {
    Zephrim6DOFParams out;
    out.longitudinal = vr36_params();
    std::tie(out.ixx, out.izz) = inertia_estimates(out.longitudinal);
    return out;
}

Zephrim6DOFParams params_from_airframe_6dof(const aircraft::AircraftSpec& airframe,
                                            const EngineFlightSpec& flight_spec, std::string_view kind) {
    Zephrim6DOFParams out;
    out.longitudinal = params_from_airframe(airframe, flight_spec, kind);
    std::tie(out.ixx, out.izz) = inertia_estimates(out.longitudinal);
    return out;
}

// ------------------------------------------------------------ the state

Zephrim6DOFState::Zephrim6DOFState(const Zephrim6DOFParams& p, double heading_rad) : params(p) {
    reset(heading_rad);
}

void Zephrim6DOFState::reset(const Zephrim6DOFParams& p, double heading_rad) {
    params = p;
    reset(heading_rad);
}

void Zephrim6DOFState::reset(double heading_rad) {
    const ZephrimParams& lon = params.longitudinal;
    position_ned.setZero();
    velocity_body = {lon.vel0, 0.0, 0.0};
    quaternion = quat_from_euler(0.0, lon.theta_deg0 * D2R, heading_rad);
    rates.setZero();
    tail_angle_deg = lon.tsetang;
    aileron = 0.0;
    rudder = 0.0;
    external_moment_body.setZero();
    horizontal_tail_enabled = true;
    downwash_history.clear();
    time_s = 0.0;
    lift_n = 0.0;
    last = Diagnostics{{"alpha_deg", 0.0},        {"beta_deg", 0.0},         {"wing_alpha_deg", 0.0},
                       {"wing_cl", 0.0},          {"tail_alpha_deg", 0.0},   {"tail_cl", 0.0},
                       {"roll_rate_deg_s", 0.0},  {"pitch_rate_deg_s", 0.0}, {"yaw_rate_deg_s", 0.0}};
}

StateVector13 Zephrim6DOFState::_state_vector() const {
    StateVector13 s;
    s << position_ned, velocity_body, quaternion.w(), quaternion.x(), quaternion.y(), quaternion.z(), rates;
    return s;
}

void Zephrim6DOFState::_set_state_vector(const StateVector13& s) {
    position_ned = s.segment<3>(0);
    velocity_body = s.segment<3>(3);
    quaternion = quat_normalize(quat_of(s));
    rates = s.segment<3>(10);
}

Eigen::Matrix3d Zephrim6DOFState::inertia_matrix() const {
    Eigen::Matrix3d inertia;
    inertia << params.ixx, 0.0, -params.ixz, 0.0, params.iyy(), 0.0, -params.ixz, 0.0, params.izz;
    return inertia;
}

BodyLoads Zephrim6DOFState::_forces_and_moments(const StateVector13& state, const Eigen::Vector3d& wind_ned,
                                                double thrust, double delayed_downwash) {
    const ZephrimParams& lon = params.longitudinal;
    const Eigen::Vector3d velocity = state.segment<3>(3);
    const Eigen::Matrix3d rotation = quat_matrix(quat_of(state));
    const double p_rate = state[10], q_rate = state[11], r_rate = state[12];
    const Eigen::Vector3d air = velocity - rotation.transpose() * wind_ned;
    const double u_air = air[0], v_air = air[1], w_air = air[2];
    const double speed = std::max(air.norm(), 0.5);
    const double alpha = std::atan2(w_air, std::max(u_air, SMALLEST_FORWARD_SPEED));
    const double beta = std::asin(clip(v_air / speed, -1.0, 1.0));

    WingForces wing = wing_forces(lon, u_air, w_air, alpha);
    const TailForces tail = tail_forces(lon, u_air, w_air, q_rate, alpha, tail_angle_deg, delayed_downwash);
    const double abs_alpha = std::abs(wing.alpha_deg);
    if (abs_alpha > params.stall_start_deg) {
        const double fade = clip((params.stall_zero_deg - abs_alpha) /
                                           std::max(params.stall_zero_deg - params.stall_start_deg, SMALLEST_DIVISOR),
                                       0.0, 1.0);
        wing.lift *= fade;
        wing.lift_coefficient *= fade;
    }

    const double dynamic_pressure = 0.5 * lon.rho * speed * speed;
    const double area = lon.warea();
    const double span = lon.wspan;
    const double roll_rate = p_rate * span / (2 * speed);
    const double yaw_rate = r_rate * span / (2 * speed);
    const double cy = params.cy_beta * beta + params.cy_rudder * rudder;
    const double cl_roll = params.cl_beta * beta + params.cl_p * roll_rate + params.cl_r * yaw_rate +
                           params.cl_aileron * aileron + params.cl_rudder * rudder;
    const double cn = params.cn_beta * beta + params.cn_p * roll_rate + params.cn_r * yaw_rate +
                      params.cn_aileron * aileron + params.cn_rudder * rudder;

    const double total_lift = wing.lift + tail.lift;
    const double total_drag = wing.drag + tail.drag + dynamic_pressure * area * params.beta_drag * beta * beta;
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const Eigen::Vector3d force(thrust + total_lift * sa - total_drag * ca, dynamic_pressure * area * cy,
                                -total_lift * ca - total_drag * sa);
    // The wing's normal force acts at its aerodynamic centre, ahead of the
    // centre of gravity by lhg - lhnw; negative lift pitches the nose down.
    const double wing_pitch = (wing.lift * ca + wing.drag * sa) * (lon.lhg - lon.lhnw());
    const double pitch_moment = wing_pitch + wing.moment + tail.lift * lon.lt();
    const Eigen::Vector3d moment = Eigen::Vector3d(dynamic_pressure * area * span * cl_roll, pitch_moment,
                                                   dynamic_pressure * area * span * cn) +
                                   external_moment_body;

    Diagnostics telemetry{{"alpha_deg", alpha * R2D},
                          {"beta_deg", beta * R2D},
                          {"wing_alpha_deg", wing.alpha_deg},
                          {"wing_cl", wing.lift_coefficient},
                          {"tail_alpha_deg", tail.alpha_deg},
                          {"tail_cl", tail.lift_coefficient},
                          {"roll_rate_deg_s", p_rate * R2D},
                          {"pitch_rate_deg_s", q_rate * R2D},
                          {"yaw_rate_deg_s", r_rate * R2D},
                          {"airspeed", speed}};
    return {force, moment, telemetry, total_lift};
}

std::pair<StateVector13, Diagnostics> Zephrim6DOFState::_derivative(const StateVector13& state,
                                                                    const Eigen::Vector3d& wind_ned, double thrust,
                                                                    double delayed_downwash) {
    const Eigen::Vector3d velocity = state.segment<3>(3);
    const Eigen::Quaterniond q = quat_normalize(quat_of(state));
    const Eigen::Vector3d omega = state.segment<3>(10);
    const Eigen::Matrix3d rotation = quat_matrix(q);
    BodyLoads loads = _forces_and_moments(state, wind_ned, thrust, delayed_downwash);
    const Eigen::Vector3d gravity_body = rotation.transpose() * Eigen::Vector3d(0.0, 0.0, params.longitudinal.g);
    const Eigen::Vector3d velocity_rate = loads.force / params.mass() + gravity_body - omega.cross(velocity);
    const Eigen::Matrix3d inertia = inertia_matrix();
    const Eigen::Vector3d angular_rate = solve_inertia(inertia, loads.moment - omega.cross(inertia * omega));
    const Eigen::Vector3d position_rate = rotation * velocity;
    const Eigen::Quaterniond qr = quat_multiply(q, Eigen::Quaterniond(0.0, omega[0], omega[1], omega[2]));
    StateVector13 out;
    out << position_rate, velocity_rate, 0.5 * qr.w(), 0.5 * qr.x(), 0.5 * qr.y(), 0.5 * qr.z(), angular_rate;
    return {out, loads.telemetry};
}

Eigen::Vector3d Zephrim6DOFState::take_inputs(const std::optional<Eigen::Vector3d>& wind_ned,
                                              double aileron_command, double rudder_command) {
    aileron = clip_command(aileron_command);
    rudder = clip_command(rudder_command);
    return finite_wind(wind_ned);
}

double Zephrim6DOFState::_downwash_wing_cl(const Eigen::Vector3d& air_velocity) {
    const double alpha = std::atan2(air_velocity[2], std::max(air_velocity[0], SMALLEST_FORWARD_SPEED));
    return wing_forces(params.longitudinal, air_velocity[0], air_velocity[2], alpha).lift_coefficient;
}

Eigen::Vector3d Zephrim6DOFState::step(double dt, const std::optional<Eigen::Vector3d>& wind_ned, double thrust,
                                       double aileron_command, double rudder_command) {
    const Eigen::Vector3d wind = take_inputs(wind_ned, aileron_command, rudder_command);
    thrust = finite_or(thrust, 0.0);
    const SubSteps steps = sub_steps(dt, 0.01);
    const double h = steps.length;
    const Eigen::Vector3d old_position = position_ned;
    const ZephrimParams& lon = params.longitudinal;
    for (long long i = 0; i < steps.count; ++i) {
        const Eigen::Vector3d air = air_velocity_body(wind);
        const double wing_cl = _downwash_wing_cl(air);
        downwash_history.push(2 * wing_cl / (PI * lon.waspect()));
        const double speed = std::max(air.norm(), 0.5);
        const double delayed = downwash_history.delayed(std::abs(lon.ltdash()) / speed / h);
        const auto slope = [&](double, const StateVector13& y) { return _derivative(y, wind, thrust, delayed).first; };
        _set_state_vector(runge_kutta4(slope, 0.0, _state_vector(), h, Rk4Sum::step_times_sum_over_six));
        const BodyLoads now = _forces_and_moments(_state_vector(), wind, thrust, delayed);
        last = now.telemetry;
        lift_n = now.lift;
        time_s += h;
    }
    return position_ned - old_position;
}

double Zephrim6DOFState::adjust_tail_manual(double delta_deg) {
    // A step that is not a finite number moves nothing: taken, NaN would
    // turn the tail force and then the whole motion into NaN.
    if (!std::isfinite(delta_deg)) return tail_angle_deg;
    const double limit = params.longitudinal.tang_limit;
    tail_angle_deg = clip(tail_angle_deg + delta_deg, -limit, limit);
    return tail_angle_deg;
}

LongitudinalCoefficients Zephrim6DOFState::_steady_coefficients(double alpha, double tail_deg, double speed) {
    const ZephrimParams& lon = params.longitudinal;
    const Eigen::Vector3d air(speed * std::cos(alpha), 0.0, speed * std::sin(alpha));
    StateVector13 state = _state_vector();
    state.segment<3>(3) = air;
    state.segment<3>(10).setZero();
    const double downwash = 2 * _downwash_wing_cl(air) / (PI * lon.waspect());
    tail_angle_deg = tail_deg;
    return _coefficients_of(_forces_and_moments(state, Eigen::Vector3d::Zero(), 0.0, downwash), alpha, speed);
}

LongitudinalCoefficients Zephrim6DOFState::_coefficients_of(const BodyLoads& loads, double alpha, double speed) const {
    const ZephrimParams& lon = params.longitudinal;
    const double q = 0.5 * lon.rho * speed * speed * lon.warea();
    const double lift = loads.force[0] * std::sin(alpha) - loads.force[2] * std::cos(alpha);
    return {lift / q, loads.moment[1] / (q * lon.wchord)};
}

std::optional<double> Zephrim6DOFState::trim_tail_angle(double cl) {
    const ZephrimParams& lon = params.longitudinal;
    if (!(cl > 0.0)) return std::nullopt;
    const double speed = std::sqrt(2.0 * lon.mass * lon.g / (lon.rho * lon.warea() * cl));
    // What the balance needs of the state: no commands, no rates, no outside
    // moment, the tail set at will; all of it comes back afterwards.
    struct Restore {
        Zephrim6DOFState& s;
        const double tail = s.tail_angle_deg, aileron = s.aileron, rudder = s.rudder;
        const Eigen::Vector3d moment = s.external_moment_body, rates = s.rates;
        ~Restore() {
            s.tail_angle_deg = tail;
            s.aileron = aileron;
            s.rudder = rudder;
            s.external_moment_body = moment;
            s.rates = rates;
        }
    } restore{*this};
    aileron = rudder = 0.0;
    external_moment_body.setZero();
    rates.setZero();
    return trim_tail_setting([&](double alpha, double tail) { return _steady_coefficients(alpha, tail, speed); }, cl);
}

double Zephrim6DOFState::airspeed() const { return last.number_or("airspeed", velocity_body.norm()); }

Eigen::Vector3d Zephrim6DOFState::air_velocity_body(const Eigen::Vector3d& wind_ned) const {
    return velocity_body - quat_matrix(quaternion).transpose() * wind_ned;
}

Eigen::Vector3d Zephrim6DOFState::euler() const { return euler_from_quat(quaternion); }

std::array<Eigen::Vector3d, 3> Zephrim6DOFState::body_axes_ned() const {
    const Eigen::Matrix3d m = quat_matrix(quaternion);
    return {m.col(0), m.col(1), -m.col(2)};
}

}  // namespace halvane::flight
