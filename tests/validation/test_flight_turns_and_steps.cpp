// The flight engines on the two default aircraft against closed forms that
// need no model of their aerodynamics: the steady banked turn (turn rate
// g tan φ / V, load factor cos γ / cos φ), the airspeed of the steady glide at
// the trim lift coefficient, the order of the integration under halved steps
// (the classical Runge–Kutta scheme is of fourth order, semi-implicit Euler
// of first), and the uniform wind, which moves the path over the ground and
// leaves the path through the air as in calm air.
//
// The aircraft flies far above the water (its height lifted to 1500 m after
// the take-off run) so that a turn and a glide settle; a turn holds its bank
// by the ailerons and its sideslip at nought by the rudder (the engines with
// both), the point mass by its bank command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "flight/engine_inputs.h"
#include "flight/flight_model.h"
#include "validation/flight_cases.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::flight;

namespace {

constexpr double TICK = 1.0 / 60.0;
constexpr double PI = std::numbers::pi;
constexpr double R2D_ = 180.0 / PI;

struct Engine {
    std::string key, method;
};

const Engine POINT_MASS{"point_mass", "Flight model: point mass"};
const Engine LONGITUDINAL{"zephrim3dof", "Flight model: 3DOF longitudinal"};
const Engine QUATERNION{"zephrim6dof", "Flight model: 6DOF quaternion"};
const Engine NONLINEAR{"nonlinear6dof", "Flight model: nonlinear 6DOF (stated section polar)"};
const Engine ZIRI6{"ziri6dof", "Flight model: ZIRI6 (6DOFNLFS)"};
const Engine ELEMENT{"game6dof", "Flight model: element 6DOF (6DOFGame)"};

// The aircraft on `engine`, past the take-off run in calm air without power,
// lifted to 1500 m far off the shore.
std::unique_ptr<FlightModel> aloft(const hv::FlightAircraft& a, const Engine& engine) {
    halvane::lake_scene::SceneConfig cfg;
    auto m = std::make_unique<FlightModel>(cfg, airframe_flight_spec(a.frame, a.kind));
    m->set_airframe(a.frame, a.kind);
    m->set_nonlinear_cases(stated_section_cases(a.frame, m->spec));
    m->spec.launch_speed = std::min(8.0, m->spec.trim_speed());
    m->set_engine(engine.key);
    m->wind_speed = 0.0;
    hv::fly_off_the_deck(*m);
    m->pos = Vec3(0.0, 1500.0, -3000.0);
    return m;
}

Zephrim6DOFState* quaternion_engine(FlightModel& m) {
    if (m.sixdof) return m.sixdof.get();
    if (m.nonlinear6dof) return m.nonlinear6dof.get();
    if (m.game6dof) return m.game6dof.get();
    return nullptr;
}

double heading_of(const Vec3& v) { return std::atan2(v.x(), -v.z()); }

double bank_of(const FlightModel& m) {
    const auto axes = m.body_axes();
    return std::atan2(-axes[0].y(), axes[1].y());
}

// The lift (normal to the air velocity in the plane of symmetry) of the
// flying engine, N.
double lift_of(FlightModel& m) {
    if (Zephrim6DOFState* q = quaternion_engine(m)) return q->lift_n;
    const double v = (m.vel - m.wind_vector()).norm();
    return 0.5 * RHO * v * v * m.spec.wing_area_m2 * m.cl;
}

// Means over the last part of a steady turn.
struct Turn {
    double rate = 0.0;   // of the heading of the velocity, rad/s
    double speed = 0.0;  // m/s
    double bank = 0.0;   // rad
    double gamma = 0.0;  // descent angle, rad
    double load = 0.0;   // lift / weight
    double slip_deg = 0.0;
    bool flew = false;
};

// Turns at `bank_deg` from 5 s on and averages 90 to 120 s.
Turn steady_turn(const hv::FlightAircraft& a, const Engine& e, double bank_deg) {
    auto m = aloft(a, e);
    Turn out;
    double t = 0.0, last_heading = heading_of(m->vel), rudder_trim = 0.0;
    int count = 0;
    while (m->state == FlightModel::FLYING && t < 120.0) {
        const double want = t > 5.0 ? bank_deg : 0.0;
        if (Zephrim6DOFState* q = quaternion_engine(*m)) {
            const double slip = q->last.number_or("beta_deg", 0.0);
            rudder_trim = std::clamp(rudder_trim + 0.02 * slip * TICK, -1.0, 1.0);
            m->bank_cmd = std::clamp(0.1 * (want - bank_of(*m) * R2D_) - q->rates[0], -1.0, 1.0);
            m->rudder_cmd = std::clamp(rudder_trim + 0.02 * slip, -1.0, 1.0);
        } else {
            m->bank_cmd = want / 42.0;  // the point mass banks 42° at a full command
        }
        m->set_water_time(m->time_s);
        m->update(TICK, hv::calm_water());
        t += TICK;
        const double heading = heading_of(m->vel);
        double turned = heading - last_heading;
        if (turned > PI) turned -= 2 * PI;
        if (turned < -PI) turned += 2 * PI;
        last_heading = heading;
        if (t <= 90.0 || m->state != FlightModel::FLYING) continue;
        const double v = m->vel.norm();
        out.rate += turned / TICK;
        out.speed += v;
        out.bank += bank_of(*m);
        out.gamma += std::asin(-m->vel.y() / v);
        out.load += lift_of(*m) / (m->spec.mass_kg * GRAVITY);
        if (Zephrim6DOFState* q = quaternion_engine(*m)) out.slip_deg += q->last.number("beta_deg");
        ++count;
    }
    if (count == 0) return out;
    for (double* x : {&out.rate, &out.speed, &out.bank, &out.gamma, &out.load, &out.slip_deg}) *x /= count;
    out.flew = true;
    return out;
}

}  // namespace

// A steady turn in calm air: the lift, tilted by the bank φ about the
// velocity, carries the weight (L cos φ = W cos γ) and turns the path
// (L sin φ = m V cos γ ψ̇), so ψ̇ = g tan φ / V and L/W = cos γ / cos φ.
TEST(FlightTurnsAndSteps, SteadyTurnAtABank) {
    const char* const generic_rudder =
        "the quaternion record's rudder and yaw damping are its generic ones for every airframe (cy_rudder -0.18 "
        "and cn_rudder 0.1 per full rudder, cn_r -0.2 against the element engine's strip measure of -0.072 on the "
        "glider and -0.020 on the human-powered aircraft): the rudder that holds the sideslip at nought against "
        "that yaw damping (0.15 of full rudder on the glider, 0.64 on the human-powered aircraft at 15°) pushes the "
        "tail outward, a side force of 3 to 14 per cent of the lift that widens the turn; with that side force taken "
        "out the 6DOF engine turns within 0.3 % of g tan φ / V";
    const char* const element_adverse_yaw =
        "the element engine's full aileron on the human-powered aircraft rolls it at 0.03 rad/s only, and the "
        "adverse yaw of its 28.3 m wing outweighs the full rudder on its small fin (1.24 m², 5.6 m behind the "
        "centre of gravity): the sideslip grows to 60° and the bank never reaches the one asked (it settles at "
        "-4.6° in a slipping turn, where g tan φ / V does not hold)";
    for (const hv::FlightAircraft& a : hv::default_flight_aircraft()) {
        for (const Engine& e : {POINT_MASS, QUATERNION, NONLINEAR, ELEMENT}) {
            for (double bank_deg : {15.0, 30.0}) {
                const Turn turn = steady_turn(a, e, bank_deg);
                const hv::Case c{"flight", e.method,
                                 a.name + ", steady turn at " + halvane::format_g(bank_deg) +
                                     "° of bank, no sideslip, calm air, no power, 90 to 120 s"};
                ASSERT_TRUE(turn.flew) << c.method << " " << c.name;
                const bool generic = e.key == QUATERNION.key || e.key == NONLINEAR.key;
                const bool slipping = e.key == ELEMENT.key && a.kind == "prop";
                VALIDATE_RELATIVE(c, "turn rate [rad/s]", turn.rate,
                                  hv::ref(GRAVITY * std::tan(turn.bank) / turn.speed,
                                          "g tan φ / V at the bank and airspeed flown"),
                                  0.03, generic ? generic_rudder : slipping ? element_adverse_yaw : "");
                VALIDATE_RELATIVE(c, "load factor L/W", turn.load,
                                  hv::ref(std::cos(turn.gamma) / std::cos(turn.bank),
                                          "cos γ / cos φ at the bank and descent angle flown"),
                                  0.03, generic && bank_deg > 20.0 ? generic_rudder : "");
            }
        }
    }
}

namespace {

// An engine of the aircraft by itself, on the trim speed with its manual tail
// trimmed, disturbed by body rates (pitch only for the longitudinal engine).
struct LoneEngine {
    std::unique_ptr<Zephrim6DOFState> quaternion;
    std::unique_ptr<ZIRI6DOFState> ziri;
    std::unique_ptr<ZephrimState> longitudinal;

    // One call of `h` (one sub-step when h is at most the engine's own), in a
    // uniform wind (NED, m/s).
    void step(double h, const Eigen::Vector3d& wind) {
        if (quaternion) quaternion->step(h, wind);
        else if (ziri) ziri->step(h, -wind);
        else longitudinal->step(h);
    }
    Eigen::Vector3d position() const {
        if (quaternion) return quaternion->position_ned;
        if (ziri) return ziri->state.segment<3>(0);
        return Eigen::Vector3d(longitudinal->position[0], 0.0, longitudinal->position[1]);
    }
    // Position (m), velocity (m/s) and rates (rad/s).
    Eigen::VectorXd state() const {
        Eigen::VectorXd s(9);
        if (quaternion) {
            s << quaternion->position_ned, quaternion->velocity_body, quaternion->rates;
        } else if (ziri) {
            s << ziri->state.segment<3>(0), ziri->state.segment<3>(3), ziri->state.segment<3>(9) / R2D_;
        } else {
            s << position(), longitudinal->velocity[0], 0.0, longitudinal->velocity[1], 0.0, longitudinal->velocity[2],
                0.0;
        }
        return s;
    }
};

LoneEngine lone_engine(const hv::FlightAircraft& a, const Engine& e) {
    FlightModel m(halvane::lake_scene::SceneConfig{}, airframe_flight_spec(a.frame, a.kind));
    m.set_airframe(a.frame, a.kind);
    const SectionCaseList cases = stated_section_cases(a.frame, m.spec);
    m.set_nonlinear_cases(cases);
    m.set_engine(e.key);
    const double tail = m.trim_tail_angle();
    const EngineFlightSpec flight = engine_flight_spec(m.spec);
    const double v = m.spec.trim_speed();
    LoneEngine out;
    if (e.key == LONGITUDINAL.key) {
        ZephrimParams p = params_from_airframe(a.frame, flight, a.kind);
        p.vel0 = v;
        out.longitudinal = std::make_unique<ZephrimState>(p);
        out.longitudinal->tail_angle_deg = tail;
        out.longitudinal->velocity[2] = 0.1;
    } else if (e.key == ZIRI6.key) {
        out.ziri = std::make_unique<ZIRI6DOFState>(params_from_airframe_ziri(a.frame, flight), 0.0, v);
        out.ziri->params.launch_height_m = 1000.0;  // out of the ground effect
        out.ziri->state.segment<3>(9) = Eigen::Vector3d(3.0, 5.0, 3.0);  // deg/s
    } else {
        Zephrim6DOFParams p = params_from_airframe_6dof(a.frame, flight, a.kind);
        p.longitudinal.vel0 = v;
        if (e.key == QUATERNION.key) out.quaternion = std::make_unique<Zephrim6DOFState>(p);
        if (e.key == NONLINEAR.key) {
            out.quaternion = std::make_unique<Nonlinear6DOFState>(p, a.frame, strip_sections(cases));
        }
        if (e.key == ELEMENT.key) out.quaternion = std::make_unique<Game6DOFState>(p, a.frame, 0.0, v);
        out.quaternion->tail_angle_deg = tail;
        out.quaternion->rates = Eigen::Vector3d(0.05, 0.1, 0.05);
    }
    return out;
}

}  // namespace

// Four seconds from a disturbed trim at the steps h, h/2 and h/4 (at most the
// engine's own): the change of the end state from h to h/2 over that from h/2
// to h/4 is 2^p for a scheme of order p.
TEST(FlightTurnsAndSteps, OrderOfTheIntegration) {
    const char* const delayed_downwash =
        "the wing's downwash reaches the tail from a history of whole sub-steps (the lag l_t/V truncated to a "
        "whole number of them) and is held over each step: the delay is off by up to one sub-step, an error of "
        "the first order that changes irregularly with the step (the same flight at half the step moves its "
        "distance by 0.002 %)";
    const std::string nonlinear_iteration =
        std::string(delayed_downwash) +
        "; the nonlinear engine falls further, its strip wing being solved by an iteration started from the last "
        "evaluation's solution, whose error does not shrink with the step";
    for (const hv::FlightAircraft& a : hv::default_flight_aircraft()) {
        for (const Engine& e : {LONGITUDINAL, QUATERNION, NONLINEAR, ZIRI6, ELEMENT}) {
            const bool euler = e.key == ELEMENT.key;
            std::vector<Eigen::VectorXd> ends;
            for (double h : {0.004, 0.002, 0.001}) {
                LoneEngine engine = lone_engine(a, e);
                const long n = std::lround(4.0 / h);
                for (long i = 0; i < n; ++i) engine.step(h, Eigen::Vector3d::Zero());
                ends.push_back(engine.state());
            }
            const double ratio = (ends[0] - ends[1]).norm() / (ends[1] - ends[2]).norm();
            const hv::Case c{"flight", e.method, a.name + ", 4 s from the trim disturbed by body rates, h 4, 2, 1 ms"};
            if (euler) {
                VALIDATE_RELATIVE(c, "change of the end state over that at half the step", ratio,
                                  hv::ref(2.0, "semi-implicit Euler, first order: 2"), 0.1);
            } else {
                const bool delayed = e.key != ZIRI6.key;
                VALIDATE_RELATIVE(c, "change of the end state over that at half the step", ratio,
                                  hv::ref(16.0, "classical Runge–Kutta, fourth order: 2⁴"), 0.2,
                                  !delayed                   ? std::string()
                                  : e.key == NONLINEAR.key ? nonlinear_iteration
                                                           : std::string(delayed_downwash));
            }
        }
    }
}

// Ten seconds from a disturbed trim, once in calm air and once in a uniform
// wind of 3.6 m/s started with the same velocity through the air: the windy
// flight less the wind's drift is the calm one.
TEST(FlightTurnsAndSteps, UniformWindOnlyMovesTheGroundTrack) {
    const Eigen::Vector3d wind(-2.0, 3.0, 0.0);  // NED
    for (const hv::FlightAircraft& a : hv::default_flight_aircraft()) {
        for (const Engine& e : {QUATERNION, NONLINEAR, ELEMENT}) {
            LoneEngine calm = lone_engine(a, e), windy = lone_engine(a, e);
            windy.quaternion->velocity_body += quat_matrix(windy.quaternion->quaternion).transpose() * wind;
            const int ticks = 600;
            for (int i = 0; i < ticks; ++i) {
                calm.step(TICK, Eigen::Vector3d::Zero());
                windy.step(TICK, wind);
            }
            const double gap = (windy.position() - wind * (ticks * TICK) - calm.position()).norm();
            const hv::Case c{"flight", e.method, a.name + ", 10 s from the trim disturbed by body rates, uniform wind "
                                                         "3.6 m/s against calm air"};
            if (e.key == ELEMENT.key) {
                // Its first-order step turns the wind into the body axes at the
                // step's start: the two frames' step errors differ by O(h).
                VALIDATE_AT_MOST(c, "air-relative position against the calm flight [m]", gap,
                                 hv::ref(0.02, "the same path; semi-implicit Euler's own step error over 10 s "
                                               "(about 1.5 cm in 4 s at its 5 ms step, its order rows)"));
            } else {
                VALIDATE_AT_MOST(c, "air-relative position against the calm flight [m]", gap,
                                 hv::ref(1e-6, "the same path: a uniform wind only carries the air mass"));
            }
        }
    }
}

// The steady glide from 10 to 60 s, launched at the trim airspeed: the lift
// coefficient at which every engine trims its tail carries the weight's
// share normal to the path, V = sqrt(2 m g cos γ / (ρ S C_L)).
TEST(FlightTurnsAndSteps, SteadyGlideAirspeedAtTheTrimLiftCoefficient) {
    for (const hv::FlightAircraft& a : hv::default_flight_aircraft()) {
        for (const Engine& e : {POINT_MASS, LONGITUDINAL, QUATERNION, NONLINEAR, ZIRI6, ELEMENT}) {
            auto m = aloft(a, e);
            double t = 0.0, speed = 0.0, gamma = 0.0;
            int count = 0;
            while (m->state == FlightModel::FLYING && t < 60.0) {
                m->set_water_time(m->time_s);
                m->update(TICK, hv::calm_water());
                t += TICK;
                if (t <= 10.0 || m->state != FlightModel::FLYING) continue;
                const double v = m->vel.norm();
                speed += v;
                gamma += std::asin(-m->vel.y() / v);
                ++count;
            }
            const hv::Case c{"flight", e.method, a.name + ", steady glide, calm air, no power, 10 to 60 s"};
            ASSERT_GT(count, 0) << c.method << " " << c.name;
            speed /= count;
            gamma /= count;
            const GliderSpec& spec = m->spec;
            VALIDATE_RELATIVE(c, "airspeed [m/s]", speed,
                              hv::ref(std::sqrt(2.0 * spec.mass_kg * GRAVITY * std::cos(gamma) /
                                                (RHO * spec.wing_area_m2 * spec.cl_trim)),
                                      "sqrt(2 m g cos γ / (ρ S C_L,trim)) of the flight data"),
                              0.03);
        }
    }
}
