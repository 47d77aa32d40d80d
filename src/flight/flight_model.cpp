// The flight model's state, reset and launch, the per-tick update with the
// take-off run and the point-mass integrator, the contact tests, the splash
// and the attitude queries.
#include "flight/flight_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "common/numeric.h"
#include "flight/engine_support.h"
#include "flight/scene_queries.h"
#include "flight/scene_terrain.h"

namespace halvane::flight {

namespace {

const Vec3 kUp(0.0, 1.0, 0.0);

}  // namespace

FlightModel::FlightModel(const lake_scene::SceneConfig& scene, const GliderSpec& flight_spec)
    : cfg(scene), spec(flight_spec), airframe(aircraft::glider_airframe()) {
    reset();
}

void FlightModel::reset() {
    const Vec3 L = cfg.launch_point();
    state = READY;
    pos = Vec3(L.x(), L.y(), L.z() + 9.0);
    vel = Vec3::Zero();
    launch_pos = L;
    cl = spec.cl_trim;
    alpha_deg = spec.alpha_trim_deg();
    stalled = crashed = disqualified = false;
    crash_reason.clear();
    splash_t = splash_roll_sign = touch_distance_m = 0.0;
    elevator = bank_deg = bank_cmd = rudder_cmd = 0.0;
    weight_shift.reset();
    time_s = distance_m = airspeed = sink_rate = glide_ratio = pitch_deg = heading_rad = 0.0;
    tail_angle_deg = trim_tail_angle();
    launched_forward_airspeed.reset();
    launched_heading_turn_deg.reset();
    track.assign(1, pos);
    last_record.reset();
    replay_attitude_deg.reset();
    replay_stall_alpha_deg.reset();
    stamina = 1.0;
    power_cmd = 1.0;
    thrust_n = power_w = 0.0;
    _drop_engines();
}

void FlightModel::_drop_engines() {
    zephrim.reset();
    sixdof.reset();
    nonlinear6dof.reset();
    ziri6dof.reset();
    game6dof.reset();
}

void FlightModel::set_airframe(const aircraft::AircraftSpec& new_airframe, std::string_view kind) {
    airframe = new_airframe;
    aircraft_kind = kind;
    _drop_engines();
    nonlinear_cases.reset();
    weight_shift.configure_mass(spec.mass_kg);
    if (!can_weight_shift()) weight_shift_enabled = false;
    if (engine_kind == ENGINE_NONLINEAR_6DOF) engine_kind = ENGINE_POINT_MASS;
}

bool FlightModel::is_hang_glider() const { return aircraft_kind == "glider" && airframe.is_hang_glider(); }

bool FlightModel::can_weight_shift() const { return aircraft_kind == "glider"; }

double FlightModel::effective_power() const {
    // A power command that is not a finite number asks for no power.
    const double base = spec.pilot_power_w * (std::isfinite(power_cmd) ? power_cmd : 0.0);
    return base * (0.45 + 0.55 * stamina);
}

void FlightModel::launch() {
    if (state == LANDED) reset();
    if (state == READY) {
        // A launch speed that is not a finite number above zero would leave
        // the take-off run for ever short of the launch point (NaN, zero or
        // a negative speed) or carry an infinite one into the engines: the
        // preset speed of the aircraft kind stands in for it.
        if (!(std::isfinite(spec.launch_speed) && spec.launch_speed > 0.0))
            spec.launch_speed = (aircraft_kind == "prop" ? human_powered_spec() : glider_spec()).launch_speed;
        // A wind that is not a finite number is flown as calm air
        // (wind_vector): so it is set, and so the flight stores it.
        if (!(std::isfinite(wind_speed) && std::isfinite(wind_dir_deg))) wind_speed = wind_dir_deg = 0.0;
        state = TAKEOFF;
        time_s = 0.0;
    }
}

Vec3 FlightModel::wind_vector() const {
    const double a = radians(wind_dir_deg);
    const Vec3 wind(wind_speed * std::sin(a), 0.0, wind_speed * std::cos(a));
    // A speed or direction that is not a finite number is calm air, as every
    // engine takes a non-finite wind; flown, it would carry NaN into the
    // position and the flight would never meet the water.
    return wind.allFinite() ? wind : Vec3::Zero();
}

// ------------------------------------------------------------------ update

void FlightModel::update(double dt, const lake_scene::WaterSurface& water) {
    if (state == READY || state == LANDED) return;
    time_s += dt;
    if (state == SPLASH) {
        _splash_step(dt, water);
        return;
    }
    // An engine that cannot be built or stepped for this airframe refuses
    // with InvalidValue (an inertia matrix that is singular at a mass the
    // airframe's fields accept, 1e-20 kg, in the quaternion engines). Thrown
    // on, it stopped every later frame at the same place: the flight never
    // ended. It ends as a diverged one, for that reason.
    if (state == TAKEOFF) {
        try {
            _takeoff_step(dt);
        } catch (const InvalidValue& e) {
            _end_diverged(e.what());
            return;
        }
        // The run along the deck moves through the air as the flight does.
        airspeed = (vel - wind_vector()).norm();
        return;
    }
    const Vec3 wind = wind_vector();
    // The contact tests find where in the step the aircraft met the water.
    _step_start = StepStart{pos, body_axes(), vel, dt};
    struct ClearStart {
        std::optional<StepStart>& start;
        ~ClearStart() { start.reset(); }
    } clear_start{_step_start};
    const EngineStep engine_step = _engine_step();
    if (engine_step == &FlightModel::_point_mass_step) {
        _point_mass_step(dt, wind);
        airspeed = (vel - wind).norm();
        _derived_values_and_contacts(water);
        return;
    }
    try {
        (this->*engine_step)(dt, wind);
    } catch (const InvalidValue& e) {
        _end_diverged(e.what());
        return;
    }
    _after_rigid_body_step(water);
}

FlightModel::EngineStep FlightModel::_engine_step() const {
    if (engine_kind == ENGINE_ZEPHRIM) return &FlightModel::_zephrim_step;
    if (engine_kind == ENGINE_6DOF) return &FlightModel::_sixdof_step;
    if (engine_kind == ENGINE_NONLINEAR_6DOF) return &FlightModel::_nonlinear6dof_step;
    if (engine_kind == ENGINE_ZIRI6DOF) return &FlightModel::_ziri6dof_step;
    if (engine_kind == ENGINE_GAME6DOF) return &FlightModel::_game6dof_step;
    return &FlightModel::_point_mass_step;
}

void FlightModel::_takeoff_step(double dt) {
    vel = Vec3(0.0, 0.0, -spec.launch_speed * std::min(1.0, time_s / 1.1));
    const Vec3 start = pos;
    pos += vel * dt;
    if (pos.z() <= launch_pos.z()) {
        // The frame carried the aircraft over the launch line, by up to its
        // whole travel (76 cm in a frame of 0.1 s): the flight starts on the
        // line, where the run crossed it, so that its distance counts from
        // the launch point the buoys are laid from and the same flight lands
        // at the same place at any frame rate. (The clock keeps the frame's
        // time: the samples of the flight stay on the frames' grid.)
        if (start.z() > launch_pos.z()) {
            const double beyond = (launch_pos.z() - pos.z()) / (start.z() - pos.z());  // share of the frame
            pos = start + (1.0 - beyond) * (pos - start);
            pos.z() = launch_pos.z();
        }
        state = FLYING;
        launch_pos = pos;
        vel = _launch_velocity();
        track.assign(1, pos);
        launched_forward_airspeed = launch_forward_airspeed();
        launched_heading_turn_deg = launch_heading_turn_deg();
        _start_selected_engine();
    }
}

Vec3 FlightModel::_launch_velocity() const { return Vec3(0.0, -0.35, -spec.launch_speed); }

void FlightModel::_point_mass_step(double dt, const Vec3& wind) {
    // Sub-steps of at most POINT_MASS_LARGEST_STEP_S whatever the frame time:
    // the integration is first order, so a fixed share of the frame (a
    // quarter of it, say) would give a glide that depends on the frame rate
    // (128.29 m converged, 128.13 m at 60 frames a second, 127.88 m at 25).
    const SubSteps steps = sub_steps(dt, POINT_MASS_LARGEST_STEP_S);
    const double h = steps.length;
    const bool hang_glider = is_hang_glider();
    // Commands limited to [-1, 1]; one that is not a number counts as none.
    const double elevator_command = clip_command(elevator), bank_command = clip_command(bank_cmd);
    for (long long sub = 0; sub < steps.count; ++sub) {
        const Vec3 v_air = vel - wind;
        const double v = std::max(v_air.norm(), 0.5);

        const double a_stall = spec.alpha_stall_deg();
        const double target = clip(spec.alpha_trim_deg() + elevator_command * spec.elevator_alpha_deg, spec.alpha0_deg - 2.0,
                                   a_stall + spec.stall_fade_deg + 4.0);
        alpha_deg += (target - alpha_deg) * std::min(1.0, 3.0 * h);
        if (stalled) alpha_deg = std::min(alpha_deg + 7.0 * h, a_stall + spec.stall_fade_deg + 6.0);
        if (alpha_deg >= a_stall) stalled = true;
        else if (alpha_deg <= a_stall - 3.0) stalled = false;

        cl = spec.cl_at(alpha_deg);
        double cd = spec.drag_coefficient(cl, alpha_deg);
        if (hang_glider) {
            cl = clip(cl + HangGliderWeightShift::flexible_lift_delta(alpha_deg), -0.4, 1.55);
            cd = std::max(cd, 0.055 + 0.075 * cl * cl);
        }
        const double q = 0.5 * RHO * v * v * spec.wing_area_m2;
        const double lift = q * cl, drag = q * cd;

        const Vec3 f = v_air / v;
        Vec3 right = f.cross(kUp);
        if (right.norm() < 1e-6) right = Vec3(1.0, 0.0, 0.0);
        right.normalize();
        const Vec3 up = right.cross(f);

        bank_deg += (42.0 * bank_command - bank_deg) * std::min(1.0, 2.2 * h);
        const double phi = radians(bank_deg);
        const Vec3 n = up * std::cos(phi) + right * std::sin(phi);

        const double P = effective_power();
        const double T = spec.thrust_at(v, P);
        if (P > 0.0) stamina = std::max(0.0, stamina - (P / 300.0) * h / 180.0);
        thrust_n = T;
        power_w = P;

        Vec3 a = (lift * n + (T - drag) * f) / spec.mass_kg;
        a.y() -= GRAVITY;
        vel += a * h;
        pos += vel * h;
    }
}

void FlightModel::_after_rigid_body_step(const lake_scene::WaterSurface& water) {
    if (engine_kind == ENGINE_ZEPHRIM && zephrim) airspeed = zephrim->airspeed();
    _derived_values_and_contacts(water);
}

void FlightModel::_append_track(double spacing) {
    if (track.empty() || (pos - track.back()).norm() > spacing) track.push_back(pos);
}

void FlightModel::_derived_values_and_contacts(const lake_scene::WaterSurface& water) {
    if (!pos.allFinite() || !vel.allFinite() || !std::isfinite(airspeed)) {
        _end_diverged("飛行計算が発散しました(数値が有限でない)");
        return;
    }
    if (!(vel.norm() <= LARGEST_PLAUSIBLE_SPEED_MPS)) {
        _end_diverged("飛行計算が発散しました(速度が音速を超えた)");
        return;
    }
    sink_rate = -vel.y();
    const double horizontal = std::hypot(vel.x(), vel.z());
    glide_ratio = sink_rate > 0.05 ? horizontal / sink_rate : 0.0;
    distance_m = std::hypot(pos.x() - launch_pos.x(), pos.z() - launch_pos.z());
    const size_t before = track.size();
    _append_track(1.5);
    if (track.size() > before && track.size() > TRACK_MAX) track.erase(track.begin());

    auto strike = _structure_strike();
    const bool over_land = lake_scene::is_over_land(pos.x(), pos.z());
    // A step that ends clear of the structures may have passed through one
    // (a frame of 0.1 s at 20 m/s carries the aircraft through a pier 1 m
    // wide from one side to the other), and one that ends in a structure may
    // have met another, or another part, before (the fuselage through the
    // pier's top before the frame ended in the platform): the first contact
    // along the step is the one reported.
    std::optional<StructureStrike> passed = _structure_strike_within_step();
    // Of the beach and a structure the aircraft reached first is the one it met.
    if (passed && over_land && passed->fraction > _land_fraction()) {
        passed.reset();
        strike.reset();
    }
    if (passed) strike = std::pair{passed->structure, passed->part};
    if (strike || over_land) {
        // The aircraft may have met the water within the step before it
        // reached the platform, the pier or the beach: the first contact
        // ends the flight.
        if (_splash_before_obstacle(strike.has_value(), over_land, water)) return;
        if (passed) {
            // It ends where it struck, not beyond the structure.
            _move_to_contact(passed->fraction);
        }
        if (strike) _disqualify(strike->first + "に" + strike->second + "が接触");
        else _disqualify("浜辺に進入(コース外)");
        return;
    }
    // The result is the distance at which the aircraft met the water within
    // the step, not where the step ended below the surface, and of a wingtip
    // and the fuselage reaching it in the same step the one that reached it
    // first decides: otherwise both would depend on the frame time.
    const auto tip = _wingtip_strike(water);
    const bool touching = pos.y() <= _floor_at(pos, water) + 0.35;
    if (!tip && !touching) {
        _dip_within_step(water);
        return;
    }
    const std::optional<double> touch_at =
        touching ? _contact_fraction(Vec3::Zero(), Vec3::Zero(), 0.35, water) : std::nullopt;
    if (tip) {
        const std::array<Vec3, 3> axes_now = body_axes();
        const auto tip_at_side = [&](double side) {
            const double half = side * 0.5 * spec.span_m();
            const auto offset = [&](const std::array<Vec3, 3>& axes) { return axes[0] * half + axes[1] * TIP_RISE_M; };
            const Vec3 now = offset(axes_now);
            return _contact_fraction(_step_start ? offset(_step_start->axes) : now, now, 0.0, water);
        };
        double side = tip->first;
        std::optional<double> tip_at = tip_at_side(side);
        // Both tips may end the step in the water (a steep, fast or rolling
        // descent): the one that reached it first is the one that caught, so
        // the right tip is reported when it came down earlier in the step by
        // more than round-off. Level tips, and a step whose start is not
        // known, report the left one.
        if (side < 0.0) {
            const std::optional<double> right_at = tip_at_side(1.0);
            if (right_at && *right_at < tip_at.value_or(1.0) - 1e-9) {
                side = 1.0;
                tip_at = right_at;
            }
        }
        if (!(touch_at && tip_at && *touch_at < *tip_at)) {
            if (tip_at) _move_to_contact(*tip_at);
            _begin_splash(std::string(side > 0.0 ? "右翼端" : "左翼端") + "が湖面に接触", true, side);
            return;
        }
    }
    if (touch_at) _move_to_contact(*touch_at);
    _begin_splash("", false, 0.0);
}

void FlightModel::_move_to_contact(double fraction) {
    // The aircraft ends the flight, and is drawn, where it met the water or
    // struck, not where the rest of the step carried it: below the surface,
    // beyond the structure.
    distance_m = _distance_at(fraction);
    const Vec3 end = pos;
    pos = _step_start->pos + fraction * (end - _step_start->pos);
    if (!track.empty() && track.back() == end) track.back() = pos;
}

namespace {

// The first fraction of a step (0 its start, 1 its end) at which `hit`
// holds: found among `samples` even fractions, then narrowed by bisection to
// the crossing before that one. Nothing when it holds at none of them.
template <class Hit>
std::optional<double> first_fraction(const Hit& hit, int samples = 64) {
    if (hit(0.0)) return 0.0;
    for (int k = 1; k <= samples; ++k) {
        const double f = static_cast<double>(k) / samples;
        if (!hit(f)) continue;
        double clear = static_cast<double>(k - 1) / samples, met = f;
        for (int i = 0; i < 50; ++i) {
            const double mid = 0.5 * (clear + met);
            (hit(mid) ? met : clear) = mid;
        }
        return met;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FlightModel::StructureStrike> FlightModel::_structure_strike_within_step() const {
    if (!_step_start || state != FLYING) return std::nullopt;
    const std::array<Vec3, 3> axes_now = body_axes();
    struct TestPath {
        Vec3 from, to;
        const char* part;
        double margin;
    };
    std::vector<TestPath> paths;
    for (const SpanPoint& s : _structure_points()) {
        paths.push_back({_step_start->pos + _span_offset(_step_start->axes, s.side), pos + _span_offset(axes_now, s.side),
                         s.part, s.margin});
    }
    // Points STRUCTURE_SAMPLE_M apart along the longest path find any part of
    // a structure thicker than that; a step that short ends where it tested.
    double longest = 0.0;
    for (const TestPath& p : paths) longest = std::max(longest, (p.to - p.from).norm());
    if (!(longest > STRUCTURE_SAMPLE_M)) return std::nullopt;
    const int samples = static_cast<int>(std::min(std::ceil(longest / STRUCTURE_SAMPLE_M), 4096.0));
    const lake_scene::StructureQueries structures(cfg);
    std::optional<StructureStrike> first;
    for (const TestPath& p : paths) {
        const auto hit = [&](double f) {
            const Vec3 q = p.from + f * (p.to - p.from);
            return structures.structure_hit(q.x(), q.y(), q.z(), p.margin);
        };
        // The step's start was tested by the step before (or stood on the
        // deck at the take-off), its end by _structure_strike.
        const std::optional<double> met = first_fraction([&](double f) { return f > 0.0 && hit(f); }, samples);
        if (met && (!first || *met < first->fraction)) first = StructureStrike{*hit(*met), p.part, *met};
    }
    return first;
}

double FlightModel::_land_fraction() const {
    const Vec3 from = _step_start ? _step_start->pos : pos;
    return first_fraction([&](double f) {
               const Vec3 q = from + f * (pos - from);
               return lake_scene::is_over_land(q.x(), q.z());
           }).value_or(1.0);
}

bool FlightModel::_splash_before_obstacle(bool struck, bool over_land, const lake_scene::WaterSurface& water) {
    if (!_step_start || state != FLYING) return false;
    // The straight paths through the step of the test points: the
    // reference point (side 0), the wingtips (-1 left, +1 right) and, for
    // the structures, the wing between, each fixed to the aircraft in its
    // axes at the step's start and end.
    const std::array<Vec3, 3> axes_now = body_axes();
    struct Path {
        Vec3 from, to;
        Vec3 at(double f) const { return from + f * (to - from); }
    };
    const auto path = [&](double side) {
        return Path{_step_start->pos + _span_offset(_step_start->axes, side), pos + _span_offset(axes_now, side)};
    };
    // Where in the step the aircraft reached what it ended the step in.
    std::optional<double> obstacle;
    const auto earliest = [&](std::optional<double> f) {
        if (f && (!obstacle || *f < *obstacle)) obstacle = f;
    };
    if (struck) {
        const lake_scene::StructureQueries structures(cfg);
        for (const SpanPoint& s : _structure_points()) {
            const Path p = path(s.side);
            earliest(first_fraction([&](double f) {
                const Vec3 q = p.at(f);
                return structures.structure_hit(q.x(), q.y(), q.z(), s.margin).has_value();
            }));
        }
    }
    if (over_land) {
        const Path p = path(0.0);
        earliest(first_fraction([&](double f) {
            const Vec3 q = p.at(f);
            return lake_scene::is_over_land(q.x(), q.z());
        }));
    }
    if (!obstacle) return false;
    // The water contacts of the step cut short there, as the step's end
    // gives them (_contact_fraction).
    const auto met = [&](double side, double rise) -> std::optional<double> {
        const Path p = path(side);
        const Vec3 end = p.at(*obstacle);
        const double above0 = p.from.y() - _floor_at(p.from, water) - rise;
        const double above1 = end.y() - _floor_at(end, water) - rise;
        if (!(above1 <= 0.0)) return std::nullopt;
        return above0 > 0.0 ? *obstacle * (above0 / (above0 - above1)) : 0.0;
    };
    const std::optional<double> touch_at = met(0.0, 0.35);
    double side = -1.0;
    std::optional<double> tip_at = met(-1.0, 0.0);
    if (const std::optional<double> right_at = met(1.0, 0.0); right_at && *right_at < tip_at.value_or(1.0) - 1e-9) {
        side = 1.0;
        tip_at = right_at;
    }
    if (!touch_at && !tip_at) return false;
    const bool by_tip = tip_at && !(touch_at && *touch_at < *tip_at);
    const double at = by_tip ? *tip_at : *touch_at;
    // The splash begins where the water was met, not on the beach or in the
    // structure the rest of the step would have carried the aircraft into.
    _move_to_contact(at);
    if (by_tip) _begin_splash(std::string(side > 0.0 ? "右翼端" : "左翼端") + "が湖面に接触", true, side);
    else _begin_splash("", false, 0.0);
    return true;
}

void FlightModel::_dip_within_step(const lake_scene::WaterSurface& water) {
    if (!_step_start || state != FLYING || !(_step_start->dt > 0.0)) return;
    const StepStart& start = *_step_start;
    // The reference point's path through the step: the cubic through its
    // positions and velocities at the step's start and end (exact for a
    // constant acceleration). The straight chord between the ends cuts off
    // the bottom of a pull-up and the top of a wave passed over.
    const Vec3 p0 = start.pos, p1 = pos, m0 = start.vel * start.dt, m1 = vel * start.dt;
    const auto centre = [&](double f) {
        const double f2 = f * f, f3 = f2 * f;
        return Vec3((2.0 * f3 - 3.0 * f2 + 1.0) * p0 + (f3 - 2.0 * f2 + f) * m0 + (3.0 * f2 - 2.0 * f3) * p1 +
                    (f3 - f2) * m1);
    };
    const std::array<Vec3, 3> axes_now = body_axes();
    const double half = 0.5 * spec.span_m();
    // Test point `side` (0 the reference point, -1 and +1 the wingtips) that
    // fraction through the step, its offset turning evenly from the start's
    // axes to the end's, and its clearance above the contact height.
    const auto point = [&](double side, double f) {
        if (side == 0.0) return centre(f);
        const auto offset = [&](const std::array<Vec3, 3>& axes) {
            return Vec3(axes[0] * (side * half) + axes[1] * TIP_RISE_M);
        };
        const Vec3 o0 = offset(start.axes), o1 = offset(axes_now);
        return Vec3(centre(f) + o0 + f * (o1 - o0));
    };
    const auto clearance = [&](double side, double f) {
        const Vec3 q = point(side, f);
        return q.y() - _floor_at(q, water) - (side == 0.0 ? 0.35 : 0.0);
    };
    // A point that clears the floor at both ends of the step by more than the
    // path sags below its chord, the waves rise above theirs over its length
    // (their curvature, at most the sum of amplitude times wave number
    // squared, over an eighth of the length squared) and half a metre more
    // cannot meet it within the step: most steps end here.
    constexpr int SAMPLES = 32;
    double sag = 0.0;
    for (int k = 1; k < SAMPLES; ++k) {
        const double f = static_cast<double>(k) / SAMPLES;
        sag = std::max(sag, p0.y() + f * (p1.y() - p0.y()) - centre(f).y());
    }
    double bending = 0.0;
    for (const lake_scene::Wave& w : lake_scene::WaterSurface::WAVES) {
        const double k = 2.0 * std::numbers::pi / w.wavelength;
        bending += w.amplitude * k * k;
    }
    const double length = (p1 - p0).norm() + m0.norm() + m1.norm();
    const double margin = sag + bending * length * length / 8.0 + 0.5;
    const double sides[] = {0.0, -1.0, 1.0};
    bool near = false;
    for (const double side : sides) near = near || std::min(clearance(side, 0.0), clearance(side, 1.0)) <= margin;
    if (!near) return;

    std::array<std::optional<double>, 3> met;
    for (int i = 0; i < 3; ++i)
        met[i] = first_fraction([&](double f) { return clearance(sides[i], f) <= 0.0; }, SAMPLES);
    const std::optional<double> touch_at = met[0];
    double side = -1.0;
    std::optional<double> tip_at = met[1];
    if (met[2] && *met[2] < tip_at.value_or(1.0) - 1e-9) {
        side = 1.0;
        tip_at = met[2];
    }
    if (!touch_at && !tip_at) return;
    const bool by_tip = tip_at && !(touch_at && *touch_at < *tip_at);
    const double at = by_tip ? *tip_at : *touch_at;
    // The flight ends where the path met the water, not where the step
    // ended clear above it again.
    const Vec3 end = pos;
    pos = centre(at);
    distance_m = std::hypot(pos.x() - launch_pos.x(), pos.z() - launch_pos.z());
    if (!track.empty() && track.back() == end) track.back() = pos;
    if (by_tip) _begin_splash(std::string(side > 0.0 ? "右翼端" : "左翼端") + "が湖面に接触", true, side);
    else _begin_splash("", false, 0.0);
}

std::optional<double> FlightModel::_contact_fraction(const Vec3& offset_start, const Vec3& offset_now, double rise,
                                                     const lake_scene::WaterSurface& water) const {
    if (!_step_start) return std::nullopt;
    const Vec3 p0 = _step_start->pos + offset_start, p1 = pos + offset_now;
    const double above0 = p0.y() - _floor_at(p0, water) - rise;
    const double above1 = p1.y() - _floor_at(p1, water) - rise;
    if (!(above1 <= 0.0)) return std::nullopt;
    // A wave that rose to the aircraft during the step met it where the step began.
    return above0 > 0.0 ? above0 / (above0 - above1) : 0.0;
}

double FlightModel::_distance_at(double fraction) const {
    const Vec3 at = _step_start->pos + fraction * (pos - _step_start->pos);
    return std::hypot(at.x() - launch_pos.x(), at.z() - launch_pos.z());
}

// ---------------------------------------------------------------- contact

double FlightModel::_floor_at(const Vec3& p, const lake_scene::WaterSurface& water) const {
    return std::max(water.height_at(p.x(), p.z(), water_time()), lake_scene::terrain_height_scalar(p.x(), p.z()));
}

std::vector<FlightModel::SpanPoint> FlightModel::_structure_points() const {
    std::vector<SpanPoint> points{{0.0, "機体", STRUCTURE_MARGIN_M}, {1.0, "右翼端", STRUCTURE_MARGIN_M},
                                  {-1.0, "左翼端", STRUCTURE_MARGIN_M}};
    const double half = 0.5 * spec.span_m();
    // A span that is no finite number above zero has no wing between.
    const double gaps = half > 0.0 && std::isfinite(half) ? std::min(std::ceil(half / STRUCTURE_SPAN_STEP_M), 400.0) : 1.0;
    const int n = static_cast<int>(gaps);
    for (const double sign : {1.0, -1.0}) {
        for (int k = 1; k < n; ++k) points.push_back({sign * k / n, sign > 0.0 ? "右翼" : "左翼", 0.0});
    }
    return points;
}

Vec3 FlightModel::_span_offset(const std::array<Vec3, 3>& axes, double side) const {
    if (side == 0.0) return Vec3::Zero();
    return axes[0] * (side * 0.5 * spec.span_m()) + axes[1] * (TIP_RISE_M * std::abs(side));
}

std::optional<std::pair<std::string, std::string>> FlightModel::_structure_strike() const {
    if (state != FLYING) return std::nullopt;
    const std::array<Vec3, 3> axes = body_axes();
    const lake_scene::StructureQueries structures(cfg);
    for (const SpanPoint& s : _structure_points()) {
        const Vec3 p = pos + _span_offset(axes, s.side);
        if (auto name = structures.structure_hit(p.x(), p.y(), p.z(), s.margin))
            return std::pair{*name, std::string(s.part)};
    }
    return std::nullopt;
}

std::optional<std::pair<double, double>> FlightModel::_wingtip_strike(const lake_scene::WaterSurface& water) const {
    if (state != FLYING) return std::nullopt;
    const auto [right, up, forward] = body_axes();
    const double half = 0.5 * spec.span_m();
    for (double side : {-1.0, 1.0}) {
        const Vec3 tip = pos + right * (side * half) + up * TIP_RISE_M;
        const double floor = _floor_at(tip, water);
        if (tip.y() <= floor) return std::pair{side, floor};
    }
    return std::nullopt;
}

void FlightModel::_end_diverged(const std::string& reason) {
    // No contact test can meet a position that is not a number: the flight
    // would go on for ever. It ends where the step began, with the values of
    // the last finite step, and like a disqualification it keeps no record.
    if (_step_start && _step_start->pos.allFinite()) pos = _step_start->pos;
    if (!pos.allFinite()) pos = launch_pos;
    for (double* value : {&airspeed, &alpha_deg, &cl, &bank_deg, &pitch_deg, &heading_rad, &tail_angle_deg, &thrust_n,
                          &power_w, &sink_rate, &glide_ratio}) {
        if (!std::isfinite(*value)) *value = 0.0;
    }
    if (!std::isfinite(distance_m)) distance_m = 0.0;
    _disqualify(reason);
}

void FlightModel::_disqualify(const std::string& reason) {
    state = LANDED;
    vel = Vec3::Zero();
    disqualified = true;
    crashed = true;
    crash_reason = reason;
    last_record = distance_m;
    track.push_back(pos);
}

void FlightModel::_begin_splash(const std::string& reason, bool crash, double roll_sign) {
    state = SPLASH;
    splash_t = 0.0;
    crashed = crash;
    crash_reason = reason;
    touch_distance_m = distance_m;
    last_record = distance_m;
    splash_roll_sign = roll_sign;
    track.push_back(pos);
}

void FlightModel::_splash_step(double dt, const lake_scene::WaterSurface& water) {
    splash_t += dt;
    const double h = dt / 3.0;
    for (int sub = 0; sub < 3; ++sub) {
        const double depth = std::max(0.0, _floor_at(pos, water) - pos.y());
        Vec3 a(0.0, -GRAVITY, 0.0);
        double drag = 0.0;  // 1/s: the quadratic water drag k |v| of the sub-step
        if (depth > 0.0) {
            drag = SPLASH_DRAG * std::min(1.0, 0.35 + depth / 0.6) * vel.norm();
            a.y() += SPLASH_BUOY * std::min(1.0, depth / 0.8);
        }
        // The drag taken at the end of the sub-step: it slows the aircraft
        // at any entry speed and never turns it round, where the explicit
        // step k |v| h > 1 reversed it (and overflowed past a few hundred m/s).
        vel = (vel + a * h) / (1.0 + drag * h);
        pos += vel * h;
    }
    bank_deg += (88.0 * splash_roll_sign - bank_deg) * std::min(1.0, 3.0 * dt);
    alpha_deg += (-8.0 - alpha_deg) * std::min(1.0, 2.0 * dt);
    cl = 0.0;
    airspeed = vel.norm();
    sink_rate = -vel.y();
    glide_ratio = 0.0;
    distance_m = touch_distance_m;
    _append_track(1.0);

    const double floor = _floor_at(pos, water);
    const double depth = floor - pos.y();
    const bool at_rest = depth > 0.15 && vel.norm() < 1.2;
    if (depth >= SPLASH_DEPTH_M || at_rest || splash_t >= SPLASH_MAX_S) {
        pos.y() = floor - std::min(std::max(depth, 0.0), SPLASH_DEPTH_M);
        vel = Vec3::Zero();
        state = LANDED;
        track.push_back(pos);
    }
}

GliderSpec airframe_flight_spec(const aircraft::AircraftSpec& frame, std::string_view kind) {
    const bool prop = kind == "prop";
    GliderSpec out = prop ? human_powered_spec() : glider_spec();
    out.mass_kg = frame.flight_mass_kg;
    // A launch speed that is not a number keeps the kind's preset.
    if (std::isfinite(frame.flight_launch_speed_mps)) out.launch_speed = std::clamp(frame.flight_launch_speed_mps, 2.0, 8.0);
    out.cd0 = frame.flight_cd0;
    out.oswald = frame.flight_oswald;
    out.cl_trim = frame.flight_cl_trim;
    out.cl_max = frame.flight_cl_max;
    out.cl_min = frame.flight_cl_min;
    out.alpha0_deg = frame.flight_alpha0_deg;
    if (!prop && frame.is_hang_glider()) out.elevator_alpha_deg = 10.0;
    out.wing_area_m2 = frame.wing_area();
    out.aspect_ratio = frame.aspect_ratio();
    if (frame.has_propeller) out.prop_diameter_m = frame.prop_diameter_m;
    return out;
}

// ---------------------------------------------------------------- attitude

std::array<Vec3, 3> euler_body_axes(double bank, double pitch, double heading) {
    const Vec3 f0(std::sin(heading), 0.0, -std::cos(heading));
    const Vec3 r0(std::cos(heading), 0.0, std::sin(heading));
    const Vec3 forward = f0 * std::cos(pitch) + Vec3(0.0, std::sin(pitch), 0.0);
    const Vec3 u0 = Vec3(0.0, std::cos(pitch), 0.0) - f0 * std::sin(pitch);
    const Vec3 right = r0 * std::cos(bank) - u0 * std::sin(bank);
    const Vec3 up = u0 * std::cos(bank) + r0 * std::sin(bank);
    return {right, up, forward};
}

namespace {

// Forward, right, up in north-east-down axes, as (right, up, forward) in the scene.
std::array<Vec3, 3> from_ned(const std::array<Eigen::Vector3d, 3>& axes) {
    auto scene = [](const Eigen::Vector3d& v) { return Vec3(v[1], -v[2], -v[0]); };
    return {scene(axes[1]), scene(axes[2]), scene(axes[0])};
}

}  // namespace

Vec3 FlightModel::attitude_velocity() const {
    const bool airborne_point_mass = engine_kind == ENGINE_POINT_MASS && (state == FLYING || state == SPLASH);
    return airborne_point_mass ? Vec3(vel - wind_vector()) : vel;
}

std::array<Vec3, 3> FlightModel::body_axes() const {
    if (replay_attitude_deg) {
        const Vec3& r = *replay_attitude_deg;
        return euler_body_axes(radians(r[0]), radians(r[1]), radians(r[2]));
    }
    if (state == FLYING) {
        if (engine_kind == ENGINE_6DOF && sixdof) return from_ned(sixdof->body_axes_ned());
        if (engine_kind == ENGINE_NONLINEAR_6DOF && nonlinear6dof) return from_ned(nonlinear6dof->body_axes_ned());
        if (engine_kind == ENGINE_GAME6DOF && game6dof) return from_ned(game6dof->body_axes_ned());
        if (engine_kind == ENGINE_ZIRI6DOF && ziri6dof) return from_ned(ziri6dof->body_axes_earth());
    }
    if (engine_kind == ENGINE_ZEPHRIM && (state == FLYING || state == SPLASH || state == LANDED))
        return euler_body_axes(radians(bank_deg), radians(pitch_deg), heading_rad);

    Vec3 v = attitude_velocity();
    if (v.norm() < 0.5) v = Vec3(0.0, 0.0, -1.0);
    const Vec3 f = v / v.norm();
    Vec3 r = f.cross(kUp);
    if (r.norm() < 1e-6) r = Vec3(1.0, 0.0, 0.0);
    r.normalize();
    const Vec3 u = r.cross(f);
    const double b = radians(bank_deg);
    const Vec3 r2 = r * std::cos(b) - u * std::sin(b);
    const Vec3 u2 = u * std::cos(b) + r * std::sin(b);
    const double a = radians(2.0 + 6.0 * (cl - spec.cl_min) / std::max(spec.cl_max - spec.cl_min, 1e-6));
    const Vec3 f2 = f * std::cos(a) + u2 * std::sin(a);
    return {r2, r2.cross(f2), f2};
}

std::array<float, 16> FlightModel::attitude_matrix() const {
    const auto [right, up, forward] = body_axes();
    std::array<float, 16> m{};
    const Vec3 cols[4] = {right, up, -forward, pos};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) m[4 * c + r] = static_cast<float>(cols[c][r]);
    m[15] = 1.0f;
    return m;
}

}  // namespace halvane::flight
