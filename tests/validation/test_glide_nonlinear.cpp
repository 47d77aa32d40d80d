// The nonlinear longitudinal glide with a tail and pitch, against answers
// found without it: the closed-form trim of its stated wing polar and tail
// about the centre of gravity, the phugoid and short period of the classical
// linearised model built from the same geometry, the energy-height glide
// distance from a great height with its convergence under halving the step,
// and the glide's plain refusal or report of section polars with holes, a
// stall at launch and a launch at rest.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "flight/engine_fixtures.h"
#include "flight/zephrim3dof.h"
#include "optimisation/glide_fixtures.h"
#include "optimisation/multi_re_polar.h"
#include "optimisation/nonlinear3dof.h"
#include "validation/longitudinal_model.h"
#include "validation/validation.h"

using namespace halvane;
using halvane::validation::Case;
using halvane::validation::ref;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double D2R = PI / 180.0;

// The stated wing of these glides: a linear lift line on the wing's own
// angle of attack and a parabolic drag, cl = a (α_w − α0), cd = cd0 + k cl².
struct WingPolar {
    double slope = 5.0;         // per radian
    double zero_lift = -4.0 * D2R;
    double cd0 = 0.010;
    double k = 0.0;             // set from the aspect ratio
    double cl(double alpha_w) const { return slope * (alpha_w - zero_lift); }
    double cd(double c) const { return cd0 + k * c * c; }
};

class LinearPolarWing : public optimisation::GlideWing {
public:
    LinearPolarWing(WingPolar p, double area) : p_(p), area_(area) {}
    flight::StripWingLoads evaluate(double u, double w, double, double, double rho) override {
        const double alpha_w = std::atan2(w, u);
        const double qs = 0.5 * rho * (u * u + w * w) * area_;
        flight::StripWingLoads l;
        l.cl = p_.cl(alpha_w);
        l.cd = p_.cd(l.cl);
        l.lift = l.cl * qs;
        l.drag = l.cd * qs;
        l.effective_alpha_deg = alpha_w / D2R;
        l.section_cl_max = l.cl;
        l.section_cl_min = l.cl;
        l.converged = true;
        return l;
    }

private:
    WingPolar p_;
    double area_;
};

// A 95 kg glider of aspect ratio 24 with its centre of gravity at the wing's
// aerodynamic centre, so that the wing's moment about its centre and the tail
// alone hold the trim.
flight::ZephrimParams tailed_params() {
    flight::ZephrimParams p;
    p.wsetang = 5.0;
    p.tsetang = 3.9;
    p.tzerolift = 0.0;
    p.theta_deg0 = 0.0;
    p.thrust = 0.0;
    return p;
}

WingPolar stated_wing(const flight::ZephrimParams& p) {
    WingPolar w;
    w.k = 1.0 / (PI * p.waspect() * 0.95);
    return w;
}

// The tail's lift slope as stated: a section slope 5.5 per radian on the
// lifting-line correction of its aspect ratio.
double tail_slope(double aspect) { return 5.5 / (1.0 + 5.5 / (PI * aspect)); }

struct Trim {
    double alpha = 0.0;  // body angle of attack, rad
    double cl = 0.0;     // whole aircraft on the wing area
    double cd = 0.0;
    double wing_cl = 0.0;
    double speed = 0.0;
    double path = 0.0;   // rad, negative descending
};

// The steady glide in closed form: the moment balance about the centre of
// gravity (wing normal force at its aerodynamic centre, its moment about that
// centre, the tail's normal force at its arm, the downwash 2 C_Lw/(π A))
// fixes the angle of attack, independent of the speed; then lift and drag
// balance the weight along and across the path.
Trim closed_form_trim(const flight::ZephrimParams& p, const WingPolar& w) {
    const double s = p.wspan * p.wchord, st = p.tspan * p.tchord;
    const double aspect = p.wspan / p.wchord, tail_aspect = p.tspan / p.tchord;
    const double wing_ac = p.hnw * p.wchord;
    const double arm_wing = p.lhg - wing_ac;   // ac ahead of the cg: positive
    const double arm_tail = p.lnwt - p.lhg;    // tail behind the cg
    struct Loads { double cl, cd, moment, wing_cl; };
    const auto loads = [&](double a) {
        const double clw = w.cl(a + p.wsetang * D2R);
        const double cdw = w.cd(clw) + p.cdpara;
        const double eps = 2.0 * clw / (PI * aspect);
        const double clt = tail_slope(tail_aspect) * (a - p.tsetang * D2R - p.tzerolift * D2R - eps);
        const double cdt = p.tcd0 + clt * clt / (PI * tail_aspect);
        const double ca = std::cos(a), sa = std::sin(a);
        const double m = (clw * ca + cdw * sa) * s * arm_wing + p.wcmac * s * p.wchord -
                         (clt * ca + cdt * sa) * st * arm_tail;
        return Loads{clw + clt * st / s, cdw + cdt * st / s, m, clw};
    };
    double lo = -10.0 * D2R, hi = 15.0 * D2R;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (loads(lo).moment * loads(mid).moment <= 0.0 ? hi : lo) = mid;
    }
    Trim t;
    t.alpha = 0.5 * (lo + hi);
    const Loads l = loads(t.alpha);
    t.cl = l.cl;
    t.cd = l.cd;
    t.wing_cl = l.wing_cl;
    t.path = -std::atan(l.cd / l.cl);
    t.speed = std::sqrt(2.0 * p.mass * p.g / (p.rho * s * std::hypot(l.cl, l.cd)));
    return t;
}

// dC_D/dα of the trimmed aircraft, by central differences of its polar.
double drag_slope(const flight::ZephrimParams& p, const WingPolar& w, double alpha) {
    const auto cd = [&](double a) {
        const double s = p.wspan * p.wchord, st = p.tspan * p.tchord;
        const double clw = w.cl(a + p.wsetang * D2R);
        const double eps = 2.0 * clw / (PI * p.wspan / p.wchord);
        const double ta = p.tspan / p.tchord;
        const double clt = tail_slope(ta) * (a - p.tsetang * D2R - eps);
        return w.cd(clw) + p.cdpara + (p.tcd0 + clt * clt / (PI * ta)) * st / s;
    };
    const double h = 1e-4;
    return (cd(alpha + h) - cd(alpha - h)) / (2.0 * h);
}

optimisation::Nonlinear3DOFResult fly(const flight::ZephrimParams& p, const aircraft::AircraftSpec& airframe,
                                      double height, double time, double dt) {
    optimisation::Nonlinear3DOFModel model(
        p, airframe, std::make_unique<LinearPolarWing>(stated_wing(p), p.warea()), {}, false);
    optimisation::GlideSettings s;
    s.launch_height_m = height;
    s.max_time_s = time;
    s.dt = dt;
    return optimisation::simulate(model, s);
}

// Local maxima of v (index list) after the index `from`.
std::vector<size_t> maxima(const std::vector<double>& v, size_t from) {
    std::vector<size_t> out;
    for (size_t i = std::max<size_t>(from, 1); i + 1 < v.size(); ++i)
        if (v[i] > v[i - 1] && v[i] >= v[i + 1]) out.push_back(i);
    return out;
}

const std::string TRIM_SOURCE = "closed-form trim of the stated polar and moment balance about the c.g.";

}  // namespace

// Launched at the trim speed along the trim path from 400 m, the glide
// settles on the trim of its own stated polar and moment balance.
TEST(GlideNonlinear, SettlesOnTheClosedFormTrim) {
    const flight::ZephrimParams base = tailed_params();
    const Trim t = closed_form_trim(base, stated_wing(base));
    flight::ZephrimParams p = base;
    p.vel0 = t.speed;
    p.theta_deg0 = (t.path + t.alpha) / D2R;
    const aircraft::AircraftSpec airframe;
    const optimisation::Nonlinear3DOFResult r = fly(p, airframe, 400.0, 150.0, 0.02);
    const size_t n = r.x_m.size();
    ASSERT_GE(n, 3u);
    const Case c{"glide", "Nonlinear 3-DOF glide",
                 "wing a 5/rad, tail, c.g. at wing a.c., 95 kg, after 150 s from 400 m, dt 0.02 s"};
    VALIDATE_RELATIVE(c, "airspeed [m/s]", r.speed_mps[n - 1], ref(t.speed, TRIM_SOURCE), 0.005);
    const double path = std::atan2(r.altitude_m[n - 1] - r.altitude_m[n - 2], r.x_m[n - 1] - r.x_m[n - 2]);
    VALIDATE_ABSOLUTE(c, "path angle [rad]", path, ref(t.path, TRIM_SOURCE), 5e-4);
    VALIDATE_ABSOLUTE(c, "body angle of attack [deg]", r.alpha_deg[n - 1], ref(t.alpha / D2R, TRIM_SOURCE), 0.05);
    VALIDATE_RELATIVE(c, "wing C_L", r.wing_cl[n - 1], ref(t.wing_cl, TRIM_SOURCE), 0.005);
}

// The tail setting the glide window flies with: the setting that balances
// the model at a lift coefficient, against the closed-form trim run the other
// way. For a tail set at δ the closed form gives the whole aircraft's C_L of
// the balanced glide; the balancing tail at that C_L must be δ again. The
// centre of gravity at the wing's aerodynamic centre, 3 cm behind it and
// 3 cm ahead of it, with tails that balance at C_L from 0.76 to
// 1.05 of the whole aircraft. Held to 0.05°, the angle of attack's bound in the trim above: the
// closed form takes the moment of the tail's force normal to the body axis
// (its lift times cos α and its drag times sin α), the model the tail's
// lift alone at its arm, which sets the tail up to 0.02° apart where the
// tail carries most (none where it carries nothing).
TEST(GlideNonlinear, BalancingTailAgainstTheClosedFormTrim) {
    const struct {
        double cg_shift_m;  // aft of the wing's aerodynamic centre
        double tail_deg;    // leading edge down
    } rows[] = {{0.0, 3.9}, {0.0, 2.0}, {0.03, 2.0}, {-0.03, 6.0}};
    const aircraft::AircraftSpec airframe;
    for (const auto& row : rows) {
        flight::ZephrimParams p = tailed_params();
        p.lhg += row.cg_shift_m;
        p.tsetang = row.tail_deg;
        const Trim t = closed_form_trim(p, stated_wing(p));
        ASSERT_GT(t.alpha, -9.0 * D2R);
        ASSERT_LT(t.alpha, 14.0 * D2R);
        // The model starts from another setting: the balance must not echo it.
        p.tsetang = 0.0;
        optimisation::Nonlinear3DOFModel model(p, airframe, std::make_unique<LinearPolarWing>(stated_wing(p), p.warea()),
                                               {}, false);
        const std::optional<double> tail = optimisation::balancing_tail_angle(model, t.cl);
        const Case c{"glide", "Nonlinear 3-DOF glide: balancing tail",
                     "wing a 5/rad, c.g. " + format_g(100.0 * row.cg_shift_m, 3) + " cm aft of the wing a.c., C_L " +
                         format_g(t.cl, 3)};
        VALIDATE_ABSOLUTE(c, "tail setting [deg]", tail ? *tail : NAN,
                          ref(row.tail_deg, "tail setting whose closed-form trim has this C_L"), 0.05);
    }
}

// The phugoid after a launch 20 % over the trim speed, and the short period
// after a launch along the path at no angle of attack, against the classical
// linearised model of the same geometry.
TEST(GlideNonlinear, ModesAgainstTheLinearisedModel) {
    const flight::ZephrimParams base = tailed_params();
    const WingPolar w = stated_wing(base);
    const Trim t = closed_form_trim(base, w);
    validation::LongitudinalAircraft a;
    a.mass = base.mass;
    a.iyy = base.mass * base.ryy * base.ryy;
    a.rho = base.rho;
    a.g = base.g;
    a.speed = t.speed;
    a.wing_area = base.wspan * base.wchord;
    a.chord = base.wchord;
    a.aspect = base.wspan / base.wchord;
    a.oswald = 0.95;
    a.wing_slope = w.slope;
    a.tail_slope = tail_slope(base.tspan / base.tchord);
    a.tail_area = base.tspan * base.tchord;
    a.tail_arm = base.lnwt - base.lhg;
    a.wing_arm = base.lhg - base.hnw * base.wchord;
    a.downwash_gradient = 2.0 * w.slope / (PI * a.aspect);
    a.downwash_length = base.lnwt - base.hnw * base.wchord;
    a.lift_to_drag = t.cl / t.cd;
    a.drag_slope = drag_slope(base, w, t.alpha);
    const validation::LongitudinalModes modes = validation::longitudinal_modes(a);
    const aircraft::AircraftSpec airframe;

    // Phugoid: speed peaks after the short period has died out.
    flight::ZephrimParams p = base;
    p.vel0 = 1.2 * t.speed;
    p.theta_deg0 = (t.path + t.alpha) / D2R;
    const double dt = 0.01;
    const optimisation::Nonlinear3DOFResult r = fly(p, airframe, 400.0, 60.0, dt);
    const std::vector<size_t> peaks = maxima(r.speed_mps, static_cast<size_t>(3.0 / dt));
    const Case c{"glide", "Nonlinear 3-DOF glide", "wing a 5/rad, tail, 95 kg, launch 20 % over trim speed, dt 0.01 s"};
    ASSERT_GE(peaks.size(), 4u);
    const double period = (r.time_s[peaks[3]] - r.time_s[peaks[0]]) / 3.0;
    VALIDATE_RELATIVE(c, "phugoid period [s]", period,
                      ref(modes.phugoid.period, "linearised longitudinal model, closed-form derivatives"), 0.03);
    // Damping from the peak-to-trough swings of two successive cycles, which
    // need no settled speed.
    const auto swing = [&](size_t peak) {
        double trough = HUGE_VAL;
        for (size_t i = peaks[peak]; i < peaks[peak + 1]; ++i) trough = std::min(trough, r.speed_mps[i]);
        return r.speed_mps[peaks[peak]] - trough;
    };
    const double decrement = std::log(swing(0) / swing(1));
    const double zeta = decrement / std::sqrt(4.0 * PI * PI + decrement * decrement);
    VALIDATE_ABSOLUTE(c, "phugoid damping ratio", zeta,
                      ref(modes.phugoid.damping, "linearised longitudinal model, closed-form derivatives"), 0.01);

    // Short period: the angle of attack after a launch at none on the trim
    // path, against the linear model flown from the same disturbance (the
    // body turned by −α_trim in the trim's velocity: w = −V α_trim, θ =
    // −α_trim). The downwash takes l_ε/V = 0.57 s to reach the tail, longer
    // than the motion takes, so the α̇ derivatives (the lag's first-order
    // expansion) do not hold; the linear model here carries the downwash's
    // share of Z_w and M_w with the lag itself, x'(t) = A₀ x(t) + D x(t − τ),
    // the launch's state before the launch, integrated at a fine step.
    validation::LongitudinalAircraft no_downwash = a, instant = a;
    no_downwash.downwash_gradient = 0.0;
    instant.downwash_length = 0.0;
    const Eigen::Matrix4d a0 = validation::longitudinal_modes(no_downwash).a;
    const Eigen::Matrix4d delayed = validation::longitudinal_modes(instant).a - a0;
    const double lag = a.downwash_length / t.speed;
    flight::ZephrimParams q = base;
    q.vel0 = t.speed;
    q.theta_deg0 = t.path / D2R;
    const optimisation::Nonlinear3DOFResult s = fly(q, airframe, 400.0, 4.0, 0.002);
    const Case cs{"glide", "Nonlinear 3-DOF glide",
                  "wing a 5/rad, tail, 95 kg, launch at α 0 on the trim path, dt 0.002 s"};
    const double h = 1e-3;
    // The times at which the angle of attack first reaches 50 % and 80 % of
    // its trim, linear between the samples of either calculation.
    const auto rise_times = [&](const std::vector<double>& time, const std::vector<double>& alpha_deg) {
        std::array<double, 2> out{NAN, NAN};
        const std::array<double, 2> share{0.5, 0.8};
        for (size_t k = 0; k < 2; ++k)
            for (size_t i = 1; i < alpha_deg.size(); ++i) {
                const double level = share[k] * t.alpha / D2R;
                if (alpha_deg[i - 1] < level && alpha_deg[i] >= level) {
                    out[k] = time[i - 1] + (level - alpha_deg[i - 1]) / (alpha_deg[i] - alpha_deg[i - 1]) * (time[i] - time[i - 1]);
                    break;
                }
            }
        return out;
    };
    std::vector<double> lin_time, lin_alpha;
    std::vector<Eigen::Vector4d> history;
    const Eigen::Vector4d launch(0.0, -t.speed * t.alpha, 0.0, -t.alpha);
    Eigen::Vector4d x = launch;
    const auto past = [&](double when) -> Eigen::Vector4d {
        if (when <= 0.0 || history.size() < 2) return when <= 0.0 ? launch : history.back();
        const double k = when / h;
        const size_t i = std::min(static_cast<size_t>(k), history.size() - 2);
        const double f = k - static_cast<double>(i);
        return (1.0 - f) * history[i] + f * history[i + 1];
    };
    for (int i = 0; i <= 1000; ++i) {
        const double time = i * h;
        lin_time.push_back(time);
        lin_alpha.push_back((t.alpha + x[1] / t.speed) / D2R);
        history.push_back(x);
        const auto rate = [&](double at, const Eigen::Vector4d& y) -> Eigen::Vector4d {
            return a0 * y + delayed * past(at - lag);
        };
        const Eigen::Vector4d k1 = rate(time, x);
        const Eigen::Vector4d k2 = rate(time + 0.5 * h, x + 0.5 * h * k1);
        const Eigen::Vector4d k3 = rate(time + 0.5 * h, x + 0.5 * h * k2);
        const Eigen::Vector4d k4 = rate(time + h, x + h * k3);
        x += h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
    }
    const std::array<double, 2> glide_rise = rise_times(s.time_s, s.alpha_deg);
    const std::array<double, 2> linear_rise = rise_times(lin_time, lin_alpha);
    const char* linear = "linearised longitudinal model with the downwash lag, flown from the same disturbance";
    VALIDATE_RELATIVE(cs, "time to 50 % of the trim α [s]", glide_rise[0], ref(linear_rise[0], linear), 0.05);
    VALIDATE_RELATIVE(cs, "time to 80 % of the trim α [s]", glide_rise[1], ref(linear_rise[1], linear), 0.05);
    const auto at = [](const std::vector<double>& time, const std::vector<double>& v, double when) {
        size_t i = 0;
        while (i + 1 < time.size() && time[i + 1] <= when) ++i;
        return v[i];
    };
    VALIDATE_ABSOLUTE(cs, "α at 1 s [deg]", at(s.time_s, s.alpha_deg, 1.0), ref(at(lin_time, lin_alpha, 1.0), linear), 0.05);
}

// From 300 m, launched 30 % over the trim speed: the distance is the energy
// height (launch height less the touchdown height, plus the speed's excess
// over trim) times the trim's L/D; and it converges as the step halves.
TEST(GlideNonlinear, DistanceFromAGreatHeight) {
    const flight::ZephrimParams base = tailed_params();
    const Trim t = closed_form_trim(base, stated_wing(base));
    flight::ZephrimParams p = base;
    p.vel0 = 1.3 * t.speed;
    p.theta_deg0 = (t.path + t.alpha) / D2R;
    const aircraft::AircraftSpec airframe;
    const double height = 300.0;
    const double energy_height =
        height - optimisation::TOUCHDOWN_HEIGHT_M + (p.vel0 * p.vel0 - t.speed * t.speed) / (2.0 * p.g);
    std::vector<double> distance;
    for (const double dt : {0.04, 0.02, 0.01}) {
        const optimisation::Nonlinear3DOFResult r = fly(p, airframe, height, 1000.0, dt);
        ASSERT_TRUE(r.touchdown);
        distance.push_back(r.distance_m);
    }
    const Case c{"glide", "Nonlinear 3-DOF glide", "wing a 5/rad, tail, 95 kg, from 300 m at 1.3 × trim speed, dt 0.02 s"};
    VALIDATE_RELATIVE(c, "distance [m]", distance[1],
                      ref(energy_height * t.cl / t.cd, "energy height × L/D of the closed-form trim"), 0.01);
    const Case h{"glide", "Nonlinear 3-DOF glide", "wing a 5/rad, tail, 95 kg, from 300 m at 1.3 × trim speed, dt 0.04 s"};
    const char* const FINE = "convergence under refinement: the same glide at dt 0.01 s";
    VALIDATE_RELATIVE(h, "distance [m]", distance[0], ref(distance[2], FINE), 1e-3);
    VALIDATE_RELATIVE(c, "distance [m] vs half step", distance[1], ref(distance[2], FINE), 1e-3);
}

namespace {

// What a glide from faulty inputs came to: 1 when it was refused with an
// error or ended with a finite distance and the fault named in its flags or
// notes; 0 for a NaN distance, or a finite one claimed as a plain success.
struct Outcome {
    double plain = 0.0;
    std::string text;
};

template <class Fly, class Named>
Outcome judge(Fly fly_it, Named named) {
    Outcome o;
    try {
        const optimisation::Nonlinear3DOFResult r = fly_it();
        const bool finite = std::isfinite(r.distance_m) && std::isfinite(r.duration_s);
        o.plain = finite && named(r) ? 1.0 : 0.0;
        o.text = "distance " + format_g(r.distance_m) + " m, touchdown " + (r.touchdown ? "yes" : "no") +
                 ", stalled " + (r.stalled ? "yes" : "no") + ", notes " + std::to_string(r.notes.size());
        for (const std::string& n : r.notes) o.text += " | " + n;
    } catch (const std::exception& e) {
        o.plain = 1.0;
        o.text = std::string("refused: ") + e.what();
    }
    return o;
}

struct RealGlider {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    flight::ZephrimParams params = flight::params_from_airframe(airframe, flight::EngineFlightSpec{});
    std::vector<wing::SectionCase> cases = optimisation::testing::glider_cases(airframe);
    optimisation::GlideSettings settings;
    RealGlider() {
        params.vel0 = flight::testing::trim_speed(params, 0.85);
        params.theta_deg0 = -3.0;
        settings.strips = 20;
        settings.dt = 0.04;
        settings.launch_height_m = 10.0;
        settings.max_time_s = 20.0;
    }
    optimisation::Nonlinear3DOFResult fly() const { return optimisation::simulate(params, airframe, cases, settings); }
    // Every section's polar replaced by the glider polar edited by `edit`.
    template <class Edit>
    void edit_polars(Edit edit) {
        auto p = std::make_shared<wing::XfoilPolar>(*cases.front().polar);
        edit(*p);
        for (wing::SectionCase& c : cases) c.polar = p;
    }
    void use_multi_re(const wing::XfoilPolar& low, const wing::XfoilPolar& high) {
        auto m = std::make_shared<optimisation::MultiRePolar>(optimisation::MultiRePolar::from_polars({low, high}));
        for (wing::SectionCase& c : cases) {
            c.polar = nullptr;
            c.multi_re_polar = m;
        }
    }
};

bool any_note(const optimisation::Nonlinear3DOFResult& r) { return !r.notes.empty(); }
// For a polar with values that are not numbers only a refusal will do: the
// intact glider's glide already carries notes (a section above 1.55 and an
// unsettled wing iteration), so a note would not single the fault out.
bool refusal_only(const optimisation::Nonlinear3DOFResult&) { return false; }

}  // namespace

// Faulty section polars and launches: each glide is refused with an error or
// ends with a finite distance whose fault is named; none gives a NaN distance
// or a distance presented as a clean glide.
TEST(GlideNonlinear, FaultyPolarsAndLaunchesAreRefusedOrReported) {
    const auto row = [](const std::string& what, const Outcome& o) {
        const Case c{"glide", "Nonlinear 3-DOF glide", "robustness: " + what};
        SCOPED_TRACE(o.text);
        VALIDATE_ABSOLUTE(c, "refused, or finite distance with the fault reported (1 yes, 0 no)", o.plain,
                          ref(1.0, "a faulty input is refused or reported, never a NaN or clean distance"), 0.0);
    };
    {
        RealGlider g;
        g.edit_polars([](wing::XfoilPolar& p) {
            for (Eigen::Index i = 0; i < p.cl.size(); ++i)
                if (p.alpha_deg[i] > 2.0 && p.alpha_deg[i] < 8.0) p.cl[i] = NAN;
        });
        row("section polar with NaN lift over 2° to 8°", judge([&] { return g.fly(); }, refusal_only));
    }
    {
        RealGlider g;
        g.edit_polars([](wing::XfoilPolar& p) {
            for (Eigen::Index i = 0; i < p.cd.size(); ++i)
                if (p.alpha_deg[i] > 2.0 && p.alpha_deg[i] < 4.0) p.cd[i] = NAN;
        });
        row("section polar with NaN drag over 2° to 4°", judge([&] { return g.fly(); }, refusal_only));
    }
    {
        RealGlider g;
        wing::XfoilPolar low = *g.cases.front().polar, high = low;
        low.reynolds = 1e5;
        high.reynolds = 4e5;
        for (Eigen::Index i = 0; i < low.cl.size(); ++i)
            if (low.alpha_deg[i] > 2.0 && low.alpha_deg[i] < 8.0) low.cl[i] = NAN;
        row("multi-Reynolds polar with NaN lift over 2° to 8° at Re 1e5",
            judge([&] { g.use_multi_re(low, high); return g.fly(); }, refusal_only));
    }
    for (const bool multi : {false, true}) {
        RealGlider g;
        wing::XfoilPolar p = *g.cases.front().polar;
        for (Eigen::Index i = 0; i < p.alpha_deg.size(); ++i)
            if (std::abs(p.alpha_deg[i] - 4.0) < 0.5) p.alpha_deg[i] = NAN;
        const std::string what = std::string(multi ? "multi-Reynolds" : "section") + " polar with a NaN angle at 4°";
        row(what, judge(
                      [&] {
                          if (multi) {
                              wing::XfoilPolar high = p;
                              p.reynolds = 1e5;
                              high.reynolds = 4e5;
                              g.use_multi_re(p, high);
                          } else {
                              g.edit_polars([&](wing::XfoilPolar& q) { q = p; });
                          }
                          return g.fly();
                      },
                      refusal_only));
    }
    {
        // A gap: the converged points stop between −2° and 12°.
        RealGlider g;
        g.edit_polars([](wing::XfoilPolar& p) {
            std::vector<Eigen::Index> keep;
            for (Eigen::Index i = 0; i < p.alpha_deg.size(); ++i)
                if (p.alpha_deg[i] <= -2.0 || p.alpha_deg[i] >= 12.0) keep.push_back(i);
            wing::XfoilPolar q = p;
            q.alpha_deg.resize(static_cast<Eigen::Index>(keep.size()));
            q.cl.resize(q.alpha_deg.size());
            q.cd.resize(q.alpha_deg.size());
            for (size_t k = 0; k < keep.size(); ++k) {
                q.alpha_deg[static_cast<Eigen::Index>(k)] = p.alpha_deg[keep[k]];
                q.cl[static_cast<Eigen::Index>(k)] = p.cl[keep[k]];
                q.cd[static_cast<Eigen::Index>(k)] = p.cd[keep[k]];
            }
            p = q;
        });
        // The glider's section lift is linear from −10° to 12°, so the bridge
        // over the gap keeps the lift; its drag is convex in the angle, and
        // the chord across the gap lies above it: more drag should not give
        // a longer glide than on the intact polar. No answer known without
        // the model stands for this flight: launched from 10 m at 12 m/s,
        // the speed of level flight at C_L 0.85, it climbs, stalls to some
        // 60° and comes down in a phugoid with its sections past 1.55: a
        // flight ruled by its pitching and its stall, which the glide
        // equations of a point mass on the polar do not carry. Two runs of
        // the model compared are no known answer, so the distance is checked
        // here and is no row of its own.
        const RealGlider intact;
        const optimisation::Nonlinear3DOFResult whole = intact.fly();
        const Outcome o = judge([&] { return g.fly(); }, [](const auto&) { return true; });
        const Case c{"glide", "Nonlinear 3-DOF glide", "robustness: section polar with no points between −2° and 12°"};
        SCOPED_TRACE(o.text);
        VALIDATE_ABSOLUTE(c, "refused, or finite distance (1 yes, 0 no)", o.plain,
                          ref(1.0, "a faulty input is refused or reported, never a NaN"), 0.0);
        if (o.text.rfind("refused", 0) != 0) {
            EXPECT_LE(g.fly().distance_m, whole.distance_m) << "a longer glide on the polar bridged over its gap";
        }
    }
    {
        RealGlider g;
        g.params.vel0 = 3.0;
        g.params.theta_deg0 = 25.0;
        row("stall at launch (3 m/s, pitch 25°)",
            judge([&] { return g.fly(); }, [](const auto& r) { return r.stalled && any_note(r); }));
    }
    {
        RealGlider g;
        g.params.vel0 = 0.0;
        // The launch speed is raised to 0.5 m/s: a drop from the platform,
        // a glide like any other once it has gathered speed.
        row("launch speed 0 (a drop at 0.5 m/s)",
            judge([&] { return g.fly(); }, [](const auto& r) { return r.touchdown && r.distance_m > 0.0; }));
    }
}

// The glide's strip wing under dihedral. Its strips lie on the projected span;
// by Munk's stagger theorem and the nonplanar optimum a V-wing has the induced
// drag of its projected span (the optimum nonplanar loading gives e 1.002 at
// 10°): at one angle of attack on a frictionless section its span efficiency,
// C_L² / (π A C_D), is the flat wing's.
TEST(GlideNonlinear, AVWingKeepsTheInducedDragOfItsProjectedSpan) {
    auto section = std::make_shared<wing::XfoilPolar>();
    section->reynolds = 2e5;
    section->alpha_deg = Eigen::ArrayXd::LinSpaced(41, -20.0, 20.0);
    section->cl = 2.0 * PI * section->alpha_deg * D2R;
    section->cd = Eigen::ArrayXd::Zero(41);
    wing::SectionCase inner;
    inner.panel = 1;
    inner.eta_start = 0.0;
    inner.eta_end = 1.0;
    inner.airfoil_name = "frictionless";
    inner.polar = section;
    const auto efficiency = [&](double dihedral) {
        aircraft::AircraftSpec a;
        a.span_m = 12.0;
        a.twist_deg = 0.0;
        a.dihedral_deg = a.dihedral_outer_deg = dihedral;
        optimisation::GroundEffectWingModel w(a, {inner}, 40);
        const flight::StripWingLoads l = w.evaluate(15.0, 1.0, 0.0, 0.0, 1.2);
        return l.cl * l.cl / (PI * a.aspect_ratio() * l.cd);
    };
    const double flat = efficiency(0.0);
    for (const double dihedral : {10.0, 30.0}) {
        const Case c{"glide", "Nonlinear 3-DOF glide wing",
                     "12 m tapered wing, " + format_fixed(dihedral, 0) + "° dihedral, 40 strips, frictionless section"};
        VALIDATE_RELATIVE(c, "span efficiency over the flat wing's", efficiency(dihedral) / flat,
                          ref(1.0, "Munk's stagger theorem: a V-wing has the induced drag of its projected span"),
                          0.01);
    }
}
