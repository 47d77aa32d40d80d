// Glide-path optimisation against answers known without it: the steady best glide h·(L/D)max of
// the drag polar, the published ranges of the 1996 study of maximum-range glides from 20 m with
// and without ground effect, the energy bound of a glide that may trade speed for height, the
// steady glide angle of a point mass whose drag only removes energy, and the nonlinear glide's
// ground effect against an elliptic loading and its image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "common/number_text.h"
#include "aircraft/aircraft_spec.h"
#include "flight/flight_model.h"
#include "flight/glider_spec.h"
#include "optimisation/glide_fixtures.h"
#include "optimisation/glider.h"
#include "optimisation/nonlinear3dof.h"
#include "optimisation/optimization_result.h"
#include "optimisation/scgra3.h"
#include "optimisation/vizizi_glide.h"
#include "validation/golden_section.h"
#include "validation/steady_best_glide.h"
#include "validation/validation.h"

using namespace halvane;
using halvane::validation::Case;
using halvane::validation::ref;

namespace {

const char* const STUDY = "published range, 1996 study of maximum-range glides from 20 m";

// The ranges the study publishes, in metres, for each aspect ratio and initial speed, without and
// with ground effect.
struct PublishedRange {
    double aspect_ratio, v0, free_air, ground_effect;
};
constexpr PublishedRange PUBLISHED_RANGES[] = {
    {20.0, 20.0, 640.39, 814.92},   {20.0, 25.0, 953.44, 1135.27},  {22.5, 20.0, 682.75, 852.36},
    {22.5, 25.0, 1013.56, 1187.52}, {22.5, 27.5, 1202.86, 1376.55}, {25.0, 20.0, 722.25, 884.71},
    {25.0, 25.0, 1069.79, 1233.36}};

// (L/D)max = 1/(2√(k·CD0)) of the parabolic polar CD = CD0 + k·CL², k = 1/(πAe).
double best_lift_to_drag(double k, double cd0) { return 1.0 / (2.0 * std::sqrt(k * cd0)); }
double best_lift_to_drag_of(double aspect_ratio, double oswald, double cd0) {
    return best_lift_to_drag(1.0 / (M_PI * aspect_ratio * oswald), cd0);
}

std::string paper_case(double ar, double v0) {
    return "aspect ratio " + format_g(ar) + ", V0 " + format_g(v0) + " m/s, " +
           std::to_string(scgra3::DEFAULT_SEGMENTS) + " segments";
}

using optimisation::testing::modelled_glider;

}  // namespace

// From the steady glide at the best lift coefficient, with speed and path angle returned to their
// start values, no path is longer than h·(L/D)max; the steady glide reaches it.
TEST(GlideValidation, GradientRestorationFromTheSteadyGlide) {
    const scgra::GliderSpec spec{};
    scgra::Glider gl(spec, scgra::GliderSettings{.verbose = false});
    const scgra::GliderGuess g = gl.initial_guess();
    gl.set_initial_guess(g.x, g.u, g.pi);
    const bool converged = gl.solve();
    EXPECT_TRUE(converged) << gl.convergence.message();
    const double bound = spec.h0 * best_lift_to_drag_of(spec.span / spec.chord, spec.oswald, spec.CD0);
    const Case c{"glide", "SCGRA (gradient restoration)", "default glider, steady best-glide start, N = 50"};
    VALIDATE_RELATIVE(c, "range [m]", gl.physical().range,
                      ref(bound, "closed form h·(L/D)max, (L/D)max = ½·√(πAe/CD0)"), 1e-9);
}

// Constant-C_L phugoid starts: the run reaches the steady-start optimum, or says it did not
// converge and claims no range.
TEST(GlideValidation, GradientRestorationFromPhugoidStarts) {
    const scgra::GliderSpec spec{};
    for (const double cl : {0.5, 0.8, 1.1, 1.4}) {
        scgra::Glider gl(spec, scgra::GliderSettings{.max_iter = 5, .verbose = false});
        const scgra::GliderGuess g = gl.initial_guess(cl);
        gl.set_initial_guess(g.x, g.u, g.pi);
        const bool converged = gl.solve();
        const Case c{"glide", "SCGRA (gradient restoration)",
                     "default glider, phugoid start at C_L " + format_fixed(cl, 1) + ", N = 50, 5 cycles"};
        const auto bound = ref(spec.h0 * best_lift_to_drag_of(spec.span / spec.chord, spec.oswald, spec.CD0),
                               "closed form h·(L/D)max, (L/D)max = ½·√(πAe/CD0)");
        if (converged)
            VALIDATE_RELATIVE(c, "range [m]", gl.physical().range, bound, 0.005);
        else
            validation::record_withheld(c, "range [m]", bound, gl.convergence.message());
    }
}

namespace {

// A run held against the steady best glide of its glider: the range, the flight time and the C_L
// farthest from C_L* along the path. The range is flat at the optimum, a C_L a share δ above C_L*
// losing only some δ²/2 of it; the sink is not, falling by δ/2 (it is least at √3·C_L*): a C_L
// within 0.01 (1 %) of C_L* brings the flight time within 0.5 % of h/(V*·sin γ*).
void validate_against_the_steady_best_glide(const scgra::Glider& gl, const scgra::GliderSpec& spec, const Case& c) {
    const validation::SteadyBestGlide best = validation::steady_best_glide(spec);
    const scgra::PhysicalPath path = gl.physical();
    VALIDATE_RELATIVE(c, "range [m]", path.range,
                      ref(best.range, "closed form h·C_L*/C_D*, C_L* = √(C_D0·πAe), the steady best glide"), 1e-5);
    VALIDATE_RELATIVE(c, "flight time [s]", path.tf,
                      ref(best.time, "closed form h/(V*·sin γ*), tan γ* = C_D*/C_L*, V* = √(2mg·cos γ*/(ρS·C_L*))"),
                      5e-3);
    Eigen::Index farthest = 0;
    (path.CL.array() - best.cl).abs().maxCoeff(&farthest);
    VALIDATE_ABSOLUTE(c, "C_L farthest from C_L* along the path", path.CL[farthest],
                      ref(best.cl, "closed form C_L* = √(C_D0·πAe), the steady best glide"), 0.01);
}

}  // namespace

// The steady best-glide path with its controls set to C_L 1.2, far off its equations, on 50 and
// 100 intervals: restored, it carries a phugoid ripple that the cycles damp on their way to the
// optimum. With the final speed and path angle returned to the start's, the kinetic energy
// cancels and the height is spent at no better a ratio than (L/D)max: the optimum is the steady
// best glide.
TEST(GlideValidation, GradientRestorationFromTheSteadyPathWithItsControlsAtCL12) {
    for (const int N : {50, 100}) {
        const scgra::GliderSpec spec{.N = N};
        scgra::Glider gl(spec, scgra::GliderSettings{.verbose = false});
        scgra::GliderGuess g = gl.initial_guess();
        g.u.row(0).setConstant(1.2);
        g.u.row(1).setConstant(std::asin(1.2 / spec.CLmax));
        gl.set_initial_guess(g.x, g.u, g.pi);
        const Case c{"glide", "SCGRA (gradient restoration)",
                     "default glider, steady best-glide path with its controls at C_L 1.2, N = " + std::to_string(N)};
        EXPECT_TRUE(gl.solve()) << c.name << ": " << gl.convergence.message();
        validate_against_the_steady_best_glide(gl, spec, c);
    }
}

// The default guess, the steady best-glide path itself, on the finer grids of 100 and 120
// intervals (the largest the window offers): the optimum from the start, which no cycle leaves.
TEST(GlideValidation, GradientRestorationFromTheDefaultGuessOnFinerGrids) {
    for (const int N : {100, scgra::MAX_INTERVALS}) {
        const scgra::GliderSpec spec{.N = N};
        scgra::Glider gl(spec, scgra::GliderSettings{.verbose = false});
        const scgra::GliderGuess g = gl.initial_guess();
        gl.set_initial_guess(g.x, g.u, g.pi);
        const Case c{"glide", "SCGRA (gradient restoration)",
                     "default glider, steady best-glide start (the default guess), N = " + std::to_string(N)};
        EXPECT_TRUE(gl.solve()) << c.name << ": " << gl.convergence.message();
        validate_against_the_steady_best_glide(gl, spec, c);
    }
}

namespace {

// A 409 kg glider of the modelled polar from a constant-C_L phugoid, within the window's 80
// cycles: the optimum is the steady best glide, h·(L/D)max.
void validate_heavy_wing_phugoid(double span, double chord, int N, double cl, const std::string& description) {
    const scgra::GliderSpec spec{.m_pilot = 120.4, .m_airframe = 288.9, .span = span, .chord = chord, .CD0 = 0.022,
                                 .oswald = 0.9, .CLmax = 1.45, .N = N};
    scgra::Glider gl(spec, scgra::GliderSettings{.max_iter = 80, .verbose = false});
    const scgra::GliderGuess g = gl.initial_guess(cl);
    gl.set_initial_guess(g.x, g.u, g.pi);
    const bool converged = gl.solve();
    EXPECT_TRUE(converged) << gl.convergence.message();
    const Case c{"glide", "SCGRA (gradient restoration)", description};
    const auto bound = ref(spec.h0 * best_lift_to_drag_of(spec.span / spec.chord, spec.oswald, spec.CD0),
                           "closed form h·(L/D)max, (L/D)max = ½·√(πAe/CD0)");
    if (converged)
        VALIDATE_RELATIVE(c, "range [m]", gl.physical().range, bound, 1e-4);
    else
        validation::record_withheld(c, "range [m]", bound, gl.convergence.message());
}

}  // namespace

// A small wing of aspect ratio 26 carrying 409 kg (10 kN/m²) from its C_L 1.15 phugoid, on 36
// intervals. With the gradient step cut to the unit step the run stopped as converged 3 % short
// of h·(L/D)max.
TEST(GlideValidation, GradientRestorationFromAHeavyWingPhugoid) {
    validate_heavy_wing_phugoid(3.24, 0.124, 36, 1.151,
                                "small heavily loaded wing (AR 26, 10 kN/m²), phugoid start at C_L 1.15, N = 36, 80 cycles");
}

// A fast heavy wing (409 kg on 0.8 m², best-glide speed 86 m/s) from its C_L 1.15 phugoid on 24
// intervals: its kinetic energy is some 37 times its height, so a path flown that ends slower than
// the speed its last node holds converts that into range past h·(L/D)max.
TEST(GlideValidation, GradientRestorationOfAFastHeavyWing) {
    validate_heavy_wing_phugoid(4.0, 0.2, 24, 1.15,
                                "fast heavy wing (409 kg, AR 20, best glide 86 m/s), phugoid start at C_L 1.15, N = 24, "
                                "80 cycles");
}

// A slender wing (span 40 m, chord 0.5 m, AR 80) whose best-glide C_L, √(CD0·πAe) = 2.23, lies
// past its C_L,max of 1.45. The glide ratio of the parabolic polar rises up to √(CD0/k), so within
// the bound the best glide is the one at C_L,max; from the equilibrium there, with speed and path
// angle returned to it, no path is longer than h·C_L,max/(CD0 + k·C_L,max²), and the steady glide
// at C_L,max reaches it.
TEST(GlideValidation, GradientRestorationOfAWingBoundByItsLiftLimit) {
    for (const int N : {50, 100}) {
        scgra::Glider gl(scgra::GliderSpec{.span = 40.0, .chord = 0.5, .CD0 = 0.022, .oswald = 0.9, .CLmax = 1.45,
                                           .CL_trim = 1.45, .N = N},
                         scgra::GliderSettings{.max_iter = 80, .verbose = false});
        const scgra::GliderGuess g = gl.initial_guess();
        gl.set_initial_guess(g.x, g.u, g.pi);
        const bool converged = gl.solve();
        const double k = 1.0 / (M_PI * 80.0 * 0.9);
        const Case c{"glide", "SCGRA (gradient restoration)",
                     "slender wing (AR 80) whose best glide lies past C_L,max 1.45, steady start at C_L,max, N = " +
                         std::to_string(N)};
        const auto bound = ref(10.0 * 1.45 / (0.022 + k * 1.45 * 1.45),
                               "closed form h·C_L,max/(CD0 + k·C_L,max²), the best glide within the lift bound");
        if (converged)
            VALIDATE_RELATIVE(c, "range [m]", gl.physical().range, bound, 1e-9);
        else
            validation::record_withheld(c, "range [m]", bound, gl.convergence.message());
    }
}

// The seven cases of the study without ground effect, and the energy bound: a glide that ends at
// the lowest admissible speed of 18 m/s converts at most (L/D)max·(h0 + (V0² − 18²)/2g) of height.
TEST(GlideValidation, PaperCasesWithoutGroundEffect) {
    for (const PublishedRange& p : PUBLISHED_RANGES) {
        const double ar = p.aspect_ratio, v0 = p.v0;
        const optimisation::OptimizationResult r = scgra3::solve(ar, v0, false);
        const Case c{"glide", "Direct collocation, 1996 study model", paper_case(ar, v0) + ", no ground effect"};
        EXPECT_TRUE(r.converged()) << r.convergence.message();
        VALIDATE_RELATIVE(c, "range [m]", r.range, ref(p.free_air, STUDY), 0.001);
        const double energy = scgra3::H0_M + (v0 * v0 - scgra3::VF_MIN_MPS * scgra3::VF_MIN_MPS) / (2.0 * scgra3::G);
        VALIDATE_AT_MOST(c, "range [m], energy bound", r.range,
                         ref(best_lift_to_drag_of(ar, scgra3::SPAN_EFFICIENCY, scgra3::CD0) * energy,
                             "(L/D)max·(h0 + (V0² − Vf,min²)/2g), (L/D)max = ½·√(πAe/CD0)"));
    }
}

// One case stops by round-off short of a first-order optimum, and says so in place of a range: at
// AR 22.5 and 27.5 m/s, after the whole iteration limit, on a path that touches the ground
// mid-flight with a segment centre at the kink of the ground-effect curve 1 m under it
// (first-order residual 6e-4). Every other case converges; at AR 20 and 20 m/s only after two
// restarts: its first round-off stops lie 0.1 mm of range short (residuals 2e-5 and 1e-5), the
// third at 2e-8.
TEST(GlideValidation, PaperCasesWithGroundEffect) {
    const std::pair<double, double> stopping_short{22.5, 27.5};
    for (const PublishedRange& p : PUBLISHED_RANGES) {
        const double ar = p.aspect_ratio, v0 = p.v0;
        const optimisation::OptimizationResult r = scgra3::solve(ar, v0, true);
        const Case c{"glide", "Direct collocation, 1996 study model", paper_case(ar, v0) + ", ground effect"};
        if (r.converged()) {
            VALIDATE_RELATIVE(c, "range [m]", r.range, ref(p.ground_effect, STUDY), 0.015);
        } else {
            EXPECT_EXACT(std::pair(ar, v0), stopping_short) << r.convergence.message();
            validation::record_withheld(c, "range [m]", ref(p.ground_effect, STUDY), r.convergence.message());
        }
    }
}

// A run cut off by its iteration limit while it already stands at the optimum (SLSQP circling it:
// on 20 segments every iterate from the 49th on is within 5e-8 of the first-order conditions) is
// judged by them, as a round-off stop is: converged, with the published range.
TEST(GlideValidation, PaperCaseCutOffAtTheOptimumByTheIterationLimit) {
    static_assert(PUBLISHED_RANGES[3].aspect_ratio == 22.5 && PUBLISHED_RANGES[3].v0 == 25.0);
    const double published = PUBLISHED_RANGES[3].free_air;
    const optimisation::OptimizationResult r = scgra3::solve(22.5, 25.0, false, 20, 50);
    const Case c{"glide", "Direct collocation, 1996 study model",
                 "aspect ratio 22.5, V0 25 m/s, 20 segments, no ground effect, stopped by a limit of 50 iterations"};
    EXPECT_EQ(r.iterations, 50);
    if (r.converged())
        VALIDATE_RELATIVE(c, "range [m]", r.range, ref(published, STUDY), 0.001);
    else
        validation::record_withheld(c, "range [m]", ref(published, STUDY), r.convergence.message());
}

// The collocation's range converges as the segments are halved: each halving changes it by at
// most half as much as the one before (at least first order).
TEST(GlideValidation, PaperCaseUnderGridRefinement) {
    double ranges[3];
    const int counts[3] = {10, 20, 40};
    for (int i = 0; i < 3; ++i) ranges[i] = scgra3::solve(22.5, 25.0, false, counts[i]).range;
    const Case c{"glide", "Direct collocation, 1996 study model", "aspect ratio 22.5, V0 25 m/s, 10 / 20 / 40 segments"};
    VALIDATE_AT_MOST(c, "|R40 − R20| / |R20 − R10|", std::abs(ranges[2] - ranges[1]) / std::abs(ranges[1] - ranges[0]),
                     ref(0.5, "convergence under refinement, first order or better"));
}

// With the final speed and path angle held at the start's steady glide, no path beats the steady
// glide: the collocation's range is h·(L/D)max of the modelled glider's polar. Left free, the final
// path angle is spent on a dive into the water at the start's speed: a path that lands with downward
// momentum needs less lift, and so less induced drag, than the steady glide, and outflies it.
TEST(GlideValidation, CollocationOnTheModelledGlider) {
    vizizi::GlideCase fields = modelled_glider();
    const double bound = fields.h0 * best_lift_to_drag(fields.k, fields.cd0);
    for (const bool hold : {true, false}) {
        fields.hold_gamma_f = hold;
        const vizizi::GlideCase c = vizizi::make_case(fields);
        const vizizi::GlideSolve s = vizizi::solve(c, 24, "dcnlp", true, 1, 180);
        const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
        EXPECT_TRUE(optimisation::rejudged(s.best->convergence, 1e-6, true).converged());
        const Case row{"glide", "Direct collocation (DCNLP)",
                       std::string("modelled glider from 10 m, 24 segments, final path angle ") +
                           (hold ? "held (a landing)" : "free")};
        if (hold)
            VALIDATE_RELATIVE(row, "range [m]", sum.range, ref(bound, "closed form h·(L/D)max, steady glide"), 1e-3);
        else
            VALIDATE_AT_LEAST(row, "range [m]", sum.range, ref(bound, "h·(L/D)max: the free end may only add a dive"));
    }
}

// The human-powered aircraft as the optimisation window flies it: its airframe's own flight data
// (mass, CD0, e, C_L range) on its wing's area and aspect ratio, in the window's units (weight in
// kgf, density in kgf·s²/m⁴). Landing from 10 m, the path is the steady glide of its own polar.
TEST(GlideValidation, CollocationOnTheHumanPoweredAircraftsOwnPolar) {
    const aircraft::AircraftSpec frame = aircraft::human_powered_airframe();
    const flight::GliderSpec spec = flight::airframe_flight_spec(frame, "prop");
    vizizi::GlideCase fields;
    fields.name = "human-powered aircraft";
    fields.h0 = 10.0;
    fields.wing_area = frame.wing_area();
    fields.weight = spec.mass_kg;
    fields.rho = 1.225 / 9.80665;
    fields.g = 9.80665;
    fields.cd0 = spec.cd0;
    fields.k = 1.0 / (M_PI * frame.aspect_ratio() * spec.oswald);
    fields.cl_min = spec.cl_min;
    fields.cl_max = spec.cl_max;
    fields.hold_gamma_f = true;
    // Its free optimum √(CD0/k) lies inside the C_L range, so the closed form holds.
    ASSERT_LT(std::sqrt(spec.cd0 / fields.k), spec.cl_max);
    const double ld = best_lift_to_drag_of(frame.aspect_ratio(), spec.oswald, spec.cd0);
    const vizizi::GlideCase c = vizizi::make_case(fields);
    const vizizi::GlideSolve s = vizizi::solve(c, 24, "dcnlp", true, 1, 180);
    const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
    EXPECT_TRUE(optimisation::rejudged(s.best->convergence, 1e-6, true).converged());
    const Case row{"glide", "Direct collocation (DCNLP)",
                   "human-powered aircraft on its own flight data (A " + format_fixed(frame.aspect_ratio(), 1) +
                       ", e " + format_fixed(spec.oswald, 2) + ", C_D0 " + format_fixed(spec.cd0, 3) + ", " +
                       format_fixed(spec.mass_kg, 0) + " kg) from 10 m, 24 segments, final path angle held (a landing)"};
    VALIDATE_RELATIVE(row, "range [m]", sum.range, ref(fields.h0 * ld, "closed form h·(L/D)max = h/(2√(C_D0·k))"),
                      1e-3);
    VALIDATE_RELATIVE(row, "best glide ratio", c.ref.glide_ratio, ref(ld, "closed form (L/D)max = 1/(2√(C_D0·k))"),
                      1e-9);
}

// The modelled glider held at one lift coefficient (a C_L range of zero width, and one far
// narrower than the derivative step), its end speed free: the glide at that C_L reaches
// h·C_L/C_D from its trim at that C_L.
TEST(GlideValidation, CollocationAtOneLiftCoefficient) {
    vizizi::GlideCase fields = modelled_glider();
    fields.cl_max = 1.0;
    fields.Vf = std::string("free");
    const double cl = fields.cl_max, cd = fields.cd0 + fields.k * cl * cl;
    for (const double width : {0.0, 1e-9}) {
        fields.cl_min = cl - width;
        const vizizi::GlideCase c = vizizi::make_case(fields);
        const vizizi::GlideSolve s = vizizi::solve(c, 24, "dcnlp", true, 1, 180);
        ASSERT_TRUE(s.best);
        EXPECT_TRUE(s.best->success) << s.best->convergence.message();
        const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
        const Case row{"glide", "Direct collocation (DCNLP)",
                       "modelled glider from 10 m, 24 segments, C_L held at 1.0 (range " + format_g(width) +
                           " wide), end speed free"};
        VALIDATE_RELATIVE(row, "range [m]", sum.range, ref(fields.h0 * cl / cd, "closed form h·C_L/C_D, steady glide"),
                          2e-3);
    }
}

// A launch faster than the best glide: the sailplane leaves 10 m at 30 or 35 m/s and lands on its
// glide line (final path angle held) at the best-glide speed V*. Its surplus kinetic energy
// (V0² − V*²)/2g is height to glide from: the range comes up to, and not past, the quasi-steady
// energy bound (L/D)max·(h0 + (V0² − V*²)/2g), short of it only by the zoom that trades the speed,
// and agrees with itself on twice the segments.
TEST(GlideValidation, CollocationOfALaunchWithExcessSpeed) {
    const double ld_max = best_lift_to_drag(vizizi::K_PAPER, vizizi::CD0_PAPER);
    const double v_star = std::sqrt(2.0 * vizizi::WEIGHT /
                                    (vizizi::RHO * vizizi::WING_AREA * std::sqrt(vizizi::CD0_PAPER / vizizi::K_PAPER)));
    for (const double v0 : {30.0, 35.0}) {
        std::array<double, 2> ranges{};
        for (const int n_seg : {24, 48}) {
            vizizi::GlideCase fields;
            fields.name = "fast launch";
            fields.V0 = v0;
            fields.Vf = v_star;
            fields.hold_gamma_f = true;
            const vizizi::GlideCase c = vizizi::make_case(fields);
            const vizizi::GlideSolve s = vizizi::solve(c, n_seg, "dcnlp", true, 1, 800);
            ASSERT_TRUE(s.best);
            const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
            EXPECT_TRUE(s.best->success) << s.best->convergence.message();
            EXPECT_FALSE(vizizi::unflown_path(sum, n_seg)) << v0 << " m/s, " << n_seg;
            ranges[n_seg == 24 ? 0 : 1] = sum.range;
        }
        const double bound = ld_max * (10.0 + (v0 * v0 - v_star * v_star) / (2.0 * vizizi::G));
        const Case row{"glide", "Direct collocation (DCNLP)",
                       "sailplane 350 kgf from 10 m launched at " + format_g(v0) +
                           " m/s, landing at V* on its glide line, 24 segments"};
        const char* const ENERGY = "energy bound (L/D)max·(h0 + (V0² − V*²)/2g), (L/D)max = 1/(2√(k·C_D0))";
        VALIDATE_AT_MOST(row, "range [m]", ranges[0], ref(bound, ENERGY));
        VALIDATE_RELATIVE(row, "range [m], against the bound", ranges[0], ref(bound, ENERGY), 0.02);
        VALIDATE_RELATIVE(row, "range [m], against 48 segments", ranges[0],
                          ref(ranges[1], "convergence under refinement: the same glide on 48 segments"), 1e-3);
    }
}

// A slow, slender wing (25 m², aspect ratio 30) from 10 m with the final speed and path angle held:
// no path beats h·(L/D)max. On coarse segments the collocation's optimum can zig-zag from node to
// node with every defect gone; flown through the equations of motion its C_L history ends high, and
// the method withholds it rather than show a range past the bound.
TEST(GlideValidation, CollocationOfASlenderWingAgainstTheEnergyBound) {
    for (const auto& [cd0, n_seg] : {std::pair{0.016, 16}, std::pair{0.018, 20}, std::pair{0.016, 36}}) {
        vizizi::GlideCase fields = modelled_glider();
        fields.name = "slow wing";
        fields.wing_area = 25.0;
        fields.weight = 110.0;
        fields.cd0 = cd0;
        fields.k = 1.0 / (std::numbers::pi * 30.0 * 0.9);
        fields.cl_max = 1.4;
        fields.hold_gamma_f = true;
        const vizizi::GlideCase c = vizizi::make_case(fields);
        const double bound = c.h0 * best_lift_to_drag(c.k, c.cd0);
        const vizizi::GlideSolve s = vizizi::solve(c, n_seg, "dcnlp", true, 1, 2000);
        ASSERT_TRUE(s.best);
        const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
        const auto why = vizizi::unflown_path(sum, n_seg);
        const Case row{"glide", "Direct collocation (DCNLP)",
                       "slender wing (aspect ratio 30, CD0 " + format_g(cd0, 3) + ") from 10 m, " +
                           std::to_string(n_seg) + " segments, final path angle held"};
        const auto reference = ref(bound, "closed form h·(L/D)max, steady glide");
        if (!s.best->success || why) {
            validation::record_withheld(row, "range [m]", reference, why ? *why : std::string("not converged"));
            continue;
        }
        VALIDATE_RELATIVE(row, "range [m]", sum.range, reference, 1e-3);
    }
}

// The steady-glide reference that the collocation's window shows beside its result, from a height
// whose glide outlasts the first 1000 s: in still air at the best lift coefficient it flies
// h·(L/D)max in h / sink, the sink V·sin|γ| at the trim speed V = sqrt(2W cos γ/(ρ S CL)),
// tan γ = −CD/CL.
TEST(GlideValidation, SteadyGlideReferenceFromAGreatHeight) {
    vizizi::GlideCase fields = modelled_glider();
    fields.h0 = 1000.0;
    const vizizi::GlideCase c = vizizi::make_case(fields);
    const double cl = std::sqrt(fields.cd0 / fields.k);
    const double ld_max = best_lift_to_drag(fields.k, fields.cd0);
    const double gamma = std::atan(1.0 / ld_max);
    const double speed = std::sqrt(2.0 * fields.weight * std::cos(gamma) / (fields.rho * fields.wing_area * cl));
    const vizizi::SteadyGlide s = vizizi::steady_glide(c, cl);
    const Case row{"glide", "Steady-glide reference", "modelled glider from 1000 m at the best-glide C_L, still air"};
    VALIDATE_RELATIVE(row, "range [m]", s.range, ref(fields.h0 * ld_max, "closed form h·(L/D)max, steady glide"), 1e-3);
    VALIDATE_RELATIVE(row, "flight time [s]", s.tf,
                      ref(fields.h0 / (speed * std::sin(gamma)), "closed form h / sink at the best-glide trim speed"), 1e-2);
}

// A launch at the trimmed best glide, landing on its glide line at the same speed: no transient,
// the steady glide h·C_L/C_D in h / (V sin γ), V = √(2W cos γ/(ρS C_L)), tan γ = C_D/C_L, however
// steep. The appendix-B sailplane with much zero-lift drag has its best C_L past C_L,max and glides
// at C_L,max, the bound held at every node; a height of a millimetre is the limit of a glide of no
// height.
TEST(GlideValidation, CollocationFromTheTrimmedBestGlide) {
    const struct {
        double cd0, h0;
        const char* label;
    } rows[] = {{0.02, 10.0, "C_D0 0.02, best glide at C_L 0.951 (2.4°), from 10 m"},
                {0.1, 10.0, "C_D0 0.1, best glide at C_L,max 1.4 (5.8°), from 10 m"},
                {0.2, 10.0, "C_D0 0.2, best glide at C_L,max 1.4 (9.9°), from 10 m"},
                {0.3, 10.0, "C_D0 0.3, best glide at C_L,max 1.4 (13.8°), from 10 m"},
                {1.0, 10.0, "C_D0 1, best glide at C_L,max 1.4 (36.7°), from 10 m"},
                {3.0, 10.0, "C_D0 3, best glide at C_L,max 1.4 (65.3°), from 10 m"},
                {vizizi::CD0_PAPER, 0.001, "C_D0 0.00779, best glide at C_L 0.594 (1.5°), from 1 mm"}};
    for (const auto& r : rows) {
        vizizi::GlideCase fields;
        fields.name = "trimmed start";
        fields.cd0 = r.cd0;
        fields.h0 = r.h0;
        fields.hold_gamma_f = true;
        const vizizi::GlideCase c = vizizi::make_case(fields);
        const double cl = std::min(std::sqrt(r.cd0 / fields.k), fields.cl_max);
        const double cd = r.cd0 + fields.k * cl * cl, gamma = std::atan(cd / cl);
        const double speed = std::sqrt(2.0 * fields.weight * std::cos(gamma) / (fields.rho * fields.wing_area * cl));
        const vizizi::GlideSolve s = vizizi::solve(c, 24, "dcnlp", true, 1, 400);
        ASSERT_TRUE(s.best);
        EXPECT_TRUE(s.best->success) << r.label << ": " << s.best->convergence.message();
        const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
        const Case row{"glide", "Direct collocation (DCNLP)",
                       std::string("sailplane 350 kgf (appendix B polar), ") + r.label +
                           " at its trim speed, landing on its glide line, 24 segments"};
        VALIDATE_RELATIVE(row, "range [m]", sum.range, ref(r.h0 * cl / cd, "closed form h·C_L/C_D, steady glide"), 1e-3);
        VALIDATE_RELATIVE(row, "flight time [s]", sum.tf,
                          ref(r.h0 / (speed * std::sin(gamma)), "h / (V sin γ) at the trim V = √(2W cos γ/(ρS C_L))"),
                          1e-3);
    }
}

// The glide-optimisation window's case: the end speed held at the start's, the final path angle
// free. With the best C_L past C_L,max, no C_L flies a better ratio than C_L,max's, and with the
// speed returned no kinetic energy is spent on the way: the quasi-steady energy bound is h·C_L/C_D
// at C_L,max, which the steady glide there reaches.
TEST(GlideValidation, CollocationOfASteepGlideWithItsFinalPathAngleFree) {
    for (const double cd0 : {1.0, 3.0}) {
        vizizi::GlideCase fields;
        fields.name = "steep, end free";
        fields.cd0 = cd0;
        const vizizi::GlideCase c = vizizi::make_case(fields);
        const double cl = fields.cl_max, cd = cd0 + fields.k * cl * cl;
        const vizizi::GlideSolve s = vizizi::solve(c, 24, "dcnlp", true, 1, 400);
        ASSERT_TRUE(s.best);
        EXPECT_TRUE(s.best->success) << cd0 << ": " << s.best->convergence.message();
        const vizizi::GlideSummary sum = vizizi::summarize(*s.best, *s.tr, c);
        EXPECT_FALSE(vizizi::unflown_path(sum, 24)) << cd0;
        const Case row{"glide", "Direct collocation (DCNLP)",
                       "sailplane 350 kgf (appendix B polar), C_D0 " + format_g(cd0) +
                           ", best glide at C_L,max 1.4, from 10 m at its trim speed, end speed held, final path "
                           "angle free, 24 segments"};
        VALIDATE_RELATIVE(row, "range [m]", sum.range,
                          ref(c.h0 * cl / cd, "energy bound h·C_L/C_D at C_L,max, end speed = start speed"), 1e-3);
    }
}

// The nonlinear 3-DOF glide of a point mass on constant coefficients: the drag only ever removes
// energy, and the glide settles on the angle whose tangent is −D/L.
TEST(GlideValidation, NonlinearGlideOfAPointMass) {
    const double cl = 0.8, cd = 0.04;
    flight::ZephrimParams params = optimisation::testing::point_mass_params();
    const double trim = std::sqrt(2.0 * params.mass * params.g / (params.rho * params.warea() * cl));
    params.vel0 = 1.15 * trim;
    aircraft::AircraftSpec airframe;
    optimisation::Nonlinear3DOFModel model(
        params, airframe, std::make_unique<optimisation::testing::ConstantPolarWing>(cl, cd, params.warea()), {}, false);
    optimisation::GlideSettings s;
    s.launch_height_m = 3000.0;
    s.max_time_s = 200.0;
    const optimisation::Nonlinear3DOFResult r = optimisation::simulate(model, s);
    double rise = -HUGE_VAL;
    const auto energy = [&](size_t i) { return r.altitude_m[i] + r.speed_mps[i] * r.speed_mps[i] / (2.0 * params.g); };
    for (size_t i = 1; i < r.time_s.size(); ++i) rise = std::max(rise, energy(i) - energy(i - 1));
    const Case c{"glide", "Nonlinear 3-DOF glide", "point mass, C_L 0.8, C_D 0.04, 15 % over trim speed, dt 0.02 s"};
    VALIDATE_AT_MOST(c, "largest rise of h + V²/2g per step [m]", rise, ref(0.0, "drag only removes energy"));
    const size_t n = r.x_m.size();
    const double path = std::atan2(r.altitude_m[n - 1] - r.altitude_m[n - 2], r.x_m[n - 1] - r.x_m[n - 2]);
    VALIDATE_ABSOLUTE(c, "path angle after 200 s [rad]", path, ref(-std::atan(cd / cl), "steady glide, tan γ = −D/L"),
                      1e-4);
}

// The touchdown of a short glide at the windows' coarse steps, against the
// same glide converged under step refinement (dt 0.001 s): the crossing of
// the touchdown height, not the first sample below it, is the distance.
TEST(GlideValidation, TouchdownOfAShortGlideUnderStepRefinement) {
    const double cl = 0.8, cd = 0.04;
    flight::ZephrimParams params = optimisation::testing::point_mass_params();
    params.vel0 = std::sqrt(2.0 * params.mass * params.g / (params.rho * params.warea() * cl));
    aircraft::AircraftSpec airframe;
    const auto fly = [&](double dt) {
        optimisation::Nonlinear3DOFModel model(
            params, airframe, std::make_unique<optimisation::testing::ConstantPolarWing>(cl, cd, params.warea()), {},
            false);
        optimisation::GlideSettings s;
        s.launch_height_m = 1.5;
        s.dt = dt;
        return optimisation::simulate(model, s);
    };
    const optimisation::Nonlinear3DOFResult fine = fly(0.001);
    for (const double dt : {0.2, 0.15, 0.1}) {
        const optimisation::Nonlinear3DOFResult r = fly(dt);
        const Case c{"glide", "Nonlinear 3-DOF glide",
                     "point mass from 1.5 m at trim speed, C_L 0.8, C_D 0.04, dt " + format_g(dt) + " s"};
        const char* const FINE = "convergence under refinement: the same glide at dt 0.001 s";
        VALIDATE_RELATIVE(c, "touchdown distance [m]", r.distance_m, ref(fine.distance_m, FINE), 0.005);
        VALIDATE_RELATIVE(c, "touchdown time [s]", r.duration_s, ref(fine.duration_s, FINE), 0.005);
    }
}

// The glide's ground effect: the share of the free-air induced angle left at
// height h, against an elliptic loading and its image 2h below it in the
// Trefftz plane (1500 cosine points; 0.516 and 0.710 at h/b 0.1 and 0.2,
// Wieselsberger's formula 0.515 and 0.709): the image's wash over the free
// wake's, Γ = Γ0 sin θ on y = −s cos θ shedding −dΓ, the free wake's wash
// Γ0/(2s) everywhere.
TEST(GlideValidation, GroundEffectOfTheNonlinearGlide) {
    const auto image_factor = [](double h_over_b) {
        constexpr int n = 1500;
        const double depth = 4.0 * h_over_b;  // 2h in semispans
        const double dt = M_PI / n;
        double image = 0.0, free = 0.0;
        for (int i = 0; i < n; ++i) {
            const double ti = (i + 0.5) * dt, y = -std::cos(ti);
            double w = 0.0;
            for (int j = 0; j < n; ++j) {
                const double tj = (j + 0.5) * dt, d = y + std::cos(tj);
                w += -std::cos(tj) * dt * d / (d * d + depth * depth);
            }
            const double load = std::sin(ti) * std::sin(ti) * dt;  // Γ·dy
            image += load * w / (2.0 * M_PI);
            free += load * 0.5;
        }
        return 1.0 + image / free;
    };
    const double span = 10.0;
    for (const double h_over_b : {0.1, 0.2, 0.5}) {
        const Case c{"glide", "Nonlinear 3-DOF glide", "ground effect at h/b " + format_g(h_over_b)};
        const std::string miss =
            h_over_b == 0.2 ? "the glide's factor is the fit 33(h/b)^1.5/(1 + 33(h/b)^1.5), 5.3 % above the image "
                              "here: it takes a quarter off the induced drag at h/b 0.2, where the image takes 29 %"
                            : "";
        VALIDATE_RELATIVE(c, "induced angle over that in free air",
                          optimisation::ground_effect_factor(h_over_b * span, span),
                          ref(image_factor(h_over_b), "elliptic loading and its image in the Trefftz plane"), 0.03,
                          miss);
    }
}

// The nonlinear glide of a point mass on constant coefficients (C_L 0.8, C_D 0.04) launched in
// trim from 50 m: it flies (h − h_touchdown)·L/D whatever its mass and the air's density, in
// (h − h_touchdown)/sink, the trim speed V = √(2mg/(ρS√(C_L² + C_D²))); a 1.5 kg model, the
// 95 kg glider and a 380 kg one, at sea level and at 3000 m.
TEST(GlideValidation, NonlinearGlideOfAPointMassAtAnyMassAndDensity) {
    const double cl = 0.8, cd = 0.04, height = 50.0;
    const aircraft::AircraftSpec airframe;
    struct Flown {
        double mass, rho;
        const char* air;
    };
    for (const Flown& f : {Flown{1.5, 1.225, "sea level"}, Flown{380.0, 1.225, "sea level"}, Flown{95.0, 0.9091, "3000 m"}}) {
        flight::ZephrimParams p = optimisation::testing::point_mass_params();
        p.mass = f.mass;
        p.rho = f.rho;
        const double trim = std::sqrt(2.0 * p.mass * p.g / (p.rho * p.warea() * std::hypot(cl, cd)));
        p.vel0 = trim;
        p.theta_deg0 = -std::atan(cd / cl) * 180.0 / M_PI;
        optimisation::Nonlinear3DOFModel model(
            p, airframe, std::make_unique<optimisation::testing::ConstantPolarWing>(cl, cd, p.warea()), {}, false);
        optimisation::GlideSettings s;
        s.launch_height_m = height;
        s.max_time_s = 1000.0;
        s.dt = 0.01;
        const optimisation::Nonlinear3DOFResult r = optimisation::simulate(model, s);
        const Case c{"glide", "Nonlinear 3-DOF glide",
                     "point mass " + format_g(f.mass) + " kg at " + f.air + ", C_L 0.8, C_D 0.04, in trim from 50 m, dt 0.01 s"};
        EXPECT_TRUE(r.touchdown);
        const double drop = height - optimisation::TOUCHDOWN_HEIGHT_M;
        VALIDATE_RELATIVE(c, "distance [m]", r.distance_m, ref(drop * cl / cd, "steady glide: (h − h_touchdown)·L/D"), 1e-6);
        VALIDATE_RELATIVE(c, "flight time [s]", r.duration_s,
                          ref(drop / (trim * std::sin(std::atan(cd / cl))), "(h − h_touchdown) / sink at the trim speed"),
                          1e-6);
    }
}

// The flight spec's best glide ratio, which the simulator shows and multiplies by the deck height
// for its still-air glide distance, against the best of its attached polar C_D0 + C_L²/(πAe) over
// C_L ≤ C_L,max: the two presets, whose optimum lies inside, and a slender draggy wing (aspect
// ratio 40, C_D0 0.12, the settings' largest) whose optimum √(C_D0πAe) = 3.7 lies beyond C_L,max.
TEST(GlideValidation, FlightSpecBestGlideRatio) {
    flight::GliderSpec slender;
    slender.aspect_ratio = 40.0;
    slender.cd0 = 0.12;
    const std::pair<const char*, flight::GliderSpec> specs[] = {
        {"default glider (aspect ratio 15, C_D0 0.022)", flight::glider_spec()},
        {"human-powered preset (aspect ratio 32, C_D0 0.016)", flight::human_powered_spec()},
        {"aspect ratio 40, C_D0 0.12, C_L,max 1.45", slender}};
    for (const auto& [what, spec] : specs) {
        // The largest C_L/C_D of the polar written out, by a golden-section search over
        // [0.01, C_L,max] (the ratio rises to √(C_D0/k) and falls beyond).
        const double k = 1.0 / (M_PI * spec.aspect_ratio * spec.oswald);
        const auto ratio = [&](double cl) { return cl / (spec.cd0 + k * cl * cl); };
        const Case c{"glide", "Flight spec best glide ratio", what};
        VALIDATE_RELATIVE(c, "L/D", spec.best_glide_ratio(),
                          ref(ratio(halvane::validation::golden_section_argmax(ratio, 0.01, spec.cl_max)),
                              "golden-section search of C_L/C_D over C_L ≤ C_L,max"),
                          1e-9);
    }
}

namespace {

// The lowest height of the path flown from a collocation result's lift-coefficient history (linear
// between its nodes, as the collocation's segment centres take it) from its first node, by RK4 of
// the study's point mass, [V, γ, x, h]: dV/dt = −D/m − g sin γ, dγ/dt = (L/m − g cos γ)/V,
// dx/dt = V cos γ, dh/dt = V sin γ, with C_D = CD0 + k(h)·C_L².
double lowest_flown_height(const optimisation::OptimizationResult& r, const scgra3::PaperGliderModel& model) {
    const auto cl_at = [&](double t) {
        const auto hi = std::upper_bound(r.t.begin() + 1, r.t.end() - 1, t);
        const size_t k = size_t(hi - r.t.begin());
        const double f = (t - r.t[k - 1]) / (r.t[k] - r.t[k - 1]);
        return r.CL[k - 1] + f * (r.CL[k] - r.CL[k - 1]);
    };
    using State = std::array<double, 4>;
    const auto rate = [&](double t, const State& y) {
        const double q = 0.5 * scgra3::RHO * y[0] * y[0] * scgra3::WING_AREA_M2, cl = cl_at(t);
        const double lift = q * cl, drag = q * (scgra3::CD0 + model.induced_k(y[3]) * cl * cl);
        return State{-drag / scgra3::MASS_KG - scgra3::G * std::sin(y[1]),
                     (lift / scgra3::MASS_KG - scgra3::G * std::cos(y[1])) / y[0], y[0] * std::cos(y[1]),
                     y[0] * std::sin(y[1])};
    };
    const auto step = [](const State& y, const State& k, double h) {
        State out;
        for (size_t i = 0; i < 4; ++i) out[i] = y[i] + h * k[i];
        return out;
    };
    constexpr int steps = 20000;
    const double dt = (r.t.back() - r.t.front()) / steps;
    State y{r.V[0], r.gamma[0], r.x[0], r.h[0]};
    double lowest = y[3];
    for (int n = 0; n < steps; ++n) {
        const double t = r.t.front() + n * dt;
        const State k1 = rate(t, y), k2 = rate(t + dt / 2, step(y, k1, dt / 2)), k3 = rate(t + dt / 2, step(y, k2, dt / 2)),
                    k4 = rate(t + dt, step(y, k3, dt));
        for (size_t i = 0; i < 4; ++i) y[i] += dt / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
        lowest = std::min(lowest, y[3]);
    }
    return lowest;
}

// The lowest height of the collocation's own path between its nodes: the cubic of Hermite–Simpson
// collocation through each segment's end heights and climb rates V sin γ.
double lowest_cubic_height(const optimisation::OptimizationResult& r) {
    double lowest = r.h.front();
    for (size_t i = 0; i + 1 < r.t.size(); ++i) {
        const double dt = r.t[i + 1] - r.t[i], ha = r.h[i], hb = r.h[i + 1];
        const double fa = r.V[i] * std::sin(r.gamma[i]), fb = r.V[i + 1] * std::sin(r.gamma[i + 1]);
        for (int k = 0; k <= 100; ++k) {
            const double u = k / 100.0, u2 = u * u, u3 = u2 * u;
            lowest = std::min(lowest, (2 * u3 - 3 * u2 + 1) * ha + (u3 - 2 * u2 + u) * dt * fa + (3 * u2 - 2 * u3) * hb +
                                          (u3 - u2) * dt * fb);
        }
    }
    return lowest;
}

}  // namespace

// In ground effect the optimum skims the ground, most interior nodes at h = 0, but the ground is
// held only at the nodes: the collocation's own cubic between them dips under it, and so does the
// path flown through the equations of motion from its lift-coefficient history, by less as the
// segments are refined.
TEST(GlideValidation, PaperCaseInGroundEffectFlownBetweenTheNodes) {
    const double ar = 20.0, v0 = 20.0;
    const scgra3::PaperGliderModel model{ar, true};
    const std::string nodes_only =
        "the ground bound h ≥ 0 is held at the nodes only, and the optimum skims the ground: between the nodes its "
        "path dips under it, less as the segments are refined";
    for (const int n_seg : {20, 40, 80}) {
        const optimisation::OptimizationResult r = scgra3::solve(ar, v0, true, n_seg);
        const Case c{"glide", "Direct collocation, 1996 study model",
                     "aspect ratio 20, V0 20 m/s, " + std::to_string(n_seg) + " segments, ground effect"};
        const auto ground = ref(0.0, "≥ 0 (the ground)");
        const std::string flown = "lowest height flown from the C_L history (RK4, 20000 steps) [m]";
        const std::string cubic = "lowest height of the Hermite–Simpson cubic between nodes [m]";
        if (!r.converged()) {
            validation::record_withheld(c, flown, ground, r.convergence.message());
            validation::record_withheld(c, cubic, ground, r.convergence.message());
            continue;
        }
        VALIDATE_AT_LEAST(c, flown, lowest_flown_height(r, model), ground, nodes_only);
        VALIDATE_AT_LEAST(c, cubic, lowest_cubic_height(r), ground, nodes_only);
    }
}
