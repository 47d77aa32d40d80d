#include "optimisation/optimization_result.h"

#include <Eigen/QR>

#include <algorithm>
#include <cmath>
#include <limits>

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

// The residual of first_order_residual with derivatives differenced to one side (+1 forward,
// −1 backward).
double one_sided_residual(const vizizi::Transcription& tr, const vizizi::Vector& z, double side) {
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
    for (;;) {
        Eigen::MatrixXd A(n, eq.cols() + static_cast<Eigen::Index>(active.size()));
        A.leftCols(eq.cols()) = eq;
        for (size_t j = 0; j < active.size(); ++j) A.col(eq.cols() + static_cast<Eigen::Index>(j)) = active[j];
        const Eigen::VectorXd multipliers = A.completeOrthogonalDecomposition().solve(grad);
        // The most negative multiplier of an inequality or bound, if any, leaves the set.
        Eigen::Index worst = -1;
        double most = -1e-12 * size;
        for (size_t j = 0; j < active.size(); ++j)
            if (const double m = multipliers[eq.cols() + static_cast<Eigen::Index>(j)]; m < most) {
                most = m;
                worst = static_cast<Eigen::Index>(j);
            }
        if (worst < 0) {
            const double residual = (grad - A * multipliers).cwiseAbs().maxCoeff();
            return size > 0.0 ? residual / size : residual;
        }
        active.erase(active.begin() + worst);
    }
}

}  // namespace

double first_order_residual(const vizizi::Transcription& transcription, const vizizi::Vector& z) {
    const double forward = one_sided_residual(transcription, z, 1.0);
    const double backward = one_sided_residual(transcription, z, -1.0);
    return std::isnan(forward) || std::isnan(backward) ? std::numeric_limits<double>::quiet_NaN()
                                                        : std::max(forward, backward);
}

}  // namespace halvane::optimisation
