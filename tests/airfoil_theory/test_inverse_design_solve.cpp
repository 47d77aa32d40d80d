#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/numeric.h"
#include "inverse_test_contours.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::inverse_design;
using halvane::testing::MappedCircle;

namespace {

constexpr double kPi = std::numbers::pi;

MapSection naca_section(const std::string& code) {
    const theodorsen::Contour c = theodorsen::naca4(code, 241);
    return from_coordinates(c.x, c.y, DEFAULT_HARMONICS, DEFAULT_PHI_POINTS, "NACA " + code, SHAPE_TOLERANCE,
                            200);
}

// Largest deviation of a section's contour from a dense exact contour.
double deviation(const MapSection& s, const Samples& xe, const Samples& ye) {
    const Contour c = s.coordinates();
    return detail::surface_error(c.x, c.y, xe, ye, 400);
}

}  // namespace

// The speed of NACA 0015 as the target, starting from NACA 0012: the solve
// returns NACA 0015.
TEST(InverseDesignSolve, Naca0015FromNaca0012) {
    const MapSection start = naca_section("0012");
    const MapSection target = naca_section("0015");
    const Samples u_target = target_from_speed(start, target.speed(0.0), 0.0);
    const InverseResult r = solve(start, u_target, std::nullopt, DEFAULT_LAMBDA, 200.0, 40, std::string("new"));
    EXPECT_EQ(r.section.label, "new");
    EXPECT_EQ(r.section.notes, start.notes);
    EXPECT_EXACT(r.section.a, start.a);
    const theodorsen::Contour exact = theodorsen::naca4("0015", 2001);
    EXPECT_GT(deviation(start, exact.x, exact.y), 0.01);
    EXPECT_LT(deviation(r.section, exact.x, exact.y), 0.002);
    EXPECT_NEAR(r.section.geometry().at("t_c"), 0.15, 0.002);
    EXPECT_GT(r.report.requested, 0.05);
    EXPECT_NEAR(r.report.ratio(), 1.0, 0.05);
    EXPECT_LT(r.report.rms_miss, 0.05 * r.report.requested);
    EXPECT_GE(r.report.iterations, 1);
    EXPECT_GT(r.report.seconds, 0.0);
    EXPECT_TRUE(r.report.message.empty());
}

// The exact design variable of a Kármán–Trefftz section as the target, from a
// NACA 2412 start: the solve returns that section and its exact speed.
TEST(InverseDesignSolve, KarmanTrefftzFromItsExactSpeed) {
    const MappedCircle kt = halvane::testing::test_karman_trefftz();
    const MapSection start = naca_section("2412");
    Samples u_target(start.n_phi());
    for (int j = 0; j < start.n_phi(); ++j) u_target[j] = kt.u(kPi - start.phi()[j] + start.rot);
    const InverseResult r = solve(start, u_target);

    Samples xe, ye;
    kt.contour(20000, xe, ye);
    const double x_min = xe.minCoeff(), chord = xe.maxCoeff() - x_min;
    xe = (xe - x_min) / chord;
    ye = ye / chord;
    EXPECT_LT(deviation(r.section, xe, ye), 5e-4);
    const double alpha = 4.0;
    const Samples q = r.section.speed(alpha);
    double worst = 0.0;
    for (int j = 0; j < start.n_phi(); ++j) {
        if (std::abs(detail::periodic_distance(start.phi()[j], r.section.phi_te())) < TE_WEIGHT_SIGMA) continue;
        worst = std::max(worst, std::abs(std::abs(q[j]) - kt.speed(kPi - start.phi()[j] + start.rot, radians(alpha))));
    }
    EXPECT_LT(worst / q.abs().maxCoeff(), 0.005);
    EXPECT_NEAR(r.section.cl(alpha), kt.cl(radians(alpha)), 0.005 * kt.cl(radians(alpha)));
    EXPECT_TRUE(r.report.converged());
    EXPECT_NEAR(r.report.ratio(), 1.0, 0.01);
}

TEST(InverseDesignSolve, StoppingRulesAndReport) {
    const MapSection s = naca_section("2412");
    // Its own u: cost 0 at the start, nothing lowers it.
    const InverseResult same = solve(s, s.u());
    EXPECT_EQ(same.report.iterations, 1);
    EXPECT_TRUE(same.report.converged());
    EXPECT_TRUE((same.section.coeffs() == s.coeffs()).all());
    EXPECT_EXACT(same.report.cost, 0.0);
    EXPECT_EXACT(same.report.requested, 0.0);
    EXPECT_EXACT(same.report.ratio(), 1.0);

    // No iteration: the input's coefficients and the starting cost.
    const Samples shifted = s.u() + 0.01;
    const InverseResult none = solve(s, shifted, std::nullopt, DEFAULT_LAMBDA, 200.0, 0);
    EXPECT_EQ(none.report.iterations, 0);
    EXPECT_FALSE(none.report.converged());
    EXPECT_TRUE((none.section.coeffs() == s.coeffs()).all());
    const Samples w = te_weight(s.phi(), s.phi_te());
    EXPECT_NEAR(none.report.cost, (w * 0.01).square().sum() / s.n_phi(), 1e-15);

    // u raised everywhere asks psi at the trailing edge to rise too, which the
    // trailing-edge row holds: the nearest section, reported as missing the
    // target. A target that is no number diverges.
    const InverseResult held = solve(s, shifted);
    EXPECT_FALSE(held.report.converged());
    EXPECT_GT(held.report.max_miss, U_TOLERANCE);
    EXPECT_NE(held.report.convergence.message().find("目標の速度分布に届きません"), std::string::npos);
    Samples broken = s.u();
    broken[100] = std::numeric_limits<double>::quiet_NaN();
    const InverseResult nan = solve(s, broken);
    EXPECT_EQ(nan.report.convergence.state(), ConvergenceState::diverged);
    EXPECT_TRUE(std::isnan(nan.report.max_miss));

    // Zero weight everywhere: only the trailing-edge and regularisation rows act.
    const InverseResult unweighted = solve(s, shifted, Samples::Zero(1));
    EXPECT_EXACT(unweighted.report.requested, 0.0);
    EXPECT_EXACT(unweighted.report.achieved, 0.0);
    EXPECT_EXACT(unweighted.report.max_miss, 0.0);
    EXPECT_EXACT(unweighted.report.rms_miss, 0.0);
    EXPECT_EXACT(unweighted.report.ratio(), 1.0);


    using halvane::testing::error_message;
    EXPECT_EQ(error_message<InvalidValue>([&] { solve(s, Samples::Zero(s.n_phi() - 1)); }),
              "u_target の長さが φ 格子と違います");
    EXPECT_THROW(solve(s, s.u(), Samples::Ones(3)), InvalidValue);

    InverseReport report;
    report.requested = 1e-12;
    report.achieved = 5.0;
    EXPECT_EXACT(report.ratio(), 1.0);
    report.requested = 0.02;
    report.achieved = 0.015;
    EXPECT_DOUBLE_EQ(report.ratio(), 0.75);
}

TEST(InverseDesignSolve, TargetFromSpeedAndTaper) {
    const MapSection s = naca_section("2412");
    const double alpha = 3.0;
    const Samples q = s.speed(alpha);
    const Samples u = s.u();
    EXPECT_TRUE((target_from_speed(s, q, alpha) == u).all());
    EXPECT_TRUE((target_from_speed(s, -q, alpha) == u).all());
    Samples q_spec = q;
    q_spec[100] = 0.0;
    q_spec[200] = 1e6 * q[200];
    const Samples t = target_from_speed(s, q_spec, alpha);
    EXPECT_NEAR(t[100], u[100] + std::log(1e-4), 1e-12);
    EXPECT_NEAR(t[200], u[200] + std::log(1e4), 1e-12);
    // Points at or below floor times the peak speed hold their u.
    const double peak = q.abs().maxCoeff();
    const Samples doubled = target_from_speed(s, q * 2.0, alpha, 0.5);
    for (int j = 0; j < s.n_phi(); ++j) {
        if (std::abs(q[j]) > 0.5 * peak) {
            EXPECT_NEAR(doubled[j], u[j] + std::log(2.0), 1e-12);
        } else {
            EXPECT_EXACT(doubled[j], u[j]);
        }
    }
    EXPECT_THROW(target_from_speed(s, q.head(10), alpha), InvalidValue);

    const Samples back = speed_from_target(s, u, alpha);
    EXPECT_LT((back - q).abs().maxCoeff(), 1e-12);

    Samples phi(4);
    phi << 1.0, 1.0 + TE_WEIGHT_SIGMA, 1.0 + 2 * kPi - 0.1, 0.9;
    const Samples w = te_weight(phi, 1.0);
    EXPECT_EXACT(w[0], 0.0);
    EXPECT_NEAR(w[1], std::tanh(1.0), 1e-12);
    EXPECT_NEAR(w[2], w[3], 1e-12);
    EXPECT_NEAR(te_weight(phi, 1.0, 0.0)[3], std::tanh(0.1 / 1e-6), 1e-12);
}
