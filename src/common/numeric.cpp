#include "common/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace halvane {

double interp(double x, const Eigen::Ref<const VectorXd>& xp, const StridedValues& fp) {
    const Eigen::Index n = xp.size();
    if (n == 0 || fp.size() != n) throw std::invalid_argument("interp: xp and fp must be non-empty and of equal length");
    if (std::isnan(x)) return x;
    // A table with no number at an end has no bracket to search (the search
    // below would step past the last abscissa): no value.
    if (std::isnan(xp[0]) || std::isnan(xp[n - 1])) return std::numeric_limits<double>::quiet_NaN();
    if (x < xp[0]) return fp[0];
    if (x >= xp[n - 1]) return fp[n - 1];
    // Last j with xp[j] <= x: the right-most bracket when abscissae repeat.
    const double* begin = xp.data();
    Eigen::Index j = static_cast<Eigen::Index>(std::upper_bound(begin, begin + n, x) - begin) - 1;
    if (x == xp[j]) return fp[j];
    const double width = xp[j + 1] - xp[j];
    const double slope = (fp[j + 1] - fp[j]) / width;
    if (std::isfinite(slope)) return slope * (x - xp[j]) + fp[j];
    // A slope beyond a double (abscissae a denormal apart, or values whose
    // difference overflows): the weights of the two ends, each in [0, 1].
    const double t = (x - xp[j]) / width;
    return (1.0 - t) * fp[j] + t * fp[j + 1];
}

VectorXd interp(const Eigen::Ref<const VectorXd>& x, const Eigen::Ref<const VectorXd>& xp, const StridedValues& fp) {
    VectorXd out(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) out[i] = interp(x[i], xp, fp);
    return out;
}

double trapz(const Eigen::Ref<const VectorXd>& y, const Eigen::Ref<const VectorXd>& x) {
    if (y.size() != x.size()) throw std::invalid_argument("trapz: y and x must be of equal length");
    double sum = 0.0;
    for (Eigen::Index k = 1; k < x.size(); ++k) sum += (x[k] - x[k - 1]) * (y[k] + y[k - 1]) / 2.0;
    return sum;
}

VectorXd linspace(double a, double b, int n) {
    if (n <= 0) return VectorXd();
    VectorXd out(n);
    if (n == 1) {
        out[0] = a;
        return out;
    }
    const double step = (b - a) / (n - 1);
    for (int i = 0; i < n; ++i) out[i] = a + i * step;
    out[n - 1] = b;
    return out;
}

double percentile(std::vector<double> values, double q) {
    if (values.empty()) throw std::invalid_argument("percentile of no values");
    if (!(q >= 0.0 && q <= 100.0)) throw std::invalid_argument("percentile: q must lie from 0 to 100");
    // NaN has no rank (and would break the sort's ordering): the percentile
    // of values with a NaN among them is NaN.
    for (const double v : values) {
        if (std::isnan(v)) return v;
    }
    std::sort(values.begin(), values.end());
    const double rank = q / 100.0 * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(rank));
    const size_t hi = std::min(lo + 1, values.size() - 1);
    const double frac = rank - static_cast<double>(lo);
    return values[lo] + (values[hi] - values[lo]) * frac;
}

Eigen::Index argmax(const Eigen::Ref<const VectorXd>& v) {
    if (v.size() == 0) throw std::invalid_argument("argmax of an empty array");
    Eigen::Index best = 0;
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        if (std::isnan(v[i])) return i;
        if (v[i] > v[best]) best = i;
    }
    return best;
}

Eigen::Index argmin(const Eigen::Ref<const VectorXd>& v) {
    if (v.size() == 0) throw std::invalid_argument("argmin of an empty array");
    Eigen::Index best = 0;
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        if (std::isnan(v[i])) return i;
        if (v[i] < v[best]) best = i;
    }
    return best;
}

}  // namespace halvane
