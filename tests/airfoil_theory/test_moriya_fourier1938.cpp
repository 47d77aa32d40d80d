// Moriya's 1938 Fourier method: closed forms of the flat plate and the
// parabolic camber line, the stagnation point of the complex potential, and
// the zero-lift angle of a thin camber line against thin-airfoil theory.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "airfoil_theory/moriya_test_contours.h"
#include "airfoil_theory/naca4.h"
#include "common/errors.h"

using namespace halvane;
using namespace halvane::moriya_airfoil;
using halvane::moriya_airfoil::test_contours::naca_contour;

namespace {

constexpr double kPi = std::numbers::pi;

Fourier1938Result record(Array a, Array b) {
    Fourier1938Result r;
    r.a = std::move(a);
    r.b = std::move(b);
    return r;
}


}  // namespace

TEST(MoriyaFourier1938, FlatPlateAndParabolicCamberClosedForms) {
    const Fourier1938Result plate = record(Array::Zero(3), Array::Zero(3));
    const double h = 0.04;
    Array pa(3);
    pa << h / 2, 0.0, -h / 2;
    const Fourier1938Result arc = record(pa, Array::Zero(3));
    EXPECT_DOUBLE_EQ(arc.sum_na(), -h);
    EXPECT_DOUBLE_EQ(arc.alpha_zero_lift_rad(), std::atan2(-h, 0.5));
    for (double a : {-5.0, 0.0, 4.0, 11.0}) {
        const double al = a * kPi / 180;
        EXPECT_NEAR(plate.cl(a), 2 * kPi * std::sin(al), 1e-14);
        EXPECT_NEAR(plate.circulation(a, 3.0), 3 * kPi * std::sin(al), 1e-14);
        EXPECT_NEAR(plate.cm_about(-0.25, a), 0.0, 1e-15);
        EXPECT_NEAR(plate.cm_about(-0.5, a), kPi / 4 * std::sin(2 * al), 1e-15);
        EXPECT_NEAR(plate.cm_origin(a), -kPi / 4 * std::sin(2 * al), 1e-15);
        EXPECT_NEAR(arc.cl(a), 4 * kPi * (0.5 * std::sin(al) + h * std::cos(al)), 1e-14);
        EXPECT_NEAR(arc.cm_about(-0.25, a), kPi * (h * std::cos(2 * al) - h * h / 2 * std::sin(2 * al)), 1e-15);
    }
    EXPECT_NEAR(arc.cl(arc.alpha_zero_lift_deg()), 0.0, 1e-15);
    EXPECT_NEAR(arc.circulation(arc.alpha_zero_lift_deg(), 7.0), 0.0, 1e-14);
}

TEST(MoriyaFourier1938, TrailingEdgeIsAStagnationPointOfThePotential) {
    Array a(4), b(4);
    a << 0.01, 0.02, -0.015, 0.003;
    b << 0.0, 0.04, 0.01, -0.002;
    const Fourier1938Result r = record(a, b);
    for (double alpha : {-3.0, 0.0, 6.0}) {
        const double d = 1e-6;
        Eigen::ArrayXcd z(2);
        z << std::complex<double>(-d, 0), std::complex<double>(d, 0);
        const Eigen::ArrayXcd f = r.complex_potential(z, alpha, 2.0);
        EXPECT_NEAR(std::abs((f[1] - f[0]) / (2 * d)), 0.0, 1e-8) << alpha;
        Eigen::ArrayXcd t(3);
        t << 0.5, 2.0, 4.0;
        EXPECT_EXACT(r.complex_potential(t, alpha).imag().abs().maxCoeff(), 0.0);
    }
}

// Thin-airfoil theory: alpha_0 = -(1/pi) int_0^pi y_c'(x) (cos t - 1) dt,
// x = (1 - cos t)/2.
TEST(MoriyaFourier1938, ThinCamberLineZeroLiftAngleMatchesThinAirfoilTheory) {
    for (const auto& [m, p] : {std::pair{0.02, 0.4}, std::pair{0.04, 0.3}}) {
        const int q = 20000;
        Eigen::ArrayXd t(q);
        for (int i = 0; i < q; ++i) t[i] = (i + 0.5) * kPi / q;
        const auto line = naca4::mean_line({m, p, 0.0}, 0.5 * (1.0 - t.cos()));
        const double alpha0 = -(line.slope * (t.cos() - 1.0)).sum() / q * 180.0 / kPi;
        const auto [x, y] = naca_contour(m, p, 0.0, 801);
        const Fourier1938Result r = solve_moriya_1938(x, y);
        EXPECT_EQ(r.theta.size(), 2048);
        EXPECT_EQ(r.n_modes(), 40);
        EXPECT_NEAR(r.alpha_zero_lift_deg(), alpha0, 0.01) << m << " " << p;
        EXPECT_NEAR(r.b.abs().maxCoeff(), 0.0, 1e-12);  // one line on both half circles
    }
    // A symmetric section has no zero-lift angle.
    const auto [x, y] = naca_contour(0.0, 0.0, 0.12, 101);
    EXPECT_NEAR(solve_moriya_1938(x, y).alpha_zero_lift_deg(), 0.0, 1e-12);
}

TEST(MoriyaFourier1938, RejectsTooFewSamplesBeforeLookingAtTheContour) {
    const auto [x, y] = naca_contour(0.0, 0.0, 0.12, 21);
    EXPECT_NO_THROW(solve_moriya_1938(x, y, {.n_theta = 160, .n_modes = 40}));
    try {
        solve_moriya_1938(x.head(3), y.head(3), {.n_theta = 159, .n_modes = 40});
        ADD_FAILURE();
    } catch (const InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()), "n_theta は少なくとも 4*n_modes 程度を推奨します。");
    }
    EXPECT_THROW(solve_moriya_1938(x, y, {.chord_mode = "y"}), InvalidValue);
}

TEST(MoriyaFourier1938, FirstApproximationPressureDistributions) {
    const Array th = Eigen::ArrayXd::LinSpaced(64, 0.0, 2 * kPi * 63 / 64);
    auto with_grid = [&](Array a, Array b) {
        Fourier1938Result r = record(std::move(a), std::move(b));
        r.theta = th;
        return r;
    };
    // No modes: the flat plate, where both formulas agree.
    const Fourier1938Result plate = with_grid(Array::Zero(1), Array::Zero(1));
    // One mode: the formulas still agree; a second mode separates them.
    Array a1(2), b1(2), a2(3), b2(3);
    a1 << 0.01, 0.03;
    b1 << 0.0, 0.05;
    a2 << 0.01, 0.03, 0.02;
    b2 << 0.0, 0.05, -0.01;
    const Fourier1938Result one = with_grid(a1, b1), two = with_grid(a2, b2);
    for (double alpha : {-4.0, 0.0, 7.0}) {
        const double al = alpha * kPi / 180;
        const Array cp = plate.pressure_coefficient_corrected(alpha);
        EXPECT_TRUE(std::isnan(cp[0]));
        EXPECT_TRUE(std::isnan(cp[32]));
        for (int j : {3, 20, 45, 60}) {
            const double v = std::abs(std::cos(al) + std::sin(al) * std::tan(th[j] / 2));
            EXPECT_NEAR(cp[j], 1 - v * v, 1e-12);
        }
        const Array legacy = plate.pressure_coefficient_legacy_mixed(alpha);
        const Array c1 = one.pressure_coefficient_corrected(alpha), l1 = one.pressure_coefficient_legacy_mixed(alpha);
        const Array c2 = two.pressure_coefficient_corrected(alpha), l2 = two.pressure_coefficient_legacy_mixed(alpha);
        const Array v2 = two.velocity_ratio_corrected(alpha);
        EXPECT_NEAR(c2[0], 1.0, 1e-12);  // the trailing edge is a stagnation point
        double gap = 0;
        for (Eigen::Index j = 1; j < th.size(); ++j) {
            if (j != 32) {
                EXPECT_NEAR(legacy[j], cp[j], 1e-12);
            }
            EXPECT_NEAR(l1[j], c1[j], 1e-12);
            gap = std::max(gap, std::abs(l2[j] - c2[j]));
            EXPECT_NEAR(v2[j] * v2[j], 1 - c2[j], 1e-12);
        }
        EXPECT_GT(gap, 1e-3);
        const Array again = two.pressure_coefficient_1938(alpha);
        EXPECT_TRUE(((again == c2) || (again.isNaN() && c2.isNaN())).all());
    }
    // A section symmetric about its chord loads both surfaces alike at zero incidence.
    Array as = Array::Zero(4), bs(4);
    bs << 0.0, 0.04, 0.01, -0.005;
    const Array cs = with_grid(as, bs).pressure_coefficient_corrected(0.0);
    for (int j = 1; j < 32; ++j) EXPECT_NEAR(cs[j], cs[64 - j], 1e-12);
    // An explicit grid gives values on that grid only.
    EXPECT_EQ(two.pressure_coefficient_corrected(3.0, Array::Constant(1, 1.0)).size(), 1);
}
