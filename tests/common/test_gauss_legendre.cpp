// Gauss-Legendre rules of run-time order: the closed three-point rule,
// exactness on polynomials up to degree 2n - 1, symmetry, and a smooth
// integral converging.
#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.h"
#include "common/gauss_legendre.h"

using namespace halvane;

TEST(GaussLegendre, ThreePointRuleIsTheClosedForm) {
    const GaussLegendre r = gauss_legendre(3);
    EXPECT_NEAR(r.nodes[0], -std::sqrt(0.6), 1e-15);
    EXPECT_NEAR(r.nodes[1], 0.0, 1e-15);
    EXPECT_NEAR(r.nodes[2], std::sqrt(0.6), 1e-15);
    EXPECT_NEAR(r.weights[0], 5.0 / 9.0, 1e-15);
    EXPECT_NEAR(r.weights[1], 8.0 / 9.0, 1e-15);
    EXPECT_NEAR(r.weights[2], 5.0 / 9.0, 1e-15);
}

TEST(GaussLegendre, ExactOnPolynomialsOfDegreeTwoNMinusOne) {
    for (int n : {1, 2, 7, 8, 33, 96}) {
        const GaussLegendre r = gauss_legendre(n);
        ASSERT_EQ(r.nodes.size(), n);
        EXPECT_NEAR(r.weights.sum(), 2.0, 1e-13) << n;
        for (int k = 1; k < n; ++k) EXPECT_LT(r.nodes[k - 1], r.nodes[k]);
        for (int k = 0; k < n; ++k) EXPECT_NEAR(r.nodes[k], -r.nodes[n - 1 - k], 1e-15);
        for (int deg : {2 * n - 2, 2 * n - 1}) {
            if (deg < 0) continue;
            const double exact = deg % 2 == 1 ? 0.0 : 2.0 / (deg + 1);
            const double got = (r.weights.array() * r.nodes.array().pow(deg)).sum();
            EXPECT_NEAR(got, exact, 1e-13) << n << " " << deg;
        }
    }
    // exp over [-1, 1] converges to e - 1/e.
    const GaussLegendre r = gauss_legendre(12);
    EXPECT_NEAR((r.weights.array() * r.nodes.array().exp()).sum(), std::exp(1.0) - std::exp(-1.0), 1e-14);
    EXPECT_THROW(gauss_legendre(0), InvalidValue);
}
