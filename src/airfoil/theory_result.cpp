#include "airfoil/theory_result.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"

namespace halvane {

std::vector<TheoryPoint> TheoryResult::converged_points() const {
    std::vector<TheoryPoint> out;
    for (const auto& p : points) {
        if (p.converged) out.push_back(p);
    }
    return out;
}

std::vector<double> TheodorsenConfig::sweep_values() const { return sweep_angles(start, end, step); }

std::vector<double> sweep_angles(double start, double end, double step, double same_rel_tol) {
    if (step == 0.0 ||
        std::fabs(end - start) <= same_rel_tol * std::max(std::fabs(start), std::fabs(end))) {
        return {start};
    }
    const double d = end >= start ? 1.0 : -1.0;
    const double s = std::fabs(step) * d;
    const long long n = trunc_to_int(std::fabs(end - start) / std::fabs(s) + 1e-08);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(n + 1));
    for (long long i = 0; i <= n; ++i) out.push_back(start + static_cast<double>(i) * s);
    return out;
}

}  // namespace halvane
