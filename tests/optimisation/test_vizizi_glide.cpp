#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "optimisation/optimization_result.h"
#include "optimisation/vizizi_glide.h"

using namespace halvane::vizizi;

namespace {

GlideCase named(const char* name) {
    GlideCase c;
    c.name = name;
    return c;
}

}  // namespace

TEST(GlideReference, ConstantsPolarAndModel) {
    EXPECT_DOUBLE_EQ(drag_coefficient(0.5), 0.013315);
    EXPECT_DOUBLE_EQ(lift(1.0, 20.0), 352.5);
    EXPECT_NEAR(cl0_thermal(), 0.9924522346124354, 1e-15);
    const auto r = report();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_NEAR(r[4].second.first, 38.10703322657395, 1e-12);
    EXPECT_NEAR(CD0_EXACT, 0.007790783191852711, 1e-17);

    const GlideModel still;
    const Eigen::Array4d y(25.0, -0.05, 0.0, 5.0);
    const Eigen::Array4d base = still.derivative(y, 0.6);
    GlideModel rising;
    rising.updraft = 0.3;
    const Eigen::Array4d up = rising.derivative(y, 0.6);
    EXPECT_NEAR(up[3] - base[3], 0.3, 1e-15);
    EXPECT_EXACT(up[0], base[0]);
    GlideModel head;
    head.wind_x = -3.0;
    EXPECT_NEAR(head.derivative(y, 0.6)[2] - base[2], -3.0, 1e-12);
    GlideModel sheared;
    sheared.wind_shear = 0.1;
    EXPECT_EXACT(sheared.wind(-5), 0.0);
    EXPECT_NEAR(sheared.wind(20), 2.0, 1e-15);
    EXPECT_EXACT(sheared.shear(-5), 0.0);
    EXPECT_EXACT(sheared.shear(0), 0.1);
    sheared.h_shear_top = 10;
    EXPECT_NEAR(sheared.wind(20), 1.0, 1e-15);
    EXPECT_EXACT(sheared.shear(10), 0.0);
    EXPECT_TRUE(still.derivative(Eigen::Array4d(0.0, 0.0, 0.0, 1.0), 0.5).allFinite());
    // Level flight at the speed where lift equals the weight.
    EXPECT_NEAR(still.derivative(Eigen::Array4d(25.86, 0.0, 0.0, 5.0), 0.5937)[1], 0.0, 2e-3);
}

TEST(GlideReference, SpeedToFlyRows) {
    const AnalyticGlide still = analytic_range();
    EXPECT_NEAR(still.C_L, std::sqrt(CD0_PAPER / K_PAPER), 1e-6);
    EXPECT_NEAR(still.glide_ratio, 1.0 / (2.0 * std::sqrt(K_PAPER * CD0_PAPER)), 1e-9);
    EXPECT_NEAR(still.V, 25.864, 5e-4);
    EXPECT_NEAR(still.range, 381.07, 5e-3);
    EXPECT_NEAR(still.gamma_deg, -1.503, 5e-4);
    const std::vector<std::tuple<double, double, double, double>> rows = {
        // wind, updraft, C_L*, range
        {-3.0, 0.0, 0.557, 337.6}, {-6.0, 0.0, 0.517, 295.7}, {3.0, 0.0, 0.626, 425.9},
        {6.0, 0.0, 0.655, 471.6},  {0.0, -0.5, 0.435, 226.9}, {0.0, 0.3, 0.7605, 718.3}};
    for (const auto& [wind, updraft, cl, range] : rows) {
        const AnalyticGlide g = analytic_range(10.0, wind, updraft);
        EXPECT_NEAR(g.C_L, cl, 1e-3) << wind << " " << updraft;
        EXPECT_NEAR(g.range, range, 0.05) << wind << " " << updraft;
    }
    EXPECT_NEAR(analytic_range(10.0, 0, 0, CL_MIN, 0.45).glide_ratio, 36.69, 5e-3);
    EXPECT_NEAR(stall_speed(), 16.84, 5e-3);
    EXPECT_TRUE(std::isinf(ground_glide_ratio(0.6, 0.0, 1.0)));
}

TEST(GlideReference, CaseProblemAndSteadyGlide) {
    const GlideCase c = make_case(named("base"));
    // The trimmed glide at the best C_L (0.5937, γ −1.5032°): √(2W cos γ/(ρS C_L)), the
    // level-flight 25.864 m/s times √cos γ.
    EXPECT_NEAR(*c.V0, 25.864 * std::sqrt(std::cos(1.5032 * std::numbers::pi / 180.0)), 5e-4);
    EXPECT_NEAR(*c.gamma0_deg, -1.5032, 5e-4);
    EXPECT_NEAR(c.ref.duration, 14.734, 5e-4);
    EXPECT_NEAR(c.v_stall(), 16.843, 5e-4);
    const OCP ocp = c.to_ocp();
    EXPECT_NEAR(ocp.x_bounds->first[0], 16.001, 5e-4);
    EXPECT_EXACT(ocp.x_bounds->second[3], 100.0);
    EXPECT_NEAR(ocp.tf_bounds.second, 294.67, 5e-3);
    EXPECT_DOUBLE_EQ(ocp.mayer((Vector(4) << 20, 0, 381.07, 0).finished()), -381.07);
    EXPECT_EXACT(ocp.xf->coeff(0), *c.V0);

    const SteadyGlide s = steady_glide(c);
    EXPECT_NEAR(s.range, 10.0 * c.ref.C_L / drag_coefficient(c.ref.C_L), 1e-6);
    GlideCase head = named("head");
    head.wind_x = -3.0;
    EXPECT_LT(steady_glide(make_case(head), c.ref.C_L).range, s.range);

    // Refusals.
    GlideCase odd = named("odd");
    odd.Vf = std::string("fast");
    EXPECT_THROW(make_case(odd).to_ocp(), halvane::InvalidValue);
    GlideCase lifted = named("lift");
    lifted.updraft = 1.0;
    EXPECT_THROW(make_case(lifted), halvane::InvalidValue);
    EXPECT_THROW(solve(c, 10, "gauss"), halvane::InvalidValue);
    OCP bad = ocp;
    bad.x_bounds->first = Vector::Zero(3);
    EXPECT_THROW(Transcription(bad, 4, "dcnlp").variable_bounds(), halvane::InvalidValue);
}

TEST(GlideReference, SteadyGlideFromAGreatHeightEndsOnTheGround) {
    // In still air a glide at the best glide ratio flies h0 (L/D)max = h0 / (2 sqrt(K C_D0)) in
    // h0 / sink, the sink being about V C_D / C_L at V = sqrt(2 W / (rho S C_L)); from 1000 m
    // that is 38.1 km in about 1470 s, longer than the first 1000 s of the integration.
    GlideCase high = named("high");
    high.h0 = 1000.0;
    const GlideCase c = make_case(high);
    const double cl = std::sqrt(CD0_PAPER / K_PAPER);
    const double ld_max = 1.0 / (2.0 * std::sqrt(K_PAPER * CD0_PAPER));
    const double v = std::sqrt(2.0 * WEIGHT / (RHO * WING_AREA * cl));
    const SteadyGlide s = steady_glide(c, cl);
    EXPECT_NEAR(s.range, 1000.0 * ld_max, 1e-3 * 1000.0 * ld_max);
    EXPECT_NEAR(s.glide_ratio, ld_max, 1e-3 * ld_max);
    EXPECT_NEAR(s.tf, 1000.0 / (v / ld_max), 0.01 * 1000.0 / (v / ld_max));
}

// A steady glide in still air flies h·C_L/C_D from any height, whatever its speed: it starts
// in trim, tan γ = −C_D/C_L and V = sqrt(2 W cos γ / (ρ S C_L)), and keeps that speed and angle
// down to the ground, in h / (V sin|γ|).
TEST(GlideReference, SteadyGlideFliesTheClosedFormFromAnyHeight) {
    for (const double cl : {0.4, std::sqrt(CD0_PAPER / K_PAPER), 1.2}) {
        const double cd = drag_coefficient(cl);
        const double gamma = std::atan(cd / cl);
        const double v = std::sqrt(2.0 * WEIGHT * std::cos(gamma) / (RHO * WING_AREA * cl));
        for (const double h : {1.0, 10.0, 1000.0}) {
            GlideCase fields = named("steady");
            fields.h0 = h;
            const SteadyGlide s = steady_glide(make_case(fields), cl);
            EXPECT_NEAR(s.range, h * cl / cd, 1e-7 * h * cl / cd) << "C_L " << cl << ", h " << h;
            EXPECT_NEAR(s.tf, h / (v * std::sin(gamma)), 1e-7 * h / (v * std::sin(gamma))) << cl << ", " << h;
            EXPECT_NEAR(s.V0, v, 1e-12 * v) << cl << ", " << h;
            EXPECT_NEAR(s.V_end, v, 1e-7 * v) << cl << ", " << h;
        }
    }
}

// A steady glide holds its lift coefficient from trim to the ground: below zero there is no trim
// (the polar's C_L floor started it at 6·10⁵ m/s and returned 41 m in 0.1 ms), and above the
// wing's C_L,max no wing holds it (C_L 5 on a wing of C_L,max 1.4 "flew" 89 m).
TEST(GlideReference, SteadyGlideOnlyAtALiftCoefficientTheWingHolds) {
    const GlideCase c = make_case(named("held"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double cl : {-0.5, nan, 2.0, 5.0}) {
        try {
            (void)steady_glide(c, cl);
            ADD_FAILURE() << "C_L " << cl << ": flown";
        } catch (const halvane::InvalidValue& e) {
            EXPECT_FALSE(halvane::contains_japanese(halvane::english_form(e.what()))) << halvane::english_form(e.what());
        }
    }
    // C_L,max itself is a glide: h·C_L/C_D.
    const double cd = drag_coefficient(c.cl_max);
    EXPECT_NEAR(steady_glide(c, c.cl_max).range, c.h0 * c.cl_max / cd, 1e-7 * c.h0 * c.cl_max / cd);
}

// The filled-in start is the steady glide at the speed-to-fly C_L in the air
// (tan γ = −C_D/C_L, V and γ at rest), whatever the wind or the rising air;
// only the path over the ground changes with them. A polar of much drag
// glides steeply (C_D0 0.3: at C_L,max, 13.8°), where the level-flight speed
// starts 1.5 % fast and the glide pulls up at 0.06 rad/s.
TEST(GlideReference, StartIsTheSteadyGlideInAnyAir) {
    const struct {
        double wind_x, updraft, cd0;
    } rows[] = {{0.0, 0.0, CD0_PAPER}, {-6.0, 0.0, CD0_PAPER}, {6.0, 0.0, CD0_PAPER}, {0.0, 0.3, CD0_PAPER},
                {0.0, -0.5, CD0_PAPER}, {-3.0, 0.2, CD0_PAPER}, {0.0, 0.0, 0.1}, {0.0, 0.0, 0.3}, {-3.0, 0.0, 0.3}};
    for (const auto& row : rows) {
        GlideCase fields = named("air");
        fields.wind_x = row.wind_x;
        fields.updraft = row.updraft;
        fields.cd0 = row.cd0;
        const GlideCase c = make_case(fields);
        const double gamma = *c.gamma0_deg * std::numbers::pi / 180.0;
        const double cd = drag_coefficient(c.ref.C_L, c.cd0, c.k);
        EXPECT_NEAR(std::tan(gamma), -cd / c.ref.C_L, 1e-12) << row.wind_x << " " << row.updraft << " " << row.cd0;
        // The trim: lift W cos γ at the speed, drag W sin γ.
        EXPECT_NEAR(lift(c.ref.C_L, *c.V0, c.rho, c.wing_area), c.weight * std::cos(gamma), 1e-10 * c.weight)
            << row.wind_x << " " << row.updraft << " " << row.cd0;
        const Eigen::Array4d rate = c.model.derivative(Eigen::Array4d(*c.V0, gamma, 0.0, c.h0), c.ref.C_L);
        EXPECT_NEAR(rate[0], 0.0, 1e-10) << row.wind_x << " " << row.updraft << " " << row.cd0;
        EXPECT_NEAR(rate[1], 0.0, 1e-10) << row.wind_x << " " << row.updraft << " " << row.cd0;
        EXPECT_NEAR(rate[3], *c.V0 * std::sin(gamma) + row.updraft, 1e-12);
    }
}

// Launched at its trimmed best glide and landing on its glide line at the same speed, the glide
// of least transient is the steady one: h·C_L/C_D at the polar's best C_L within C_L,max, however
// steep. Started at the level-flight speed, the 13.8° glide had to bleed 1.5 % of surplus speed on
// a C_L below its best and came 2.1 % short (39.93 m of 40.78 m), converged.
TEST(GlideOptimum, ASteepGlideFromItsTrimIsTheSteadyGlide) {
    for (const double cd0 : {0.1, 0.3, 1.0, 3.0}) {
        GlideCase fields = named("steep");
        fields.cd0 = cd0;
        fields.hold_gamma_f = true;
        const GlideCase c = make_case(fields);
        const double cl = c.cl_max;  // √(C_D0/K) lies past it
        ASSERT_GT(std::sqrt(cd0 / c.k), cl);
        const double closed_form = c.h0 * cl / drag_coefficient(cl, cd0, c.k);
        const GlideSolve solved = solve(c, 24, "dcnlp", true, 1, 400);
        ASSERT_TRUE(solved.best);
        EXPECT_TRUE(solved.best->success) << cd0 << ": " << solved.best->convergence.message();
        const GlideSummary s = summarize(*solved.best, *solved.tr, c);
        EXPECT_NEAR(s.range, closed_form, 1e-5 * closed_form) << cd0;
        EXPECT_NEAR(s.CL_mean, cl, 1e-5) << cd0;
    }
}

namespace {

// The steady glide trimmed at the case's C_L (its reference's, within C_L,max) as the programme's
// vector: V and γ constant at the trim, x and h linear, landing after h / (V sin|γ|).
Vector steady_glide_vector(const Transcription& tr, const GlideCase& c, double cl) {
    const double cd = drag_coefficient(cl, c.cd0, c.k), gamma = std::atan(cd / cl);
    const double V = std::sqrt(2.0 * c.weight * std::cos(gamma) / (c.rho * c.wing_area * cl));
    Pieces p;
    p.X = Array(tr.n_seg + 1, 4);
    for (int i = 0; i <= tr.n_seg; ++i) {
        const double s = static_cast<double>(i) / tr.n_seg;
        p.X.row(i) << V, -gamma, c.h0 * cl / cd * s, c.h0 * (1.0 - s);
    }
    p.U = Array::Constant(tr.n_seg + 1, 1, cl);
    p.TF = c.h0 / (V * std::sin(gamma));
    return tr.pack(p);
}

}  // namespace

// The quasi-steady trial holds V0 and γ0 all the way, so it lands after h0 / (V0 sin|γ0|); at the
// nominal time (the theory's level-flight sink, 1/cos^1.5 γ of the glide's) it missed its own path
// by defects of 7 at C_D0 1 and 40 at C_D0 3, and on the C_L bound SLSQP could not close them.
// From the trimmed start in still air the trial is the steady glide itself.
TEST(GlideOptimum, TheTrialGlideFliesItsOwnPath) {
    for (const double cd0 : {CD0_PAPER, 0.3, 1.0, 3.0}) {
        GlideCase fields = named("trial");
        fields.cd0 = cd0;
        const GlideCase c = make_case(fields);
        const std::unique_ptr<OCP> ocp = std::make_unique<OCP>(c.to_ocp());
        const Transcription tr(*ocp, 16, "dcnlp", true);
        const Vector z = initial_guess(tr, c);
        const double gamma = *c.gamma0_deg * std::numbers::pi / 180.0;
        EXPECT_NEAR(tr.tf_of(z), c.h0 / (-*c.V0 * std::sin(gamma)), 1e-9 * tr.tf_of(z)) << cd0;
        EXPECT_LT(tr.defects(z).abs().maxCoeff(), 1e-9) << cd0;
    }
}

// Past C_D0 0.05 the reference glider's best C_L lies beyond C_L,max, and the longest glide holds
// C_L on its bound at every node: a corner of the programme where more constraints are active than
// there are unknowns (with the end speed and path angle held, the pinned glide meets both of
// itself). SLSQP gave up there although it stood at the optimum ("more than iter SQP iterations"
// at C_D0 0.7 and up, round-off at some segment counts below), even when started from it. Such a
// stop at a feasible point meeting the first-order conditions is converged; one short of an optimum
// (the steady glide at C_L 1.2 where 0.95 is best) or off the constraints (a millimetre above the
// ground at the end) stays as the minimiser left it.
TEST(GlideOptimum, AGlideOnItsLiftBoundIsConvergedAtItsOptimum) {
    for (const double cd0 : {0.8, 1.0, 2.0, 3.0}) {
        for (const int n_seg : {12, 24}) {
            GlideCase fields = named("corner");
            fields.cd0 = cd0;
            fields.hold_gamma_f = true;
            const GlideCase c = make_case(fields);
            const std::unique_ptr<OCP> ocp = std::make_unique<OCP>(c.to_ocp());
            const Transcription tr(*ocp, n_seg, "dcnlp", true);
            const Vector optimum = steady_glide_vector(tr, c, c.cl_max);
            TranscriptionResult res = tr.solve(optimum, "SLSQP", 400, 1e-12);
            judge_short_stop(res, tr);
            EXPECT_TRUE(res.success) << cd0 << ", N " << n_seg << ": " << res.convergence.message();
            const double closed_form = c.h0 * c.cl_max / drag_coefficient(c.cl_max, cd0, c.k);
            EXPECT_NEAR(res.solution.X(n_seg, 2), closed_form, 1e-9 * closed_form) << cd0 << ", N " << n_seg;
        }
    }
    // The window's case, its final path angle free, from the trial: at C_D0 0.2 on 8 segments SLSQP
    // stops by round-off at the steady glide, whose multipliers a least-squares fit had one bound's
    // of negative (first-order residual 5e-5 where the bounds balance the gradient exactly); at
    // 1 and 2 it gave up on the way.
    for (const auto& [cd0, n_seg] : {std::pair{0.2, 8}, std::pair{1.0, 24}, std::pair{2.0, 16}}) {
        GlideCase fields = named("window");
        fields.cd0 = cd0;
        const GlideCase c = make_case(fields);
        const GlideSolve s = solve(c, n_seg, "dcnlp", true, 1, 180);
        ASSERT_TRUE(s.best);
        EXPECT_TRUE(s.best->success && s.best->max_defect < 1e-6) << cd0 << ", N " << n_seg << ": "
                                                                 << s.best->convergence.message();
        const double closed_form = c.h0 * c.cl_max / drag_coefficient(c.cl_max, cd0, c.k);
        EXPECT_NEAR(summarize(*s.best, *s.tr, c).range, closed_form, 1e-6 * closed_form) << cd0 << ", N " << n_seg;
    }
    // The judgement alone, on records of a stop at a feasible point.
    GlideCase fields = named("judged");
    fields.cd0 = 0.02;  // best C_L 0.95, inside the bounds
    fields.V0 = glide_speed(1.2) * std::sqrt(std::cos(std::atan(drag_coefficient(1.2, 0.02) / 1.2)));
    fields.gamma0_deg = -std::atan(drag_coefficient(1.2, 0.02) / 1.2) * 180.0 / std::numbers::pi;
    fields.Vf = std::string("free");
    const GlideCase c = make_case(fields);
    GlideCase at_best = named("judged at best");
    at_best.cd0 = 0.02;
    at_best.hold_gamma_f = true;
    const GlideCase best = make_case(at_best);
    const std::unique_ptr<OCP> ocp = std::make_unique<OCP>(c.to_ocp()), best_ocp = std::make_unique<OCP>(best.to_ocp());
    const Transcription short_of_it(*ocp, 12, "dcnlp", true), optimal(*best_ocp, 12, "dcnlp", true);
    Vector above = steady_glide_vector(optimal, best, best.ref.C_L);
    above[12 * 4 + 3] += 1e-3;  // h at the last node
    const struct {
        const Transcription* tr;
        Vector z;
        bool feasible, converged;
        const char* what;
    } rows[] = {
        {&optimal, steady_glide_vector(optimal, best, best.ref.C_L), true, true, "at the optimum"},
        {&short_of_it, steady_glide_vector(short_of_it, c, 1.2), true, false, "short of the optimum"},
        {&optimal, above, false, false, "off the constraints"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.tr->equality(row.z).abs().maxCoeff() < 1e-8, row.feasible) << row.what;
        TranscriptionResult res;
        res.x = row.z;
        res.stopped_short = true;
        res.convergence = halvane::ConvergenceRecord(halvane::SolverControl{400, 1e-8});
        res.convergence.add(row.tr->equality(row.z).abs().maxCoeff());
        res.convergence.mark_not_converged("丸め誤差のため停止しました");
        judge_short_stop(res, *row.tr);
        EXPECT_EQ(res.success, row.converged) << row.what;
        EXPECT_EQ(res.convergence.converged(), row.converged) << row.what;
    }
}

// A stop after the first accepted step of the collocation keeps the iterate SLSQP accepted when
// the stop was heard: the path of iteration k + 1 after k reports, marked stopped and not converged,
// its constraint violation the record's last residual; a stop at the start keeps the start.
TEST(GlideOptimum, AStopKeepsTheIterateItStoppedAt) {
    const GlideCase c = make_case(named("stopped"));
    for (const int stop_after : {1, 3}) {
        std::vector<int> reports;
        const auto stop = [&] { return static_cast<int>(reports.size()) >= stop_after; };
        const auto progress = [&](int iteration, int) { reports.push_back(iteration); };
        const GlideSolve s = solve(c, 12, "dcnlp", true, 1, 180, 1e-8, stop, progress);
        ASSERT_TRUE(s.best);
        const TranscriptionResult& r = *s.best;
        EXPECT_EQ(static_cast<int>(reports.size()), stop_after);
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.stopped_short);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.convergence.reason(), STOPPED_REASON);
        EXPECT_EQ(r.nit, stop_after + 1);
        ASSERT_EQ(r.solution.X.rows(), 13);
        EXPECT_NEAR(r.solution.X(0, 3), c.h0, 1e-12 * c.h0);
        const Vector eq = s.tr->equality(r.x), in = s.tr->inequality(r.x);
        const double violation = std::max(eq.abs().maxCoeff(), in.size() > 0 ? -in.minCoeff() : 0.0);
        EXPECT_DOUBLE_EQ(r.convergence.last_residual(), violation);
    }
    // Before SLSQP's first accepted step the iterate is the start, the initial guess the
    // collocation is built from (within the bounds the minimiser takes it in): iteration 0, marked
    // stopped, its violation the guess's (it ended with Cancelled and no path). The trial is the
    // trimmed steady glide, which the equations of motion fly: its defects vanish.
    std::vector<int> reports;
    const GlideSolve at_start = solve(c, 12, "dcnlp", true, 1, 180, 1e-8, [] { return true; },
                                      [&](int iteration, int) { reports.push_back(iteration); });
    ASSERT_TRUE(at_start.best);
    const TranscriptionResult& r = *at_start.best;
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.stopped_at_start());
    EXPECT_EQ(r.nit, 0);
    EXPECT_FALSE(r.stopped_short);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.convergence.reason(), STOPPED_REASON);
    const Vector guess = initial_guess(*at_start.tr, c);
    const auto bounds = at_start.tr->variable_bounds();
    ASSERT_EQ(r.x.size(), guess.size());
    for (Eigen::Index i = 0; i < guess.size(); ++i) {
        const auto [lo, up] = bounds[static_cast<size_t>(i)];
        const double start = std::clamp(guess[i], lo, up);
        EXPECT_NEAR(r.x[i], start, 1e-12 * std::max(1.0, std::fabs(start))) << i;
    }
    const Vector eq = at_start.tr->equality(r.x), in = at_start.tr->inequality(r.x);
    const double violation = std::max(eq.abs().maxCoeff(), in.size() > 0 ? -in.minCoeff() : 0.0);
    EXPECT_DOUBLE_EQ(r.convergence.last_residual(), violation);
    EXPECT_LE(violation, r.convergence.control().tolerance);
    // Its path is the guess's straight glide from the start to the ground at the reference's ratio.
    const GlideSummary path = summarize(r, *at_start.tr, c);
    ASSERT_EQ(path.h.size(), 13);
    EXPECT_NEAR(path.h[0], c.h0, 1e-12 * c.h0);
    EXPECT_NEAR(path.h[12], 0.0, 1e-9);
    EXPECT_NEAR(path.range, c.ref.glide_ratio * c.h0, 1e-9 * c.ref.glide_ratio * c.h0);
    EXPECT_NEAR(path.V[6], *c.V0, 1e-12 * *c.V0);
}

// The first-order check of a stop short of settling differences every variable twice and fits
// multipliers over every active constraint: 0.04 s on 24 segments, 1.2 s on 120 under the
// sanitisers, after the minimiser has ended. It asks for the stop before each variable's
// differences and each step of the fit, and a stop ends it there; judge_short_stop then leaves
// the attempt unjudged, marked stopped, and so does the solve whose stop is heard only there.
TEST(GlideOptimum, TheFirstOrderCheckListensForTheStop) {
    GlideCase fields = named("corner");
    fields.cd0 = 1.0;
    fields.hold_gamma_f = true;
    const GlideCase c = make_case(fields);
    const std::unique_ptr<OCP> ocp = std::make_unique<OCP>(c.to_ocp());
    const Transcription tr(*ocp, 24, "dcnlp", true);
    const Vector optimum = steady_glide_vector(tr, c, c.cl_max);
    const int n = static_cast<int>(tr.n_var);
    int asks = 0;
    EXPECT_LE(halvane::optimisation::first_order_residual(tr, optimum, [&] { return ++asks < 0; }),
              GLIDE_FIRST_ORDER_TOLERANCE);
    EXPECT_GE(asks, 2 * n);
    for (const int allowed : {0, n, 2 * n}) {
        int asked = 0;
        EXPECT_THROW(halvane::optimisation::first_order_residual(tr, optimum, [&] { return ++asked > allowed; }),
                     halvane::Cancelled);
        EXPECT_EQ(asked, allowed + 1);
    }
    TranscriptionResult res = tr.solve(optimum, "SLSQP", 400, 1e-12);
    ASSERT_TRUE(res.stopped_short);
    TranscriptionResult stopped = res;
    judge_short_stop(stopped, tr, [] { return true; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.success);
    EXPECT_EQ(stopped.convergence.reason(), res.convergence.reason());
    judge_short_stop(res, tr);
    EXPECT_TRUE(res.success) << res.convergence.message();

    // The window's case from the trial, which SLSQP stops on by round-off and the check finds
    // converged (AGlideOnItsLiftBoundIsConvergedAtItsOptimum): a stop asked for after the attempt's
    // last report is heard by the check alone.
    GlideCase window = named("window");
    window.cd0 = 0.2;
    const GlideCase w = make_case(window);
    std::vector<int> reports;
    const auto progress = [&](int iteration, int) { reports.push_back(iteration); };
    const GlideSolve whole = solve(w, 8, "dcnlp", true, 1, 180, 1e-8, {}, progress);
    ASSERT_TRUE(whole.best && whole.best->success);
    ASSERT_TRUE(whole.best->stopped_short) << whole.best->message;
    const size_t all = reports.size();
    reports.clear();
    int asked_after = 0;
    const auto stop = [&] { return reports.size() >= all && ++asked_after > 0; };
    const GlideSolve cut = solve(w, 8, "dcnlp", true, 1, 180, 1e-8, stop, progress);
    ASSERT_TRUE(cut.best);
    EXPECT_EQ(reports.size(), all);
    EXPECT_EQ(asked_after, 1);
    EXPECT_TRUE(cut.best->stopped);
    EXPECT_FALSE(cut.best->success);
    EXPECT_EQ(cut.best->nit, whole.best->nit);
}

TEST(GlideReference, EnergyIsKeptWithoutDrag) {
    GlideCase c = make_case(named("clean"));
    c.model.cd0 = 0.0;
    c.model.k = 0.0;
    const Column t = (Column(2) << 0.0, 10.0).finished();
    const Column cl = (Column(2) << 0.5, 0.9).finished();
    const Eigen::Array4d y0(20.0, 0.1, 0.0, 10.0);
    const double e0 = c.model.energy_height(y0);
    const Verification v = verify(t, cl, c, y0);
    EXPECT_TRUE(v.ok);
    EXPECT_NEAR(v.h + v.V * v.V / (2 * c.model.g), e0, 1e-9);
    const GlideCase draggy = make_case(named("drag"));
    const Verification w = verify(t, cl, draggy, y0);
    EXPECT_LT(w.h + w.V * w.V / (2 * draggy.model.g), e0 - 0.1);
    EXPECT_GE(v.h_max, 10.0);
}

// The re-integration of a steady glide at its best C_L over its quasi-steady flight time. The
// 350 kgf reference glider lands at the closed-form range; one of half a gram-force on the same
// 14.1 m² glides at some 3 cm/s through nearly a million phugoid periods, and its
// re-integration gives up as unverified instead of stepping on (at 1e-6 kgf it kept the glide
// optimisation's worker, and a stop asked of it, waiting for hours).
TEST(GlideReference, AGlideTooLongToReintegrateIsNotVerified) {
    for (const double weight : {350.0, 0.0005}) {
        GlideCase fields = named("steady");
        fields.weight = weight;
        const GlideCase c = make_case(fields);
        const Column t = (Column(2) << 0.0, c.ref.duration).finished();
        const Column cl = Column::Constant(2, c.ref.C_L);
        const Verification v = verify(t, cl, c);
        if (weight > 1.0) {
            EXPECT_TRUE(v.ok);
            EXPECT_NEAR(v.x, c.ref.range, 0.01 * c.ref.range);
        } else {
            EXPECT_FALSE(v.ok) << "x " << v.x << " m of " << c.ref.range << " m";
        }
    }
}

TEST(GlideOptimum, StillAirCaseAndWindOrdering) {
    const std::vector<GlideCase> cases = examples();
    ASSERT_EQ(cases.size(), 10u);
    EXPECT_EQ(cases[9].name, "10 終端速度自由");
    const auto solved = solve(cases[0], 30);
    ASSERT_TRUE(solved.best);
    const GlideSummary s = summarize(*solved.best, *solved.tr, cases[0]);
    // A feasible optimum at least as long as the quasi-steady glide, and a
    // real trajectory of the model: the re-integration with the optimal C_L
    // history lands where the collocation solution does.
    EXPECT_LT(s.max_defect, 1e-6);
    EXPECT_GT(s.range, 381.0);
    EXPECT_NEAR(s.verify.x, s.range, 0.005 * s.range);
    EXPECT_NEAR(s.verify.h, 0.0, 0.05);
    EXPECT_LE(s.CL_min, s.CL_mean);
    EXPECT_LE(s.CL_mean, s.CL_max);
    EXPECT_DOUBLE_EQ(s.tf, s.t[s.t.size() - 1]);

    // Head winds shorten and tail winds lengthen the glide.
    double ranges[3];
    const int order[3] = {1, 0, 3};
    for (int i = 0; i < 3; ++i) {
        const auto r = solve(cases[static_cast<size_t>(order[i])], 20, "dcnlp", true, 2);
        ranges[i] = summarize(*r.best, *r.tr, cases[static_cast<size_t>(order[i])]).range;
    }
    EXPECT_LT(ranges[0], ranges[1]);
    EXPECT_LT(ranges[1], ranges[2]);
}

// Segments too coarse for the phugoid: from 30 m at 14 m/s into a 3 m/s head wind on 20 segments
// of some 3.5 s (the phugoid's period some 5 s) the programme's optimum zig-zags from node to
// node and is solved to a vanishing defect, but its C_L history flown through the equations of
// motion ends far from where the path ends, and the check says so. On 40 segments the same glide
// is flown where it is drawn.
TEST(GlideOptimum, APathTheEquationsDoNotFlyIsNamed) {
    GlideCase fields = named("coarse");
    fields.wing_area = 14.1;
    fields.weight = 95.0;
    fields.rho = 1.225 / 9.80665;
    fields.cd0 = 0.022;
    fields.k = 1.0 / (std::numbers::pi * 16.0 * 0.9);
    fields.cl_min = 0.15;
    fields.cl_max = 1.45;
    fields.h0 = 30.0;
    fields.wind_x = -3.0;
    fields.V0 = 14.0;
    fields.hold_gamma_f = true;
    GlideCase c = make_case(fields);
    c.Vf = c.ref.V;
    const auto coarse = solve(c, 20, "dcnlp", true, 1, 800);
    ASSERT_TRUE(coarse.best);
    EXPECT_TRUE(coarse.best->success);
    EXPECT_LT(coarse.best->max_defect, 1e-6);
    const auto why = unflown_path(summarize(*coarse.best, *coarse.tr, c), 20);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("N = 20 "), std::string::npos) << *why;

    const auto fine = solve(c, 40, "dcnlp", true, 1, 800);
    ASSERT_TRUE(fine.best && fine.best->success);
    const auto flown = unflown_path(summarize(*fine.best, *fine.tr, c), 40);
    EXPECT_FALSE(flown) << *flown;
}

// A slow wing (25 m², aspect ratio 30, 110 kgf, some 7.8 m/s) from 10 m, landing on the glide line
// at its start speed and path angle: no path goes farther than h·(L/D)max (364.05 m at C_D0
// 0.016). On 16 segments of some 2.9 s the programme's zig-zag reaches 365.02 m at a vanishing
// defect (343.95 m against 343.23 m at C_D0 0.018 on 20); its C_L history flown through the
// equations of motion ends only 0.6 m from the drawn end, but 0.59 m up on a slope of 1 in 18,
// some 10 m of range short of the ground, and 0.9 m/s slow. Whatever the minimiser reaches, a path
// the check lets pass stays within the bound; on 36 segments the optimum is the steady glide.
TEST(GlideOptimum, NoFlownPathBeatsTheEnergyBound) {
    for (const auto& [cd0, n_seg] : {std::pair{0.016, 16}, std::pair{0.018, 20}, std::pair{0.016, 36}}) {
        GlideCase fields = named("slow wing");
        fields.wing_area = 25.0;
        fields.weight = 110.0;
        fields.rho = 1.225 / 9.80665;
        fields.g = 9.80665;
        fields.cd0 = cd0;
        fields.k = 1.0 / (std::numbers::pi * 30.0 * 0.9);
        fields.cl_min = 0.15;
        fields.cl_max = 1.4;
        fields.hold_gamma_f = true;
        const GlideCase c = make_case(fields);
        const double bound = c.h0 / (2.0 * std::sqrt(c.cd0 * c.k));
        ASSERT_NEAR(c.ref.range, bound, 1e-6 * bound);
        const auto solved = solve(c, n_seg, "dcnlp", true, 1, 2000);
        ASSERT_TRUE(solved.best);
        const GlideSummary drawn = summarize(*solved.best, *solved.tr, c);
        const auto why = unflown_path(drawn, n_seg);
        if (solved.best->success && drawn.range > bound * (1.0 + 1e-6)) {
            ASSERT_TRUE(why) << cd0 << ", N " << n_seg << ": " << drawn.range << " m";
            EXPECT_NE(why->find("N = " + std::to_string(n_seg) + " "), std::string::npos) << *why;
        }
        if (n_seg == 36) {
            EXPECT_TRUE(solved.best->success);
            EXPECT_NEAR(drawn.range, bound, 1e-5 * bound);
            EXPECT_FALSE(why) << *why;
        }
    }
}

// Cases that cannot be flown: no lift at all (the stall speed is unbounded, so the speed's lower
// bound lies above its upper one) and a C_L range whose least value exceeds its largest. Each is
// refused or solved as not converged, never a crash nor a distance claimed as a success.
TEST(GlideOptimum, UnflyableCasesAreNeverSuccesses) {
    struct Row {
        const char* what;
        double cl_min, cl_max;
    };
    for (const Row& row : {Row{"no lift", 0.0, 0.0}, Row{"least C_L above the largest", 1.0, 0.5}}) {
        GlideCase c = named(row.what);
        c.cl_min = row.cl_min;
        c.cl_max = row.cl_max;
        try {
            const GlideCase finished = make_case(c);
            const auto solved = solve(finished, 8, "dcnlp", true, 1, 50);
            ASSERT_TRUE(solved.best) << row.what;
            EXPECT_FALSE(solved.best->success) << row.what;
            EXPECT_FALSE(solved.best->convergence.converged()) << row.what;
        } catch (const halvane::InvalidValue&) {
            // refused before solving: as good
        }
    }
}

// A case whose height, air or aircraft figure is not a finite number (or not positive where it
// divides) is refused when it is made: a NaN wind or height was taken, and its reference range
// and every later figure came out NaN; a C_L bound that was no number never came back from the
// speed-to-fly search.
TEST(GlideOptimum, NonFiniteFieldsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        void (*set)(GlideCase&, double);
        double value;
    };
    const Row rows[] = {
        {"h0 NaN", [](GlideCase& c, double v) { c.h0 = v; }, nan},
        {"h0 0", [](GlideCase& c, double v) { c.h0 = v; }, 0.0},
        {"h0 inf", [](GlideCase& c, double v) { c.h0 = v; }, inf},
        {"wind NaN", [](GlideCase& c, double v) { c.wind_x = v; }, nan},
        {"wind -inf", [](GlideCase& c, double v) { c.wind_x = v; }, -inf},
        {"shear NaN", [](GlideCase& c, double v) { c.wind_shear = v; }, nan},
        {"updraft -inf", [](GlideCase& c, double v) { c.updraft = v; }, -inf},
        {"weight inf", [](GlideCase& c, double v) { c.weight = v; }, inf},
        {"weight 0", [](GlideCase& c, double v) { c.weight = v; }, 0.0},
        {"rho NaN", [](GlideCase& c, double v) { c.rho = v; }, nan},
        {"area -1", [](GlideCase& c, double v) { c.wing_area = v; }, -1.0},
        {"cd0 NaN", [](GlideCase& c, double v) { c.cd0 = v; }, nan},
        {"k -0.01", [](GlideCase& c, double v) { c.k = v; }, -0.01},
        {"cl_max NaN", [](GlideCase& c, double v) { c.cl_max = v; }, nan},
        {"cl_max inf", [](GlideCase& c, double v) { c.cl_max = v; }, inf},
        {"cl_max 0", [](GlideCase& c, double v) { c.cl_max = v; }, 0.0},
        {"cl_min over cl_max", [](GlideCase& c, double v) { c.cl_min = v; }, 1.5},
        {"V0 NaN", [](GlideCase& c, double v) { c.V0 = v; }, nan},
        {"gamma0 inf", [](GlideCase& c, double v) { c.gamma0_deg = v; }, inf},
        // A NaN end speed was solved as a free one ("free" is NaN in the problem), an infinite
        // one as a residual that is no number.
        {"Vf NaN", [](GlideCase& c, double v) { c.Vf = v; }, nan},
        {"Vf inf", [](GlideCase& c, double v) { c.Vf = v; }, inf},
        {"Vf -5", [](GlideCase& c, double v) { c.Vf = v; }, -5.0},
        {"Vf text nan", [](GlideCase& c, double) { c.Vf = std::string("nan"); }, 0.0},
    };
    for (const Row& row : rows) {
        GlideCase c = named(row.what);
        row.set(c, row.value);
        EXPECT_THROW(make_case(c), halvane::InvalidValue) << row.what;
    }
    // Zero wind and air, and a polar with no least drag (k 0: the best glide at cl_max), are cases.
    GlideCase flat = named("k 0");
    flat.k = 0.0;
    EXPECT_NEAR(make_case(flat).ref.C_L, CL_MAX, 1e-6);
    // An end speed changed after the case was made is checked where the problem reads it.
    GlideCase later = make_case(named("Vf later"));
    later.Vf = nan;
    EXPECT_THROW(later.to_ocp(), halvane::InvalidValue);
    later.Vf = std::string("22");
    EXPECT_NEAR(later.terminal_speed(), 22.0, 1e-12);
    later.Vf = std::string("free");
    EXPECT_TRUE(std::isnan(later.terminal_speed()));
    // The speed-to-fly search itself comes back on a bound that is no number.
    EXPECT_FALSE(std::isfinite(analytic_range(10.0, 0.0, 0.0, CL_MIN, nan).range));
}

// Over the restarts the attempt with the smallest largest defect is kept. An
// attempt that ended on a NaN defect must not block every later one that ends
// on a number, whichever comes first.
TEST(GlideOptimum, KeptAttemptHasTheSmallestNumberDefect) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double defect, kept;
        bool replaces;
    };
    for (const Row& row : {Row{1e-3, nan, true}, Row{nan, 1e-3, false}, Row{nan, nan, false},
                           Row{1e-6, 1e-3, true}, Row{1e-3, 1e-6, false}, Row{1e-3, 1e-3, false}}) {
        EXPECT_EQ(smaller_defect(row.defect, row.kept), row.replaces) << row.defect << " over " << row.kept;
    }
}

// A start or end that the programme's bounds (airspeed at most MAX_AIRSPEED, height at most h_max)
// leave no path from is refused when the case is made, with its cause. A polar without zero-lift
// drag whose C_L may fall to 0 glides ever better as C_L falls: its reference speed was some
// 1.2e5 m/s, and the window's collocation stopped after three iterations on NLopt's "bug: more
// than iter SQP iterations".
TEST(GlideOptimum, StartsOutsideTheBoundsAreRefused) {
    struct Row {
        const char* what;
        void (*set)(GlideCase&);
        const char* opening;  // the refusal's first words
    };
    const Row rows[] = {
        {"no zero-lift drag, C_L,min 0",
         [](GlideCase& c) {
             c.cd0 = 0.0;
             c.cl_min = 0.0;
         },
         "初速 "},
        {"V0 85 m/s", [](GlideCase& c) { c.V0 = 85.0; }, "初速 85 m/s が速度の上限 80 m/s"},
        {"Vf 90 m/s", [](GlideCase& c) { c.Vf = 90.0; }, "終端速度 90 m/s が速度の上限 80 m/s"},
        {"Vf text 90", [](GlideCase& c) { c.Vf = std::string("90"); }, "終端速度 90 m/s が速度の上限 80 m/s"},
        {"h0 above h_max", [](GlideCase& c) { c.h_max = 5.0; }, "初期高度 10 m が高度の上限 5 m"},
    };
    for (const Row& row : rows) {
        GlideCase c = named(row.what);
        row.set(c);
        try {
            (void)make_case(c);
            ADD_FAILURE() << row.what << ": made";
        } catch (const halvane::InvalidValue& e) {
            const std::string said = e.what();
            EXPECT_EQ(said.rfind(row.opening, 0), 0u) << row.what << ": " << said;
            EXPECT_NE(said.find("を超えているため、解ける経路がありません"), std::string::npos) << said;
            EXPECT_FALSE(halvane::contains_japanese(halvane::english_form(said))) << halvane::english_form(said);
        }
    }
    // At the bounds, a free end, and the same polar with C_L,min above 0 (its best glide at the
    // bound, 1/(k·C_L,min)) are cases.
    using Set = void (*)(GlideCase&);
    const Set within[] = {
        [](GlideCase& c) { c.V0 = MAX_AIRSPEED; },
        [](GlideCase& c) { c.Vf = MAX_AIRSPEED; },
        [](GlideCase& c) { c.Vf = std::string("free"); },
        [](GlideCase& c) { c.h_max = c.h0; },
        [](GlideCase& c) {
            c.cd0 = 0.0;
            c.cl_min = 0.2;
        },
    };
    for (const Set set : within) {
        GlideCase c = named("within");
        set(c);
        EXPECT_NO_THROW((void)make_case(c));
    }
}

// A glide that never reaches the ground is refused with its cause: air rising
// at least as fast as the glider sinks, or a polar without drag, which sinks
// not at all in any air (it was told it met an updraft of 0 m/s).
TEST(GlideOptimum, AGlideThatNeverLandsIsRefusedWithItsCause) {
    struct Row {
        const char* what;
        double cd0, k, updraft;
        const char* opening;  // the refusal's first words
    };
    const Row rows[] = {
        {"no drag, still air", 0.0, 0.0, 0.0, "極曲線の抗力が 0 です (C_D0 = 0 / K = 0 / C_L = "},
        {"no drag, rising air", 0.0, 0.0, 0.3, "極曲線の抗力が 0 です (C_D0 = 0 / K = 0 / C_L = "},
        {"rising air", CD0_PAPER, K_PAPER, 1.0, "上昇気流 1 m/s が沈下率 "},
    };
    for (const Row& row : rows) {
        GlideCase c = named(row.what);
        c.cd0 = row.cd0;
        c.k = row.k;
        c.updraft = row.updraft;
        try {
            (void)make_case(c);
            ADD_FAILURE() << row.what << ": made";
        } catch (const halvane::InvalidValue& e) {
            const std::string said = e.what();
            EXPECT_EQ(said.rfind(row.opening, 0), 0u) << row.what << ": " << said;
            EXPECT_NE(said.find("滑空は地面に届きません"), std::string::npos) << said;
            const std::string english = halvane::english_form(said);
            EXPECT_FALSE(halvane::contains_japanese(english)) << english;
        }
    }
}

// The refusal of rising air tells the updraft and the sink rate apart. At
// C_L held at 1 the glider (100 kgf, 16 m², ρ 0.125 kgf·s²/m⁴, C_D 0.02 +
// 0.03·C_L²) flies at V = sqrt(2W/(ρSC_L)) = 10 m/s and sinks V·C_D/C_L =
// 0.5 m/s. An updraft of 0.50004 m/s and that sink rate both read "0.5" at
// four digits ("0.5 m/s is not below the sink rate 0.5 m/s"); within 1e-9
// m/s below it the air counts as rising as fast, which is not "at least".
TEST(GlideOptimum, ARisingAirRefusalTellsTheUpdraftFromTheSinkRate) {
    const double V = std::sqrt(2.0 * 100.0 / (0.125 * 16.0 * 1.0));
    const double sink = V * (0.02 + 0.03) / 1.0;
    struct Row {
        double updraft;
        bool at_least;  // the updraft is not below the sink rate
    };
    const Row rows[] = {{0.50004, true}, {0.5003, true}, {sink - 5e-10, false}};
    // The figure that follows `before` in the text, up to its unit.
    const auto figure_after = [](const std::string& text, const std::string& before) -> std::string {
        const size_t start = text.find(before);
        if (start == std::string::npos) return {};
        const size_t from = start + before.size();
        return text.substr(from, text.find(" m/s", from) - from);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.updraft);
        GlideCase c = named("rising");
        c.weight = 100.0;
        c.wing_area = 16.0;
        c.rho = 0.125;
        c.cd0 = 0.02;
        c.k = 0.03;
        c.cl_min = c.cl_max = 1.0;
        c.updraft = row.updraft;
        std::string said;
        try {
            (void)make_case(c);
            ADD_FAILURE() << "made";
            continue;
        } catch (const halvane::InvalidValue& e) {
            said = e.what();
        }
        ASSERT_EQ(said.rfind("上昇気流 ", 0), 0u) << said;
        const std::string updraft = figure_after(said, "上昇気流 "), sinking = figure_after(said, "沈下率 ");
        const std::optional<double> read_updraft = halvane::parse_double(updraft);
        const std::optional<double> read_sink = halvane::parse_double(sinking);
        ASSERT_TRUE(read_updraft && read_sink) << said;
        EXPECT_NE(updraft, sinking) << said;
        EXPECT_NEAR(*read_updraft, row.updraft, 1e-12) << said;
        EXPECT_NEAR(*read_sink, sink, 1e-12) << said;
        EXPECT_EQ(*read_updraft >= *read_sink, row.at_least) << said;
        EXPECT_EQ(said.find("以上") != std::string::npos, row.at_least) << said;
        const std::string english = halvane::english_form(said);
        EXPECT_FALSE(halvane::contains_japanese(english)) << english;
        EXPECT_NE(english.find(row.at_least ? "is not below the sink rate" : "is within 1e-09 m/s of the sink rate"),
                  std::string::npos)
            << english;
    }
}

// A C_L range of no or almost no width. The glider of the optimisation window (95 kgf, 14.1 m²,
// aspect ratio 20, C_D0 0.022, e 0.9) from 10 m, its C_L range closing down on 1.0, on the
// window's 24 segments and 180 iterations. With the end speed free every range holds a path:
// the glide flown at C_L 1.0 from the start. At width 0 that is the only path, and it flies the
// closed form h·C_L/C_D (251.99 m) from its trim at C_L 1.0, within what a start at the
// level-flight speed would add (V0²(1 − cos γ)/2g of height, 0.004 m here, worth about 0.11 m of
// range at C_L/C_D, which the phugoid spends or keeps); a wider range flies no shorter.
// The minimiser failed on a C_L whose bounds are one value or lie closer than its derivative step
// ("more than iter SQP iterations"), and the run ended not converged. With the end speed held
// at the start's, a fixed C_L leaves more end conditions than unknowns: not converged, in our words.
TEST(GlideOptimum, ANarrowOrFixedCLRangeIsSolved) {
    GlideCase fields = named("narrow C_L");
    fields.wing_area = 14.1;
    fields.weight = 95.0;
    fields.rho = 0.12491523608979622;
    fields.g = 9.80665;
    fields.cd0 = 0.022;
    fields.k = 1.0 / (std::numbers::pi * 20.0 * 0.9);
    fields.cl_max = 1.0;
    const double cl = fields.cl_max, cd = drag_coefficient(cl, fields.cd0, fields.k);
    const double closed_form = fields.h0 * cl / cd;
    double shorter = 0.0;
    for (const double width : {0.0, 1e-9, 1e-3, 0.01}) {
        fields.cl_min = cl - width;
        fields.Vf = std::string("free");
        const GlideCase c = make_case(fields);
        const double surplus = *c.V0 * *c.V0 * (1.0 - std::cos(std::atan(cd / cl))) / (2.0 * c.g) * cl / cd;
        const auto solved = solve(c, 24, "dcnlp", true, 1, 180);
        ASSERT_TRUE(solved.best) << width;
        EXPECT_TRUE(solved.best->success) << width << ": " << solved.best->convergence.message();
        const GlideSummary s = summarize(*solved.best, *solved.tr, c);
        EXPECT_LT(s.max_defect, 1e-6) << width;
        EXPECT_GE(s.CL_min, c.cl_min - 1e-12) << width;
        EXPECT_LE(s.CL_max, c.cl_max + 1e-12) << width;
        const auto why = unflown_path(s, 24);
        EXPECT_FALSE(why) << width << ": " << *why;
        if (width < 1e-6) {
            EXPECT_NEAR(s.range, closed_form, 2.0 * surplus) << width;
        }
        EXPECT_GE(s.range, shorter * (1.0 - 1e-9)) << width;
        shorter = s.range;

        if (width > 0.0) continue;
        fields.Vf = std::string("same");
        const auto held = solve(make_case(fields), 24, "dcnlp", true, 1, 180);
        ASSERT_TRUE(held.best);
        EXPECT_FALSE(held.best->success);
        const std::string english = halvane::english_form(held.best->convergence.message());
        EXPECT_FALSE(halvane::contains_japanese(english)) << english;
        EXPECT_EQ(english.find("NLopt"), std::string::npos) << english;
        EXPECT_NE(english.find("more equality constraints than variables left free"), std::string::npos) << english;
    }
}

// The flown end against the drawn one when the drawn path's last segment is almost level: an
// optimum with a free end speed lands and skims the ground (the window's glider, end speed free,
// N 30: a last drop of 1.1e-9 m over 8.38 m) and its C_L history flown lands 7 mm short and 9 mm
// up. A height left over counts as distance along the last slope, but no glide turns it into more
// than the best glide ratio: 9 mm at 25.2 is 0.22 m, not the 70,000 km the flat slope gave, which
// named a flown optimum unflown. A height of half a metre left over on that flat end, or on a
// slope of 1 in 18 (h·18 = 10.6 m of range on a bound of 3.6 m), is still named.
TEST(GlideOptimum, AFlatLastSegmentDoesNotMagnifyTheMiss) {
    struct Row {
        const char* what;
        double drop, run, range, dx, dh, glide_ratio;
        bool flown;
    };
    const Row rows[] = {
        {"skimming end, 9 mm up", 1.063e-9, 8.38, 289.6384, -0.007, 0.00883, 25.2, true},
        {"skimming end, 0.5 m up", 1.063e-9, 8.38, 289.6384, -0.007, 0.5, 25.2, false},
        {"1 in 18, 0.59 m up", 1.0, 18.0, 365.02, -0.3, 0.59, 36.4, false},
    };
    for (const Row& row : rows) {
        GlideSummary s;
        s.x = (Column(3) << 0.0, row.range - row.run, row.range).finished();
        s.h = (Column(3) << 10.0, row.drop, 0.0).finished();
        s.range = row.range;
        s.ref.glide_ratio = row.glide_ratio;
        s.verify.ok = true;
        s.verify.x = row.range + row.dx;
        s.verify.h = row.dh;
        s.verify.h_min = 0.0;
        const auto why = unflown_path(s, 30);
        EXPECT_EQ(!why, row.flown) << row.what << ": " << why.value_or("flown");
    }
}
