#include "airfoil_theory/naca4.h"

#include <cmath>
#include <numbers>

#include "common/numeric.h"

namespace halvane::naca4 {

MeanLine mean_line(const Digits& d, const Eigen::ArrayXd& x) {
    MeanLine out{Eigen::ArrayXd::Zero(x.size()), Eigen::ArrayXd::Zero(x.size())};
    if (d.m == 0.0 || d.p == 0.0) return out;
    const double m = d.m, p = d.p;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        if (xi < p) {
            out.yc[i] = m / (p * p) * (2.0 * p * xi - xi * xi);
            out.slope[i] = 2.0 * m / (p * p) * (p - xi);
        } else {
            const double q = (1.0 - p) * (1.0 - p);
            out.yc[i] = m / q * ((1.0 - 2.0 * p) + 2.0 * p * xi - xi * xi);
            out.slope[i] = 2.0 * m / q * (p - xi);
        }
    }
    return out;
}

Surfaces surfaces(const Digits& d, int n, bool closed_te) {
    const Eigen::ArrayXd beta = linspace(0.0, std::numbers::pi, n).array();
    const Eigen::ArrayXd x = 0.5 * (1.0 - beta.cos());
    const double a4 = closed_te ? -0.1036 : -0.1015;
    const Eigen::ArrayXd x2 = x * x;
    const Eigen::ArrayXd yt =
        5.0 * d.t * (0.2969 * x.sqrt() - 0.126 * x - 0.3516 * x2 + 0.2843 * x2 * x + a4 * x2 * x * x);
    const MeanLine c = mean_line(d, x);
    const Eigen::ArrayXd phi = c.slope.atan();
    return Surfaces{x - yt * phi.sin(), c.yc + yt * phi.cos(), x + yt * phi.sin(), c.yc - yt * phi.cos()};
}

}  // namespace halvane::naca4
