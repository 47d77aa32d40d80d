#include "flight/game6dof.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/numeric.h"
#include "flight/engine_tolerances.h"

namespace halvane::flight {

// Vector length below which an element's direction is undefined and taken as
// zero (an element at rest in the air, a zero-length axis).
constexpr double SMALLEST_DIRECTION_NORM = 1e-9;
// Wing area (m^2, or dynamic pressure times area) at least this large in the
// wing's mean coefficients: an airframe with no wing element reports zeros.
constexpr double SMALLEST_WING_AREA = 1e-9;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TABLE_LAST_DEG = 24.0;
constexpr double OUTSIDE_DRAG = 0.75;
constexpr double RATE_LIMIT = 4.0;  // rad/s per component
// The wing panels' stations as fractions of the half span.
constexpr double INNER_PANEL_STATION = 0.28;
constexpr double OUTER_PANEL_STATION = 0.72;

template <size_t N>
Eigen::Map<const Eigen::VectorXd> column(const std::array<double, N>& values) {
    return Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(N));
}

}  // namespace

Zephrim6DOFParams params_from_airframe_game6dof(const aircraft::AircraftSpec& airframe,
                                                const EngineFlightSpec& flight_spec, std::string_view kind) {
    return params_from_airframe_6dof(airframe, flight_spec, kind);
}

Eigen::Vector3d unit_or_zero(const Eigen::Vector3d& v) {
    const double n = v.norm();
    if (n < SMALLEST_DIRECTION_NORM) return Eigen::Vector3d::Zero();
    return v / n;
}

double table_value(double alpha_deg, const std::array<double, 9>& values, double outside) {
    if (alpha_deg < TABLE_ALPHA.front() || alpha_deg > TABLE_ALPHA.back()) return outside;
    return interp(alpha_deg, column(TABLE_ALPHA), column(values));
}

std::pair<double, double> surface_coefficients(double alpha_deg, double flap) {
    const double cl0 = table_value(alpha_deg, TABLE_CL_NEUTRAL, 0.0);
    const double cd0 = table_value(alpha_deg, TABLE_CD_NEUTRAL, OUTSIDE_DRAG);
    const double amount = std::min(std::abs(flap), 1.0);
    const bool up = flap >= 0.0;
    const double clf = table_value(alpha_deg, up ? TABLE_CL_UP : TABLE_CL_DOWN, 0.0);
    const double cdf = table_value(alpha_deg, up ? TABLE_CD_UP : TABLE_CD_DOWN, OUTSIDE_DRAG);
    return {cl0 + amount * (clf - cl0), cd0 + amount * (cdf - cd0)};
}

std::pair<double, double> rudder_coefficients(double alpha_deg) {
    const double a = std::abs(alpha_deg);
    if (a > TABLE_RUDDER_ALPHA.back()) return {0.0, OUTSIDE_DRAG};
    // The table is that of a cambered section; a fin is symmetric, so its
    // lift is measured from the table's zero-angle value.
    const double cl = interp(a, column(TABLE_RUDDER_ALPHA), column(TABLE_RUDDER_CL)) - TABLE_RUDDER_CL.front();
    const double cd = interp(a, column(TABLE_RUDDER_ALPHA), column(TABLE_RUDDER_CD));
    return {std::copysign(cl, alpha_deg), cd};
}

// ------------------------------------------------------------ the state

Game6DOFState::Game6DOFState(const Zephrim6DOFParams& p, const aircraft::AircraftSpec& airframe, double heading_rad,
                             std::optional<double> trim_speed)
    : Zephrim6DOFState(p, heading_rad) {
    _build_elements(airframe, trim_speed.value_or(p.longitudinal.vel0));
}

void Game6DOFState::_build_elements(const aircraft::AircraftSpec& airframe, double trim_speed) {
    const ZephrimParams& lon = params.longitudinal;
    const double s = std::max(airframe.wing_area(), 0.1);
    const double b = std::max(airframe.span_m, 0.2);
    const double half = 0.5 * b;
    // Each panel takes the angle the wing has at the panel's station.
    const double inner = aircraft::dihedral_at(airframe, INNER_PANEL_STATION) * D2R;
    const double outer = aircraft::dihedral_at(airframe, OUTER_PANEL_STATION) * D2R;

    // The incidence at which the neutral table carries the weight at the trim speed.
    const double qs = 0.5 * lon.rho * trim_speed * trim_speed * s;
    const double cl_trim = std::clamp(lon.mass * lon.g / std::max(qs, 1.0), TABLE_CL_NEUTRAL[0], TABLE_CL_NEUTRAL[6]);
    wing_incidence_deg = interp(cl_trim, column(TABLE_CL_NEUTRAL).head(7), column(TABLE_ALPHA).head(7));

    // A panel raised by its dihedral on the right (side +1) tilts its upper
    // normal toward the fuselage (-y), on the left toward +y.
    const double incidence = wing_incidence_deg * D2R;
    auto wing_normal = [&](double side, double dihedral) {
        return unit_or_zero(Eigen::Vector3d(-std::sin(incidence), -side * std::sin(dihedral) * std::cos(incidence),
                                          -std::cos(dihedral) * std::cos(incidence)));
    };
    // Each elevator half and the fin act at the area centroid of the built surface.
    const aircraft::TailPlanform tail_planform = aircraft::h_tail_planform(airframe);
    const double tail_area = std::max(tail_planform.area_m2(), 0.05);
    const double yt = std::max(tail_planform.area_centroid_fraction() * 0.5 * tail_planform.span_m, 0.05);
    const double lt = lon.lt();
    // The wing panels act at the wing's aerodynamic centre, which the
    // airframe places lhg - lhnw ahead of the centre of gravity: put at the
    // centre of gravity they would keep the pitch stiffness of a wing there
    // wherever the centre of gravity was moved. A wing without a horizontal
    // tail balances by its sweep and reflex, which the tables do not hold:
    // its panels stay at the centre of gravity, where the pilot's weight
    // shift pitches it.
    const bool has_tail = airframe.tail_span_m > 0.0 && airframe.tail_chord_m > 0.0;
    const double xw = has_tail ? lon.lhg - lon.lhnw() : 0.0;
    wing_moment_coefficient = has_tail ? lon.wcmac : 0.0;
    wing_aspect_ratio = has_tail ? b * b / s : 0.0;
    const Eigen::Vector3d up(0.0, 0.0, -1.0);
    // Induced drag of the wing (its span efficiency from the record) and of
    // the tail, as the linear wing and tail have it.
    const double wing_k = 1.0 / (PI * (b * b / s) * std::max(lon.oswald, 0.3));
    const double tail_k = 1.0 / (PI * std::max(airframe.tail_span_m, 0.2) * std::max(airframe.tail_span_m, 0.2) /
                                 tail_area);

    const aircraft::TailPlanform fin_planform = aircraft::fin_planform(airframe);
    const double fin_area = std::max(fin_planform.area_m2(), 0.05);
    const double fin_arm = std::max(fin_planform.span_m, 0.1) * fin_planform.area_centroid_fraction();
    fuselage_drag_coefficient = drag_left_after_surface(lon.cdpara, rudder_coefficients(0.0).second, fin_area, s);

    elements = {
        {"左外翼", {xw, -OUTER_PANEL_STATION * half, -0.1}, wing_normal(-1.0, outer), 0.23 * s, "wing", -1.0, wing_k},
        {"左内翼", {xw, -INNER_PANEL_STATION * half, -0.1}, wing_normal(-1.0, inner), 0.27 * s, "wing", 0.0, wing_k},
        {"右内翼", {xw, INNER_PANEL_STATION * half, -0.1}, wing_normal(1.0, inner), 0.27 * s, "wing", 0.0, wing_k},
        {"右外翼", {xw, OUTER_PANEL_STATION * half, -0.1}, wing_normal(1.0, outer), 0.23 * s, "wing", 1.0, wing_k},
        {"左昇降舵", {lt, -yt, -0.05}, up, 0.5 * tail_area, "elevator", 0.0, tail_k},
        {"右昇降舵", {lt, yt, -0.05}, up, 0.5 * tail_area, "elevator", 0.0, tail_k},
        {"方向舵", {lt, 0.0, -fin_arm}, {0.0, 1.0, 0.0}, fin_area, "rudder", 0.0, 0.0},
        {"胴体", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, s, "fuselage", 0.0, 0.0},
    };

    // The elevator setting by bisection on the pitching moment at zero body
    // angle (where the wing carries the weight at the trim speed), neutral
    // elevators and no rates; it rises with the setting. None when the range
    // holds no balance.
    const Eigen::Vector3d saved_velocity = velocity_body, saved_rates = rates;
    const double saved_tail = tail_angle_deg;
    velocity_body = Eigen::Vector3d(std::max(trim_speed, 1.0), 0.0, 0.0);
    rates.setZero();
    tail_angle_deg = 0.0;
    auto moment_at = [&](double setting_deg) {
        const double i = setting_deg * D2R;
        for (GameAeroElement& e : elements) {
            if (e.kind == "elevator") e.normal = Eigen::Vector3d(-std::sin(i), 0.0, -std::cos(i));
        }
        return _loads(Eigen::Vector3d::Zero(), 0.0).moment[1];
    };
    double lo = -15.0, hi = 15.0;
    if (moment_at(lo) > 0.0 && moment_at(hi) < 0.0) {
        for (int k = 0; k < 50; ++k) {
            const double mid = 0.5 * (lo + hi);
            (moment_at(mid) > 0.0 ? lo : hi) = mid;
        }
        elevator_incidence_deg = 0.5 * (lo + hi);
    }
    moment_at(elevator_incidence_deg);
    velocity_body = saved_velocity;
    rates = saved_rates;
    tail_angle_deg = saved_tail;
}

double Game6DOFState::wing_profile_drag(double table_cd) const {
    const double trim_table_cd = table_value(wing_incidence_deg, TABLE_CD_NEUTRAL, OUTSIDE_DRAG);
    const double trim_cd = params.longitudinal.wcd0;
    if (trim_table_cd <= 0.0 || table_cd >= trim_table_cd) return table_cd - trim_table_cd + trim_cd;
    return table_cd * trim_cd / trim_table_cd;
}

BodyLoads Game6DOFState::_loads(const Eigen::Vector3d& wind_ned, double thrust) const {
    const ZephrimParams& lon = params.longitudinal;
    const double rho = lon.rho;
    const Eigen::Vector3d va = air_velocity_body(wind_ned);
    Eigen::Vector3d force = Eigen::Vector3d::Zero(), moment = Eigen::Vector3d::Zero();
    double wing_lift = 0.0, wing_area = 0.0, wing_angle_area = 0.0;
    bool stalled = false;
    const double tail_input = clip(tail_angle_deg / std::max(lon.tang_limit, SMALLEST_DIVISOR), -1.0, 1.0);

    for (const GameAeroElement& e : elements) {
        if (e.kind == "elevator" && !horizontal_tail_enabled) continue;
        Eigen::Vector3d vl = va + rates.cross(e.position);
        if (e.kind == "elevator" && wing_area > 0.0 && wing_aspect_ratio > 0.0) {
            // The wing's downwash, 2 C_L / (pi A) of the air speed in the plane
            // of symmetry (the wing panels come first in the layout), turns
            // the flow at the tail down; the lift coefficient is held to the
            // tables' range, so that air from the side gives no runaway angle.
            const double planar = std::hypot(va[0], va[2]);
            const double cl = clip(wing_lift / std::max(0.5 * rho * planar * planar * wing_area, SMALLEST_WING_AREA),
                                   -2.0, 2.0);
            const double epsilon = 2.0 * cl / (PI * wing_aspect_ratio);
            vl += epsilon * Eigen::Vector3d(va[2], 0.0, -va[0]);
        }
        const double speed = vl.norm();
        if (speed < 0.5) continue;
        const Eigen::Vector3d d = -vl / speed;
        Eigen::Vector3d n = e.normal;
        if (e.kind == "rudder") {
            const double delta = rudder * params.rudder_limit_deg * D2R;
            // The trailing edge to the right (positive rudder) turns the fin's
            // chord to (-cos, sin, 0) and its right-side normal to
            // (sin, cos, 0): the flow meets the right side, the fin is pushed
            // left and the nose yaws right.
            n = unit_or_zero(Eigen::Vector3d(std::sin(delta), std::cos(delta), 0.0));
        }
        const Eigen::Vector3d l = unit_or_zero(d.cross(n).cross(d));
        const double alpha = std::asin(clip(d.dot(n), -1.0, 1.0)) * R2D;
        const double qa = 0.5 * rho * speed * speed * e.area;
        Eigen::Vector3d f;
        if (e.kind == "fuselage") {
            f = fuselage_drag_coefficient * qa * d;
        } else if (e.kind == "rudder") {
            const auto [cl, cd] = rudder_coefficients(alpha);
            f = (cl * l + cd * d) * qa;
        } else {
            const double input = e.kind == "elevator" ? tail_input : e.control_sign * aileron;
            auto [cl, cd] = surface_coefficients(alpha, input);
            if (e.kind == "wing") cd = wing_profile_drag(cd);
            f = (cl * l + (cd + e.induced_drag * cl * cl) * d) * qa;
            // The wing section's own pitching moment about its aerodynamic
            // centre (the record's, of the airframe's camber), which the
            // tables of lift and drag do not hold.
            if (e.kind == "wing") moment[1] += wing_moment_coefficient * qa * lon.wchord;
            if (e.kind == "wing") {
                wing_lift += -f[2];
                wing_area += e.area;
                wing_angle_area += alpha * e.area;
                if (std::abs(alpha) > TABLE_LAST_DEG) stalled = true;
            }
        }
        force += f;
        moment += e.position.cross(f);
    }
    // The lift: the elements' force normal to the air velocity in the plane
    // of symmetry, before the thrust joins it.
    const double alpha = std::atan2(va[2], std::max(va[0], SMALLEST_FORWARD_SPEED));
    const double lift = force[0] * std::sin(alpha) - force[2] * std::cos(alpha);
    force[0] += std::max(thrust, 0.0);
    const double airspeed = std::max(va.norm(), 0.5);
    const double q = 0.5 * rho * airspeed * airspeed;
    const double wing_cl = wing_lift / std::max(q * wing_area, SMALLEST_WING_AREA);
    moment += external_moment_body;

    Diagnostics info{{"alpha_deg", alpha * R2D},
                     {"beta_deg", std::asin(clip(va[1] / airspeed, -1.0, 1.0)) * R2D},
                     {"wing_alpha_deg", wing_angle_area / std::max(wing_area, SMALLEST_WING_AREA)},
                     {"wing_cl", wing_cl},
                     {"airspeed", airspeed},
                     {"roll_rate_deg_s", rates[0] * R2D},
                     {"pitch_rate_deg_s", rates[1] * R2D},
                     {"yaw_rate_deg_s", rates[2] * R2D},
                     {"stalled", stalled},
                     {"element_count", static_cast<int>(elements.size())}};
    return {force, moment, info, lift};
}

LongitudinalCoefficients Game6DOFState::_steady_coefficients(double alpha, double tail_deg, double speed) {
    const Eigen::Vector3d saved_velocity = velocity_body;
    velocity_body = Eigen::Vector3d(speed * std::cos(alpha), 0.0, speed * std::sin(alpha));
    tail_angle_deg = tail_deg;
    const BodyLoads loads = _loads(Eigen::Vector3d::Zero(), 0.0);
    velocity_body = saved_velocity;
    return _coefficients_of(loads, alpha, speed);
}

Eigen::Vector3d Game6DOFState::step(double dt, const std::optional<Eigen::Vector3d>& wind_ned, double thrust,
                                    double aileron_command, double rudder_command) {
    const Eigen::Vector3d wind = take_inputs(wind_ned, aileron_command, rudder_command);
    thrust = finite_or(thrust, 0.0);
    const SubSteps steps = sub_steps(dt, 0.005);
    const double h = steps.length;
    const Eigen::Vector3d start = position_ned;
    const Eigen::Matrix3d inertia = inertia_matrix();
    const double g = params.longitudinal.g;
    for (long long i = 0; i < steps.count; ++i) {
        const BodyLoads loads = _loads(wind, thrust);
        const Eigen::Matrix3d rotation = quat_matrix(quaternion);
        const Eigen::Vector3d gravity_body = rotation.transpose() * Eigen::Vector3d(0.0, 0.0, g);
        const Eigen::Vector3d acceleration = loads.force / params.mass() + gravity_body - rates.cross(velocity_body);
        const Eigen::Vector3d angular = solve_inertia(inertia, loads.moment - rates.cross(inertia * rates));
        velocity_body += acceleration * h;
        position_ned += rotation * velocity_body * h;
        rates += angular * h;
        rates = rates.cwiseMax(-RATE_LIMIT).cwiseMin(RATE_LIMIT);
        const Eigen::Quaterniond rate =
            quat_multiply(quaternion, Eigen::Quaterniond(0.0, rates[0], rates[1], rates[2]));
        Eigen::Quaterniond next;
        next.coeffs() = quaternion.coeffs() + 0.5 * rate.coeffs() * h;
        quaternion = quat_normalize(next);
        time_s += h;
    }
    // The record describes the state the call ends in, at its time, as the
    // other engines' do (the loop's loads are those of each sub-step's start).
    const BodyLoads end = _loads(wind, thrust);
    last = end.telemetry;
    lift_n = end.lift;
    return position_ned - start;
}

}  // namespace halvane::flight
