// The longest glide in wind and vertical air against quasi-steady speed-to-fly theory. From a
// height where the steady middle of the path outweighs its start and end, the direct
// collocation's range is h times the best ground glide ratio of the steady glides of the polar,
// and its airspeed and lift coefficient mid-path are that glide's. The reference is solved here
// on the trimmed glide itself (tan γ = C_D/C_L, lift W·cos γ), by a scan and a golden-section
// search of its own, not by the speed-to-fly routine that the method shows beside its result;
// that routine's figures are rows of their own. Each path is also flown through the equations of
// motion by a Runge–Kutta integration written here, with the collocation's C_L history, to the
// ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <numbers>
#include <string>

#include "common/number_text.h"
#include "optimisation/glide_fixtures.h"
#include "optimisation/vizizi_glide.h"
#include "validation/golden_section.h"
#include "validation/validation.h"

using namespace halvane;
using halvane::validation::Case;
using halvane::validation::ref;

namespace {

const char* const METHOD_DCNLP = "Direct collocation (DCNLP)";
const char* const STEADY_SOURCE = "h·max (V cos γ + W)/(V sin γ − w) over the trimmed glides of the polar";

using optimisation::testing::modelled_glider;

// Uniform air: a horizontal wind (+ tail) and a vertical motion (+ rising).
struct Air {
    const char* what;
    double wind, updraft;
};

const Air HEAD_WIND{"head wind 3 m/s", -3.0, 0.0};
const Air TAIL_WIND{"tail wind 3 m/s", 3.0, 0.0};
const Air SINKING_AIR{"sinking air 0.5 m/s", 0.0, -0.5};
const Air RISING_AIR{"rising air 0.2 m/s", 0.0, 0.2};

// The trimmed steady glide at one lift coefficient: path angle tan γ = C_D/C_L below the
// horizon, lift W·cos γ, so V = √(2W cos γ/(ρ S C_L)); over the ground V cos γ + W forward and
// V sin γ − w down.
struct SteadyGlide {
    double cl, airspeed, ground_speed, descent;
    double ratio() const { return ground_speed / descent; }
};

SteadyGlide trimmed_glide(const vizizi::GlideCase& f, double cl, const Air& air) {
    const double cd = f.cd0 + f.k * cl * cl;
    const double gamma = std::atan(cd / cl);
    const double v = std::sqrt(2.0 * f.weight * std::cos(gamma) / (f.rho * f.wing_area * cl));
    return {cl, v, v * std::cos(gamma) + air.wind, v * std::sin(gamma) - air.updraft};
}

// The best ground glide ratio over [cl_min, cl_max]: a scan of 4001 lift coefficients, then a
// golden-section search on the two intervals around the best of them.
SteadyGlide speed_to_fly(const vizizi::GlideCase& f, const Air& air) {
    const auto ratio = [&](double cl) {
        const SteadyGlide p = trimmed_glide(f, cl, air);
        return p.descent > 0.0 ? p.ratio() : HUGE_VAL;
    };
    constexpr int n = 4000;
    const double step = (f.cl_max - f.cl_min) / n;
    int best = 0;
    for (int i = 1; i <= n; ++i)
        if (ratio(f.cl_min + i * step) > ratio(f.cl_min + best * step)) best = i;
    const double a = f.cl_min + std::max(best - 1, 0) * step, b = f.cl_min + std::min(best + 1, n) * step;
    return trimmed_glide(f, halvane::validation::golden_section_argmax(ratio, a, b), air);
}

// The point-mass glide in uniform air, written out: V̇ = −D/m − g sin γ,
// γ̇ = (L/m − g cos γ)/V, ẋ = V cos γ + W, ḣ = V sin γ + w.
using State = std::array<double, 4>;

State glide_rate(const vizizi::GlideCase& f, const Air& air, const State& y, double cl) {
    const double v = y[0], gamma = y[1];
    const double q = 0.5 * f.rho * f.wing_area * v * v, m = f.weight / f.g;
    return {-q * (f.cd0 + f.k * cl * cl) / m - f.g * std::sin(gamma), (q * cl / m - f.g * std::cos(gamma)) / v,
            v * std::cos(gamma) + air.wind, v * std::sin(gamma) + air.updraft};
}

// The distance at which the glide from the case's start, flown with the C_L history (t, cl)
// interpolated linearly and held at its ends, reaches the ground: classical fourth-order
// Runge–Kutta at 4000 steps over the collocation's flight time, the crossing interpolated.
double touchdown_distance(const vizizi::GlideCase& c, const Air& air, const vizizi::Column& t,
                          const vizizi::Column& cl) {
    const auto lift_coefficient = [&](double time) {
        if (time <= t[0]) return cl[0];
        for (Eigen::Index i = 1; i < t.size(); ++i)
            if (time <= t[i]) return cl[i - 1] + (cl[i] - cl[i - 1]) * (time - t[i - 1]) / (t[i] - t[i - 1]);
        return cl[cl.size() - 1];
    };
    const auto rate = [&](double time, const State& y) { return glide_rate(c, air, y, lift_coefficient(time)); };
    const auto add = [](const State& y, const State& k, double s) {
        return State{y[0] + s * k[0], y[1] + s * k[1], y[2] + s * k[2], y[3] + s * k[3]};
    };
    const double tf = t[t.size() - 1], dt = tf / 4000.0;
    State y{*c.V0, *c.gamma0_deg * std::numbers::pi / 180.0, 0.0, c.h0};
    for (double time = 0.0; time < 3.0 * tf; time += dt) {
        const State k1 = rate(time, y), k2 = rate(time + dt / 2, add(y, k1, dt / 2)),
                    k3 = rate(time + dt / 2, add(y, k2, dt / 2)), k4 = rate(time + dt, add(y, k3, dt));
        State next;
        for (size_t j = 0; j < 4; ++j) next[j] = y[j] + dt / 6.0 * (k1[j] + 2.0 * k2[j] + 2.0 * k3[j] + k4[j]);
        if (next[3] <= 0.0) return y[2] + (next[2] - y[2]) * y[3] / (y[3] - next[3]);
        y = next;
    }
    return NAN;  // never reached the ground
}

struct Solved {
    vizizi::GlideCase c;
    vizizi::GlideSolve s;
    vizizi::GlideSummary sum;
    bool converged = false;
    std::optional<std::string> unflown;
};

// Solves a case with the window's rule settings (modified controls, one attempt), the window's
// verdict of convergence: the minimiser's success, a largest defect under 1e-6 and a path that
// the equations of motion fly with its C_L history (`unflown`, the reason when they do not).
Solved solve(const vizizi::GlideCase& fields, int n_seg, const std::string& kind, int maxiter) {
    Solved out{vizizi::make_case(fields), {}, {}, false, {}};
    out.s = vizizi::solve(out.c, n_seg, kind, true, 1, maxiter);
    out.sum = vizizi::summarize(*out.s.best, *out.s.tr, out.c);
    out.unflown = vizizi::unflown_path(out.sum, n_seg);
    out.converged = out.s.best->success && out.s.best->max_defect < 1e-6 && !out.unflown;
    return out;
}

vizizi::GlideCase in_air(const Air& air, double h0, bool hold_gamma_f) {
    vizizi::GlideCase fields = modelled_glider();
    fields.h0 = h0;
    fields.wind_x = air.wind;
    fields.updraft = air.updraft;
    fields.hold_gamma_f = hold_gamma_f;
    return fields;
}

const char* rule_name(const std::string& kind) {
    if (kind == "dcnlp") return METHOD_DCNLP;
    if (kind == "simpson") return "Direct collocation (Simpson's rule)";
    if (kind == "gl4") return "Direct collocation (Gauss–Lobatto, fourth degree)";
    return "Direct collocation (Gauss–Lobatto, fifth degree)";
}

// Range, touchdown of the re-flown path and the mid-path airspeed and C_L of one solved case.
void validate_steady_path(const Solved& r, const Air& air, const SteadyGlide& best, const Case& row) {
    EXPECT_TRUE(r.converged) << row.name << ": " << r.s.best->convergence.message();
    const double steady = r.c.h0 * best.ratio();
    VALIDATE_RELATIVE(row, "range [m]", r.sum.range, ref(steady, STEADY_SOURCE), 1e-4);
    VALIDATE_RELATIVE(row, "range [m], against its C_L history flown to the ground", r.sum.range,
                      ref(touchdown_distance(r.c, air, r.sum.t, r.sum.CL),
                          "equations of motion, Runge–Kutta 4 at 4000 steps"),
                      1e-4);
    const Eigen::Index mid = r.sum.V.size() / 2;
    VALIDATE_RELATIVE(row, "airspeed mid-path [m/s]", r.sum.V[mid],
                      ref(best.airspeed, "speed to fly: trimmed glide of the best ground glide ratio"), 1e-3);
    VALIDATE_RELATIVE(row, "C_L mid-path", r.sum.CL[mid],
                      ref(best.cl, "speed to fly: trimmed glide of the best ground glide ratio"), 1e-3);
}

}  // namespace

// Head and tail wind, sinking and rising air, from 100 m on 30 segments (some 6.5 s each, about
// the phugoid's period, through which the optimum flies straight), the start on the steady glide
// at the speed to fly and the end back at its speed and path angle (a landing on the glide line):
// the whole path is the steady glide.
TEST(GlideWindValidation, SpeedToFlyFromAGreatHeight) {
    for (const Air& air : {HEAD_WIND, TAIL_WIND, SINKING_AIR, RISING_AIR}) {
        const vizizi::GlideCase fields = in_air(air, 100.0, true);
        const SteadyGlide best = speed_to_fly(fields, air);
        const Solved r = solve(fields, 30, "dcnlp", 400);
        const Case row{"glide", METHOD_DCNLP,
                       std::string("modelled glider from 100 m, ") + air.what + ", 30 segments, landing on the glide line"};
        validate_steady_path(r, air, best, row);
    }
}

// With the final path angle left free (the window's choice unless it holds it), every optimum
// spends the last of the height on a dive; from 100 m the steady part still dominates, and the dive
// can only add to it.
TEST(GlideWindValidation, SpeedToFlyWithAFreeFinalPathAngle) {
    const vizizi::GlideCase fields = in_air(SINKING_AIR, 100.0, false);
    const SteadyGlide best = speed_to_fly(fields, SINKING_AIR);
    const Solved r = solve(fields, 30, "dcnlp", 400);
    const Case row{"glide", METHOD_DCNLP,
                   std::string("modelled glider from 100 m, ") + SINKING_AIR.what + ", 30 segments, final path angle free"};
    EXPECT_TRUE(r.converged) << row.name << ": " << r.s.best->convergence.message();
    const double steady = fields.h0 * best.ratio();
    VALIDATE_AT_LEAST(row, "range [m]", r.sum.range,
                      ref(steady, std::string(STEADY_SOURCE) + ": the free end only adds a dive"));
    VALIDATE_RELATIVE(row, "range [m], the steady part dominating", r.sum.range, ref(steady, STEADY_SOURCE), 1e-3);
}

// Every collocation rule on the head-wind glide from 50 m, 16 segments of some 6 s.
TEST(GlideWindValidation, EachRuleInAHeadWind) {
    const vizizi::GlideCase fields = in_air(HEAD_WIND, 50.0, true);
    const SteadyGlide best = speed_to_fly(fields, HEAD_WIND);
    for (const char* kind : {"dcnlp", "simpson", "gl4", "gl5"}) {
        const Solved r = solve(fields, 16, kind, 800);
        const Case row{"glide", rule_name(kind),
                       "modelled glider from 50 m, head wind 3 m/s, 16 segments, landing on the glide line"};
        validate_steady_path(r, HEAD_WIND, best, row);
    }
}

// A glide that starts fast (14 m/s against a speed to fly of 11.4 m/s) and ends at the speed to
// fly, from 10 m into a 3 m/s head wind: its range is the pull-up's and the steady glide's, and
// converges as the segments are halved; each solution flies to the ground where it says.
TEST(GlideWindValidation, RangeUnderSegmentRefinement) {
    vizizi::GlideCase fields = in_air(HEAD_WIND, 10.0, true);
    fields.V0 = 14.0;
    const int counts[3] = {12, 24, 48};
    double ranges[3];
    for (int i = 0; i < 3; ++i) {
        vizizi::GlideCase c = vizizi::make_case(fields);
        c.Vf = c.ref.V;
        const Solved r = solve(c, counts[i], "dcnlp", 800);
        const Case row{"glide", METHOD_DCNLP,
                       "modelled glider from 10 m at 14 m/s to the speed to fly, head wind 3 m/s, " +
                           std::to_string(counts[i]) + " segments"};
        EXPECT_TRUE(r.converged) << row.name << ": " << r.s.best->convergence.message();
        // Flown to the ground its C_L history lands 2.9e-3, 1.1e-4 and 8e-6 of the range from the
        // collocation's touchdown on 12, 24 and 48 segments: the finest is a row.
        if (i == 2)
            VALIDATE_RELATIVE(row, "range [m], against its C_L history flown to the ground", r.sum.range,
                              ref(touchdown_distance(r.c, HEAD_WIND, r.sum.t, r.sum.CL),
                                  "equations of motion, Runge–Kutta 4 at 4000 steps"),
                              1e-4);
        ranges[i] = r.sum.range;
    }
    const Case row{"glide", METHOD_DCNLP,
                   "modelled glider from 10 m at 14 m/s to the speed to fly, head wind 3 m/s, 12 / 24 / 48 segments"};
    VALIDATE_AT_MOST(row, "|R48 − R24| / |R24 − R12|", std::abs(ranges[2] - ranges[1]) / std::abs(ranges[1] - ranges[0]),
                     ref(0.5, "convergence under refinement, first order or better"));
}

// Segments shorter than the phugoid's period but not than half of it leave the cubic of each
// segment free to carry an oscillation of two segments' period that the equations of motion do
// not fly: from 30 m at 14 m/s into a 3 m/s head wind on 20 segments (3.5 s each, the phugoid
// some 5 s) the programme is solved to a defect of 1e-11, but its path zig-zags from node to
// node between 8.2 m/s (the speed bound) and 17.8 m/s at ±30° of path, and flown through the
// equations of motion its C_L history reaches the ground after 397 m, not the 585 m it draws.
// The re-integration beside it says so, and the window withholds the range; on 40 segments the
// same glide converges to 547 m and is flown where it is drawn.
TEST(GlideWindValidation, SegmentsAgainstThePhugoid) {
    vizizi::GlideCase fields = in_air(HEAD_WIND, 30.0, true);
    fields.V0 = 14.0;
    vizizi::GlideCase c = vizizi::make_case(fields);
    c.Vf = c.ref.V;
    for (const int n_seg : {20, 40}) {
        const Solved r = solve(c, n_seg, "dcnlp", 800);
        const Case row{"glide", METHOD_DCNLP,
                       "modelled glider from 30 m at 14 m/s to the speed to fly, head wind 3 m/s, " +
                           std::to_string(n_seg) + " segments of " + (n_seg == 20 ? "3.5" : "1.7") + " s"};
        const halvane::validation::Reference flown = ref(touchdown_distance(r.c, HEAD_WIND, r.sum.t, r.sum.CL),
                                 "equations of motion, Runge–Kutta 4 at 4000 steps");
        if (n_seg == 20) {
            EXPECT_TRUE(r.s.best->success && r.s.best->max_defect < 1e-6);
            ASSERT_TRUE(r.unflown) << "a path the equations do not fly, passed as converged";
            halvane::validation::record_withheld(row, "range [m], against its C_L history flown to the ground", flown,
                                                 *r.unflown);
        } else {
            EXPECT_TRUE(r.converged) << row.name << ": " << r.s.best->convergence.message();
            VALIDATE_RELATIVE(row, "range [m], against its C_L history flown to the ground", r.sum.range, flown, 1e-3);
        }
    }
}

// The speed-to-fly reference that the window shows beside the optimum (best C_L, its airspeed,
// and h times the ground glide ratio), and the steady glide flown at that C_L, against the
// trimmed glides solved here.
TEST(GlideWindValidation, ReferenceShownBesideTheOptimum) {
    for (const Air& air : {HEAD_WIND, TAIL_WIND, SINKING_AIR, RISING_AIR}) {
        const vizizi::GlideCase c = vizizi::make_case(in_air(air, 100.0, true));
        const SteadyGlide best = speed_to_fly(c, air);
        const Case row{"glide", "Speed-to-fly reference", std::string("modelled glider from 100 m, ") + air.what};
        const std::string level_flight =
            "the check flies the level-flight speed √(2W/ρSC_L) (lift W, not W cos γ) and counts V, not V cos γ, "
            "over the ground: both err by some 3γ²/4 = 1.5e-3 at its C_L 1.27 (γ 2.6°), and in rising air of "
            "0.2 m/s the descent V sin γ − w, half the sink, doubles the error of the sink's share: the ground "
            "glide ratio comes out 1.4e-3 short of the trimmed glide's";
        VALIDATE_RELATIVE(row, "range [m]", c.ref.range, ref(c.h0 * best.ratio(), STEADY_SOURCE), 1e-3,
                          air.updraft > 0.0 ? level_flight : std::string());
        VALIDATE_RELATIVE(row, "best C_L", c.ref.C_L,
                          ref(best.cl, "speed to fly: trimmed glide of the best ground glide ratio"), 1e-3);
        VALIDATE_RELATIVE(row, "airspeed [m/s]", c.ref.V,
                          ref(best.airspeed, "speed to fly: trimmed glide of the best ground glide ratio"), 1e-3);
        const vizizi::SteadyGlide flown = vizizi::steady_glide(c);
        const Case steady_row{"glide", "Steady-glide reference",
                              std::string("modelled glider from 100 m at the speed-to-fly C_L, ") + air.what};
        VALIDATE_RELATIVE(steady_row, "range [m]", flown.range, ref(c.h0 * best.ratio(), STEADY_SOURCE), 1e-4);
    }
}

namespace {

// The level-flight polar of the speed-to-fly theory (lift W): w_s(V) = aV³ + b/V with
// a = ρSC_D0/(2W), b = 2kW/(ρS). From the point (−W_x, w) the tangent to it touches at the root
// of 2aV⁵ + 3aW_xV⁴ + wV² − 2bV − bW_x = 0 (MacCready's construction; in still air V⁴ = b/a, the
// best glide C_L = √(C_D0/k)), found here by bisection on the sign of the ratio's slope over the
// speeds of [C_L,min, C_L,max].
struct TangentGlide {
    double airspeed, ratio;
};

TangentGlide tangent_to_the_polar(const vizizi::Aircraft& a, double cl_min, double cl_max, double wind, double updraft) {
    const double pa = a.rho * a.s * a.cd0 / (2.0 * a.weight), pb = 2.0 * a.k * a.weight / (a.rho * a.s);
    const auto sink = [&](double v) { return pa * v * v * v + pb / v; };
    const auto slope = [&](double v) { return sink(v) - updraft - (v + wind) * (3.0 * pa * v * v - pb / (v * v)); };
    double lo = std::sqrt(2.0 * a.weight / (a.rho * a.s * cl_max)), hi = std::sqrt(2.0 * a.weight / (a.rho * a.s * cl_min));
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (slope(mid) > 0.0 ? lo : hi) = mid;
    }
    const double v = 0.5 * (lo + hi);
    return {v, (v + wind) / (sink(v) - updraft)};
}

struct Craft {
    const char* what;
    vizizi::Aircraft a;
    double cl_min, cl_max;
};

// kgf, kgf·s²/m⁴ and m², as the theory takes them.
const double SEA_LEVEL = 1.225 / 9.80665, AT_3000_M = 0.9091 / 9.80665;
const Craft MODEL_GLIDER{"model glider 2 kg, 0.5 m², aspect ratio 10",
                         {2.0, SEA_LEVEL, 0.5, 0.020, 1.0 / (std::numbers::pi * 10.0 * 0.9)}, 0.1, 1.2};
const Craft SAILPLANE{"sailplane 350 kgf, 14.1 m² (appendix B polar)", {}, vizizi::CL_MIN, vizizi::CL_MAX};
const Craft HUMAN_POWERED{"human-powered aircraft 100 kg, 25 m², aspect ratio 32",
                          {100.0, SEA_LEVEL, 25.0, 0.016, 1.0 / (std::numbers::pi * 32.0 * 0.92)}, 0.2, 1.55};

const char* const TANGENT = "tangent to the level-flight polar from (−wind, updraft), its quintic solved by bisection";

}  // namespace

// The speed-to-fly reference, over a model glider, a sailplane and a human-powered aircraft in
// still air, a 5 m/s head and tail wind and 1 m/s of sinking air (the head wind also at 3000 m),
// against the tangent construction on the polar it states (lift W): the airspeed it picks and
// the ground glide ratio there.
TEST(GlideWindValidation, SpeedToFlyAgainstTheTangentToThePolar) {
    struct Flown {
        const char* what;
        double wind, updraft;
    };
    const Flown airs[] = {{"still air", 0.0, 0.0}, {"head wind 5 m/s", -5.0, 0.0}, {"tail wind 5 m/s", 5.0, 0.0},
                          {"sinking air 1 m/s", 0.0, -1.0}};
    const auto row = [](const Craft& craft, const std::string& air, double wind, double updraft) {
        const vizizi::AnalyticGlide g =
            vizizi::analytic_range(100.0, wind, updraft, craft.cl_min, craft.cl_max, craft.a);
        const TangentGlide t = tangent_to_the_polar(craft.a, craft.cl_min, craft.cl_max, wind, updraft);
        const Case c{"glide", "Speed-to-fly reference", std::string(craft.what) + ", " + air};
        VALIDATE_RELATIVE(c, "airspeed [m/s]", g.V, ref(t.airspeed, TANGENT), 1e-6);
        VALIDATE_RELATIVE(c, "ground glide ratio", g.glide_ratio, ref(t.ratio, TANGENT), 1e-9);
    };
    for (const Craft& craft : {MODEL_GLIDER, SAILPLANE, HUMAN_POWERED})
        for (const Flown& air : airs) row(craft, air.what, air.wind, air.updraft);
    Craft high = SAILPLANE;
    high.a.rho = AT_3000_M;
    row(high, "head wind 5 m/s, density of 3000 m", -5.0, 0.0);
}

namespace {

// The least sink of the level-flight polar within [C_L,min, C_L,max]: w_s = √(2W/(ρSC_L))·C_D/C_L
// falls with C_L up to √(3C_D0/k) (dw_s/dC_L = 0 there) and rises beyond it.
struct MinimumSink {
    double cl, airspeed, sink;
};

MinimumSink minimum_sink(const Craft& craft) {
    const vizizi::Aircraft& a = craft.a;
    const double cl = std::clamp(std::sqrt(3.0 * a.cd0 / a.k), craft.cl_min, craft.cl_max);
    const double v = std::sqrt(2.0 * a.weight / (a.rho * a.s * cl));
    return {cl, v, v * (a.cd0 + a.k * cl * cl) / cl};
}

}  // namespace

// MacCready in rising air: the tangent from (0, w) to the polar touches it at a lower speed than
// the best glide, between that and the speed of least sink. Each craft flies in air rising at
// 60 % of its least sink, and, for the sailplane, in air rising to within a millionth of it,
// where the tangent's point is the minimum-sink point itself, C_L = √(3C_D0/k) and
// w_min = 4C_D0·√(2W/(ρS))/C_L^{3/2}.
TEST(GlideWindValidation, SpeedToFlyInRisingAir) {
    for (const Craft& craft : {MODEL_GLIDER, SAILPLANE, HUMAN_POWERED}) {
        const double updraft = 0.6 * minimum_sink(craft).sink;
        const vizizi::AnalyticGlide g = vizizi::analytic_range(100.0, 0.0, updraft, craft.cl_min, craft.cl_max, craft.a);
        const TangentGlide t = tangent_to_the_polar(craft.a, craft.cl_min, craft.cl_max, 0.0, updraft);
        const Case c{"glide", "Speed-to-fly reference",
                     std::string(craft.what) + ", air rising at 60 % of the least sink (" + format_fixed(updraft, 3) +
                         " m/s)"};
        VALIDATE_RELATIVE(c, "airspeed [m/s]", g.V, ref(t.airspeed, TANGENT), 1e-6);
        VALIDATE_RELATIVE(c, "ground glide ratio", g.glide_ratio, ref(t.ratio, TANGENT), 1e-9);
    }
    const vizizi::Aircraft& a = SAILPLANE.a;
    const double cl_ms = std::sqrt(3.0 * a.cd0 / a.k);
    const double w_min = 4.0 * a.cd0 * std::sqrt(2.0 * a.weight / (a.rho * a.s)) / std::pow(cl_ms, 1.5);
    const vizizi::AnalyticGlide g =
        vizizi::analytic_range(100.0, 0.0, (1.0 - 1e-6) * w_min, SAILPLANE.cl_min, SAILPLANE.cl_max, a);
    const Case c{"glide", "Speed-to-fly reference",
                 std::string(SAILPLANE.what) + ", air rising to within 1e-6 of the least sink"};
    const char* const LIMIT = "limiting case: the tangent from the least sink touches the polar at its minimum";
    VALIDATE_RELATIVE(c, "C_L", g.C_L, ref(cl_ms, std::string(LIMIT) + ", C_L = √(3C_D0/k)"), 1e-4);
    VALIDATE_RELATIVE(c, "airspeed [m/s]", g.V,
                      ref(std::sqrt(2.0 * a.weight / (a.rho * a.s * cl_ms)), std::string(LIMIT) + ", √(2W/(ρS·C_L))"),
                      1e-4);
    VALIDATE_RELATIVE(c, "sink [m/s]", g.sink, ref(w_min, std::string(LIMIT) + ", w_min = 4C_D0·√(2W/(ρS))/C_L^1.5"),
                      1e-8);
}

// The ends of the parabolic polar's family in still air: without induced drag (k = 0) the glide
// ratio C_L/C_D0 rises with C_L, so the best glide lies at C_L,max; without zero-lift drag
// (C_D0 = 0) it is 1/(k·C_L), and the best glide lies at C_L,min.
TEST(GlideWindValidation, SpeedToFlyOfAPolarWithoutOneOfItsDrags) {
    vizizi::Aircraft no_induced = SAILPLANE.a;
    no_induced.k = 0.0;
    const vizizi::AnalyticGlide ni = vizizi::analytic_range(100.0, 0.0, 0.0, 0.2, 1.4, no_induced);
    const Case ci{"glide", "Speed-to-fly reference",
                  "sailplane 350 kgf without induced drag (k = 0), C_L in [0.2, 1.4]"};
    VALIDATE_RELATIVE(ci, "C_L", ni.C_L, ref(1.4, "limiting case k → 0: C_L/C_D0 rises up to C_L,max"), 1e-7);
    VALIDATE_RELATIVE(ci, "glide ratio", ni.glide_ratio, ref(1.4 / no_induced.cd0, "limiting case k → 0: C_L,max/C_D0"),
                      1e-7);
    vizizi::Aircraft no_profile = SAILPLANE.a;
    no_profile.cd0 = 0.0;
    const vizizi::AnalyticGlide np = vizizi::analytic_range(100.0, 0.0, 0.0, 0.2, 1.4, no_profile);
    const Case cp{"glide", "Speed-to-fly reference",
                  "sailplane 350 kgf without zero-lift drag (C_D0 = 0), C_L in [0.2, 1.4]"};
    VALIDATE_RELATIVE(cp, "C_L", np.C_L, ref(0.2, "limiting case C_D0 → 0: 1/(k·C_L) falls from C_L,min"), 1e-6);
    VALIDATE_RELATIVE(cp, "glide ratio", np.glide_ratio,
                      ref(1.0 / (no_profile.k * 0.2), "limiting case C_D0 → 0: 1/(k·C_L,min)"), 1e-6);
}

// Similarity: the speeds of the polar go as √(W/ρ), so four times the weight in twice the head
// wind and twice the sinking air flies twice as fast at the same ground glide ratio, and at a
// density σ times as much the air's speeds scaled by 1/√σ are flown 1/√σ as fast.
TEST(GlideWindValidation, SpeedToFlyScalesWithWeightAndDensity) {
    const vizizi::Aircraft base = SAILPLANE.a;
    const auto glide = [](const vizizi::Aircraft& a, double scale) {
        return vizizi::analytic_range(100.0, -3.0 * scale, -0.5 * scale, 0.01, 5.0, a);
    };
    const vizizi::AnalyticGlide one = glide(base, 1.0);
    vizizi::Aircraft heavy = base;
    heavy.weight *= 4.0;
    const vizizi::AnalyticGlide four = glide(heavy, 2.0);
    const Case cw{"glide", "Speed-to-fly reference",
                  "sailplane 350 kgf and 1400 kgf, head wind 3 / 6 m/s, sinking air 0.5 / 1 m/s"};
    VALIDATE_RELATIVE(cw, "airspeed at 4 W over that at W", four.V / one.V, ref(2.0, "similarity: V ∝ √(W/ρ)"), 1e-6);
    VALIDATE_RELATIVE(cw, "ground glide ratio at 4 W over that at W", four.glide_ratio / one.glide_ratio,
                      ref(1.0, "similarity: V ∝ √(W/ρ)"), 1e-8);
    const double sigma = 0.9091 / 1.225;
    vizizi::Aircraft thin = base;
    thin.rho *= sigma;
    const vizizi::AnalyticGlide high = glide(thin, 1.0 / std::sqrt(sigma));
    const Case cr{"glide", "Speed-to-fly reference",
                  "sailplane 350 kgf at sea level and 3000 m (σ 0.742), head wind 3 m/s and sinking air 0.5 m/s "
                  "scaled by 1/√σ"};
    VALIDATE_RELATIVE(cr, "airspeed at 3000 m over that at sea level", high.V / one.V,
                      ref(1.0 / std::sqrt(sigma), "similarity: V ∝ √(W/ρ)"), 1e-6);
    VALIDATE_RELATIVE(cr, "ground glide ratio at 3000 m over that at sea level", high.glide_ratio / one.glide_ratio,
                      ref(1.0, "similarity: V ∝ √(W/ρ)"), 1e-8);
}

// A head wind equal to the steady glide's forward airspeed V cos γ holds the glider over its start:
// flown from 30 m at a C_L of 0.6 it comes down where it left, neither behind it nor as NaN.
TEST(GlideWindValidation, SteadyGlideHeldInPlaceByAHeadWind) {
    const double cl = 0.6, cd = vizizi::CD0_PAPER + vizizi::K_PAPER * cl * cl;  // the appendix polar, written out
    const double gamma = std::atan(cd / cl);
    const double v = std::sqrt(2.0 * vizizi::WEIGHT * std::cos(gamma) / (vizizi::RHO * vizizi::WING_AREA * cl));
    vizizi::GlideCase fields;
    fields.h0 = 30.0;
    fields.wind_x = -v * std::cos(gamma);
    const vizizi::SteadyGlide s = vizizi::steady_glide(vizizi::make_case(fields), cl);
    const Case c{"glide", "Steady-glide reference",
                 "sailplane 350 kgf from 30 m at C_L 0.6, head wind equal to V cos γ (" + format_fixed(-fields.wind_x, 2) +
                     " m/s)"};
    VALIDATE_ABSOLUTE(c, "range [m]", s.range, ref(0.0, "limiting case: ground speed V cos γ + W = 0"), 1e-6);
    VALIDATE_RELATIVE(c, "flight time [s]", s.tf, ref(30.0 / (v * std::sin(gamma)), "h / (V sin γ), trimmed glide"), 1e-7);
}

// The steady glide held at one lift coefficient away from the best glide, in each uniform air:
// flown from 30 m through the equations of motion from its trim, it lands h·(V cos γ + W)/(V sin γ − w)
// downwind in h/(V sin γ − w), the trimmed glide's closed form; at C_L,max it is the slowest glide
// the wing holds.
TEST(GlideWindValidation, SteadyGlideAtOneLiftCoefficientInMovingAir) {
    for (const double cl : {1.0, vizizi::CL_MAX}) {
        for (const Air& air : {HEAD_WIND, TAIL_WIND, SINKING_AIR, RISING_AIR}) {
            vizizi::GlideCase fields;
            fields.h0 = 30.0;
            fields.wind_x = air.wind;
            fields.updraft = air.updraft;
            const vizizi::GlideCase c = vizizi::make_case(fields);
            const SteadyGlide trim = trimmed_glide(c, cl, air);
            const vizizi::SteadyGlide s = vizizi::steady_glide(c, cl);
            const Case row{"glide", "Steady-glide reference",
                           "sailplane 350 kgf from 30 m at C_L " + format_g(cl) + ", " + air.what};
            VALIDATE_RELATIVE(row, "range [m]", s.range,
                              ref(fields.h0 * trim.ratio(), "h·(V cos γ + W)/(V sin γ − w), trimmed glide"), 1e-7);
            VALIDATE_RELATIVE(row, "flight time [s]", s.tf, ref(fields.h0 / trim.descent, "h/(V sin γ − w), trimmed glide"),
                              1e-7);
        }
    }
}
