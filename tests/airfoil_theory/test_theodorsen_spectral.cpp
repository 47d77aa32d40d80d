#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "airfoil_theory/theodorsen_spectral.h"
#include "common/errors.h"

using namespace halvane;
using namespace halvane::theodorsen;

namespace {

constexpr double kPi = std::numbers::pi;

Samples alternating(int n) {
    Samples f(n);
    for (int j = 0; j < n; ++j) f[j] = j % 2 == 0 ? 1.0 : -1.0;
    return f;
}

Samples random_samples(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Samples f(n);
    for (int j = 0; j < n; ++j) f[j] = dist(gen);
    return f;
}

// Reference transform by the defining sum.
std::complex<double> dft(const Samples& f, int k) {
    std::complex<double> s = 0.0;
    const int n = static_cast<int>(f.size());
    for (int j = 0; j < n; ++j)
        s += f[j] * std::exp(std::complex<double>(0.0, -2.0 * kPi * ((static_cast<long>(j) * k) % n) / n));
    return s;
}

}  // namespace

TEST(TheodorsenSpectral, TransformMatchesDefiningSumForAnyLength) {
    for (int n : {1, 2, 7, 12, 20, 64, 97, 720}) {
        const Samples f = random_samples(n, static_cast<unsigned>(n));
        const ComplexSamples F = real_fft(f);
        ASSERT_EQ(F.size(), n / 2 + 1);
        for (int k = 0; k <= n / 2; ++k) EXPECT_NEAR(std::abs(F[k] - dft(f, k)), 0.0, 1e-11 * n) << n;
        const Samples back = inverse_real_fft(F, n);
        EXPECT_LT((back - f).abs().maxCoeff(), 1e-13) << n;
    }
    // The imaginary parts of the mean and the Nyquist bin do not enter.
    ComplexSamples G(5);
    G << std::complex<double>(8.0, 3.0), 0.0, 0.0, 0.0, std::complex<double>(8.0, -7.0);
    const Samples g = inverse_real_fft(G, 8);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(g[j], 1.0 + (j % 2 == 0 ? 1.0 : -1.0), 1e-15);
}

TEST(TheodorsenSpectral, ConjugateTurnsCosinesIntoSines) {
    for (int n : {64, 45}) {
        const Samples phi = circle_grid(n);
        EXPECT_LT((conjugate((3.0 * phi).cos()) - (3.0 * phi).sin()).abs().maxCoeff(), 1e-13);
        EXPECT_LT((conjugate((3.0 * phi).sin()) + (3.0 * phi).cos()).abs().maxCoeff(), 1e-13);
        EXPECT_LT(conjugate(Samples::Constant(n, 2.5)).abs().maxCoeff(), 1e-15);
    }
    EXPECT_LT(conjugate(alternating(64)).abs().maxCoeff(), 1e-15);
    // A single sample has no harmonic.
    EXPECT_EXACT(conjugate(Samples::Constant(1, 4.0))[0], 0.0);
}

TEST(TheodorsenSpectral, ConjugateIsMeanFreeAndShiftInvariant) {
    const int n = 30;
    const Samples f = random_samples(n, 7);
    const Samples c = conjugate(f);
    EXPECT_NEAR(c.mean(), 0.0, 1e-15);
    for (int shift : {1, 7}) {
        Samples rolled(n);
        for (int j = 0; j < n; ++j) rolled[(j + shift) % n] = f[j];
        const Samples cr = conjugate(rolled);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(cr[(j + shift) % n], c[j], 1e-14);
    }
    // Linear.
    const Samples g = random_samples(n, 8);
    EXPECT_LT((conjugate(2.0 * f - g) - (2.0 * c - conjugate(g))).abs().maxCoeff(), 1e-14);
}

TEST(TheodorsenSpectral, InverseConjugateUndoesConjugate) {
    for (int n : {32, 33}) {
        const Samples f = random_samples(n, static_cast<unsigned>(n));
        Samples expected = f - f.mean();
        if (n % 2 == 0) {
            const Samples alt = alternating(n);
            expected -= alt * ((f * alt).sum() / n);
        }
        EXPECT_LT((inverse_conjugate(conjugate(f)) - expected).abs().maxCoeff(), 1e-14) << n;
    }
}

TEST(TheodorsenSpectral, LowpassKeepsMeanAndLowHarmonics) {
    const Samples phi = circle_grid(8);
    const Samples f = 1.0 + phi.cos() + 0.5 * (2.0 * phi).sin() + 0.25 * (3.0 * phi).cos() +
                      0.125 * alternating(8);
    EXPECT_TRUE((lowpass(f, std::nullopt) == f).all());
    EXPECT_TRUE((lowpass(f, 0) == f).all());
    EXPECT_LT((lowpass(f, 1) - (1.0 + phi.cos())).abs().maxCoeff(), 1e-15);
    EXPECT_LT((lowpass(f, 4) - f).abs().maxCoeff(), 1e-15);
}

TEST(TheodorsenSpectral, SpectralDerivative) {
    const Samples phi = circle_grid(16);
    EXPECT_LT((spectral_derivative((2.0 * phi).sin()) - 2.0 * (2.0 * phi).cos()).abs().maxCoeff(), 1e-14);
    EXPECT_LT(spectral_derivative(Samples::Constant(16, 3.0)).abs().maxCoeff(), 1e-15);
    EXPECT_LT(spectral_derivative(alternating(16)).abs().maxCoeff(), 1e-15);
    // For odd n the highest harmonic is kept.
    const Samples odd = circle_grid(15);
    EXPECT_LT((spectral_derivative((7.0 * odd).cos()) + 7.0 * (7.0 * odd).sin()).abs().maxCoeff(), 1e-12);
    EXPECT_EXACT(spectral_derivative(Samples::Constant(1, 2.0))[0], 0.0);
}

TEST(TheodorsenSpectral, FourierCoefficients) {
    const Samples phi = circle_grid(16);
    const Samples f = 1.0 + 2.0 * phi.cos() - 3.0 * (2.0 * phi).sin();
    const FourierCoefficients all = fourier_coefficients(f);
    EXPECT_NEAR(all.a0, 1.0, 1e-15);
    ASSERT_EQ(all.a.size(), 8);
    Samples a_expected = Samples::Zero(8), b_expected = Samples::Zero(8);
    a_expected[0] = 2.0;
    b_expected[1] = -3.0;
    EXPECT_LT((all.a - a_expected).abs().maxCoeff(), 1e-14);
    EXPECT_LT((all.b - b_expected).abs().maxCoeff(), 1e-14);
    const FourierCoefficients two = fourier_coefficients(f, 2);
    ASSERT_EQ(two.a.size(), 2);
    EXPECT_NEAR(two.a[0], 2.0, 1e-14);
    EXPECT_NEAR(two.b[1], -3.0, 1e-14);
    EXPECT_EQ(fourier_coefficients(f, 20).a.size(), 8);

    const FourierCoefficients alt = fourier_coefficients(alternating(8));
    EXPECT_NEAR(alt.a0, 0.0, 1e-15);
    EXPECT_NEAR(alt.a[3], 2.0, 1e-15);  // twice the amplitude of the alternating term
    EXPECT_NEAR(alt.b[3], 0.0, 1e-15);

    const FourierCoefficients one = fourier_coefficients(Samples::Constant(1, 5.0));
    EXPECT_EXACT(one.a0, 5.0);
    EXPECT_EQ(one.a.size(), 0);
    EXPECT_EQ(one.b.size(), 0);
}

TEST(TheodorsenSpectral, TwentyPointFormula) {
    const double expected[] = {0.314159, 1.090371, 0.494260, 0.311414, 0.217501,
                               0.157730, 0.114485, 0.080244, 0.051155, 0.024932};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(COEFF_20POINT[static_cast<size_t>(i)], expected[i], 5e-7);
    EXPECT_EXACT(COEFF_20POINT_REPORT[7], 0.0884);

    Samples phi(20);
    for (int j = 0; j < 20; ++j) phi[j] = j * kPi / 10.0;
    // Truncation error of formula (I) on cos(phi): eps = k sin(phi) with
    // k = (1/pi)(pi/10 + 2 sum a_n sin(n pi/10)).
    double k_exact = kPi / 10.0;
    for (int n = 1; n <= 9; ++n) k_exact += 2.0 * COEFF_20POINT[static_cast<size_t>(n)] * std::sin(n * kPi / 10.0);
    k_exact /= kPi;
    EXPECT_NEAR(k_exact, 1.026638, 5e-7);
    const Samples eps = conjugate_20point(phi.cos());
    EXPECT_LT((eps - k_exact * phi.sin()).abs().maxCoeff(), 1e-13);

    const Samples report = Eigen::Map<const Samples>(COEFF_20POINT_REPORT.data(), 10);
    EXPECT_NEAR(conjugate_20point(phi.cos(), std::nullopt, report)[5], 1.031888, 5e-7);

    for (int n : {19, 21}) {
        try {
            conjugate_20point(Samples::Zero(n));
            FAIL() << n;
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "20 点公式には 20 個の標本が必要です");
        }
    }
}
