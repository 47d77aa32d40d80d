// The higher-order panel method of the Eppler program, checked against the
// exact potential flow about conformally mapped sections, and its solver,
// surface-velocity and compressibility routines.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <Eigen/Dense>
#include <cstdio>
#include <vector>

#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_panel.h"
#include "common/dense_solver.h"
#include "support/eppler_state_access.h"

using EpplerAccess = halvane::eppler::EpplerStateAccess;

namespace ep = halvane::eppler;

namespace {

using cplx = std::complex<double>;

// Karman-Trefftz section: the circle through zeta = 1 with centre c0 mapped
// by z = n ((zeta + 1)^n + (zeta - 1)^n) / ((zeta + 1)^n - (zeta - 1)^n),
// n = 2 - tau/pi, which has a trailing-edge angle tau; tau = 0 is the
// Joukowski map z = zeta + 1/zeta with its cusped trailing edge. The exact
// surface velocity with the Kutta condition follows from the complex
// potential of the circle.
class ConformalSection {
public:
    ConformalSection(cplx centre, double tau_deg)
        : c0_(centre), n_(2.0 - tau_deg * M_PI / 180.0) {
        R_ = std::abs(1.0 - c0_);
        th_te_ = std::arg(1.0 - c0_);
    }

    // Stores nq points, uniform in the circle angle from the trailing edge
    // counter-clockwise (over the upper surface first), scaled to chord 1
    // with the leading edge at x = 0.
    void store(ep::State& st, int nq) {
        nq_ = nq;
        std::vector<cplx> z(nq);
        double xmin = 1e30, xmax = -1e30;
        for (int k = 0; k < nq; ++k) {
            z[k] = map(zeta(k));
            xmin = std::min(xmin, z[k].real());
            xmax = std::max(xmax, z[k].real());
        }
        chord_ = xmax - xmin;
        std::vector<double> x(nq), y(nq);
        for (int k = 0; k < nq; ++k) {
            x[k] = (z[k].real() - xmin) / chord_;
            y[k] = z[k].imag() / chord_;
        }
        st.set_coords(x, y);
    }

    // Exact velocity at contour point N (1-based, not a trailing-edge point)
    // along the direction of increasing point numbers, at angle alpha.
    double velocity(int N, double alpha_deg) const {
        const double a = alpha_deg * M_PI / 180.0;
        const cplx e(std::cos(a), -std::sin(a)), e2(std::cos(a), std::sin(a));
        const cplx d = 1.0 - c0_;
        const double gam = (-(e - R_ * R_ * e2 / (d * d)) * 2.0 * M_PI * d / cplx(0, 1)).real();
        const cplx ze = zeta(N - 1);
        const cplx s = ze - c0_;
        const cplx dw = (e - R_ * R_ * e2 / (s * s) + cplx(0, 1) * gam / (2.0 * M_PI * s)) / dmap(ze);
        cplx t = dmap(ze) * cplx(0, 1) * s;
        t /= std::abs(t);
        return (dw * t).real();
    }

    // Exact lift coefficient (chord 1) and zero-lift angle (degrees, positive
    // for positive camber).
    double cl(double alpha_deg) const {
        return 8.0 * M_PI * R_ * std::sin(alpha_deg * M_PI / 180.0 - th_te_) / chord_;
    }
    double alpha0_deg() const { return -th_te_ * 180.0 / M_PI; }

private:
    cplx zeta(int k) const {
        return c0_ + R_ * std::exp(cplx(0, th_te_ + 2.0 * M_PI * k / (nq_ - 1)));
    }
    cplx map(cplx s) const {
        const cplx p = std::pow(s + 1.0, n_), m = std::pow(s - 1.0, n_);
        return n_ * (p + m) / (p - m);
    }
    cplx dmap(cplx s) const {
        const cplx p = std::pow(s + 1.0, n_), m = std::pow(s - 1.0, n_);
        return 4.0 * n_ * n_ * std::pow(s - 1.0, n_ - 1.0) * std::pow(s + 1.0, n_ - 1.0) /
               ((p - m) * (p - m));
    }

    cplx c0_;
    double n_;
    double R_ = 0.0, th_te_ = 0.0, chord_ = 1.0;
    int nq_ = 0;
};

ep::PanelResult solve(ep::State& st) {
    ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
    return ep::panel(st, st.X, st.Y, st.BETA, 0, st.NQ - 1);
}

// The velocity at geometric angle alpha through vpr: ALV is measured from
// the zero-lift line.
double velocity_at(ep::State& st, int N, double alpha_deg) {
    st.ALV(1) = alpha_deg + st.ALN;
    return ep::vpr(st, N, 1);
}

struct Errors {
    double basic0 = 0.0, basic90 = 0.0, at_angles = 0.0, cl0 = 0.0, cl90 = 0.0, alpha0 = 0.0;
};

// Largest difference to the exact flow over the points whose x is at most
// xmax (the trailing-edge points themselves are left out).
Errors errors(ConformalSection& sec, int nq, double xmax = 2.0) {
    ep::State st;
    sec.store(st, nq);
    const ep::PanelResult r = solve(st);
    Errors e;
    // The method counts velocity positive toward decreasing point numbers.
    for (int N = 2; N < nq; ++N) {
        if (st.X(N) > xmax) continue;
        e.basic0 = std::max(e.basic0, std::fabs(st.VF(N) + sec.velocity(N, 0.0)));
        e.basic90 = std::max(e.basic90, std::fabs(st.ARG(N) + sec.velocity(N, 90.0)));
        for (double a : {-4.0, 3.0, 8.0}) {
            e.at_angles = std::max(e.at_angles, std::fabs(velocity_at(st, N, a) + sec.velocity(N, a)));
        }
    }
    e.cl0 = std::fabs(r.cae[0] - sec.cl(0.0));
    e.cl90 = std::fabs(r.cae[1] - sec.cl(90.0));
    e.alpha0 = std::fabs(r.alpha0_deg - sec.alpha0_deg());
    return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Linear solver

// The least-squares solve against an independent one (Eigen's complete
// orthogonal decomposition) on a random overdetermined system, and a
// rank-deficient or non-finite one refused.
TEST(EpplerLinearSolver, LeastSquaresAndSingularSystems) {
    const int n = 12;
    Eigen::MatrixXd M(n + 1, n), R(n + 1, 2);
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j < n; ++j) M(i, j) = std::sin((i + 1) * 1.7 + (j + 1) * (j + 1) * 0.3) + (i == j ? 3.0 : 0.0);
        R(i, 0) = i + 1;
        R(i, 1) = std::cos(i + 1);
    }
    const Eigen::MatrixXd x = ep::solve_overdetermined(M, R);
    const Eigen::MatrixXd reference = M.completeOrthogonalDecomposition().solve(R);
    EXPECT_LT((x - reference).cwiseAbs().maxCoeff(), 1e-12);

    Eigen::MatrixXd twin = M;
    twin.col(3) = twin.col(5);  // two unknowns the equations cannot tell apart
    EXPECT_THROW(ep::solve_overdetermined(twin, R), halvane::SingularSystem);
    EXPECT_THROW(ep::solve_overdetermined(Eigen::MatrixXd::Zero(n + 1, n), R), halvane::SingularSystem);
    Eigen::MatrixXd broken = M;
    broken(2, 2) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(ep::solve_overdetermined(broken, R), halvane::SingularSystem);
}

// ---------------------------------------------------------------------------
// Panel method against the exact flow

TEST(EpplerPanel, ConvergesToTheExactFlowOfAKarmanTrefftzSection) {
    // A cambered section of 12 % with a trailing-edge angle of 10 degrees.
    ConformalSection sec(cplx(-0.1, 0.08), 10.0);
    // Away from the trailing edge, whose neighbouring point sees the edge's
    // singular flow, the error falls by more than three with each halving
    // of the spacing.
    const Errors f21 = errors(sec, 21, 0.95), f41 = errors(sec, 41, 0.95),
                 f81 = errors(sec, 81, 0.95), f161 = errors(sec, 161, 0.95);
    for (auto [coarse, fine] : {std::pair{f21, f41}, std::pair{f41, f81}, std::pair{f81, f161}}) {
        EXPECT_LT(fine.basic0, coarse.basic0 / 3.0);
        EXPECT_LT(fine.basic90, coarse.basic90 / 3.0);
        EXPECT_LT(fine.at_angles, coarse.at_angles / 3.0);
    }
    EXPECT_LT(f161.basic0, 2e-4);
    EXPECT_LT(f161.at_angles, 1e-3);
    // Over the whole contour, and the lift of both basic solutions.
    const Errors e41 = errors(sec, 41), e161 = errors(sec, 161);
    EXPECT_LT(e161.basic0, 1e-3);
    EXPECT_LT(e161.basic90, 5e-3);  // the 90 degree flow peaks near 10 at the nose
    EXPECT_LT(e161.at_angles, 1.5e-3);
    EXPECT_LT(e161.cl0, 1e-4);
    EXPECT_LT(e161.cl90, e41.cl90 / 8.0);
    EXPECT_LT(e161.alpha0, 2e-3);
}

TEST(EpplerPanel, ConvergesToTheExactFlowOfAJoukowskiSection) {
    ConformalSection sec(cplx(-0.1, 0.08), 0.0);
    const Errors e21 = errors(sec, 21), e41 = errors(sec, 41), e81 = errors(sec, 81),
                 e161 = errors(sec, 161);
    // The 90 degree solution, which has almost no velocity at the cusp,
    // converges over the whole contour.
    EXPECT_LT(e41.basic90, e21.basic90 / 2.0);
    EXPECT_LT(e81.basic90, e41.basic90 / 3.0);
    EXPECT_LT(e161.basic90, e81.basic90 / 2.0);
    EXPECT_LT(e161.basic90, 1e-2);
    EXPECT_LT(e161.cl90, 1e-3);
    // At the cusp the flow leaves with a finite velocity, which the
    // extrapolation of the trailing-edge condition meets only roughly: away
    // from the trailing edge the 0 degree solution comes down to an error of
    // about one per cent from 41 points on.
    const Errors f21 = errors(sec, 21, 0.95), f41 = errors(sec, 41, 0.95),
                 f161 = errors(sec, 161, 0.95);
    EXPECT_LT(f41.basic0, f21.basic0 / 10.0);
    EXPECT_LT(f41.basic0, 1e-2);
    EXPECT_LT(f161.basic0, 1e-2);
    EXPECT_LT(f41.at_angles, f21.at_angles / 5.0);
    EXPECT_LT(f161.at_angles, 1e-2);
}

TEST(EpplerPanel, SymmetricSectionHasNoLiftAtZeroAngle) {
    ConformalSection sec(cplx(-0.08, 0.0), 10.0);
    for (int nq : {41, 81, 161}) {
        ep::State st;
        sec.store(st, nq);
        const ep::PanelResult r = solve(st);
        // Zero up to the tolerance of the contour's slope iteration.
        EXPECT_LT(std::fabs(r.cae[0]), 1e-6) << nq;
        EXPECT_LT(std::fabs(r.alpha0_deg), 1e-5) << nq;
        EXPECT_NEAR(r.cae[1], sec.cl(90.0), 0.02 * sec.cl(90.0));

        // Antisymmetric in the angle: the flow at -alpha is the mirror image
        // of the flow at +alpha, and so is the lift.
        for (double a : {2.0, 6.0}) {
            double lift_plus = 0.0, lift_minus = 0.0;
            for (int N = 2; N < nq; ++N) {
                const double up = velocity_at(st, N, a);
                const double down = velocity_at(st, nq + 1 - N, -a);
                EXPECT_NEAR(up, -down, 1e-5) << nq << " " << N;
            }
            for (int K = 2; K <= nq - 1; ++K) {
                const double ds = std::hypot(st.X(K) - st.X(K - 1), st.Y(K) - st.Y(K - 1)) +
                                  std::hypot(st.X(K + 1) - st.X(K), st.Y(K + 1) - st.Y(K));
                lift_plus += ds * velocity_at(st, K, a);
                lift_minus += ds * velocity_at(st, K, -a);
            }
            EXPECT_NEAR(lift_plus, -lift_minus, 1e-6);
            EXPECT_NEAR(lift_plus, sec.cl(a), 0.02 * sec.cl(a));
        }
    }
}

TEST(EpplerPanel, OpenTrailingEdge) {
    // The same symmetric section with its trailing edge cut open by a small
    // gap: both trailing-edge points become control points.
    ConformalSection sec(cplx(-0.08, 0.0), 10.0);
    ep::State closed, open;
    sec.store(closed, 121);
    const ep::PanelResult rc = solve(closed);
    std::vector<double> x, y;
    for (int n = 2; n <= 120; ++n) {
        x.push_back(closed.X(n));
        y.push_back(closed.Y(n));
    }
    open.set_coords(x, y);
    ASSERT_GT(std::hypot(open.X(1) - open.X(open.NQ), open.Y(1) - open.Y(open.NQ)), 1e-4 * open.X(1));
    const ep::PanelResult ro = solve(open);
    EXPECT_NEAR(ro.cae[1], rc.cae[1], 0.02 * rc.cae[1]);
    EXPECT_LT(std::fabs(ro.cae[0]), 0.01);
    for (int n = 10; n <= open.NQ - 10; ++n) {
        EXPECT_NEAR(open.VF(n), closed.VF(n + 1), 0.02) << n;
    }
}

// ---------------------------------------------------------------------------
// What the panel method stores and reports

class EpplerPanelRun : public ::testing::Test {
protected:
    void SetUp() override { sec.store(st, 41); }
    ConformalSection sec{cplx(-0.1, 0.05), 10.0};
    ep::State st;
};

TEST_F(EpplerPanelRun, StoresTheBasicSolutions) {
    st.NAMP = "TEST";
    const ep::PanelResult r = solve(st);
    const int nq = st.NQ, nk = nq - 1;
    EXPECT_EQ(st.ITP, 2);
    EXPECT_EXACT(st.ALN, r.alpha0_deg);
    EXPECT_DOUBLE_EQ(st.ETA, 0.5 * st.CAE(2) / ep::PI);
    EXPECT_EXACT(r.eta, st.ETA);
    EXPECT_EXACT(r.cae[0], st.CAE(1));
    EXPECT_EXACT(r.cae[1], st.CAE(2));
    ASSERT_EQ(r.gamma.rows(), nk);
    ASSERT_EQ(r.ds.size(), nk);
    for (int k = 1; k <= nk; ++k) {
        EXPECT_EXACT(r.gamma(k - 1, 0), st.GAMMA(k, 1));
        EXPECT_EXACT(st.VF(k), st.GAMMA(k, 1));
        EXPECT_EXACT(st.ARG(k), st.GAMMA(k, 2));
        EXPECT_EXACT(st.DS(k), r.ds(k - 1));
        EXPECT_NEAR(st.DS(k), std::hypot(st.X(k + 1) - st.X(k), st.Y(k + 1) - st.Y(k)), 1e-15);
    }
    EXPECT_EXACT(st.GAMMA(nq, 1), 0.0);
    EXPECT_EXACT(st.VF(nq), -st.GAMMA(1, 1));
    EXPECT_EXACT(st.ARG(nq), -st.GAMMA(1, 2));
    auto [v1, v2] = ep::vgamma(st, nq);
    EXPECT_EXACT(v1, -st.GAMMA(1, 1));
    EXPECT_EXACT(v2, -st.GAMMA(1, 2));
    std::tie(v1, v2) = ep::vgamma(st, nq - 1);
    EXPECT_EXACT(v1, st.GAMMA(nq - 1, 1));
    EXPECT_EXACT(EpplerAccess::vpr_DALR(st), 99.0);
    ASSERT_EQ(st.results.panel.size(), 1u);
    EXPECT_EXACT(st.results.panel[0].alpha0_deg, r.alpha0_deg);
    // Zero-lift angle from the two lift coefficients.
    EXPECT_DOUBLE_EQ(r.alpha0_deg, std::atan2(r.cae[0], r.cae[1]) / ep::BOGEN);
    EXPECT_GT(r.alpha0_deg, 0.0);
    EXPECT_TRUE(st.report().empty());  // AGAM(5) = 0
}

TEST_F(EpplerPanelRun, ReportLevels) {
    st.NAMP = "TEST";
    st.AGAM(5) = 2.9;
    const ep::PanelResult r = solve(st);
    ASSERT_EQ(st.results.lines.size(), 2u);
    EXPECT_EQ(st.results.lines[0], "");
    char expected[200];
    std::snprintf(expected, sizeof expected, " PANEL METHOD AIRFOIL TEST          CL=%8.5f,%8.5f ALPHA0=%5.2f DEG.",
                  r.cae[0], r.cae[1], r.alpha0_deg);
    EXPECT_EQ(st.results.lines[1], expected);

    ep::State full;
    sec.store(full, 41);
    full.AGAM(5) = 3.0;
    full.NAMP = "A VERY LONG SECTION NAME";
    solve(full);
    ASSERT_EQ(full.results.lines.size(), 2u + 1u + 41u);
    EXPECT_NE(full.results.lines[1].find("A VERY LONG SECTION NAME  CL="), std::string::npos);
    EXPECT_EQ(full.results.lines[2], "   N       X          Y        BETA      GAMMA1     GAMMA2     DS");
    EXPECT_EQ(full.results.lines[3].size(), 4u + 10 + 10 + 11 + 11 + 11 + 9);
    EXPECT_EQ(full.results.lines[3].substr(0, 4), "   0");
    EXPECT_EQ(full.results.lines.back().size(), 4u + 10 + 10 + 11 + 11 + 11);
    EXPECT_EQ(full.results.lines.back().substr(0, 4), "  40");

    ep::State minus;
    sec.store(minus, 41);
    minus.AGAM(5) = -1.0;
    solve(minus);
    EXPECT_EQ(minus.results.lines.size(), 2u);
}

TEST_F(EpplerPanelRun, DisplacementIterationCallKeepsTheVelocityBasis) {
    solve(st);
    const ep::RealArray VF = st.VF, DS = st.DS;
    const double aln = st.ALN;
    // A thicker contour of the same point count, as the displacement
    // iteration hands over.
    ep::RealArray Y = st.Y, B = st.BETA;
    for (int n = 1; n <= st.NQ; ++n) Y(n) *= 1.1;
    ep::splitz(st, st.X, Y, st.NQ, B);
    st.ITP = 1;
    EpplerAccess::vpr_DALR(st) = 3.0;
    const ep::PanelResult r = ep::panel(st, st.X, Y, B, 1, st.NQ - 1);
    EXPECT_EQ(st.ITP, 1);
    EXPECT_EXACT(st.ALN, aln);
    for (int n = 1; n <= st.NQ; ++n) {
        EXPECT_EXACT(st.VF(n), VF(n));
        EXPECT_EXACT(st.DS(n), DS(n));
    }
    EXPECT_EXACT(st.CAE(2), r.cae[1]);
    EXPECT_NE(st.GAMMA(5, 1), VF(5));
    EXPECT_EXACT(EpplerAccess::vpr_DALR(st), 99.0);
    EXPECT_EXACT(EpplerAccess::vpr_CDAL(st), ep::cosg(99.0));
    // With IVI set, vpr composes from the new GAMMA.
    st.IVI = 2;
    st.ALV(1) = st.ALN;
    EXPECT_EXACT(ep::vpr(st, 5, 1), st.GAMMA(5, 1));
    st.IVI = 6;
    EXPECT_EXACT(ep::vpr(st, 5, 1), st.VF(5));
}

TEST_F(EpplerPanelRun, ZeroLengthPanelRaises) {
    ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
    st.X(10) = st.X(9);
    st.Y(10) = st.Y(9);
    EXPECT_THROW(ep::panel(st, st.X, st.Y, st.BETA, 0, st.NQ - 1), ep::DivisionByZero);
    EXPECT_THROW(ep::splitz(st, st.X, st.Y, st.NQ, st.BETA), ep::DivisionByZero);
}

// ---------------------------------------------------------------------------
// Compressible pass and corrections

TEST_F(EpplerPanelRun, CompressiblePassKeepsTheIncompressibleSolution) {
    ep::State inc;
    sec.store(inc, 41);
    solve(inc);

    const ep::RealArray Y0 = st.Y;
    st.FMACH = 0.5;
    st.BEMACH = std::sqrt(1.0 - 0.25);
    st.AGAM(5) = 1.0;
    solve(st);
    EXPECT_EQ(st.results.lines.size(), 4u);  // one block per pass
    for (int n = 1; n <= st.NQ; ++n) {
        EXPECT_NEAR(st.Y(n), Y0(n), 1e-16);
        EXPECT_NEAR(st.BETA(n), inc.BETA(n), 1e-12);
        EXPECT_EXACT(st.VIK1(n), inc.VF(n));
        EXPECT_EXACT(st.VIK2(n), inc.ARG(n));
    }
    EXPECT_EXACT(st.ALN1, inc.ALN);
    EXPECT_EXACT(st.ALN, inc.ALN);
    EXPECT_EXACT(st.ETA, inc.ETA);
    // The second pass solves the contour thinned by BEMACH.
    ep::State thin;
    sec.store(thin, 41);
    for (int n = 1; n <= thin.NQ; ++n) thin.Y(n) *= st.BEMACH;
    solve(thin);
    EXPECT_NEAR(st.CAE(2), thin.CAE(2), 1e-12);
    EXPECT_NEAR(st.GAMMA(7, 1), thin.GAMMA(7, 1), 1e-12);
}

TEST(EpplerCompressibility, ThinSectionFollowsPrandtlGlauert) {
    // A thin symmetric section at zero angle: the velocity perturbation grows
    // by about 1/sqrt(1 - M^2).
    ConformalSection sec(cplx(-0.02, 0.0), 5.0);
    ep::State inc, comp;
    sec.store(inc, 81);
    sec.store(comp, 81);
    solve(inc);
    comp.FMACH = 0.6;
    comp.BEMACH = 0.8;
    solve(comp);
    inc.ALV(1) = 0.0;
    comp.ALV(1) = 0.0;
    for (int n = 8; n <= 74; n += 6) {
        if (inc.X(n) < 0.15 || inc.X(n) > 0.85) continue;
        const double du_inc = std::fabs(ep::vpr(inc, n, 1)) - 1.0;
        const double du_comp = std::fabs(ep::vpr(comp, n, 1)) - 1.0;
        EXPECT_NEAR(du_comp, du_inc / 0.8, 0.1 * std::fabs(du_inc / 0.8)) << n;
    }
}

TEST(EpplerVelocity, VprPathsAndCache) {
    ep::State st;
    st.NQ = 5;
    st.ITP = 1;
    st.VF(3) = 2.0;
    st.ALV(1) = 30.0;
    st.FMACH = 0.5;
    EXPECT_NEAR(ep::vpr(st, 3, 1), 1.0, 1e-10);  // VF(3) cosg(60), no correction
    EXPECT_EXACT(ep::vpr(st, 3, 1), st.VF(3) * ep::cosg(180.0 * 2 / 4 - 30.0));

    st.FMACH = 0.0;
    st.ITP = 2;
    st.ALN = 30.0;
    st.VF(2) = 1.5;
    st.ARG(2) = 0.25;
    EXPECT_EXACT(ep::vpr(st, 2, 1), 1.5 * ep::cosg(0.0) + 0.25 * ep::sing(0.0));
    EXPECT_EXACT(EpplerAccess::vpr_DALR(st), 0.0);
    EpplerAccess::vpr_CDAL(st) = 2.0;  // a stale value shows that the cache is used
    EXPECT_EXACT(ep::vpr(st, 2, 1), 3.0 + 0.25 * ep::sing(0.0));
    st.ALV(1) = 40.0;
    EXPECT_EXACT(ep::vpr(st, 2, 1), 1.5 * ep::cosg(10.0) + 0.25 * ep::sing(10.0));
    EXPECT_EXACT(EpplerAccess::vpr_DALR(st), 10.0);
    EXPECT_EXACT(EpplerAccess::vpr_SDAL(st), ep::sing(10.0));

    ep::State one;
    one.NQ = 1;
    EXPECT_THROW(ep::vpr(one, 1, 1), ep::DivisionByZero);
}

TEST(EpplerVelocity, MachCorrection) {
    ep::State st;
    st.FMACH = 0.5;
    st.BEMACH = std::sqrt(0.75);
    st.VIK1(1) = 1.2;
    st.BETA(1) = 0.0;
    EXPECT_NEAR(ep::macor(st, 1.3, 1, 1), 1.3, 1e-15);
    st.BETA(1) = M_PI / 2;
    EXPECT_NEAR(ep::macor(st, 1.3, 1, 1), 1.415526, 1e-6);
    EXPECT_NEAR(ep::macor(st, -1.3, 1, 1), -1.415526, 1e-6);
    EXPECT_TRUE(st.results.lines.empty());

    st.FMACH = 0.7;
    st.BEMACH = std::sqrt(1.0 - 0.49);
    st.VIK1(1) = 1.8;
    EXPECT_EXACT(ep::macor(st, -1.2, 1, 1), -1.8);
    ASSERT_EQ(st.results.lines.size(), 1u);
    EXPECT_EQ(st.results.lines[0],
              " WARNING, M =0.700, VIK=1.800, TOO HIGH, MACH-CORRECTION IMPOSSIBLE");
    EXPECT_EXACT(ep::macor(st, -0.0, 1, 1), -1.8);

    st.FMACH = 1.0;
    st.BEMACH = 0.0;
    st.VIK1(1) = 0.5;
    EXPECT_THROW(ep::macor(st, 0.5, 1, 1), ep::DivisionByZero);
}

TEST(EpplerVelocity, CompressiblePressureRelation) {
    ep::State st;
    for (double m : {0.3, 0.5, 0.7}) {
        st.FMACH = m;
        EXPECT_NEAR(ep::cpcor(st, 1.0), 1.0, 1e-15);
    }
    st.FMACH = 0.5;
    EXPECT_NEAR(ep::cpcor(st, 0.0), -0.0640722, 1e-7);
    st.FMACH = 0.7;
    EXPECT_NEAR(ep::cpcor(st, 0.0), -0.1285753, 1e-7);
    EXPECT_NEAR(1.0 - ep::cpcor(st, (5.0 + 0.49) / (6.0 * 0.49)), -0.779066, 1e-6);
    st.FMACH = 0.01;
    EXPECT_NEAR(ep::cpcor(st, 2.0), 1.999975, 1e-6);
    st.FMACH = 0.0;
    EXPECT_THROW(ep::cpcor(st, 0.5), ep::DivisionByZero);
    st.FMACH = 0.5;
    EXPECT_THROW(ep::cpcor(st, 1.0 + 5.0 / 0.25 + 1.0), ep::DomainError);
}
