#include "optimisation/multi_re_polar.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/errors.h"
#include "common/numeric.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::optimisation {

using Eigen::ArrayXd;
using Eigen::VectorXd;

MultiRePolar MultiRePolar::from_polars(const std::vector<wing::XfoilPolar>& polars) {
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

std::pair<ArrayXd, ArrayXd> MultiRePolar::coefficients(const ArrayXd& alpha_deg, const ArrayXd& re) const {
    const Eigen::Index m = alpha_deg.size();
    const Eigen::Index n = reynolds.size();
    const VectorXd a = alpha_deg.matrix();
    if (n == 1) {
        return {interp(a, this->alpha_deg, cl.row(0).transpose()).array(),
                interp(a, this->alpha_deg, cd.row(0).transpose()).array()};
    }
    const VectorXd table = reynolds.array().max(1.0).log().matrix();
    const VectorXd rows = VectorXd::LinSpaced(n, 0.0, static_cast<double>(n - 1));
    const VectorXd x = re.max(1.0).log().matrix();
    const VectorXd p = interp(x, table, rows).array().max(0.0).min(static_cast<double>(n - 1)).matrix();
    Eigen::VectorXi i0(m), i1(m);
    ArrayXd f(m);
    for (Eigen::Index s = 0; s < m; ++s) {
        i0[s] = static_cast<int>(std::floor(p[s]));
        i1[s] = std::min(i0[s] + 1, static_cast<int>(n - 1));
        f[s] = p[s] - i0[s];
    }
    ArrayXd out_cl = ArrayXd::Zero(m);
    ArrayXd out_cd = ArrayXd::Zero(m);
    // One angle interpolation per coefficient over every strip a row brackets.
    for (Eigen::Index k = 0; k < n; ++k) {
        std::vector<Eigen::Index> strips;
        for (Eigen::Index s = 0; s < m; ++s)
            if (i0[s] == k || i1[s] == k) strips.push_back(s);
        if (strips.empty()) continue;
        VectorXd angles(static_cast<Eigen::Index>(strips.size()));
        for (std::size_t j = 0; j < strips.size(); ++j) angles[static_cast<Eigen::Index>(j)] = a[strips[j]];
        const VectorXd row_cl = interp(angles, this->alpha_deg, cl.row(k).transpose());
        const VectorXd row_cd = interp(angles, this->alpha_deg, cd.row(k).transpose());
        for (std::size_t j = 0; j < strips.size(); ++j) {
            const Eigen::Index s = strips[j];
            const auto jj = static_cast<Eigen::Index>(j);
            if (i0[s] == k) {
                out_cl[s] += (1.0 - f[s]) * row_cl[jj];
                out_cd[s] += (1.0 - f[s]) * row_cd[jj];
            }
            if (i1[s] == k) {
                out_cl[s] += f[s] * row_cl[jj];
                out_cd[s] += f[s] * row_cd[jj];
            }
        }
    }
    return {out_cl, out_cd};
}

}  // namespace halvane::optimisation
