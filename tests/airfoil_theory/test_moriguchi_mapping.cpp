// The successive mapping of Moriguchi's method and its closed formulas,
// checked on sections whose circle is known exactly (ellipse, Joukowski),
// on thin-airfoil limits and on its own identities.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airfoil_theory/moriguchi1938.h"
#include "common/errors.h"

using namespace halvane;
using namespace halvane::moriguchi;

namespace {

constexpr double kPi = std::numbers::pi;

// x = k0 cos t, y = l0 sin t: the method is exact on it.
class Ellipse : public SectionContour {
public:
    Ellipse(double k0, double l0) : k0_(k0), l0_(l0) {}
    std::string name() const override { return "ellipse"; }
    ContourPoint contour(double t, double) const override { return {k0_ * std::cos(t), l0_ * std::sin(t)}; }

private:
    double k0_, l0_;
};

// NACA 4412 with one stretch of its upper surface unusable (NaN or an
// infinite ordinate), as a broken contour routine would give it.
class Broken : public SectionContour {
public:
    explicit Broken(double bad) : bad_(bad) {}
    std::string name() const override { return "broken"; }
    ContourPoint contour(double t, double k0) const override {
        ContourPoint p = NACA4412.contour(t, k0);
        if (t > 1.0 && t < 1.2) p.y = bad_;
        return p;
    }

private:
    double bad_;
};

}  // namespace

TEST(MoriguchiSections, NacaFourDigit) {
    EXPECT_EXACT(NACA0012.camber(0.3), 0.0);
    EXPECT_NEAR(NACA0012.half_thickness(0.3), 0.0600071, 5e-8);
    EXPECT_LT(std::fabs(NACA4412.half_thickness(1.0)), 1e-16);
    EXPECT_NEAR(Airfoil("open", 0.04, 0.4, 0.12, false).half_thickness(1.0), 0.00126, 1e-15);
    EXPECT_NEAR(NACA4412.camber(0.4), 0.04, 1e-17);
    EXPECT_NEAR(NACA4412.camber(0.2), 0.03, 1e-16);
    EXPECT_NEAR(NACA4412.camber(0.7), 0.03, 1e-16);
    EXPECT_NEAR(NACA4412.camber_slope(0.0), 0.2, 1e-15);
    EXPECT_EXACT(NACA4412.camber_slope(0.4), 0.0);
    EXPECT_NEAR(NACA4412.camber_slope(1.0), -0.4 / 3, 1e-15);
    EXPECT_EXACT(NACA4412.camber(-0.5), NACA4412.camber(0.0));
    EXPECT_EXACT(NACA4412.half_thickness(1.5), NACA4412.half_thickness(1.0));

    const ContourPoint le = NACA4412.contour(kPi);
    EXPECT_EXACT(le.x, -0.5);
    EXPECT_EXACT(le.y, 0.0);
    EXPECT_NEAR(NACA4412.contour(kPi / 2).y, 0.0917504, 5e-8);
    EXPECT_NEAR(NACA4412.contour(1.5 * kPi).y, -0.0139726, 5e-8);
    EXPECT_NEAR(NACA4412.contour(0.0).x, 0.5, 1e-16);
    EXPECT_NEAR(NACA4412.contour(2 * kPi - 1e-9).y, 0.0, 1e-12);
    EXPECT_EXACT(NACA4412.contour(1.0, 1.0).y, NACA4412.contour(1.0).y);
    EXPECT_EXACT(NACA4412.contour(1.0, 1.0).x, 2 * NACA4412.contour(1.0).x);
    EXPECT_THROW(Airfoil("p1", 0.02, 1.0, 0.1).camber(1.0), Error);

    const Airfoil arc = detail::parabolic_camber(0.02);
    EXPECT_EQ(arc.name(), "parabolic camber h=0.02");
    EXPECT_NEAR(arc.camber(0.5), 0.02, 1e-17);
    EXPECT_NEAR(arc.camber(0.25), 0.015, 1e-17);
    EXPECT_NEAR(arc.contour(0.7).y, arc.contour(2 * kPi - 0.7).y, 1e-16);
}

TEST(MoriguchiSections, JoukowskiExactCircle) {
    const Joukowski& j = JOUKOWSKI_TEST;
    EXPECT_NEAR(j.center().real(), -0.0225, 1e-17);
    EXPECT_NEAR(j.center().imag(), 0.0125, 1e-17);
    EXPECT_NEAR(j.radius(), 0.2727865466, 5e-11);
    EXPECT_NEAR(j.theta_te(), -0.0458394259, 5e-11);
    EXPECT_NEAR(j.exact().K, 0.5455730932, 5e-11);
    EXPECT_NEAR(j.contour(0.0).x, 0.5, 1e-15);
    EXPECT_NEAR(j.contour(0.0).y, 0.0, 1e-15);
    EXPECT_NEAR(j.contour(kPi).x, -0.50535, 5e-6);
    EXPECT_NEAR(j.contour(kPi).y, 0.00717, 5e-6);
}

TEST(MoriguchiMapping, EllipseIsExactInEveryPass) {
    for (const char* fit : {"paper", "fourier"}) {
        SCOPED_TRACE(fit);
        const MappingResult r = solve_airfoil(Ellipse(0.5, 0.1), {.m = 30, .iterations = 3, .fit = fit});
        EXPECT_NEAR(r.A, 0.0, 1e-15);
        EXPECT_NEAR(r.B, 0.0, 1e-15);
        EXPECT_NEAR(r.K, 0.6, 1e-14);
        EXPECT_NEAR(r.beta, 0.0, 1e-14);
        EXPECT_LT(r.residual_X, 1e-14);
        EXPECT_LT(r.residual_Y, 1e-14);
        ASSERT_EQ(r.residual_history.size(), 3u);
        // The correspondence stays t = zeta.
        EXPECT_LT((r.x - 0.5 * r.zeta.cos()).abs().maxCoeff(), 1e-14);
        EXPECT_LT((r.I - 0.1 * r.zeta.cos()).abs().maxCoeff(), 1e-14);
        EXPECT_LT((r.J + 0.5 * r.zeta.sin()).abs().maxCoeff(), 1e-14);
    }
}

TEST(MoriguchiMapping, JoukowskiSectionGivesItsExactCircle) {
    const Circle exact = JOUKOWSKI_TEST.exact();
    const MappingResult f = solve_airfoil(JOUKOWSKI_TEST, {.m = 90, .iterations = 6, .fit = "fourier"});
    EXPECT_NEAR(f.A, exact.A, 1e-13);
    EXPECT_NEAR(f.B, exact.B, 1e-13);
    EXPECT_NEAR(f.K, exact.K, 1e-13);
    EXPECT_NEAR(f.beta, exact.beta, 1e-13);
    const MappingResult p = solve_airfoil(JOUKOWSKI_TEST, {.m = 90, .iterations = 6, .fit = "paper"});
    EXPECT_NEAR(p.K, exact.K, 1e-4);
    EXPECT_NEAR(p.beta, exact.beta, 1e-12);
    // The quadrature formula gives the same map.
    const MappingResult q =
        solve_airfoil(JOUKOWSKI_TEST, {.m = 90, .iterations = 6, .use_quadrature = true, .fit = "fourier"});
    EXPECT_NEAR(q.K, exact.K, 1e-12);
    EXPECT_NEAR(q.beta, exact.beta, 1e-12);
}

TEST(MoriguchiMapping, PassesRelaxationAndRecord) {
    // Fewer than one pass is one pass: the first approximation itself.
    for (const int iterations : {1, 0, -3}) {
        const MappingResult r = solve_airfoil(NACA4412, {.m = 20, .iterations = iterations});
        EXPECT_EQ(r.iterations, 1);
        ASSERT_EQ(r.residual_history.size(), 1u);
        EXPECT_EXACT(r.residual_X, r.residual_history[0]);
        EXPECT_LT((r.x - 0.5 * r.zeta.cos()).abs().maxCoeff(), 1e-16);
    }
    // relax 0 never moves the correspondence.
    const MappingResult still = solve_airfoil(NACA4412, {.m = 20, .iterations = 3, .relax = 0.0});
    EXPECT_EXACT(still.residual_history[0], still.residual_history[2]);
    // The iteration converges: the residual falls pass by pass, and grid
    // point 0 stays the trailing edge.
    const MappingResult r = solve_airfoil(NACA4412, {.m = 90, .iterations = 8});
    EXPECT_EQ(r.zeta.size(), 180);
    EXPECT_EXACT(r.zeta[0], 0.0);
    EXPECT_NEAR(r.zeta[1], kPi / 90, 1e-16);
    EXPECT_NEAR(r.x[0], 0.5, 1e-16);
    EXPECT_LT(r.residual_history.back(), 0.01 * r.residual_history.front());
    // Half-way relaxation gets there too, more slowly.
    const MappingResult half = solve_airfoil(NACA4412, {.m = 90, .iterations = 8, .relax = 0.5});
    EXPECT_GT(half.residual_history.back(), r.residual_history.back());
    EXPECT_LT(half.residual_history.back(), 0.1 * half.residual_history.front());

    const Json d = r.to_dict();
    EXPECT_EQ(d.size(), 11u);
    EXPECT_EQ(d.begin().key(), "airfoil");
    EXPECT_EQ(d["airfoil"], "NACA 4412");
    EXPECT_EXACT(d["beta_deg"].get<double>(), r.beta_deg());
    const Json full = r.to_dict(true);
    EXPECT_EQ(full.size(), 18u);
    EXPECT_EQ(full.back().size(), 180u);

    EXPECT_THROW(solve_airfoil(NACA4412, {.m = 20, .fit = "Paper"}), InvalidValue);
    EXPECT_THROW(solve_airfoil(NACA4412, {.m = 0}), InvalidValue);
}

// Each pass is judged by the correction of the correspondence it asks for:
// the passes stop once it is within the tolerance, and a run that reaches
// its pass count first, or meets a contour that is not finite, is not
// converged, however loose the tolerance.
TEST(MoriguchiMapping, PassesStopAtTheToleranceAndReportTheRest) {
    // On the ellipse t = zeta is the correspondence: the first pass asks
    // for no correction.
    const MappingResult e = solve_airfoil(Ellipse(0.5, 0.1), {.m = 30, .iterations = 10, .tolerance = 1e-12});
    EXPECT_TRUE(e.converged());
    EXPECT_EQ(e.iterations, 1);
    EXPECT_EQ(e.convergence.iterations(), 1);

    // NACA 4412: each pass takes part of the correction left, so four
    // passes stop short of 1e-6 and more passes reach it.
    const MappingResult four = solve_airfoil(NACA4412, {.m = 90, .iterations = 4, .tolerance = 1e-6});
    EXPECT_FALSE(four.converged());
    EXPECT_EQ(four.convergence.state(), ConvergenceState::not_converged);
    EXPECT_EQ(four.iterations, 4);
    ASSERT_EQ(four.convergence.residuals().size(), 4u);
    EXPECT_GT(four.convergence.last_residual(), 1e-4);
    EXPECT_LT(four.convergence.residuals()[3], four.convergence.residuals()[1]);
    const MappingResult many = solve_airfoil(NACA4412, {.m = 90, .iterations = 400, .tolerance = 1e-6});
    EXPECT_TRUE(many.converged());
    EXPECT_LT(many.iterations, 400);
    EXPECT_LE(many.convergence.last_residual(), 1e-6);
    // Tolerance 0 runs every pass.
    EXPECT_EQ(solve_airfoil(NACA4412, {.m = 20, .iterations = 6}).iterations, 6);

    for (const double bad : {std::nan(""), double(INFINITY)}) {
        for (const int passes : {1, 4}) {
            SCOPED_TRACE(std::to_string(bad) + ", " + std::to_string(passes) + " passes");
            const MappingResult r = solve_airfoil(Broken(bad), {.m = 90, .iterations = passes, .tolerance = 1e300});
            EXPECT_FALSE(r.converged());
            EXPECT_EQ(r.convergence.state(), ConvergenceState::diverged);
        }
    }
}

TEST(MoriguchiMapping, CircleFitOnExactSamples) {
    const int n = 36;
    Samples z(n);
    for (int k = 0; k < n; ++k) z[k] = 2 * kPi * k / n;
    const double A = 0.1, B = -0.05, K = 0.7, beta = -0.07;
    const Samples X = A + K * (z + beta).cos(), Y = B + K * (z + beta).sin();
    const Circle f = fit_circle(X, Y, "fourier");
    EXPECT_NEAR(f.A, A, 1e-15);
    EXPECT_NEAR(f.B, B, 1e-15);
    EXPECT_NEAR(f.K, K, 1e-15);
    EXPECT_NEAR(f.beta, beta, 1e-15);
    // The paper's rule reads K from the sample nearest the largest X.
    const Circle p = fit_circle(X, Y);
    EXPECT_NEAR(p.A, A, 1e-15);
    EXPECT_NEAR(p.K, K * std::cos(beta), 1e-15);
    EXPECT_THROW(fit_circle(X, Y, ""), InvalidValue);
}

TEST(MoriguchiFormulas, LiftCirculationAndVelocity) {
    EXPECT_NEAR(lift_coefficient(0.1, 0.5, 0.0), 0.6272719, 5e-8);
    EXPECT_NEAR(circulation(0.1, 0.5, 0.0), 0.3136359, 5e-8);
    EXPECT_EXACT(lift_coefficient(0.2, 0.5, 0.2), 0.0);
    EXPECT_EXACT(velocity_ratio(0.0, 0.3, 0.55, -0.07, 0.8), 0.0);  // Kutta condition
    EXPECT_LT(velocity_ratio(1.0, 0.2, 0.5, 0.2, 0.6), 0.0);
    EXPECT_GT(velocity_ratio(4.0, 0.2, 0.5, 0.2, 0.6), 0.0);
    EXPECT_THROW(velocity_ratio(1.0, 0.2, 0.5, 0.2, 0.0), Error);
    EXPECT_THROW(lift_coefficient(0.1, 0.5, 0.0, 0.0), Error);

    const double K = 0.55, beta = -0.07, D = 0.43;
    for (const double zeta : {0.3, 2.0, 4.5}) {
        const Fghk q = fghk(zeta, K, beta, D);
        for (const double alpha : {-0.1, 0.05, 0.2}) {
            const double v = -velocity_ratio(zeta, alpha, K, beta, D);
            EXPECT_NEAR(v, q.f * std::cos(alpha - beta) + q.g * std::sin(alpha - beta), 1e-15);
            EXPECT_NEAR(v, q.h * std::cos(alpha) + q.k * std::sin(alpha), 1e-15);
        }
    }
    EXPECT_NEAR(le_slope(0.01586736), 0.0890712, 5e-8);
    EXPECT_EXACT(te_slope(), 0.0);
    EXPECT_THROW(le_slope(-1.0), InvalidValue);
}

TEST(MoriguchiFormulas, ContourDerivative) {
    MappingResult circle;
    const int n = 32;
    circle.x = Samples(n);
    circle.y = Samples(n);
    for (int k = 0; k < n; ++k) {
        circle.x[k] = 0.3 * std::cos(2 * kPi * k / n);
        circle.y[k] = 0.3 * std::sin(2 * kPi * k / n);
    }
    EXPECT_LT((detail::contour_derivative(circle) - 0.3).abs().maxCoeff(), 1e-14);
    circle.x.setZero();
    circle.y.setZero();
    EXPECT_EXACT(detail::contour_derivative(circle)[3], 1e-12);
}

TEST(MoriguchiFormulas, ZeroLiftAngleEstimates) {
    // Thin-airfoil theory: -2h for the parabolic camber line at any n.
    for (const int n : {1, 7, 20000}) EXPECT_NEAR(thin_airfoil_tan_beta(detail::parabolic_camber(0.05), n), -0.1, 1e-11);
    EXPECT_EXACT(thin_airfoil_tan_beta(NACA0012), 0.0);
    EXPECT_NEAR(thin_airfoil_tan_beta(NACA4412), -0.0725094, 5e-8);
    EXPECT_NEAR(thin_airfoil_beta(NACA4412), -0.0723827, 5e-8);
    EXPECT_NEAR(thin_airfoil_tan_beta(NACA4412, 1), -0.0777778, 5e-8);
    EXPECT_NEAR(thin_airfoil_tan_beta(NACA4412, 10), -0.0725024, 5e-8);
    EXPECT_THROW(thin_airfoil_tan_beta(NACA4412, 0), Error);

    // Moriya's formula on the first approximation.
    const MoriyaResult m = tan_beta_moriya(NACA4412);
    EXPECT_NEAR(m.X0p0, 0.03625, 5e-5);
    EXPECT_NEAR(m.I0p0, 0.03625, 5e-5);
    EXPECT_NEAR(m.Y0p0, 0.5006, 5e-4);
    EXPECT_NEAR(m.beta_deg, -4.142, 5e-3);
    EXPECT_NEAR(m.beta_reduced_deg, -4.147, 5e-3);
    EXPECT_EQ(m.to_json().size(), 8u);
    const MoriyaResult s = tan_beta_moriya(NACA0012);
    EXPECT_NEAR(s.tan_beta, 0.0, 1e-13);
    EXPECT_NEAR(s.tan_beta_reduced, 0.0, 1e-13);

    // The converged map of a thin section approaches the thin-airfoil angle
    // as the thickness goes to zero.
    const Airfoil thin("NACA 4401", 0.04, 0.4, 0.01);
    const MappingResult r = solve_airfoil(thin, {.m = 180, .iterations = 20, .fit = "fourier"});
    EXPECT_NEAR(r.beta, thin_airfoil_beta(thin), 2e-3);
    EXPECT_NEAR(r.K, 0.5, 0.01);
}
