// Moriya's 1941 mapping: normalisation to the paper frame, the Fourier and
// mapping series, and the characteristics of a mapping. References are closed
// forms (flat plate, exact series inversion) and a direct integration of the
// surface pressure around the mapped contour.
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

namespace {
std::pair<Array, Array> naca_contour(double m, double p, double t, int n = 61) {
    return test_contours::naca_contour(m, p, t, n);
}
}  // namespace

namespace {

constexpr double kPi = std::numbers::pi;


void expect_near(const Array& a, const Array& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    for (Eigen::Index i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "at " << i;
}

void expect_same_tables(const AirfoilGeometry& a, const AirfoilGeometry& b, double tol) {
    expect_near(a.upper_x, b.upper_x, tol);
    expect_near(a.upper_y, b.upper_y, tol);
    expect_near(a.lower_x, b.lower_x, tol);
    expect_near(a.lower_y, b.lower_y, tol);
}

// The flat plate of chord 1 on the circle of radius 1/2.
MoriyaResult flat_plate(int n_theta) {
    MoriyaResult r;
    r.theta = circle_grid(n_theta);
    r.A_minus1 = 0.5;
    r.A = Array(2);
    r.A << std::nan(""), 0.125;
    r.B = Array::Zero(2);
    std::tie(r.xi, r.eta) = r.mapped_coordinates();
    return r;
}

}  // namespace

TEST(MoriyaNormalisation, PutsChordEndsOnThePaperFrameAndRoundTrips) {
    const auto [x, y] = naca_contour(0.02, 0.4, 0.12);
    const AirfoilGeometry g = prepare_airfoil(x, y);
    // The closing point is dropped; the trailing edge is point 0.
    ASSERT_EQ(g.x.size(), x.size() - 1);
    EXPECT_NEAR(g.x[0], 0.5, 1e-15);
    EXPECT_NEAR(g.y[0], 0.0, 1e-15);
    const Eigen::Index le = (x.size() - 1) / 2;
    EXPECT_NEAR(g.x[le], -0.5, 1e-15);
    EXPECT_NEAR(g.y[le], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(g.chord, 1.0);
    EXPECT_GT(g.upper_y.maxCoeff(), 0.07);  // cambered upper surface
    EXPECT_LT(g.lower_y.minCoeff(), -0.03);
    EXPECT_NEAR(g.upper_x[0], -0.5, 1e-14);
    EXPECT_NEAR(g.upper_x[g.upper_x.size() - 1], 0.5, 1e-14);
    const auto [X, Y] = g.to_physical(g.x, g.y);
    expect_near(X, x.head(g.x.size()), 1e-14);
    expect_near(Y, y.head(g.x.size()), 1e-14);
}

TEST(MoriyaNormalisation, MovingScalingRotatingOrReversingChangesNoTable) {
    const auto [x, y] = naca_contour(0.04, 0.4, 0.15);
    const AirfoilGeometry ref = prepare_airfoil(x, y);
    const double c = std::cos(0.3), s = std::sin(0.3), k = 250.0;
    const Array X = 3.0 + k * (c * x - s * y), Y = -7.0 + k * (s * x + c * y);
    const AirfoilGeometry moved = prepare_airfoil(X, Y);
    expect_same_tables(ref, moved, 1e-12);
    EXPECT_NEAR(moved.chord, k * ref.chord, 1e-10);
    EXPECT_NEAR(moved.ex[0], c * ref.ex[0] - s * ref.ex[1], 1e-14);
    EXPECT_NEAR(moved.ex[1], s * ref.ex[0] + c * ref.ex[1], 1e-14);
    const AirfoilGeometry reversed = prepare_airfoil(x.reverse(), y.reverse());
    expect_same_tables(ref, reversed, 1e-15);
    // A contour drawn backwards in x swaps its ends: the larger x is the trailing edge.
    const AirfoilGeometry turned = prepare_airfoil(-x, -y);
    Eigen::Index ite = 0, ile = 0;
    EXPECT_NEAR(turned.x.maxCoeff(&ite), 0.5, 1e-15);
    EXPECT_NEAR(turned.x.minCoeff(&ile), -0.5, 1e-15);
    EXPECT_GT(-x[ite], -x[ile]);
    EXPECT_GE(turned.ex[0], 0.0);
}

TEST(MoriyaNormalisation, ReadsSurfacesByCircleAngle) {
    Array x(8), y(8);
    // A diamond-like octagon: upper ordinate 0.1, lower -0.05 at mid-chord.
    x << 1.0, 0.5, 0.0, -0.5, -1.0, -0.5, 0.0, 0.5;
    y << 0.0, 0.1, 0.2, 0.1, 0.0, -0.05, -0.1, -0.05;
    const AirfoilGeometry g = prepare_airfoil(x, y, "x");
    Array xi(5), th(5);
    xi << 0.0, 0.0, 0.0, 0.0, -0.7;
    th << 0.0, kPi, 0.1, kPi + 0.1, 0.1;
    const Array e = g.eta(xi, th);
    EXPECT_NEAR(e[0], 0.025, 1e-15);  // mean of 0.1 and -0.05 (chord 2)
    EXPECT_NEAR(e[1], 0.025, 1e-15);
    EXPECT_NEAR(e[2], 0.1, 1e-15);
    EXPECT_NEAR(e[3], -0.05, 1e-15);
    EXPECT_NEAR(e[4], 0.0, 1e-15);  // clipped to the leading edge
}

TEST(MoriyaNormalisation, TablesMergeAbscissaeEqualToFourteenDecimals) {
    Array x(4), y(4);
    x << 0.3, 0.1, 0.1 + 1e-16, -0.2;
    y << 1.0, 2.0, 4.0, 5.0;
    const auto [ax, ay] = detail::unique_interp_branch(x, y);
    ASSERT_EQ(ax.size(), 3);
    EXPECT_DOUBLE_EQ(ax[1], 0.1);
    EXPECT_DOUBLE_EQ(ay[1], 3.0);
    EXPECT_DOUBLE_EQ(ay[0], 5.0);
}

TEST(MoriyaNormalisation, RejectsBadContours) {
    const auto [x, y] = naca_contour(0.0, 0.0, 0.12, 9);
    struct Case {
        Array x, y;
        std::string mode, message;
    };
    const Case cases[] = {
        {x.head(7), y.head(7), "farthest", "翼型輪郭には少なくとも8点程度必要です。"},
        {x, y.head(10), "farthest", "x, y は同じ長さの1次元配列にしてください。"},
        {x, y, "chord", "chord_mode は 'farthest' または 'x'。"},
        {Array::Constant(9, 1.0), y.head(9), "x", "弦長が0です。"},
        {Array::Constant(9, 1.0), Array::Constant(9, 2.0), "farthest", "弦長が0です。"},
    };
    for (const auto& c : cases) {
        try {
            prepare_airfoil(c.x, c.y, c.mode);
            ADD_FAILURE() << c.message;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_NO_THROW(prepare_airfoil(x.head(8), y.head(8)));
    EXPECT_THROW(detail::farthest_pair(Eigen::MatrixX2d::Zero(1, 2)), InvalidValue);
}

TEST(MoriyaSeries, FourierPairsOfSingleHarmonics) {
    const int N = 32, M = 6;
    const Array th = circle_grid(N);
    for (int m = 1; m <= M; ++m) {
        const auto [ac, bc] = fourier_coefficients((m * th).cos(), th, M);
        const auto [as, bs] = fourier_coefficients((m * th).sin(), th, M);
        for (int n = 0; n <= M; ++n) {
            EXPECT_NEAR(ac[n], n == m ? 1.0 : 0.0, 1e-14);
            EXPECT_NEAR(bc[n], 0.0, 1e-14);
            EXPECT_NEAR(bs[n], n == m ? 1.0 : 0.0, 1e-14);
            EXPECT_NEAR(as[n], 0.0, 1e-14);
        }
        // The conjugate turns cos into -sin... and sin into cos.
        Array a = Array::Zero(M + 1), b = Array::Zero(M + 1);
        a[m] = 1.0;
        expect_near(conjugate_from_fourier(a, b, th), -(m * th).sin(), 1e-14);
        std::swap(a, b);
        expect_near(conjugate_from_fourier(a, b, th), (m * th).cos(), 1e-14);
    }
    const auto [a0, b0] = fourier_coefficients(Array::Constant(N, 2.5), th, 0);
    ASSERT_EQ(a0.size(), 1);
    EXPECT_DOUBLE_EQ(a0[0], 2.5);
    EXPECT_EXACT(b0[0], 0.0);
    EXPECT_THROW(fourier_coefficients(Array::Zero(N + 1), th, 3), InvalidValue);
}

TEST(MoriyaSeries, OnePassInvertsTheMappingSeries) {
    const int M = 5, N = 24;
    const Array th = circle_grid(N);
    Array A(M + 1), B(M + 1);
    A << 0.0, 0.06, -0.01, 0.004, 0.002, -0.001;
    B << 0.0, 0.02, 0.008, -0.003, 0.001, 0.0005;
    const auto [xi, eta] = mapping_coordinates(th, 0.48, 0.035, 0.012, 0.021, A, B);
    const MappingCoefficients c = coefficients_from_iteration(xi, eta, th, M);
    EXPECT_NEAR(c.A_minus1, 0.48, 1e-14);
    EXPECT_NEAR(c.B_minus1, 0.035, 1e-14);
    EXPECT_NEAR(c.A0, 0.012, 1e-14);
    EXPECT_NEAR(c.B0, 0.021, 1e-14);
    EXPECT_TRUE(std::isnan(c.A[0]));
    EXPECT_DOUBLE_EQ(c.B[0], c.B0);
    expect_near(c.A.tail(M), A.tail(M), 1e-14);
    expect_near(c.B.tail(M), B.tail(M), 1e-14);

    // The flat plate: xi = R cos theta, eta = 0.
    const MappingCoefficients p = coefficients_from_iteration(R_DEFAULT * th.cos(), Array::Zero(N), th, 3);
    EXPECT_NEAR(p.A_minus1, 0.5, 1e-15);
    EXPECT_NEAR(p.B_minus1, 0.0, 1e-15);
    EXPECT_NEAR(p.A[1], 0.125, 1e-15);
    expect_near(p.A.tail(2), Array::Zero(2), 1e-15);
    expect_near(p.B.tail(3), Array::Zero(3), 1e-15);
    const auto [px, py] = mapping_coordinates(th, p.A_minus1, p.B_minus1, p.A0, p.B0, p.A, p.B);
    expect_near(px, R_DEFAULT * th.cos(), 1e-15);
    expect_near(py, Array::Zero(N), 1e-15);
}

TEST(MoriyaMappingResult, FlatPlateClosedForms) {
    const MoriyaResult r = flat_plate(64);
    EXPECT_DOUBLE_EQ(r.k(), 0.5);
    EXPECT_DOUBLE_EQ(r.alpha_zero_lift_deg(), 0.0);
    EXPECT_NEAR(r.cl_slope_at_zero(), 2 * kPi, 1e-14);
    EXPECT_NEAR(r.aerodynamic_center().first, -0.25, 1e-15);
    EXPECT_EXACT(r.cm_aerodynamic_center(), 0.0);
    for (double a : {-6.0, 0.0, 3.0, 10.0}) {
        const double s = std::sin(a * kPi / 180);
        EXPECT_NEAR(r.cl(a), 2 * kPi * s, 1e-14);
        EXPECT_NEAR(r.circulation(a), kPi * s, 1e-14);
        EXPECT_NEAR(r.lift_per_span(a), 1.225 * kPi * s, 1e-14);
        EXPECT_NEAR(r.cm_about(0, 0, a), -kPi / 4 * std::sin(2 * a * kPi / 180), 1e-14);
        EXPECT_NEAR(r.cm_about(-0.25, 0, a), 0.0, 1e-14);
        // Speed on the plate: |cos a + sin a tan(theta/2)|.
        const Array v = r.velocity_ratio(a);
        for (int j : {5, 16, 40, 59}) {
            const double t = r.theta[j];
            EXPECT_NEAR(v[j], std::abs(std::cos(a * kPi / 180) + s * std::tan(t / 2)), 1e-12) << a << " " << j;
        }
        // Both edges have a vanishing metric.
        EXPECT_TRUE(std::isnan(v[0]));
        EXPECT_TRUE(std::isnan(v[32]));
    }
    EXPECT_NEAR(r.cp(0.0)[16], 0.0, 1e-14);
}

// Integrating -cp n ds around a smooth mapped body reproduces the closed
// formulas of lift and moment, with no drag.
TEST(MoriyaMappingResult, PressureIntegrationGivesLiftMomentAndNoDrag) {
    MoriyaResult r;
    r.theta = circle_grid(4096);
    r.A_minus1 = 0.5, r.B_minus1 = 0.02, r.A0 = 0.01, r.B0 = 0.02;
    r.A = Array(3), r.B = Array(3);
    r.A << std::nan(""), 0.06, 0.005;
    r.B << r.B0, 0.01, -0.003;
    std::tie(r.xi, r.eta) = r.mapped_coordinates();
    const Eigen::Index M = r.theta.size();
    for (double a : {-4.0, 0.0, 5.0, 12.0}) {
        const Array cp = pressure_coefficient_mapping_1941(r, a);
        ASSERT_FALSE(cp.isNaN().any());
        double fx = 0, fy = 0, mz = 0;
        const double x0 = -0.25, y0 = 0.0;
        for (Eigen::Index j = 0; j < M; ++j) {
            const Eigen::Index k = (j + 1) % M;
            const double c = 0.5 * (cp[j] + cp[k]);
            const double dx = r.xi[k] - r.xi[j], dy = r.eta[k] - r.eta[j];
            const double px = 0.5 * (r.xi[j] + r.xi[k]) - x0, py = 0.5 * (r.eta[j] + r.eta[k]) - y0;
            const double gx = -c * dy, gy = c * dx;  // -cp * outward normal * ds
            fx += gx, fy += gy, mz += px * gy - py * gx;
        }
        const double al = a * kPi / 180;
        EXPECT_NEAR(-fx * std::sin(al) + fy * std::cos(al), r.cl(a), 2e-5) << a;
        EXPECT_NEAR(fx * std::cos(al) + fy * std::sin(al), 0.0, 2e-5) << a;
        EXPECT_NEAR(mz, r.cm_about(x0, y0, a), 2e-5) << a;
        // The moment about the aerodynamic centre does not change with angle.
        const auto [xa, ya] = r.aerodynamic_center();
        EXPECT_NEAR(r.cm_about(xa, ya, a), r.cm_aerodynamic_center(), 1e-14);
        EXPECT_NEAR(r.cl(r.alpha_zero_lift_deg()), 0.0, 1e-15);
        EXPECT_DOUBLE_EQ(cp[0], 1.0);  // rear stagnation point
    }
}
