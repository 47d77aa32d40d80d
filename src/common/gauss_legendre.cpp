#include "common/gauss_legendre.h"

#include <boost/math/special_functions/legendre.hpp>

#include "common/errors.h"

namespace halvane {

GaussLegendre gauss_legendre(int n) {
    if (n < 1) throw InvalidValue("Gauss-Legendre order must be at least 1");
    // Boost gives the non-negative zeros of P_n, ascending; the rule is
    // symmetric about 0. w = 2 / ((1 - x^2) P_n'(x)^2), with
    // P_n'(x) = n (x P_n(x) - P_{n-1}(x)) / (x^2 - 1) = n P_{n-1}(x) / (1 - x^2) at a zero.
    const std::vector<double> zeros = boost::math::legendre_p_zeros<double>(n);
    GaussLegendre rule{Eigen::VectorXd(n), Eigen::VectorXd(n)};
    const int half = n / 2;
    for (size_t k = 0; k < zeros.size(); ++k) {
        const double x = zeros[k];
        const double pm1 = boost::math::legendre_p(n - 1, x);
        const double one_minus = 1.0 - x * x;
        const double w = 2.0 * one_minus / (static_cast<double>(n) * n * pm1 * pm1);
        // zeros[0] is 0 for odd n; the positive zeros fill from the middle up.
        const int up = half + static_cast<int>(k);
        const int down = n - 1 - up;
        rule.nodes[up] = x;
        rule.weights[up] = w;
        rule.nodes[down] = -x;
        rule.weights[down] = w;
    }
    return rule;
}

}  // namespace halvane
