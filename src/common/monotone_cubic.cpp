#include "common/monotone_cubic.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane {

namespace {

// The three-point end slope, kept in the direction of the end secant p.
double end_slope(double a, double b, double p, double q) {
    double t = ((2.0 * a + b) * p - a * q) / (a + b);
    if (t * p <= 0.0) {
        t = 0.0;
    } else if (std::abs(t) > 3.0 * std::abs(p)) {
        t = 3.0 * p;
    }
    return t;
}

}  // namespace

Eigen::ArrayXd monotone_cubic(const Eigen::ArrayXd& xk, const Eigen::ArrayXd& yk,
                              const Eigen::ArrayXd& xq) {
    if (xk.size() != yk.size()) throw InvalidValue("節点の x と y の長さが違います");
    if (xk.size() == 0) throw InvalidValue("節点がありません");
    std::vector<Eigen::Index> order(static_cast<size_t>(xk.size()));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](Eigen::Index l, Eigen::Index r) { return xk[l] < xk[r]; });
    std::vector<double> xs, ys;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && xk[order[i]] - xk[order[i - 1]] <= 1e-12) continue;
        xs.push_back(xk[order[i]]);
        ys.push_back(yk[order[i]]);
    }
    const size_t n = xs.size();
    Eigen::ArrayXd out(xq.size());
    if (n < 3) {
        const Eigen::VectorXd xv = Eigen::Map<const Eigen::VectorXd>(xs.data(), Eigen::Index(n));
        const Eigen::VectorXd yv = Eigen::Map<const Eigen::VectorXd>(ys.data(), Eigen::Index(n));
        for (Eigen::Index k = 0; k < xq.size(); ++k) out[k] = interp(xq[k], xv, yv);
        return out;
    }

    std::vector<double> h(n - 1), delta(n - 1), m(n, 0.0);
    for (size_t k = 0; k + 1 < n; ++k) {
        h[k] = xs[k + 1] - xs[k];
        delta[k] = (ys[k + 1] - ys[k]) / h[k];
    }
    for (size_t k = 1; k + 1 < n; ++k) {
        if (delta[k - 1] * delta[k] > 0.0) {
            const double w1 = 2.0 * h[k] + h[k - 1];
            const double w2 = h[k] + 2.0 * h[k - 1];
            m[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
        }
    }
    m[0] = end_slope(h[0], h[1], delta[0], delta[1]);
    m[n - 1] = end_slope(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);

    for (Eigen::Index k = 0; k < xq.size(); ++k) {
        const double u = xq[k];
        // Knots strictly below u, less one, kept on an interval.
        const auto below = std::lower_bound(xs.begin(), xs.end(), u) - xs.begin();
        const size_t j = static_cast<size_t>(std::clamp<std::ptrdiff_t>(below - 1, 0, std::ptrdiff_t(n) - 2));
        const double t = (u - xs[j]) / h[j];
        const double t2 = t * t, t3 = t2 * t;
        out[k] = ys[j] * (2.0 * t3 - 3.0 * t2 + 1.0) + ys[j + 1] * (-2.0 * t3 + 3.0 * t2) +
                 m[j] * h[j] * (t3 - 2.0 * t2 + t) + m[j + 1] * h[j] * (t3 - t2);
    }
    return out;
}

}  // namespace halvane
