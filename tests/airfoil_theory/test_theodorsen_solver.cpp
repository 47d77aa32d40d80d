#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/theodorsen_geometry.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_solver.h"
#include "airfoil_theory/theodorsen_synthesis.h"
#include "common/number_text.h"

using namespace halvane;
using namespace halvane::theodorsen;
using cd = std::complex<double>;

namespace {

constexpr double kPi = std::numbers::pi;

struct Collected {
    std::vector<std::string> texts;
    WarningFn sink() {
        return [this](const std::string& t) { texts.push_back(t); };
    }
};

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Exact surface speed of a Joukowski section at the circle point
// z = R e^(i phi) (z' = z + m): the speed on the circle, 2V|sin(alpha + phi) +
// sin(alpha + beta)|, divided by |d zeta/dz| = |1 - a^2/z'^2|.
double joukowski_speed(double phi, double alpha, double a, cd m) {
    const double R = std::abs(-a - m);
    const double beta = std::arg(a + m);
    const cd zp = R * std::exp(cd(0.0, phi)) + m;
    return 2.0 * std::fabs(std::sin(alpha + phi) + std::sin(alpha + beta)) / std::abs(1.0 - a * a / (zp * zp));
}

// Largest error of |v| against the exact speed away from the cusp.
double joukowski_velocity_error(const WingSection& s, double alpha, double a, cd m) {
    const Samples v = s.surface_velocity(alpha);
    const double tail = kPi + std::arg(a + m);
    double err = 0.0;
    for (Eigen::Index j = 0; j < v.size(); ++j) {
        if (std::fabs(std::remainder(s.phi[j] - tail, 2 * kPi)) < 0.3) continue;
        err = std::max(err, std::fabs(std::fabs(v[j]) - joukowski_speed(s.phi[j], alpha, a, m)));
    }
    return err;
}

}  // namespace

TEST(TheodorsenSolver, RejectsUnequalCoordinates) {
    try {
        solve_airfoil(Samples::Zero(100), Samples::Zero(99));
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "x と y の長さが違います");
    }
}

TEST(TheodorsenSolver, EllipseContourIsMappedExactly) {
    const double a = 1.0, psi_e = 0.2;
    const int m = 720;
    Samples x(m), y(m);
    const double x0 = 3.0;
    for (int k = 0; k < m; ++k) {
        const double t = 2 * kPi * k / m;
        x[k] = x0 - 2 * a * std::cosh(psi_e) * std::cos(t);
        y[k] = 2 * a * std::sinh(psi_e) * std::sin(t);
    }
    SolveOptions o;
    o.a = a;
    o.x0 = x0;
    o.n = 128;
    Collected warnings;
    o.warn = warnings.sink();
    const WingSection s = solve_airfoil(x, y, o);
    EXPECT_TRUE(warnings.texts.empty());
    EXPECT_LT((s.psi - psi_e).abs().maxCoeff(), 1e-13);
    EXPECT_LT(s.epsilon.abs().maxCoeff(), 1e-13);
    EXPECT_EQ(s.iterations, 1);
    EXPECT_NEAR(s.beta, 0.0, 1e-13);
    EXPECT_NEAR(std::abs(s.c1), 0.0, 1e-13);
    EXPECT_NEAR(std::abs(s.a1 - a * a), 0.0, 1e-13);
    EXPECT_NEAR(s.psi0, psi_e, 1e-14);
    EXPECT_NEAR(s.chord, 4 * a * std::cosh(psi_e), 1e-12);
    EXPECT_EXACT(s.x0, x0);

    // The first point repeated at the end changes nothing.
    Samples xc(m + 1), yc(m + 1);
    xc << x, x[0];
    yc << y, y[0];
    const WingSection closed = solve_airfoil(xc, yc, o);
    EXPECT_TRUE((closed.psi == s.psi).all());
    EXPECT_TRUE((closed.epsilon == s.epsilon).all());
    EXPECT_EXACT(closed.chord, s.chord);
}

TEST(TheodorsenSolver, FlatPlateFromPsiBar) {
    PsiBarOptions o;
    o.a = 0.5;
    o.n = 64;
    const WingSection s = solve_from_psi_bar(circle_grid(50), Samples::Zero(50), o);
    EXPECT_EXACT(s.psi.abs().maxCoeff(), 0.0);
    EXPECT_EXACT(s.epsilon.abs().maxCoeff(), 0.0);
    EXPECT_EXACT(s.psi0, 0.0);
    EXPECT_EXACT(s.beta, 0.0);
    EXPECT_EXACT(s.c1, cd(0.0));
    EXPECT_EXACT(s.a1, cd(0.25));
    EXPECT_EQ(s.iterations, 1);
    EXPECT_NEAR(s.chord, 2.0, 1e-15);
}

TEST(TheodorsenSolver, IterationLimitsAndHarmonics) {
    const Samples th = circle_grid(100);
    const Samples pb = 0.1 + 0.05 * th.cos() + 0.02 * (3.0 * th).sin() + 0.01 * (7.0 * th).cos();
    PsiBarOptions o;
    o.n = 64;

    o.max_iter = 0;
    const WingSection none = solve_from_psi_bar(th, pb, o);
    EXPECT_EQ(none.iterations, 0);
    EXPECT_TRUE(std::isnan(none.residual));
    EXPECT_EXACT(none.epsilon.abs().maxCoeff(), 0.0);
    const PeriodicSpline S(th, pb, 2 * kPi);
    EXPECT_TRUE((none.psi == S(none.phi)).all());

    EXPECT_FALSE(none.convergence.converged());

    o.max_iter = 5;
    o.tol = 0.0;
    const WingSection cut = solve_from_psi_bar(th, pb, o);
    EXPECT_EQ(cut.iterations, 5);
    EXPECT_EQ(cut.convergence.state(), ConvergenceState::not_converged);

    o.max_iter = 60;
    o.tol = 1e-12;
    const WingSection converged = solve_from_psi_bar(th, pb, o);
    EXPECT_LT(converged.residual, 1e-12);
    EXPECT_GT(converged.iterations, 1);
    EXPECT_LT(converged.iterations, 60);
    EXPECT_TRUE(converged.convergence.converged());

    // A sample that is no number: diverged at once, never converged.
    Samples broken = pb;
    broken[7] = std::numeric_limits<double>::quiet_NaN();
    const WingSection nan = solve_from_psi_bar(th, broken, o);
    EXPECT_EQ(nan.convergence.state(), ConvergenceState::diverged);
    EXPECT_EQ(nan.iterations, 1);
    EXPECT_FALSE(nan.mapping_valid());

    auto with = [&](std::optional<int> nh, int n = 64) {
        PsiBarOptions p = o;
        p.n_harmonics = nh;
        p.n = n;
        return solve_from_psi_bar(th, pb, p);
    };
    EXPECT_TRUE((with(2).psi == with(4).psi).all());            // never fewer than 4
    EXPECT_TRUE((with(1000, 512).psi == with(50, 512).psi).all());  // half of the 100 samples
    const WingSection four = with(4);
    const FourierCoefficients fc = fourier_coefficients(four.psi);
    EXPECT_LT(fc.a.tail(fc.a.size() - 4).abs().maxCoeff(), 1e-15);
    EXPECT_GT(std::fabs(with(std::nullopt).psi[3] - four.psi[3]), 1e-6);
}

TEST(TheodorsenSolver, AxesAreNotChosenWhenGiven) {
    const Contour c = naca4("0012", 61);
    SolveOptions o;
    o.a = 0.25;
    o.x0 = 0.5;
    o.axis = "neither";
    o.n = 64;
    EXPECT_NO_THROW(solve_airfoil(c.x, c.y, o));
    o.a.reset();
    EXPECT_THROW(solve_airfoil(c.x, c.y, o), InvalidValue);
}

TEST(TheodorsenSolver, WindingWarning) {
    // An airfoil listed once around in contour order: no warning.
    const Contour naca = naca4("2412", 81);
    SolveOptions o;
    o.n = 128;
    Collected ok;
    o.warn = ok.sink();
    solve_airfoil(naca.x, naca.y, o);
    EXPECT_TRUE(ok.texts.empty());

    // A small closed curve beside the slit does not wind around it.
    const int m = 40;
    Samples x(m), y(m);
    for (int k = 0; k < m; ++k) {
        x[k] = 0.5 + 0.1 * std::cos(2 * kPi * k / m);
        y[k] = 0.6 + 0.1 * std::sin(2 * kPi * k / m);
    }
    SolveOptions beside;
    beside.a = 0.25;
    beside.x0 = 0.5;
    beside.n = 64;
    Collected w;
    beside.warn = w.sink();
    const WingSection s = solve_airfoil(x, y, beside);
    ASSERT_FALSE(w.texts.empty());
    EXPECT_TRUE(starts_with(w.texts[0], "z' 平面での巻き数が 0.000 回しかありません。")) << w.texts[0];
    EXPECT_EQ(s.phi.size(), 64);  // the solve goes on
}

TEST(TheodorsenSolver, OneToOneWarning) {
    // A rippled psi_bar whose map folds over: the warning carries the
    // maximum slope that the record reports.
    const Samples th = circle_grid(256);
    const Samples pb = 0.1 + 0.05 * th.cos() + 0.04 * (40.0 * th).cos();
    PsiBarOptions o;
    o.n = 256;
    Collected w;
    o.warn = w.sink();
    const WingSection s = solve_from_psi_bar(th, pb, o);
    ASSERT_FALSE(s.mapping_valid());
    ASSERT_EQ(w.texts.size(), 1u);
    EXPECT_EQ(w.texts[0], "max d(eps)/d(phi) = " + cformat("%.3f", s.max_deps_dphi()) +
                              " > 1 -- 式(22) の一対一条件を満たしません。原点/軸の取り方が不適切か, "
                              "翼型が特異です。");
    // Without a sink the solve is the same and silent.
    PsiBarOptions quiet = o;
    quiet.warn = nullptr;
    EXPECT_TRUE((solve_from_psi_bar(th, pb, quiet).epsilon == s.epsilon).all());
}

TEST(TheodorsenSolver, SolveBeta) {
    const Samples phi = circle_grid(8);
    EXPECT_EXACT(solve_beta(phi, phi, Samples::Zero(8)), 0.0);
    EXPECT_NEAR(solve_beta(phi, phi - 0.05, Samples::Constant(8, 0.05)), 0.05, 1e-15);
}

// The Joukowski section mapped from its coordinates reproduces the exact
// surface velocity of potential flow, and the error falls as the contour gets
// more points.
TEST(TheodorsenSolver, JoukowskiContourRecoversExactVelocity) {
    const double a = 1.0;
    const cd m = joukowsky_center(a, 0.0, 0.12);
    const double alpha = 5.0 * kPi / 180.0;
    std::vector<double> errors;
    for (int points : {20, 40, 80, 160}) {
        const FramedContour c = joukowsky(a, 0.0, 0.12, points, m);
        SolveOptions o;
        o.a = c.a;
        o.x0 = c.x0;
        o.n = 256;
        Collected w;
        o.warn = w.sink();
        const WingSection s = solve_airfoil(c.x, c.y, o);
        EXPECT_TRUE(w.texts.empty());
        EXPECT_NEAR(s.R(), std::abs(a + m), 1e-3);
        errors.push_back(joukowski_velocity_error(s, alpha, a, m));
    }
    // The cubic spline through the contour's near-circle samples makes the
    // error fall by about an order of magnitude per doubling.
    for (size_t i = 1; i < errors.size(); ++i) EXPECT_LT(errors[i], 0.25 * errors[i - 1]) << i;
    EXPECT_LT(errors.back(), 1e-7);
}

// A section with a sharp trailing edge and the same section upside down: the
// zero-lift angle and the circle radius of the exact Kármán–Trefftz map, with
// the sign of the angle turned, whichever side of the edge the grid meets
// first.
TEST(TheodorsenSolver, SharpTrailingEdgeZeroLiftAngleOnEitherSide) {
    const halvane::testing::MappedCircle map = halvane::testing::MappedCircle::karman_trefftz(1.9, {-0.12, 0.06});
    Samples x, y;
    map.contour(200, x, y);
    for (const double side : {1.0, -1.0}) {
        const WingSection s = solve_airfoil(x, side * y);
        ASSERT_TRUE(s.convergence.converged()) << side;
        EXPECT_NEAR(s.R(), map.R, 1e-4) << side;
        EXPECT_NEAR(s.alpha_zero_lift(), side * map.omega_te, 2e-5) << side;
    }
}
