// The six flight engines driven through the competition flight model, as the
// simulator drives them (ticks of 1/60 s, the manual tail at its trim, the
// nonlinear engine on the stated section polar), on the default glider and
// human-powered aircraft: the steady glide against the trim L/D of the flight
// data's parabolic polar; specific energy without thrust in still air; the
// hands-off glide from the deck against an energy-height glide and against the
// point-mass engine, with the speed at the start of the flight and the
// distance under a halved step; the way each control answers; and the
// attitude of weight-shift flight with the pilot at rest; the steady glide in
// a crosswind: its sideslip, heading and glide ratio through the air.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "flight/engine_fixtures.h"
#include "flight/flight_model.h"
#include "flight/game_rate_derivatives.h"
#include "flight/nonlinear6dof.h"
#include "validation/lofted_surface_lattice.h"
#include "validation/flight_cases.h"
#include "validation/glauert_series.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::aircraft::AircraftSpec;
using namespace halvane::flight;

namespace {

constexpr double TICK = 1.0 / 60.0;
constexpr double R2D_ = 180.0 / std::numbers::pi;

const char* const POINT_MASS_PHUGOID =
    "the launch at 9.6 m/s airspeed, 2.3 m/s under the trim speed: the point mass holds its trim angle of attack, "
    "sinks into a phugoid of about ±2 m/s that its glide damps by ζ 0.05 only (Lanchester's, as its mode rows "
    "measure) and meets the water in a dive; launched at its trim airspeed it flies the energy-height glide "
    "within 0.1 %";
const char* const LAUNCH_BELOW_TRIM =
    "the point mass's launch (its angle of attack held at trim while the path bends down) loses 15 % to a phugoid "
    "damped by ζ 0.05; the rigid body pitches with its path against its tail's pitch damping, which on this light "
    "airframe damps the phugoid by ζ 0.32 (3DOF, 6DOF), 0.44 (nonlinear) and 0.19 (element), as the classical "
    "linear model of each has it (their mode rows), so it flies close to the energy-height glide; launched at the "
    "trim airspeed the two agree within 7 % (3DOF -0.8 %, 6DOF -1.0 %, nonlinear +6.7 %, element -3.1 %)";

using Aircraft = hv::FlightAircraft;

// An engine and the controls it has: pitch through the manual tail (else the
// elevator), roll, yaw.
struct Engine {
    std::string key;
    std::string method;
    bool tail = false;
    bool roll = true;
    bool yaw = true;
};

const std::vector<Engine>& engines() {
    static const std::vector<Engine> list{
        {"point_mass", "Flight model: point mass", false, true, false},
        {"zephrim3dof", "Flight model: 3DOF longitudinal", true, false, false},
        {"zephrim6dof", "Flight model: 6DOF quaternion", true, true, true},
        {"nonlinear6dof", "Flight model: nonlinear 6DOF (stated section polar)", true, true, true},
        // Without ailerons: the simulator gives its roll keys to the rudder.
        {"ziri6dof", "Flight model: ZIRI6 (6DOFNLFS)", false, false, true},
        {"game6dof", "Flight model: element 6DOF (6DOFGame)", true, true, true},
    };
    return list;
}

struct Conditions {
    double wind = 2.0;  // m/s head-on, the simulator's default
    double deck_m = 10.0;
    double dt = TICK;
    std::optional<double> launch_speed;
    double power = 1.0;
    bool weight_shift = false;
};

std::unique_ptr<FlightModel> model_for(const Aircraft& a, const Engine& e, const Conditions& s) {
    halvane::lake_scene::SceneConfig cfg;
    cfg.set_deck_height_m(s.deck_m);
    auto m = std::make_unique<FlightModel>(cfg, airframe_flight_spec(a.frame, a.kind));
    m->set_airframe(a.frame, a.kind);
    m->set_nonlinear_cases(stated_section_cases(a.frame, m->spec));
    if (s.launch_speed) m->spec.launch_speed = *s.launch_speed;
    m->set_engine(e.key);
    m->wind_speed = s.wind;
    m->reset();
    m->power_cmd = s.power;
    if (s.weight_shift) {
        EXPECT_TRUE(m->set_weight_shift_enabled(true));
    }
    return m;
}

void tick(FlightModel& m, double dt) {
    m.set_water_time(m.time_s);
    m.update(dt, hv::calm_water());
}

// Launches and runs the take-off run; returns the speed it leaves the deck with.
double leave_deck(FlightModel& m, double dt) {
    m.launch();
    while (m.state == FlightModel::TAKEOFF) tick(m, dt);
    return m.vel.norm();
}

struct Attitude {
    double pitch_deg, bank_deg, heading_deg;
};

Attitude attitude(const FlightModel& m) {
    const auto [right, up, forward] = m.body_axes();
    return {std::asin(std::clamp(forward.y(), -1.0, 1.0)) * R2D_, std::atan2(-right.y(), up.y()) * R2D_,
            std::atan2(forward.x(), -forward.z()) * R2D_};
}

double specific_energy(const FlightModel& m) { return GRAVITY * m.pos.y() + 0.5 * m.vel.squaredNorm(); }

using Controls = std::function<void(FlightModel&, double flight_time_s)>;

// Flies from the deck until the flight ends or `until_s` of flight time
// have passed, calling the controls before every tick and `watch` after it.
void fly(FlightModel& m, double dt, double until_s, const Controls& controls = {},
         const std::function<void(const FlightModel&, double)>& watch = {}) {
    const double start = m.time_s;
    while (m.state == FlightModel::FLYING && m.time_s - start < until_s - 1e-9) {
        if (controls) controls(m, m.time_s - start);
        tick(m, dt);
        if (watch && m.state == FlightModel::FLYING) watch(m, m.time_s - start);
    }
}

// Figures out of reach today and why, by engine, aircraft kind and quantity.
// The nonlinear engine on the glider against the flight data's polar.
const char* const NONLINEAR_SPAN_EFFICIENCY =
    "the nonlinear engine's lifting line gives the built planform's span efficiency, 0.97 on the glider against "
    "the flight data's 0.90 (0.0011 less induced drag at its wing lift coefficient of 0.82, about 3 points), and "
    "its tail lifts (lift coefficient 0.27 on 1.8 m², which unloads the wing as in the 3DOF, 2.8 % beyond the "
    "flight data's glide ratio): 6.1 % beyond it in the steady glide";
// In a crosswind.
const char* const ELEMENT_SPIRAL =
    "the element engine's loads on the human-powered aircraft give Cnβ 0.021, Cn_r −0.021, Clβ −0.100 and Cl_r "
    "0.29 per rad (its fin, 1.24 m² 5.6 m behind the centre of gravity of a 28.3 m span, is small): Clβ·Cn_r − "
    "Cnβ·Cl_r = −0.0039, a divergent spiral; the launch's slip decays to 3.4° at 5 s, then the bank grows to "
    "−21° and the sideslip to −40° at 40 s";
std::string known_miss(const std::string& engine, const std::string& kind, const std::string& quantity) {
    struct Miss {
        const char *engine, *kind, *quantity, *why;
    };
    static const Miss misses[] = {
        {"point_mass", "glider", "energy-height", POINT_MASS_PHUGOID},
        {"nonlinear6dof", "glider", "glide ratio", NONLINEAR_SPAN_EFFICIENCY},
        {"zephrim3dof", "glider", "point mass", LAUNCH_BELOW_TRIM},
        {"zephrim6dof", "glider", "point mass", LAUNCH_BELOW_TRIM},
        {"nonlinear6dof", "glider", "point mass", LAUNCH_BELOW_TRIM},
        {"game6dof", "glider", "point mass", LAUNCH_BELOW_TRIM},
        {"ziri6dof", "prop", "point mass",
         "ground effect, which ZIRI6 alone models: the long powered flight stays within a span of the water "
         "(without it ZIRI6 flies within 2 % of the point mass)"},
        {"nonlinear6dof", "prop", "turn of the nose",
         "the human-powered aircraft's spiral mode converges slowly on the nonlinear engine (its bank halves in about "
         "11 s): the 0.5° of bank the launch's slip leaves at 20 s turns it downwind, 3.1° over 20 to 40 s (the 6DOF "
         "engine 1.6°, the glider's engines 0.4° to 1.8°)"},
        {"game6dof", "glider", "turn of the nose",
         "the element engine's nose yaws fully into the air (−14.4° at 2 s), but its loads make the spiral diverge "
         "slowly (Clβ·Cn_r − Cnβ·Cl_r = −0.0062 per rad²): a bank of 0.25° to 0.45° turns it downwind, 5.4° over 20 "
         "to 40 s"},
        {"game6dof", "prop", "sideslip through the air", ELEMENT_SPIRAL},
        {"game6dof", "prop", "turn of the nose", ELEMENT_SPIRAL},
        {"nonlinear6dof", "glider", "lift-to-drag through the air", NONLINEAR_SPAN_EFFICIENCY},
        {"game6dof", "prop", "lift-to-drag through the air", ELEMENT_SPIRAL},
    };
    for (const Miss& m : misses) {
        if (engine == m.engine && kind == m.kind && quantity.find(m.quantity) != std::string::npos) return m.why;
    }
    return "";
}

// The flight data's parabolic polar at its trim lift, written out here rather
// than taken from the polar the engines fly.
double trim_lift_to_drag(const GliderSpec& spec) {
    const double cl = spec.cl_trim;
    return cl / (spec.cd0 + cl * cl / (std::numbers::pi * spec.aspect_ratio * spec.oswald));
}

bool is_glider(const Aircraft& a) { return a.kind == "glider"; }

}  // namespace

// From a 40 m deck in still air, launched at the trim speed without power,
// over 30 s of flight after the first 10: the distance flown per metre of
// energy height lost (h + v²/2g, so that the phugoid does not count).
TEST(FlightEngineCases, SteadyGlideAtTheTrimLiftToDragRatio) {
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        const GliderSpec spec = airframe_flight_spec(a.frame, a.kind);
        for (const Engine& e : engines()) {
            Conditions s;
            s.wind = 0.0;
            s.deck_m = 40.0;
            s.launch_speed = spec.trim_speed();
            s.power = 0.0;
            auto m = model_for(a, e, s);
            leave_deck(*m, TICK);
            double x0 = 0.0, e0 = 0.0, x1 = 0.0, e1 = 0.0;
            bool started = false;
            fly(*m, TICK, 40.0, {}, [&](const FlightModel& f, double t) {
                if (t < 10.0) return;
                if (!started) {
                    x0 = f.distance_m;
                    e0 = specific_energy(f) / GRAVITY;
                    started = true;
                }
                x1 = f.distance_m;
                e1 = specific_energy(f) / GRAVITY;
            });
            const hv::Case c{"flight", e.method, a.name + ", steady glide in still air"};
            const std::string quantity = "glide ratio Δx/Δ(h + v²/2g)";
            VALIDATE_RELATIVE(c, quantity, (x1 - x0) / (e0 - e1),
                              hv::ref(trim_lift_to_drag(spec), "CL_trim / (CD0 + CL_trim²/(π A e)) of the flight data"),
                              0.05, known_miss(e.key, a.kind, quantity));
        }
    }
}

// Still air, no power, hands-off and with full deflections held: the
// specific energy g h + v²/2 may only fall (aerodynamic forces do no positive
// work without thrust or wind).
TEST(FlightEngineCases, EnergyNeverRisesWithoutThrust) {
    const Controls full = [](FlightModel& m, double t) {
        if (t < 2.0) return;
        m.elevator = 1.0;
        m.bank_cmd = 1.0;
        m.rudder_cmd = 1.0;
        m.adjust_zephrim_tail(0.05);
    };
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        for (const Engine& e : engines()) {
            for (const auto& [label, controls] :
                 {std::pair<std::string, Controls>{"hands-off", {}}, std::pair<std::string, Controls>{"full controls", full}}) {
                Conditions s;
                s.wind = 0.0;
                s.power = 0.0;
                auto m = model_for(a, e, s);
                leave_deck(*m, TICK);
                double lowest = specific_energy(*m), rise = 0.0;
                fly(*m, TICK, 60.0, controls, [&](const FlightModel& f, double) {
                    const double energy = specific_energy(f);
                    rise = std::max(rise, energy - lowest);
                    lowest = std::min(lowest, energy);
                });
                const hv::Case c{"flight", e.method, a.name + ", still air, no power, " + label};
                VALIDATE_AT_MOST(c, "largest rise of g h + v²/2 [J/kg]", rise,
                                 hv::ref(1e-3, "no source of energy without thrust in still air (1e-3 J/kg for round-off)"));
            }
        }
    }
}

// Hands-off from the 11.15 m launch point in the default head wind of 2 m/s:
// the speed the engine takes over from the take-off run, the distance under a
// halved step and against the point-mass engine's and, on a glider, against
// the energy-height glide of the flight data's polar. With `launch_speed` the
// take-off run ends at that speed instead of the aircraft's own.
void hands_off_from_the_deck(const Aircraft& a, std::optional<double> launch_speed = std::nullopt) {
    const GliderSpec spec = airframe_flight_spec(a.frame, a.kind);
    const std::string name =
        a.name + ", hands-off from the deck, head wind 2 m/s" + (launch_speed ? ", launched at the trim airspeed" : "");
    double point_mass = std::numeric_limits<double>::quiet_NaN();
    for (const Engine& e : engines()) {
        const hv::Case c{"flight", e.method, name};
        double distance[2] = {0.0, 0.0};
        for (int halved = 0; halved < 2; ++halved) {
            Conditions s;
            s.dt = halved ? TICK / 2.0 : TICK;
            s.launch_speed = launch_speed;
            auto m = model_for(a, e, s);
            const double leaving = leave_deck(*m, s.dt);
            double first_speed = -1.0;
            fly(*m, s.dt, 1200.0, {}, [&](const FlightModel& f, double) {
                if (first_speed < 0.0) first_speed = f.vel.norm();
            });
            distance[halved] = m->distance_m;
            if (!halved && !launch_speed) {
                VALIDATE_ABSOLUTE(c, "speed over ground after the first tick [m/s]", first_speed,
                                  hv::ref(leaving, "the take-off run's speed: kinetic energy goes on"),
                                  2.0 * GRAVITY * TICK);
            }
        }
        VALIDATE_RELATIVE(c, "distance [m]", distance[0],
                          hv::ref(distance[1], "convergence under refinement: the same flight at half the step"), 0.01);
        if (e.key == "point_mass") {
            point_mass = distance[0];
        } else {
            const std::string quantity = "distance against the point mass [m]";
            const char* const CROSS = "cross-check: the point-mass engine of this program from the same deck";
            VALIDATE_RELATIVE(c, quantity, distance[0], hv::ref(point_mass, CROSS),
                              0.10, launch_speed ? "" : known_miss(e.key, a.kind, quantity));
        }
        if (is_glider(a)) {
            // Energy height above the touchdown point (0.35 m above the water)
            // less that of the trim speed, flown at the trim L/D, the head
            // wind taken off.
            const double v0 = (Vec3(0.0, -0.35, -launch_speed.value_or(spec.launch_speed)) - Vec3(0.0, 0.0, 2.0)).norm();
            const double vt = std::sqrt(2.0 * spec.mass_kg * GRAVITY / (RHO * spec.wing_area_m2 * spec.cl_trim));
            const double height = 10.0 + 1.15 - 0.35 + (v0 * v0 - vt * vt) / (2.0 * GRAVITY);
            const double glide = height * trim_lift_to_drag(spec) * (vt - 2.0) / vt;
            const std::string quantity = "distance against the energy-height glide [m]";
            VALIDATE_RELATIVE(c, quantity, distance[0],
                              hv::ref(glide, "(h₀ − h_touch + (V₀² − V_trim²)/2g)·(L/D)_trim·(1 − w/V_trim)"), 0.10,
                              launch_speed ? "" : known_miss(e.key, a.kind, quantity));
        }
    }
}

TEST(FlightEngineCases, GliderHandsOffFromTheDeck) { hands_off_from_the_deck(hv::default_flight_aircraft()[0]); }

TEST(FlightEngineCases, HumanPoweredHandsOffFromTheDeck) { hands_off_from_the_deck(hv::default_flight_aircraft()[1]); }

// The glider launched into the head wind at its trim airspeed, so that no
// launch transient stands between the engines.
TEST(FlightEngineCases, GliderHandsOffFromTheDeckAtTheTrimSpeed) {
    const Aircraft& glider = hv::default_flight_aircraft()[0];
    hands_off_from_the_deck(glider, airframe_flight_spec(glider.frame, glider.kind).trim_speed() - 2.0);
}

// Two seconds into a hands-off flight (head wind 2 m/s), a control held
// against the same flight hands-off: for one second a pull (the manual tail
// moved by +3°, as half a second on the key moves it, else half elevator)
// pitches up; for two seconds right roll and right rudder turn right; on the
// glider the pilot's weight shift (bar pulled in, pushed out for one second,
// shifted right and left for two) pitches and banks the way it is moved.
TEST(FlightEngineCases, ControlsAnswerTheWayTheKeysSay) {
    struct Response {
        std::string quantity;
        double Attitude::*axis;
        double sign;
        double hold_s;
        bool weight_shift;
        std::function<void(FlightModel&, bool first)> act;
    };
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        for (const Engine& e : engines()) {
            std::vector<Response> responses;
            responses.push_back({"pitch after pulling [deg]", &Attitude::pitch_deg, 1.0, 1.0, false,
                                 [&e](FlightModel& m, bool first) {
                                     if (!e.tail) m.elevator = 0.5;
                                     else if (first) m.adjust_zephrim_tail(3.0);
                                 }});
            if (e.roll)
                responses.push_back({"bank after right roll [deg]", &Attitude::bank_deg, 1.0, 2.0, false,
                                     [](FlightModel& m, bool) { m.bank_cmd = 1.0; }});
            if (e.yaw)
                responses.push_back({"heading after right rudder [deg]", &Attitude::heading_deg, 1.0, 2.0, false,
                                     [](FlightModel& m, bool) { m.rudder_cmd = 1.0; }});
            if (is_glider(a)) {
                const auto shift = [](double fore_aft, double lateral) {
                    return [fore_aft, lateral](FlightModel& m, bool) { m.update_weight_shift(TICK, fore_aft, lateral); };
                };
                responses.push_back({"pitch after the bar pulled in (weight forward) [deg]", &Attitude::pitch_deg, -1.0,
                                     1.0, true, shift(1.0, 0.0)});
                responses.push_back({"pitch after the bar pushed out (weight aft) [deg]", &Attitude::pitch_deg, 1.0, 1.0,
                                     true, shift(-1.0, 0.0)});
                if (e.key != "zephrim3dof") {
                    responses.push_back({"bank after the weight shifted right [deg]", &Attitude::bank_deg, 1.0, 2.0, true,
                                         shift(0.0, 1.0)});
                    responses.push_back({"bank after the weight shifted left [deg]", &Attitude::bank_deg, -1.0, 2.0,
                                         true, shift(0.0, -1.0)});
                }
            }
            for (const Response& r : responses) {
                Conditions s;
                s.weight_shift = r.weight_shift;
                auto plain = model_for(a, e, s), steered = model_for(a, e, s);
                leave_deck(*plain, TICK);
                leave_deck(*steered, TICK);
                const double until = 2.0 + r.hold_s;
                fly(*plain, TICK, until);
                bool first = true;
                fly(*steered, TICK, until, [&](FlightModel& m, double t) {
                    if (t < 2.0) return;
                    r.act(m, first);
                    first = false;
                });
                const double change = r.sign * (attitude(*steered).*r.axis - attitude(*plain).*r.axis);
                const hv::Case c{"flight", e.method, a.name + (r.weight_shift ? ", weight shift" : "") + ", controls"};
                VALIDATE_AT_LEAST(c, r.quantity, change,
                                  hv::ref(0.5, "the aircraft moves the way the control is moved (0.5° at least)"));
            }
        }
    }
}

// Weight-shift flight on the glider with the pilot at rest for 10 s from the
// deck: the tail kept at its trim holds the pitch, nothing rolls it.
TEST(FlightEngineCases, WeightShiftFlightHoldsItsAttitude) {
    const Aircraft& glider = hv::default_flight_aircraft().front();
    for (const Engine& e : engines()) {
        Conditions s;
        s.weight_shift = true;
        auto m = model_for(glider, e, s);
        leave_deck(*m, TICK);
        double pitch = 0.0, bank = 0.0;
        fly(*m, TICK, 10.0, [](FlightModel& f, double) { f.update_weight_shift(TICK, 0.0, 0.0); },
            [&](const FlightModel& f, double) {
                const Attitude at = attitude(f);
                pitch = std::max(pitch, std::abs(at.pitch_deg));
                bank = std::max(bank, std::abs(at.bank_deg));
            });
        const hv::Case c{"flight", e.method, glider.name + ", weight shift at rest for 10 s"};
        VALIDATE_AT_MOST(c, "largest |pitch| [deg]", pitch,
                         hv::ref(20.0, "a glide that does not tumble (the launch dive stays within 20°)"));
        VALIDATE_AT_MOST(c, "largest |bank| [deg]", bank, hv::ref(1.0, "symmetric aircraft and input: wings level"));
        EXPECT_TRUE(m->state == FlightModel::FLYING || m->time_s > 10.0) << e.key;
    }
}

// The horizontal tail each rigid-body engine flies against the planform of
// the tail the airframe builds: the chords of the lofted stations integrated
// over the span of both halves (exact for a straight taper).
TEST(FlightEngineCases, HorizontalTailAreaIsTheBuiltTails) {
    namespace ll = halvane::validation::lofted_lattice;
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        halvane::aircraft::LoftResolution loft;
        loft.n_chord = 12;
        loft.n_span = 8;
        double built = 0.0;
        for (double side : {1.0, -1.0}) {
            const std::vector<ll::MeanLine> stations = ll::stations_of(halvane::aircraft::build_h_tail(a.frame, side, loft), 12);
            for (std::size_t k = 1; k < stations.size(); ++k)
                built += 0.5 * (stations[k - 1].chord() + stations[k].chord()) * std::abs(stations[k].y() - stations[k - 1].y());
        }
        const GliderSpec spec = airframe_flight_spec(a.frame, a.kind);
        const EngineFlightSpec flight = engine_flight_spec(spec);
        for (const Engine& e : engines()) {
            double area = 0.0;
            if (e.key == "point_mass") {
                continue;  // no tail of its own
            } else if (e.key == "ziri6dof") {
                area = params_from_airframe_ziri(a.frame, flight).tail_area;
            } else if (e.key == "game6dof") {
                const Game6DOFState game(params_from_airframe_game6dof(a.frame, flight, a.kind), a.frame, 0.0,
                                         spec.trim_speed());
                for (const GameAeroElement& element : game.elements)
                    if (element.kind == "elevator") area += element.area;
            } else {
                area = params_from_airframe(a.frame, flight, a.kind).tarea();
            }
            const hv::Case c{"flight", e.method, a.name + ", horizontal tail"};
            VALIDATE_RELATIVE(c, "horizontal tail area [m²]", area,
                              hv::ref(built, "planform of the built tail: its stations' chords over its span"), 0.01);
        }
    }
}

// The pitching moment a rigid-body engine is given for the pilot's weight
// shift: 0 when weight-shift control is off.
double weight_shift_pitch_moment(const FlightModel& m) {
    if (m.zephrim) return m.zephrim->params.external_pitch_moment_nm;
    if (m.sixdof) return m.sixdof->external_moment_body[1];
    if (m.nonlinear6dof) return m.nonlinear6dof->external_moment_body[1];
    if (m.ziri6dof) return m.ziri6dof->external_moment_body[1];
    if (m.game6dof) return m.game6dof->external_moment_body[1];
    return 0.0;
}

// The glider in still air without power, the pilot held 6° forward all the
// way: it glides nose down and fast, at a lift coefficient well under its
// trim one, and the lift still carries the weight, so the moment of the
// pilot's swing is his weight on his arm whatever the speed. Averaged over
// 10 to 40 s of flight, past the launch, over the phugoid. The shift, a
// tenth of the chord, is more than the nonlinear engine's static margin
// (0.08 of the chord): its trim moves from 11.9 m/s to 17.6 m/s (the 6DOF's
// to 15.5 m/s), and the phugoid that takes it there from the take-off's
// 7.6 m/s sinks it by more than 41 m at its first trough and by 65 m in the
// 40 s. From the highest deck the scene has (40 m) it meets the water: the
// glider is set 100 m above the water as it leaves the deck, and it must still
// fly at 40 s.
TEST(FlightEngineCases, WeightShiftMomentIsThePilotsWeightOnHisArm) {
    constexpr double HELD_DEG = -6.0;
    constexpr double START_HEIGHT_M = 100.0;
    const Aircraft& glider = hv::default_flight_aircraft().front();
    for (const Engine& e : engines()) {
        if (e.key == "point_mass") continue;  // steered by commands, not by a moment
        Conditions s;
        s.wind = 0.0;
        s.deck_m = 40.0;
        s.power = 0.0;
        s.weight_shift = true;
        auto m = model_for(glider, e, s);
        leave_deck(*m, TICK);
        m->pos.y() = START_HEIGHT_M;
        double sum = 0.0;
        int samples = 0;
        fly(*m, TICK, 40.0, [](FlightModel& f, double) { f.weight_shift.longitudinal_deg = HELD_DEG; },
            [&](const FlightModel& f, double t) {
                if (t < 10.0) return;
                sum += weight_shift_pitch_moment(f);
                ++samples;
            });
        EXPECT_EQ(m->state, FlightModel::FLYING) << e.key << ": the glide ended before 40 s";
        const HangGliderWeightShift& w = m->weight_shift;
        const hv::Case c{"flight", e.method,
                         glider.name + ", weight shift held 6° forward, still air, from 100 m, 10 to 40 s"};
        VALIDATE_RELATIVE(c, "mean pitching moment of the weight shift [N m]",
                          samples > 0 ? sum / samples : std::numeric_limits<double>::quiet_NaN(),
                          hv::ref(w.pilot_mass_kg * GRAVITY * w.strap_length_m * std::sin(HELD_DEG / R2D_),
                                  "pilot's weight × his arm, m_p g l sin δ: the lift of a glide carries the weight"),
                          0.03);
    }
}

// The nonlinear engine's roll damping on an elliptic wing of a linear section
// polar (lift slope 2π, no tail roll damping of its own): the lifting line's
// closed form for the antisymmetric loading, -a/(8(1 + 2a/(πA))).
TEST(FlightEngineCases, NonlinearRollDampingOfAnEllipticWing) {
    constexpr double SLOPE = 2 * std::numbers::pi;
    const AircraftSpec airframe = halvane::flight::testing::elliptic_airframe(10.0, 1.2);
    Nonlinear6DOFState s(params_from_airframe_6dof(airframe, EngineFlightSpec{}), airframe,
                         {{0.0, 1.0, halvane::flight::testing::linear_polar(SLOPE)}});
    const double span = s.wing_model.span, area = s.wing_model.area, aspect = span * span / area;
    const double speed = 20.0, p_hat = 0.02;
    StateVector13 x = EngineTestAccess::state_vector(s);
    x.segment<3>(3) = Eigen::Vector3d(speed, 0.0, 0.0);
    x[10] = p_hat * 2.0 * speed / span;
    const BodyLoads loads = EngineTestAccess::forces(s, x, Eigen::Vector3d::Zero(), 0.0, 0.0);
    const double q = 0.5 * s.params.longitudinal.rho * speed * speed;
    const hv::Case c{"flight", "Flight model: nonlinear 6DOF (stated section polar)",
                     "elliptic wing, aspect ratio " + halvane::format_fixed(aspect, 1) + ", section lift slope 2π"};
    VALIDATE_RELATIVE(c, "roll damping Clp [per unit pb/2V]", loads.moment[0] / (q * area * span) / p_hat,
                      hv::ref(-SLOPE / (8.0 * (1.0 + 2.0 * SLOPE / (std::numbers::pi * aspect))),
                              "lifting line, closed form −a/(8(1 + 2a/(πA)))"),
                      0.01);
}

// From a 40 m deck, launched at the trim speed over the ground into a 3 m/s
// crosswind blowing toward +X, without power: the aircraft meets the air at a
// sideslip of atan(w/V). How that slip is taken up (the nose yawing toward
// the air, the side force turning the path toward the nose, the dihedral
// effect's roll) depends on the airframe; but over 20 to 40 s of flight, past
// the launch, the glide is in equilibrium with the air, since a uniform wind
// turns nothing: no sideslip, no turn of the nose, the flight data's trim glide
// ratio through the air (and the engine's own still-air ratio within 2 %), and
// g h + |v − w|²/2 never rises. The sideslip is held to 1° (a twentieth of the
// launch's 14° to 20°) and the turn over those 20 s to 2° (a tenth of the
// launch's slip).
TEST(FlightEngineCases, SteadyGlideInACrosswind) {
    constexpr double WIND = 3.0;
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        const GliderSpec spec = airframe_flight_spec(a.frame, a.kind);
        for (const Engine& e : engines()) {
            Conditions s;
            s.deck_m = 40.0;
            s.launch_speed = spec.trim_speed();
            s.power = 0.0;
            double ratio[2] = {0.0, 0.0};
            double sideslip = 0.0, turn = 0.0, rise = 0.0;
            for (int crosswind = 0; crosswind < 2; ++crosswind) {
                s.wind = crosswind ? WIND : 0.0;
                auto m = model_for(a, e, s);
                m->wind_dir_deg = 90.0;
                leave_deck(*m, TICK);
                const Vec3 wind = m->wind_vector();
                const auto air_energy = [&](const FlightModel& f) {
                    return GRAVITY * f.pos.y() + 0.5 * (f.vel - wind).squaredNorm();
                };
                double lowest = air_energy(*m), x0 = 0.0, e0 = 0.0, x1 = 0.0, e1 = 0.0;
                double sum_beta = 0.0, first_heading = 0.0, last_heading = 0.0;
                int samples = 0;
                Vec3 air_path = Vec3::Zero();
                fly(*m, TICK, 40.0, {}, [&](const FlightModel& f, double t) {
                    const double energy = air_energy(f);
                    rise = std::max(rise, energy - lowest);
                    lowest = std::min(lowest, energy);
                    if (t < 20.0) return;
                    const Vec3 air = f.vel - wind;
                    air_path += air * TICK;
                    if (samples == 0) e0 = energy / GRAVITY;
                    e1 = energy / GRAVITY;
                    const auto [right, up, forward] = f.body_axes();
                    // ZIRI6 flies in its own wind gradient: its sideslip is its own.
                    sum_beta += f.ziri6dof ? f.ziri6dof->last.number("beta_deg")
                                           : std::asin(std::clamp(right.dot(air) / air.norm(), -1.0, 1.0)) * R2D_;
                    last_heading = std::atan2(forward.x(), -forward.z()) * R2D_;
                    if (samples == 0) first_heading = last_heading;
                    ++samples;
                });
                x1 = std::hypot(air_path.x(), air_path.z());
                ratio[crosswind] = samples > 0 ? (x1 - x0) / (e0 - e1) : std::numeric_limits<double>::quiet_NaN();
                if (crosswind) {
                    sideslip = samples > 0 ? sum_beta / samples : std::numeric_limits<double>::quiet_NaN();
                    turn = samples > 0 ? std::remainder(last_heading - first_heading, 360.0)
                                       : std::numeric_limits<double>::quiet_NaN();
                }
            }
            const hv::Case c{"flight", e.method, a.name + ", crosswind 3 m/s from the left, 20 to 40 s"};
            const std::string slip = "mean sideslip through the air [deg]";
            VALIDATE_ABSOLUTE(c, slip, sideslip, hv::ref(0.0, "equilibrium with the air: a weathercock-stable aircraft"),
                              1.0, known_miss(e.key, a.kind, slip));
            const std::string nose = "turn of the nose from 20 to 40 s [deg]";
            VALIDATE_ABSOLUTE(c, nose, turn, hv::ref(0.0, "equilibrium with the air: a uniform wind turns nothing"), 2.0,
                              known_miss(e.key, a.kind, nose));
            const std::string glide = "lift-to-drag through the air Δx_air/Δ(h + |v − w|²/2g)";
            VALIDATE_RELATIVE(c, glide, ratio[1],
                              hv::ref(trim_lift_to_drag(spec),
                                      "CL_trim / (CD0 + CL_trim²/(π A e)) of the flight data: a uniform wind "
                                      "carries the glide along"),
                              0.05, known_miss(e.key, a.kind, glide));
            // The frame invariance itself, engine by engine, wherever the spiral leaves the glide in equilibrium.
            if (known_miss(e.key, a.kind, slip).empty()) {
                EXPECT_NEAR(ratio[1], ratio[0], 0.02 * ratio[0]) << e.key << " on the " << a.name;
            }
            VALIDATE_AT_MOST(c, "largest rise of g h + |v − w|²/2 [J/kg]", rise,
                             hv::ref(1e-3, "no source of energy without thrust in a uniform wind (1e-3 J/kg for round-off)"));
        }
    }
}

// The element engine's damping derivatives at the trim state of both default
// aircraft, in rates of 0.01 rad/s, against the strip forms for the built
// planforms and the engine's own section slopes. The wing's two panels a side
// carry a second moment of area 7 % (glider) and 4 % (human-powered) above the
// planform's, which roll damping and the wing's share of yaw damping follow;
// the tail and fin are single elements at their centroids, as the strip form
// has them.
TEST(FlightEngineCases, ElementEngineRateDampingAgainstStripTheory) {
    namespace t = halvane::flight::testing;
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        const t::GameTrim trim = t::game_at_trim(a.frame, a.kind);
        const t::RateDerivatives engine = t::measured_rate_derivatives(trim, a.frame, 0.01);
        const t::RateDerivatives strip = t::strip_rate_derivatives(trim, a.frame);
        const hv::Case c{"flight", "Flight model: element 6DOF (6DOFGame)", a.name + ", trim state, rates 0.01 rad/s"};
        VALIDATE_RELATIVE(c, "roll damping Clp [per unit pb/2V]", engine.clp,
                          hv::ref(strip.clp, "strip theory −2a∫c y² dy/(S b²), the planform's chords"), 0.10);
        VALIDATE_RELATIVE(c, "yaw damping Cnr [per unit rb/2V]", engine.cnr,
                          hv::ref(strip.cnr, "strip theory: wing drag −4cd∫c y² dy/(S b²), fin −2a_f S_f l_f²/(S b²)"),
                          0.10);
        VALIDATE_RELATIVE(c, "pitch damping of the tail Cmq [per unit qc/2V]", engine.cmq,
                          hv::ref(strip.cmq, "tail strip form −2a_t V_H l_t/c"), 0.02);
    }
}

// The nonlinear engine's strip wing on untapered wings and a linear section
// (2π per radian, no zero-lift angle) at 4°: its iteration settles and its
// lift is the lifting line's (Glauert's series of 40 odd terms).
TEST(FlightEngineCases, TheNonlinearStripWingOnUntaperedWings) {
    const double alpha = 4.0 * std::numbers::pi / 180.0;
    for (const double aspect : {6.0, 10.0, 14.1, 20.0}) {
        AircraftSpec a;
        a.span_m = 10.0;
        a.root_chord_m = a.tip_chord_m = a.span_m / aspect;
        a.twist_deg = 0.0;
        DovuzeradoduWingModel wing(a, {{0.0, 1.0, halvane::flight::testing::linear_polar(2 * std::numbers::pi)}});
        StripWingLoads loads;
        int calls = 0;
        do loads = wing.evaluate(20.0 * std::cos(alpha), 20.0 * std::sin(alpha), 0.0, 0.0, 1.2);
        while (!loads.converged && ++calls < 10);
        const hv::Case c{"flight", "nonlinear 6DOF strip wing (Dovuzeradodu iteration, 28 strips)",
                         "rectangular, aspect ratio " + halvane::format_g(aspect, 3) + ", a0 2π, α 4°"};
        ASSERT_TRUE(loads.converged) << aspect << ": " << loads.max_error_deg << "° left after 10 calls";
        const double glauert =
            hv::glauert_series(
                0.5 * a.span_m, [&](double) { return a.root_chord_m; }, [&](double) { return alpha; },
                2 * std::numbers::pi, 0.0, 40)
                .cl(aspect);
        VALIDATE_RELATIVE(c, "CL", loads.cl, hv::ref(glauert, "Glauert's lifting-line series, 40 odd terms"), 0.01);
    }
}
