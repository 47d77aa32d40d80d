// The monotone cubic: knots, no overshoot, flat turns and the short cases;
// the interior slopes against Boost's pchip and the end slopes on a quadratic;
// the refused inputs.
#include <gtest/gtest.h>
// Boost's pchip calls isnan unqualified: the global one comes from <math.h>.
#include <math.h>

#include <boost/math/interpolators/pchip.hpp>
#include <cmath>
#include <vector>

#include "common/errors.h"
#include "common/monotone_cubic.h"

using namespace halvane;
using Eigen::ArrayXd;

namespace {

ArrayXd array(const std::vector<double>& v) {
    return Eigen::Map<const ArrayXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

}  // namespace

TEST(MonotoneCubic, PassesTheKnotsWithoutOvershootAndFlatWhereTheDataTurn) {
    // Knots given out of order; the curve passes through them, never overshoots
    // between two of them and is flat where the data turn.
    ArrayXd xk(7), yk(7);
    xk << 0.5, 0.0, 0.1, 0.2, 0.9, 1.0, 0.6;
    yk << 1.0, 0.0, 0.0, 0.9, 0.2, 0.2, 1.0;
    const ArrayXd at_knots = monotone_cubic(xk, yk, xk);
    EXPECT_LT((at_knots - yk).abs().maxCoeff(), 1e-15);
    const ArrayXd xs = ArrayXd::LinSpaced(1001, 0.0, 1.0);
    const ArrayXd ys = monotone_cubic(xk, yk, xs);
    EXPECT_GE(ys.minCoeff(), 0.0);
    EXPECT_LE(ys.maxCoeff(), 1.0);
    const ArrayXd slope_at_turn = monotone_cubic(xk, yk, (ArrayXd(2) << 0.5 - 1e-7, 0.5 + 1e-7).finished());
    EXPECT_NEAR(slope_at_turn[0], 1.0, 1e-12);
    EXPECT_NEAR(slope_at_turn[1], 1.0, 1e-12);
    for (int i = 301; i < 500; ++i) EXPECT_GE(ys[i], ys[i - 1]);  // rising between 0.2 and 0.5
    // Two distinct abscissae: a straight line, constant beyond; a knot within
    // 1e-12 of its predecessor is dropped.
    ArrayXd x2(3), y2(3);
    x2 << 0.0, 1.0, 1.0 + 1e-13;
    y2 << 1.0, 3.0, 50.0;
    const ArrayXd line = monotone_cubic(x2, y2, (ArrayXd(3) << -1.0, 0.25, 2.0).finished());
    EXPECT_EXACT(line[0], 1.0);
    EXPECT_DOUBLE_EQ(line[1], 1.5);
    EXPECT_EXACT(line[2], 3.0);
    EXPECT_THROW(monotone_cubic(x2, y2.head(2), x2), InvalidValue);
    EXPECT_THROW(monotone_cubic(ArrayXd(0), ArrayXd(0), x2), InvalidValue);
}

// Boost's pchip uses the same weighted harmonic-mean slopes at inner knots, so
// the two agree on every interval that touches no end knot. At the ends Boost
// takes the one-sided secant and refuses queries outside the knots; ours takes
// the three-point slope, exact for a quadratic, and follows the end cubics.
TEST(MonotoneCubic, InnerSlopesAgreeWithBoostPchipEndSlopesAreThreePoint) {
    const std::vector<std::vector<double>> xs{
        {0.0, 0.1, 0.2, 0.5, 0.6, 0.9, 1.0},
        {0.0, 0.004, 0.03, 0.09, 0.2, 0.35, 0.55, 0.8, 1.0},
        {-2.0, -1.2, -1.0, 0.3, 0.4, 1.9, 2.5, 3.0, 4.2, 5.0},
    };
    const std::vector<std::vector<double>> ys{
        {0.0, 0.0, 0.9, 1.0, 1.0, 0.2, 0.2},                           // turns, flat stretches
        {0.0, 0.063, 0.17, 0.29, 0.43, 0.56, 0.7, 0.86, 1.0},          // monotone, uneven steps
        {1.0, -0.5, 2.0, 2.0, 7.0, -3.0, -3.5, 0.25, 0.0, 4.0},        // oscillating
    };
    for (size_t d = 0; d < xs.size(); ++d) {
        const std::vector<double>& x = xs[d];
        const size_t n = x.size();
        boost::math::interpolators::pchip<std::vector<double>> reference{std::vector<double>(x),
                                                                         std::vector<double>(ys[d])};
        const ArrayXd inner = ArrayXd::LinSpaced(401, x[1], x[n - 2]);
        const ArrayXd ours = monotone_cubic(array(x), array(ys[d]), inner);
        for (Eigen::Index k = 0; k < inner.size(); ++k)
            EXPECT_NEAR(ours[k], reference(inner[k]), 1e-14 * (1.0 + std::abs(ours[k]))) << d << " " << inner[k];
    }

    // y = (x + 1)^2 on uneven knots: slopes 2 and 4 at the ends, where Boost
    // takes the end secants 2.1 and 3.6.
    const std::vector<double> x{0.0, 0.1, 0.35, 0.6, 1.0};
    std::vector<double> y;
    for (const double v : x) y.push_back((v + 1.0) * (v + 1.0));
    const double e = 1e-6;
    const ArrayXd q = (ArrayXd(4) << -e, e, 1.0 - e, 1.0 + e).finished();
    const ArrayXd v = monotone_cubic(array(x), array(y), q);
    EXPECT_NEAR((v[1] - v[0]) / (2 * e), 2.0, 1e-8);
    EXPECT_NEAR((v[3] - v[2]) / (2 * e), 4.0, 1e-8);
    const boost::math::interpolators::pchip<std::vector<double>> reference{std::vector<double>(x),
                                                                           std::vector<double>(y)};
    EXPECT_NEAR(reference.prime(0.0), 2.1, 1e-12);
    EXPECT_NEAR(reference.prime(1.0), 3.6, 1e-12);
}
