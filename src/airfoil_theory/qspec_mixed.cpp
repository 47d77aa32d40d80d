// The mixed inverse: a stretch of the contour reshaped along its normals so
// that the panel speeds on the chosen panels meet a target.
#include "airfoil_theory/qspec_mixed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "airfoil_theory/theodorsen_spectral.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane::qspec_mixed {

double MixedReport::ratio() const { return requested > 1e-12 ? achieved / requested : 1.0; }

Mask panel_mask(const PanelFlow& flow, double x_from, double x_to, bool upper, bool lower) {
    const Eigen::Index panels = flow.q.size();
    const Eigen::Index le = argmin(flow.mid_x.matrix());
    const double lo = std::min(x_from, x_to), hi = std::max(x_from, x_to);
    const Mask trusted = flow.reliable();
    Mask out(size_t(panels), false);
    for (Eigen::Index i = 0; i < panels; ++i) {
        const bool surface = i < le ? upper : lower;
        out[size_t(i)] = surface && lo <= flow.mid_x[i] && flow.mid_x[i] <= hi && trusted[size_t(i)];
    }
    return out;
}

Span node_span(const PanelFlow& flow, const Mask& mask, double margin) {
    const auto first_true = std::find(mask.begin(), mask.end(), true);
    if (first_true == mask.end()) throw InvalidValue("対象の区間が空です");
    const auto a = static_cast<Eigen::Index>(first_true - mask.begin());
    const auto b = static_cast<Eigen::Index>(mask.rend() - std::find(mask.rbegin(), mask.rend(), true));
    const auto pad = static_cast<Eigen::Index>(round_half_even(margin * static_cast<double>(b - a)));
    const Eigen::Index le = argmin(flow.x.matrix());
    Eigen::Index lo = le, hi = flow.x.size() - 1;
    if (b <= le + 1) {
        lo = 1;
        hi = le;
    }
    return Span{std::max(a - pad, lo), std::min(b + pad, hi)};
}

Eigen::MatrixXd shape_basis(int count, int modes) {
    if (count < 4) throw InvalidValue("区間が短すぎます");
    if (modes < 1) throw InvalidValue("形状の項の数は 1 以上にしてください");
    const Eigen::ArrayXd t = linspace(0.0, 1.0, count).array();
    const Eigen::ArrayXd window = (std::numbers::pi * t).sin().square();
    Eigen::MatrixXd basis(count, modes);
    for (int k = 0; k < modes; ++k) basis.col(k) = (window * (k * std::numbers::pi * t).cos()).matrix();
    return basis;
}

Deformed deform(const Samples& x, const Samples& y, Eigen::Index first, Eigen::Index last,
                const Eigen::MatrixXd& basis, const Eigen::VectorXd& coeffs,
                const std::optional<Normals>& normals) {
    if (x.size() != y.size()) throw InvalidValue("x と y の長さが違います");
    if (first < 0 || last > x.size() || basis.rows() != last - first || basis.cols() != coeffs.size())
        throw InvalidValue("変形の区間と基底の大きさが合いません");
    const Normals n = normals ? *normals : qspec_panel::node_normals(x, y);
    Deformed out{x, y, (basis * coeffs).array()};
    for (Eigen::Index i = first; i < last; ++i) {
        out.x[i] += n.nx[i] * out.delta[i - first];
        out.y[i] += n.ny[i] * out.delta[i - first];
    }
    return out;
}

MixedResult solve(const Samples& x, const Samples& y, double alpha_deg, const Samples& q_target,
                  const Mask& mask, int modes, double lam, int max_iter, double time_budget,
                  const std::function<bool()>& cancel) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };

    const PanelFlow flow0 = qspec_panel::solve(x, y, alpha_deg);
    const Eigen::Index panels = flow0.q.size();
    if (static_cast<Eigen::Index>(mask.size()) != panels)
        throw InvalidValue("マスクの長さがパネルの数と違います");
    if (q_target.size() != panels) throw InvalidValue("q_target の長さがパネルの数と違います");
    const Span span = node_span(flow0, mask);
    const Eigen::MatrixXd basis = shape_basis(static_cast<int>(span.last - span.first), modes);
    const Normals normals = qspec_panel::node_normals(x, y);
    const double chord = x.maxCoeff() - x.minCoeff();
    // Matched: the masked panels, then the margin's (the panels that touch a
    // movable node and are not masked), the latter held weakly.
    std::vector<Eigen::Index> matched;
    for (Eigen::Index i = 0; i < panels; ++i)
        if (mask[size_t(i)]) matched.push_back(i);
    const auto masked = static_cast<Eigen::Index>(matched.size());
    for (Eigen::Index i = std::max<Eigen::Index>(span.first - 1, 0); i < std::min(span.last, panels); ++i)
        if (!mask[size_t(i)]) matched.push_back(i);
    const auto count = static_cast<Eigen::Index>(matched.size());
    // The speed rows make a weighted mean square: a miss d on every matched
    // panel costs d^2 whatever the weights.
    const double weights = static_cast<double>(masked) +
                           MARGIN_WEIGHT * MARGIN_WEIGHT * static_cast<double>(count - masked);
    const double scale = 1.0 / std::sqrt(std::max(weights, 1.0));
    const Eigen::Index K = basis.cols();

    struct Evaluation {
        Eigen::VectorXd r;
        PanelFlow flow;
    };
    auto residual = [&](const Eigen::VectorXd& c) {
        const Deformed d = deform(x, y, span.first, span.last, basis, c, normals);
        Evaluation e{Eigen::VectorXd(count + K + 1), qspec_panel::solve(d.x, d.y, alpha_deg)};
        for (Eigen::Index k = 0; k < count; ++k)
            e.r[k] = (k < masked ? scale : MARGIN_WEIGHT * scale) *
                     (e.flow.q[matched[size_t(k)]] - q_target[matched[size_t(k)]]);
        e.r.segment(count, K) = lam * c;
        e.r[count + K] = 50.0 * std::max(d.delta.abs().maxCoeff() - MAX_SHIFT * chord, 0.0);
        return e;
    };

    // |a - b| over the masked panels.
    const auto on_mask = [&](const Samples& a, const Samples& b) {
        Samples out(masked);
        for (Eigen::Index k = 0; k < masked; ++k) out[k] = std::abs(a[matched[size_t(k)]] - b[matched[size_t(k)]]);
        return out;
    };

    Eigen::VectorXd coeffs = Eigen::VectorXd::Zero(K);
    Evaluation now = residual(coeffs);
    double cost = now.r.squaredNorm();
    double mu = 1e-6;
    MixedReport report;
    report.convergence = ConvergenceRecord(SolverControl{max_iter, SPEED_TOLERANCE});
    bool stalled = false;  // no step lowers the cost any more
    for (int pass = 1; pass <= max_iter; ++pass) {
        report.iterations = pass;
        if (cancel && cancel()) throw CalculationCancelled();
        if (elapsed() > time_budget) {
            report.convergence.mark_not_converged("計算時間の上限に達しました");
            break;
        }
        const double h = 1e-5 * chord;
        Eigen::MatrixXd jac(now.r.size(), K);
        for (Eigen::Index j = 0; j < K; ++j) {
            Eigen::VectorXd c = coeffs;
            c[j] += h;
            jac.col(j) = (residual(c).r - now.r) / h;
        }
        const Eigen::MatrixXd jtj = jac.transpose() * jac;
        const Eigen::VectorXd grad = jac.transpose() * now.r;
        const Eigen::VectorXd D = jtj.diagonal().array() + 1e-14;
        bool accepted = false;
        double rho = 0.0;
        for (int trial = 0; trial < 24; ++trial) {
            Eigen::MatrixXd damped = jtj;
            damped.diagonal() += mu * D;
            Eigen::VectorXd step;
            try {
                step = solve_copy(damped, -grad);
            } catch (const SingularSystem&) {
                mu *= 10.0;
                continue;
            }
            Evaluation next = residual(coeffs + step);
            const double next_cost = next.r.squaredNorm();
            if (next_cost < cost) {
                rho = (cost - next_cost) / std::max(cost, 1e-300);
                coeffs += step;
                now = std::move(next);
                cost = next_cost;
                mu = std::max(0.3 * mu, 1e-13);
                accepted = true;
                break;
            }
            mu *= 10.0;
        }
        report.convergence.add(theodorsen::nan_max(on_mask(now.flow.q, q_target)));
        if (!accepted || rho < 1e-10) {
            stalled = true;
            break;
        }
    }
    if (stalled && report.convergence.state() == ConvergenceState::not_converged)
        report.convergence.mark_not_converged("目標の速度分布に届きません（最も近い形を返します）");

    const Deformed d = deform(x, y, span.first, span.last, basis, coeffs, normals);
    report.cost = cost;
    report.seconds = elapsed();
    report.max_shift = d.delta.abs().maxCoeff() / std::max(chord, 1e-12);
    report.nodes = static_cast<int>(span.last - span.first);
    const Samples miss = on_mask(now.flow.q, q_target);
    report.max_miss = theodorsen::nan_max(miss);
    report.rms_miss = std::sqrt(miss.square().mean());
    report.requested = theodorsen::nan_max(on_mask(q_target, flow0.q));
    report.achieved = theodorsen::nan_max(on_mask(now.flow.q, flow0.q));
    return MixedResult{d.x, d.y, std::move(now.flow), report};
}

Samples drag_speed(const Samples& q, const Samples& mid_x, double center_x, double delta,
                   double width) {
    if (q.size() != mid_x.size()) throw InvalidValue("q と mid_x の長さが違います");
    const double w = std::max(width, 1e-06);
    const Samples t = (mid_x - center_x) / w;
    return q + delta * (-t * t).exp();
}

}  // namespace halvane::qspec_mixed
