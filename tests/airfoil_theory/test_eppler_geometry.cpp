// Contour geometry: plain flap, trailing-edge angles, thickness scaling,
// symmetric section, periodic integration, maximum thickness, table lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_test_contours.h"

namespace ep = halvane::eppler;
using eppler_test::arr;
using eppler_test::ellipse;

namespace {

void set(ep::State& st, const std::vector<double>& x, const std::vector<double>& y) {
    st.set_coords(x, y);
}

// NACA four-digit section (closed trailing edge) with n points per surface on
// a cosine spacing: 2n - 1 points in the program's order.
void naca4(ep::State& st, double m, double p, double t, int n) {
    std::vector<double> x, y;
    auto surface = [&](double xc, int side) {
        const double yt = 5.0 * t *
                          (0.2969 * std::sqrt(xc) - 0.1260 * xc - 0.3516 * xc * xc +
                           0.2843 * xc * xc * xc - 0.1036 * xc * xc * xc * xc);
        double yc = 0.0, dyc = 0.0;
        if (m > 0.0) {
            if (xc < p) {
                yc = m / (p * p) * (2.0 * p * xc - xc * xc);
                dyc = 2.0 * m / (p * p) * (p - xc);
            } else {
                yc = m / ((1 - p) * (1 - p)) * (1.0 - 2.0 * p + 2.0 * p * xc - xc * xc);
                dyc = 2.0 * m / ((1 - p) * (1 - p)) * (p - xc);
            }
        }
        const double th = std::atan(dyc);
        x.push_back(xc - side * yt * std::sin(th));
        y.push_back(yc + side * yt * std::cos(th));
    };
    for (int k = 0; k < n; ++k) surface(0.5 * (1.0 + std::cos(M_PI * k / (n - 1))), +1);
    for (int k = n - 2; k >= 0; --k) surface(0.5 * (1.0 + std::cos(M_PI * k / (n - 1))), -1);
    st.set_coords(x, y);
}

// Distance from (x, y) to the polyline through the contour points.
double distance_to_contour(const ep::State& st, double x, double y) {
    double best = 1e30;
    for (int n = 1; n < st.NQ; ++n) {
        const double ax = st.X(n), ay = st.Y(n), bx = st.X(n + 1), by = st.Y(n + 1);
        const double dx = bx - ax, dy = by - ay;
        double s = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        s = std::clamp(s, 0.0, 1.0);
        best = std::min(best, std::hypot(x - ax - s * dx, y - ay - s * dy));
    }
    return best;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain flap

class EpplerFlap : public ::testing::Test {
protected:
    void SetUp() override {
        naca4(st, 0.02, 0.4, 0.12, 41);
        ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
        X0 = st.X;
        Y0 = st.Y;
        B0 = st.BETA;
    }
    int deflect(double deg, double arcl = 0.02, double arclu = 0.0) {
        return ep::flap(st, st.X, st.Y, st.BETA, st.NQ, 0.75, 0.0, arcl, arclu, deg * ep::BOGEN,
                        st.XF, st.YF, st.BETAF);
    }
    ep::State st;
    ep::RealArray X0, Y0, B0;
};

TEST_F(EpplerFlap, TurnsTheTrailingEdgeDownAboutTheHinge) {
    const double defl = 10.0 * ep::BOGEN;
    const int nqf = deflect(10.0);
    ASSERT_GT(nqf, st.NQ);
    ASSERT_LE(nqf, st.NQ + 10);
    // Both trailing-edge points are turned clockwise about the hinge.
    for (auto [in, out] : {std::pair{1, 1}, std::pair{st.NQ, nqf}}) {
        const double r0 = std::hypot(X0(in) - 0.75, Y0(in));
        EXPECT_NEAR(std::hypot(st.XF(out) - 0.75, st.YF(out)), r0, 1e-15);
        const double a0 = std::atan2(Y0(in), X0(in) - 0.75);
        EXPECT_NEAR(std::atan2(st.YF(out), st.XF(out) - 0.75), a0 - defl, 1e-14);
        EXPECT_NEAR(st.BETAF(out), B0(in) - defl, 1e-15);
    }
    EXPECT_LT(st.YF(1), -0.04);
    // The fixed part ahead of the rounding keeps its points exactly.
    int kept = 0;
    for (int n = 1; n <= nqf; ++n) {
        if (st.XF(n) > 0.65) continue;
        bool same = false;
        for (int m = 1; m <= st.NQ; ++m) same |= st.XF(n) == X0(m) && st.YF(n) == Y0(m);
        EXPECT_TRUE(same) << n;
        ++kept;
    }
    EXPECT_GT(kept, 20);
    // The input is read only.
    for (int n = 1; n <= st.NQ; ++n) EXPECT_EXACT(st.X(n), X0(n));
}

TEST_F(EpplerFlap, RoundedJunctionsKeepTheContourSmooth) {
    const int nqf = deflect(15.0);
    // The turn between neighbouring chords stays small everywhere: the
    // rounding replaces the kink of 15 degrees at each junction.
    double worst = 0.0;
    for (int n = 2; n < nqf; ++n) {
        const double a = std::atan2(st.YF(n) - st.YF(n - 1), st.XF(n) - st.XF(n - 1));
        const double b = std::atan2(st.YF(n + 1) - st.YF(n), st.XF(n + 1) - st.XF(n));
        double turn = std::fabs(std::remainder(b - a, 2.0 * M_PI));
        if (st.XF(n) < 0.05) continue;  // the leading edge turns by nature
        worst = std::max(worst, turn);
    }
    EXPECT_LT(worst, 8.0 * M_PI / 180.0);
    // Upper and lower surface stay in order along x around the hinge.
    const int half = nqf / 2;
    for (int n = 2; n <= half - 5; ++n) EXPECT_LT(st.XF(n), st.XF(n - 1)) << n;
    for (int n = nqf - 1; n >= nqf - half + 5; --n) EXPECT_LT(st.XF(n), st.XF(n + 1)) << n;
}

TEST_F(EpplerFlap, ZeroDeflectionOnlyRemeshes) {
    const int nqf = deflect(0.0, 0.03, 0.05);
    EXPECT_NE(nqf, st.NQ);
    for (int n = 1; n <= nqf; ++n) {
        EXPECT_LT(distance_to_contour(st, st.XF(n), st.YF(n)), 5e-4) << n;
    }
    EXPECT_DOUBLE_EQ(st.XF(1), X0(1));
    EXPECT_DOUBLE_EQ(st.YF(nqf), Y0(st.NQ));
}

TEST_F(EpplerFlap, NegativeDeflectionTurnsUp) {
    const int nqf = deflect(-10.0);
    EXPECT_GT(st.YF(1), 0.04);
    EXPECT_NEAR(st.BETAF(nqf), B0(st.NQ) + 10.0 * ep::BOGEN, 1e-15);
}

TEST_F(EpplerFlap, HingeBehindTheTrailingEdgeIsRefused) {
    const ep::RealArray XF0 = st.XF;
    EXPECT_THROW(ep::flap(st, st.X, st.Y, st.BETA, st.NQ, 1.2, 0.0, 0.02, 0.0, 0.1, st.XF,
                          st.YF, st.BETAF),
                 halvane::InvalidValue);
    for (int n = 1; n <= 260; ++n) ASSERT_EXACT(st.XF(n), XF0(n));
    EXPECT_THROW(ep::flap(st, st.X, st.Y, st.BETA, st.NQ, 0.75, 0.0, 2.0, 0.0, 0.1, st.XF,
                          st.YF, st.BETAF),
                 halvane::InvalidValue);
}

// ---------------------------------------------------------------------------
// Trailing-edge angles, thickness scaling, symmetric section

TEST(EpplerTrailingEdge, LastQualifyingStationDecides) {
    ep::State st;
    std::vector<double> x(12, 0.5), y(12, 0.0);
    x[0] = 1.0;
    x[1] = 0.97;
    y[1] = 0.0015;
    x[2] = 0.95;
    y[2] = 0.005;
    x[11] = 1.0;
    x[10] = 0.96;
    y[10] = -0.004;
    set(st, x, y);
    st.MSPLI = 1;
    ep::trailing_edge_slopes(st);
    EXPECT_NEAR(st.DLT, 0.005 / (ep::BOGEN * 0.05), 1e-12);
    EXPECT_NEAR(st.DLT, 5.7296, 1e-4);
    EXPECT_NEAR(st.DLTU, 5.7296, 1e-4);
    EXPECT_EQ(st.MSPLI, 0);

    // A station exactly at 94 % does not qualify; short contours keep the angles.
    ep::State s2;
    s2.DLT = 1.5;
    s2.DLTU = 2.5;
    std::vector<double> x2(8, 0.5), y2(8, 0.1);
    x2[0] = 1.0;
    x2[1] = 0.94;
    x2[7] = 1.0;
    set(s2, x2, y2);
    ep::trailing_edge_slopes(s2);
    EXPECT_EXACT(s2.DLT, 1.5);
    set(s2, std::vector<double>(7, 1.0), std::vector<double>(7, 0.0));
    s2.MSPLI = 1;
    ep::trailing_edge_slopes(s2);
    EXPECT_EXACT(s2.DLTU, 2.5);
    EXPECT_EQ(s2.MSPLI, 0);
}

TEST(EpplerScaleThickness, ScalesTheMaximumThickness) {
    ep::State st;
    ellipse(st, 41, 0.12);
    const ep::RealArray X0 = st.X, Y0 = st.Y;
    const double factor = 15.0 / (100.0 * ep::dia(st.X, st.Y, st.NQ));
    EXPECT_NEAR(factor, 1.25, 1e-5);
    st.MSPLI = 1;
    ep::scale_thickness(st, 15.0);
    EXPECT_EQ(st.NQ, 41);
    EXPECT_EQ(st.MSPLI, 0);
    for (int n = 1; n <= 41; ++n) {
        EXPECT_EXACT(st.X(n), X0(n));
        EXPECT_EXACT(st.Y(n), factor * Y0(n));
    }
    EXPECT_NEAR(ep::dia(st.X, st.Y, st.NQ), 0.15, 1e-6);

    // A cambered section reaches the thickness asked for as well.
    ep::State c;
    naca4(c, 0.04, 0.4, 0.12, 61);
    EXPECT_NEAR(ep::dia(c.X, c.Y, c.NQ), 0.12, 5e-4);
    ep::scale_thickness(c, 9.0);
    // Thickness is measured across the camber, not vertically: the factor
    // that the first scaling misses by is applied again.
    EXPECT_NEAR(ep::dia(c.X, c.Y, c.NQ), 0.09, 9e-5);

    ep::State flat;
    set(flat, {1, 0.5, 0, 0.5, 1, 1, 1, 1}, std::vector<double>(8, 0.0));
    ep::scale_thickness(flat, 12.0);
    for (int n = 1; n <= 8; ++n) EXPECT_EXACT(flat.Y(n), 0.0);
}

// Far from its own thickness a cambered section still ends at the thickness
// asked for: the ordinates that grow (or shrink) the camber tilt the
// direction the thickness is measured in, which a single factor misses.
TEST(EpplerScaleThickness, CamberedSectionsMeetTheTargetFarFromTheirOwnThickness) {
    struct Case {
        double m, p, t, target_percent;
    };
    for (const Case k : {Case{0.06, 0.4, 0.06, 30.0}, Case{0.04, 0.4, 0.24, 3.0}, Case{0.02, 0.3, 0.07, 25.0}}) {
        SCOPED_TRACE(testing::Message() << "camber " << k.m << " thickness " << k.t << " to " << k.target_percent);
        ep::State st;
        naca4(st, k.m, k.p, k.t, 81);
        ep::scale_thickness(st, k.target_percent);
        EXPECT_NEAR(100.0 * ep::dia(st.X, st.Y, st.NQ), k.target_percent, 1e-4 * k.target_percent);
    }
}

TEST(EpplerSymmetrize, SmallSections) {
    ep::State st;
    set(st, {1, 0.5, 0, 0.5, 1}, {0, 0.08, 0, -0.04, 0});
    ep::symmetrize(st);
    ASSERT_EQ(st.NQ, 5);
    EXPECT_DOUBLE_EQ(st.Y(2), 0.06);
    EXPECT_DOUBLE_EQ(st.Y(4), -0.06);
    EXPECT_EXACT(st.X(3), 0.0);
    EXPECT_EXACT(st.Y(3), 0.0);
    EXPECT_EXACT(st.Y(1), -st.Y(5));

    ep::State s6;
    set(s6, {1, 0.5, 0.01, 0, 0.5, 1}, {0, 0.08, 0.01, -0.01, -0.04, 0});
    ep::symmetrize(s6);
    EXPECT_EQ(s6.NQ, 7);
    EXPECT_EXACT(s6.X(4), 0.0);
    EXPECT_EXACT(s6.XP(1), 0.0);
    EXPECT_EXACT(s6.YP(1), -0.01);
    EXPECT_EXACT(s6.XP(3), 1.0);

    ep::State eq;
    set(eq, {1, 0.5, 0, 0, 0.5, 1}, {0, 0.08, 0.01, 0, -0.04, 0});
    ep::symmetrize(eq);
    EXPECT_EQ(eq.NQ, 7);

    ep::State on;
    set(on, {1, 0.5, 0, 0.5, 1}, {0, 0.08, 0.005, -0.04, 0});
    ep::symmetrize(on);
    EXPECT_EXACT(on.Y(3), 0.0);
    EXPECT_EXACT(on.YP(1), 0.005);
}

TEST(EpplerSymmetrize, ResultIsExactlySymmetric) {
    ep::State st;
    naca4(st, 0.04, 0.4, 0.12, 41);
    st.MSPLI = 1;
    ep::symmetrize(st);
    const int nq = st.NQ;
    ASSERT_EQ(nq % 2, 1);
    const int le = (nq + 1) / 2;
    EXPECT_EXACT(st.X(le), 0.0);
    EXPECT_EXACT(st.Y(le), 0.0);
    for (int i = 1; i < le; ++i) {
        EXPECT_EXACT(st.X(le + i), st.X(le - i));
        EXPECT_EXACT(st.Y(le + i), -st.Y(le - i));
        EXPECT_GE(st.Y(le - i), -1e-15);
    }
    EXPECT_EQ(st.MSPLI, 0);
    // The camber is gone, the thickness stays about that of the section.
    EXPECT_NEAR(ep::dia(st.X, st.Y, st.NQ), 0.12, 3e-3);

    // A symmetric section on matching stations is returned unchanged.
    ep::State sym;
    naca4(sym, 0.0, 0.4, 0.12, 41);
    const ep::RealArray X0 = sym.X, Y0 = sym.Y;
    ep::symmetrize(sym);
    ASSERT_EQ(sym.NQ, 81);
    for (int n = 1; n <= 81; ++n) {
        EXPECT_EXACT(sym.X(n), X0(n));
        EXPECT_NEAR(sym.Y(n), Y0(n), 1e-15);
    }
}

TEST(EpplerSymmetrize, TooManyPointsAheadOfTheLeadingEdge) {
    auto section = [](int ahead) {
        std::vector<double> x, y;
        for (int k = 0; k < ahead; ++k) {
            x.push_back(1.0 - double(k) / ahead);
            y.push_back(0.05);
        }
        x.push_back(0.0);
        y.push_back(0.0);
        x.push_back(0.5);
        y.push_back(-0.05);
        x.push_back(1.0);
        y.push_back(-0.05);
        return std::pair{x, y};
    };
    ep::State ok;
    auto [x1, y1] = section(129);
    ok.set_coords(x1, y1);
    ep::symmetrize(ok);
    EXPECT_EQ(ok.NQ, 259);

    ep::State big;
    auto [x2, y2] = section(130);
    big.set_coords(x2, y2);
    big.MSPLI = 1;
    big.DLT = 3.0;
    const ep::RealArray X0 = big.X, Y0 = big.Y;
    EXPECT_THROW(ep::symmetrize(big), ep::IndexOutOfRange);
    EXPECT_EQ(big.NQ, 133);
    EXPECT_EQ(big.MSPLI, 1);
    EXPECT_EXACT(big.DLT, 3.0);
    for (int n = 1; n <= 260; ++n) {
        ASSERT_EXACT(big.X(n), X0(n));
        ASSERT_EXACT(big.Y(n), Y0(n));
    }
}

// ---------------------------------------------------------------------------
// Periodic integration, quadratic, maximum thickness

TEST(EpplerCint, RunningPeriodicSums) {
    ep::RealArray Z = ep::z(5);
    ep::cint(arr({1, 2, 3, 4, 1}), Z, 5, 0);
    const double plain[] = {0, 3, 8, 15, 20};
    for (int n = 1; n <= 5; ++n) EXPECT_EXACT(Z(n), plain[n - 1]);
    ep::cint(arr({1, 2, 3, 4, 1}), Z, 5, 1);
    const double corrected[] = {0, 2.66666666668, 7.66666666668, 15.0, 20.0};
    for (int n = 1; n <= 5; ++n) EXPECT_NEAR(Z(n), corrected[n - 1], 1e-12);

    ep::cint(arr({0, 1, 0, -1, 0}), Z, 5, 1);
    const double wave[] = {0, 1.16666666666, 2.33333333332, 1.16666666666, 0.0};
    for (int n = 1; n <= 5; ++n) EXPECT_NEAR(Z(n), wave[n - 1], 1e-11);

    ep::cint(arr({2.5, 2.5, 2.5, 2.5, 2.5, 2.5}), Z = ep::z(6), 6, 1);
    for (int n = 1; n <= 6; ++n) EXPECT_NEAR(Z(n), 5.0 * (n - 1), 1e-12);
}

TEST(EpplerCint, FourthOrderForPeriodicFunctions) {
    // Integrating cos 3x over one period gives sin 3x / 3: the plain sum is
    // second order, the corrected one fourth order.
    auto errors = [](int n) {
        const double h = 2.0 * M_PI / (n - 1);
        ep::RealArray P = ep::z(n), Z0 = ep::z(n), Z1 = ep::z(n);
        for (int k = 1; k <= n; ++k) P(k) = std::cos(3.0 * h * (k - 1));
        ep::cint(P, Z0, n, 0);
        ep::cint(P, Z1, n, 1);
        double plain = 0.0, corrected = 0.0;
        for (int k = 1; k <= n; ++k) {
            const double exact = std::sin(3.0 * h * (k - 1)) / 3.0;
            plain = std::max(plain, std::fabs(0.5 * h * Z0(k) - exact));
            corrected = std::max(corrected, std::fabs(0.5 * h * Z1(k) - exact));
        }
        return std::pair{plain, corrected};
    };
    const auto [p33, c33] = errors(33);
    const auto [p65, c65] = errors(65);
    EXPECT_NEAR(p33 / p65, 4.0, 0.3);
    EXPECT_NEAR(c33 / c65, 16.0, 1.5);
    EXPECT_LT(c33, p33 / 10.0);
}

TEST(EpplerQip, QuadraticThroughThreePoints) {
    ep::RealArray A = ep::z(3);
    ep::qip(arr({0, 1, 2}), arr({1, 3, 7}), A);
    EXPECT_DOUBLE_EQ(A(1), 1.0);
    EXPECT_DOUBLE_EQ(A(2), 1.0);
    EXPECT_DOUBLE_EQ(A(3), 1.0);
    ep::qip(arr({-1, 0.5, 3}), arr({-1.5, 1.5, 6.5}), A);
    EXPECT_NEAR(A(3), 0.0, 1e-15);
    EXPECT_NEAR(A(2), 2.0, 1e-14);
    EXPECT_NEAR(A(1), 0.5, 1e-14);
}

TEST(EpplerDia, MaximumThickness) {
    ep::State st;
    ellipse(st, 41, 0.12);
    EXPECT_NEAR(ep::dia(st.X, st.Y, st.NQ), 0.12, 1e-6);

    // Straight-sided wedge: both fits are straight, the coarse value stands.
    std::vector<double> x, y;
    for (int k = 0; k <= 20; ++k) {
        x.push_back(1.0 - k / 20.0);
        y.push_back(0.05 * x.back());
    }
    for (int k = 19; k >= 0; --k) {
        x.push_back(1.0 - k / 20.0);
        y.push_back(-0.05 * x.back());
    }
    st.set_coords(x, y);
    EXPECT_NEAR(ep::dia(st.X, st.Y, st.NQ), 0.09488125, 1e-12);

    st.set_coords(std::vector<double>{1, .8, .5, 0, .5, .8, 1}, std::vector<double>(7, 0.0));
    EXPECT_EXACT(ep::dia(st.X, st.Y, st.NQ), 0.0);
    st.set_coords(std::vector<double>{1, .5, 0, .5, 1, 1}, std::vector<double>{0, .1, 0, -.1, 0, 0});
    EXPECT_EXACT(ep::dia(st.X, st.Y, st.NQ), 0.0);

    // A tilted section: thickness is measured between parallel tangents.
    ellipse(st, 61, 0.2);
    const double c = std::cos(0.1), s = std::sin(0.1);
    for (int n = 1; n <= st.NQ; ++n) {
        const double xx = st.X(n), yy = st.Y(n);
        st.X(n) = c * xx + s * yy;
        st.Y(n) = -s * xx + c * yy;
    }
    EXPECT_NEAR(ep::dia(st.X, st.Y, st.NQ), 0.2, 1e-5);
}

// ---------------------------------------------------------------------------
// Table lookup

TEST(EpplerFtlup, QuadraticTablesAreExact) {
    const ep::RealArray xi = arr({0, 1, 2, 3, 4}), yd = arr({1, 2, 5, 10, 17});
    struct Case {
        double x, y;
    };
    for (const Case& c : {Case{2.0, 5.0}, Case{0.0, 1.0}, Case{4.0, 17.0}, Case{2.5, 7.25},
                          Case{3.5, 13.25}, Case{0.5, 1.25}, Case{-1.0, 2.0}, Case{5.0, 26.0}}) {
        EXPECT_NEAR(ep::ftlup(c.x, xi, yd, 5), c.y, 1e-12) << c.x;
    }
    EXPECT_EXACT(ep::ftlup(2.0, xi, yd, 5), 5.0);
    const ep::RealArray x3 = arr({0, 1, 3}), y3 = arr({0, 1, 9});
    for (const Case& c : {Case{0.5, 0.25}, Case{2.0, 4.0}, Case{3.0, 9.0}, Case{4.0, 16.0}}) {
        EXPECT_NEAR(ep::ftlup(c.x, x3, y3, 3), c.y, 1e-12) << c.x;
    }
    auto [a, b] = ep::table_derivatives(x3, y3, 3, 1);
    EXPECT_NEAR(a, 0.0, 1e-14);
    EXPECT_NEAR(b, 2.0, 1e-14);
    std::tie(a, b) = ep::table_derivatives(x3, y3, 3, 2);
    EXPECT_NEAR(a, 2.0, 1e-14);
    EXPECT_NEAR(b, 6.0, 1e-14);
    std::tie(a, b) = ep::table_derivatives(xi, yd, 5, 4);
    EXPECT_NEAR(a, 6.0, 1e-13);
    EXPECT_NEAR(b, 8.0, 1e-13);
}

TEST(EpplerFtlup, StepTableDoesNotOvershoot) {
    const ep::RealArray xi = arr({0, 1, 2, 3, 4, 5}), yd = arr({0, 0, 0, 1, 1, 1});
    for (double x = 0.0; x <= 2.0; x += 0.125) EXPECT_EXACT(ep::ftlup(x, xi, yd, 6), 0.0) << x;
    for (double x = 3.0; x <= 5.0; x += 0.125) EXPECT_EXACT(ep::ftlup(x, xi, yd, 6), 1.0) << x;
    EXPECT_DOUBLE_EQ(ep::ftlup(2.25, xi, yd, 6), 0.203125);
    EXPECT_DOUBLE_EQ(ep::ftlup(2.5, xi, yd, 6), 0.5);
    EXPECT_DOUBLE_EQ(ep::ftlup(2.75, xi, yd, 6), 0.796875);
    EXPECT_EXACT(ep::ftlup(-1.0, xi, yd, 6), 0.0);
    EXPECT_EXACT(ep::ftlup(6.0, xi, yd, 6), 1.0);

    const ep::RealArray yb = arr({10, 9, 1, 0.5, 0.4});
    EXPECT_DOUBLE_EQ(ep::ftlup(0.25, arr({0, 1, 2, 3, 4}), yb, 5), 10.40625);
}

TEST(EpplerFtlup, ShortTables) {
    EXPECT_EXACT(ep::ftlup(0.3, arr({1.0}), arr({2.0}), 1), 2.0);
    EXPECT_DOUBLE_EQ(ep::ftlup(0.5, arr({0.0, 1.0}), arr({2.0, 4.0}), 2), 3.0);
    EXPECT_THROW(ep::ftlup(0.5, arr({}), arr({}), 0), halvane::InvalidValue);
}
