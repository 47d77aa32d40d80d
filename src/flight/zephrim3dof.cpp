#include "flight/zephrim3dof.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/builtin_section.h"
#include "common/runge_kutta.h"
#include "flight/engine_tolerances.h"

namespace halvane::flight {

// Forward speed (m/s) at or below which the tail's angle from the pitch rate
// is taken as zero: the arctangent of q lt / u has no meaning there.
constexpr double PITCH_RATE_SPEED_LIMIT = 1e-9;
// Air speed (m/s) at least this large when the downwash lag is counted: at
// rest the lag is long but finite.
constexpr double SMALLEST_LAG_SPEED = 1e-6;

namespace {

constexpr double PI = std::numbers::pi;

struct Field {
    const char* name;
    double ZephrimParams::*member;
};

constexpr std::array<Field, 30> FIELDS{{
    {"rho", &ZephrimParams::rho},
    {"g", &ZephrimParams::g},
    {"mass", &ZephrimParams::mass},
    {"thrust", &ZephrimParams::thrust},
    {"lhg", &ZephrimParams::lhg},
    {"lnwt", &ZephrimParams::lnwt},
    {"ryy", &ZephrimParams::ryy},
    {"wspan", &ZephrimParams::wspan},
    {"wchord", &ZephrimParams::wchord},
    {"wsetang", &ZephrimParams::wsetang},
    {"wzerolift", &ZephrimParams::wzerolift},
    {"wcd0", &ZephrimParams::wcd0},
    {"wcmac", &ZephrimParams::wcmac},
    {"wsweep_deg", &ZephrimParams::wsweep_deg},
    {"oswald", &ZephrimParams::oswald},
    {"clmax", &ZephrimParams::clmax},
    {"clmin", &ZephrimParams::clmin},
    {"hnw", &ZephrimParams::hnw},
    {"cdpara", &ZephrimParams::cdpara},
    {"tspan", &ZephrimParams::tspan},
    {"tchord", &ZephrimParams::tchord},
    {"tzerolift", &ZephrimParams::tzerolift},
    {"tcd0", &ZephrimParams::tcd0},
    {"tang0", &ZephrimParams::tang0},
    {"tsetang", &ZephrimParams::tsetang},
    {"theta1", &ZephrimParams::theta1},
    {"kp", &ZephrimParams::kp},
    {"tang_limit", &ZephrimParams::tang_limit},
    {"vel0", &ZephrimParams::vel0},
    {"theta_deg0", &ZephrimParams::theta_deg0},
}};

}  // namespace

double ZephrimParams::waspect() const { return wspan / std::max(wchord, SMALLEST_DIVISOR); }
double ZephrimParams::taspect() const { return tspan / std::max(tchord, SMALLEST_DIVISOR); }

ZephrimParams vr36_params() { return ZephrimParams{}; }

ZephrimParams params_from_airframe(const aircraft::AircraftSpec& airframe, const EngineFlightSpec& flight_spec,
                                   std::string_view kind) {
    ZephrimParams params = vr36_params();
    const double area = std::max(airframe.wing_area(), 0.1);
    params.mass = flight_spec.mass_kg;
    params.wspan = std::max(airframe.span_m, 0.2);
    params.wchord = area / params.wspan;
    const double quarter_chord = params.hnw * params.wchord;
    params.lhg = quarter_chord - airframe.wing_z_m;
    params.lnwt = std::max(0.8, quarter_chord + airframe.tail_z() - airframe.wing_z_m);
    params.ryy = std::max(0.8, std::min(4.0, airframe.fuselage_len_m * 0.2));
    params.tspan = std::max(0.2, airframe.tail_span_m);
    // The built tail's mean chord: tarea() is its planform and taspect() its
    // span² over that area.
    params.tchord = std::max(0.05, aircraft::h_tail_planform(airframe).mean_chord_m());
    params.vel0 = std::max(1.0, flight_spec.launch_speed);
    params.wzerolift = flight_spec.alpha0_deg;
    params.wsetang = flight_spec.alpha_trim_deg();
    params.wcd0 = std::max(0.001, flight_spec.cd0 * 0.45);
    if (kind == "prop") params.tcd0 = 0.012;
    params.cdpara =
        drag_left_after_surface(std::max(0.0, flight_spec.cd0 - params.wcd0), params.tcd0, params.tarea(), area);
    params.wcmac = aircraft::builtin_section_cm_quarter(std::max(airframe.camber, 0.0));
    params.wsweep_deg = airframe.sweep_deg;
    params.oswald = std::max(0.3, std::min(flight_spec.oswald, 1.0));
    params.clmax = flight_spec.cl_max;
    // The negative stall keeps the record's own limit: the flight spec's
    // minimum lift coefficient is an operating bound (0.15 for the glider),
    // and taking it as the stall would throw every lightly loaded wing to a
    // negative lift coefficient.
    return params;
}

double drag_left_after_surface(double drag_coefficient, double surface_cd0, double surface_area, double wing_area) {
    return std::max(0.0, drag_coefficient - surface_cd0 * surface_area / std::max(wing_area, SMALLEST_DIVISOR));
}

ProfileMap profile_dict(const ZephrimParams& params) {
    ProfileMap out;
    for (const auto& f : FIELDS) out.insert_or_assign(f.name, params.*f.member);
    return out;
}

double finite_wing_slope(double aspect, double sweep_deg) {
    const double sweep_factor = std::max(std::cos(sweep_deg * D2R), 0.25);
    const double section_slope = LIFT_SLOPE * sweep_factor;
    return section_slope / (1 + section_slope / (PI * std::max(aspect, 0.1)));
}

WingForces wing_forces(const ZephrimParams& p, double u, double w, double alpha) {
    const double vel2 = u * u + w * w;
    const double effective_alpha = alpha - p.wzerolift * D2R + p.wsetang * D2R;
    const double waspect = p.waspect();
    double lift_coefficient = effective_alpha * finite_wing_slope(waspect, p.wsweep_deg);
    const double induced_drag = lift_coefficient * lift_coefficient / (PI * waspect * p.oswald);
    if (lift_coefficient > p.clmax) {
        lift_coefficient = 0.5;
    } else if (lift_coefficient < p.clmin) {
        lift_coefficient = -0.3;
    }
    const double dynamic = p.rho * vel2 * p.warea() / 2;
    return {lift_coefficient * dynamic, (p.wcd0 + induced_drag + p.cdpara) * dynamic, p.wcmac * dynamic * p.wchord,
            effective_alpha * R2D, lift_coefficient};
}

TailForces tail_forces(const ZephrimParams& p, double u, double w, double q, double alpha, double tail_angle_deg,
                       double delayed_downwash) {
    if (!p.horizontal_tail_enabled) return {};
    const double vel2 = u * u + w * w;
    const double pitch_alpha = std::abs(u) > PITCH_RATE_SPEED_LIMIT ? std::atan(p.lt() * q / u) : 0.0;
    const double effective_alpha =
        alpha - p.tzerolift * D2R - tail_angle_deg * D2R - delayed_downwash - pitch_alpha;
    const double taspect = p.taspect();
    double lift_coefficient = effective_alpha * finite_wing_slope(taspect);
    const double induced_drag = lift_coefficient * lift_coefficient / (PI * taspect);
    if (lift_coefficient > 1.3) {
        lift_coefficient = 0.4;
    } else if (lift_coefficient < -1.3) {
        lift_coefficient = -0.4;
    }
    const double dynamic = p.rho * vel2 * p.tarea() / 2;
    return {lift_coefficient * dynamic, (p.tcd0 + induced_drag) * dynamic, effective_alpha * R2D, lift_coefficient};
}

LongitudinalRates accelerations(const ZephrimParams& p, const Eigen::Vector3d& position,
                                const Eigen::Vector3d& velocity, double tail_angle_deg, double delayed_downwash) {
    const double u = velocity[0], w = velocity[1], q = velocity[2];
    const double theta = position[2];
    const double alpha = std::atan2(w, u);
    const WingForces wing = wing_forces(p, u, w, alpha);
    const TailForces tail = tail_forces(p, u, w, q, alpha, tail_angle_deg, delayed_downwash);
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const double x_force = p.thrust + (wing.lift + tail.lift) * sa - (wing.drag + tail.drag) * ca;
    const double z_force = -(wing.lift + tail.lift) * ca - (wing.drag + tail.drag) * sa;
    const double du = (-q * w - p.g * std::sin(theta)) + x_force / p.mass;
    const double dw = (q * u + p.g * std::cos(theta)) + z_force / p.mass;
    const double moment = (wing.lift * ca + wing.drag * sa) * (p.lhg - p.lhnw()) + wing.moment + tail.lift * p.lt() +
                          p.external_pitch_moment_nm;
    const double dq = moment / p.iyy();
    return {Eigen::Vector3d(du, dw, dq), Diagnostics{{"alpha_deg", alpha * R2D},
                                                     {"wing_alpha_deg", wing.alpha_deg},
                                                     {"wing_cl", wing.lift_coefficient},
                                                     {"tail_alpha_deg", tail.alpha_deg},
                                                     {"tail_cl", tail.lift_coefficient}},
            wing.lift + tail.lift};
}

Eigen::Vector3d velocities(const Eigen::Vector3d& position, const Eigen::Vector3d& velocity) {
    const double theta = position[2];
    const double u = velocity[0], w = velocity[1], q = velocity[2];
    return {u * std::cos(theta) + w * std::sin(theta), -u * std::sin(theta) + w * std::cos(theta), q};
}

std::pair<Eigen::Vector3d, Eigen::Vector3d> rk4_step(const ZephrimParams& params, const Eigen::Vector3d& position,
                                                     const Eigen::Vector3d& velocity, double dt,
                                                     double tail_angle_deg, double delayed_downwash) {
    using State = Eigen::Matrix<double, 6, 1>;  // position, then velocity
    const auto slope = [&](double, const State& s) {
        State rates;
        rates << velocities(s.head<3>(), s.tail<3>()),
            accelerations(params, s.head<3>(), s.tail<3>(), tail_angle_deg, delayed_downwash).acceleration;
        return rates;
    };
    State y;
    y << position, velocity;
    const State next = runge_kutta4(slope, 0.0, y, dt, Rk4Sum::mean_slope_times_step);
    return {next.head<3>(), next.tail<3>()};
}

// ------------------------------------------------------------ the state

ZephrimState::ZephrimState(const ZephrimParams& p) : params(p) { reset(); }

void ZephrimState::reset() {
    position = {0.0, 0.0, params.theta_deg0 * D2R};
    velocity = {params.vel0, 0.0, 0.0};
    tail_angle_deg = params.tsetang;
    downwash_history.clear();
    time_s = 0.0;
    lift_n = 0.0;
    last = Diagnostics{{"alpha_deg", 0.0}, {"wing_alpha_deg", 0.0}, {"wing_cl", 0.0}, {"tail_alpha_deg", 0.0},
                       {"tail_cl", 0.0}};
}

std::pair<double, double> ZephrimState::step(double dt, double thrust) {
    params.thrust = finite_or(thrust, 0.0);
    const SubSteps steps = sub_steps(dt, 0.02);
    const double x0 = position[0], z0 = position[1];
    for (long long i = 0; i < steps.count; ++i) {
        const double u = velocity[0], w = velocity[1];
        const double alpha = std::atan2(w, u);
        const double wing_cl = wing_forces(params, u, w, alpha).lift_coefficient;
        downwash_history.push(2.0 * wing_cl / (PI * params.waspect()));
        const double lag = std::abs(params.ltdash()) / std::max(std::hypot(u, w), SMALLEST_LAG_SPEED) / steps.length;
        const double delayed = downwash_history.delayed(lag);
        std::tie(position, velocity) = rk4_step(params, position, velocity, steps.length, tail_angle_deg, delayed);
        const LongitudinalRates now = accelerations(params, position, velocity, tail_angle_deg, delayed);
        last = now.diagnostics;
        lift_n = now.lift;
        time_s += steps.length;
    }
    return {position[0] - x0, position[1] - z0};
}

double ZephrimState::adjust_tail_manual(double delta_deg) {
    // A step that is not a finite number moves nothing.
    if (!std::isfinite(delta_deg)) return tail_angle_deg;
    const double limit = params.tang_limit;
    tail_angle_deg = std::max(-limit, std::min(limit, tail_angle_deg + delta_deg));
    return tail_angle_deg;
}

double ZephrimState::airspeed() const { return std::hypot(velocity[0], velocity[1]); }

}  // namespace halvane::flight
