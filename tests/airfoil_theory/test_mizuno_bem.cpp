// The boundary-element solve: the flat plate against thin-airfoil theory, a
// closed Kármán–Trefftz section against its exact flow, the misprinted
// constant, the Kutta rows, one system of the nodes for every inflow and the
// limits of a case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "airfoil_theory/mizuno_bem.h"
#include "airfoil_theory/mizuno_bem_analysis.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "mizuno_test_sections.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::mizuno_bem;

namespace {

constexpr double kPi = std::numbers::pi;

Case plate(int n) { return Case{"plate", 1.0, 0.0, halvane::testing::turned_plate(2.0, 10.0, n)}; }

}  // namespace

TEST(MizunoBem, FlatPlateApproachesThinAirfoilTheoryFromAbove) {
    const double exact = -2 * kPi * std::sin(10 * kPi / 180);
    const Result r4 = sng_b(plate(4));
    const Result r40 = sng_b(plate(40));
    EXPECT_NEAR(r4.circulation, -1.043, 5e-4);
    EXPECT_NEAR(r40.circulation, -1.086, 5e-4);
    EXPECT_GT(r4.circulation, r40.circulation);
    EXPECT_GT(r40.circulation, exact);
    EXPECT_LT(std::fabs(sng_b(plate(49)).circulation - exact), std::fabs(r40.circulation - exact));
    // The open plate: the strength vanishes at the trailing edge, every other
    // strength is negative, and the solution satisfies the stored system.
    EXPECT_EXACT(r4.gamma[5], 0.0);
    for (int m = 1; m <= 4; ++m) EXPECT_LT(r4.gamma[static_cast<size_t>(m)], 0.0);
    for (int k = 1; k <= 5; ++k) {
        double s = 0.0;
        for (int j = 1; j <= 5; ++j) s += r4.A[static_cast<size_t>(k)][static_cast<size_t>(j)] * r4.gamma[static_cast<size_t>(j)];
        EXPECT_NEAR(s, r4.B0[static_cast<size_t>(k)], 1e-14);
    }
    EXPECT_EXACT(r4.gamma[0], 0.0);
    EXPECT_NEAR(r4.cl, -2 * r4.circulation / 2.0, 1e-12);
    // The printed constant of the last column has no effect on an open plate.
    EXPECT_NEAR(sng_b(plate(4), true).circulation, r4.circulation, 1e-14);
    // The four-digit plate is scaled by its node diameter.
    const Result p = sng_b(CASE_FLAT_PLATE_4());
    EXPECT_NEAR(p.cl, -2 * p.circulation / 1.9999679997439959, 1e-15);
    ASSERT_EQ(p.table().size(), 5u);
    EXPECT_EQ(p.table()[4].number, 5);
}

TEST(MizunoBem, ClosedSectionConvergesToTheExactFlowAndTheMisprintDoesNot) {
    const halvane::testing::KarmanTrefftzLoop kt(4000);
    EXPECT_NEAR(kt.thickness(), 0.18, 0.02);
    const double alpha = 4 * kPi / 180;
    const auto cl_error = [&](int n, bool printed = false) {
        const auto nodes = mizuno_bem_analysis::closed_resample(kt.coordinates, n);
        const Case c{"kt", 1.0, 4.0, nodes};
        const Result r = sng_b(c, printed);
        EXPECT_NEAR(r.gamma[1] + r.gamma[static_cast<size_t>(n) + 1], 0.0, 1e-12);  // closed Kutta row
        return -2 * r.circulation / kt.chord - kt.cl(alpha);
    };
    const double e10 = cl_error(10), e20 = cl_error(20), e40 = cl_error(40), e49 = cl_error(49);
    EXPECT_LT(std::fabs(e40), 0.01);
    EXPECT_LT(std::fabs(e49), std::fabs(e20));
    const double order = std::log(std::fabs(e10) / std::fabs(e49)) / std::log(49.0 / 10.0);
    EXPECT_GT(order, 0.7);
    EXPECT_LT(order, 1.6);
    // With the constant -1 the book printed, refinement does not help.
    EXPECT_GT(std::fabs(cl_error(40, true)), 0.3);
    EXPECT_GT(std::fabs(cl_error(49, true)), 0.3);
}

// The node strengths are the surface speed of the flow, counterclockwise
// positive, and not only in their integral, the lift: on the cambered
// Joukowski section, with its nodes at equal angles of its circle, they
// approach the speed of the exact flow away from the cusp, which the straight
// elements next to it cut off.
TEST(MizunoBem, NodeStrengthsApproachTheExactSurfaceSpeed) {
    const auto j = halvane::testing::MappedCircle::cambered_joukowski();
    const auto worst = [&](int n, double alpha_deg) {
        std::vector<cd> z;
        for (int k = 0; k <= n; ++k) z.push_back(j.point(j.omega_te + 2 * kPi * k / n));
        z.back() = z.front();
        const Result r = sng_b(Case{"joukowski", 1.0, alpha_deg, z});
        double error = 0.0, peak = 0.0;
        for (int k = 3; k <= n - 3; ++k) {
            const double omega = j.omega_te + 2 * kPi * k / n;
            const double q = j.circle_speed(omega, alpha_deg * kPi / 180) / std::abs(j.dz(j.zeta(omega)));
            error = std::max(error, std::fabs(r.gamma[static_cast<size_t>(k) + 1] - q));
            peak = std::max(peak, std::fabs(q));
        }
        return error / peak;
    };
    for (const double alpha : {0.0, 6.0}) {
        SCOPED_TRACE(alpha);
        const double e12 = worst(12, alpha), e49 = worst(49, alpha);
        EXPECT_LT(e49, 0.015);
        EXPECT_LT(e49, e12 / 4);
    }
}

TEST(MizunoBem, OneSystemOfTheNodesServesEveryInflow) {
    // A symmetric closed section: the free stream enters the right-hand
    // side linearly in u - iv, so each inflow's strengths are cos a times
    // those at 0 degrees plus sin a times those at 90, and each agrees with
    // the one-case solve of the same nodes.
    const halvane::testing::KarmanTrefftzLoop kt(4000);
    const auto nodes = mizuno_bem_analysis::closed_resample(kt.coordinates, 40);
    const NodeSystem system(nodes);
    const Result along = system.solve("kt", 1.0, 0.0), across = system.solve("kt", 1.0, 90.0);
    for (const double angle : {-4.0, 2.0, 10.0}) {
        const Result r = system.solve("kt", 1.0, angle);
        const Result one = sng_b(Case{"kt", 1.0, angle, nodes});
        const double a = angle * kPi / 180;
        double scale = 0.0;
        for (double g : one.gamma) scale = std::max(scale, std::fabs(g));
        ASSERT_EQ(r.gamma.size(), one.gamma.size());
        for (size_t m = 1; m < r.gamma.size() - 1; ++m) {
            EXPECT_NEAR(r.gamma[m], one.gamma[m], 1e-13 * scale) << angle << " " << m;
            EXPECT_NEAR(r.gamma[m], std::cos(a) * along.gamma[m] + std::sin(a) * across.gamma[m], 1e-12 * scale)
                << angle << " " << m;
        }
        EXPECT_NEAR(r.cl, one.cl, 1e-13 * std::fabs(one.cl)) << angle;
        EXPECT_NEAR(r.cl, kt.cl(a), 0.02) << angle;
    }
    // The nodes' checks are those of the one-case solve.
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([] { NodeSystem s(plate(50).z); }),
              "分割数が nsngmax=50 を超えている");
}

TEST(MizunoBem, CaseValuesAndLimits) {
    Case c{"c", 2.0, 90.0, {{0, 0}, {1, 0}}};
    EXPECT_EXACT(c.u_ccvel().real(), 2.0 * std::cos(90 * (kPi / 180)));
    EXPECT_EXACT(c.u_ccvel().imag(), -2.0);
    c.z = {{0, 0}, {1, 0}, {1e-06, 0}};
    EXPECT_FALSE(c.is_closed());
    c.z.back() = {5e-07, 0};
    EXPECT_TRUE(c.is_closed());
    c.z.back() = {0, 1e-06};
    EXPECT_FALSE(c.is_closed());

    // 50 nodes are solved, 51 refused before anything is computed.
    EXPECT_NO_THROW(sng_b(plate(49)));
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([] { sng_b(plate(50)); }),
              "分割数が nsngmax=50 を超えている");
    EXPECT_THROW(sng_b(Case{"one", 1.0, 0.0, {{0, 0}}}), InvalidValue);
    // Two equal consecutive nodes, and a reference point on a node.
    EXPECT_THROW(sng_b(Case{"zero", 1.0, 0.0, {{0, 0}, {1, 0}, {1, 0}, {2, 0}}}), InvalidValue);
    EXPECT_THROW(sng_b(Case{"on", 1.0, 0.0, {{0, 0}, {2, 0}, {1, 0}, {3, 0}}}), InvalidValue);

    // No stream: no lift coefficient, no failure; a reversed stream flips it.
    Case still = plate(8);
    still.u_vel = 0.0;
    EXPECT_TRUE(std::isnan(sng_b(still).cl));
    Case back = plate(8);
    back.u_vel = -1.0;
    EXPECT_NEAR(sng_b(back).circulation, -sng_b(plate(8)).circulation, 1e-12);
    EXPECT_NEAR(sng_b(back).cl, sng_b(plate(8)).cl, 1e-12);

    // A system without a solution is refused clearly, not answered.
    Matrix1 a(4, std::vector<double>(4, 0.0));
    a[1][1] = 1;
    a[1][2] = 2;
    a[2][1] = 2;
    a[2][2] = 4;
    EXPECT_THROW(gauss(2, a, {0, 1, 2, 0}), SingularSystem);
    // A zero first pivot that a row exchange makes solvable is solved.
    a[1][1] = 0;
    a[1][2] = 1;
    a[2][1] = 1;
    a[2][2] = 0;
    const std::vector<double> x = gauss(2, a, {7, 3, 5, 9});
    EXPECT_EXACT(x[0], 7.0);
    EXPECT_NEAR(x[1], 5.0, 1e-15);
    EXPECT_NEAR(x[2], 3.0, 1e-15);
    EXPECT_EXACT(x[3], 9.0);
}
