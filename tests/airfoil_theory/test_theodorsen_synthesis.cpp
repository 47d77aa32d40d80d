#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "airfoil_theory/theodorsen_solver.h"
#include "airfoil_theory/theodorsen_synthesis.h"

using namespace halvane;
using namespace halvane::theodorsen;
using cd = std::complex<double>;

namespace {

constexpr double kPi = std::numbers::pi;

// The Laurent coefficients of zeta(z) = z + c1 + a1/z + ... on the circle
// z = R e^(i phi), by averaging over the circle: c1 = mean(zeta - z),
// a1 = mean((zeta - z - c1) z).
std::pair<cd, cd> laurent(const WingSection& s) {
    const ComplexSamples zeta = s.zeta();
    const ComplexSamples z = s.circle();
    const cd c1 = (zeta - z).mean();
    const cd a1 = ((zeta - z - c1) * z).mean();
    return {c1, a1};
}

double wrap(double angle) { return std::remainder(angle, 2 * kPi); }

// psi(phi) and eps(phi) of the map z' = z + m on the circle z = R e^(i phi),
// straight from the complex logarithm of z'/a.
void exact_by_log(const Samples& phi, double a, cd m, Samples& psi, Samples& eps) {
    const double R = std::abs(-a - m);
    psi.resize(phi.size());
    eps.resize(phi.size());
    for (Eigen::Index j = 0; j < phi.size(); ++j) {
        const cd zp = R * std::exp(cd(0.0, phi[j])) + m;
        psi[j] = std::log(std::abs(zp) / a);
        eps[j] = wrap(phi[j] - std::arg(zp));
    }
}

}  // namespace

TEST(TheodorsenSynthesis, ZeroAngleFunctionGivesEllipse) {
    const double psi0 = 0.15, a = 0.8;
    const WingSection s = airfoil_from_harmonics({}, psi0, a, 64);
    EXPECT_LT((s.psi - psi0).abs().maxCoeff(), 1e-15);
    EXPECT_TRUE((s.theta == s.phi).all());
    const ComplexSamples z = s.zeta();
    for (int j = 0; j < 64; ++j) {
        EXPECT_NEAR(z[j].real(), 2 * a * std::cosh(psi0) * std::cos(s.phi[j]), 1e-14);
        EXPECT_NEAR(z[j].imag(), 2 * a * std::sinh(psi0) * std::sin(s.phi[j]), 1e-14);
    }
    EXPECT_EXACT(s.c1, cd(0.0));
    EXPECT_NEAR(std::abs(s.a1 - a * a), 0.0, 1e-15);
    EXPECT_NEAR(s.chord, 4 * a * std::cosh(psi0), 1e-14);
    EXPECT_NEAR(s.x0, 2 * a * std::cosh(psi0), 1e-15);
    EXPECT_EQ(s.iterations, 0);
    EXPECT_EXACT(s.residual, 0.0);
}

TEST(TheodorsenSynthesis, HarmonicsAndTheirInvariances) {
    const double A = 0.1, delta = 0.7;
    const WingSection s = airfoil_from_harmonics({{1, A, delta}}, 0.1, 1.0, 128);
    EXPECT_LT((s.psi - (0.1 + A * (s.phi - delta).cos())).abs().maxCoeff(), 1e-15);

    const std::vector<Harmonic> h = {{1, 0.1, 0.8}, {2, 0.03, -0.2}, {3, 0.01, 1.0}};
    const WingSection base = airfoil_from_harmonics(h, 0.12, 1.0, 128);
    const WingSection reordered = airfoil_from_harmonics({h[2], h[0], h[1]}, 0.12, 1.0, 128);
    const WingSection with_constant = airfoil_from_harmonics({h[0], h[1], h[2], {0, 0.5, 0.3}}, 0.12, 1.0, 128);
    for (const WingSection* other : {&reordered, &with_constant}) {
        EXPECT_LT((other->psi - base.psi).abs().maxCoeff(), 1e-14);
        EXPECT_LT((other->epsilon - base.epsilon).abs().maxCoeff(), 1e-14);
        EXPECT_NEAR(other->beta, base.beta, 1e-14);
    }
    EXPECT_NEAR(base.epsilon.mean(), 0.0, 1e-16);
    const WingSection shifted = airfoil_from_epsilon(base.epsilon + 0.3, 0.12, 1.0, 128);
    EXPECT_LT((shifted.epsilon - base.epsilon).abs().maxCoeff(), 1e-15);
    EXPECT_NEAR(std::abs(shifted.c1 - base.c1), 0.0, 1e-15);

    // The same angle function given as a function of phi.
    const WingSection from_fn = airfoil_from_epsilon(
        [](const Samples& phi) { return Samples(0.1 * (phi - 0.8).sin() + 0.03 * (2.0 * phi + 0.2).sin() +
                                                0.01 * (3.0 * phi - 1.0).sin()); },
        0.12, 1.0, 128);
    EXPECT_LT((from_fn.psi - base.psi).abs().maxCoeff(), 1e-14);

    for (int count : {127, 129}) {
        try {
            airfoil_from_epsilon(Samples::Zero(count), 0.1, 1.0, 128);
            FAIL();
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "epsilon の長さが n と違います");
        }
    }
}

TEST(TheodorsenSynthesis, ConstantsAreTheLaurentCoefficientsOfTheMap) {
    const WingSection s = airfoil_from_harmonics({{1, 0.1, 0.7}, {2, 0.04, 1.3}, {3, 0.015, -0.5}}, 0.1, 1.1, 256);
    const auto [c1, a1] = laurent(s);
    EXPECT_NEAR(std::abs(s.c1 - c1), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(s.a1 - a1), 0.0, 1e-12);
    // The tail: theta reaches pi at phi = pi + beta.
    const Contour c = s.surface();
    EXPECT_NEAR(c.x.minCoeff(), 0.0, 1e-15);
    EXPECT_NEAR(c.x.maxCoeff(), s.chord, 1e-14);
    EXPECT_GE(s.theta.maxCoeff(), kPi);
}

// Solving the coordinates of a synthesised section by the direct process
// gives its angle functions back.
TEST(TheodorsenSynthesis, DirectProcessRecoversSynthesisedSection) {
    const WingSection src = airfoil_from_harmonics({{1, 0.1, 40 * kPi / 180}, {2, 0.02, 10 * kPi / 180}}, 0.12, 1.0, 256);
    const Contour c = src.surface();
    SolveOptions o;
    o.n = 256;
    o.a = src.a;
    o.x0 = src.x0;
    o.chord = src.chord;
    const WingSection s = solve_airfoil(c.x, c.y, o);
    EXPECT_LT((s.psi - src.psi).abs().maxCoeff(), 1e-9);
    EXPECT_LT((s.epsilon - src.epsilon).abs().maxCoeff(), 1e-9);
    EXPECT_NEAR(s.beta, src.beta, 1e-9);
    EXPECT_NEAR(std::abs(s.c1 - src.c1), 0.0, 1e-9);
    EXPECT_NEAR(std::abs(s.a1 - src.a1), 0.0, 1e-9);
}

TEST(TheodorsenSynthesis, ConstantCentreOfPressure) {
    ConstantCpOptions o;
    o.n = 256;
    const auto [A2, sec] = tune_constant_cp(o);
    EXPECT_LT(std::fabs(sec.beta - sec.gamma()), 1e-9);
    EXPECT_TRUE(sec.axes().constant_cp || std::fabs(std::sin(2 * (sec.beta - sec.gamma()))) < 1e-9);
    EXPECT_GT(A2, 0.0);
    EXPECT_LT(A2, 0.3);
    // The section is the one built for A2, and its centre of pressure is
    // fixed: the moment about F vanishes at every angle.
    const WingSection again = airfoil_from_harmonics({{1, 0.1, kPi / 3}, {2, A2, kPi / 2}}, 0.1, 1.0, 256);
    EXPECT_TRUE((again.epsilon == sec.epsilon).all());
    EXPECT_NEAR(sec.cm0(), 0.0, 1e-8);

    ConstantCpOptions bad = o;
    bad.a2_range = {0.2, 0.3};
    try {
        tune_constant_cp(bad);
        FAIL();
    } catch (const InvalidValue& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("a2_range=(0.2, 0.3) で beta-gamma の符号が変わりません (", 0), 0u) << text;
        EXPECT_NE(text.find(" deg). delta2 か範囲を変えてください。"), std::string::npos);
    }

    ConstantCpOptions exhaustive = o;
    exhaustive.n = 32;
    exhaustive.tol = 0.0;
    const auto [last, last_section] = tune_constant_cp(exhaustive);
    EXPECT_TRUE(std::isfinite(last));
    EXPECT_EQ(last_section.phi.size(), 32);
}

TEST(TheodorsenSynthesis, UserFrame) {
    ComplexSamples z(4);
    z << cd(2.0, 0.1), cd(-1.0, 0.5), cd(2.0, -0.3), cd(0.5, 0.0);
    const FramedContour c = to_user_frame(z, 0.7);
    EXPECT_EXACT(c.a, 0.7);
    EXPECT_EXACT(c.x0, 2.0);
    EXPECT_EXACT(c.x[0], 0.0);
    EXPECT_EXACT(c.x[2], 0.0);
    EXPECT_GE(c.x.minCoeff(), 0.0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EXACT(c.y[k], z[k].imag());
        EXPECT_EXACT(c.x0 - c.x[k], z[k].real());
    }
}

TEST(TheodorsenReference, Generators) {
    const FramedContour plate = flat_plate(1.0, 241);
    EXPECT_EXACT(plate.y.abs().maxCoeff(), 0.0);
    EXPECT_EXACT(plate.x[0], 0.0);
    EXPECT_NEAR(plate.x.maxCoeff(), 2.0 * (1.0 + std::cos(kPi / 241)), 1e-14);
    EXPECT_NEAR(plate.x.maxCoeff(), 3.99983, 1e-5);
    EXPECT_EXACT(flat_plate(1.0, 240).x.maxCoeff(), 4.0);
    const FramedContour e0 = ellipse(1.0, 0.0, 241), c0 = circular_arc(1.0, 0.0, 241);
    EXPECT_LT((e0.x - plate.x).abs().maxCoeff(), 1e-15);
    EXPECT_LT((c0.x - plate.x).abs().maxCoeff(), 1e-15);
    EXPECT_EXACT(e0.y.abs().maxCoeff(), 0.0);

    const double s = 0.05;
    const FramedContour arc = circular_arc(1.0, s, 120);
    const Samples t = circle_grid(120);
    EXPECT_LT((arc.y - 2 * s * t.sin().square()).abs().maxCoeff(), 1e-15);
    EXPECT_EXACT(arc.x0, 2.0);

    const FramedContour ell = ellipse(1.0, 0.3, 100);
    EXPECT_NEAR(ell.x0, 2 * std::cosh(0.3), 1e-15);
    EXPECT_GT(ell.y[10], 0.0);  // upper side first

    EXPECT_EXACT(joukowsky_center(1.0, 0.0, 0.1), cd(0.1));
    EXPECT_NEAR(std::abs(joukowsky_center(1.0, 0.1, 0.0) - cd(0.0, 0.1)), 0.0, 1e-17);
    for (double d : {0.0, -0.1}) {
        try {
            joukowsky(1.0, 0.1, d);
            FAIL();
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "z=+a を内部に含むには Re(m) > 0 が必要です (p.279)");
        }
    }
    // An explicit centre ignores s and d; the cusp lies at zeta = -2a.
    const FramedContour jk = joukowsky(1.0, 5.0, -5.0, 400, cd(0.1, 0.0));
    EXPECT_NEAR(jk.x0, 0.1 + 1.1 + 1.0 / 1.2, 1e-14);
    EXPECT_NEAR(jk.x.maxCoeff(), jk.x0 + 2.0, 1e-14);
}

TEST(TheodorsenReference, JoukowskiFunctions) {
    const Samples th = circle_grid(64);
    EXPECT_LT(joukowsky_psi_bar(th, 1.0, 0.0).abs().maxCoeff(), 1e-15);
    const PsiEpsilon zero = joukowsky_exact_psi_epsilon(th, 1.0, 0.0);
    EXPECT_LT(zero.psi.abs().maxCoeff(), 1e-15);
    EXPECT_LT(zero.epsilon.abs().maxCoeff(), 1e-15);

    const double a = 1.0;
    const cd m = joukowsky_center(a, 0.1, 0.1);
    // psi_bar is ln(|z'|/a) of the circle point at polar angle theta.
    const Samples pb = joukowsky_psi_bar(th, a, m);
    const double R = std::abs(a + m);
    for (int k = 0; k < 64; ++k) {
        const cd zp = std::exp(pb[k] + cd(0.0, th[k])) * a;
        EXPECT_NEAR(std::abs(zp - m), R, 1e-14);
    }
    Samples th_pi(1);
    th_pi << kPi;
    EXPECT_NEAR(joukowsky_psi_bar(th_pi, a, m)[0], 0.0, 1e-15);

    const Samples phi = circle_grid(256);
    const PsiEpsilon ex = joukowsky_exact_psi_epsilon(phi, a, m);
    Samples psi, eps;
    exact_by_log(phi, a, m, psi, eps);
    EXPECT_LT((ex.psi - psi).abs().maxCoeff(), 1e-14);
    EXPECT_LT((ex.epsilon - eps).abs().maxCoeff(), 1e-14);
    EXPECT_NEAR(ex.psi.mean(), std::log(R / a), 1e-14);
    EXPECT_NEAR(ex.epsilon.mean(), 0.0, 1e-15);
}

// The exact reference sections: the direct process reproduces their exact
// angle functions, constants, lift and moment.
TEST(TheodorsenReference, FlatPlate) {
    const double a = 0.25;
    PsiBarOptions o;
    o.a = a;
    o.x0 = 2 * a;
    o.n = 128;
    const WingSection s = solve_from_psi_bar(circle_grid(128), Samples::Zero(128), o);
    EXPECT_EXACT(s.psi.abs().maxCoeff(), 0.0);
    EXPECT_EXACT(s.epsilon.abs().maxCoeff(), 0.0);
    EXPECT_EXACT(s.R(), a);
    EXPECT_EXACT(s.beta, 0.0);
    EXPECT_NEAR(s.chord, 4 * a, 1e-15);
    for (double alpha : {-0.1, 0.08, 0.2}) {
        EXPECT_NEAR(s.cl(alpha), 2 * kPi * std::sin(alpha), 1e-14);
        EXPECT_NEAR(s.cm(alpha), 0.0, 1e-15);  // centre of pressure at the quarter chord
        EXPECT_NEAR(s.cp_fraction(alpha), 0.25, 1e-14);
    }
}

TEST(TheodorsenReference, EllipticCylinder) {
    const double a = 1.0, psi_e = 0.2;
    const FramedContour c = ellipse(a, psi_e, 721);
    const double chord = 4 * a * std::cosh(psi_e);
    SolveOptions o;
    o.n = 256;
    o.a = c.a;
    o.x0 = c.x0;
    o.chord = chord;  // 721 samples miss the point theta = pi
    const WingSection s = solve_airfoil(c.x, c.y, o);
    EXPECT_LT((s.psi - psi_e).abs().maxCoeff(), 1e-12);
    EXPECT_LT(s.epsilon.abs().maxCoeff(), 1e-12);
    EXPECT_NEAR(s.R(), a * std::exp(psi_e), 1e-12);
    EXPECT_NEAR(s.beta, 0.0, 1e-12);
    EXPECT_NEAR(std::abs(s.F() - a * std::exp(-psi_e)), 0.0, 1e-12);
    for (double alpha : {0.05, 0.15}) {
        EXPECT_NEAR(s.cl(alpha), 8 * kPi * a * std::exp(psi_e) / chord * std::sin(alpha), 1e-11);
        // Lift acts through F, at (1 + tanh psi)/4 of the chord.
        EXPECT_NEAR(s.cp_fraction(alpha), (1 + std::tanh(psi_e)) / 4, 1e-11);
        // Moment about the centre: 2 pi a^2 sin 2 alpha (the Munk moment).
        EXPECT_NEAR(s.moment(alpha, 0.0), 2 * kPi * a * a * std::sin(2 * alpha), 1e-11);
    }
    EXPECT_NEAR(s.cm0(), 0.0, 1e-12);
}

TEST(TheodorsenReference, CircularArc) {
    const double a = 1.0, sa = 0.1;
    const Samples th = circle_grid(1024);
    PsiBarOptions o;
    o.a = a;
    o.chord = 4 * a;
    o.x0 = 2 * a;
    o.n = 2048;
    const WingSection s = solve_from_psi_bar(th, (sa * th.sin() / a).asinh(), o);
    Samples psi, eps;
    exact_by_log(s.phi, a, cd(0.0, sa), psi, eps);
    EXPECT_LT((s.psi - psi).abs().maxCoeff(), 1e-10);
    EXPECT_LT((s.epsilon - eps).abs().maxCoeff(), 1e-10);
    const double R = std::sqrt(a * a + sa * sa), beta = std::atan(sa / a);
    EXPECT_NEAR(s.R(), R, 1e-12);
    // beta comes from one secant step on the grid: its error falls as 1/n^2.
    EXPECT_NEAR(s.beta, beta, 2e-7);
    EXPECT_NEAR(std::abs(s.c1 - cd(0.0, sa)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(s.a1 - a * a), 0.0, 1e-12);
    for (double alpha : {0.0, 0.1}) {
        EXPECT_NEAR(s.cl(alpha), 8 * kPi * R / (4 * a) * std::sin(alpha + beta), 1e-6);
        // Zero-lift moment 4 pi b^2 sin 2(gamma - beta)/c^2 with b = a, gamma = 0.
        EXPECT_NEAR(s.cm(-s.beta, 1.0), -kPi / 4 * std::sin(2 * beta), 1e-6);
    }
}

TEST(TheodorsenReference, JoukowskiSection) {
    const double a = 1.0, sp = 0.1, d = 0.1;
    const cd m = joukowsky_center(a, sp, d);
    const Samples th = circle_grid(1024);
    PsiBarOptions o;
    o.a = a;
    o.x0 = 2 * a;
    o.n = 2048;
    const WingSection s = solve_from_psi_bar(th, joukowsky_psi_bar(th, a, m), o);
    Samples psi, eps;
    exact_by_log(s.phi, a, m, psi, eps);
    EXPECT_LT((s.psi - psi).abs().maxCoeff(), 1e-12);
    EXPECT_LT((s.epsilon - eps).abs().maxCoeff(), 1e-12);
    const double R = std::sqrt(a * a + sp * sp) + d, beta = std::atan2(sp, a);
    EXPECT_NEAR(s.R(), R, 1e-12);
    EXPECT_NEAR(s.beta, beta, 2e-7);
    EXPECT_NEAR(std::abs(s.c1 - m), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(s.a1 - a * a), 0.0, 1e-12);
    EXPECT_NEAR(s.gamma(), 0.0, 1e-12);
    // Chord of the generated contour: from the nose to the cusp at -2a.
    const Samples X = s.zeta().real();
    EXPECT_NEAR(s.chord, X.maxCoeff() - X.minCoeff(), 1e-15);
    EXPECT_NEAR(X.minCoeff(), -2 * a, 1e-5);
    const double c = s.chord;
    for (double alpha : {0.0, 0.1}) {
        EXPECT_NEAR(s.cl(alpha), 8 * kPi * R / c * std::sin(alpha + beta), 1e-6);
        // Moment about M = m: 2 pi a^2 sin 2 alpha (b = a, gamma = 0).
        EXPECT_NEAR(s.moment(alpha, m), 2 * kPi * a * a * std::sin(2 * alpha), 1e-10);
    }
    EXPECT_NEAR(s.cm0(), -4 * kPi * a * a * std::sin(2 * beta) / (c * c), 1e-6);
}
