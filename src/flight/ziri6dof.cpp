#include "flight/ziri6dof.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/runge_kutta.h"
#include "flight/engine_tolerances.h"

namespace halvane::flight {

// |cos(pitch)| at least this large in the yaw rate: at a vertical attitude
// the Euler angles are singular and the rate would be infinite.
constexpr double SMALLEST_PITCH_COSINE = 1e-5;

namespace {

constexpr double PI = std::numbers::pi;
// Flat-plate growth of the profile drag: 10 / (pi * 0.6 * 0.04).
constexpr double FLAT_PLATE_FACTOR = 132.62911924324612;

void check_flyable(const ZIRI6DOFParams& p) {
    const std::pair<const char*, double> positive[] = {
        {"mass", p.mass},           {"ixx", p.ixx},           {"iyy", p.iyy},
        {"izz", p.izz},             {"wing_area", p.wing_area}, {"wing_span", p.wing_span},
        {"efficiency", p.efficiency},
    };
    for (const auto& [name, value] : positive) {
        if (!(value > 0.0) || !std::isfinite(value)) {
            throw InvalidValue(std::string("ZIRI6の機体パラメータ ") + name + " は正の有限値でなければなりません");
        }
    }
}

}  // namespace

double ZIRI6DOFParams::aspect_ratio() const { return wing_span * wing_span / std::max(wing_area, SMALLEST_DIVISOR); }

double ZIRI6DOFParams::tail_volume() const {
    return (tail_area * tail_arm) / std::max(wing_area * mac, SMALLEST_DIVISOR);
}

ZIRI6DOFParams::TrimPoint ZIRI6DOFParams::trim_point(bool horizontal_tail_enabled) const {
    TrimPoint t;
    t.cl = mass * gravity / std::max(0.5 * rho * airspeed0 * airspeed0 * wing_area, SMALLEST_DIVISOR);
    if (horizontal_tail_enabled) {
        t.tail_ratio = tail_area / wing_area;
        t.tail_cl = (cmw0 + t.cl * cg_offset) / std::max(tail_volume() + t.tail_ratio * cg_offset, SMALLEST_DIVISOR);
    }
    t.wing_cl = t.cl - t.tail_ratio * t.tail_cl;
    return t;
}

double ZIRI6DOFParams::wing_lift_limit_alpha_deg(bool horizontal_tail_enabled) const {
    return alpha0 + (clmax - trim_point(horizontal_tail_enabled).wing_cl) / wing_lift_slope;
}

namespace {

using RealField = std::pair<const char*, double ZIRI6DOFParams::*>;
// The real fields in stored order; "downwash" follows "efficiency".
const RealField REAL_FIELDS_BEFORE[] = {
    {"mass", &ZIRI6DOFParams::mass},
    {"airspeed0", &ZIRI6DOFParams::airspeed0},
    {"alpha0", &ZIRI6DOFParams::alpha0},
    {"cdp0", &ZIRI6DOFParams::cdp0},
    {"cmw0", &ZIRI6DOFParams::cmw0},
    {"clmax", &ZIRI6DOFParams::clmax},
    {"wing_area", &ZIRI6DOFParams::wing_area},
    {"wing_span", &ZIRI6DOFParams::wing_span},
    {"mac", &ZIRI6DOFParams::mac},
    {"wing_lift_slope", &ZIRI6DOFParams::wing_lift_slope},
    {"cg_offset", &ZIRI6DOFParams::cg_offset},
    {"efficiency", &ZIRI6DOFParams::efficiency},
};
const RealField REAL_FIELDS_AFTER[] = {
    {"tail_area", &ZIRI6DOFParams::tail_area},
    {"tail_lift_slope", &ZIRI6DOFParams::tail_lift_slope},
    {"tail_arm", &ZIRI6DOFParams::tail_arm},
    {"cg_shift_max", &ZIRI6DOFParams::cg_shift_max},
    {"elevator_max_deg", &ZIRI6DOFParams::elevator_max_deg},
    {"elevator_efficiency", &ZIRI6DOFParams::elevator_efficiency},
    {"rudder_max_deg", &ZIRI6DOFParams::rudder_max_deg},
    {"ground_effect_min", &ZIRI6DOFParams::ground_effect_min},
    {"cy_beta", &ZIRI6DOFParams::cy_beta},
    {"cy_p", &ZIRI6DOFParams::cy_p},
    {"cy_r", &ZIRI6DOFParams::cy_r},
    {"cy_rudder", &ZIRI6DOFParams::cy_rudder},
    {"cl_beta", &ZIRI6DOFParams::cl_beta},
    {"cl_p", &ZIRI6DOFParams::cl_p},
    {"cl_r", &ZIRI6DOFParams::cl_r},
    {"cl_rudder", &ZIRI6DOFParams::cl_rudder},
    {"cn_beta", &ZIRI6DOFParams::cn_beta},
    {"cn_p", &ZIRI6DOFParams::cn_p},
    {"cn_r", &ZIRI6DOFParams::cn_r},
    {"cn_rudder", &ZIRI6DOFParams::cn_rudder},
    {"ixx", &ZIRI6DOFParams::ixx},
    {"iyy", &ZIRI6DOFParams::iyy},
    {"izz", &ZIRI6DOFParams::izz},
    {"ixz", &ZIRI6DOFParams::ixz},
    {"epsilon0", &ZIRI6DOFParams::epsilon0},
    {"gravity", &ZIRI6DOFParams::gravity},
    {"rho", &ZIRI6DOFParams::rho},
    {"launch_height_m", &ZIRI6DOFParams::launch_height_m},
    {"initial_pitch_deg", &ZIRI6DOFParams::initial_pitch_deg},
    {"actuator_rate_deg_s", &ZIRI6DOFParams::actuator_rate_deg_s},
    {"stall_angle_deg", &ZIRI6DOFParams::stall_angle_deg},
};

}  // namespace

ProfileMap ZIRI6DOFParams::profile_dict() const {
    ProfileMap out;
    for (const auto& [name, field] : REAL_FIELDS_BEFORE) out.insert_or_assign(name, this->*field);
    out.insert_or_assign("downwash", downwash);
    for (const auto& [name, field] : REAL_FIELDS_AFTER) out.insert_or_assign(name, this->*field);
    return out;
}

ZIRI6DOFParams ziri_params_from_json(const Json& profile) {
    ZIRI6DOFParams p;
    const auto read = [&](const auto& table) {
        for (const auto& [name, field] : table) {
            if (profile.contains(name)) p.*field = profile.at(name).template get<double>();
        }
    };
    read(REAL_FIELDS_BEFORE);
    read(REAL_FIELDS_AFTER);
    if (profile.contains("downwash")) p.downwash = profile.at("downwash").get<bool>();
    return p;
}

ZIRI6DOFParams ziri_default_params() { return ZIRI6DOFParams{}; }

ZIRI6DOFParams params_from_airframe_ziri(const aircraft::AircraftSpec& airframe, const EngineFlightSpec& flight_spec) {
    ZIRI6DOFParams p = ziri_default_params();
    p.mass = flight_spec.mass_kg;
    p.wing_area = std::max(airframe.wing_area(), 0.1);
    p.wing_span = std::max(airframe.span_m, 0.2);
    p.mac = p.wing_area / p.wing_span;
    // The dynamics trims its tail for the lift coefficient that carries the
    // weight at airspeed0 and starts there; at the launch speed that
    // coefficient would lie beyond the wing's maximum.
    const double trim_speed2 = p.mass * p.gravity / (0.5 * p.rho * p.wing_area * flight_spec.cl_trim);
    const bool trim_known = p.mass > 0.0 && flight_spec.cl_trim > 0.0 && std::isfinite(trim_speed2);
    p.airspeed0 = std::max(trim_known ? std::sqrt(trim_speed2) : flight_spec.launch_speed, 1.0);
    p.tail_area = std::max(aircraft::h_tail_planform(airframe).area_m2(), 0.05);
    p.tail_arm = std::max(std::abs(airframe.tail_z() - airframe.wing_z_m), 0.5);
    p.cdp0 = std::max(flight_spec.cd0, 0.005);
    p.efficiency = std::max(flight_spec.oswald, 0.4);
    p.clmax = std::max(flight_spec.cl_max, 0.5);
    p.ixx = std::max(p.mass * ((0.35 * (p.wing_span * p.wing_span)) / 12.0), 1.0);
    const double k = std::max(airframe.fuselage_len_m * 0.2, 0.5);
    p.iyy = p.mass * k * k;
    p.izz = p.ixx + p.iyy;
    return p;
}

Eigen::Matrix3d body_to_earth(double roll_deg, double pitch_deg, double yaw_deg) {
    const double cf = std::cos(roll_deg * D2R), sf = std::sin(roll_deg * D2R);
    const double ct = std::cos(pitch_deg * D2R), st = std::sin(pitch_deg * D2R);
    const double cp = std::cos(yaw_deg * D2R), sp = std::sin(yaw_deg * D2R);
    Eigen::Matrix3d r;
    r << ct * cp, sf * st * cp - cf * sp, cf * st * cp + sf * sp,  //
        ct * sp, sf * st * sp + cf * cp, cf * st * sp - sf * cp,   //
        -st, sf * ct, cf * ct;
    return r;
}

// ------------------------------------------------------------ the state

namespace {

// The height above the water of a point z below the launch point (NED), at
// least a millimetre.
double height_above_water(const ZIRI6DOFParams& p, double z) { return std::max(p.launch_height_m - z, 0.001); }

// The body air velocity of the body velocity over the ground at the height h
// above the water, in the negated wind at the 10 m reference height, which
// grows with the seventh root of the height.
Eigen::Vector3d air_through(const Eigen::Matrix3d& body_to_earth_rotation, const Eigen::Vector3d& body_velocity,
                            double h, const Eigen::Vector3d& wind_earth) {
    const double fw = std::pow(h / 10.0, 1.0 / 7.0);
    return body_velocity + body_to_earth_rotation.transpose() * (wind_earth * fw);
}

}  // namespace

ZIRI6DOFState::ZIRI6DOFState(const ZIRI6DOFParams& p, double heading_deg, std::optional<double> speed)
    : params(p) {
    check_flyable(params);
    reset(heading_deg, speed);
}

void ZIRI6DOFState::reset(double heading_deg, std::optional<double> speed) {
    const double a = params.alpha0 * D2R;
    const double v = speed.value_or(params.airspeed0);
    state.setZero();
    state[3] = v * std::cos(a);
    state[5] = v * std::sin(a);
    state[7] = params.initial_pitch_deg;
    state[8] = heading_deg;
    elevator_command = 0.0;
    rudder_command = 0.0;
    wind_earth.setZero();
    thrust = 0.0;
    external_moment_body.setZero();
    horizontal_tail_enabled = true;
    time_s = 0.0;
    last = Diagnostics{{"airspeed", v}, {"alpha_deg", params.alpha0}, {"beta_deg", 0.0},
                       {"cl", 0.0},                    {"cd", 0.0},                  {"stalled", false},
                       {"elevator_deg", 0.0},          {"rudder_deg", 0.0}};
}

std::pair<ZiriStateVector, Diagnostics> ZIRI6DOFState::_derivative(const ZiriStateVector& s) const {
    const ZIRI6DOFParams& p = params;
    const double z = s[2];
    const double u = s[3], v = s[4], w = s[5];
    const double phi = s[6], theta = s[7], psi = s[8];
    const double pr = s[9], qr = s[10], rr = s[11];
    const double de = s[12], dr = s[13];

    // 1-2. Rotation, ground velocity, height and wind gradient.
    const Eigen::Matrix3d rot = body_to_earth(phi, theta, psi);
    const Eigen::Vector3d ground = rot * Eigen::Vector3d(u, v, w);
    const double h = height_above_water(p, z);
    const Eigen::Vector3d air = air_through(rot, Eigen::Vector3d(u, v, w), h, wind_earth);
    const double ua = air[0], va = air[1], wa = air[2];

    // 3. Air data.
    const double speed = std::max(air.norm(), 0.2);
    const double alpha = std::atan2(wa, std::max(ua, SMALLEST_FORWARD_SPEED)) * R2D;
    const double beta = std::asin(clip(va / speed, -1.0, 1.0)) * R2D;

    // 4. Ground effect.
    const double b = p.wing_span;
    const double g_h = 33.0 * std::pow(h / b, 1.5);
    const double ge = (p.ground_effect_min + g_h) / (1.0 + g_h);

    // 5. Trim point of the reference airspeed.
    const double aspect = p.aspect_ratio();
    const double tail_volume = p.tail_volume();
    const ZIRI6DOFParams::TrimPoint trim = p.trim_point(horizontal_tail_enabled);
    const double cl_trim = trim.cl, tr = trim.tail_ratio, clt0 = trim.tail_cl, clw0 = trim.wing_cl;
    const double eps0 = p.downwash ? cl_trim / (PI * p.efficiency * aspect) * R2D : p.epsilon0;

    // 6-9. Wing and tail lift, limits, stall.
    double clw = clw0 + p.wing_lift_slope * (alpha - p.alpha0);
    double clt = horizontal_tail_enabled
                     ? clt0 + p.tail_lift_slope * ((alpha - p.alpha0) +
                                                   (1.0 - ge * clw / std::max(clw0, SMALLEST_DIVISOR)) * eps0 +
                                                   p.elevator_efficiency * de + (p.tail_arm / speed) * qr)
                     : 0.0;
    clw = clip(clw, -p.clmax, p.clmax);
    clt = clip(clt, -p.clmax, p.clmax);
    const bool stalled = std::abs(alpha) >= p.stall_angle_deg;
    const double cl = stalled ? 0.0 : clw + tr * clt;

    // 10. Drag.
    const double ar = (alpha - p.alpha0) * D2R;
    const double cos_ar = std::cos(ar), sin_ar = std::sin(ar);
    const double cd = p.cdp0 * (cos_ar * cos_ar + FLAT_PLATE_FACTOR * (sin_ar * sin_ar)) +
                      cl * cl / (PI * p.efficiency * aspect) * ge;

    // 11. Rate derivatives in body axes: the record's stability-axis
    // derivatives with the stability rates p cos a + r sin a and
    // -p sin a + r cos a, the moments turned back through a.
    const double ca = std::cos(alpha * D2R), sa = std::sin(alpha * D2R);
    const double yp = p.cy_p * ca - p.cy_r * sa;
    const double yr = p.cy_p * sa + p.cy_r * ca;
    const double lp = p.cl_p * ca * ca - p.cn_p * sa * ca - p.cl_r * sa * ca + p.cn_r * sa * sa;
    const double np = p.cl_p * sa * ca + p.cn_p * ca * ca - p.cl_r * sa * sa - p.cn_r * sa * ca;
    const double lr = p.cl_p * sa * ca - p.cn_p * sa * sa + p.cl_r * ca * ca - p.cn_r * sa * ca;
    const double nr = p.cl_p * sa * sa + p.cn_p * sa * ca + p.cl_r * sa * ca + p.cn_r * ca * ca;
    const double k = b / (2.0 * speed * R2D);

    // 12. Coefficients.
    const double cx = cl * sa - cd * ca;
    const double cy = p.cy_beta * beta + yp * pr * k + yr * rr * k + p.cy_rudder * dr;
    const double cz = -cl * ca - cd * sa;
    const double cl_roll = p.cl_beta * beta + lp * pr * k + lr * rr * k + p.cl_rudder * dr;
    const double cm = p.cmw0 + clw * p.cg_offset - tail_volume * clt;
    const double cn = p.cn_beta * beta + np * pr * k + nr * rr * k + p.cn_rudder * dr;

    // 13. Forces and moments (moments in N m * 180/pi).
    const double qs = 0.5 * p.rho * speed * speed * p.wing_area;
    const double fx = qs * cx + thrust;
    const double fy = qs * cy;
    const double fz = qs * cz;
    const double roll_moment = qs * b * cl_roll * R2D;
    const double pitch_moment = qs * p.mac * cm * R2D;
    const double yaw_moment = qs * b * cn * R2D;

    // 14. Moment sums with the inertial coupling.
    double lx = (p.iyy - p.izz) * (qr * rr * D2R) + p.ixz * (pr * qr * D2R) + roll_moment;
    double my = (p.izz - p.ixx) * (rr * pr * D2R) + p.ixz * ((rr * rr - pr * pr) * D2R) + pitch_moment;
    double nz = (p.ixx - p.iyy) * (pr * qr * D2R) - p.ixz * (qr * rr * D2R) + yaw_moment;
    lx += external_moment_body[0] * R2D;
    my += external_moment_body[1] * R2D;
    nz += external_moment_body[2] * R2D;

    // 15. Euler-angle rates.
    const double phr = phi * D2R, thr = theta * D2R;
    const double cf = std::cos(phr), sf = std::sin(phr);
    const double cos_t = std::cos(thr);
    const double cos_tg = std::max(std::abs(cos_t), SMALLEST_PITCH_COSINE) * (cos_t >= 0.0 ? 1.0 : -1.0);
    const double dphi = pr + (rr * cf + qr * sf) * std::tan(thr);
    const double dtheta = qr * cf - rr * sf;
    const double dpsi = (rr * cf + qr * sf) / cos_tg;

    // 16. Translational accelerations.
    const double du = -qr * D2R * w + rr * D2R * v - p.gravity * std::sin(thr) + fx / p.mass;
    const double dv = -rr * D2R * u + pr * D2R * w + p.gravity * cos_t * sf + fy / p.mass;
    const double dw = -pr * D2R * v + qr * D2R * u + p.gravity * cos_t * cf + fz / p.mass;

    // 17. Angular accelerations.
    const double d = std::max(1.0 - p.ixz * p.ixz / (p.izz * p.ixx), SMALLEST_DIVISOR);
    const double dp = (lx / p.ixx + (p.ixz / p.ixx) * (nz / p.izz)) / d;
    const double dq = my / p.iyy;
    const double drate = (nz / p.izz + (p.ixz / p.izz) * (lx / p.ixx)) / d;

    // 18. Actuators: a first-order lag of 1 s, rate limited.
    const double de_c = -elevator_command * p.elevator_max_deg;
    const double dr_c = rudder_command * p.rudder_max_deg;
    const double dde = clip(de_c - de, -p.actuator_rate_deg_s, p.actuator_rate_deg_s);
    const double ddr = clip(dr_c - dr, -p.actuator_rate_deg_s, p.actuator_rate_deg_s);

    ZiriStateVector out;
    out << ground, du, dv, dw, dphi, dtheta, dpsi, dp, dq, drate, dde, ddr;
    return {out, Diagnostics{{"airspeed", speed},
                             {"alpha_deg", alpha},
                             {"beta_deg", beta},
                             {"cl", cl},
                             {"cd", cd},
                             {"stalled", stalled},
                             {"elevator_deg", de},
                             {"rudder_deg", dr}}};
}

Eigen::Vector3d ZIRI6DOFState::step(double dt, const std::optional<Eigen::Vector3d>& wind, double thrust_n,
                                    double elevator, double rudder) {
    check_flyable(params);
    wind_earth = finite_wind(wind);
    thrust = finite_or(thrust_n, 0.0);
    elevator_command = clip_command(elevator);
    rudder_command = clip_command(rudder);
    const Eigen::Vector3d start = state.segment<3>(0);
    const SubSteps steps = sub_steps(dt, 0.01);
    const double h = steps.length;
    for (long long i = 0; i < steps.count; ++i) {
        const auto slope = [this](double, const ZiriStateVector& s) { return _derivative(s).first; };
        state = runge_kutta4(slope, 0.0, state, h, Rk4Sum::step_times_sum_over_six);
        state[12] = clip(state[12], -params.elevator_max_deg, params.elevator_max_deg);
        state[13] = clip(state[13], -params.rudder_max_deg, params.rudder_max_deg);
        last = _derivative(state).second;
        time_s += h;
    }
    return state.segment<3>(0) - start;
}

Eigen::Vector3d ZIRI6DOFState::air_velocity_body(const Eigen::Vector3d& wind) const {
    return air_through(body_to_earth(state[6], state[7], state[8]), velocity_body(),
                       height_above_water(params, state[2]), wind);
}

double ZIRI6DOFState::lift_n() const {
    const double speed = last.number_or("airspeed", 0.0);
    return 0.5 * params.rho * speed * speed * params.wing_area * last.number_or("cl", 0.0);
}

std::array<Eigen::Vector3d, 3> ZIRI6DOFState::body_axes_earth() const {
    const Eigen::Matrix3d r = body_to_earth(state[6], state[7], state[8]);
    return {r.col(0), r.col(1), -r.col(2)};
}

}  // namespace halvane::flight
