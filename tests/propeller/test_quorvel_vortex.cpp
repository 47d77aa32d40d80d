// The vortex model of the three-method engine against closed forms (straight
// segment, polygonal ring, helical wake of many blades), the vortex-method
// design with its progress and cancellation, and the off-design analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <numbers>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "propeller/propeller_analysis.h"
#include "propeller/quorvel.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::quorvel;
using halvane::testing::error_message;
using Eigen::Vector3d;
using Eigen::VectorXd;

namespace halvane::quorvel {
class QuorvelPropTestAccess {
public:
    using Polyline = QuorvelProp::Polyline;
    static Eigen::MatrixX3d induced(const Vector3d& cp, const std::vector<Polyline>& lines) {
        return QuorvelProp::_induced_by_lines(cp, lines);
    }
    // The wake carried by the free stream alone, or by the given through-flow
    // and swirl at every trailing line.
    static std::vector<std::vector<Polyline>> wake(const QuorvelProp& p, double uinf, double omega,
                                                   double swirl = 0.0) {
        QuorvelProp::WakeSpeeds speeds = p._free_stream(uinf);
        speeds.swirl.setConstant(swirl);
        return p._wake_geometry(omega, speeds).DP;
    }
    // (CPy, K_x, K_z) of the wake carried by the free stream.
    static std::tuple<VectorXd, Eigen::MatrixXd, Eigen::MatrixXd> matrices(const QuorvelProp& p, double uinf,
                                                                           double omega,
                                                                           const Progress& progress = {}) {
        auto inf = p._influence_matrices(omega, p._free_stream(uinf), progress);
        return {inf.CPy, inf.K_x, inf.K_z};
    }
    // The design's objective after panel i's circulation steps by d, from the
    // circulations GG: summed without the stepped speeds, and from them formed.
    static std::pair<double, double> stepped_objectives(const QuorvelProp& p, VectorXd GG, Eigen::Index i, double d,
                                                        double power0) {
        const double uinf = p.cond().uinf, omega = p.cond().omega();
        const auto inf = p._influence_matrices(omega, p._free_stream(uinf));
        const VectorXd uu = inf.K_x * GG, ww = inf.K_z * GG;
        GG[i] += d;
        const VectorXd shares = p._drag_shares(GG);
        const double summed = p._objective_after_step(inf.CPy, uu, ww, inf.K_x.col(i), inf.K_z.col(i), d, GG, shares,
                                                      uinf, omega, power0);
        const VectorXd uu_step = uu + inf.K_x.col(i) * d, ww_step = ww + inf.K_z.col(i) * d;
        const double formed = p._thrust_power(inf.CPy, uu_step, ww_step, GG, shares, uinf, omega, power0, false).I;
        return {summed, formed};
    }
};
}  // namespace halvane::quorvel

namespace {

using Access = QuorvelPropTestAccess;
constexpr double PI = std::numbers::pi;

Access::Polyline line_of(std::initializer_list<Vector3d> points) {
    Access::Polyline l(static_cast<Eigen::Index>(points.size()), 3);
    Eigen::Index k = 0;
    for (const Vector3d& p : points) l.row(k++) = p.transpose();
    return l;
}

// A regular n-gon of circumradius a in the y-z plane, run from +y towards +z.
Access::Polyline ring(int n, double a) {
    Access::Polyline l(n + 1, 3);
    for (int k = 0; k <= n; ++k) l.row(k) << 0.0, a * std::cos(2 * PI * k / n), a * std::sin(2 * PI * k / n);
    return l;
}

QuorvelCondition small(int n_div = 10, double error = 1e-4) {
    QuorvelCondition c;
    c.n_div = n_div;
    c.error = error;
    return c;
}

}  // namespace

// ------------------------------------------------------------------ kernel

TEST(QuorvelKernel, StraightSegmentMeetsItsClosedForm) {
    // Unit circulation along +z from z = -1 to z = 2, seen from (1, 0, 0):
    // (cos a1 - cos a2) / (4 pi h) along +y.
    const Eigen::MatrixX3d v = Access::induced(Vector3d(1, 0, 0), {line_of({{0, 0, -1}, {0, 0, 2}})});
    const double expected = (1 / std::sqrt(2.0) + 2 / std::sqrt(5.0)) / (4 * PI);
    EXPECT_NEAR(v(0, 1), expected, 1e-15);
    EXPECT_NEAR(v(0, 0), 0.0, 1e-15);
    EXPECT_NEAR(v(0, 2), 0.0, 1e-15);
    // On the segment's line or its extension: nothing, and no failure.
    const Eigen::MatrixX3d on = Access::induced(Vector3d(0, 0, 5), {line_of({{0, 0, -1}, {0, 0, 2}, {0, 0, 2}})});
    EXPECT_EXACT(on.row(0).norm(), 0.0);
    EXPECT_EXACT(Access::induced(Vector3d(0, 0, 0.5), {line_of({{0, 0, -1}, {0, 0, 2}})}).row(0).norm(), 0.0);
}

TEST(QuorvelKernel, PolygonalRingTendsToTheRingAtSecondOrder) {
    const double a = 0.8;
    double previous_error = 0.0;
    for (int n : {8, 16, 32, 64}) {
        const Eigen::MatrixX3d v = Access::induced(Vector3d::Zero(), {ring(n, a)});
        EXPECT_NEAR(v(0, 0), n * std::tan(PI / n) / (2 * PI * a), 1e-13) << n;  // the polygon exactly
        const double error = v(0, 0) - 1.0 / (2 * a);
        EXPECT_GT(error, 0.0);
        if (previous_error > 0.0) {
            EXPECT_NEAR(previous_error / error, 4.0, 0.25) << n;
        }
        previous_error = error;
    }
    // The leading term: (pi^2 / 3) / n^2 of 1 / (2a).
    EXPECT_NEAR(previous_error * 2 * a * 64 * 64, PI * PI / 3, 0.01);
}

// ------------------------------------------------------------------ wake and matrices

TEST(QuorvelWake, HelicesInStepsOfARevolutionFromTheBlade) {
    // The same wake in revolutions at 120 and at 7000 rpm: it starts on the
    // blade, its first step is a thousandth of a revolution, and it reaches
    // ten tip radii downstream at least.
    QuorvelCondition slow, fast;
    fast.rpm = 7000.0;
    fast.radius = 0.127;
    fast.uinf = 15.0;
    for (const QuorvelCondition& c : {slow, fast}) {
        SCOPED_TRACE(c.rpm);
        const QuorvelProp p{c};
        const double omega = c.omega(), V = c.uinf;
        const auto wake = Access::wake(p, V, omega);
        ASSERT_EQ(wake.size(), 2u);
        ASSERT_EQ(wake[0].size(), 51u);
        const auto& tip = wake[0][50];
        EXPECT_NEAR(tip(0, 0), 0.0, 1e-15);
        EXPECT_NEAR(tip(0, 1), c.radius, 1e-15);
        const double first = std::atan2(-tip(1, 2), tip(1, 1));
        EXPECT_NEAR(first, 2 * PI * 0.001, 1e-12);          // behind the blade
        EXPECT_NEAR(-tip(1, 0), V * first / omega, 1e-15);  // carried by the free stream
        EXPECT_GE(-tip(tip.rows() - 1, 0), 10.0 * c.radius);
        EXPECT_TRUE(wake[1][50].col(0).isApprox(tip.col(0)));
        EXPECT_TRUE(wake[1][50].rightCols(2).isApprox(-tip.rightCols(2)));
        EXPECT_TRUE((wake[0][0].rightCols(2).array() == 0.0).all());  // the root line lies on the axis
    }
    // At 120 rpm and 8 m/s the growing steps span 5.2 revolutions (20.7 m,
    // beyond ten radii): no continuation. At 7000 rpm and 15 m/s they span
    // 1.1 m, and steps of a tenth of a revolution carry the wake on to the
    // first point beyond 1.27 m.
    EXPECT_EQ(Access::wake(QuorvelProp{slow}, 8.0, slow.omega())[0][50].rows(), 101);
    const auto fast_wake = Access::wake(QuorvelProp{fast}, 15.0, fast.omega());
    const auto& fast_tip = fast_wake[0][50];
    EXPECT_GT(fast_tip.rows(), 101);
    EXPECT_LT(-fast_tip(fast_tip.rows() - 2, 0), 1.27);
    EXPECT_NEAR(std::remainder(std::atan2(fast_tip(fast_tip.rows() - 1, 2), fast_tip(fast_tip.rows() - 1, 1)) -
                                   std::atan2(fast_tip(fast_tip.rows() - 2, 2), fast_tip(fast_tip.rows() - 2, 1)),
                               2 * PI),
                -0.2 * PI, 1e-9);

    // Swirl in the direction of rotation turns the wake with the blade: the
    // helix falls behind by (omega - swirl / r) t.
    const QuorvelProp p{slow};
    const double omega = slow.omega();
    const auto turning = Access::wake(p, 8.0, omega, 0.8);
    const auto& line = turning[0][50];
    const double t = -line(60, 0) / 8.0;
    EXPECT_NEAR(std::remainder(std::atan2(line(60, 2), line(60, 1)) + (omega - 0.8 / 1.6) * t, 2 * PI), 0.0, 1e-12);

    QuorvelCondition three;
    three.n_blades = 3;
    const auto w3 = Access::wake(QuorvelProp{three}, 8.0, omega);
    ASSERT_EQ(w3.size(), 3u);
    const Eigen::Index k = 37;
    const double a0 = std::atan2(w3[0][50](k, 2), w3[0][50](k, 1));
    const double a1 = std::atan2(w3[1][50](k, 2), w3[1][50](k, 1));
    EXPECT_NEAR(std::remainder(a1 - a0 - 2 * PI / 3, 2 * PI), 0.0, 1e-12);
}

TEST(QuorvelWake, UniformCirculationOfManyBladesMeetsMomentumTheory) {
    // Twenty blades of unit circulation: in the rotor plane the tip helices
    // slow the through-flow by B G Omega / (4 pi V) and the root vortex
    // swirls the flow by B G / (4 pi r).
    QuorvelCondition c;
    c.n_blades = 20;
    c.n_div = 20;
    const QuorvelProp p{c};
    const double V = c.uinf, omega = c.omega();
    const auto [CPy, K_x, K_z] = Access::matrices(p, V, omega);
    const VectorXd uu = K_x * VectorXd::Ones(20), ww = K_z * VectorXd::Ones(20);
    for (int i = 0; i < 20; ++i) {
        if (CPy[i] < 0.3 * c.radius || CPy[i] > 0.7 * c.radius) continue;
        EXPECT_NEAR(-uu[i] / (20 * omega / (4 * PI * V)), 1.0, 0.02) << CPy[i];
        EXPECT_NEAR(ww[i] / (20 / (4 * PI * CPy[i])), 1.0, 0.02) << CPy[i];
    }
}

TEST(QuorvelWake, SignsAndProgressOfTheMatrixBuild) {
    const QuorvelProp p{QuorvelCondition{}};
    std::vector<int> seen;
    const auto [CPy, K_x, K_z] = Access::matrices(p, 8.0, p.cond().omega(), [&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(K_x.rows(), 50);
    // Panels fill the blade: control points at the middles.
    EXPECT_NEAR(CPy[0], 0.016, 1e-15);
    EXPECT_NEAR(CPy[49], 1.6 - 0.016, 1e-15);
    const VectorXd g = VectorXd::Constant(50, 0.3);
    EXPECT_TRUE(((K_x * g).array() < 0.0).all());
    EXPECT_TRUE(((K_z * g).array() > 0.0).all());
}

// ------------------------------------------------------------------ vortex design

TEST(QuorvelHarada, SeededRunsRepeatAndReportProgress) {
    const QuorvelProp p{QuorvelCondition{}};
    std::vector<int> seen;
    const QuorvelResult a = p.design_harada([&](int v) { seen.push_back(v); }, 60, 11);
    const QuorvelResult b = p.design_harada({}, 60, 11);
    EXPECT_EQ(a.method, "渦法(Harada)");
    EXPECT_EXACT(a.gamma, b.gamma);
    EXPECT_EXACT(a.thrust, b.thrust);
    EXPECT_EXACT(a.zeta, 0.0);
    EXPECT_GE(a.iterations, 1);
    EXPECT_NEAR(a.power, 250.0, std::sqrt(0.5));
    EXPECT_TRUE((a.gamma.array() >= 0.0).all());
    EXPECT_TRUE(a.theta.isApprox(a.phi + p.AOAs()));
    EXPECT_NEAR(a.efficiency, a.thrust * 8.0 / a.power * 100.0, 1e-9);
    const std::vector<int> first = {0, 1, 2, 3, 4, 11, 17, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95};
    ASSERT_GE(seen.size(), first.size() + 1);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 20), first);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_EQ(seen.size(), 5 + 15 * static_cast<size_t>(a.iterations) + 1);
}

TEST(QuorvelHarada, TrialStepsWeighTheObjectiveAsTheStoredSpeedsDo) {
    // The design compares a step's objective with the one kept: summed
    // without forming the stepped speeds, it must be the same number.
    QuorvelCondition low_re = small(12);
    low_re.factor = 0.02;
    low_re.n_blades = 3;
    const struct {
        QuorvelCondition condition;
        Eigen::Index panel;
        double step, power0;
    } cases[] = {{small(12), 0, 0.02, 250.0},   {small(12), 11, -0.2, 250.0}, {small(12), 5, 0.0, 240.0},
                 {small(12), 6, 1e-6, 1e4},     {low_re, 3, 0.01, 180.0},      {low_re, 9, -0.15, 0.0}};
    for (const auto& c : cases) {
        const QuorvelProp p(c.condition);
        VectorXd GG = VectorXd::LinSpaced(c.condition.n_div, 0.15, 0.35);
        const auto [summed, formed] = Access::stepped_objectives(p, GG, c.panel, c.step, c.power0);
        ASSERT_TRUE(std::isfinite(formed));
        EXPECT_EXACT(summed, formed) << "panel " << c.panel << " step " << c.step;
    }
}

TEST(QuorvelHarada, PowerThatCannotBeMatched) {
    // A step tolerance above the first step: no sweep runs, the circulation
    // stays at 0.2 and its power cannot move.
    QuorvelCondition c = small(10, 0.05);
    const QuorvelProp p{c};
    const std::string message = error_message<QuorvelError>([&] { p.design_harada({}, 3); });
    EXPECT_EQ(message.rfind("渦法のパワー合わせ込みが3回で収束しませんでした (目標 250.0 W / 到達 ", 0), 0u) << message;
    const std::string advice = "。\n設計パワー・回転数・半径の組み合わせを見直してください。";
    EXPECT_TRUE(message.find(" W 多い)" + advice) != std::string::npos ||
                message.find(" W 少ない)" + advice) != std::string::npos);
    EXPECT_EQ(error_message<QuorvelError>([&] { p.design_harada({}, 0); }),
              "渦法のパワー合わせ込みが0回で収束しませんでした (目標 250.0 W / 到達 0.0 W、目標より 250.0 W 少ない)。\n"
              "設計パワー・回転数・半径の組み合わせを見直してください。");
}

// A model propeller (0.15 m, 6000 rpm, 6 m/s) stopped after five outer
// iterations, short of its power of 0.1 to 5 W: the target and the power
// reached read differently (both read "0.1 W", "1.0 W", "5.0 W"), the miss
// is given with its sign in words, in Japanese and in English. So at 100 kW
// (D 1.75 m, 2400 rpm, 49.1 m/s) after 24 outer iterations, where the
// message named the power recomputed in the wake moved on after the check
// ("100000.0 W / 100000.0 W", 0.09 W short, within the tolerance) in place
// of the power the check missed.
TEST(QuorvelHarada, AMissedSmallPowerReadsAsAMissInBothLanguages) {
    struct Case {
        double radius, radius_in, rpm, uinf, power;
        int outer;
    };
    for (const Case& k : {Case{0.075, 0.0075, 6000.0, 6.0, 0.1, 5}, Case{0.075, 0.0075, 6000.0, 6.0, 1.0, 5},
                          Case{0.075, 0.0075, 6000.0, 6.0, 5.0, 5}, Case{0.875, 0.0, 2400.0, 49.1, 100000.0, 24}}) {
        const double power = k.power;
        QuorvelCondition c;
        c.radius = k.radius;
        c.radius_in = k.radius_in;
        c.rpm = k.rpm;
        c.uinf = k.uinf;
        c.power = power;
        c.n_div = 20;
        c.error = 1e-4;
        const std::string message =
            error_message<QuorvelError>([&] { QuorvelProp{c}.design_harada({}, k.outer, 7); });
        SCOPED_TRACE(message);
        const auto between = [&](const std::string& from, const std::string& to) {
            const size_t start = message.find(from);
            if (start == std::string::npos) return std::string();
            const size_t end = message.find(to, start + from.size());
            return end == std::string::npos ? std::string() : message.substr(start + from.size(), end - start - from.size());
        };
        const std::string target = between("(目標 ", " W / 到達 "), reached = between(" W / 到達 ", " W、目標より ");
        const bool over = message.find(" W 多い)。\n") != std::string::npos;
        const std::string by = between(" W、目標より ", over ? " W 多い)" : " W 少ない)");
        const std::optional<double> t = parse_double(target), got = parse_double(reached), miss = parse_double(by);
        ASSERT_TRUE(t && got && miss);
        EXPECT_NEAR(*t, power, 1e-12);
        EXPECT_NE(target, reached);
        // Beyond the method's tolerance: 0.2 % of the power, at most √0.5 W.
        EXPECT_GT(std::abs(*got - power), std::min(0.002 * power, std::sqrt(0.5)));
        EXPECT_EQ(over, *got > power);
        // The miss in three figures, against the figures it lies between
        // (the reached one rounded to its last decimal).
        const double last_decimal = std::pow(10.0, -double(reached.size() - reached.find('.') - 1));
        EXPECT_NEAR(*miss, std::abs(*got - *t), 0.005 * *miss + 0.5 * last_decimal);

        set_current_language(LANG_EN);
        const std::string english = tr(message);
        set_current_language(LANG_JA);
        EXPECT_EQ(english, "The vortex method's power matching did not converge in " + std::to_string(k.outer) +
                               " iterations (target " + target +
                               " W / reached " + reached + " W, " + by +
                               (over ? " W above the target)" : " W short of the target)") +
                               ".\nCheck the combination of design power, rotational speed and radius.");
    }
}

// One watt at 100 m/s does not carry the drag of the blade: the search
// settled on a blade that takes thrust away (-0.0004 N, -4 %).
TEST(QuorvelHarada, APowerTooSmallForTheDragIsRefused) {
    QuorvelCondition c;
    c.uinf = 100.0;
    c.power = 1.0;
    EXPECT_EQ(error_message<QuorvelError>([&] { QuorvelProp{c}.design_harada({}, 24, 1); }),
              "翼型の抗力が大きすぎて推力が得られません。");
}

// A heavily loaded model propeller (one blade, 300 W at 5 m/s and 7000 rpm)
// in the dock's 24 outer iterations: its power is met while its wake still
// moves, and the message names the wake (it said the power matching had
// failed, with the power reached shown equal to the target).
TEST(QuorvelHarada, AWakeThatDoesNotSettleIsNamed) {
    geometry::PropellerSpec spec = geometry::default_propeller_spec();
    spec.n_blades = 1;
    const QuorvelProp p{propeller_analysis::design_condition(spec, {5.0, 7000.0, 300.0, 1.225})};
    EXPECT_EQ(error_message<QuorvelError>([&] { p.design_harada({}, 24, 1); }),
              "渦法の後流の形が24回で定まりませんでした (設計パワー 300.0 W には到達)。\n"
              "設計パワー・回転数・半径の組み合わせを見直してください。");
}

TEST(QuorvelHarada, CancelledByItsCallbackReturnsNothing) {
    const QuorvelProp p{small()};
    for (int stop_at : {0, 11, 100}) {
        int calls = 0;
        auto progress = [&](int v) {
            ++calls;
            if (v >= stop_at) throw CalculationCancelled();
        };
        EXPECT_THROW(p.design_harada(progress, 60, 3), CalculationCancelled) << stop_at;
        EXPECT_GT(calls, 0);
    }
}

// ------------------------------------------------------------------ analysis

TEST(QuorvelAnalysis, DesignPointGivesTheDesignBack) {
    const QuorvelProp p{QuorvelCondition{}};
    const QuorvelResult vortex = p.design_harada({}, 60, 5);
    const QuorvelResult back = p.analyze(vortex);
    EXPECT_EQ(back.method, "性能解析");
    EXPECT_LE((back.gamma - vortex.gamma).cwiseAbs().maxCoeff(), 0.01 * vortex.gamma.maxCoeff());
    EXPECT_NEAR(back.thrust / vortex.thrust, 1.0, 0.01);
    EXPECT_NEAR(back.power / vortex.power, 1.0, 0.01);
    EXPECT_EXACT(back.chord, vortex.chord);
    EXPECT_EXACT(back.theta, vortex.theta);
    EXPECT_EXACT(back.r, vortex.r);
    EXPECT_EXACT(back.zeta, 0.0);
    EXPECT_GT(back.iterations, 1);
    EXPECT_TRUE(back.convergence.converged());
    // The condition is the design's with the analysed operating point.
    EXPECT_EXACT(back.condition.uinf, 8.0);
    EXPECT_EXACT(back.condition.power, 250.0);

    // The two closed-form designs take Prandtl's tip factor for the helical
    // wake that the analysis resolves: a few per cent apart.
    for (const QuorvelResult& design : {p.design_larrabee(), p.design_bem()}) {
        const QuorvelResult at_design = p.analyze(design);
        EXPECT_NEAR(at_design.thrust / design.thrust, 1.0, 0.05) << design.method;
        EXPECT_NEAR(at_design.power / design.power, 1.0, 0.05) << design.method;
    }
}

TEST(QuorvelAnalysis, ConvergesUnderRefinementOfTheWake) {
    // A model propeller at 7000 rpm, where a wake in fixed seconds went
    // wrong: steps four times finer and a wake twice as long move the
    // thrust and power of the analysis by less than 0.3 %.
    QuorvelCondition c;
    c.radius = 0.127;
    c.radius_in = 0.012;
    c.rpm = 7000.0;
    c.uinf = 15.0;
    c.power = 80.0;
    c.n_div = 20;
    QuorvelCondition fine = c;
    fine.wake_first_step /= 4.0;
    fine.wake_step /= 4.0;
    fine.t_length *= 4;
    fine.lambda_t *= 4.0;
    fine.wake_length *= 2.0;
    const QuorvelProp coarse_prop{c}, fine_prop{fine};
    const QuorvelResult design = coarse_prop.design_larrabee();
    const QuorvelResult a = coarse_prop.analyze(design), b = fine_prop.analyze(design);
    EXPECT_NEAR(a.thrust / b.thrust, 1.0, 0.003);
    EXPECT_NEAR(a.power / b.power, 1.0, 0.003);
}

TEST(QuorvelAnalysis, NoNumberThatIsNotOneReachesAResult) {
    // A blade with a chord that is not a number: the residual is NaN at
    // once, and the analysis says it diverged instead of returning NaN loads.
    const QuorvelProp p{small(10)};
    QuorvelResult broken = p.design_larrabee();
    broken.chord[4] = std::nan("");
    const std::string message = error_message<QuorvelError>([&] { p.analyze(broken); });
    EXPECT_EQ(message.rfind("性能解析の循環分布が収束しませんでした。\n発散しました (反復 1 回、残差 —", 0), 0u) << message;

    // A typed Reynolds-number exponent whose drag overflows after the
    // circulation has settled: refused, not infinite loads shown as converged.
    SectionAirfoil root, tip;
    root.re_exp = 1e12;
    tip.position = 1.0;
    const QuorvelProp overflowing{small(10), std::vector{root, tip}};
    const std::string overflow = error_message<QuorvelError>([&] { overflowing.analyze(overflowing.design_larrabee()); });
    EXPECT_EQ(overflow.rfind("性能解析の循環分布が収束しませんでした。\n", 0), 0u) << overflow;
    EXPECT_NE(overflow.find(" — 推力・パワーが有限の値になりません"), std::string::npos) << overflow;

    // A heavy human-powered propeller (1800 W at 7.5 m/s and 140 rpm), whose
    // broad blade made a fixed relaxation diverge: converged, finite loads.
    QuorvelCondition heavy;
    heavy.radius = 1.5;
    heavy.radius_in = 0.1;
    heavy.rpm = 140.0;
    heavy.uinf = 7.5;
    heavy.power = 1800.0;
    heavy.n_div = 30;
    const QuorvelProp h{heavy};
    for (const QuorvelResult& design : {h.design_larrabee(), h.design_bem()}) {
        const QuorvelResult r = h.analyze(design);
        EXPECT_TRUE(r.convergence.converged()) << design.method;
        EXPECT_TRUE(std::isfinite(r.thrust) && std::isfinite(r.power)) << design.method;
        EXPECT_GT(r.thrust, 0.0) << design.method;
    }
}

TEST(QuorvelAnalysis, OtherOperatingPoints) {
    const QuorvelProp p{small(20)};
    const QuorvelResult design = p.design_larrabee();
    const QuorvelResult faster = p.analyze(design, 0.0, 20.0, 1.0, 1.2, 1.5e-5);
    EXPECT_EXACT(faster.condition.uinf, 9.0);
    EXPECT_EXACT(faster.condition.rpm, 140.0);
    EXPECT_EXACT(faster.condition.rho, 1.2);
    EXPECT_EXACT(faster.condition.nu, 1.5e-5);
    EXPECT_GT(faster.power, design.power);
    EXPECT_TRUE(faster.theta.isApprox(design.theta));

    // A large pitch decrease turns the blade into a windmill: negative
    // circulation, no power taken, efficiency 0.
    const QuorvelResult windmill = p.analyze(design, 30.0);
    EXPECT_LT(windmill.gamma.minCoeff(), 0.0);
    EXPECT_LE(windmill.power, 0.0);
    EXPECT_EXACT(windmill.efficiency, 0.0);
    EXPECT_NEAR(windmill.theta[3], design.theta[3] - 30.0 * PI / 180, 1e-15);
}

// A blade of draggy sections (least drag 0.08) flown faster than it was
// designed for: it propels at its design speed, brakes 2.4 m/s faster (the
// thrust against its way while the shaft still drives it) and windmills
// 3.5 m/s faster. Only the first has a propulsive efficiency; the brake's
// came back as -82 %.
TEST(QuorvelAnalysis, OnlyAPropellingBladeHasAnEfficiency) {
    QuorvelCondition c;
    c.n_div = 10;
    std::vector<SectionAirfoil> sections(2);
    sections[1].position = 1.0;
    for (SectionAirfoil& s : sections) s.min_cd = 0.08;
    const QuorvelProp p{c, sections};
    const QuorvelResult design = p.design_larrabee();
    struct Case {
        double faster;
        const char* state;
    };
    const Case cases[] = {{0.0, ""}, {2.4, propeller_analysis::BRAKING}, {3.5, propeller_analysis::WINDMILLING}};
    for (const Case& k : cases) {
        const QuorvelResult r = p.analyze(design, 0.0, 0.0, k.faster);
        EXPECT_STREQ(propeller_analysis::propulsion_note(r.thrust, r.power), k.state) << k.faster;
        if (*k.state == '\0') {
            EXPECT_GT(r.efficiency, 0.0);
        } else {
            EXPECT_LT(r.thrust, 0.0) << k.faster;
            EXPECT_EXACT(r.efficiency, 0.0);
        }
    }
}

namespace {

// The model propeller of P/D 0.6 with a 4 % cambered section (lift limit
// 1.25), root to tip, and its blade on the stations of `p`.
std::vector<SectionAirfoil> model_propeller_sections() {
    SectionAirfoil root;
    root.dcl_dalpha = 2.0 * PI;
    root.zero_lift_deg = -0.08 * 180.0 / PI;
    root.max_cl = 1.25;
    root.min_cl = -0.6;
    root.min_cd = 0.012;
    root.cl_at_min_cd = 4.0 * PI * 0.04;
    root.dcd_dcl2 = 0.02;
    root.re_exp = 0.0;
    SectionAirfoil tip = root;
    tip.position = 1.0;
    return {root, tip};
}

QuorvelResult model_propeller_blade(const QuorvelProp& p, const QuorvelCondition& c) {
    QuorvelResult blade(c);
    blade.r = p.R();
    blade.chord = (c.radius * (0.17 - 0.09 * (blade.r / c.radius).array().square())).matrix();
    blade.theta = blade.r.unaryExpr([](double r) { return std::atan(0.15 / (2.0 * PI * r)); });
    return blade;
}

}  // namespace

// A model propeller of P/D 0.6 with a 4 % cambered section (lift limit
// 1.25) towards the static state, where its sections reach the limit.
// Momentum theory bounds every propeller: the power for thrust T at speed V
// is at least the actuator disc's T (V + v), v = -V/2 + sqrt(V^2/4 + T / (2
// rho A)). A circulation under it is refused.
TEST(QuorvelAnalysis, NoOperatingPointTakesLessPowerThanTheActuatorDisc) {
    const double radius = 0.127, rpm = 5000.0;
    QuorvelCondition c;
    c.radius = radius;
    c.radius_in = 0.15 * radius;
    c.rpm = rpm;
    c.n_div = 20;
    c.error = 1e-4;
    {
        const double j = 0.003;
        QuorvelCondition at = c;
        at.uinf = j * rpm / 60.0 * 2.0 * radius;
        const QuorvelProp p(at, model_propeller_sections());
        const QuorvelResult blade = model_propeller_blade(p, at);
        try {
            const QuorvelResult r = p.analyze(blade);
            const double v = at.uinf;
            const double induced = -0.5 * v + std::sqrt(0.25 * v * v + r.thrust / (2.0 * at.rho * PI * radius * radius));
            EXPECT_GE(r.power, r.thrust * (v + induced)) << j;
        } catch (const QuorvelError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("性能解析の循環分布が収束しませんでした。\n", 0), 0u) << j;
            EXPECT_NE(message.find("揚力線理論の範囲を超えています"), std::string::npos) << j << ": " << message;
        }
    }
}

// The same blade at J 0.05, the through-flow turned back at its root (inflow
// angle -60 degrees there, the sections held at their lift limit): the
// circulation settled at 3.785 N for 23.31 W, above the actuator disc's
// 23.00 W for the whole thrust, while blade-element momentum theory with
// Prandtl's tip loss and the same polars gives 3.688 N for 28.34 W. The
// bound holds for the flow of the lift alone; the sections' drag there
// dissipates 3.2 W, so the lift was taking about 20 W for a thrust whose
// least induced power is 23 W. Refused, as past the lifting line's range.
TEST(QuorvelAnalysis, NearlyStaticLiftBelowTheActuatorDiscIsRefused) {
    const double radius = 0.127, rpm = 5000.0, j = 0.05;
    QuorvelCondition c;
    c.radius = radius;
    c.radius_in = 0.135 * radius;
    c.rpm = rpm;
    c.n_div = 30;
    c.uinf = j * rpm / 60.0 * 2.0 * radius;
    const QuorvelProp p(c, model_propeller_sections());
    const QuorvelResult blade = model_propeller_blade(p, c);
    try {
        const QuorvelResult r = p.analyze(blade);
        ADD_FAILURE() << "a result of " << r.thrust << " N for " << r.power << " W";
    } catch (const QuorvelError& e) {
        EXPECT_NE(std::string(e.what()).find("揚力線理論の範囲を超えています"), std::string::npos) << e.what();
    }
}

TEST(QuorvelAnalysis, RefusalsProgressAndCancellation) {
    const QuorvelProp p{small()};
    const QuorvelResult design = p.design_larrabee();
    const std::string stopped = "解析条件の機速・回転数が0以下になっています。";
    EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(design, 0.0, 0.0, -8.0); }), stopped);
    EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(design, 0.0, -120.0); }), stopped);
    EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(design, 0, 0, 0, {}, {}, 0.2, 0); }),
              "性能解析の循環分布が収束しませんでした。\n収束しませんでした (反復 0 回、許容値 1e-04)");
    EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(design, 0, 0, 0, 0.0); }),
              "空気密度は0より大きい値にしてください。");
    EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(design, 0, 0, 0, {}, -1.0); }),
              "動粘性係数は0より大きい値にしてください。");
    for (double d_theta : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(design, d_theta); }),
                  "解析条件の取付角の変化 dθ は有限の値にしてください。");
    }
    for (double relax : {0.0, 1.5}) {
        EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(design, 0, 0, 0, {}, {}, relax); }),
                  "循環の緩和係数 relax は0より大きく1以下の値にしてください。");
    }
    const QuorvelResult other = QuorvelProp{small(12)}.design_larrabee();
    EXPECT_EQ(error_message<QuorvelError>([&] { p.analyze(other); }),
              "設計結果の分割数が解析するプロペラの分割数と一致しません。");

    std::vector<int> seen;
    p.analyze(design, 0, 0, 0, {}, {}, 0.2, 3000, [&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{0, 100}));
    EXPECT_THROW(p.analyze(design, 0, 0, 0, {}, {}, 0.2, 3000, [](int) { throw CalculationCancelled(); }),
                 CalculationCancelled);
}
