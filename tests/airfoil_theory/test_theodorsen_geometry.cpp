#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "airfoil_theory/theodorsen_geometry.h"
#include "common/errors.h"

using namespace halvane;
using namespace halvane::theodorsen;
using cd = std::complex<double>;

namespace {
constexpr double kPi = std::numbers::pi;

ComplexSamples one(cd z) {
    ComplexSamples v(1);
    v[0] = z;
    return v;
}
}  // namespace

TEST(TheodorsenGeometry, JoukowskiMapForwardAndBack) {
    const double a = 0.7;
    for (double psi : {0.05, 0.3, 1.2}) {
        for (double theta : {0.0, 0.4, 1.9, kPi, 4.0, 6.0}) {
            const cd zp = a * std::exp(cd(psi, theta));
            const cd zeta = zeta_from_zprime(zp, a);
            EXPECT_NEAR(std::abs(zeta - 2.0 * a * std::cosh(cd(psi, theta))), 0.0, 1e-14);
            const cd back = zprime_from_zeta(one(zeta), a)[0];
            EXPECT_NEAR(std::abs(back - zp), 0.0, 1e-13) << psi << " " << theta;
            Samples X(1), Y(1);
            X << zeta.real();
            Y << zeta.imag();
            const EllipticCoordinates ec = elliptic_coordinates(X, Y, a);
            EXPECT_NEAR(ec.psi[0], psi, 1e-12);
            EXPECT_NEAR(ec.theta[0], reduce_angle(theta), 1e-12) << psi << " " << theta;
        }
    }
}

TEST(TheodorsenGeometry, PointsOnTheAxis) {
    const double a = 2.0;
    EXPECT_NEAR(std::abs(zprime_from_zeta(one(3.0 * a), a)[0] - a * (3.0 + std::sqrt(5.0)) / 2.0), 0.0, 1e-14);
    Samples X(2), Y(2);
    X << 3.0 * a, -3.0 * a;
    Y << 0.0, 0.0;
    const EllipticCoordinates ec = elliptic_coordinates(X, Y, a);
    EXPECT_NEAR(ec.psi[0], std::log((3.0 + std::sqrt(5.0)) / 2.0), 1e-14);
    EXPECT_EXACT(ec.theta[0], 0.0);
    EXPECT_NEAR(ec.theta[1], kPi, 1e-15);
    // The centre of the slit: both roots have modulus a; w1 = i a.
    const cd centre = zprime_from_zeta(one(0.0), a)[0];
    EXPECT_NEAR(std::abs(centre - cd(0.0, a)), 0.0, 1e-15);
    // On the open slit x = 2a cos(theta) holds.
    Samples xs(1), ys(1);
    xs << 1.0;
    ys << 0.0;
    const EllipticCoordinates slit = elliptic_coordinates(xs, ys, a);
    EXPECT_EXACT(slit.psi[0], 0.0);
    EXPECT_NEAR(2.0 * a * std::cos(slit.theta[0]), 1.0, 1e-14);
}

TEST(TheodorsenGeometry, BranchRules) {
    const double a = 1.0;
    try {
        zprime_from_zeta(one(3.0), a, "inner");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "branch は 'outer' か 'continuous'");
    }
    EXPECT_THROW(zprime_from_zeta(ComplexSamples(0), a, "continuous"), InvalidValue);
    EXPECT_EQ(zprime_from_zeta(ComplexSamples(0), a).size(), 0);

    // A curve B that crosses the circle |z'| = a: "continuous" follows it,
    // "outer" folds the inner part out. The walk starts where the outer root
    // lies farthest outside the circle, wherever that is in the list.
    const int n = 64;
    ComplexSamples zp(n), zeta(n);
    for (int j = 0; j < n; ++j) {
        const double t = 2.0 * kPi * ((j + 40) % n) / n;
        zp[j] = a * std::exp(cd(0.3 * std::cos(t) + 0.05, t));
        zeta[j] = zeta_from_zprime(zp[j], a);
    }
    const ComplexSamples cont = zprime_from_zeta(zeta, a, "continuous");
    EXPECT_LT((cont - zp).abs().maxCoeff(), 1e-12);
    const ComplexSamples outer = zprime_from_zeta(zeta, a, "outer");
    EXPECT_GE(outer.abs().minCoeff(), a * (1.0 - 1e-15));
    EXPECT_GT((outer - zp).abs().maxCoeff(), 0.01);
}

// A curve B that touches the circle |z'| = a at both branch points, the image
// of a section pointed at both ends (a lens): the points of largest |zeta|
// are the branch points themselves, where both roots lie on the circle. The
// walk follows B whichever point the list starts with; it once came out as
// B reflected into the circle, the whole curve inside it.
TEST(TheodorsenGeometry, ContinuousWalkOfASectionPointedAtBothEnds) {
    const double a = 1.0;
    for (const int n : {64, 65, 200})
        for (const int shift : {0, 7, 32})
            for (const double depth : {0.05, 0.3}) {
                ComplexSamples zp(n), zeta(n);
                for (int j = 0; j < n; ++j) {
                    const double t = 2.0 * kPi * ((j + shift) % n) / n;
                    zp[j] = a * std::exp(cd(depth * std::sin(t) * std::sin(t), t));
                    zeta[j] = zeta_from_zprime(zp[j], a);
                }
                EXPECT_LT((zprime_from_zeta(zeta, a, "continuous") - zp).abs().maxCoeff(), 1e-12)
                    << n << " " << shift << " " << depth;
            }
}

TEST(TheodorsenGeometry, PeriodicSplineInterpolatesAndWraps) {
    const double P = 2.0 * kPi;
    const int n = 12;
    Samples xk(n), yk(n);
    for (int k = 0; k < n; ++k) {
        xk[k] = 0.1 + P * k / n + 0.05 * std::sin(3.0 * k);
        yk[k] = std::cos(xk[k]) + 0.3 * std::sin(2.0 * xk[k]);
    }
    const PeriodicSpline s(xk, yk, P);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(s(xk[k]), yk[k], 1e-14);
    for (double q : {-3.0, 0.05, 1.3, 6.2, 9.0}) {
        EXPECT_NEAR(s(q + P), s(q), 1e-13);
        EXPECT_NEAR(s(q - P), s(q), 1e-13);
        // A smooth periodic function is reproduced to the accuracy of a cubic spline.
        EXPECT_NEAR(s(q), std::cos(q) + 0.3 * std::sin(2.0 * q), 5e-3);
    }
    // First and second derivatives agree across the wrap point x[0] + P.
    const double w = s.x[0] + P;
    const double e = 1e-5;
    const double left1 = (s(w - e) - s(w - 2 * e)) / e, right1 = (s(w + 2 * e) - s(w + e)) / e;
    EXPECT_NEAR(left1, right1, 1e-3);
    const double left2 = (s(w - 3 * e) - 2 * s(w - 2 * e) + s(w - e)) / (e * e);
    const double right2 = (s(w + e) - 2 * s(w + 2 * e) + s(w + 3 * e)) / (e * e);
    EXPECT_NEAR(left2, right2, 1e-2);

    // Order of the knots does not matter.
    Samples xr = xk.reverse(), yr = yk.reverse();
    std::vector<int> perm = {5, 2, 11, 0, 7, 3, 9, 1, 10, 4, 8, 6};
    Samples xs(n), ys(n);
    for (int k = 0; k < n; ++k) {
        xs[k] = xk[perm[static_cast<size_t>(k)]];
        ys[k] = yk[perm[static_cast<size_t>(k)]];
    }
    const PeriodicSpline sr(xr, yr, P), ss(xs, ys, P);
    for (double q : {0.3, 2.0, 5.5}) {
        EXPECT_EXACT(sr(q), s(q));
        EXPECT_EXACT(ss(q), s(q));
    }
}

TEST(TheodorsenGeometry, PeriodicSplineFewAndDuplicateKnots) {
    Samples x1(1), y1(1);
    x1 << 1.0;
    y1 << 4.0;
    const PeriodicSpline one_knot(x1, y1, 10.0);
    EXPECT_EXACT(one_knot(-7.0), 4.0);
    EXPECT_EXACT(one_knot(3.0), 4.0);

    Samples x2(2), y2(2);
    x2 << 1.0, 5.0;
    y2 << 0.0, 4.0;
    const PeriodicSpline two(x2, y2, 10.0);
    EXPECT_NEAR(two(3.0), 2.0, 1e-15);
    EXPECT_NEAR(two(8.0), 2.0, 1e-15);        // wrap interval 5 -> 11 back to 0
    EXPECT_NEAR(two(-1.0), 4.0 / 3.0, 1e-15);  // the point 9 one period earlier

    Samples x3(4), y3(4);
    x3 << 0.0, 1.0, 1.0 + 1e-14, 2.0;
    y3 << 0.0, 1.0, 9.0, 0.5;
    const PeriodicSpline dup(x3, y3, 4.0);
    ASSERT_EQ(dup.x.size(), 3);
    EXPECT_EXACT(dup.y[1], 1.0);
    EXPECT_NEAR(dup(1.0), 1.0, 1e-15);
}

TEST(TheodorsenGeometry, LeadingEdgeRadiusAndAxes) {
    // Points on y^2 = 2 rho (x - x_min) near the nose.
    const double rho = 0.013;
    Samples x(9), y(9);
    x << 0.0, 0.001, 0.004, 0.01, 0.015, 0.5, 1.0, 0.004, 0.01;
    for (int k = 0; k < 9; ++k) y[k] = (k < 7 ? 1.0 : -1.0) * std::sqrt(2.0 * rho * x[k]);
    y[5] = 0.05;
    y[6] = 0.0;
    EXPECT_NEAR(estimate_le_radius(x, y), rho, 1e-15);
    // The same nose away from y = 0: the radius is measured from the
    // foremost point, and the axes do not move.
    for (const double shift : {0.5, -0.02}) {
        const Samples ys = y + shift;
        EXPECT_NEAR(estimate_le_radius(x, ys), rho, 1e-14) << shift;
        const auto [as, x0s] = choose_axes(x, ys);
        const auto [a0, x00] = choose_axes(x, y);
        EXPECT_NEAR(as, a0, 1e-14) << shift;
        EXPECT_NEAR(x0s, x00, 1e-14) << shift;
    }
    // Too few nose points: points with y = 0 never count.
    Samples xf(4), yf(4);
    xf << 0.0, 0.005, 0.01, 1.0;
    yf << 0.0, 0.01, 0.0, 0.0;
    EXPECT_EXACT(estimate_le_radius(xf, yf), 0.0);

    Samples cx(3), cy(3);
    cx << 0.0, 0.5, 1.0;
    cy << 0.0, 0.1, 0.0;
    auto [a1, x01] = choose_axes(cx, cy, "chord");
    EXPECT_DOUBLE_EQ(a1, 0.25);
    EXPECT_DOUBLE_EQ(x01, 0.5);
    auto [a2, x02] = choose_axes(cx, cy, "report", 0.02);
    EXPECT_DOUBLE_EQ(a2, 0.2475);
    EXPECT_DOUBLE_EQ(x02, 0.505);
    auto [a3, x03] = choose_axes(cx, cy, "report", 0.0);
    EXPECT_DOUBLE_EQ(a3, 0.25);
    EXPECT_DOUBLE_EQ(x03, 0.5);
    try {
        choose_axes(cx, cy, "Report");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "mode は 'report' か 'chord'");
    }
}
