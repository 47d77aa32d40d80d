// Imai's mapping engine: the representation and its Fourier analysis, the
// successive approximation and its end conditions, velocity and
// coefficients against the exact Joukowski flow, the first approximation
// and the NACA helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil_theory/imai_airfoil.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "imai_test_sections.h"
#include "support/imai_airfoil_access.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::imai;
using Access = ImaiAirfoilTestAccess;

namespace {

constexpr double kPi = std::numbers::pi;

Samples arr(std::initializer_list<double> v) {
    Samples s(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double x : v) s[i++] = x;
    return s;
}

// An airfoil object from catalogue coordinates, surfaces as the adapter
// prepares them.
ImaiAirfoil from_coordinates(const Eigen::MatrixXd& c, int n = 512, int m = 40) {
    const auto [u, l] = theory_adapter::normalised_surfaces(c, {5, "x"});
    return ImaiAirfoil(u.col(0).array(), u.col(1).array(), l.col(0).array(), l.col(1).array(), n, m);
}

double max_abs(const ValueMap& m) {
    double worst = 0.0;
    for (const auto& [k, v] : m) worst = std::max(worst, std::fabs(v));
    return worst;
}

}  // namespace

TEST(ImaiAirfoil, ConstructionGridAndHarmonicBounds) {
    const Samples x = arr({1.0, 0.5, 0.0}), yu = arr({0.0, 0.05, 0.0}), yl = arr({0.0, -0.05, 0.0});
    const ImaiAirfoil a(x, yu, x, yl);
    EXPECT_EQ(a.N, 512);
    EXPECT_EQ(a.M, 255);
    EXPECT_NEAR(Access::theta(a)[1], 2 * kPi / 512, 1e-15);
    EXPECT_EXACT(Access::x_upper_table(a)[0], 0.0);  // sorted ascending, y carried along
    EXPECT_EXACT(Access::y_upper_table(a)[1], 0.05);
    EXPECT_EQ(ImaiAirfoil(x, yu, x, yl, 513).M, 255);
    EXPECT_EQ(ImaiAirfoil(x, yu, x, yl, 512, 256).M, 256);
    EXPECT_EQ(ImaiAirfoil(x, yu, x, yl, 2, 1).N, 2);
    for (const auto& [n, m] : std::vector<std::pair<int, std::optional<int>>>{{512, 257}, {512, 0}, {3, std::nullopt}}) {
        EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { ImaiAirfoil(x, yu, x, yl, n, m); }),
                  "n_harmonics は 1 以上 n_points//2 以下でなければならない");
    }
    // End values hold outside the table.
    EXPECT_EXACT(Access::y_upper(a, -1.0), 0.0);
    EXPECT_EXACT(Access::y_upper(a, 0.25), 0.025);
}

TEST(ImaiAirfoil, FourierAnalysisAndTheFlatPlateStart) {
    const Samples x = arr({0.0, 0.5, 1.0}), yu = arr({0.0, 0.1, 0.0}), yl = arr({0.0, -0.02, 0.0});
    ImaiAirfoil a(x, yu, x, yl, 64, 32);
    const ImaiAirfoil::Fourier f = Access::fourier(a, (3.0 * Access::theta(a)).cos() + 0.7);
    EXPECT_NEAR(f.a0, 0.7, 1e-14);
    EXPECT_NEAR(f.a[2], 1.0, 1e-14);
    EXPECT_NEAR((f.a.abs().sum() - f.a[2]) + f.b.abs().sum(), 0.0, 1e-13);
    // The Nyquist term keeps the factor 2/N; its sine vanishes.
    const ImaiAirfoil::Fourier g = Access::fourier(a, (32.0 * Access::theta(a)).cos());
    EXPECT_NEAR(g.a[31], 2.0, 1e-13);
    EXPECT_EXACT(g.b[31], 0.0);

    // A fresh object is the flat plate: x = (1 + cos)/2, y = 0, every end
    // condition met, and the shape error is the largest sampled ordinate.
    const Samples xp = Access::x_theta(a);
    EXPECT_LT((xp - 0.5 * (1.0 + Access::theta(a).cos())).abs().maxCoeff(), 1e-15);
    EXPECT_EXACT(Access::y_theta_mapped(a).abs().maxCoeff(), 0.0);
    EXPECT_LT(max_abs(a.constraint_residuals()), 1e-16);
    double largest = 0.0;
    for (int j = 0; j < 2001; ++j) {
        const double t = 2 * kPi * j / 2001, xs = 0.5 * (1 + std::cos(t));
        largest = std::max(largest, std::fabs(t <= kPi ? Access::y_upper(a, xs) : Access::y_lower(a, xs)));
    }
    EXPECT_NEAR(a.shape_error(), largest, 1e-15);
    // The split follows delta: a grid angle equal to pi + delta is upper.
    const Samples s0 = Access::sample_y(a, xp, 0.0);
    EXPECT_NEAR(s0[32], 0.0, 1e-15);
    EXPECT_NEAR(s0[16], 0.1, 1e-15);
    EXPECT_NEAR(s0[48], -0.02, 1e-15);
    EXPECT_EXACT(Access::sample_y(a, xp, 0.2)[33], Access::y_upper(a, xp[33]));
    EXPECT_EXACT(Access::sample_y(a, xp, 0.0)[33], Access::y_lower(a, xp[33]));

    // Velocity and coefficients of the flat plate.
    const ValueMap c = a.aerodynamic_coefficients(5.0);
    EXPECT_EXACT(c.at("alpha_deg"), 5.0);
    EXPECT_NEAR(c.at("CL"), 2 * kPi * std::sin(5 * kPi / 180), 1e-15);
    EXPECT_EXACT(c.at("xF"), 0.25);
    EXPECT_EXACT(c.at("CmF"), 0.0);
    EXPECT_EXACT(c.at("b"), 0.25);
    const ImaiAirfoil::Velocity v = a.surface_velocity(0.0);
    ASSERT_EQ(v.theta.size(), 720);
    EXPECT_EXACT(v.v_over_U[0], 0.0);
    EXPECT_EXACT(v.v_over_U[360], 0.0);
    for (Eigen::Index k = 1; k < 720; ++k)
        if (k != 360) {
            EXPECT_NEAR(v.v_over_U[k], 1.0, 1e-12) << k;
        }
}

TEST(ImaiAirfoil, GridAndPointEvaluationsAgree) {
    // Large grids go through the transform, small ones term by term, single
    // angles by recurrence: all three are the same series.
    const halvane::testing::JoukowskiSection j(0.9, 6 * kPi / 180, 400);
    ImaiAirfoil a = from_coordinates(j.coordinates, 1024, 300);
    a.solve(3, 1e-12, false, 0.3);
    const ImaiAirfoil::Shape big = a.mapped_shape(4096);
    const ImaiAirfoil::Shape small = a.mapped_shape(90);
    EXPECT_LT((Access::x_theta(a, big.theta) - big.x).abs().maxCoeff(), 1e-13);
    EXPECT_LT((Access::y_theta_mapped(a, small.theta) - small.y).abs().maxCoeff(), 1e-13);
    // The derivatives are those of the contour.
    const double t = 1.234, h = 1e-6;
    const auto [dx, dy] = a.surface_derivatives(t);
    EXPECT_NEAR(dx, (Access::x_theta(a, arr({t + h}))[0] - Access::x_theta(a, arr({t - h}))[0]) / (2 * h), 1e-7);
    EXPECT_NEAR(dy, (Access::y_theta_mapped(a, arr({t + h}))[0] - Access::y_theta_mapped(a, arr({t - h}))[0]) / (2 * h), 1e-7);
}

TEST(ImaiAirfoil, SuccessiveApproximationMeetsItsEndConditions) {
    const auto [xu, yu, xl, yl] = naca4_surfaces("4412");
    for (const double relax : {1.0, 0.3}) {
        SCOPED_TRACE(relax);
        ImaiAirfoil a(xu, yu, xl, yl, 256, 40);
        for (int k = 0; k < 4; ++k) {
            a.solve(1, 0.0, false, relax);
            const ValueMap r = a.constraint_residuals();
            EXPECT_LT(std::fabs(r.at("eq2.10")), 1e-14);
            EXPECT_LT(std::fabs(r.at("eq2.11")), 1e-14);
            if (relax == 1.0) {
                EXPECT_LT(std::fabs(r.at("eq2.12")), 1e-14);
            }
        }
        EXPECT_GT(std::fabs(a.delta), 1 * kPi / 180);  // the leading edge moves off pi
        EXPECT_EQ(a.history().size(), 1u);               // each solve starts its own history
    }
    // A symmetric section keeps delta and every B at zero.
    const auto [sxu, syu, sxl, syl] = naca4_surfaces("0012");
    ImaiAirfoil s(sxu, syu, sxl, syl, 256, 40);
    s.solve(40, 1e-12, false, 0.5);
    EXPECT_LT(std::fabs(s.delta), 1e-14);
    EXPECT_LT(s.B.abs().maxCoeff() + std::fabs(s.B_m1), 1e-14);

    // M = 1: nothing but the plate, converged after two approximations.
    ImaiAirfoil one(sxu, syu, sxl, syl, 64, 1);
    one.solve(30, 1e-12, false, 1.0);
    EXPECT_TRUE(one.converged());
    ASSERT_EQ(one.history().size(), 2u);
    EXPECT_EXACT(one.history()[1], 0.0);
    EXPECT_EXACT(one.delta, 0.0);

    // No approximation at all: not converged; a coefficient that is no
    // number: diverged at once.
    ImaiAirfoil none(sxu, syu, sxl, syl, 64, 8);
    EXPECT_FALSE(none.solve(0).converged());
    EXPECT_TRUE(none.history().empty());
    ImaiAirfoil broken(sxu, syu, sxl, syl, 64, 8);
    broken.A[2] = std::nan("");
    broken.solve(30, 1e-12, false, 1.0);
    EXPECT_EQ(broken.convergence.state(), ConvergenceState::diverged);
    EXPECT_EQ(broken.history().size(), 1u);

    // The verbose lines.
    std::vector<std::string> lines;
    ImaiAirfoil talk(xu, yu, xl, yl, 128, 20);
    talk.solve(3, 0.0, true, 1.0, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "  iter  3: max|Δcoef| = " + cformat("%.3e", talk.history()[2]));
}

TEST(ImaiAirfoil, JoukowskiSectionMatchesTheExactFlow) {
    // At the adapter's defaults: 512 angles, 40 harmonics, relaxation 0.3.
    const halvane::testing::JoukowskiSection j(0.9, 6 * kPi / 180, 800);
    ImaiAirfoil a = from_coordinates(j.coordinates, 512, 40);
    a.solve(120, 1e-10, false, 0.3);
    EXPECT_TRUE(a.converged());
    EXPECT_LT(a.shape_error(), 3e-4);
    for (const double alpha : {0.0, 8.0}) {
        const ValueMap c = a.aerodynamic_coefficients(alpha);
        EXPECT_NEAR(c.at("CL"), j.cl(alpha * kPi / 180), 1e-3) << alpha;
        EXPECT_NEAR(c.at("alpha0_deg"), j.alpha0 * 180 / kPi, 1e-2);
    }
    // The values the method's worked example quotes.
    const ValueMap c0 = a.aerodynamic_coefficients(0.0);
    EXPECT_NEAR(c0.at("CL"), 0.7099, 1e-3);
    EXPECT_NEAR(a.aerodynamic_coefficients(8.0).at("CL"), 1.6606, 1e-3);
    EXPECT_NEAR(c0.at("alpha0_deg"), -5.891, 1e-3 * 5.891);
    EXPECT_NEAR(c0.at("xF"), 0.2568, 1e-3);
    EXPECT_NEAR(c0.at("yF"), 0.0040, 1e-3);
    EXPECT_NEAR(c0.at("CmF"), 0.1603, 1e-3);
    // The ideal angle puts the front stagnation point on the leading edge.
    const ImaiAirfoil::Velocity v = a.surface_velocity(c0.at("alpha_ideal_deg"), 7200);
    const Eigen::Index le = static_cast<Eigen::Index>(std::lround((kPi + a.delta) / (2 * kPi) * 7200));
    EXPECT_LT(v.v_over_U[le], 0.02);
}

// Past some 80 harmonics a fixed relaxation of 0.3 no longer settles: the
// change swings between 1e-3 and 1e-1 for 500 passes and the lift wanders by
// a per cent. The safeguarded relaxation settles every harmonic order the
// settings offer on the exact flow, and reaches the same fixed point from
// any relaxation.
TEST(ImaiAirfoil, ManyHarmonicsSettleOnTheExactFlow) {
    const halvane::testing::JoukowskiSection j(0.9, 6 * kPi / 180, 800);
    const struct {
        int harmonics;
        double relax;
    } cases[] = {{80, 0.3}, {120, 0.3}, {160, 0.3}, {80, 1.0}, {160, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(cformat("%d harmonics, relax %.1f", c.harmonics, c.relax));
        ImaiAirfoil a = from_coordinates(j.coordinates, 512, c.harmonics);
        a.solve(500, 1e-10, false, c.relax);
        ASSERT_TRUE(a.converged()) << a.convergence.message();
        EXPECT_LT(a.shape_error(), 3e-4);
        for (const double alpha : {0.0, 8.0}) {
            EXPECT_NEAR(a.aerodynamic_coefficients(alpha).at("CL") / j.cl(alpha * kPi / 180), 1.0, 1e-3) << alpha;
        }
        EXPECT_GE(a.smallest_relax, 0.05);
        EXPECT_LE(a.smallest_relax, c.relax);
    }
    // The default's fixed point is the one the smallest relaxation, which
    // never steps, creeps to.
    ImaiAirfoil usual = from_coordinates(j.coordinates, 512, 40);
    ImaiAirfoil slow = from_coordinates(j.coordinates, 512, 40);
    usual.solve(120, 1e-10, false, 0.3);
    slow.solve(2000, 1e-12, false, 0.05);
    ASSERT_TRUE(usual.converged());
    ASSERT_TRUE(slow.converged());
    EXPECT_EXACT(slow.smallest_relax, 0.05);
    EXPECT_LT((usual.A - slow.A).abs().maxCoeff() + (usual.B - slow.B).abs().maxCoeff(), 1e-8);
    EXPECT_NEAR(usual.delta, slow.delta, 1e-8);
}

TEST(ImaiAirfoil, FirstApproximationAndNacaSections) {
    const auto [xu, yu, xl, yl] = naca4_surfaces();
    ASSERT_EQ(xu.size(), 200);
    EXPECT_EXACT(xu[0], 0.0);
    EXPECT_EXACT(xu[199], 1.0);
    EXPECT_NEAR(yu[199], 0.0, 1e-15);
    const auto open = naca4_surfaces("0012", 200, false);
    EXPECT_NEAR(std::get<1>(open)[199], 0.00126, 1e-12);
    EXPECT_NEAR(std::get<3>(open)[199], -0.00126, 1e-12);

    const auto [yc, slope] = naca4_camber("2412", arr({0.0, 0.4, 1.0}));
    EXPECT_NEAR(yc[1], 0.02, 1e-15);
    EXPECT_EXACT(slope[1], 0.0);
    EXPECT_NEAR(yc[2], 0.0, 1e-15);
    EXPECT_EXACT(naca4_camber("2012", arr({0.3})).first[0], 0.0);
    EXPECT_THROW(naca4_camber("x4", arr({0.3})), InvalidValue);

    // Symmetric: no zero-lift angle, no moment.
    const ValueMap s = quick_first_approximation(xu, yu, xl, yl, 512, std::nullopt, 4.0);
    EXPECT_NEAR(s.at("alpha0_deg"), 0.0, 1e-12);
    EXPECT_NEAR(s.at("CmF"), 0.0, 1e-12);
    EXPECT_GT(s.at("CL"), 2 * kPi * std::sin(4 * kPi / 180));  // thickness adds lift

    // The method's example, NACA 2412.
    const auto [cxu, cyu, cxl, cyl] = naca4_surfaces("2412");
    const ValueMap q = quick_first_approximation(cxu, cyu, cxl, cyl);
    EXPECT_NEAR(q.at("alpha0_deg"), -1.96, 0.01);
    EXPECT_NEAR(q.at("CmF"), 0.053, 0.001);
    EXPECT_NEAR(q.at("xF"), 0.258, 0.001);
    EXPECT_NEAR(quick_first_approximation(cxu, cyu, cxl, cyl, 512, std::nullopt, 4.0).at("CL"), 0.72, 0.005);
    // Thin-airfoil theory for the same mean line: alpha0 = -2.08 deg.
    EXPECT_NEAR(q.at("alpha0_deg"), -2.08, 0.15);
}
