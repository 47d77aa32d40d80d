#include "optimisation/optimization_result.h"

#include <Eigen/QR>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/errors.h"

namespace halvane::optimisation {

const std::vector<double>& OptimizationResult::array(std::string_view name) const {
    static const std::vector<double> none;
    const std::pair<std::string_view, const std::vector<double>*> arrays[] = {
        {"t", &t}, {"x", &x}, {"h", &h}, {"V", &V}, {"gamma", &gamma}, {"CL", &CL}, {"CD", &CD}, {"LD", &LD}};
    for (const auto& [key, values] : arrays)
        if (key == name) return *values;
    return none;
}

std::optional<std::string> OptimizationResult::text(std::string_view name) const {
    if (name == "method") return method;
    if (name == "aircraft_label") return aircraft_label;
    return std::nullopt;
}

std::optional<double> mid_flight_ground_touch(const std::vector<double>& x, const std::vector<double>& h) {
    const size_t n = std::min(x.size(), h.size());
    for (size_t i = 1; i + 1 < n; ++i) {
        if (!(h[i] <= 0.01)) continue;
        if (std::any_of(h.begin() + static_cast<std::ptrdiff_t>(i) + 1, h.begin() + static_cast<std::ptrdiff_t>(n),
                        [&](double later) { return later >= h[i] + 0.1; }))
            return x[i];
    }
    return std::nullopt;
}

ConvergenceRecord rejudged(const ConvergenceRecord& solve, double tolerance, bool solver_verdict) {
    ConvergenceRecord r(SolverControl{solve.control().max_iterations, tolerance});
    for (const double residual : solve.residuals()) r.add(residual);
    if (solve.state() == ConvergenceState::diverged)
        r.mark_diverged(solve.reason());
    else if (solver_verdict && !solve.converged())
        r.mark_not_converged(solve.reason().empty() ? "最適化が収束を認めていません" : solve.reason());
    return r;
}

namespace {

using StopTest = std::function<bool()>;

void check_stop(const StopTest& stop) {
    if (stop && stop()) throw Cancelled::for_method("直接コロケーション");
}

// Lawson and Hanson's non-negative least squares: the w ≥ 0 that minimises ‖A·w − b‖. Written here
// because Eigen 3.4 has none and NLopt's bounded minimisers do not end on an exact active set.
Eigen::VectorXd non_negative_least_squares(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, const StopTest& stop) {
    const Eigen::Index n = A.cols();
    Eigen::VectorXd w = Eigen::VectorXd::Zero(n);
    if (n == 0 || A.rows() == 0) return w;
    std::vector<char> passive(static_cast<size_t>(n), 0), refused(static_cast<size_t>(n), 0);
    const double tol = 1e-12 * static_cast<double>(A.rows()) * std::max(A.cwiseAbs().maxCoeff(), 1e-300) *
                       std::max(b.cwiseAbs().maxCoeff(), 1e-300);
    // The least-squares weights of the passive columns, zero elsewhere.
    const auto on_passive = [&] {
        std::vector<Eigen::Index> cols;
        for (Eigen::Index j = 0; j < n; ++j)
            if (passive[static_cast<size_t>(j)]) cols.push_back(j);
        Eigen::MatrixXd Ap(A.rows(), static_cast<Eigen::Index>(cols.size()));
        for (size_t c = 0; c < cols.size(); ++c) Ap.col(static_cast<Eigen::Index>(c)) = A.col(cols[c]);
        const Eigen::VectorXd zp = Ap.completeOrthogonalDecomposition().solve(b);
        Eigen::VectorXd z = Eigen::VectorXd::Zero(n);
        for (size_t c = 0; c < cols.size(); ++c) z[cols[c]] = zp[static_cast<Eigen::Index>(c)];
        return z;
    };
    for (Eigen::Index outer = 0; outer < 3 * n; ++outer) {
        check_stop(stop);
        const Eigen::VectorXd descent = A.transpose() * (b - A * w);
        Eigen::Index pick = -1;
        double most = tol;
        for (Eigen::Index j = 0; j < n; ++j)
            if (!passive[static_cast<size_t>(j)] && !refused[static_cast<size_t>(j)] && descent[j] > most) {
                most = descent[j];
                pick = j;
            }
        if (pick < 0) break;
        passive[static_cast<size_t>(pick)] = 1;
        for (Eigen::Index inner = 0; inner <= n; ++inner) {
            const Eigen::VectorXd z = on_passive();
            double alpha = 1.0;
            bool inside = true;
            for (Eigen::Index j = 0; j < n; ++j)
                if (passive[static_cast<size_t>(j)] && z[j] <= 0.0) {
                    inside = false;
                    alpha = std::min(alpha, w[j] / (w[j] - z[j]));
                }
            if (inside) {
                w = z;
                break;
            }
            // A column that cannot enter with a positive weight (round-off on a degenerate set) is
            // not picked again.
            if (w[pick] == 0.0 && z[pick] <= 0.0) refused[static_cast<size_t>(pick)] = 1;
            w += alpha * (z - w);
            for (Eigen::Index j = 0; j < n; ++j)
                if (passive[static_cast<size_t>(j)] && w[j] <= 0.0) {
                    passive[static_cast<size_t>(j)] = 0;
                    w[j] = 0.0;
                }
        }
    }
    return w;
}

// The residual of first_order_residual with derivatives differenced to one side (+1 forward,
// −1 backward).
double one_sided_residual(const vizizi::Transcription& tr, const vizizi::Vector& z, double side, const StopTest& stop) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double ACTIVE = 1e-6;
    const auto bounds = tr.variable_bounds();
    const Eigen::Index n = tr.n_var;
    std::vector<double> scale(static_cast<size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto [lo, up] = bounds[static_cast<size_t>(i)];
        scale[static_cast<size_t>(i)] =
            std::isfinite(lo) && std::isfinite(up) && up > lo ? up - lo : std::max(1.0, std::fabs(z[i]));
    }
    const double f0 = tr.objective(z);
    const vizizi::Vector c0 = tr.equality(z), g0 = tr.inequality(z);
    if (!std::isfinite(f0) || !c0.allFinite() || !g0.allFinite()) return NaN;
    // Derivatives in the scaled variables: gradient, equality Jacobian (transposed), inequality Jacobian.
    Eigen::VectorXd grad(n);
    Eigen::MatrixXd eq(n, c0.size()), in(n, g0.size());
    for (Eigen::Index i = 0; i < n; ++i) {
        check_stop(stop);
        vizizi::Vector w = z;
        w[i] += side * std::sqrt(std::numeric_limits<double>::epsilon()) * std::max(1.0, std::fabs(z[i]));
        const double step = (w[i] - z[i]) / scale[static_cast<size_t>(i)];
        const double f1 = tr.objective(w);
        const vizizi::Vector c1 = tr.equality(w), g1 = tr.inequality(w);
        if (!std::isfinite(f1) || !c1.allFinite() || !g1.allFinite()) return NaN;
        grad[i] = (f1 - f0) / step;
        eq.row(i) = ((c1 - c0) / step).matrix().transpose();
        in.row(i) = ((g1 - g0) / step).matrix().transpose();
    }
    // The active inequalities and bounds, each as the gradient of a constraint "≥ 0".
    std::vector<Eigen::VectorXd> active;
    for (Eigen::Index r = 0; r < g0.size(); ++r)
        if (g0[r] <= ACTIVE) active.push_back(in.col(r));
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto [lo, up] = bounds[static_cast<size_t>(i)];
        const double s = scale[static_cast<size_t>(i)];
        for (const double sign : {1.0, -1.0}) {
            const double limit = sign > 0.0 ? lo : up;
            if (!std::isfinite(limit) || sign * (z[i] - limit) / s > ACTIVE) continue;
            active.push_back(Eigen::VectorXd::Unit(n, i) * sign);
        }
    }
    const double size = grad.cwiseAbs().maxCoeff();
    // Where more constraints are active than there are variables (a path whose control lies on its
    // bound at every node, its end held), their multipliers are not unique, and a least-squares set
    // can need a negative one where another set needs none. So the equality multipliers are taken
    // out first: in the directions the equalities leave free, the active gradients must balance the
    // objective's with weights ≥ 0 (non-negative least squares); the equality multipliers then take
    // up the rest.
    Eigen::MatrixXd C(n, static_cast<Eigen::Index>(active.size()));
    for (size_t j = 0; j < active.size(); ++j) C.col(static_cast<Eigen::Index>(j)) = active[j];
    Eigen::MatrixXd free_directions = Eigen::MatrixXd::Identity(n, n);
    check_stop(stop);
    if (eq.cols() > 0) {
        const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(eq);
        const Eigen::MatrixXd q = qr.householderQ() * Eigen::MatrixXd::Identity(n, n);
        free_directions = q.rightCols(n - qr.rank());
    }
    check_stop(stop);
    const Eigen::VectorXd weights =
        non_negative_least_squares(free_directions.transpose() * C, free_directions.transpose() * grad, stop);
    check_stop(stop);
    const Eigen::VectorXd rest = grad - C * weights;
    const Eigen::VectorXd residual =
        eq.cols() > 0 ? Eigen::VectorXd(rest - eq * eq.completeOrthogonalDecomposition().solve(rest)) : rest;
    const double largest = residual.cwiseAbs().maxCoeff();
    return size > 0.0 ? largest / size : largest;
}

}  // namespace

double first_order_residual(const vizizi::Transcription& transcription, const vizizi::Vector& z,
                            const std::function<bool()>& stop) {
    const double forward = one_sided_residual(transcription, z, 1.0, stop);
    const double backward = one_sided_residual(transcription, z, -1.0, stop);
    return std::isnan(forward) || std::isnan(backward) ? std::numeric_limits<double>::quiet_NaN()
                                                        : std::max(forward, backward);
}

}  // namespace halvane::optimisation
