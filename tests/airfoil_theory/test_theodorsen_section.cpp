#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "airfoil_theory/theodorsen_section.h"
#include "airfoil_theory/theodorsen_synthesis.h"
#include "common/text.h"

using namespace halvane;
using namespace halvane::theodorsen;
using cd = std::complex<double>;

namespace {

constexpr double kPi = std::numbers::pi;

// psi = 0, eps = 0: the flat plate of chord 4a.
WingSection flat_plate_record(double a, int n, double x0, double chord) {
    return WingSection(a, circle_grid(n), Samples::Zero(n), Samples::Zero(n), 0.0, 0.0, 0.0, a * a, chord, x0);
}

// A cambered section with a general map.
WingSection cambered() {
    return airfoil_from_harmonics({{1, 0.1, 0.7}, {2, 0.03, -0.4}, {3, 0.01, 1.1}}, 0.11, 0.9, 256);
}

}  // namespace

TEST(TheodorsenSection, FlatPlateConstants) {
    const double a = 0.5, x0 = 1.25;
    const WingSection s = flat_plate_record(a, 64, x0, 4 * a);
    EXPECT_EXACT(s.R(), a);
    EXPECT_EXACT(s.b(), a);
    EXPECT_EXACT(s.gamma(), 0.0);
    EXPECT_EXACT(s.M(), cd(0.0));
    EXPECT_NEAR(std::abs(s.F() - cd(a)), 0.0, 1e-15);
    EXPECT_EXACT(s.h(), 0.0);
    EXPECT_EXACT(s.alpha_zero_lift(), 0.0);
    EXPECT_EXACT(s.epsilon_nose(), 0.0);
    EXPECT_EXACT(s.ideal_angle_of_attack(), 0.0);
    EXPECT_EXACT(s.max_deps_dphi(), 0.0);
    EXPECT_TRUE(s.mapping_valid());
    const ComplexSamples z = s.zeta();
    const Contour c = s.surface();
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(z[k].real(), 2 * a * std::cos(s.phi[k]), 1e-15);
        EXPECT_EXACT(z[k].imag(), 0.0);
        EXPECT_EXACT(c.x[k], x0 - z[k].real());
        EXPECT_EXACT(c.y[k], z[k].imag());
    }
    EXPECT_NEAR(std::abs(s.circle()[16] - cd(0.0, a)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(s.b_curve()[16] - cd(0.0, a)), 0.0, 1e-15);
}

TEST(TheodorsenSection, EllipseAndDegenerateSecondAxis) {
    const double a = 1.0, psi_e = 0.2;
    const WingSection e(a, circle_grid(32), Samples::Constant(32, psi_e), Samples::Zero(32), psi_e, 0.0, 0.0,
                        a * a, 4 * a * std::cosh(psi_e));
    EXPECT_NEAR(e.R(), a * std::exp(psi_e), 1e-15);
    EXPECT_NEAR(std::abs(e.F() - cd(a * std::exp(-psi_e))), 0.0, 1e-15);
    EXPECT_EXACT(e.h(), 0.0);

    const WingSection z(a, circle_grid(8), Samples::Zero(8), Samples::Zero(8), 0.0, 0.1, cd(0.2, 0.1), 0.0, 4.0);
    EXPECT_EXACT(z.b(), 0.0);
    EXPECT_EXACT(z.gamma(), 0.0);
    EXPECT_EXACT(z.F(), cd(0.2, 0.1));
    EXPECT_EXACT(z.h(), 0.0);

    EXPECT_THROW(WingSection(a, circle_grid(8), Samples::Zero(8), Samples::Zero(7), 0.0, 0.0, 0.0, 1.0, 4.0),
                 InvalidValue);
}

TEST(TheodorsenSection, OneValuednessHasNoMargin) {
    WingSection s = flat_plate_record(1.0, 16, 2.0, 4.0);
    s.deps_dphi[5] = 1.0;
    EXPECT_EXACT(s.max_deps_dphi(), 1.0);
    EXPECT_TRUE(s.mapping_valid());
    s.deps_dphi[5] = std::nextafter(1.0, 2.0);
    EXPECT_FALSE(s.mapping_valid());
    s.deps_dphi[5] = 0.0;
    s.deps_dphi[9] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(s.max_deps_dphi()));
    EXPECT_FALSE(s.mapping_valid());
}

TEST(TheodorsenSection, EpsilonAtTheta) {
    const int n = 8;
    const Samples phi = circle_grid(n);
    Samples eps(n);
    eps << 0.0, 0.1, 0.3, 0.2, -0.1, 0.05, 0.4, -0.2;
    const Samples theta = phi;  // rising
    EXPECT_EXACT(epsilon_at_theta(theta, eps, phi[3]), eps[3]);
    const double quarter = phi[2] + 0.25 * (phi[3] - phi[2]);
    EXPECT_NEAR(epsilon_at_theta(theta, eps, quarter), eps[2] + 0.25 * (eps[3] - eps[2]), 1e-15);
    EXPECT_NEAR(epsilon_at_theta(theta, eps, quarter + 2 * kPi), epsilon_at_theta(theta, eps, quarter), 1e-14);
    EXPECT_EXACT(epsilon_at_theta(theta, Samples::Zero(n), 1.234), 0.0);
    // Nearest sample the last one with d rising: sample 0 is its partner.
    const double beyond_last = phi[7] + 0.1 * (2 * kPi - phi[7]);
    EXPECT_NEAR(epsilon_at_theta(theta, eps, beyond_last), eps[7] + 0.1 * (eps[0] - eps[7]), 1e-14);
    // theta falling, nearest sample 0: sample n-1 is the partner; the step
    // extrapolates when the target lies on the far side.
    const Samples falling = -phi;
    const double target = -0.1;  // between sample 0 (0) and sample 1 (-pi/4)
    const double t = 0.1 / (kPi / 4);
    EXPECT_NEAR(epsilon_at_theta(falling, eps, target), eps[0] + (-t) * (eps[7] - eps[0]), 1e-14);
    // Equal distances at the pair: eps_i.
    Samples flat(n);
    flat << 0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 3.0, 3.0;
    EXPECT_EXACT(epsilon_at_theta(flat, eps, 0.0), eps[0]);

    // eps with a corner where theta = pi, straight on either side: a target
    // just short of the nearest sample is met between that sample and the
    // one before, and the straight line there gives eps exactly.
    const Samples corner = (phi - kPi).abs();
    for (const double f : {0.1, 0.4}) {
        const double before_pi = kPi - f * kPi / 4;
        EXPECT_NEAR(epsilon_at_theta(theta, corner, before_pi), f * kPi / 4, 1e-15) << f;
        EXPECT_NEAR(epsilon_at_theta(theta, corner, 2 * kPi - before_pi), f * kPi / 4, 1e-15) << f;
    }

    WingSection s = flat_plate_record(1.0, 16, 2.0, 4.0);
    s.beta = 0.04;
    s.theta = s.phi - 0.02;  // eps at the nose is 0.02 when eps = 0.02 everywhere
    s.epsilon = Samples::Constant(16, 0.02);
    EXPECT_EXACT(s.epsilon_tail(), 0.04);
    EXPECT_NEAR(s.ideal_angle_of_attack(), -0.03, 1e-15);
}

TEST(TheodorsenSection, FlatPlateAerodynamics) {
    const double a = 0.25, x0 = 0.5;
    const WingSection s = flat_plate_record(a, 64, x0, 4 * a);
    for (double alpha : {-0.2, 0.05, 0.3}) {
        EXPECT_NEAR(s.cl(alpha), 2 * kPi * std::sin(alpha), 1e-14);
        EXPECT_NEAR(s.cm(alpha), 0.0, 1e-15);
        EXPECT_NEAR(s.center_of_pressure(alpha), a, 1e-15);
        EXPECT_NEAR(s.x_center_of_pressure(alpha), x0 - a, 1e-15);
        EXPECT_NEAR(s.cp_fraction(alpha), 0.25, 1e-15);
        const Samples v = s.surface_velocity(alpha);
        EXPECT_NEAR(v[16], std::cos(alpha) + std::sin(alpha), 1e-14);
        EXPECT_TRUE(std::isinf(v[0]));  // the sharp leading edge
    }
    EXPECT_NEAR(s.cl_slope(), 2 * kPi, 1e-14);
    EXPECT_EXACT(s.x_le(), x0 - 2 * a);
    EXPECT_EXACT(s.cm0(), 0.0);
    EXPECT_THROW(s.center_of_pressure(0.0), DivisionByZero);
    EXPECT_THROW(s.cp_fraction(0.0), DivisionByZero);
    EXPECT_THROW(s.lift_parabola(0.0), DivisionByZero);
    EXPECT_THROW(s.surface_velocity(0.1, 1.0, 0.0), DivisionByZero);
}

TEST(TheodorsenSection, ForcesAndMomentsAreConsistent) {
    const WingSection s = cambered();
    ASSERT_TRUE(s.mapping_valid());
    const double rho = 1.2, V = 3.0;
    for (double alpha : {-0.1, 0.0, 0.12}) {
        EXPECT_NEAR(s.lift(alpha, rho, V), rho * V * s.circulation_kutta(alpha, V), 1e-12);
        EXPECT_NEAR(s.lift(alpha, 2 * rho, 2 * V), 8 * s.lift(alpha, rho, V), 1e-12);
        EXPECT_NEAR(s.moment_about_M(alpha, 2 * rho, 2 * V), 8 * s.moment_about_M(alpha, rho, V), 1e-12);
        EXPECT_NEAR(s.moment(alpha, s.c1, rho, V), s.moment_about_M(alpha, rho, V), 1e-13);
        EXPECT_NEAR(s.moment(alpha, s.F(), rho, V), s.moment_about_F(rho, V), 1e-13);
        const double op = s.center_of_pressure(alpha);
        EXPECT_NEAR(s.moment(alpha, op), 0.0, 1e-13);
        EXPECT_NEAR(s.cm(alpha, s.x_center_of_pressure(alpha)), 0.0, 1e-13);
        // The moment about a point equals the moment about M minus the lift's moment arm.
        const cd q(0.3, -0.2);
        const double L = s.lift(alpha), dx = (q - s.c1).real(), dy = (q - s.c1).imag();
        EXPECT_NEAR(s.moment(alpha, q), s.moment_about_M(alpha) - L * (dx * std::cos(alpha) - dy * std::sin(alpha)),
                    1e-13);

        const Samples v1 = s.surface_velocity(alpha);
        const Samples v2 = s.surface_velocity(alpha, std::nullopt, 2.0);
        EXPECT_LT((v2 - 2.0 * v1).abs().maxCoeff(), 1e-13);
        const Samples vg = s.surface_velocity(alpha, s.circulation_kutta(alpha, 2.0), 2.0);
        EXPECT_LT((vg - v2).abs().maxCoeff(), 1e-13);
        EXPECT_LT((s.surface_velocity_eq39(alpha) - v1).abs().maxCoeff(), 1e-13);
        const Samples cp = s.pressure_coefficient(alpha);
        EXPECT_LT((cp - (1.0 - v1 * v1)).abs().maxCoeff(), 1e-15);
    }
    for (double x_ref : {0.0, 0.3, 1.0}) EXPECT_NEAR(s.cm(-s.beta, x_ref), s.cm0(), 1e-14);
    // x_ref = 0 is the point (0, 0), not the quarter chord.
    EXPECT_GT(std::fabs(s.cm(0.1, 0.0) - s.cm(0.1)), 1e-3);
}

TEST(TheodorsenSection, VelocityZerosAndEq39SignFlip) {
    const int n = 64;
    const WingSection s = flat_plate_record(1.0, n, 2.0, 4.0);
    const double alpha = 2 * kPi * 3 / n;  // phi = -alpha and pi - alpha are samples
    const Samples v0 = s.surface_velocity(alpha, 0.0);
    EXPECT_NEAR(v0[n - 3], 0.0, 1e-14);
    EXPECT_NEAR(v0[n / 2 - 3], 0.0, 1e-14);
    EXPECT_NEAR(s.pressure_coefficient(alpha, 0.0)[n - 3], 1.0, 1e-14);

    // Where dε/dφ > 1 the eq. (39) form has the opposite sign.
    WingSection w = cambered();
    w.deps_dphi[10] = 1.5;
    const Samples v = w.surface_velocity(0.1);
    const Samples v39 = w.surface_velocity_eq39(0.1);
    EXPECT_NEAR(v39[10], -v[10], 1e-13);
    EXPECT_NEAR(v39[11], v[11], 1e-13);
}

TEST(TheodorsenSection, AxesAndLiftParabola) {
    const WingSection s = cambered();
    const SectionAxes ax = s.axes();
    EXPECT_EXACT(ax.M, s.c1);
    EXPECT_EXACT(ax.F, s.F());
    EXPECT_EXACT(ax.first_axis_angle, s.beta);
    EXPECT_EXACT(ax.second_axis_angle, s.gamma());
    EXPECT_NEAR(ax.MF, std::abs(s.F() - s.c1), 1e-15);
    EXPECT_EXACT(ax.h, s.h());
    EXPECT_FALSE(ax.constant_cp);
    for (double alpha : {-0.05, 0.1, 0.3}) {
        const cd p = s.lift_parabola(alpha);
        // On the line of action of the lift, and the foot of the perpendicular from F.
        EXPECT_NEAR(s.moment(alpha, p), 0.0, 1e-13);
        const cd d = p - s.F();
        EXPECT_NEAR(d.real() * std::sin(alpha) + d.imag() * std::cos(alpha), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(d), std::fabs(s.h() / std::sin(alpha + s.beta)), 1e-14);
    }

    // The test of a fixed centre of pressure is on the sine, strict.
    WingSection t = flat_plate_record(1.0, 16, 2.0, 4.0);
    t.beta = 5e-13;  // sin(2 beta) is exactly 1e-12
    EXPECT_FALSE(t.axes().constant_cp);
    t.beta = 4.99e-13;
    EXPECT_TRUE(t.axes().constant_cp);
}

TEST(TheodorsenSection, FourierDescription) {
    const int n = 16;
    const double a = 1.0, psi0 = 0.1, A = 0.05;
    const Samples phi = circle_grid(n);
    const WingSection s(a, phi, psi0 + A * phi.cos(), Samples::Zero(n), psi0, 0.0, 0.0, 1.0, 4.0);
    const ComplexSamples c = s.fourier();
    ASSERT_EQ(c.size(), 8);
    EXPECT_NEAR(std::abs(c[0] - cd(A * s.R())), 0.0, 1e-15);
    for (int m = 1; m < 8; ++m) EXPECT_NEAR(std::abs(c[m]), 0.0, 1e-15);
    EXPECT_EQ(s.fourier(0).size(), 0);
    EXPECT_EQ(s.fourier(8).size(), 8);
    EXPECT_THROW(s.fourier(9), InvalidValue);
}

TEST(TheodorsenSection, SummaryOfFlatPlate) {
    const WingSection s(1.0, circle_grid(16), Samples::Zero(16), Samples::Zero(16), 0.0, 0.0, 0.0, 1.0, 4.0);
    const SectionAxes ax = s.axes();
    EXPECT_EXACT(ax.M, cd(0.0));
    EXPECT_EXACT(ax.F, cd(1.0));
    EXPECT_EXACT(ax.MF, 1.0);
    EXPECT_TRUE(ax.constant_cp);
    const std::string text = s.summary();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "NACA TR-452  Theodorsen-Garrick 変換");
    const char* values[] = {"1.000000",
                            "4.000000",
                            "0.000000",
                            "1.000000   (R/c = 0.2500)",
                            "+0.0000 deg",
                            "-0.0000 deg",
                            "+0.000000+0.000000j",
                            "+1.000000+0.000000j",
                            "1.000000",
                            "+0.0000 deg",
                            "+1.000000+0.000000j",
                            "1.000000",
                            "+0.000000",
                            "6.28319  (1.0000 x 2pi)",
                            "+0.00000",
                            "+0.00000",
                            "-0.0000 deg",  // -(eps_N + eps_T)/2 is a negative zero
                            "0 / 0.00e+00"};
    for (size_t i = 1; i < 19; ++i) {
        const std::string& l = lines[i];
        // The label ends at the "= " that stands at display column 28; CJK
        // characters count two columns.
        size_t label_end = std::string::npos;
        for (size_t at = l.find("= "); at != std::string::npos; at = l.find("= ", at + 1)) {
            size_t width = 0;
            for (char32_t ch : utf8_decode(l.substr(0, at + 2))) width += ch >= 0x2E80 ? 2 : 1;
            if (width == 28) {
                label_end = at + 2;
                break;
            }
        }
        ASSERT_NE(label_end, std::string::npos) << i + 1;
        EXPECT_EQ(l.substr(label_end), values[i - 1]) << i + 1;
    }
}
