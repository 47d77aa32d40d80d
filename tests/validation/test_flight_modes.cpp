// The dynamic modes of the six flight engines, driven through the competition
// flight model as the simulator drives them (ticks of 1/60 s, the manual tail
// at its trim, the nonlinear engine on the stated section polar), on the
// default glider and human-powered aircraft, in still air without power and
// far above the water: the phugoid's period and damping against Lanchester's
// point-mass closed forms and against the classical linearised longitudinal
// model of each rigid aircraft, the short period in thin air against that
// model, and the roll subsidence's time constant against −1/L_p with the
// lifting line's roll damping of the built wing.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "flight/flight_model.h"
#include "flight/game6dof.h"
#include "validation/longitudinal_model.h"
#include "validation/flight_cases.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::aircraft::AircraftSpec;
using namespace halvane::flight;

namespace {

constexpr double TICK = 1.0 / 60.0;
constexpr double PI = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Where the modes are flown: far above the water, so that no contact test and
// no ground effect takes part.
constexpr double HEIGHT_M = 3000.0;

using Aircraft = hv::FlightAircraft;

// An engine and whether it has a roll degree of freedom of its own: the
// point-mass model banks by a first-order lag of the command and the
// longitudinal engine has no roll, so neither has a roll subsidence.
struct Engine {
    std::string key;
    std::string method;
    bool roll = true;
};

const std::vector<Engine>& engines() {
    static const std::vector<Engine> list{
        {"point_mass", "Flight model: point mass", false},
        {"zephrim3dof", "Flight model: 3DOF longitudinal", false},
        {"zephrim6dof", "Flight model: 6DOF quaternion", true},
        {"nonlinear6dof", "Flight model: nonlinear 6DOF (stated section polar)", true},
        {"ziri6dof", "Flight model: ZIRI6 (6DOFNLFS)", true},
        {"game6dof", "Flight model: element 6DOF (6DOFGame)", true},
    };
    return list;
}

// The engine in still air without power, launched at the flight data's trim
// speed from the 40 m deck, and lifted HEIGHT_M above the water as it leaves
// the deck (ZIRI6, which reckons its height from its own launch point, with it).
std::unique_ptr<FlightModel> flying_high(const Aircraft& a, const Engine& e) {
    halvane::lake_scene::SceneConfig cfg;
    cfg.set_deck_height_m(40.0);
    auto m = std::make_unique<FlightModel>(cfg, airframe_flight_spec(a.frame, a.kind));
    m->set_airframe(a.frame, a.kind);
    m->set_nonlinear_cases(stated_section_cases(a.frame, m->spec));
    m->spec.launch_speed = m->spec.trim_speed();
    m->set_engine(e.key);
    m->wind_speed = 0.0;
    hv::fly_off_the_deck(*m);
    const double lift = HEIGHT_M - m->pos.y();
    m->pos.y() = HEIGHT_M;
    if (m->ziri6dof) m->ziri6dof->state[2] -= lift;
    return m;
}

// One tick; the aircraft is then put back over the open water off the deck
// (nothing in the engines depends on where over the water it flies).
void tick(FlightModel& m) {
    m.set_water_time(m.time_s);
    m.update(TICK, hv::calm_water());
    m.pos.x() = m.launch_pos.x();
    m.pos.z() = m.launch_pos.z() - 30.0;
}

// The speed through the air scaled by `factor`, the attitude kept.
void scale_speed(FlightModel& m, double factor) {
    if (m.zephrim) {
        m.zephrim->velocity[0] *= factor;
        m.zephrim->velocity[1] *= factor;
    } else if (m.ziri6dof) {
        m.ziri6dof->state.segment<3>(3) *= factor;
    } else if (m.sixdof || m.nonlinear6dof || m.game6dof) {
        Zephrim6DOFState& s =
            m.sixdof ? *m.sixdof : m.nonlinear6dof ? static_cast<Zephrim6DOFState&>(*m.nonlinear6dof) : *m.game6dof;
        s.velocity_body *= factor;
    }
    m.vel *= factor;  // the point-mass model's own state
}

// ---- the phugoid ------------------------------------------------------------

struct Oscillation {
    double period = NaN;   // s
    double damping = NaN;  // damping ratio
    double mean = NaN;     // mean of the signal over the extremes
    int extremes = 0;
};

// Period and damping ratio of a sampled damped oscillation from its extremes
// (the zero crossings of its rate), each refined by a parabola through its
// three samples: the period from the times of the first and last maximum and
// of the first and last minimum; the decay rate σ from a straight line through
// the logarithms of the successive swings (maximum to minimum, minimum to
// maximum) against the times of their midpoints, ζ = σ/√(σ² + ω_d²). Swings
// under `smallest` are left out (round-off).
Oscillation oscillation(const std::vector<double>& t, const std::vector<double>& x, double smallest) {
    struct Extreme {
        double t, x;
        bool max;
    };
    std::vector<Extreme> ext;
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        const bool is_max = x[i] > x[i - 1] && x[i] >= x[i + 1];
        const bool is_min = x[i] < x[i - 1] && x[i] <= x[i + 1];
        if (!is_max && !is_min) continue;
        const double a = x[i - 1], b = x[i], c = x[i + 1], h = t[i + 1] - t[i];
        const double d = a - 2.0 * b + c;
        const double s = std::abs(d) > 0.0 ? 0.5 * (a - c) / d : 0.0;
        const Extreme e{t[i] + s * h, b - 0.25 * (a - c) * s, is_max};
        if (!ext.empty() && ext.back().max == e.max) {
            // A flat top sampled twice: keep the larger excursion.
            if ((e.max && e.x > ext.back().x) || (!e.max && e.x < ext.back().x)) ext.back() = e;
            continue;
        }
        ext.push_back(e);
    }
    Oscillation out;
    out.extremes = static_cast<int>(ext.size());
    std::vector<double> st, sl;
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < ext.size(); ++k) {
        const double swing = std::abs(ext[k + 1].x - ext[k].x);
        if (swing < smallest) break;
        st.push_back(0.5 * (ext[k].t + ext[k + 1].t));
        sl.push_back(std::log(swing));
        sum += 0.5 * (ext[k].x + ext[k + 1].x);
    }
    const std::size_t used = st.size() + 1;  // extremes that take part
    if (used < 5) return out;
    out.mean = sum / static_cast<double>(st.size());
    double periods = 0.0;
    int kinds = 0;
    for (bool max : {true, false}) {
        std::optional<double> first, last;
        int n = 0;
        for (std::size_t k = 0; k < used; ++k) {
            if (ext[k].max != max) continue;
            if (!first) first = ext[k].t;
            last = ext[k].t;
            ++n;
        }
        if (n >= 2) {
            periods += (*last - *first) / (n - 1);
            ++kinds;
        }
    }
    out.period = periods / kinds;
    const double n = static_cast<double>(st.size());
    double mt = 0.0, ml = 0.0;
    for (std::size_t k = 0; k < st.size(); ++k) mt += st[k] / n, ml += sl[k] / n;
    double num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < st.size(); ++k) {
        num += (st[k] - mt) * (sl[k] - ml);
        den += (st[k] - mt) * (st[k] - mt);
    }
    const double sigma = -num / den;
    const double omega = 2.0 * PI / out.period;
    out.damping = sigma / std::sqrt(sigma * sigma + omega * omega);
    return out;
}

// The flight data's parabolic polar at its trim lift, written out here rather
// than taken from the polar the engines fly.
double trim_lift_to_drag(const GliderSpec& spec) {
    const double cl = spec.cl_trim;
    return cl / (spec.cd0 + cl * cl / (std::numbers::pi * spec.aspect_ratio * spec.oswald));
}

// The rigid bodies' phugoid at sea-level density.
const char* const RIGID_PHUGOID =
    "the rigid body's pitch damping couples into the phugoid of these light aircraft (7.5 and 4.1 kg/m² of "
    "wing loading): the angle of attack that balances the tail's l_t q/V at q ≈ γ̇ moves C_L with the bend of the "
    "path and the phugoid's ω² falls by 1 + K; measured K = (T/T_L)² − 1 on the glider 8.2 (3DOF and 6DOF), "
    "15.5 (nonlinear), 2.9 (ZIRI6), 6.0 (element), on the human-powered aircraft 9.7, 12.9, 6.6 and 5.4; the "
    "mode is then heavily damped (ζ 0.10 to 0.44). The engines match the classical (u, w, q, θ) linear model of "
    "the aircraft each states, closed-form derivatives: glider T 16.46 s against 16.40 (3DOF, 6DOF), 22.00 "
    "against 22.39 (nonlinear), 10.62 against 10.62 (ZIRI6), 14.39 against 14.39 (element), ζ 0.325 against "
    "0.316, 0.436 against 0.431, 0.097 against 0.093, 0.192 against 0.187; human-powered T 12.14 against "
    "12.19, 13.84 against 14.00, 10.13 against 10.12, 9.43 against 9.46, ζ 0.344 against 0.341, 0.375 "
    "against 0.372, 0.196 against 0.194, 0.235 against 0.235. K falls with the air density as ρ S l_t/2m "
    "has it (3DOF on the human-powered aircraft: 0.378, 0.092, 0.024 at 1/25, 1/100, 1/400 of it), and the "
    "thin-air periods meet Lanchester";
// The human-powered aircraft's phugoid damping in thin air.
const char* const THIN_AIR_DAMPING =
    "the pitch inertia: thinning the air keeps every dynamic pressure and so the short period's ω_sp (1.92 "
    "rad/s) while the speed rises only tenfold, and the angle of attack that turns the aircraft with the path, "
    "Δα = −q̇/ω_sp², lifts in phase with −γ̈ and slows the phugoid's decay by g³C_Lα/(C_L ω_sp² V³), the "
    "fraction (2/3) g² E C_Lα/(C_L ω_sp² V²) of it: 0.53 on the human-powered aircraft (E 36, V 82 m/s, C_L "
    "1.0) against 0.17 on the glider (E 21, V 120 m/s). The classical (u, w, q, θ) linear model of the aircraft "
    "as each engine states it gives ζ 0.0143 (3DOF and 6DOF; measured 0.0142), 0.0108 (nonlinear; 0.0105), "
    "0.0187 (ZIRI6; 0.0188), and with the pitch inertia taken to nought 0.0292 against Lanchester's 0.0291; "
    "the fraction falls as 1/n² with the speed factor n (the 3DOF's ζ −0.0045, 0.0142, 0.0246 at n = 5, 10, "
    "20, the linear model's −0.0046, 0.0143, 0.0249, against 0.0291)";
// The generic roll damping derivatives.
const char* const QUATERNION_CLP =
    "the quaternion engine's roll damping is its record's generic C_lp of −0.45, which both builders leave at "
    "its default for every airframe; the lifting line gives the built wings −0.621 (glider) and −0.724 "
    "(human-powered), and τ goes with the ratio, 1.38 and 1.61 (measured 1.37 and 1.59)";
const char* const ZIRI_CLP =
    "ZIRI6's record keeps its generic C_lp of −0.82 (stability axes) for every airframe; the lifting line gives "
    "the built wings −0.621 (glider) and −0.724 (human-powered), and τ goes with the ratio, 0.76 and 0.88 "
    "(measured 0.74 and 0.86; the 2 % beyond is the roll–yaw coupling of the first τ)";

// Figures out of reach today and why, by engine, aircraft kind and quantity.
std::string known_miss(const std::string& engine, const std::string& kind, const std::string& quantity) {
    struct Miss {
        const char *engine, *kind, *quantity, *why;
    };
    static const Miss misses[] = {
        {"zephrim3dof", "prop", "phugoid damping ratio, relative density × 100", THIN_AIR_DAMPING},
        {"zephrim6dof", "prop", "phugoid damping ratio, relative density × 100", THIN_AIR_DAMPING},
        {"nonlinear6dof", "prop", "phugoid damping ratio, relative density × 100", THIN_AIR_DAMPING},
        {"ziri6dof", "prop", "phugoid damping ratio, relative density × 100", THIN_AIR_DAMPING},
        {"zephrim6dof", "glider", "roll subsidence time constant [s]", QUATERNION_CLP},
        {"zephrim6dof", "prop", "roll subsidence time constant [s]", QUATERNION_CLP},
        {"ziri6dof", "glider", "roll subsidence time constant [s]", ZIRI_CLP},
        {"ziri6dof", "prop", "roll subsidence time constant [s]", ZIRI_CLP},
        {"game6dof", "glider", "roll subsidence time constant [s]",
         "the element engine's wing is two strips a side without the induced angle of the antisymmetric loading: "
         "strip theory, −2a∫c y² dy/(S b²), gives −0.83 per unit p̂ on this planform at the slope 2π, 33 % beyond "
         "the lifting line's −0.62 at its aspect ratio of 14.1; on its own section tables' slope it damps the "
         "roll 17 % more than the lifting line (τ 0.084 s); on the human-powered aircraft's aspect ratio of 30 the "
         "induced angle matters less and it meets the row"},
        {"game6dof", "prop", "roll subsidence time constant [s]",
         "the element engine's wing damps the roll on the slope of its section table at the panels' angle, 5.0 per "
         "rad below 8° and 4.2 above it, where the lifting line takes 2π: at the human-powered aircraft's trim "
         "(the wing at 9.4°) its strip form gives C_lp −0.56 and the engine −0.58 against the lifting line's "
         "−0.724, 25 % less damping; ten seconds into the glide the kick finds the wing panels at 8.93°, "
         "above the table's 8° break (4.15 per rad against 5.01 below), and the kick's ±3.5° at the outer panels "
         "reaches below it on the rising side only: the strip form on the table gives τ 17.5 % to 21 % long and "
         "the engine 10.5 % (the panels stood at 8.59° and the row at 9.4 % before the wing was placed ahead of "
         "the centre of gravity with the tail in its downwash, at 8.444 against 8.255 m/s)"},
    };
    for (const Miss& m : misses) {
        if (engine == m.engine && kind == m.kind && quantity == m.quantity) return m.why;
    }
    // Every rigid body at sea-level density.
    if (engine != "point_mass" && (quantity == "phugoid period [s]" || quantity == "phugoid damping ratio"))
        return RIGID_PHUGOID;
    return "";
}

// Thins the air of a rigid-body engine by n² and raises its speed by n:
// every dynamic pressure, and with it the trim angle of attack and every
// aerodynamic force and moment at it, stays as it was, while the aircraft's
// mass grows against the air it moves (its relative density 2m/(ρ S l) by
// n²). ZIRI6's trim point goes with it.
void thin_air(FlightModel& m, double n) {
    if (m.zephrim) m.zephrim->params.rho /= n * n;
    if (m.ziri6dof) {
        m.ziri6dof->params.rho /= n * n;
        m.ziri6dof->params.airspeed0 *= n;
    }
    for (Zephrim6DOFState* s : {static_cast<Zephrim6DOFState*>(m.sixdof.get()),
                                static_cast<Zephrim6DOFState*>(m.nonlinear6dof.get()),
                                static_cast<Zephrim6DOFState*>(m.game6dof.get())}) {
        if (s) s->params.longitudinal.rho /= n * n;
    }
    scale_speed(m, n);
}

// ---- the classical linear model ---------------------------------------------

// Lift slope per radian of a wing of aspect ratio A on the section slope a₀
// (lifting line of the elliptic loading).
double lifting_line_slope(double a0, double aspect) { return a0 / (1.0 + a0 / (PI * aspect)); }

// Slope per radian of a piecewise-linear table of lift coefficients against
// angles in degrees on the segment that holds `alpha_deg`.
template <class A, class C>
double table_slope(const A& alpha, const C& cl, double alpha_deg) {
    std::size_t k = 0;
    while (k + 2 < alpha.size() && alpha_deg > alpha[k + 1]) ++k;
    return (cl[k + 1] - cl[k]) / (alpha[k + 1] - alpha[k]) * 180.0 / PI;
}

// The longitudinal record's own zero-lift drag and induced drag, the lift
// taken by the wing: C_D = c_d0w + c_dpara + C_L²/(πAe) + c_d0t S_t/S.
double record_lift_to_drag(const ZephrimParams& p, double cl) {
    const double cd = p.wcd0 + p.cdpara + cl * cl / (PI * p.waspect() * p.oswald) + p.tcd0 * p.tarea() / p.warea();
    return cl / cd;
}

// The longitudinal record's wing (section slope a0) and tail at the airspeed.
hv::LongitudinalAircraft record_aircraft(const ZephrimParams& p, double a0, double speed) {
    hv::LongitudinalAircraft a;
    a.speed = speed;
    a.mass = p.mass;
    a.iyy = p.iyy();
    a.rho = p.rho;
    a.g = p.g;
    a.wing_area = p.warea();
    a.chord = p.wchord;
    a.aspect = p.waspect();
    a.oswald = p.oswald;
    a.tail_area = p.tarea();
    a.tail_arm = std::abs(p.lt());
    a.wing_slope = lifting_line_slope(a0, p.waspect());
    a.tail_slope = lifting_line_slope(LIFT_SLOPE, p.taspect());
    a.wing_arm = p.lhg - p.lhnw();
    a.downwash_gradient = 2.0 * a.wing_slope / (PI * p.waspect());
    a.downwash_length = std::abs(p.ltdash());
    const double cl = p.mass * p.g / (0.5 * p.rho * speed * speed * p.warea());
    a.lift_to_drag = record_lift_to_drag(p, cl);
    return a;
}

// The aircraft as the engine states it, for the classical linear model:
//  - the 3DOF and the quaternion 6DOF engines: the longitudinal record's wing
//    and tail (section slope LIFT_SLOPE, lifting line on their aspect ratios,
//    the wing's sweep as the record has it), the wing's aerodynamic centre at
//    lhnw and the tail's at lnwt, the downwash 2C_L/(πA) carried over the
//    wing-to-tail distance, I_yy = m r_yy², the record's drag polar;
//  - the nonlinear engine: the same record with the stated section polar's
//    thin-airfoil slope 2π for the wing;
//  - the element engine: the record's mass, I_yy, centre of gravity and tail
//    arm; its wing panels at the wing's aerodynamic centre lhnw and its
//    elevators at the tail arm, each with the slope of its own section table at its trim
//    incidence and no induced angle, the downwash 2C_L/(πA) of that slope
//    without its lag, and the drag polar of
//    the same tables (their profile drag, each surface's k C_L², the fin's
//    and the fuselage's zero-lift drag) with its slope in α;
//  - ZIRI6: its record's slopes (per degree), areas, tail arm (to the centre
//    of gravity, as its tail volume and its pitch-rate angle have it), the
//    wing's lift cg_offset chords ahead of the centre of gravity, no
//    downwash (the builder leaves its `downwash` switch off, and ε₀ is then
//    a constant), I_yy, and its drag c_dp0 + C_L²/(πeA).
std::optional<hv::LongitudinalAircraft> stated_aircraft(const FlightModel& m, double speed) {
    hv::LongitudinalAircraft a;
    a.speed = speed;
    if (m.ziri6dof) {
        const ZIRI6DOFParams& p = m.ziri6dof->params;
        EXPECT_FALSE(p.downwash) << "the linear model of ZIRI6's aircraft leaves the downwash out";
        a.mass = p.mass;
        a.iyy = p.iyy;
        a.rho = p.rho;
        a.g = p.gravity;
        a.wing_area = p.wing_area;
        a.chord = p.mac;
        a.aspect = p.aspect_ratio();
        a.oswald = p.efficiency;
        a.wing_slope = p.wing_lift_slope * 180.0 / PI;
        a.tail_slope = p.tail_lift_slope * 180.0 / PI;
        a.tail_area = p.tail_area;
        a.tail_arm = p.tail_arm;
        a.wing_arm = p.cg_offset * p.mac;
        const double cl = p.mass * p.gravity / (0.5 * p.rho * speed * speed * p.wing_area);
        a.lift_to_drag = cl / (p.cdp0 + cl * cl / (PI * p.efficiency * a.aspect));
        return a;
    }
    const ZephrimParams* lon = m.zephrim          ? &m.zephrim->params
                               : m.sixdof         ? &m.sixdof->params.longitudinal
                               : m.nonlinear6dof ? &m.nonlinear6dof->params.longitudinal
                               : m.game6dof       ? &m.game6dof->params.longitudinal
                                                  : nullptr;
    if (!lon) return std::nullopt;
    const ZephrimParams& p = *lon;
    if (!m.game6dof)
        return record_aircraft(p, m.nonlinear6dof ? 2.0 * PI : LIFT_SLOPE * std::cos(p.wsweep_deg * PI / 180.0), speed);
    a = record_aircraft(p, LIFT_SLOPE, speed);
    a.downwash_length = 0.0;
    const double cl = p.mass * p.g / (0.5 * p.rho * speed * speed * p.warea());
    const Game6DOFState& game = *m.game6dof;
    // The elements' lift and drag coefficients on the wing area at the
    // body angle α (degrees): the neutral tables at each surface's
    // setting (the wing's profile drag as the engine moves it), each
    // lifting surface's k C_L², the fin's and the fuselage's zero-lift drag.
    const auto coefficients = [&](double alpha_deg) {
        double c_l = 0.0, c_d = 0.0;
        for (const GameAeroElement& e : game.elements) {
            const double share = e.area / a.wing_area;
            if (e.kind == "fuselage") {
                c_d += game.fuselage_drag_coefficient;
            } else if (e.kind == "rudder") {
                c_d += share * TABLE_RUDDER_CD.front();
            } else {
                const double setting = e.kind == "wing" ? game.wing_incidence_deg : game.elevator_incidence_deg;
                const double l = table_value(alpha_deg + setting, TABLE_CL_NEUTRAL, 0.0);
                c_l += share * l;
                const double section_cd = table_value(alpha_deg + setting, TABLE_CD_NEUTRAL, 1.0);
                c_d += share * ((e.kind == "wing" ? game.wing_profile_drag(section_cd) : section_cd) + e.induced_drag * l * l);
            }
        }
        return std::pair{c_l, c_d};
    };
    // The body angle of the glide's lift coefficient (the tables are
    // linear between their rows: a few secant steps).
    double alpha = 0.0;
    for (int k = 0; k < 20; ++k) {
        const double f0 = coefficients(alpha).first - cl, f1 = coefficients(alpha + 0.01).first - cl;
        if (std::abs(f1 - f0) < 1e-12) break;
        alpha -= f0 * 0.01 / (f1 - f0);
    }
    a.wing_slope = table_slope(TABLE_ALPHA, TABLE_CL_NEUTRAL, alpha + game.wing_incidence_deg);
    a.tail_slope = table_slope(TABLE_ALPHA, TABLE_CL_NEUTRAL, alpha + game.elevator_incidence_deg);
    double tail_area = 0.0;
    for (const GameAeroElement& e : game.elements) {
        if (e.kind == "elevator") tail_area += e.area;
    }
    a.tail_area = tail_area;
    a.aspect = m.airframe.span_m * m.airframe.span_m / a.wing_area;
    a.downwash_gradient = 2.0 * a.wing_slope / (PI * a.aspect);
    const double h = 0.01;
    a.lift_to_drag = cl / coefficients(alpha).second;
    a.drag_slope = (coefficients(alpha + h).second - coefficients(alpha - h).second) / (2.0 * h) * 180.0 / PI;
    return a;
}

struct PhugoidRun {
    Oscillation airspeed;
    bool flying = false;
    // The longitudinal record the 3DOF and 6DOF engines flew (density as flown).
    std::optional<ZephrimParams> record;
    // The aircraft as the engine states it, at the mean airspeed of the
    // oscillation (density as flown).
    std::optional<hv::LongitudinalAircraft> stated;
};

// From the glide launched at the trim speed (the air thinned by n² and the
// speed raised by n as it leaves the deck when n > 1), 5 s after it leaves
// the deck the speed is raised by 4 %, and the extremes of the airspeed over
// the next `seconds` are measured.
PhugoidRun phugoid(const Aircraft& a, const Engine& e, double seconds, double n = 1.0) {
    auto m = flying_high(a, e);
    if (n > 1.0) thin_air(*m, n);
    for (int i = 0; i < 300 && m->state == FlightModel::FLYING; ++i) tick(*m);
    scale_speed(*m, 1.04);
    std::vector<double> t, v;
    const int ticks = static_cast<int>(seconds * 60.0);
    for (int i = 0; i < ticks && m->state == FlightModel::FLYING; ++i) {
        tick(*m);
        t.push_back(i * TICK);
        v.push_back(m->airspeed);
    }
    std::optional<ZephrimParams> record;
    if (m->zephrim) record = m->zephrim->params;
    if (m->sixdof) record = m->sixdof->params.longitudinal;
    const Oscillation o = oscillation(t, v, 2e-3 * n);
    return {o, m->state == FlightModel::FLYING, record, stated_aircraft(*m, o.mean)};
}

// The engine's pitch rate (rad/s) and a kick to it.
void add_pitch_rate(FlightModel& m, double q) {
    if (m.zephrim) m.zephrim->velocity[2] += q;
    if (m.ziri6dof) m.ziri6dof->state[10] += q * 180.0 / PI;
    if (m.sixdof) m.sixdof->rates[1] += q;
    if (m.nonlinear6dof) m.nonlinear6dof->rates[1] += q;
    if (m.game6dof) m.game6dof->rates[1] += q;
}

struct ShortPeriodRun {
    Oscillation alpha;
    std::optional<hv::LongitudinalAircraft> stated;
};

// From the glide in air thinned by n² at n times the speed, 5 s after it
// leaves the deck a pitch rate of `kick` is added and the angle of attack
// over the next `seconds` is measured against that of a twin flown without
// the kick (whatever is left of the launch's own transient cancels), and
// read by its extremes.
ShortPeriodRun short_period(const Aircraft& a, const Engine& e, double seconds, double n, double kick) {
    auto m = flying_high(a, e), twin = flying_high(a, e);
    thin_air(*m, n);
    thin_air(*twin, n);
    for (int i = 0; i < 300 && m->state == FlightModel::FLYING; ++i) tick(*m), tick(*twin);
    const double speed = m->airspeed;
    add_pitch_rate(*m, kick);
    std::vector<double> t, alpha;
    const int ticks = static_cast<int>(seconds * 60.0);
    for (int i = 0; i < ticks && m->state == FlightModel::FLYING; ++i) {
        tick(*m);
        tick(*twin);
        t.push_back(i * TICK);
        alpha.push_back(m->alpha_deg - twin->alpha_deg);
    }
    return {oscillation(t, alpha, 1e-3 * kick / 0.05), stated_aircraft(*m, speed)};
}

// The point mass's closed forms at the lift-to-drag ratio E: the damping
// ratio, and the period at the airspeed V.
double glide_phugoid_damping(double lift_to_drag) {
    return 3.0 * std::cos(std::atan(1.0 / lift_to_drag)) / (2.0 * std::sqrt(2.0) * lift_to_drag);
}
double lanchester_period(double speed, double zeta) {
    return PI * std::sqrt(2.0) * speed / GRAVITY / std::sqrt(1.0 - zeta * zeta);
}

// The phugoid of a rigid wing and tail whose pitch is in quasi-static
// balance, from the longitudinal record's geometry by the textbook forms:
// lift slopes a = a₀/(1 + a₀/(πA)) on the record's section slope a₀ (sweep
// of 2° and less left out), the downwash 2C_L/(πA) (dε/dα = 2a_w/(πA)), the
// wing's lift at its aerodynamic centre x_w ahead of the centre of gravity,
// the tail's at l_t behind it with the pitch-rate angle l_t q/V. The pitch
// balance M_α Δα + M_q q = 0 at q = γ̇ gives the lift ΔL = κ γ̇,
// κ = q̄ [(S a_w + S_t a_t (1 − dε/dα)) (−M_q/M_α) + S_t a_t l_t/V], and its
// induced drag C_D' ΔL (C_D' = 2C_L/(πAe)); with them
//   (mV − κ) δγ̇ = 2W/V δV − (W/E) δγ,  m δV̇ = −2W/(EV) δV − W δγ − C_D' κ δγ̇
// (W the weight, cos γ₀ taken as 1). Returns the period and damping ratio of
// the pair of roots.
std::pair<double, double> pitch_balanced_phugoid(const ZephrimParams& p, double speed, double cl,
                                                 double lift_to_drag) {
    const double s = p.warea(), st = p.tarea(), aw_aspect = p.waspect(), at_aspect = p.taspect();
    const double aw = LIFT_SLOPE / (1.0 + LIFT_SLOPE / (PI * aw_aspect));
    const double at = LIFT_SLOPE / (1.0 + LIFT_SLOPE / (PI * at_aspect));
    const double deda = 2.0 * aw / (PI * aw_aspect);
    const double xw = p.lhg - p.lhnw(), lt = std::abs(p.lt());
    const double q = 0.5 * p.rho * speed * speed;
    const double m_alpha = q * (s * aw * xw - st * at * (1.0 - deda) * lt);
    const double m_q = -q * st * at * lt * lt / speed;
    const double kappa = q * ((s * aw + st * at * (1.0 - deda)) * (-m_q / m_alpha) + st * at * lt / speed);
    const double w = p.mass * p.g, mass = p.mass, e = lift_to_drag;
    const double cd_prime = 2.0 * cl / (PI * aw_aspect * p.oswald);
    // Rows δV̇, δγ̇ of the state (δV, δγ).
    const double f = mass * speed - kappa;
    const double g_v = 2.0 * w / speed / f, g_g = -(w / e) / f;
    Eigen::Matrix2d a;
    a << (-2.0 * w / (e * speed) - cd_prime * kappa * g_v) / mass, (-w - cd_prime * kappa * g_g) / mass, g_v, g_g;
    const Eigen::Vector2cd roots = a.eigenvalues();
    const double omega_n = std::abs(roots[0]);
    return {2.0 * PI / std::abs(roots[0].imag()), -roots[0].real() / omega_n};
}

void phugoid_rows(const hv::Case& c, const std::string& kind, const std::string& key, const Oscillation& o,
                  double lift_to_drag, double period_tolerance, double damping_tolerance,
                  const std::string& suffix = "") {
    const double zeta = glide_phugoid_damping(lift_to_drag);
    const std::string quantity_t = "phugoid period [s]" + suffix;
    VALIDATE_RELATIVE(c, quantity_t, o.period,
                      hv::ref(lanchester_period(o.mean, zeta), "Lanchester, π√2 V/g/√(1 − ζ²) at the mean airspeed " +
                                                                   halvane::format_fixed(o.mean, 2) + " m/s"),
                      period_tolerance, known_miss(key, kind, quantity_t));
    const std::string quantity_z = "phugoid damping ratio" + suffix;
    VALIDATE_RELATIVE(c, quantity_z, o.damping,
                      hv::ref(zeta, "unpowered glide at constant C_L, 3 cos γ/(2√2 E), E = " +
                                        halvane::format_fixed(lift_to_drag, 1) + " of the flight data"),
                      damping_tolerance, known_miss(key, kind, quantity_z));
}

void linear_model_rows(const hv::Case& c, const std::string& kind, const std::string& key, const PhugoidRun& run,
                       const std::string& suffix) {
    if (!run.stated) return;
    const hv::LongitudinalModes modes = hv::longitudinal_modes(*run.stated);
    const std::string quantity_t = "phugoid period, classical linear model [s]" + suffix;
    VALIDATE_RELATIVE(c, quantity_t, run.airspeed.period,
                      hv::ref(modes.phugoid.period, "the (u, w, q, θ) small-perturbation model of the aircraft as the "
                                                    "engine states it, closed-form derivatives"),
                      0.04, known_miss(key, kind, quantity_t));
    const std::string quantity_z = "phugoid damping ratio, classical linear model" + suffix;
    VALIDATE_RELATIVE(c, quantity_z, run.airspeed.damping,
                      hv::ref(modes.phugoid.damping, "the (u, w, q, θ) small-perturbation model of the aircraft as "
                                                     "the engine states it, closed-form derivatives"),
                      0.10, known_miss(key, kind, quantity_z));
}

}  // namespace

// The classical linear model itself, on the reference record VR-36 at 12 m/s:
// as the air thins by n² and the speed rises by n (every dynamic pressure
// kept) its phugoid tends to Lanchester's glide at its own E (1 % at n = 100,
// where the coupling of the pitch is 10⁻⁴ of the sea-level one), and its
// short period to that of the pitch alone, ω² = −M_α/I_yy, ζ → 0 (the tail's
// damping goes with 1/n).
TEST(FlightModes, LinearModelLimits) {
    const ZephrimParams p = vr36_params();
    const hv::LongitudinalAircraft sea = record_aircraft(p, LIFT_SLOPE, 12.0);
    const hv::LongitudinalModes at_sea = hv::longitudinal_modes(sea);
    EXPECT_TRUE(std::isfinite(at_sea.phugoid.period));
    {
        constexpr double n = 100.0;
        hv::LongitudinalAircraft thin = sea;
        thin.rho /= n * n;
        thin.speed *= n;
        const hv::LongitudinalModes modes = hv::longitudinal_modes(thin);
        const double zeta = glide_phugoid_damping(thin.lift_to_drag);
        EXPECT_NEAR(modes.phugoid.damping / zeta, 1.0, 0.01);
        EXPECT_NEAR(modes.phugoid.period / lanchester_period(thin.speed, zeta), 1.0, 0.01);
        const double qbar = 0.5 * thin.rho * thin.speed * thin.speed;
        const double deda = thin.downwash_gradient;
        const double cm_alpha = thin.wing_slope * thin.wing_arm / thin.chord -
                                thin.tail_slope * thin.tail_area * thin.tail_arm / (thin.wing_area * thin.chord) * (1.0 - deda);
        const double omega = std::sqrt(-qbar * thin.wing_area * thin.chord * cm_alpha / thin.iyy);
        EXPECT_NEAR(modes.short_period.omega_n / omega, 1.0, 0.02);
        EXPECT_LT(modes.short_period.damping, 0.05);
    }
}

// The phugoid. Lanchester's point mass at a constant lift coefficient C_L in
// an unpowered glide of lift-to-drag ratio E, linearised about the glide
// (V̇ = −g sin γ − D/m, V γ̇ = L/m − g cos γ, L and D ∝ V², tan γ₀ = −1/E):
// the matrix [[−2g cos γ₀/(E V), −g cos γ₀], [2g cos γ₀/V², −g cos γ₀/(E V)]]
// has the determinant 2g²/V² exactly and the trace −3g cos γ₀/(E V), so
//   ω_n = √2 g/V,  ζ = 3 cos γ₀/(2√2 E),  T = 2π/(ω_n √(1 − ζ²)),
// which is T = π√2 V/g, Lanchester's period, within 0.2 % at these ζ. The
// damping is 1.5 times the 1/(√2 E) of powered level flight: there constant
// thrust balances the drag, here the path's share of the weight does, and it
// falls as the path steepens (the third term, g sin γ₀ δγ, of the trace). E is
// the flight data's trim ratio, V the engine's mean airspeed over the
// oscillation (the operating point it glides at), measured over 60 s.
//
// The point-mass engine holds its trim angle of attack and so its C_L (and
// integrates in sub-steps of 1 ms): 2 % on the period, 10 % on the damping
// (its first-order lag of the angle of attack lets the profile drag swing).
//
// The rigid bodies hold the trim C_L only while nothing but the speed
// changes: the phugoid bends the path, the aircraft pitches with it at
// q ≈ γ̇, and its pitch damping (the tail's angle of attack l_t q/V) must be
// balanced by a change of the angle of attack, Δα = −(C_mq/C_mα)(c/2V) q.
// With the pitch balance quasi-static the lift equation becomes
// (m V − q̄ S ΔC_L/γ̇) δγ̇ = 2W/V δV − …, and the phugoid's ω² falls by the
// factor 1 + K, K = −q̄ S (ΔC_L/γ̇)/(m V), which is proportional to
// ρ S l_t/(2m), the inverse relative density. On aircraft of 7.5 and 4.1
// kg/m² of wing loading, tail arms of 4.5 and 5.6 m and static margins near a
// tenth of the chord, K is several units, and Lanchester's period is
// no bound at all: the rows of the rigid bodies at sea-level density are
// known misses with the measured K. The same aircraft in air a hundred
// times thinner, flown ten times as fast (thin_air), has every dynamic
// pressure, trim and aerodynamic load as before but K a hundredth of it; the
// phugoid then tends to Lanchester's: 10 % on the period (the largest
// sea-level K, 15.5, leaves 0.155 and moves it by 7.5 %; the short period's
// coupling, (ω_p/ω_sp)², falls by 10⁴ and adds nothing), 35 % on the damping (the small difference of drag and
// gravity terms, into which the engine's own glide ratio, up to 6 % from
// the flight data's, and the tail's share of the drag enter at first order).
//
// For the 3DOF and 6DOF engines, whose wing and tail are the longitudinal
// record's, K also follows from the record's geometry by the textbook forms
// (pitch_balanced_phugoid), and the sea-level period is held against it:
// 8 %, for the quasi-static balance leaves out the lag with which the angle
// of attack follows the path's bend (the pitch inertia and the rate of the
// angle of attack, time constants of 0.2 to 0.5 s), a change of order
// (ω_p τ)², 4 % at the phugoid's 0.4 to 0.5 rad/s. The heavy damping the
// rigid bodies show comes from what the quasi-static form leaves out (it
// gives ζ 0.025 and 0.018 against the measured 0.32 and 0.34): no row holds
// the damping to it.
//
// Every rigid engine is also held against the classical small-perturbation
// model of its aircraft (u, w, q, θ; longitudinal_model.h), built from the
// closed-form derivatives of the wing and tail the engine states
// (stated_aircraft), at the mean airspeed of the oscillation: it keeps the
// pitch inertia, the pitch damping of the tail, the downwash's lag and the
// drag's slope that Lanchester's point mass and the quasi-static balance
// leave out. 4 % on the period, 10 % on the damping: the model takes the
// lift slopes of the elliptic lifting line where the nonlinear engine's strip
// wing has the built planform's (a few per cent apart), the element engine's
// tables by the segment of the trim (their breaks lie within the swing of
// the angle of attack), leaves out the drag's arm about the centre of
// gravity and the tail's drag, and is linear in a 4 % swing of the speed.
TEST(FlightModes, PhugoidAgainstLanchester) {
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        const GliderSpec spec = airframe_flight_spec(a.frame, a.kind);
        const double lift_to_drag = trim_lift_to_drag(spec);
        for (const Engine& e : engines()) {
            const PhugoidRun run = phugoid(a, e, 60.0);
            EXPECT_TRUE(run.flying) << e.key << " on the " << a.name;
            const bool point_mass = e.key == "point_mass";
            const hv::Case sea_level{"flight", e.method,
                                     a.name + ", phugoid from the glide, speed raised 4 %, still air, no power"};
            phugoid_rows(sea_level, a.kind, e.key, run.airspeed, lift_to_drag, point_mass ? 0.02 : 0.10,
                         point_mass ? 0.10 : 0.35);
            if (point_mass) continue;
            if (run.record) {
                const double balanced =
                    pitch_balanced_phugoid(*run.record, run.airspeed.mean, spec.cl_trim, lift_to_drag).first;
                VALIDATE_RELATIVE(sea_level, "phugoid period, pitch in quasi-static balance [s]", run.airspeed.period,
                                  hv::ref(balanced, "Lanchester's glide with the lift of the pitch balance at q = γ̇, "
                                                    "the record's wing and tail by the textbook forms"),
                                  0.08);
            }
            linear_model_rows(sea_level, a.kind, e.key, run, "");
            // Three and a half of Lanchester's periods at ten times the speed.
            const double thin_seconds = 3.5 * lanchester_period(10.0 * spec.trim_speed(), 0.0);
            const PhugoidRun thin = phugoid(a, e, thin_seconds, 10.0);
            EXPECT_TRUE(thin.flying) << e.key << " on the " << a.name << " in thin air";
            phugoid_rows({"flight", e.method,
                          a.name + ", phugoid from the glide, air density / 100, speed × 10, speed raised 4 %"},
                         a.kind, e.key, thin.airspeed, lift_to_drag, 0.10, 0.35, ", relative density × 100");
            linear_model_rows({"flight", e.method,
                               a.name + ", phugoid from the glide, air density / 100, speed × 10, speed raised 4 %"},
                              a.kind, e.key, thin, ", relative density × 100");
        }
    }
}

namespace {

// The linear model's angle of attack (degrees, w/V) after the pitch rate
// `kick`, sampled at the ticks and read as the engine's is: classical
// Runge-Kutta on ẋ = A x in ten steps a tick.
Oscillation linear_kick_response(const hv::LongitudinalModes& modes, double speed, double kick, double seconds) {
    Eigen::Vector4d x(0.0, 0.0, kick, 0.0);
    const double h = TICK / 10.0;
    std::vector<double> t, alpha;
    const int ticks = static_cast<int>(seconds * 60.0);
    for (int i = 0; i < ticks; ++i) {
        for (int k = 0; k < 10; ++k) {
            const Eigen::Vector4d k1 = modes.a * x, k2 = modes.a * (x + 0.5 * h * k1),
                                  k3 = modes.a * (x + 0.5 * h * k2), k4 = modes.a * (x + h * k3);
            x += h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
        }
        t.push_back(i * TICK);
        alpha.push_back(x[1] / speed * 180.0 / PI);
    }
    return oscillation(t, alpha, 1e-3 * kick / 0.05);
}

}  // namespace

// The short period. At sea-level density the rigid bodies' short period is
// a pair of subsidences or nearly (ζ 0.87 and more, by the linear model);
// in the thin air of the phugoid rows (density / 100, speed × 10) the tail's
// pitch damping falls tenfold against the unchanged stiffness and the mode
// oscillates (ζ 0.15 to 0.40). A pitch rate of 0.05 rad/s is added to the
// glide and the angle of attack against the unkicked twin is read by its
// extremes; the reference is the classical linear model of the aircraft as
// the engine states it (stated_aircraft), the same kick given to its state
// and its angle of attack w/V read the same way (so that the phugoid the kick
// starts enters both alike). 4 % on the period and 10 % on the damping, for
// the approximations of the phugoid rows.
TEST(FlightModes, ShortPeriodAgainstTheLinearModel) {
    constexpr double KICK = 0.05;     // rad/s
    constexpr double SECONDS = 15.0;  // three and more of the slowest short period
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        for (const Engine& e : engines()) {
            if (e.key == "point_mass") continue;
            const ShortPeriodRun run = short_period(a, e, SECONDS, 10.0, KICK);
            ASSERT_TRUE(run.stated) << e.key;
            const hv::LongitudinalModes modes = hv::longitudinal_modes(*run.stated);
            const Oscillation linear = linear_kick_response(modes, run.stated->speed, KICK, SECONDS);
            const hv::Case c{"flight", e.method,
                             a.name + ", air density / 100, speed × 10, pitch rate 0.05 rad/s added to the glide"};
            const std::string source = "the (u, w, q, θ) small-perturbation model of the aircraft as the engine states "
                                       "it, closed-form derivatives, its angle of attack after the same kick read the "
                                       "same way (roots: T " +
                                       halvane::format_fixed(modes.short_period.period, 2) + " s, ζ " +
                                       halvane::format_fixed(modes.short_period.damping, 3) + ")";
            VALIDATE_RELATIVE(c, "short period [s]", run.alpha.period, hv::ref(linear.period, source), 0.04);
            VALIDATE_RELATIVE(c, "short-period damping ratio", run.alpha.damping, hv::ref(linear.damping, source),
                              0.10);
        }
    }
}

namespace {

// The lifting line's roll damping of a planar wing of the airframe's
// planform (chord_at, the span) and the section lift slope `a` per radian,
// without twist (the antisymmetric loading does not see it) and with the
// rolling moment about the root: Glauert's monoplane equation for the
// antisymmetric loading Γ = 2bV Σ A_n sin nθ (n = 2, 4, …), y = −(b/2) cos θ,
// the geometric angle p̂ (2y/b), collocated at K points of the half span;
// C_lp = (πA/4) A_2/p̂.
double lifting_line_clp(const AircraftSpec& frame, double a, int terms = 40) {
    const double b = frame.span_m, area = frame.wing_area(), aspect = b * b / area;
    Eigen::MatrixXd m(terms, terms);
    Eigen::VectorXd rhs(terms);
    for (int i = 0; i < terms; ++i) {
        const double theta = 0.5 * PI * (i + 1) / (terms + 1);
        const double mu = a * frame.chord_at(std::abs(std::cos(theta))) / (4.0 * b);
        for (int k = 0; k < terms; ++k) {
            const int n = 2 * (k + 1);
            m(i, k) = std::sin(n * theta) * (std::sin(theta) + n * mu);
        }
        rhs[i] = mu * std::sin(theta) * (-std::cos(theta));  // p̂ = 1
    }
    const Eigen::VectorXd coefficients = m.colPivHouseholderQr().solve(rhs);
    return 0.25 * PI * aspect * coefficients[0];
}

// The engine's roll rate (rad/s) and a kick to it.
double roll_rate(const FlightModel& m) {
    if (m.ziri6dof) return m.ziri6dof->state[9] * PI / 180.0;
    if (m.sixdof) return m.sixdof->rates[0];
    if (m.nonlinear6dof) return m.nonlinear6dof->rates[0];
    if (m.game6dof) return m.game6dof->rates[0];
    return NaN;
}
void add_roll_rate(FlightModel& m, double p) {
    if (m.ziri6dof) m.ziri6dof->state[9] += p * 180.0 / PI;
    if (m.sixdof) m.sixdof->rates[0] += p;
    if (m.nonlinear6dof) m.nonlinear6dof->rates[0] += p;
    if (m.game6dof) m.game6dof->rates[0] += p;
}
// The roll inertia the engine states for the airframe and its air density.
std::pair<double, double> roll_inertia_and_density(const FlightModel& m) {
    if (m.ziri6dof) return {m.ziri6dof->params.ixx, m.ziri6dof->params.rho};
    const Zephrim6DOFState& s =
        m.sixdof ? *m.sixdof : m.nonlinear6dof ? static_cast<const Zephrim6DOFState&>(*m.nonlinear6dof) : *m.game6dof;
    return {s.params.ixx, s.params.longitudinal.rho};
}

}  // namespace

// Roll subsidence. A roll rate of 0.05 rad/s added to the glide 10 s after it
// leaves the deck decays as e^(−t/τ) with τ = −1/L_p, L_p = C_lp q̄ S b²/(2V
// I_xx), I_xx the roll inertia the engine states for the airframe, ρ its air
// density, V its airspeed at the kick, S and b the built wing's; C_lp the
// lifting line's for the built planform on the thin-airfoil section slope 2π
// (the slope of the stated polar). τ is read where the rate has fallen to
// 1/e of the kick, between samples by the logarithm. The closed form leaves
// out the tail's roll damping (its S b² is under 1 % of the wing's), the
// roll–yaw coupling of the first τ (the yaw rate that C_np builds is a few per
// cent of the roll rate) and the spiral and Dutch-roll roots' share of the
// early decay: 10 %.
TEST(FlightModes, RollSubsidenceAgainstTheLiftingLine) {
    constexpr double KICK = 0.05;
    {
        // The closed form of the lifting line's antisymmetric loading on an
        // elliptic wing, −a/(8(1 + 2a/(πA))), checks the collocation.
        AircraftSpec ellipse;
        ellipse.span_m = 10.0;
        std::vector<halvane::aircraft::PlanformStation> rows;
        for (int k = 0; k <= 400; ++k) {
            const double s = std::sin(0.5 * PI * k / 400);
            rows.push_back({s, 1.2 * std::sqrt(std::max(1.0 - s * s, 0.0)), 0});
        }
        ellipse.set_planform_sections(rows);
        const double aspect = ellipse.span_m * ellipse.span_m / ellipse.wing_area();
        EXPECT_NEAR(lifting_line_clp(ellipse, 2.0 * PI), -2.0 * PI / (8.0 * (1.0 + 4.0 / aspect)), 1e-4);
    }
    for (const Aircraft& a : hv::default_flight_aircraft()) {
        const double clp = lifting_line_clp(a.frame, 2.0 * PI);
        const double b = a.frame.span_m, area = a.frame.wing_area();
        for (const Engine& e : engines()) {
            if (!e.roll) continue;
            auto m = flying_high(a, e);
            for (int i = 0; i < 600 && m->state == FlightModel::FLYING; ++i) tick(*m);
            const double p_before = roll_rate(*m);
            const double speed = m->airspeed;
            add_roll_rate(*m, KICK);
            double tau = NaN, t_prev = 0.0, r_prev = 1.0;
            for (int i = 1; i <= 5 * 60 && m->state == FlightModel::FLYING; ++i) {
                tick(*m);
                const double r = (roll_rate(*m) - p_before) / KICK;
                const double t = i * TICK;
                if (r <= std::exp(-1.0)) {
                    const double lp = std::log(std::max(r_prev, 1e-12)), lr = std::log(std::max(r, 1e-12));
                    tau = t_prev + (lp + 1.0) / (lp - lr) * (t - t_prev);
                    break;
                }
                t_prev = t;
                r_prev = r;
            }
            const auto [ixx, rho] = roll_inertia_and_density(*m);
            const double lp = clp * 0.5 * rho * speed * speed * area * b * b / (2.0 * speed * ixx);
            const hv::Case c{"flight", e.method, a.name + ", roll rate 0.05 rad/s added to the glide, still air"};
            const std::string quantity = "roll subsidence time constant [s]";
            VALIDATE_RELATIVE(c, quantity, tau,
                              hv::ref(-1.0 / lp, "−1/L_p, C_lp = " + halvane::format_fixed(clp, 3) +
                                                     " of the lifting line (built planform, section slope 2π), I_xx " +
                                                     halvane::format_fixed(ixx, 0) + " kg m²"),
                              0.10, known_miss(e.key, a.kind, quantity));
        }
    }
}

