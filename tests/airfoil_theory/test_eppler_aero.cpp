// Lift and moment integration and the velocity distributions of the Eppler
// program, checked on the circle with the Kutta condition, whose surface
// speed is known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "airfoil_theory/eppler_aero.h"
#include "airfoil_theory/eppler_bl.h"
#include "eppler_test_contours.h"
#include "support/eppler_state_access.h"

using EpplerAccess = halvane::eppler::EpplerStateAccess;

namespace ep = halvane::eppler;

namespace {

// The unit circle in contour order (trailing edge at (1, 0), upper half
// first) with the speeds of the flow that leaves it at the trailing edge:
// on the circle v = 4 sin(phi) cos(phi - alpha), phi = theta/2 running
// 0..180 degrees, which is the design-speed form the program evaluates when
// ITP is 1.
void circle(ep::State& st, int n) {
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; ++k) {
        const double th = 2.0 * M_PI * k / (n - 1);
        x[k] = std::cos(th);
        y[k] = std::sin(th);
    }
    st.set_coords(x, y);
    for (int k = 1; k <= n; ++k) st.VF(k) = 4.0 * std::sin(M_PI * (k - 1) / (n - 1));
    st.ITP = 1;
}

TEST(EpplerMoment, CircleLiftAndMomentConverge) {
    // Lift per unit length rho U Gamma, Gamma = 4 pi U sin(alpha): c_l =
    // 8 pi sin(alpha) on unit length. All pressure forces pass through the
    // centre, so the moment about (0.25, 0) is 0.25 times the force's
    // vertical component.
    for (const int n : {81, 241}) {
        ep::State st;
        circle(st, n);
        st.ALV(1) = 4.0;
        st.ALV(2) = -2.0;
        ep::moment(st, st.X, st.Y, st.NQ, 1, 2);
        const double tol = n == 81 ? 2e-3 : 3e-4;  // second order in the spacing
        for (const int m : {1, 2}) {
            const double a = st.ALV(m) * M_PI / 180.0;
            const double cl = 8.0 * M_PI * std::sin(a);
            EXPECT_NEAR(st.CRL(m), cl, tol * std::fabs(cl)) << n;
            // The force stands normal to the free stream.
            const double cm = 0.25 * cl * std::cos(a);
            EXPECT_NEAR(st.CML(m), cm, tol * std::fabs(cm)) << n;
        }
        EXPECT_EXACT(st.CM, st.CML(2));
    }
}

TEST(EpplerMoment, TableHingeAndLeastSquares) {
    ep::State st;
    circle(st, 81);
    st.NAMP = "CIRCLE";
    st.MOMAG = 1;
    st.ALV(1) = 4.0;
    st.XDA = 0.5;
    st.DEFLG = 10.0;
    ep::moment(st, st.X, st.Y, st.NQ, 1, 1);
    ASSERT_EQ(st.results.lines.size(), 4u);
    EXPECT_EQ(st.results.lines[0], "");
    EXPECT_EQ(st.results.lines[1], " AIRFOIL CIRCLE       MOMENTS, CM REL. X=0.250, Y=0.000");
    EXPECT_EQ(st.results.lines[2],
              " ALPHA      CM         CR    BETA= 10.00 DEG., HINGE AT X=0.500 Y=0.000");
    EXPECT_EQ(st.results.lines[3].substr(0, 6), "  4.00");

    // The hinge as reference of a second-hinge pass.
    ep::set_hinge(st, 2);
    EXPECT_EXACT(EpplerAccess::moment_XDS(st), 0.5);
    EXPECT_EQ(EpplerAccess::moment_KS(st), 2);
    ep::moment(st, st.X, st.Y, st.NQ, 1, 1);
    EXPECT_NE(st.results.lines[5].find("(=SECOND HINGE)"), std::string::npos);

    // With a least-squares row selected, the pairs go there and CML stays.
    ep::State sq;
    circle(sq, 41);
    sq.ALV(1) = 3.0;
    sq.CML(1) = 9.0;
    sq.IVI = 2;
    ep::moment(sq, sq.X, sq.Y, sq.NQ, 1, 1);
    EXPECT_EXACT(sq.CML(1), 9.0);
    EXPECT_EXACT(sq.AVI(2, 1), 1.0);
    EXPECT_EXACT(sq.AVI(2, 2), 3.0);
    EXPECT_EXACT(sq.BVI(2, 4), 3.0);
    EXPECT_EXACT(sq.BVI(2, 2), sq.CRL(1));

    // No contour: only the hinge is remembered.
    ep::State none;
    none.XDA = 0.7;
    none.MOMAG = 1;
    ep::moment(none, none.X, none.Y, 0, 3, 3);
    EXPECT_EXACT(EpplerAccess::moment_XDS(none), 0.7);
    EXPECT_EQ(EpplerAccess::moment_KS(none), 3);
    EXPECT_TRUE(none.results.lines.empty());
}

TEST(EpplerVelocityDistribution, AnglesReferencesAndValues) {
    ep::State st;
    circle(st, 41);
    st.DARG = 2.0;
    st.ALFA_STAR(3) = 1.5;
    const ep::VelocityDistribution vd =
        ep::velocity_distribution(st, {5.0, 0.0, std::nullopt}, false, true, false);
    EXPECT_EQ(st.NAL, 3);
    EXPECT_EXACT(st.ALV(1), 7.0);
    EXPECT_EXACT(st.ALV(3), 1.5);  // the design angle, taken as internal
    EXPECT_EXACT(vd.alphas[0], 5.0);
    EXPECT_EXACT(vd.alphas_internal[0], 7.0);
    EXPECT_EXACT(vd.alphas[2], -0.5);
    EXPECT_EQ(vd.reference, "CHORD LINE");
    EXPECT_FALSE(vd.is_cp);
    ASSERT_EQ(vd.values.rows(), 41);
    ASSERT_EQ(vd.values.cols(), 3);
    // Magnitudes of 4 sin(phi) cos(phi - alpha).
    for (int k = 0; k < 41; ++k) {
        const double phi = M_PI * k / 40.0;
        EXPECT_NEAR(vd.values(k, 0),
                    std::fabs(4.0 * std::sin(phi) * std::cos(phi - 7.0 * M_PI / 180.0)), 1e-9);
        EXPECT_GE(vd.values(k, 0), 0.0);
    }
    EXPECT_EXACT(vd.cm0, vd.cm[2]);
    ASSERT_EQ(st.results.velocity.size(), 1u);
    EXPECT_EXACT(st.results.velocity[0].alphas, vd.alphas);

    // Pressure coefficients 1 - v^2.
    const ep::VelocityDistribution cp = ep::velocity_distribution(st, {4.0}, true, false, false);
    EXPECT_TRUE(cp.is_cp);
    for (int k = 0; k < 41; ++k) {
        const double phi = M_PI * k / 40.0;
        const double v = 4.0 * std::sin(phi) * std::cos(phi - 4.0 * M_PI / 180.0);
        EXPECT_NEAR(cp.values(k, 0), 1.0 - v * v, 1e-9);
    }
    EXPECT_EQ(cp.reference, "ZERO-LIFT LINE");
    // The first record is its own copy.
    EXPECT_EQ(st.results.velocity.size(), 2u);
    EXPECT_EQ(st.results.velocity[0].values.cols(), 3);
}

TEST(EpplerVelocityDistribution, AngleCountLimit) {
    ep::State st;
    circle(st, 21);
    ep::AngleList fourteen(14, 1.0);
    EXPECT_NO_THROW(ep::velocity_distribution(st, fourteen, false, false, false));
    ep::AngleList fifteen(15, 1.0);
    st.ALV(1) = 42.0;
    try {
        ep::velocity_distribution(st, fifteen, true, true, false);
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "迎角は最大 14 個です");
    }
    EXPECT_EQ(st.ITIT1, 2);  // set before the check
    EXPECT_EQ(st.NAL, 14);   // untouched after it
    EXPECT_EQ(st.results.velocity.size(), 1u);
}

TEST(EpplerVelocityDistribution, TableLines) {
    ep::State st;
    eppler_test::ellipse(st, 41, 0.12);
    st.ITP = 1;  // speeds from VF, all zero here
    st.NAMP = "SAMPLE";
    st.DARG = 3.5;
    st.CM = -0.0812;
    ep::velocity_distribution(st, {}, false, false, true);
    const auto& l = st.results.lines;
    ASSERT_EQ(l.size(), 6u + 41u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1],
              " AIRFOIL SAMPLE       12.00% THICKNESS,     0.00% FLAP,   0.00 DEGREES DEFLECTION "
              "/ MACH=0.000");
    EXPECT_EQ(l[2], "       ");
    EXPECT_EQ(l[3], "   N       X          Y      V-DISTRIBUTIONS FOR THE ABOVE");
    EXPECT_EQ(l[4], "         ANGLES OF ATTACK RELATIVE TO THE ZERO-LIFT LINE");
    EXPECT_EQ(l[5], "   1  1.0000000  0.0000000");
    EXPECT_EQ(l.back(), " ALPHA0 = 3.50 DEGREES,   CM0 =-0.0812,   ETA = 0.000");

    st.results.lines.clear();
    ep::velocity_distribution(st, {0.0, 4.0}, true, true, true);
    EXPECT_EQ(st.results.lines[2], "          0.00   4.00");
    EXPECT_EXACT(st.ALV(2), 7.5);
    EXPECT_EQ(st.results.lines[3], "   N       X          Y     CP-DISTRIBUTIONS FOR THE ABOVE");
    EXPECT_EQ(st.results.lines[5], "   1  1.0000000  0.0000000  1.000  1.000");
}

}  // namespace
