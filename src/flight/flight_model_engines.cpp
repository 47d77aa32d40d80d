// The flight model's engines: selection, labels and profiles, parameter
// builders, start-ups, the engine steps, the manual tail, the section polars
// of the nonlinear engine, and the hang-glider weight shift.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "aircraft/section_zero_lift.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "flight/flight_model.h"

namespace halvane::flight {

namespace {

const char* const kNotPrepared = "非線形6DOF用のXFOIL断面ポーラが準備されていません";

// The scene velocity of an engine: its body velocity turned into the
// north-east-down frame by its (forward, right, up) axes.
Vec3 scene_velocity(const std::array<Eigen::Vector3d, 3>& axes, const Eigen::Vector3d& body) {
    const Eigen::Vector3d V = body[0] * axes[0] + body[1] * axes[1] - body[2] * axes[2];
    return Vec3(V[1], -V[2], -V[0]);
}

// The heading (radians from -Z toward +X) of a scene velocity.
double heading_of(const Vec3& v) { return std::atan2(v.x(), -v.z()); }

// The speed at which a rigid-body engine that keeps the deck's heading goes
// on from the velocity over the ground at the end of the take-off run.
double start_speed(const Vec3& v) { return std::max(1.0, v.norm()); }

// A north-east-down displacement as a scene displacement.
Vec3 scene_displacement(const Eigen::Vector3d& d) { return Vec3(d[1], -d[2], -d[0]); }

// The scene wind in north-east-down axes.
Eigen::Vector3d ned_wind(const Vec3& wind) { return Eigen::Vector3d(-wind.z(), wind.x(), -wind.y()); }

}  // namespace

std::vector<StripSection> strip_sections(const SectionCaseList& cases) {
    std::vector<StripSection> out;
    out.reserve(cases.size());
    for (const wing::SectionCase& c : cases) {
        StripSection s{c.eta_start, c.eta_end, std::nullopt};
        if (c.polar) s.polar = StripPolar{c.polar->alpha_deg.matrix(), c.polar->cl.matrix(), c.polar->cd.matrix()};
        out.push_back(std::move(s));
    }
    return out;
}

SectionCaseList stated_section_cases(const aircraft::AircraftSpec& airframe, const GliderSpec& spec) {
    constexpr int ANGLES = 33;
    const double slope = 2.0 * std::numbers::pi * D2R;
    // Each strip adds the twist to its angle, so its section lifts from the
    // sections' zero-lift angle, not from the whole wing's spec.alpha0_deg.
    const double zero_lift_deg = aircraft::sections_zero_lift_deg(airframe);
    const double stall_deg = zero_lift_deg + spec.cl_max / slope;
    const double profile = params_from_airframe(airframe, engine_flight_spec(spec)).wcd0;
    auto polar = std::make_shared<wing::XfoilPolar>();
    polar->name = STATED_POLAR_NAME;
    polar->alpha_deg = Eigen::ArrayXd::LinSpaced(ANGLES, -12.0, 20.0);
    polar->cl.resize(ANGLES);
    polar->cd.resize(ANGLES);
    for (int i = 0; i < ANGLES; ++i) {
        const double a = polar->alpha_deg[i];
        const double beyond = std::max(a - stall_deg, 0.0);
        polar->cl[i] = beyond > 0.0 ? spec.cl_max - 0.05 * beyond : slope * (a - zero_lift_deg);
        polar->cd[i] = profile + 0.02 * beyond;
    }
    // The stated polar stands for every panel's section: no catalogue airfoil.
    SectionCaseList cases = wing::section_panels(airframe);
    for (wing::SectionCase& c : cases) {
        c.airfoil_id = 0;
        c.airfoil_name = STATED_POLAR_NAME;
        c.polar = polar;
    }
    return cases;
}

// ---------------------------------------------------------------- selection

void FlightModel::set_engine(std::string_view kind) {
    const std::string_view keys[] = {ENGINE_POINT_MASS,     ENGINE_ZEPHRIM,  ENGINE_6DOF,
                                     ENGINE_NONLINEAR_6DOF, ENGINE_ZIRI6DOF, ENGINE_GAME6DOF};
    if (std::find(std::begin(keys), std::end(keys), kind) == std::end(keys))
        throw InvalidValue("unknown flight engine: " + std::string(kind));
    if (kind == ENGINE_NONLINEAR_6DOF && (!nonlinear_cases || nonlinear_cases->empty())) throw InvalidValue(kNotPrepared);
    if (kind == engine_kind) return;
    engine_kind = kind;
    reset();
}

std::string FlightModel::engine_label() const {
    if (engine_kind == ENGINE_6DOF) return "6DOF";
    if (engine_kind == ENGINE_NONLINEAR_6DOF) return "非線形6DOF";
    if (engine_kind == ENGINE_ZIRI6DOF) return "6DOFNLFS";
    if (engine_kind == ENGINE_GAME6DOF) return "6DOFGame";
    if (engine_kind == ENGINE_ZEPHRIM) return "3DOF";
    return "3DOF質点";
}

ProfileMap FlightModel::engine_profile() const {
    if (engine_kind == ENGINE_ZEPHRIM) return profile_dict(zephrim ? zephrim->params : _zephrim_params());
    if (engine_kind == ENGINE_6DOF) return (sixdof ? sixdof->params : _sixdof_params()).profile_dict();
    if (engine_kind == ENGINE_NONLINEAR_6DOF) {
        ProfileMap out = (nonlinear6dof ? nonlinear6dof->params : _nonlinear6dof_params()).profile_dict();
        out.insert_or_assign("xfoil_sections", static_cast<int>(nonlinear_cases ? nonlinear_cases->size() : 0));
        const bool stated = nonlinear_cases && std::any_of(nonlinear_cases->begin(), nonlinear_cases->end(),
                                                           [](const wing::SectionCase& c) { return c.airfoil_id == 0; });
        out.insert_or_assign("aerodynamics", stated
                                                 ? "Dovuzeradodu nonlinear lifting-line + stated thin-airfoil section polar"
                                                 : "Dovuzeradodu nonlinear lifting-line + XFOIL section polars");
        return out;
    }
    if (engine_kind == ENGINE_ZIRI6DOF) return (ziri6dof ? ziri6dof->params : _ziri6dof_params()).profile_dict();
    if (engine_kind == ENGINE_GAME6DOF) {
        ProfileMap out = (game6dof ? game6dof->params : _game6dof_params()).profile_dict();
        out.insert_or_assign("aerodynamics", "Physics for Game Developers element loads");
        out.insert_or_assign("attitude", "unit quaternion / semi-implicit Euler");
        return out;
    }
    // The point-mass model flies the spec's own wing: its area, aspect ratio
    // and span are the spec's; the airframe adds what describes it.
    ProfileMap out = glider_spec_profile(spec);
    out.insert_or_assign("aircraft_label", airframe.label);
    out.insert_or_assign("model_style", airframe.model_style.empty() ? std::string("conventional") : airframe.model_style);
    out.insert_or_assign("span_m", spec.span_m());
    out.insert_or_assign("wing_airfoil_id", airframe.wing_airfoil_id);
    out.insert_or_assign("wing_airfoil_name", airframe.wing_airfoil_name);
    out.insert_or_assign("tail_airfoil_id", airframe.tail_airfoil_id);
    out.insert_or_assign("tail_airfoil_name", airframe.tail_airfoil_name);
    out.insert_or_assign("planform_json", airframe.planform_json);
    return out;
}

Json FlightModel::engine_profile_json() const { return profile_json(engine_profile()); }

// ---------------------------------------------------------------- parameters

ZephrimParams FlightModel::_zephrim_params() const {
    return params_from_airframe(airframe, engine_flight_spec(spec), aircraft_kind);
}

Zephrim6DOFParams FlightModel::_sixdof_params() const {
    return params_from_airframe_6dof(airframe, engine_flight_spec(spec), aircraft_kind);
}

Zephrim6DOFParams FlightModel::_nonlinear6dof_params() const {
    return params_from_airframe_6dof(airframe, engine_flight_spec(spec), aircraft_kind);
}

ZIRI6DOFParams FlightModel::_ziri6dof_params() const {
    ZIRI6DOFParams params = params_from_airframe_ziri(airframe, engine_flight_spec(spec));
    // Its ground effect and wind gradient count the height from the launch
    // point down to the still water.
    params.launch_height_m = cfg.launch_point().y() - lake_scene::WATER_LEVEL;
    return params;
}

Zephrim6DOFParams FlightModel::_game6dof_params() const {
    return params_from_airframe_game6dof(airframe, engine_flight_spec(spec), aircraft_kind);
}

// ---------------------------------------------------------------- start-up

void FlightModel::_start_selected_engine() {
    if (engine_kind == ENGINE_ZEPHRIM) _start_zephrim();
    else if (engine_kind == ENGINE_6DOF) _start_sixdof();
    else if (engine_kind == ENGINE_NONLINEAR_6DOF) _start_nonlinear6dof();
    else if (engine_kind == ENGINE_ZIRI6DOF) _start_ziri6dof();
    else if (engine_kind == ENGINE_GAME6DOF) _start_game6dof();
}

void FlightModel::_start_zephrim() {
    ZephrimParams params = _zephrim_params();
    // The engine flies in the air mass (the wind is added to its track): it
    // starts at the airspeed the take-off run leaves it with, so that its
    // speed over ground goes on from the run's.
    const Vec3 air = vel - wind_vector();
    params.vel0 = std::max(1.0, air.norm());
    auto engine = std::make_unique<ZephrimState>(params);
    engine->tail_angle_deg = tail_angle_deg;
    zephrim = std::move(engine);
    pitch_deg = params.theta_deg0;
    heading_rad = heading_of(air);
}

Zephrim6DOFParams FlightModel::_quaternion_start_params(const Vec3& v) const {
    if (engine_kind == ENGINE_NONLINEAR_6DOF || engine_kind == ENGINE_GAME6DOF) {
        Zephrim6DOFParams params = engine_kind == ENGINE_GAME6DOF ? _game6dof_params() : _nonlinear6dof_params();
        params.longitudinal.vel0 = start_speed(v);
        return params;
    }
    Zephrim6DOFParams params = _sixdof_params();
    if (aircraft_kind == "prop") params.longitudinal.vel0 = start_speed(v);
    return params;
}

std::optional<double> FlightModel::launch_forward_airspeed() const {
    const Vec3 v = _launch_velocity(), wind = wind_vector();
    const double heading = heading_of(v);
    try {
        if (engine_kind == ENGINE_6DOF || engine_kind == ENGINE_NONLINEAR_6DOF || engine_kind == ENGINE_GAME6DOF) {
            // The nonlinear and element engines start in the motion and
            // attitude of the quaternion engine they extend.
            const Zephrim6DOFState start(_quaternion_start_params(v), heading);
            return start.air_velocity_body(ned_wind(wind))[0];
        }
        if (engine_kind == ENGINE_ZIRI6DOF) {
            const ZIRI6DOFState start(_ziri6dof_params(), degrees(heading), start_speed(v));
            return start.air_velocity_body(-ned_wind(wind))[0];
        }
    } catch (const InvalidValue&) {
        return std::nullopt;
    }
    // The point-mass model and the longitudinal engine fly along the air.
    return (v - wind).dot(Vec3(std::sin(heading), 0.0, -std::cos(heading)));
}

std::optional<double> FlightModel::launch_heading_turn_deg() const {
    if (engine_kind != ENGINE_POINT_MASS && engine_kind != ENGINE_ZEPHRIM) return std::nullopt;
    const Vec3 v = _launch_velocity();
    return degrees(heading_of(v - wind_vector()) - heading_of(v));
}

void FlightModel::_adopt_quaternion_engine(Zephrim6DOFState& engine, double heading) {
    engine.tail_angle_deg = tail_angle_deg;
    heading_rad = heading;
    pitch_deg = engine.params.longitudinal.theta_deg0;
}

void FlightModel::_start_sixdof() {
    const double heading = heading_of(vel);
    auto engine = std::make_unique<Zephrim6DOFState>(_quaternion_start_params(vel), heading);
    _adopt_quaternion_engine(*engine, heading);
    sixdof = std::move(engine);
}

void FlightModel::_start_nonlinear6dof() {
    if (!nonlinear_cases || nonlinear_cases->empty()) throw Error(kNotPrepared);
    const double heading = heading_of(vel);
    auto engine = std::make_unique<Nonlinear6DOFState>(_quaternion_start_params(vel), airframe,
                                                       strip_sections(*nonlinear_cases), heading);
    _adopt_quaternion_engine(*engine, heading);
    nonlinear6dof = std::move(engine);
}

void FlightModel::_start_ziri6dof() {
    const ZIRI6DOFParams params = _ziri6dof_params();
    const double heading = heading_of(vel);
    // It leaves the deck at the speed of the take-off run: its kinetic
    // energy goes on from there, not from its trim speed.
    ziri6dof = std::make_unique<ZIRI6DOFState>(params, degrees(heading), start_speed(vel));
    heading_rad = heading;
    pitch_deg = params.initial_pitch_deg;
}

void FlightModel::_start_game6dof() {
    const double heading = heading_of(vel);
    auto engine = std::make_unique<Game6DOFState>(_quaternion_start_params(vel), airframe, heading, spec.trim_speed());
    _adopt_quaternion_engine(*engine, heading);
    game6dof = std::move(engine);
}

// ---------------------------------------------------------------- steps

double FlightModel::_pilot_thrust(double dt, double airspeed_ref) {
    const double power = effective_power();
    const double thrust = spec.thrust_at(std::max(airspeed_ref, 0.5), power);
    if (power > 0.0) stamina = std::max(0.0, stamina - dt * (power / 300.0) / 180.0);
    power_w = power;
    thrust_n = thrust;
    return thrust;
}

double FlightModel::_thrust_airspeed(double engine_airspeed, double engine_time_s, const Vec3& wind) const {
    return engine_time_s > 0.0 ? engine_airspeed : (vel - wind).norm();
}

void FlightModel::_zephrim_step(double dt, const Vec3& wind) {
    if (!zephrim) _start_zephrim();
    ZephrimState& engine = *zephrim;
    bank_cmd = 0.0;
    bank_deg = 0.0;
    const double thrust = _pilot_thrust(dt, engine.airspeed());
    engine.params.external_pitch_moment_nm = weight_shift_moment_body(engine.lift_n)[1];
    const auto [forward_delta, down_delta] = engine.step(dt, thrust);
    tail_angle_deg = engine.tail_angle_deg;
    const Vec3 forward(std::sin(heading_rad), 0.0, -std::cos(heading_rad));
    pos += forward * forward_delta + wind * dt;
    pos.y() -= down_delta;
    const double theta = radians(engine.pitch_deg());
    const double u = engine.velocity[0], w = engine.velocity[1];
    const double forward_speed = u * std::cos(theta) + w * std::sin(theta);
    const double down_speed = -u * std::sin(theta) + w * std::cos(theta);
    vel = forward * forward_speed + wind;
    vel.y() = -down_speed;
    pitch_deg = engine.pitch_deg();
    alpha_deg = engine.last.number("wing_alpha_deg");
    cl = engine.last.number("wing_cl");
    stalled = std::abs(cl) < 0.55 && std::abs(alpha_deg) > 10.0;
}

void FlightModel::_quaternion_step(Zephrim6DOFState& engine, double dt, const Vec3& wind, StallRule stall,
                                   bool glider_thrust) {
    const double v_ref = _thrust_airspeed(engine.airspeed(), engine.time_s, wind);
    double thrust = 0.0;
    if (glider_thrust || aircraft_kind == "prop") {
        thrust = _pilot_thrust(dt, v_ref);
    } else {
        power_w = 0.0;
        thrust_n = 0.0;
    }
    engine.external_moment_body = weight_shift_moment_body(engine.lift_n);
    const Eigen::Vector3d d = engine.step(dt, ned_wind(wind), thrust, bank_cmd, rudder_cmd);
    pos += scene_displacement(d);
    vel = scene_velocity(engine.body_axes_ned(), engine.velocity_body);
    const Eigen::Vector3d e = engine.euler();
    bank_deg = degrees(e[0]);
    pitch_deg = degrees(e[1]);
    heading_rad = e[2];
    alpha_deg = engine.last.number("wing_alpha_deg");
    cl = engine.last.number("wing_cl");
    airspeed = engine.airspeed();
    tail_angle_deg = engine.tail_angle_deg;
    switch (stall) {
        case StallRule::WeakLiftAt17:
            stalled = std::abs(cl) < 0.15 && std::abs(alpha_deg) > 17.0;
            break;
        case StallRule::NonlinearOrWeak15:
            stalled = !engine.last.flag_or("nonlinear_converged", true) ||
                      (std::abs(cl) < 0.15 && std::abs(alpha_deg) > 15.0);
            break;
        case StallRule::EngineFlag:
            stalled = engine.last.flag_or("stalled", false);
            break;
    }
}

void FlightModel::_sixdof_step(double dt, const Vec3& wind) {
    if (!sixdof) _start_sixdof();
    _quaternion_step(*sixdof, dt, wind, StallRule::WeakLiftAt17, true);
}

void FlightModel::_nonlinear6dof_step(double dt, const Vec3& wind) {
    if (!nonlinear6dof) _start_nonlinear6dof();
    _quaternion_step(*nonlinear6dof, dt, wind, StallRule::NonlinearOrWeak15, true);
}

void FlightModel::_game6dof_step(double dt, const Vec3& wind) {
    if (!game6dof) _start_game6dof();
    _quaternion_step(*game6dof, dt, wind, StallRule::EngineFlag, false);
}

void FlightModel::_ziri6dof_step(double dt, const Vec3& wind) {
    if (!ziri6dof) _start_ziri6dof();
    ZIRI6DOFState& engine = *ziri6dof;
    const double v_ref = _thrust_airspeed(engine.last.number("airspeed"), engine.time_s, wind);
    const double thrust = _pilot_thrust(dt, v_ref);
    engine.external_moment_body = weight_shift_moment_body(engine.lift_n());
    const Eigen::Vector3d d =
        engine.step(dt, -ned_wind(wind), thrust, weight_shift_enabled ? 0.0 : elevator, -rudder_cmd);
    pos += scene_displacement(d);
    vel = scene_velocity(engine.body_axes_earth(), engine.velocity_body());
    const Eigen::Vector3d e = engine.euler_deg();
    bank_deg = e[0];
    pitch_deg = e[1];
    heading_rad = radians(e[2]);
    alpha_deg = engine.last.number("alpha_deg");
    cl = engine.last.number("cl");
    airspeed = engine.last.number("airspeed");
    tail_angle_deg = -engine.elevator_deg();
    stalled = engine.last.number("stalled") != 0.0;
}

FlightModel::TailTrim FlightModel::tail_trim() const {
    TailTrim trim;
    // The element engine's wing panels balance a wing of its own; the others
    // take pitch balance and stability from the horizontal tail alone.
    trim.no_tail_to_balance = !(airframe.tail_span_m > 0.0 && airframe.tail_chord_m > 0.0) &&
                              (engine_kind == ENGINE_ZEPHRIM || engine_kind == ENGINE_6DOF ||
                               engine_kind == ENGINE_NONLINEAR_6DOF || engine_kind == ENGINE_ZIRI6DOF);
    std::unique_ptr<Zephrim6DOFState> engine;
    try {
        if (engine_kind == ENGINE_ZEPHRIM || engine_kind == ENGINE_6DOF) {
            // The longitudinal engine flies the same wing and tail as the
            // quaternion one.
            const Zephrim6DOFParams params = _sixdof_params();
            trim.by_tail = true;
            trim.limit_deg = params.longitudinal.tang_limit;
            engine = std::make_unique<Zephrim6DOFState>(params);
        } else if (engine_kind == ENGINE_NONLINEAR_6DOF) {
            const Zephrim6DOFParams params = _nonlinear6dof_params();
            trim.by_tail = true;
            trim.limit_deg = params.longitudinal.tang_limit;
            if (!nonlinear_cases || nonlinear_cases->empty()) return trim;
            engine = std::make_unique<Nonlinear6DOFState>(params, airframe, strip_sections(*nonlinear_cases));
        } else if (engine_kind == ENGINE_GAME6DOF) {
            const Zephrim6DOFParams params = _game6dof_params();
            trim.by_tail = true;
            trim.limit_deg = params.longitudinal.tang_limit;
            engine = std::make_unique<Game6DOFState>(params, airframe, 0.0, spec.trim_speed());
        } else {
            return trim;
        }
        trim.balance_deg = engine->trim_tail_angle(spec.cl_trim);
    } catch (const InvalidValue&) {
        // Polars that cannot be read: the engine will refuse to start.
    }
    return trim;
}

double FlightModel::trim_tail_angle() const { return tail_trim().start_deg(); }

namespace {

// Where a longitudinal wing's lift coefficient passes clmax: the angle from
// its zero-lift line, in degrees.
double zero_lift_stall_deg(const ZephrimParams& p) {
    return p.clmax / finite_wing_slope(p.waspect(), p.wsweep_deg) * R2D;
}

// The mean section angle of the strip wing (the measure of the nonlinear
// engine's alpha_deg) at which its first strip reaches its section's lift
// maximum, in steady flight without roll or aileron: the wing taken up a
// quarter degree at a time until a strip gets there. Neither the air speed
// nor the wing's setting angle moves that mean angle. NaN when no strip
// gets there below 30 degrees.
double strip_wing_stall_deg(const aircraft::AircraftSpec& airframe, const SectionCaseList& cases) {
    DovuzeradoduWingModel wing(airframe, strip_sections(cases));
    double previous_margin = std::nan(""), previous_mean = std::nan("");
    for (int k = 0; k <= 160; ++k) {
        const double angle = (-10.0 + 0.25 * k) * D2R;
        const StripWingLoads loads = wing.evaluate(10.0 * std::cos(angle), 10.0 * std::sin(angle), 0.0, 0.0, 1.225);
        const double margin = loads.stall_margin_deg, mean = loads.effective_alpha_deg;
        if (!std::isfinite(margin) || !std::isfinite(mean)) return std::nan("");
        if (margin <= 0.0) {
            if (!std::isfinite(previous_margin)) return mean + margin;
            const double t = previous_margin / (previous_margin - margin);
            return previous_mean + t * (mean - previous_mean);
        }
        previous_margin = margin;
        previous_mean = mean;
    }
    return std::nan("");
}

}  // namespace

double FlightModel::stall_alpha_deg() const {
    // The running nonlinear engine tells how far its strip nearest the stall
    // lies from it: its mean angle, that far on (a roll or the ailerons
    // bring an outer strip there first).
    if (engine_kind == ENGINE_NONLINEAR_6DOF && nonlinear6dof) {
        const double at = nonlinear6dof->wing_model.last_stall_alpha_deg;
        if (std::isfinite(at)) return at;
    }
    return stall_alpha_deg(engine_kind);
}

double FlightModel::stall_alpha_deg(std::string_view engine) const {
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    try {
        if (engine == ENGINE_POINT_MASS) return spec.alpha_stall_deg();
        if (engine == ENGINE_ZEPHRIM) {
            const bool running = zephrim && engine_kind == ENGINE_ZEPHRIM;
            return zero_lift_stall_deg(running ? zephrim->params : _zephrim_params());
        }
        if (engine == ENGINE_6DOF) {
            const bool running = sixdof && engine_kind == ENGINE_6DOF;
            const Zephrim6DOFParams params = running ? sixdof->params : _sixdof_params();
            return std::min(zero_lift_stall_deg(params.longitudinal), params.stall_start_deg);
        }
        if (engine == ENGINE_NONLINEAR_6DOF) {
            if (!nonlinear_cases || nonlinear_cases->empty()) return unknown;
            return strip_wing_stall_deg(airframe, *nonlinear_cases);
        }
        if (engine == ENGINE_GAME6DOF) {
            const auto peak = std::max_element(TABLE_CL_NEUTRAL.begin(), TABLE_CL_NEUTRAL.end());
            return TABLE_ALPHA[static_cast<std::size_t>(peak - TABLE_CL_NEUTRAL.begin())];
        }
        if (engine == ENGINE_ZIRI6DOF) {
            // Its wing's lift stops rising at clmax, well before the angle
            // at which the engine takes all lift away.
            const bool running = ziri6dof && engine_kind == ENGINE_ZIRI6DOF;
            const ZIRI6DOFParams params = running ? ziri6dof->params : _ziri6dof_params();
            const bool tail = !running || ziri6dof->horizontal_tail_enabled;
            const double limit = params.wing_lift_limit_alpha_deg(tail);
            return std::isfinite(limit) ? std::min(limit, params.stall_angle_deg) : params.stall_angle_deg;
        }
    } catch (const InvalidValue&) {
        return unknown;
    }
    return unknown;  // no engine of this simulator
}

double FlightModel::adjust_zephrim_tail(double delta_deg) {
    // A step that is not a finite number moves no tail.
    if (!std::isfinite(delta_deg)) return tail_angle_deg;
    double limit = 0.0;
    if (engine_kind == ENGINE_GAME6DOF) {
        if (game6dof) return tail_angle_deg = game6dof->adjust_tail_manual(delta_deg);
        limit = _game6dof_params().longitudinal.tang_limit;
    } else if (engine_kind == ENGINE_NONLINEAR_6DOF) {
        if (nonlinear6dof) return tail_angle_deg = nonlinear6dof->adjust_tail_manual(delta_deg);
        limit = _nonlinear6dof_params().longitudinal.tang_limit;
    } else if (engine_kind == ENGINE_6DOF) {
        if (sixdof) return tail_angle_deg = sixdof->adjust_tail_manual(delta_deg);
        limit = _sixdof_params().longitudinal.tang_limit;
    } else if (engine_kind == ENGINE_ZEPHRIM) {
        if (zephrim) return tail_angle_deg = zephrim->adjust_tail_manual(delta_deg);
        limit = _zephrim_params().tang_limit;
    } else {
        return tail_angle_deg;
    }
    tail_angle_deg = std::max(-limit, std::min(limit, tail_angle_deg + delta_deg));
    return tail_angle_deg;
}

// ---------------------------------------------------------------- section polars

void FlightModel::set_nonlinear_cases(std::optional<SectionCaseList> cases) {
    // An empty list prepares no section: the engine could not start from it
    // (its start-up would fail at every tick of the flight), so it counts as
    // withdrawn.
    const bool withdrawn = !cases || cases->empty();
    nonlinear_cases = std::move(cases);
    nonlinear6dof.reset();
    if (engine_kind != ENGINE_NONLINEAR_6DOF) return;
    if (withdrawn) {
        engine_kind = ENGINE_POINT_MASS;
        reset();
    } else if (state == READY) {
        // New polars trim the tail anew.
        tail_angle_deg = trim_tail_angle();
    }
}

// ---------------------------------------------------------------- weight shift

bool FlightModel::set_weight_shift_enabled(bool enabled) {
    weight_shift_enabled = enabled && can_weight_shift();
    if (!weight_shift_enabled) {
        weight_shift.reset();
        return false;
    }
    // The pilot's shift steers; the tail, fixed at the trim angle, keeps the
    // pitch stability it gives.
    tail_angle_deg = trim_tail_angle();
    for (Zephrim6DOFState* engine : {static_cast<Zephrim6DOFState*>(sixdof.get()),
                                     static_cast<Zephrim6DOFState*>(nonlinear6dof.get()),
                                     static_cast<Zephrim6DOFState*>(game6dof.get())}) {
        if (engine) engine->tail_angle_deg = tail_angle_deg;
    }
    if (zephrim) zephrim->tail_angle_deg = tail_angle_deg;
    if (ziri6dof) {
        ziri6dof->elevator_command = 0.0;
        ziri6dof->state[12] = 0.0;
    }
    return true;
}

void FlightModel::update_weight_shift(double dt, double fore_aft, double lateral) {
    if (!weight_shift_enabled || !can_weight_shift()) return;
    weight_shift.update(dt, fore_aft, lateral);
    if (engine_kind == ENGINE_POINT_MASS) {
        elevator = weight_shift.pitch_command();
        bank_cmd = weight_shift.roll_command();
    } else {
        elevator = 0.0;
        bank_cmd = 0.0;
    }
}

Vec3 FlightModel::weight_shift_moment_body(double lift_n) const {
    if (!weight_shift_enabled || !can_weight_shift()) return Vec3::Zero();
    return weight_shift.aerodynamic_moment_body(lift_n);
}

}  // namespace halvane::flight
