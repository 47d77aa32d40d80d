#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "airfoil_theory/qspec_mixed.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::qspec_mixed;

namespace {

// The working contour of the design dialog for a NACA 2412.
Contour working_contour() {
    const theodorsen::Contour c = theodorsen::naca4("2412", 161, false);
    return qspec_panel::resample(c.x, c.y, 110);
}

// A flow record with only the node and midpoint abscissae that the span and
// mask rules read: `nodes` nodes with the smallest x at `le`.
PanelFlow abscissae(Eigen::Index nodes, Eigen::Index le) {
    PanelFlow f;
    f.x = (Samples::LinSpaced(nodes, 0, double(nodes - 1)) - double(le)).abs();
    f.y = Samples::Zero(nodes);
    f.mid_x = 0.5 * (f.x.head(nodes - 1) + f.x.tail(nodes - 1));
    f.mid_y = Samples::Zero(nodes - 1);
    f.q = Samples::Zero(nodes - 1);
    f.chord = f.x.maxCoeff();
    return f;
}

Mask panels(Eigen::Index count, Eigen::Index from, Eigen::Index to) {
    Mask m(size_t(count), false);
    for (Eigen::Index i = from; i <= to; ++i) m[size_t(i)] = true;
    return m;
}

}  // namespace

// A target made from a known reshaping of the upper surface between 0.3 and
// 0.6 chord is met: the contour comes back, and every node outside the
// movable span keeps its coordinates bit for bit.
TEST(QspecMixed, RecoversBumpedTarget) {
    const Contour c = working_contour();
    const double alpha = 2.0;
    const PanelFlow flow = qspec_panel::solve(c.x, c.y, alpha);
    const Mask mask = panel_mask(flow, 0.3, 0.6);
    const Span span = node_span(flow, mask);
    const Eigen::MatrixXd basis = shape_basis(int(span.last - span.first));
    Eigen::VectorXd truth = Eigen::VectorXd::Zero(basis.cols());
    truth.head(3) << 0.004, -0.0015, 0.001;
    const Deformed bumped = deform(c.x, c.y, span.first, span.last, basis, truth);
    const Samples target = qspec_panel::solve(bumped.x, bumped.y, alpha).q;

    const MixedResult r = solve(c.x, c.y, alpha, target, mask, DEFAULT_MODES, DEFAULT_LAMBDA, 30, 1e9);
    for (Eigen::Index i = 0; i < c.x.size(); ++i) {
        if (i >= span.first && i < span.last) continue;
        EXPECT_EXACT(r.x[i], c.x[i]) << i;
        EXPECT_EXACT(r.y[i], c.y[i]) << i;
    }
    EXPECT_LT((r.x - bumped.x).abs().maxCoeff(), 2e-4);
    EXPECT_LT((r.y - bumped.y).abs().maxCoeff(), 2e-4);
    EXPECT_GT(r.report.requested, 0.02);
    EXPECT_LT(r.report.max_miss, 0.05 * r.report.requested);
    EXPECT_NEAR(r.report.ratio(), 1.0, 0.05);
    EXPECT_TRUE(r.report.converged());
    EXPECT_EQ(r.report.nodes, span.last - span.first);
    EXPECT_NEAR(r.report.max_shift, bumped.delta.abs().maxCoeff(), 2e-4);
    // The flow belongs to the returned contour.
    const PanelFlow again = qspec_panel::solve(r.x, r.y, alpha);
    EXPECT_LT((again.q - r.flow.q).abs().maxCoeff(), 1e-12);
}

// An ordinary design step, the speed raised 3 % by a bell at 0.35 chord over
// part of the upper surface: the matched panels reach the target although a
// raised speed must fall beside it, and the margin, held weakly to its
// target, moves its speed by less than the step asked for. Once as the
// validation cases pose it (the mask over x/c 0.15-0.6, the rest of the
// target at the present speed) and once as the design dialog does (the
// whole bell in the target, the mask where it exceeds half its peak).
TEST(QspecMixed, MeetsARaisedStretchOfSpeed) {
    const Contour c = working_contour();
    const double alpha = 2.0;
    const PanelFlow flow = qspec_panel::solve(c.x, c.y, alpha);
    Eigen::Index le = 0;
    flow.mid_x.minCoeff(&le);
    const auto raised = [&](const Mask& where) {
        Samples q = flow.q;
        for (Eigen::Index i = 0; i < le; ++i)
            if (where[size_t(i)]) q[i] *= 1.0 + 0.03 * std::exp(-std::pow((flow.mid_x[i] - 0.35) / 0.1, 2));
        return q;
    };
    const Mask stretch = panel_mask(flow, 0.15, 0.6);
    const Samples bell = raised(Mask(size_t(flow.q.size()), true));
    Mask core(size_t(flow.q.size()), false);
    const double peak = (bell - flow.q).abs().maxCoeff();
    const Mask trusted = flow.reliable();
    for (Eigen::Index i = 0; i < flow.q.size(); ++i)
        core[size_t(i)] = trusted[size_t(i)] && std::abs(bell[i] - flow.q[i]) > 0.5 * peak;
    struct Case {
        const char* name;
        Mask mask;
        Samples target;
        bool margin_at_start;  // the target beside the mask is the present speed
    };
    for (const Case& k : {Case{"x/c 0.15-0.6", stretch, raised(stretch), true},
                          Case{"dialog's half-peak core", core, bell, false}}) {
        const MixedResult r = solve(c.x, c.y, alpha, k.target, k.mask, DEFAULT_MODES, DEFAULT_LAMBDA, 30, 1e9);
        EXPECT_TRUE(r.report.converged()) << k.name << ": " << r.report.convergence.message();
        EXPECT_LT(r.report.max_miss, SPEED_TOLERANCE) << k.name;
        EXPECT_GT(r.report.requested, 0.03) << k.name;
        if (!k.margin_at_start) continue;
        double beside = 0.0;
        for (Eigen::Index i = 0; i < flow.q.size(); ++i)
            if (!k.mask[size_t(i)]) beside = std::max(beside, std::abs(r.flow.q[i] - flow.q[i]));
        EXPECT_LT(beside, r.report.requested) << k.name;
    }
}

TEST(QspecMixed, StoppingRules) {
    const Contour c = working_contour();
    const PanelFlow flow = qspec_panel::solve(c.x, c.y, 0.0);
    const Mask mask = panel_mask(flow, 0.3, 0.6);
    // The present speeds as the target: nothing to gain.
    const MixedResult same = solve(c.x, c.y, 0.0, flow.q, mask, DEFAULT_MODES, DEFAULT_LAMBDA, 30, 1e9);
    EXPECT_EQ(same.report.iterations, 1);
    EXPECT_TRUE(same.report.converged());
    EXPECT_TRUE((same.x == c.x).all() && (same.y == c.y).all());
    EXPECT_EXACT(same.report.requested, 0.0);
    EXPECT_EXACT(same.report.achieved, 0.0);
    EXPECT_EXACT(same.report.ratio(), 1.0);
    EXPECT_EXACT(same.report.cost, 0.0);

    const Samples raised = flow.q + 0.05;
    const MixedResult late = solve(c.x, c.y, 0.0, raised, mask, DEFAULT_MODES, DEFAULT_LAMBDA, 30, 0.0);
    EXPECT_EQ(late.report.iterations, 1);
    EXPECT_FALSE(late.report.converged());
    EXPECT_TRUE((late.x == c.x).all() && (late.y == c.y).all());
    EXPECT_NEAR(late.report.cost, 0.05 * 0.05, 1e-15);
    EXPECT_NEAR(late.report.requested, 0.05, 1e-12);

    const MixedResult none = solve(c.x, c.y, 0.0, raised, mask, DEFAULT_MODES, DEFAULT_LAMBDA, 0);
    EXPECT_EQ(none.report.iterations, 0);
    EXPECT_FALSE(none.report.converged());
    EXPECT_TRUE((none.x == c.x).all());

    // A contour point that is no number: the solve diverges, never converges.
    Samples broken = c.y;
    broken[40] = std::numeric_limits<double>::quiet_NaN();
    const MixedResult nan = solve(c.x, broken, 0.0, raised, mask, DEFAULT_MODES, DEFAULT_LAMBDA, 3, 1e9);
    EXPECT_EQ(nan.report.convergence.state(), ConvergenceState::diverged);
    EXPECT_TRUE(std::isnan(nan.report.max_miss));

    using halvane::testing::error_message;
    EXPECT_EQ(error_message<InvalidValue>([&] { solve(c.x, c.y, 0.0, flow.q, Mask(mask.size(), false)); }),
              "対象の区間が空です");
    EXPECT_THROW(solve(c.x, c.y, 0.0, flow.q.head(10), mask), InvalidValue);
    EXPECT_THROW(solve(c.x, c.y, 0.0, flow.q, Mask(3, true)), InvalidValue);
}

TEST(QspecMixed, SpansAndBasis) {
    const PanelFlow f = abscissae(266, 132);
    EXPECT_EQ(node_span(f, panels(265, 40, 59)).first, 28);
    EXPECT_EQ(node_span(f, panels(265, 40, 59)).last, 72);
    EXPECT_EQ(node_span(f, panels(265, 200, 219)).first, 188);
    EXPECT_EQ(node_span(f, panels(265, 200, 219)).last, 232);
    EXPECT_EQ(node_span(f, panels(265, 250, 263)).first, 242);
    EXPECT_EQ(node_span(f, panels(265, 250, 263)).last, 265);
    // Near the bounds: never the trailing-edge node, never across the leading edge.
    EXPECT_EQ(node_span(f, panels(265, 2, 10)).first, 1);
    EXPECT_EQ(node_span(f, panels(265, 120, 131)).last, 132);
    EXPECT_EQ(node_span(f, panels(265, 125, 140)).first, 132);  // straddling: lower surface
    // One isolated panel: a span of 3 nodes, too short; two: 4 nodes.
    const Span one = node_span(f, panels(265, 50, 50));
    EXPECT_EQ(one.last - one.first, 3);
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { shape_basis(3); }), "区間が短すぎます");
    const Span two = node_span(f, panels(265, 50, 51));
    EXPECT_EQ(two.last - two.first, 4);
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { node_span(f, Mask(265, false)); }),
              "対象の区間が空です");

    const Eigen::MatrixXd b4 = shape_basis(4, 3);
    Eigen::MatrixXd expected(4, 3);
    expected << 0, 0, 0, 0.75, 0.375, -0.375, 0.75, -0.375, -0.375, 0, 0, 0;
    EXPECT_LT((b4 - expected).cwiseAbs().maxCoeff(), 1e-15);
    const Eigen::MatrixXd b5 = shape_basis(5, 3);
    EXPECT_NEAR(b5(1, 0), 0.5, 1e-15);
    EXPECT_NEAR(b5(2, 0), 1.0, 1e-15);
    EXPECT_NEAR(b5(2, 2), -1.0, 1e-15);
    EXPECT_NEAR(b5(1, 2), 0.0, 1e-15);
    EXPECT_THROW(shape_basis(5, 0), InvalidValue);

    // Deform moves the span along the given normals only.
    const Contour c = working_contour();
    const qspec_panel::Normals n = qspec_panel::node_normals(c.x, c.y);
    const Deformed d = deform(c.x, c.y, 10, 15, shape_basis(5, 1), Eigen::VectorXd::Constant(1, 0.01));
    EXPECT_TRUE((d.x.head(10) == c.x.head(10)).all());
    EXPECT_TRUE((d.y.tail(c.y.size() - 15) == c.y.tail(c.y.size() - 15)).all());
    EXPECT_NEAR(d.y[12] - c.y[12], 0.01 * n.ny[12], 1e-17);
    EXPECT_NEAR(d.delta[2], 0.01, 1e-17);
}

TEST(QspecMixed, PanelMaskAndReport) {
    const Contour c = working_contour();
    const PanelFlow f = qspec_panel::solve(c.x, c.y, 0.0);
    const Eigen::Index le = std::min_element(f.mid_x.begin(), f.mid_x.end()) - f.mid_x.begin();
    const Mask m = panel_mask(f, 0.6, 0.3);
    EXPECT_EQ(m, panel_mask(f, 0.3, 0.6));
    for (Eigen::Index i = 0; i < f.q.size(); ++i)
        EXPECT_EQ(m[size_t(i)], i < le && f.mid_x[i] >= 0.3 && f.mid_x[i] <= 0.6) << i;
    const Mask lower = panel_mask(f, 0.0, 1.0, false, true);
    EXPECT_TRUE(lower[size_t(le)]);
    EXPECT_FALSE(lower[0]);
    const Mask neither = panel_mask(f, 0.0, 1.0, false, false);
    EXPECT_EQ(std::count(neither.begin(), neither.end(), true), 0);
    // A bound on a midpoint is included; distrusted panels never are.
    const Mask exact = panel_mask(f, f.mid_x[20], f.mid_x[20]);
    EXPECT_TRUE(exact[20]);
    const Mask trusted = f.reliable();
    const Mask all = panel_mask(f, 0.0, 1.0, true, true);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], trusted[i]);

    MixedReport report;
    EXPECT_EXACT(report.ratio(), 1.0);
    report.requested = 0.02;
    report.achieved = 0.015;
    EXPECT_DOUBLE_EQ(report.ratio(), 0.75);
    report.achieved = 0.03;
    EXPECT_GT(report.ratio(), 1.0);
}

// Displacements beyond 0.08 chord are allowed but cost 50 per chord of excess.
TEST(QspecMixed, LargeShiftsArePenalised) {
    const Contour c = working_contour();
    const PanelFlow flow = qspec_panel::solve(c.x, c.y, 0.0);
    const Mask mask = panel_mask(flow, 0.3, 0.6);
    const Samples target = flow.q + 2.0;  // far beyond reach
    const MixedResult r = solve(c.x, c.y, 0.0, target, mask, DEFAULT_MODES, DEFAULT_LAMBDA, 8, 1e9);
    EXPECT_LT(r.report.max_shift, 0.09);
    EXPECT_GT(r.report.max_shift, 0.06);
    EXPECT_LT(r.report.ratio(), 1.0);
    // The nearest shape is returned, and said to miss the target.
    EXPECT_FALSE(r.report.converged());
    EXPECT_GT(r.report.max_miss, SPEED_TOLERANCE);
}
