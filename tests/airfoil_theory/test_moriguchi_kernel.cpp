// The conjugate Fourier integral of Moriguchi's method in its three forms
// (exact series, quadrature formula, trapezoidal rule) against closed-form
// conjugates, and the contour re-parameterisation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airfoil_theory/moriguchi1938.h"
#include "common/errors.h"

using namespace halvane;
using namespace halvane::moriguchi;

namespace {

constexpr double kPi = std::numbers::pi;

Samples grid(int n) {
    Samples z(n);
    for (int r = 0; r < n; ++r) z[r] = 2.0 * kPi * r / n;
    return z;
}

Samples samples(std::initializer_list<double> v) {
    Samples s(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (const double x : v) s[i++] = x;
    return s;
}

double max_diff(const Samples& a, const Samples& b) { return (a - b).abs().maxCoeff(); }

}  // namespace

TEST(MoriguchiKernel, QuadratureWeights) {
    EXPECT_NEAR(lambda_coeff(1, 10), 3.157, 5e-4);
    const WeightMap w = lambda_coeffs(4);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w.at(1), 0.5 + std::sqrt(0.5), 1e-15);  // 0.5 cot(pi/8)
    EXPECT_NEAR(w.at(2), 0.5, 1e-15);
    EXPECT_NEAR(w.at(3), std::sqrt(0.5) - 0.5, 1e-15);
    EXPECT_TRUE(lambda_coeffs(1).empty());
    EXPECT_TRUE(lambda_coeffs(0).empty());
    EXPECT_DOUBLE_EQ(lambda_pi_over_m(3, 10), lambda_coeff(3, 10) * kPi / 10);
    EXPECT_THROW(lambda_coeff(0, 10), Error);
    EXPECT_THROW(lambda_coeff(1, 0), Error);
}

TEST(MoriguchiKernel, ConjugatesOfCosineAndSine) {
    const Samples cos4 = samples({1, 0, -1, 0});
    const Samples expected = samples({0, -1, 0, 1});
    EXPECT_LT(max_diff(conjugate_exact(cos4), expected), 1e-15);
    EXPECT_LT(max_diff(conjugate_quadrature(cos4), expected), 1e-15);
    EXPECT_LT(max_diff(conjugate_trapezoid(cos4), expected), 1e-15);
    const Samples sin4 = samples({0, 1, 0, -1});
    EXPECT_LT(max_diff(conjugate_exact(sin4), samples({1, 0, -1, 0})), 1e-15);
    EXPECT_LT(max_diff(derivative_spectral(sin4), samples({1, 0, -1, 0})), 1e-15);

    // Every harmonic below the Nyquist term, on a larger grid; the literal
    // principal-value integral agrees (cos -> -sin, sin -> cos).
    const int m = 16;
    const Samples z = grid(2 * m);
    for (int n = 1; n <= m - 1; ++n) {
        SCOPED_TRACE(n);
        const Samples y = (n * z).cos() + 0.7 * (n * z).sin();
        const Samples I = -(n * z).sin() + 0.7 * (n * z).cos();
        EXPECT_LT(max_diff(conjugate_exact(y), I), 1e-13);
        EXPECT_LT(max_diff(conjugate_quadrature(y), I), 1e-13);
        EXPECT_LT(max_diff(conjugate_trapezoid(y), conjugate_quadrature(y)), 1e-13);
        const Samples dy = n * (-(n * z).sin() + 0.7 * (n * z).cos());
        EXPECT_LT(max_diff(derivative_spectral(y), dy), 1e-12);
    }
    // At n = m the sine vanishes on the grid: only the exact derivative
    // brings its conjugate back.
    const Samples y = (m * z).cos() + 0.5 * (m * z).sin();
    const Samples dy = m * (-(m * z).sin() + 0.5 * (m * z).cos());
    EXPECT_LT(max_diff(conjugate_quadrature(y, dy), 0.5 * (m * z).cos()), 1e-12);
    EXPECT_GT(max_diff(conjugate_exact(y), 0.5 * (m * z).cos()), 0.4);
}

TEST(MoriguchiKernel, SeriesAndDegenerateSamples) {
    // Coefficients: k = -K..K without the Nyquist term.
    const FourierCoefficients c3 = fourier_coefficients(samples({2, 4, 6}));
    ASSERT_EQ(c3.size(), 3u);
    EXPECT_EQ(c3.begin()->first, -1);
    EXPECT_NEAR(c3.at(0).real(), 4.0, 1e-15);
    EXPECT_EQ(fourier_coefficients(Samples(8)).size(), 7u);
    EXPECT_TRUE(fourier_coefficients(Samples()).empty());
    EXPECT_EXACT(evaluate_series({}, 1.0), 0.0);

    // The series reproduces a band-limited sample between the grid points.
    const Samples z = grid(12);
    const Samples y = 0.3 + (z).cos() - 0.4 * (3 * z).sin();
    EXPECT_NEAR(evaluate_series(fourier_coefficients(y), 0.37), 0.3 + std::cos(0.37) - 0.4 * std::sin(1.11), 1e-14);

    // The alternating sample is all Nyquist: nothing of it is kept.
    const Samples alt = samples({1, -1, 1, -1, 1, -1});
    EXPECT_LT(conjugate_exact(alt).abs().maxCoeff(), 1e-15);
    EXPECT_LT(derivative_spectral(alt).abs().maxCoeff(), 1e-15);
    EXPECT_LT(conjugate_quadrature(alt).abs().maxCoeff(), 1e-15);
    EXPECT_LT(std::fabs(evaluate_series(fourier_coefficients(alt), 0.0)), 1e-15);
    // A constant has no conjugate and no derivative.
    EXPECT_LT(conjugate_exact(Samples::Constant(6, 2.5)).abs().maxCoeff(), 1e-15);

    // Odd counts: the series works, the quadrature refuses.
    EXPECT_EQ(conjugate_exact(samples({2, 4, 6})).size(), 3);
    EXPECT_EQ(derivative_spectral(samples({2, 4, 6})).size(), 3);
    EXPECT_THROW(conjugate_quadrature(samples({2, 4, 6})), InvalidValue);
    EXPECT_THROW(conjugate_quadrature(samples({1})), InvalidValue);
    EXPECT_EXACT(conjugate_exact(samples({5}))[0], 0.0);
    EXPECT_THROW(conjugate_trapezoid(samples({5})), Error);
    // Two samples: the quadrature is the given derivative alone.
    EXPECT_LT(max_diff(conjugate_quadrature(samples({1, 2}), samples({0.3, -0.2})), samples({0.3, -0.2})), 1e-15);
    EXPECT_LT(conjugate_quadrature(samples({1, 2})).abs().maxCoeff(), 1e-15);
    // Empty samples give empty lists; a short derivative is an error.
    EXPECT_EQ(conjugate_exact(Samples()).size(), 0);
    EXPECT_EQ(conjugate_quadrature(Samples()).size(), 0);
    EXPECT_EQ(conjugate_trapezoid(Samples()).size(), 0);
    EXPECT_THROW(conjugate_quadrature(samples({1, 2, 3, 4}), samples({0, 0})), Error);
}

TEST(MoriguchiKernel, IntegrandPhi) {
    int calls = 0;
    const auto y_at = [&calls](double z) {
        ++calls;
        return std::sin(z) + 0.2 * std::cos(2 * z);
    };
    EXPECT_EXACT(phi(y_at, 0.4, 0.0, 1.25), 1.25);
    EXPECT_THROW(phi(y_at, 0.4, 0.0), InvalidValue);
    EXPECT_EXACT(phi(y_at, 0.4, kPi), 0.0);
    EXPECT_EXACT(phi(y_at, 0.4, kPi - 5e-16), 0.0);
    EXPECT_EQ(calls, 0);
    EXPECT_NEAR(phi(y_at, 0.4, kPi / 2), (y_at(0.4 + kPi / 2) - y_at(0.4 - kPi / 2)) / 4, 1e-15);
}

TEST(MoriguchiKernel, AngleFoldingAndUnwrapping) {
    using detail::wrap;
    EXPECT_DOUBLE_EQ(wrap(kPi), kPi);
    EXPECT_DOUBLE_EQ(wrap(-kPi), kPi);
    EXPECT_NEAR(wrap(3 * kPi), kPi, 1e-15);
    EXPECT_NEAR(wrap(1.5 * kPi), -0.5 * kPi, 1e-15);
    EXPECT_NEAR(wrap(2 * kPi), 0.0, 1e-15);
    EXPECT_NEAR(wrap(-2 * kPi), 0.0, 1e-15);

    const Samples u = detail::unwrap(samples({6.2, 0.1, 0.4}));
    EXPECT_DOUBLE_EQ(u[0], 6.2);
    EXPECT_NEAR(u[1], 0.1 + 2 * kPi, 1e-14);
    EXPECT_NEAR(u[2], 0.4 + 2 * kPi, 1e-14);
}

TEST(MoriguchiKernel, ReparameterisationOfAShiftedCorrespondence) {
    const Samples g = grid(24);
    // t = zeta' gives the grid back; a constant shift survives reduction of
    // the labels into [0, 2pi) with jumps inside the sequences.
    const Samples zp = (g + 0.05 * g.sin()).unaryExpr([](double v) { return std::fmod(v, 2 * kPi); });
    EXPECT_LT(max_diff(detail::reparameterize(zp, zp, g), g), 1e-14);
    const Samples shifted = (zp + 1.0).unaryExpr([](double v) { return std::fmod(v, 2 * kPi); });
    const Samples t = detail::reparameterize(zp, shifted, g);
    for (Eigen::Index i = 0; i < g.size(); ++i) {
        EXPECT_NEAR(t[i], std::fmod(g[i] + 1.0, 2 * kPi), 1e-13);
        EXPECT_GE(t[i], 0.0);
        EXPECT_LT(t[i], 2 * kPi);
    }
}

TEST(MoriguchiKernel, PeriodicLagrangeInterpolation) {
    const auto f = [](const Samples& x) { return (x.sin() + 0.3 * (2 * x).cos()).eval(); };
    const auto nodes = [](int n) {
        const Samples u = grid(n) + 0.01;
        return (u + 0.3 * u.sin()).eval();  // smooth, unequal spacing, first node above 0
    };
    const Samples eval = grid(97) + 1e-3;
    const Samples x1 = nodes(32), x2 = nodes(64);
    const double e1 = max_diff(detail::interp_periodic(x1, f(x1), eval), f(eval));
    const double e2 = max_diff(detail::interp_periodic(x2, f(x2), eval), f(eval));
    EXPECT_GT(e1 / e2, 10.0);  // fourth order: about sixteen-fold
    EXPECT_LT(e1 / e2, 24.0);

    // Node values exactly, constants to rounding, a period away the same.
    const Samples at = detail::interp_periodic(x1, f(x1), x1);
    EXPECT_EXACT(at[5], f(x1)[5]);
    EXPECT_LT((detail::interp_periodic(x1, Samples::Constant(32, 0.7), eval) - 0.7).abs().maxCoeff(), 1e-14);
    const Samples middle = samples({2.0, 3.0, 4.0});
    EXPECT_LT(max_diff(detail::interp_periodic(x1, f(x1), middle - 2 * kPi),
                       detail::interp_periodic(x1, f(x1), middle)),
              1e-12);
    // Zero lies before the first node: it is read on the nodes that end the
    // previous period.
    EXPECT_NEAR(detail::interp_periodic(x1, f(x1), samples({0.0}))[0], f(samples({0.0}))[0], e1);
    EXPECT_THROW(detail::interp_periodic(samples({0, 1}), samples({0, 1}), eval), Error);
}
