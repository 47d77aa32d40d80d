#include "optimisation/multi_re_polar.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "common/errors.h"
#include "common/numeric.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::optimisation {

using Eigen::ArrayXd;
using Eigen::VectorXd;

MultiRePolar MultiRePolar::from_polars(const std::vector<wing::XfoilPolar>& polars) {
    // The rows are ordered and bracketed by their Reynolds numbers: one that
    // is not a finite number breaks both (the sort has no order, a lookup
    // reads past the table).
    for (const wing::XfoilPolar& p : polars)
        if (!std::isfinite(p.reynolds)) throw InvalidValue("ポーラのレイノルズ数が有限値ではありません");
    std::vector<std::size_t> order(polars.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return polars[a].reynolds < polars[b].reynolds; });
    if (order.empty()) throw InvalidValue("ポーラが空です");
    double lower = -INFINITY;
    double upper = INFINITY;
    for (const wing::XfoilPolar& p : polars) {
        if (p.alpha_deg.size() == 0 || p.cl.size() != p.alpha_deg.size() || p.cd.size() != p.alpha_deg.size())
            throw InvalidValue(p.name + " Re=" + std::to_string(std::llround(p.reynolds)) + ": ポーラに迎角がありません");
        lower = std::max(lower, p.alpha_deg.minCoeff());
        upper = std::min(upper, p.alpha_deg.maxCoeff());
    }
    if (!(upper - lower >= MIN_COMMON_RANGE_DEG)) throw InvalidValue("レイノルズ数間で共通の迎角範囲がありません");

    MultiRePolar out;
    const wing::XfoilPolar& first = polars[order.front()];
    out.airfoil_id = first.airfoil_id;
    out.name = first.name;
    const auto n = static_cast<Eigen::Index>(order.size());
    out.reynolds.resize(n);
    out.alpha_deg = linspace(lower, upper, GRID_POINTS);
    out.cl.resize(n, GRID_POINTS);
    out.cd.resize(n, GRID_POINTS);
    for (Eigen::Index i = 0; i < n; ++i) {
        const wing::XfoilPolar& p = polars[order[static_cast<std::size_t>(i)]];
        out.reynolds[i] = p.reynolds;
        const VectorXd a = p.alpha_deg.matrix();
        out.cl.row(i) = interp(out.alpha_deg, a, p.cl.matrix()).transpose();
        out.cd.row(i) = interp(out.alpha_deg, a, p.cd.matrix()).transpose();
    }
    return out;
}

std::pair<double, double> MultiRePolar::coefficients_at(double alpha, double re) const {
    const Eigen::Index n = reynolds.size();
    if (n == 1) return {interp(alpha, alpha_deg, cl.row(0).transpose()), interp(alpha, alpha_deg, cd.row(0).transpose())};
    // The fractional row of ln Re, linear between the bracketing rows and held
    // at both ends (the rule of interp over the row numbers). The bracket is
    // found on the Reynolds numbers themselves (ln is increasing); only its
    // ends take a logarithm.
    if (std::isnan(re)) return {re, re};
    const double r = std::max(re, 1.0);
    const auto row_log = [&](Eigen::Index k) { return std::log(std::max(reynolds[k], 1.0)); };
    double p = 0.0;
    if (r >= std::max(reynolds[n - 1], 1.0)) {
        p = static_cast<double>(n - 1);
    } else if (r >= std::max(reynolds[0], 1.0)) {
        // The last row at or below r (the right-most where numbers repeat).
        const double* begin = reynolds.data();
        const Eigen::Index j = std::upper_bound(begin, begin + n, r, [](double v, double row) {
                                   return v < std::max(row, 1.0);
                               }) - begin - 1;
        const double lo = row_log(j);
        p = 1.0 / (row_log(j + 1) - lo) * (std::log(r) - lo) + static_cast<double>(j);
    }
    p = std::min(std::max(p, 0.0), static_cast<double>(n - 1));
    const Eigen::Index i0 = static_cast<Eigen::Index>(std::floor(p));
    const Eigen::Index i1 = std::min(i0 + 1, n - 1);
    const double f = p - static_cast<double>(i0);
    const auto blend = [&](const Eigen::MatrixXd& table) {
        double value = (1.0 - f) * interp(alpha, alpha_deg, table.row(i0).transpose());
        value += f * interp(alpha, alpha_deg, table.row(i1).transpose());
        return value;
    };
    return {blend(cl), blend(cd)};
}

std::pair<ArrayXd, ArrayXd> MultiRePolar::coefficients(const ArrayXd& alpha, const ArrayXd& re) const {
    const Eigen::Index m = alpha.size();
    ArrayXd out_cl(m), out_cd(m);
    for (Eigen::Index s = 0; s < m; ++s) std::tie(out_cl[s], out_cd[s]) = coefficients_at(alpha[s], re[s]);
    return {out_cl, out_cd};
}

}  // namespace halvane::optimisation
