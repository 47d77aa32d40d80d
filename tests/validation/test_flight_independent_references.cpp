// The default glider and human-powered aircraft hands-off from the deck in
// the default head wind of 2 m/s, each engine held against an integration of
// the textbook equations of what it models, written here and integrated by
// the classical fourth-order Runge–Kutta method at 1 ms, from the state the
// engine leaves the deck with, until it comes down to 0.35 m above the waves
// under it:
// - the point mass against a point mass at the flight data's trim lift
//   coefficient on its parabolic polar (the equations of motion of Anderson,
//   Aircraft Performance and Design: lift normal to the air velocity, drag
//   along it);
// - the 3DOF and 6DOF engines against a rigid body in the vertical plane (the
//   longitudinal equations and tail terms of Etkin & Reid, Dynamics of
//   Flight) of the 3DOF record's wing and tail: lifting-line slopes
//   a₀/(1 + a₀/(πA)), quasi-steady downwash 2C_Lw/(πA), the tail's pitch-rate
//   angle l_t q/V, trimmed here by Newton's method at the flight data's trim
//   lift coefficient;
// - the human-powered aircraft both gliding, its pedals still, and as the
//   simulator flies it hands-off, its pedals at full power: then with the
//   thrust the engines give the pedals, the pilot's power falling as the
//   stamina runs down;
// and every engine's air distance per metre of energy height lost against
// the trim L/D of the flight data's polar. The point mass meets the water in
// its phugoid, which sets its distance more than its drag does (5 % more or
// less drag moves the glider's by 1.4 % to 1.7 %); the air distance per
// energy height lost follows the drag. The waves count: the human-powered
// aircraft comes down at 1 in 36, and over flat water its point mass flew
// 1.05 % beyond its reference from the 12 m deck.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "flight/flight_model.h"
#include "flight/zephrim3dof.h"
#include "validation/flight_cases.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::flight;
using halvane::lake_scene::WaterSurface;

namespace {

constexpr double TICK = 1.0 / 60.0;
constexpr double HEAD_WIND = 2.0;  // m/s, the simulator's default
constexpr double TOUCH_M = 0.35;   // the flight ends with the fuselage this far above the water
constexpr double D2R = std::numbers::pi / 180.0;
constexpr double PI = std::numbers::pi;

using Aircraft = hv::FlightAircraft;

GliderSpec flown_spec(const Aircraft& a) { return airframe_flight_spec(a.frame, a.kind); }

// A glide's end: the ground distance, and the air distance per metre of
// energy height h + V²/2g lost (V through the air).
struct Glide {
    double distance = 0.0;
    double air_per_energy = 0.0;
};

// The engine's state as it leaves the deck, in the air mass (forward, up),
// where it leaves it and the waves' clock then.
struct Launch {
    double height = 0.0;
    double forward_airspeed = 0.0;
    double vertical_speed = 0.0;
    Vec3 at = Vec3::Zero();
    double water_time = 0.0;
};

// The aircraft on `engine` past the take-off run from a deck of `deck_m`,
// its pedals at full power from there when `pedalling`, else still.
std::unique_ptr<FlightModel> launched_model(const Aircraft& a, const std::string& engine, double deck_m,
                                            bool pedalling = false) {
    halvane::lake_scene::SceneConfig cfg;
    cfg.set_deck_height_m(deck_m);
    auto m = std::make_unique<FlightModel>(cfg, flown_spec(a));
    m->set_airframe(a.frame, a.kind);
    m->set_nonlinear_cases(stated_section_cases(a.frame, m->spec));
    m->set_engine(engine);
    m->wind_speed = HEAD_WIND;
    hv::fly_off_the_deck(*m);
    if (pedalling) m->power_cmd = 1.0;
    return m;
}

// The thrust of pedals at full power t seconds into the flight at airspeed
// v, N: the pilot's power P = P_p (0.45 + 0.55 s), the stamina s falling
// from 1 by P/300 every 180 s, so that P = P_p max(exp(−0.55 P_p t/54000),
// 0.45), turned into thrust by the propeller at min(P η/max(v, 3), T_max).
double pedal_thrust(const GliderSpec& spec, bool pedalling, double t, double v) {
    if (!pedalling) return 0.0;
    const double pilot = spec.pilot_power_w;
    const double power = pilot * std::max(std::exp(-0.55 * pilot * t / 54000.0), 0.45);
    return std::min(power * spec.prop_efficiency / std::max(v, 3.0), spec.max_static_thrust_n);
}

double energy_height(const FlightModel& m) {
    return m.pos.y() + 0.5 * (m.vel - m.wind_vector()).squaredNorm() / GRAVITY;
}

Launch launch_of(const FlightModel& m) {
    const Vec3 air = m.vel - m.wind_vector();
    return {m.pos.y(), -air.z(), air.y(), m.pos, m.time_s};
}

// The engine's hands-off flight to the water; the energy ratio is taken at
// its last tick in the air.
Glide fly_engine(FlightModel& m) {
    const double t0 = m.time_s, e0 = energy_height(m);
    double air = 0.0, lost = 0.0;
    while (m.state == FlightModel::FLYING && m.time_s - t0 < 600.0) {
        m.set_water_time(m.time_s);
        m.update(TICK, hv::calm_water());
        if (m.state != FlightModel::FLYING) break;
        air = m.distance_m + HEAD_WIND * (m.time_s - t0);
        lost = e0 - energy_height(m);
    }
    EXPECT_NE(m.state, FlightModel::FLYING) << "still in the air after 600 s";
    return {m.distance_m, lost > 0.0 ? air / lost : std::nan("")};
}

// ds/dt = rate(t, s) in the air mass, integrated by RK4 until height(s)
// falls to TOUCH_M above the waves under it (the flight heads into the wind,
// toward −Z over the ground); the last step is cut to the contact by
// bisection on its length.
template <std::size_t N>
struct Reference {
    using State = std::array<double, N>;
    std::function<State(double, const State&)> rate;
    std::function<double(const State&)> height, air_distance, energy;

    State rk4(double t, const State& s, double h) const {
        const auto along = [&](const State& k, double c) {
            State y = s;
            for (std::size_t i = 0; i < N; ++i) y[i] += c * k[i];
            return y;
        };
        const State k1 = rate(t, s), k2 = rate(t + h / 2, along(k1, h / 2)), k3 = rate(t + h / 2, along(k2, h / 2)),
                    k4 = rate(t + h, along(k3, h));
        State y = s;
        for (std::size_t i = 0; i < N; ++i) y[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
        return y;
    }

    Glide glide(const State& start, const Launch& from, double step = 1e-3) const {
        // Above the contact height at time t of the glide.
        const auto clear = [&](const State& y, double t) {
            const double over_ground = air_distance(y) - HEAD_WIND * t;
            const double wave = WaterSurface::height_at(from.at.x(), from.at.z() - over_ground, from.water_time + t);
            return height(y) - TOUCH_M - wave > 0.0;
        };
        State s = start;
        double t = 0.0;
        for (State next = rk4(t, s, step); clear(next, t + step) && t < 600.0; next = rk4(t, s, step)) {
            s = next;
            t += step;
        }
        double lo = 0.0, hi = step;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (clear(rk4(t, s, mid), t + mid) ? lo : hi) = mid;
        }
        const State end = rk4(t, s, hi);
        t += hi;
        return {air_distance(end) - HEAD_WIND * t, air_distance(end) / (energy(start) - energy(end))};
    }
};

// Point mass at constant C_L on C_D0 + C_L²/(πAe), state (x, h, u, w), the
// pedals' thrust along the air velocity.
Glide point_mass_reference(const Aircraft& a, const Launch& l, bool pedalling = false) {
    const GliderSpec spec = flown_spec(a);
    const double cl = spec.cl_trim, cd = spec.cd0 + cl * cl / (PI * spec.aspect_ratio * spec.oswald);
    const double k = 0.5 * RHO * spec.wing_area_m2 / spec.mass_kg;
    Reference<4> r;
    r.rate = [=](double t, const std::array<double, 4>& s) {
        const double u = s[2], w = s[3], v = std::hypot(u, w);
        const double push = pedal_thrust(spec, pedalling, t, v) / (spec.mass_kg * v);
        return std::array<double, 4>{u, w, k * v * (-cl * w - cd * u) + push * u,
                                     k * v * (cl * u - cd * w) + push * w - GRAVITY};
    };
    r.height = [](const auto& s) { return s[1]; };
    r.air_distance = [](const auto& s) { return s[0]; };
    r.energy = [](const auto& s) { return s[1] + 0.5 * (s[2] * s[2] + s[3] * s[3]) / GRAVITY; };
    return r.glide({0.0, l.height, l.forward_airspeed, l.vertical_speed}, l);
}

// Rigid body in the vertical plane, state (V, γ, θ, q, x, h): the wing's
// aerodynamic centre x_w ahead of the centre of gravity with its C_m,ac,
// profile and parasite drag and induced drag at the record's span efficiency;
// the tail l_t behind it, its induced drag at e = 1, set at the angle that
// gives L = W and M = 0 at the flight data's trim lift coefficient in the
// record's own air (its ρ and g, which the engines fly in); the record's
// section lift slope a₀; I_yy = m r_yy²; the pedals' thrust along the body
// axis through the centre of gravity.
Glide rigid_body_reference(const Aircraft& a, const Launch& l, bool pedalling = false) {
    const GliderSpec spec = flown_spec(a);
    const ZephrimParams p = params_from_airframe(a.frame, engine_flight_spec(spec), a.kind);
    const double Sw = p.warea(), St = p.tarea(), Aw = p.waspect(), At = p.taspect();
    const double section = LIFT_SLOPE * std::cos(p.wsweep_deg * D2R);
    const double aw = section / (1.0 + section / (PI * Aw)), at = LIFT_SLOPE / (1.0 + LIFT_SLOPE / (PI * At));
    const double xw = p.lhg - p.lhnw(), lt = p.lnwt - p.lhg;
    struct Forces {
        double lift, drag, moment;
    };
    const auto forces = [=](double V, double alpha, double q, double tail) {
        const double qd = 0.5 * p.rho * V * V;
        const double clw = aw * (alpha + (p.wsetang - p.wzerolift) * D2R);
        const double clt = at * (alpha - tail - 2.0 * clw / (PI * Aw) + lt * q / V);
        const double lw = qd * Sw * clw, ltail = qd * St * clt;
        const double dw = qd * Sw * (p.wcd0 + p.cdpara + clw * clw / (PI * Aw * p.oswald));
        const double dtail = qd * St * (p.tcd0 + clt * clt / (PI * At));
        const double moment =
            (lw * std::cos(alpha) + dw * std::sin(alpha)) * xw + p.wcmac * qd * Sw * p.wchord - ltail * lt * std::cos(alpha);
        return Forces{lw + ltail, dw + dtail, moment};
    };
    const double m = p.mass, g = p.g, iyy = p.iyy();
    const double vt = std::sqrt(2.0 * m * g / (p.rho * Sw * spec.cl_trim));
    double alpha = 0.0, tail = 0.0;
    for (int it = 0; it < 30; ++it) {
        const auto residual = [&](double al, double ta) {
            const Forces f = forces(vt, al, 0.0, ta);
            return std::array<double, 2>{f.lift - m * g, f.moment};
        };
        const double h = 1e-7;
        const auto r = residual(alpha, tail), ra = residual(alpha + h, tail), rt = residual(alpha, tail + h);
        const double j11 = (ra[0] - r[0]) / h, j12 = (rt[0] - r[0]) / h, j21 = (ra[1] - r[1]) / h,
                     j22 = (rt[1] - r[1]) / h, det = j11 * j22 - j12 * j21;
        alpha -= (j22 * r[0] - j12 * r[1]) / det;
        tail -= (-j21 * r[0] + j11 * r[1]) / det;
    }
    Reference<6> r;
    r.rate = [=](double t, const std::array<double, 6>& s) {
        const double V = s[0], gamma = s[1], alpha = s[2] - gamma, q = s[3];
        const Forces f = forces(V, alpha, q, tail);
        const double thrust = pedal_thrust(spec, pedalling, t, V);
        return std::array<double, 6>{(thrust * std::cos(alpha) - f.drag - m * g * std::sin(gamma)) / m,
                                     (f.lift + thrust * std::sin(alpha) - m * g * std::cos(gamma)) / (m * V),
                                     q,
                                     f.moment / iyy,
                                     V * std::cos(gamma),
                                     V * std::sin(gamma)};
    };
    r.height = [](const auto& s) { return s[5]; };
    r.air_distance = [](const auto& s) { return s[4]; };
    r.energy = [=](const auto& s) { return s[5] + 0.5 * s[0] * s[0] / g; };
    return r.glide({std::hypot(l.forward_airspeed, l.vertical_speed), std::atan2(l.vertical_speed, l.forward_airspeed),
                    p.theta_deg0 * D2R, 0.0, 0.0, l.height},
                   l);
}

// A human-powered aircraft's case says whether it pedals.
std::string deck_case(const Aircraft& a, double deck_m, bool pedalling = false) {
    char name[64];
    std::snprintf(name, sizeof name, ", hands-off from a %.0f m deck, head wind 2 m/s", deck_m);
    return a.name + name + (a.kind == "prop" ? (pedalling ? ", pedals at full power" : ", no power") : "");
}

// The engines held against an integration of their own equations, and how
// far from it each may fly.
struct EngineRow {
    const char *engine, *method;
    bool rigid_body;
    double distance_tolerance, energy_tolerance;
};
constexpr EngineRow ENGINE_ROWS[] = {
    {"point_mass", "Flight model: point mass", false, 0.01, 0.01},
    {"zephrim3dof", "Flight model: 3DOF longitudinal", true, 0.03, 0.02},
    {"zephrim6dof", "Flight model: 6DOF quaternion", true, 0.03, 0.02},
};

const char* reference_source(const EngineRow& row) {
    return row.rigid_body ? "textbook longitudinal rigid body of the 3DOF record, RK4 at 1 ms"
                          : "point mass at C_L trim on C_D0 + C_L²/(πAe), RK4 at 1 ms";
}

}  // namespace

// Each engine's glide from two deck heights against the reference
// integration of its own equations: the distance, and the air distance per
// metre of energy height lost against the reference's own. Measured: the
// point mass within 0.05 % and 0.03 % (glider) and 0.01 % (human-powered),
// the 3DOF and 6DOF within 1.4 % and 0.4 % (glider) and 0.09 % and 0.11 %
// (human-powered). 5 % more or less drag in an engine moves the second by
// 4.6 % or more, and the human-powered aircraft's distance by 2.7 % or more.
TEST(FlightIndependentReferences, HandsOffGlideAgainstTheEnginesOwnEquations) {
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        for (const EngineRow& row : ENGINE_ROWS) {
            for (double deck : {10.0, 12.0}) {
                auto m = launched_model(a, row.engine, deck);
                const Launch launch = launch_of(*m);
                const Glide flown = fly_engine(*m);
                const Glide reference =
                    row.rigid_body ? rigid_body_reference(a, launch) : point_mass_reference(a, launch);
                const char* source = reference_source(row);
                const hv::Case c{"flight", row.method, deck_case(a, deck)};
                VALIDATE_RELATIVE(c, "distance against an independent integration [m]", flown.distance,
                                  hv::ref(reference.distance, source), row.distance_tolerance);
                VALIDATE_RELATIVE(c, "air distance per energy height lost against an independent integration",
                                  flown.air_per_energy, hv::ref(reference.air_per_energy, source),
                                  row.energy_tolerance);
            }
        }
    }
}

// The human-powered aircraft as the simulator flies it hands-off, its pedals
// at full power from the deck, against the same integrations with the thrust
// the engines give the pedals: the distance, some 1.4 km. Measured: within
// 0.003 % (point mass) and 0.012 % (3DOF, 6DOF); 5 % more or less drag in an
// engine moves it by 9 % or more, 5 % more or less thrust by 7 % or more.
TEST(FlightIndependentReferences, HumanPoweredHandsOffAgainstTheEnginesOwnEquations) {
    const Aircraft& a = hv::default_flight_aircraft()[1];
    ASSERT_EQ(a.kind, "prop");
    for (const EngineRow& row : ENGINE_ROWS) {
        for (double deck : {10.0, 12.0}) {
            auto m = launched_model(a, row.engine, deck, true);
            const Launch launch = launch_of(*m);
            const Glide flown = fly_engine(*m);
            const Glide reference =
                row.rigid_body ? rigid_body_reference(a, launch, true) : point_mass_reference(a, launch, true);
            const std::string source = std::string(reference_source(row)) +
                                       ", the pedals' thrust min(P η/max(V, 3), T_max) at P = P_p (0.45 + 0.55 s) "
                                       "as the stamina s runs down";
            const hv::Case c{"flight", row.method, deck_case(a, deck, true)};
            VALIDATE_RELATIVE(c, "distance against an independent integration [m]", flown.distance,
                              hv::ref(reference.distance, source), row.distance_tolerance);
        }
    }
}

// Every engine's glide from the 10 m deck: the air distance per metre of
// energy height lost against the trim L/D of the flight data's polar.
// Measured: on the glider from −2.6 % (point mass) to +1.6 % (nonlinear), on
// the human-powered aircraft from −0.5 % (point mass) to +3.7 % (element),
// the phugoid and each engine's own statement of the airframe between them.
// ZIRI6 flies with its ground effect off: within a span of the water it
// lowers the induced drag (+5.0 % with it on the glider), and the row holds
// its free-air polar.
TEST(FlightIndependentReferences, HandsOffGlideSpendsEnergyAtTheTrimLiftToDragRatio) {
    struct Row {
        const char *engine, *method;
        bool ground_effect_off;
    };
    const Row rows[] = {
        {"point_mass", "Flight model: point mass", false},
        {"zephrim3dof", "Flight model: 3DOF longitudinal", false},
        {"zephrim6dof", "Flight model: 6DOF quaternion", false},
        {"nonlinear6dof", "Flight model: nonlinear 6DOF (stated section polar)", false},
        {"ziri6dof", "Flight model: ZIRI6 (6DOFNLFS)", true},
        {"game6dof", "Flight model: element 6DOF (6DOFGame)", false},
    };
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        const GliderSpec spec = flown_spec(a);
        const double lift_to_drag =
            spec.cl_trim / (spec.cd0 + spec.cl_trim * spec.cl_trim / (PI * spec.aspect_ratio * spec.oswald));
        for (const Row& row : rows) {
            auto m = launched_model(a, row.engine, 10.0);
            std::string name = deck_case(a, 10.0);
            if (row.ground_effect_off) {
                ASSERT_TRUE(m->ziri6dof);
                m->ziri6dof->params.ground_effect_min = 1.0;  // its factor (min + g(h))/(1 + g(h)) is then 1
                name += ", ground effect off";
            }
            const Glide flown = fly_engine(*m);
            const hv::Case c{"flight", row.method, name};
            VALIDATE_RELATIVE(c, "air distance per energy height lost", flown.air_per_energy,
                              hv::ref(lift_to_drag, "C_L trim / (C_D0 + C_L trim²/(πAe)) of the flight data"), 0.04);
        }
    }
}
