// The extended (Wickenheiser-Garcia) lifting line: wing geometry, the
// circulation solve and the loads, checked against lifting-line theory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/test_support.h"
#include "wing/main_wing_analysis.h"
#include "wing/morphing_wing_ll.h"
#include "wing/span_loading.h"

using namespace halvane;
using namespace halvane::wing;
using Eigen::ArrayXd;
using std::numbers::pi;

namespace {

// An elliptic wing of semi-span 1 with aspect ratio AR (S = π c_root / 2).
WingGeometry elliptic(double AR) { return straight_wing_geometry(1.0, 8.0 / (pi * AR)); }

WingGeometry rectangular(double AR, double x0 = 0.0) {
    WingGeometry g;
    g.y0 = 1.0;
    const double c = 2.0 / AR;
    g.chord = [c](const ArrayXd& eta) { return ArrayXd(ArrayXd::Constant(eta.size(), c)); };
    g.quarter_chord = [x0](const ArrayXd& eta) { return ArrayXd(ArrayXd::Constant(eta.size(), x0)); };
    return g;
}

// Prandtl's lift of an elliptic wing.
double prandtl_cl(double alpha_deg, double AR) { return 2.0 * pi * alpha_deg * pi / 180.0 / (1.0 + 2.0 / AR); }

double span_efficiency(const WingLoads& L) { return L.CL * L.CL / (pi * L.AR * L.CD); }

ArrayXd at(double v) { return ArrayXd::Constant(1, v); }

}  // namespace

TEST(WingGeometry, BuildersOfTheStraightAndGullWings) {
    const ArrayXd eta = ArrayXd::LinSpaced(21, -1.0, 1.0);
    const WingGeometry straight = straight_wing_geometry(1.5, 0.4);
    const WingGeometry gull0 = gull_wing_geometry(1.5, 0.4, 0.0);
    EXPECT_TRUE(straight.xi(eta).isZero());
    EXPECT_TRUE(gull0.xi(eta).isZero());
    EXPECT_TRUE(gull0.xi_prime(eta).isZero());
    EXPECT_TRUE(straight.chat(eta).isApprox(gull0.chat(eta)));
    EXPECT_TRUE(gull0.twist(eta).isZero());
    EXPECT_DOUBLE_EQ(straight.chat(at(0.0))[0], 0.4 / 1.5);
    EXPECT_TRUE(straight.chord(ArrayXd(Eigen::Vector4d(1, -1, 1.5, -1.5))).isZero(0.0));
    EXPECT_TRUE(elliptical_chord(1.0, 0.5)(eta).isApprox(elliptical_chord(10.0, 0.5)(eta)));
    EXPECT_DOUBLE_EQ(straight.cl_alpha(at(0.3))[0], 2.0 * pi);
    EXPECT_EXACT(straight.alpha0L(at(0.3))[0], 0.0);

    const double a = 0.3, k = GULL_WING_K, y0 = 2.0;
    const WingGeometry gull = gull_wing_geometry(y0, 0.4, a, 5.0);
    EXPECT_NEAR(gull.quarter_chord(at(k))[0], 0.0, 1e-15);
    EXPECT_NEAR(gull.quarter_chord(at(-k / std::sqrt(2.0)))[0], -a * y0 / 4.0, 1e-15);
    EXPECT_NEAR(gull.quarter_chord(at(1.0))[0], 28.0 / 9.0 * a * y0, 1e-12);
    EXPECT_NEAR(gull.xi_prime(at(1.0))[0], 154.0 / 9.0 * a, 1e-12);
    EXPECT_NEAR(gull.twist(at(1.0))[0], 0.0824192, 1e-7);
    EXPECT_NEAR(gull.twist(at(-1.0))[0], 0.0824192, 1e-7);
    EXPECT_EXACT(gull.twist(at(0.0))[0], 0.0);

    // The analytic slope and the central difference agree; the slope is odd.
    WingGeometry numeric = gull;
    numeric.quarter_chord_slope = nullptr;
    const ArrayXd inner = ArrayXd::LinSpaced(11, -0.9, 0.9);
    EXPECT_TRUE(numeric.xi_prime(inner).isApprox(gull.xi_prime(inner), 1e-8));
    EXPECT_TRUE(gull.xi_prime(inner).isApprox(-gull.xi_prime(-inner)));

    // The c²-weighted mean of x' does not depend on the curvature a.
    const LengthFn c = elliptical_chord(1.0, 1.0);
    const ArrayXd fine = ArrayXd::LinSpaced(20001, -1.0, 1.0);
    const ArrayXd c2 = c(fine).square();
    EXPECT_NEAR(detail::trapezoid(gull_wing_quarter_chord(1.0, 0.7)(fine) * c2, fine), 0.0, 1e-6);
}

TEST(CirculationSolve, StationsAndLinearity) {
    EXPECT_TRUE(multhopp_stations(1).isApprox(at(pi / 2)));
    EXPECT_TRUE(multhopp_stations(3).isApprox(ArrayXd(Eigen::Vector3d(pi / 4, pi / 2, 3 * pi / 4))));

    const WingGeometry g = elliptic(6.0);
    const LiftingLineSolution zero = solve_circulation(g, 0.0, 21, 21);
    EXPECT_TRUE(zero.a_k.isZero());
    const LiftingLineSolution s1 = solve_circulation(g, 1.0, 21, 21);
    const LiftingLineSolution s4 = solve_circulation(g, 4.0, 21, 21);
    EXPECT_TRUE(s4.a_k.isApprox(4.0 * s1.a_k, 1e-12));
    WingGeometry steep = g;
    steep.cl_alpha = [](const ArrayXd& eta) { return ArrayXd(ArrayXd::Constant(eta.size(), 1.5 * 2.0 * pi)); };
    const LiftingLineSolution steep1 = solve_circulation(steep, 1.0, 21, 21);
    EXPECT_TRUE(solve_circulation(steep, 4.0, 21, 21).a_k.isApprox(4.0 * steep1.a_k, 1e-12));
    // A steeper section lifts more, but its induced angle grows with it.
    EXPECT_GT(steep1.a_k[0], 1.2 * s1.a_k[0]);
    EXPECT_LT(steep1.a_k[0], 1.5 * s1.a_k[0]);

    // Symmetric wing: even coefficients vanish, G and ε are even.
    for (int k = 1; k < 21; k += 2) EXPECT_NEAR(s1.a_k[k], 0.0, 1e-14);
    const ArrayXd eta = ArrayXd::LinSpaced(9, 0.1, 0.9);
    EXPECT_TRUE(s1.G(eta).isApprox(s1.G(-eta), 1e-12));
    EXPECT_TRUE(s1.downwash_angle(eta).isApprox(s1.downwash_angle(-eta), 1e-12));
    EXPECT_EXACT(s1.G(at(1.0))[0], 0.0);
    EXPECT_NEAR(s1.G(at(-1.0))[0], 0.0, 1e-15);
    EXPECT_EXACT(s1.G(at(1.5))[0], s1.G(at(1.0))[0]);
    EXPECT_EXACT(s1.G(at(-2.0))[0], s1.G(at(-1.0))[0]);
    EXPECT_TRUE(s1.local_incidence(eta).isApprox(s1.alpha0_rad + g.twist(eta) - s1.downwash_angle(eta)));
    EXPECT_TRUE(s1.circulation(eta, 7.0).isApprox(7.0 * s1.G(eta)));

    // A singular system is an error, not a solution.
    EXPECT_THROW(solve_dense(Eigen::MatrixXd::Zero(2, 2), Eigen::VectorXd::Ones(2)), InvalidValue);
}

TEST(CirculationSolve, EllipticWingOfAspectRatioSix) {
    // The values of the original method (m = M = 101): the sine coefficients
    // and the loading at the root.
    const LiftingLineSolution s = solve_circulation(straight_wing_geometry(1.0, 4.0 / (3.0 * pi)), 5.0);
    EXPECT_NEAR(s.a_k[0], 0.08102, 5e-6);
    EXPECT_NEAR(s.a_k[1], 0.0, 1e-14);
    EXPECT_NEAR(s.a_k[2], -0.001352, 5e-7);
    EXPECT_NEAR(s.G(at(0.0))[0], 0.08200, 1e-5);
    EXPECT_NEAR(s.downwash_angle(at(0.0))[0], 0.02086, 5e-6);
    // An elliptic wing is loaded almost elliptically: a_3 / a_1 below 2 %.
    EXPECT_LT(std::fabs(s.a_k[2] / s.a_k[0]), 0.02);

    // Refining the sine series changes nothing that matters.
    const LiftingLineSolution coarse = solve_circulation(straight_wing_geometry(1.0, 4.0 / (3.0 * pi)), 5.0, 51, 51);
    EXPECT_NEAR(coarse.a_k[0], s.a_k[0], 1e-6);
}

TEST(WingLoads, EllipticWingMeetsLiftingLineTheory) {
    // Span efficiency of an elliptic wing: 0.98 to 1.00 at every aspect ratio.
    for (double AR : {6.0, 20.0, 40.0}) {
        const WingLoads L = analyze_wing(elliptic(AR), 5.0, 10.0, 1.225, 101, 201);
        const double e = span_efficiency(L);
        EXPECT_GE(e, 0.98) << AR;
        EXPECT_LE(e, 1.0) << AR;
        EXPECT_NEAR(L.AR, AR, 0.01 * AR) << AR;
        // The three-quarter-chord condition lowers the lift below Prandtl's by
        // the finite-chord effect, which vanishes as the wing gets slender.
        EXPECT_LT(L.CL, prandtl_cl(5.0, L.AR)) << AR;
    }
    const WingLoads slender = analyze_wing(elliptic(40.0), 5.0, 10.0, 1.225, 101, 201);
    EXPECT_NEAR(slender.CL / prandtl_cl(5.0, slender.AR), 1.0, 0.01);
    const double gap6 = 1.0 - analyze_wing(elliptic(6.0), 5.0, 10.0).CL / prandtl_cl(5.0, 6.0);
    const double gap20 = 1.0 - analyze_wing(elliptic(20.0), 5.0, 10.0).CL / prandtl_cl(5.0, 20.0);
    EXPECT_GT(gap6, 3.0 * gap20);

    // The lift is that of the circulation (Kutta-Joukowski).
    const WingLoads L = analyze_wing(elliptic(6.0), 5.0, 12.0, 1.2);
    const double kj = 1.2 * 12.0 * detail::trapezoid(L.circulation, L.y);
    EXPECT_NEAR(kj / L.lift, 1.0, 1e-3);
}

// Slender wings (human-powered aircraft reach aspect ratio 40) at the
// tabs' quadrature counts: the lift against Helmbold's lifting-surface slope
// 2π A / (2 + √(A² + 4)), whatever M the caller passes.
TEST(WingLoads, SlenderWingsKeepTheirLiftAtCoarseQuadrature) {
    double previous = 0.0;
    for (double AR : {20.0, 40.0, 80.0}) {
        const double helmbold = 2.0 * pi * AR / (2.0 + std::sqrt(AR * AR + 4.0)) * 5.0 * pi / 180.0;
        for (int m : {51, 101}) {
            const double CL = analyze_wing(elliptic(AR), 5.0, 10.0, 1.225, m, m).CL;
            EXPECT_NEAR(CL / helmbold, 1.0, 0.012) << "AR " << AR << " m=M=" << m;
            EXPECT_GT(CL, previous) << "AR " << AR << " m=M=" << m;
        }
        previous = analyze_wing(elliptic(AR), 5.0, 10.0, 1.225, 51, 51).CL;
    }
}

// A section slope a0 = κ 2π changes the lift of an elliptic wing by
// Prandtl's [a0 / (1 + a0/πA)] / [2π / (1 + 2/A)], not by κ: the induced
// angle grows with the lift. The finite-chord effect on top of it vanishes
// as the wing gets slender.
TEST(WingLoads, SectionLiftSlopeActsThroughTheSectionLift) {
    struct Case {
        double AR, kappa, tolerance;
    };
    for (const Case& c : {Case{6.0, 0.8, 0.015}, Case{6.0, 1.2, 0.015}, Case{20.0, 0.8, 0.005},
                          Case{20.0, 5.5 / (2.0 * pi), 0.005}, Case{20.0, 1.2, 0.005}}) {
        WingGeometry g = elliptic(c.AR);
        const double thin = analyze_wing(g, 5.0, 10.0, 1.225, 51, 51).CL;
        const double a0 = c.kappa * 2.0 * pi;
        g.cl_alpha = [a0](const ArrayXd& eta) { return ArrayXd(ArrayXd::Constant(eta.size(), a0)); };
        const double CL = analyze_wing(g, 5.0, 10.0, 1.225, 51, 51).CL;
        const double prandtl = a0 / (1.0 + a0 / (pi * c.AR)) * (1.0 + 2.0 / c.AR) / (2.0 * pi);
        EXPECT_NEAR(CL / thin / prandtl, 1.0, c.tolerance) << "AR " << c.AR << " κ " << c.kappa;
    }
}

TEST(WingLoads, RectangularWingBetweenTheClassicalBounds) {
    const double AR = 6.0;
    const WingLoads rect = analyze_wing(rectangular(AR), 5.0, 10.0);
    const WingLoads ell = analyze_wing(elliptic(AR), 5.0, 10.0);
    // Munk: no planar wing beats the elliptic loading; a rectangular wing of
    // this aspect ratio loses a few percent.
    const double e = span_efficiency(rect);
    EXPECT_LT(e, span_efficiency(ell));
    EXPECT_GT(e, 0.90);
    // Lift slope below the elliptic wing's by the lifting-line factor
    // (1 + 2/A) / (1 + 2(1 + τ)/A) with Glauert's τ between 0.05 and 0.25.
    const double ratio = rect.CL / ell.CL;
    EXPECT_LT(ratio, (1.0 + 2.0 / AR) / (1.0 + 2.0 * 1.05 / AR));
    EXPECT_GT(ratio, (1.0 + 2.0 / AR) / (1.0 + 2.0 * 1.25 / AR));
}

TEST(WingLoads, ReferenceQuantitiesAndSymmetry) {
    const int n = 300;
    const WingLoads L = analyze_wing(rectangular(8.0, 0.3), 4.0, 10.0, 1.225, 41, 41, n);
    EXPECT_DOUBLE_EQ(L.eta[0], -299.0 / 301.0);
    EXPECT_DOUBLE_EQ(L.eta[n - 1], 299.0 / 301.0);
    EXPECT_NEAR(L.S, 2.0 * 0.25, 1e-12);
    EXPECT_NEAR(L.MAC, 0.25, 1e-12);
    EXPECT_NEAR(L.x_cg, 0.3, 1e-12);
    EXPECT_EXACT(L.b, 2.0);
    EXPECT_EXACT(L.CY, 0.0);
    EXPECT_NEAR(L.CL_roll, 0.0, 1e-12);
    EXPECT_NEAR(L.CN, 0.0, 1e-12);
    EXPECT_NEAR(L.CM * L.MAC, L.x_cp * L.CL, 1e-12);
    EXPECT_TRUE(L.cl_local.isApprox(L.cl_local.reverse(), 1e-10));

    // Coefficients do not depend on speed and density; forces scale with ρU².
    const WingLoads fast = analyze_wing(rectangular(8.0, 0.3), 4.0, 20.0, 1.0, 41, 41, n);
    EXPECT_NEAR(fast.CL, L.CL, 1e-14);
    EXPECT_NEAR(fast.lift / L.lift, 400.0 / (1.225 * 100.0), 1e-12);
    EXPECT_TRUE(fast.circulation.isApprox(2.0 * L.circulation));
    const LiftingLineSolution s = solve_circulation(rectangular(8.0, 0.3), 4.0, 41, 41);
    EXPECT_TRUE(L.local_incidence_deg.isApprox(s.local_incidence(L.eta) * 180.0 / pi));
}

TEST(WingLoads, CoefficientsAreOnTheWholePlanform) {
    // The planform's exact area b c (rectangle) and π b c_root / 4 (ellipse),
    // whatever the number of output stations; the coefficients then settle
    // as the stations are refined (on the area of the stations alone CL read
    // 1.1 % high at 180 stations and 0.3 % at 800).
    struct Case {
        const char* name;
        WingGeometry geom;
        double area;
    };
    for (const Case& w : {Case{"rectangular", rectangular(6.0), 2.0 * (2.0 / 6.0)},
                          Case{"elliptic", elliptic(6.0), pi * 2.0 * (8.0 / (pi * 6.0)) / 4.0}}) {
        const LiftingLineSolution s = solve_circulation(w.geom, 5.0, 41, 41);
        const WingLoads fine = wing_coefficients(s, 12.0, 1.2, 4000);
        for (int n : {180, 800}) {
            const WingLoads L = wing_coefficients(s, 12.0, 1.2, n);
            EXPECT_NEAR(L.S / w.area, 1.0, 2e-3) << w.name << " n=" << n;
            EXPECT_NEAR(L.AR, 6.0, 0.012) << w.name << " n=" << n;
            EXPECT_NEAR(L.CL / fine.CL, 1.0, 1.5e-3) << w.name << " n=" << n;
            EXPECT_NEAR(L.CD / fine.CD, 1.0, 3e-3) << w.name << " n=" << n;
            EXPECT_NEAR(L.lift / (0.5 * 1.2 * 144.0 * w.area * L.CL), 1.0, 2e-3) << w.name << " n=" << n;
        }
    }
}

TEST(WingLoads, ZeroLiftAndProfileDrag) {
    WingGeometry g = rectangular(8.0);
    g.cd_profile = [](const ArrayXd& eta, const ArrayXd&) { return ArrayXd(ArrayXd::Constant(eta.size(), 0.011)); };
    const WingLoads L = analyze_wing(g, 0.0, 10.0, 1.225, 21, 21);
    EXPECT_EXACT(L.CL, 0.0);
    EXPECT_EXACT(L.lift, 0.0);
    EXPECT_TRUE(std::isnan(L.x_cp));
    EXPECT_TRUE((L.cd_local == 0.011).all());
    EXPECT_NEAR(L.CD, 0.011, 1e-15);
}

TEST(WingLoads, ConditionsThatGiveNoLoadsAreRefused) {
    // The lifting-line window hands its angle, speed and density over as
    // typed; each of these once came back as loads of NaN, or of no lift at
    // all at no speed, in place of a refusal.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    WingGeometry no_chord = rectangular(8.0);
    no_chord.chord = [nan](const ArrayXd& eta) { return ArrayXd(ArrayXd::Constant(eta.size(), nan)); };
    WingGeometry no_span = rectangular(8.0);
    no_span.y0 = nan;
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"alpha NaN", [&] { analyze_wing(rectangular(8.0), nan, 10.0); }, ANGLES_NOT_FINITE},
        {"alpha inf", [&] { analyze_wing(rectangular(8.0), -inf, 10.0); }, ANGLES_NOT_FINITE},
        {"speed 0", [&] { analyze_wing(rectangular(8.0), 4.0, 0.0); }, SPAN_AREA_SPEED_MESSAGE},
        {"speed below 0", [&] { analyze_wing(rectangular(8.0), 4.0, -10.0); }, SPAN_AREA_SPEED_MESSAGE},
        {"speed NaN", [&] { analyze_wing(rectangular(8.0), 4.0, nan); }, SPAN_AREA_SPEED_MESSAGE},
        {"semi-span NaN", [&] { analyze_wing(no_span, 4.0, 10.0); }, SPAN_AREA_SPEED_MESSAGE},
        {"density 0", [&] { analyze_wing(rectangular(8.0), 4.0, 10.0, 0.0); }, DENSITY_VISCOSITY_MESSAGE},
        {"density NaN", [&] { analyze_wing(rectangular(8.0), 4.0, 10.0, nan); }, DENSITY_VISCOSITY_MESSAGE},
        {"chord NaN", [&] { analyze_wing(no_chord, 4.0, 10.0); }, NOT_FINITE_RESULT},
    };
    for (const Case& c : cases) EXPECT_EQ(halvane::testing::error_message(c.run), c.message) << c.name;
}
