#include "optimisation/optimization_result.h"

#include <algorithm>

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

}  // namespace halvane::optimisation
