// Contour spline: tangent angles, point insertion and deletion, the
// smoothed polyline.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_test_contours.h"

namespace ep = halvane::eppler;
using eppler_test::arr;
using eppler_test::ellipse;

namespace {

// Tangent angle of the ellipse at parameter th in the program's convention.
double ellipse_angle(double th, double t) {
    const double dx = -0.5 * std::sin(th), dy = 0.5 * t * std::cos(th);
    return std::atan2(dx, -dy);
}

}  // namespace

TEST(EpplerSplitz, SmallContours) {
    ep::State st;
    ep::RealArray X = arr({1, 0, -1}), Y = arr({0, 1, 0}), B = ep::z(5);
    B.fill(9.0);
    ep::splitz(st, X, Y, 3, B);
    EXPECT_EQ(st.MSPLI, 1);
    EXPECT_NEAR(B(1), -2.819842, 1e-6);
    EXPECT_NEAR(B(2), -1.570796, 1e-6);
    EXPECT_NEAR(B(3), -0.321751, 1e-6);
    EXPECT_EXACT(B(4), 9.0);  // beyond NQ: untouched

    ep::RealArray X2 = arr({1, 0}), Y2 = arr({0, 0}), B2 = ep::z(2);
    ep::splitz(st, X2, Y2, 2, B2);
    EXPECT_NEAR(B2(1), -M_PI / 2, 1e-15);
    EXPECT_NEAR(B2(2), -M_PI / 2, 1e-15);

    // Collinear points toward -x: every angle is -pi/2.
    ep::RealArray X3 = arr({1, 0.7, 0.2, 0.1, 0}), Y3 = ep::z(5), B3 = ep::z(5);
    ep::splitz(st, X3, Y3, 5, B3);
    for (int n = 1; n <= 5; ++n) EXPECT_NEAR(B3(n), -M_PI / 2, 1e-15);
}

TEST(EpplerSplitz, HalfCircleAndIndependenceOfThePreviousAngles) {
    ep::State st;
    ep::RealArray X = ep::z(9), Y = ep::z(9), B = ep::z(9);
    for (int k = 0; k <= 8; ++k) {
        X(k + 1) = std::cos(k * M_PI / 8);
        Y(k + 1) = std::sin(k * M_PI / 8);
    }
    ep::splitz(st, X, Y, 9, B);
    EXPECT_NEAR(B(5), -1.570796, 1e-6);
    EXPECT_NEAR(B(1), -3.030110, 1e-6);
    EXPECT_NEAR(B(9), -0.111482, 1e-6);
    ep::RealArray again = ep::z(9);
    again.fill(123.0);
    ep::splitz(st, X, Y, 9, again);
    for (int n = 1; n <= 9; ++n) EXPECT_EXACT(again(n), B(n));
}

TEST(EpplerSplitz, ConvergesToTheTangentOfASmoothContour) {
    // Over the front half, away from the free ends at the trailing edge, the
    // spline tangent approaches the ellipse's own tangent as the points get
    // denser.
    const double t = 0.5;
    double previous = 1.0;
    for (int n : {21, 41, 81, 161}) {
        ep::State st;
        ellipse(st, n, t);
        ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
        double err = 0.0;
        for (int k = (n - 1) / 4; k <= 3 * (n - 1) / 4; ++k) {
            const double th = 2.0 * M_PI * k / (n - 1);
            err = std::max(err, std::fabs(st.BETA(k + 1) - ellipse_angle(th, t)));
        }
        EXPECT_LT(err, previous / 8.0) << n;
        previous = err;
    }
    EXPECT_LT(previous, 1e-5);
}

TEST(EpplerSplitz, SymmetricContourGivesMirroredAngles) {
    ep::State st;
    ellipse(st, 61);
    ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
    for (int n = 1; n <= 61; ++n) EXPECT_NEAR(st.BETA(n), -st.BETA(62 - n), 1e-5) << n;
    EXPECT_NEAR(st.BETA(31), 0.0, 1e-5);
}

TEST(EpplerPadd, SearchInsertsOnePointOnTheChosenSurface) {
    for (int kei : {-1, 0, -5, 1, 5}) {
        ep::State st;
        ellipse(st, 41);
        const int nq = ep::padd(st, st.X, st.Y, st.BETA, st.NQ, 0, kei, 0.45);
        ASSERT_EQ(nq, 42) << kei;
        // Find the new point: the one lying between neighbours that bracket 0.45.
        bool found = false;
        for (int n = 2; n < nq; ++n) {
            if ((st.X(n - 1) - 0.45) * (st.X(n + 1) - 0.45) < 0.0 && std::fabs(st.X(n) - 0.45) < 1e-3) {
                found = true;
                EXPECT_EQ(st.Y(n) > 0.0, kei <= 0) << kei;
                // On the spline: close to the ellipse.
                const double yy = 0.06 * std::sqrt(1.0 - std::pow(2.0 * st.X(n) - 1.0, 2));
                EXPECT_NEAR(std::fabs(st.Y(n)), yy, 2e-5);
            }
        }
        EXPECT_TRUE(found) << kei;
    }
}

TEST(EpplerPadd, PointAtAnExistingStationCoincidesWithIt) {
    ep::State st;
    ellipse(st, 21);
    ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
    const double x4 = st.X(4), y4 = st.Y(4), b4 = st.BETA(4);
    ep::padd(st, st.X, st.Y, st.BETA, st.NQ, 0, -1, x4);
    EXPECT_NEAR(st.X(5), x4, 1e-15);
    EXPECT_NEAR(st.Y(5), y4, 1e-15);
    EXPECT_NEAR(st.BETA(5), b4, 1e-12);
    EXPECT_EXACT(st.X(4), x4);
}

TEST(EpplerPadd, EvenAndCosineSpacing) {
    // A straight panel in the spline (end angles on its chord) from x = 0.2 to 0.6.
    ep::State st;
    st.MSPLI = 1;
    ep::RealArray X = arr({1.0, 0.6, 0.2, 0.0}, 10), Y = ep::z(10), B = ep::z(10);
    for (int n = 1; n <= 4; ++n) B(n) = -M_PI / 2;
    ep::RealArray X2 = X, Y2 = Y, B2 = B;
    EXPECT_EQ(ep::padd(st, X, Y, B, 4, 2, 3, 0.7), 7);
    EXPECT_NEAR(X(3), 0.5, 1e-15);
    EXPECT_NEAR(X(4), 0.4, 1e-15);
    EXPECT_NEAR(X(5), 0.3, 1e-15);
    EXPECT_EXACT(X(6), 0.2);
    EXPECT_EXACT(X(7), 0.0);
    EXPECT_EQ(st.MSPLI, 1);
    // With the threshold 0 the positions follow the cosine law about X(1).
    ep::padd(st, X2, Y2, B2, 4, 2, 3, 0.0);
    const double p1 = std::acos(2.0 * 0.6 - 1.0), p2 = std::acos(2.0 * 0.2 - 1.0);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(X2(2 + k), 0.5 * (1.0 + std::cos(p1 + k / 4.0 * (p2 - p1))), 1e-12);
    }
    // KEI = 0 moves nothing.
    ep::RealArray X3 = arr({1.0, 0.6, 0.2, 0.0}, 10), Y3 = ep::z(10), B3 = B;
    EXPECT_EQ(ep::padd(st, X3, Y3, B3, 4, 2, 0, 0.0), 4);
    EXPECT_EXACT(X3(3), 0.2);
}

TEST(EpplerPadd, CapacityOfTheContourArrays) {
    ep::State st;
    ellipse(st, 201);
    ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
    const ep::RealArray X0 = st.X, Y0 = st.Y, B0 = st.BETA;
    EXPECT_THROW(ep::padd(st, st.X, st.Y, st.BETA, 201, 100, 60, 0.0), ep::IndexOutOfRange);
    for (int n = 1; n <= 260; ++n) {
        ASSERT_EXACT(st.X(n), X0(n));
        ASSERT_EXACT(st.Y(n), Y0(n));
        ASSERT_EXACT(st.BETA(n), B0(n));
    }
    EXPECT_EQ(ep::padd(st, st.X, st.Y, st.BETA, 201, 100, 59, 0.0), 260);
}

TEST(EpplerVgeo, InsertThenDeleteRestoresTheContour) {
    ep::State st;
    ellipse(st, 31);
    const ep::RealArray X0 = st.X, Y0 = st.Y;
    // Two points after point 7 and one where the lower surface passes x = 0.3.
    ep::RealArray puff = ep::z(22);
    puff(1) = 72.0;
    puff(2) = 3.3;
    int nq = ep::vgeo(st, st.XF, st.YF, 0, puff, 4, st.X, st.Y, st.BETA, st.NQ);
    ASSERT_EQ(nq, 34);
    EXPECT_TRUE(st.report().empty());
    int lower = 0;
    for (int n = 17; n <= nq; ++n) {
        if (std::fabs(st.X(n) - 0.3) < 1e-3 && st.Y(n) < 0) lower = n;
    }
    ASSERT_GT(lower, 0);

    // Delete them again: the lower point first, then 8 and 9 by one entry.
    ep::State del;
    del.FCT5 = 100.0;
    ep::RealArray puff1 = ep::z(22);
    puff1(1) = lower;
    puff1(2) = 8.01;
    ep::RealArray X = ep::z(260), Y = ep::z(260), B = ep::z(260);
    const int back = ep::vgeo(del, st.X, st.Y, nq, puff1, 1, X, Y, B, 0);
    ASSERT_EQ(back, 31);
    for (int n = 1; n <= 31; ++n) {
        EXPECT_EXACT(X(n), X0(n)) << n;
        EXPECT_EXACT(Y(n), Y0(n)) << n;
    }
    ASSERT_EQ(del.results.lines.size(), 2u);
    EXPECT_EQ(del.results.lines[1], " DELETED POINT   8    THROUGH  9");
}

TEST(EpplerVgeo, DeletionEntries) {
    ep::State st;
    ep::RealArray XF = ep::z(260), YF = ep::z(260);
    for (int n = 1; n <= 100; ++n) {
        XF(n) = n;
        YF(n) = -n;
    }
    ep::RealArray X = ep::z(260), Y = ep::z(260), B = ep::z(260);
    ep::RealArray p = ep::z(22);

    p(1) = 12.0;
    EXPECT_EQ(ep::vgeo(st, XF, YF, 100, p, 1, X, Y, B, 0), 99);
    EXPECT_EQ(st.results.lines.back(), " DELETED POINT  12");
    EXPECT_EXACT(X(12), 13.0);

    p(1) = 12.03;
    EXPECT_EQ(ep::vgeo(st, XF, YF, 100, p, 1, X, Y, B, 0), 96);
    EXPECT_EQ(st.results.lines.back(), " DELETED POINT  12    THROUGH 15");
    EXPECT_EXACT(X(12), 16.0);

    p(1) = 10.0;
    p(2) = 10.0;
    EXPECT_EQ(ep::vgeo(st, XF, YF, 100, p, 1, X, Y, B, 0), 98);
    EXPECT_EXACT(X(10), 12.0);  // old points 10 and 11 are gone

    p(1) = 99.01;
    p(2) = 0.0;
    EXPECT_EQ(ep::vgeo(st, XF, YF, 100, p, 1, X, Y, B, 0), 98);
    EXPECT_EXACT(X(98), 98.0);

    p(1) = 0.5;
    const size_t lines = st.results.lines.size();
    EXPECT_EQ(ep::vgeo(st, XF, YF, 100, p, 1, X, Y, B, 0), 100);  // copy only
    EXPECT_EQ(st.results.lines.size(), lines);

    // With FCT5 = 1 every count would be negative: the entry is refused.
    st.FCT5 = 1.0;
    p(1) = 12.0;
    EXPECT_THROW(ep::vgeo(st, XF, YF, 100, p, 1, X, Y, B, 0), halvane::InvalidValue);
}

TEST(EpplerVgeo, EndPointsAndOtherSelectors) {
    ep::State st;
    ep::RealArray X = ep::z(260), Y = ep::z(260), B = ep::z(260);
    X(1) = 1.0;
    X(2) = 0.0;
    X(3) = 1.0;
    ep::RealArray p = ep::z(22);
    p(1) = 50;
    p(2) = 3;
    p(3) = 40;
    p(4) = 2;
    ep::RealArray X3 = X, Y3 = Y;
    EXPECT_EQ(ep::vgeo(st, X, Y, 0, p, 2, X, Y, B, 3), 5);
    EXPECT_DOUBLE_EQ(X(1), 0.4);
    EXPECT_DOUBLE_EQ(Y(1), 0.02);
    EXPECT_DOUBLE_EQ(X(2), 0.5);
    EXPECT_DOUBLE_EQ(X(3), 1.0);
    ASSERT_EQ(st.results.lines.size(), 2u);
    EXPECT_EQ(st.results.lines[0], " INSERTED POINT ON UPPER SURFACE AT   X/C = 0.5000   Y/C = 0.0300");

    EXPECT_EQ(ep::vgeo(st, X3, Y3, 0, p, 3, X3, Y3, B, 3), 5);
    EXPECT_DOUBLE_EQ(X3(4), 0.5);
    EXPECT_DOUBLE_EQ(X3(5), 0.4);
    EXPECT_EQ(st.results.lines.back(), " INSERTED POINT ON LOWER SURFACE AT   X/C = 0.4000   Y/C = 0.0200");

    p(2) = -1.25;
    ep::vgeo(st, X3, Y3, 0, p, 3, X3, Y3, B, 5);
    EXPECT_EQ(st.results.lines[st.results.lines.size() - 2],
              " INSERTED POINT ON LOWER SURFACE AT   X/C = 0.5000   Y/C =-0.0125");

    for (int nupu : {0, 5}) EXPECT_EQ(ep::vgeo(st, X, Y, 0, p, nupu, X, Y, B, 5), 5);

    // An end point beyond the capacity fails after its line, keeping the count.
    ep::RealArray Xf = ep::z(260), Yf = ep::z(260);
    Xf(1) = 1.0;
    const size_t before = st.results.lines.size();
    EXPECT_THROW(ep::vgeo(st, Xf, Yf, 0, p, 3, Xf, Yf, B, 259), ep::IndexOutOfRange);
    EXPECT_EQ(st.results.lines.size(), before + 2);
}

TEST(EpplerSmoothPolyline, WorkedArc) {
    ep::State st;
    st.MSPLI = 1;
    ep::RealArray X = arr({0, 1}), Y = arr({0, 0}), B = arr({M_PI / 2 + 0.1, M_PI / 2 - 0.1});
    auto [xs, ys] = ep::smooth_polyline(st, X, Y, B, 2);
    ASSERT_EQ(xs.size(), 9);
    EXPECT_EXACT(xs(0), 0.0);
    EXPECT_NEAR(xs(1), 0.125, 1e-15);
    EXPECT_NEAR(ys(1), 0.01097, 1e-5);
    EXPECT_NEAR(ys(4), 0.02508, 1e-5);
    for (int k = 1; k <= 8; ++k) EXPECT_NEAR(ys(k), ys(8 - k), 1e-15);
    EXPECT_EXACT(xs(8), 1.0);
    EXPECT_EXACT(ys(8), 0.0);
}

TEST(EpplerSmoothPolyline, DensityControlsTheCount) {
    ep::State st;
    ellipse(st, 21, 0.5);
    ep::RealArray B = ep::z(260);
    B.fill(5.0);
    auto [x0, y0] = ep::smooth_polyline(st, st.X, st.Y, B, st.NQ, 0.0);
    EXPECT_EQ(st.MSPLI, 1);
    EXPECT_NE(B(3), 5.0);  // recomputed into the caller's array
    ASSERT_EQ(x0.size(), 21);
    for (int k = 0; k < 21; ++k) EXPECT_NEAR(x0(k), st.X(k + 1), 1e-15);

    auto [x1, y1] = ep::smooth_polyline(st, st.X, st.Y, B, st.NQ, 200.0);
    auto [x4, y4] = ep::smooth_polyline(st, st.X, st.Y, B, st.NQ, 800.0);
    const double ratio = double(x4.size() - 1) / double(x1.size() - 1);
    EXPECT_GT(ratio, 1.6);
    EXPECT_LT(ratio, 2.2);
    // Between the contour points the polyline follows the ellipse.
    for (Eigen::Index k = 0; k < x4.size(); ++k) {
        if (x4(k) > 0.5) continue;
        const double h = 0.25 * std::sqrt(1.0 - std::pow(2.0 * x4(k) - 1.0, 2));
        EXPECT_NEAR(std::fabs(y4(k)), h, 6e-4) << x4(k);  // the chords sag by 3e-3
    }
    // Angles along the chords: only the end points, whatever the density.
    st.MSPLI = 1;
    ep::RealArray X = arr({1, 0.5, 0}), Y = ep::z(3), Bs = ep::z(3);
    Bs.fill(-M_PI / 2);
    EXPECT_EQ(ep::smooth_polyline(st, X, Y, Bs, 3, 1e6).first.size(), 3);
    EXPECT_THROW(ep::smooth_polyline(st, st.X, st.Y, B, st.NQ, -1.0), ep::DomainError);
}
