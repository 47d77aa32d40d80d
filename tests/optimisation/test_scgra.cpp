#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/errors.h"
#include "common/dense_solver.h"
#include "common/language.h"
#include "optimisation/scgra.h"
#include "support/log_capture.h"
#include "support/ulp_distance.h"

using namespace halvane::scgra;

namespace {

// Double integrator: ẋ₁ = x₂, ẋ₂ = u₁, f = u₁², a second control held at zero by S = u₂,
// ψ = x(1) − (1, 0). The parameter-free form (p = 0) of the smallest complete problem.
class DoubleIntegrator : public Scgra {
public:
    explicit DoubleIntegrator(int N = 10, const Settings& s = {}, const ProblemData& own = {"DoubleIntegrator", {}})
        : Scgra({2, 2, 0, 1, 2, N}, s, own) {}
    double f(double, VecIn, VecIn u, VecIn) const override { return u[0] * u[0]; }
    void fx(double, VecIn, VecIn, VecIn, VecOut o) const override { o.setZero(); }
    void fu(double, VecIn, VecIn u, VecIn, VecOut o) const override { o << 2.0 * u[0], 0.0; }
    void fpi(double, VecIn, VecIn, VecIn, VecOut) const override {}
    double g(VecIn, VecIn) const override { return 0.0; }
    void gx(VecIn, VecIn, VecOut o) const override { o.setZero(); }
    void gpi(VecIn, VecIn, VecOut) const override {}
    void Phi(double, VecIn x, VecIn u, VecIn, VecOut o) const override { o << x[1], u[0]; }
    void Phix(double, VecIn, VecIn, VecIn, MatOut o) const override { o << 0, 1, 0, 0; }
    void Phiu(double, VecIn, VecIn, VecIn, MatOut o) const override { o << 0, 0, 1, 0; }
    void Phipi(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void S(double, VecIn, VecIn u, VecIn, VecOut o) const override { o << u[1]; }
    void Sx(double, VecIn, VecIn, VecIn, MatOut o) const override { o.setZero(); }
    void Su(double, VecIn, VecIn, VecIn, MatOut o) const override { o << 0, 1; }
    void Spi(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void Psi(VecIn x, VecIn, VecOut o) const override { o << x[0] - 1.0, x[1]; }
    void Psix(VecIn, VecIn, MatOut o) const override { o.setIdentity(); }
    void Psipi(VecIn, VecIn, MatOut) const override {}
};

// Sizes only: every problem function is a constant.
class Sized : public Scgra {
public:
    Sized(const Sizes& s, const Settings& st = {}, const ProblemData& own = {"Sized", {}}) : Scgra(s, st, own) {}
    double f(double, VecIn, VecIn, VecIn) const override { return 0; }
    void fx(double, VecIn, VecIn, VecIn, VecOut) const override {}
    void fu(double, VecIn, VecIn, VecIn, VecOut) const override {}
    void fpi(double, VecIn, VecIn, VecIn, VecOut) const override {}
    double g(VecIn, VecIn) const override { return 0; }
    void gx(VecIn, VecIn, VecOut) const override {}
    void gpi(VecIn, VecIn, VecOut) const override {}
    void Phi(double, VecIn, VecIn, VecIn, VecOut) const override {}
    void Phix(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void Phiu(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void Phipi(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void S(double, VecIn, VecIn, VecIn, VecOut) const override {}
    void Sx(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void Su(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void Spi(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void Psi(VecIn, VecIn, VecOut) const override {}
    void Psix(VecIn, VecIn, MatOut) const override {}
    void Psipi(VecIn, VecIn, MatOut) const override {}
};

template <class E, class F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

Vec powers(const Vec& tau, int power) { return tau.array().pow(power).matrix(); }

}  // namespace

TEST(ScgraSetup, SizesSettingsAndGrid) {
    const std::string sizes_msg = "n, m, k, q は 1 以上、p は 0 以上である必要があります";
    const std::string grid_msg = "分割数 N は 2 以上である必要があります";
    struct Row {
        Sizes s;
        std::string message;
    };
    for (const Row& r : {Row{{1, 1, 0, 0, 1, 5}, sizes_msg}, Row{{1, 1, 0, 1, 0, 5}, sizes_msg},
                         Row{{1, 1, -1, 1, 1, 5}, sizes_msg}, Row{{0, 1, 0, 1, 1, 1}, sizes_msg},
                         Row{{1, 1, 0, 1, 1, 1}, grid_msg}})
        EXPECT_EQ(message_of<halvane::InvalidValue>([&] { Sized{r.s}; }), r.message);

    const Sized smallest({1, 1, 0, 1, 1, 2});
    EXPECT_EQ(smallest.C_hat.size(), 0);
    EXPECT_EQ(smallest.tau.size(), 3);
    EXPECT_EXACT(smallest.tau[0], 0.0);
    EXPECT_EXACT(smallest.tau[2], 1.0);
    EXPECT_DOUBLE_EQ(smallest.dt, 0.5);
    EXPECT_DOUBLE_EQ(smallest.e1_rest, 1e-9);
    EXPECT_FALSE(smallest.has_point());
    EXPECT_EQ(smallest.gen_file_name(), "iter_000.npz");
    EXPECT_EXACT(Sized({1, 1, 0, 1, 1, 7}, Settings{.e1_rest = 0.0}).e1_rest, 0.0);
    const Sized fine({3, 1, 1, 1, 1, 49});
    EXPECT_EXACT(fine.tau[49], 1.0);
    EXPECT_EXACT(fine.tau[7], 7 * (1.0 / 49));
    EXPECT_EQ(fine.A_hat.rows(), 3);
    EXPECT_EQ(fine.A_hat.cols(), 50);
    EXPECT_TRUE(fine.A_hat.isZero(0));
}

TEST(ScgraSetup, ReservedNamesAreRefusedInOrder) {
    const std::string msg = message_of<NameClash>(
        [] { Sized({1, 1, 0, 1, 1, 4}, {}, {"Glider", {"span", "S", "mass", "rho"}}); });
    EXPECT_EQ(msg, "Glider が SCGRA の予約名をインスタンス属性で上書きしています: rho, S。別名に変更してください。");
    EXPECT_NO_THROW(Sized({1, 1, 0, 1, 1, 4}, {}, {"Glider", {"span", "rho_air", "wing_area"}}));
    // The size check runs first.
    EXPECT_THROW(Sized({1, 1, 0, 1, 1, 1}, {}, {"Glider", {"rho"}}), halvane::InvalidValue);
}

TEST(ScgraSetup, InitialGuessShapesAndCopies) {
    DoubleIntegrator s(50);
    struct Row {
        Mat x, u;
        Vec pi;
        std::string message;
    };
    const Mat x_ok = Mat::Zero(2, 51), u_ok = Mat::Zero(2, 51);
    for (const Row& r : {Row{Mat::Zero(1, 51), u_ok, Vec(), "x_est の形状は (2, 51) である必要があります: (1, 51)"},
                         Row{x_ok, Mat::Zero(2, 50), Vec(), "u_est の形状は (2, 51) である必要があります: (2, 50)"},
                         Row{x_ok, u_ok, Vec::Zero(1), "pi_est の形状は (0,) である必要があります: (1,)"}}) {
        EXPECT_EQ(message_of<halvane::InvalidValue>([&] { s.set_initial_guess(r.x, r.u, r.pi); }), r.message);
        EXPECT_FALSE(s.has_point());
    }
    Mat x = Mat::Constant(2, 51, 0.25);
    s.set_initial_guess(x, u_ok, Vec());
    x(0, 0) = 9.0;
    EXPECT_EXACT(s.x(0, 0), 0.25);
    // A failing guess leaves the stored point; a good one replaces only the point.
    s.iter_cnt = 7;
    EXPECT_THROW(s.set_initial_guess(Mat::Zero(2, 3), u_ok, Vec()), halvane::InvalidValue);
    EXPECT_EXACT(s.x(1, 3), 0.25);
    s.SetInitialGuess(Mat::Ones(2, 51), u_ok, Vec());
    EXPECT_EXACT(s.x(1, 3), 1.0);
    EXPECT_EQ(s.iter_cnt, 7);
    EXPECT_EQ(s.gen_file_name(), "iter_007.npz");
    s.iter_cnt = 1234;
    EXPECT_EQ(s.gen_file_name(), "iter_1234.npz");
    s.Init();
    EXPECT_EQ(s.iter_cnt, 0);
    EXPECT_EXACT(s.x(1, 3), 1.0);
    // Calc runs solve: the same problem from the same guess ends alike.
    DoubleIntegrator solved, calculated;
    for (DoubleIntegrator* d : {&solved, &calculated}) d->SetInitialGuess(Mat::Zero(2, 11), Mat::Zero(2, 11), Vec());
    ASSERT_TRUE(solved.solve());
    ASSERT_TRUE(calculated.Calc());
    EXPECT_GT(calculated.iter_cnt, 0);
    EXPECT_EQ(calculated.iter_cnt, solved.iter_cnt);
    EXPECT_NEAR(calculated.eval_func(), solved.eval_func(), 1e-12);
}

TEST(ScgraSetup, HamiltonianAndAdmissibility) {
    const DoubleIntegrator s;
    const Vec x = (Vec(2) << 0.3, -0.7).finished(), u = (Vec(2) << 1.5, 0.2).finished(), pi;
    const Vec lam = (Vec(2) << 2.0, -3.0).finished(), rho = (Vec(1) << 0.5).finished();
    // H = u₁² − λ₁x₂ − λ₂u₁ + ρu₂.
    EXPECT_DOUBLE_EQ(s.H(0.4, x, u, pi, lam, rho), 2.25 + 1.4 + 4.5 + 0.1);
    // Derivatives agree with central differences of H.
    const double h = 1e-6;
    for (int i = 0; i < 2; ++i) {
        Vec dx = Vec::Zero(2);
        dx[i] = h;
        EXPECT_NEAR(s.Hx(0.4, x, u, pi, lam, rho)[i],
                    (s.H(0.4, x + dx, u, pi, lam, rho) - s.H(0.4, x - dx, u, pi, lam, rho)) / (2 * h), 1e-8);
        EXPECT_NEAR(s.Hu(0.4, x, u, pi, lam, rho)[i],
                    (s.H(0.4, x, u + dx, pi, lam, rho) - s.H(0.4, x, u - dx, pi, lam, rho)) / (2 * h), 1e-8);
    }
    EXPECT_EQ(s.Hpi(0.4, x, u, pi, lam, rho).size(), 0);

    const Mat X = Mat::Zero(2, 11), U = Mat::Zero(2, 11);
    EXPECT_TRUE(s.is_admissible(X, U, Vec()));
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Mat Xb = X;
        Xb(1, 4) = bad;
        Mat Ub = U;
        Ub(0, 10) = bad;
        EXPECT_FALSE(s.is_admissible(Xb, U, Vec()));
        EXPECT_FALSE(s.is_admissible(X, Ub, Vec()));
        EXPECT_FALSE(s.is_admissible(X, U, Vec::Constant(1, bad)));
    }
}

TEST(ScgraGrid, CumintAndQuadAreExactForQuadratics) {
    for (const int N : {2, 3, 4, 5, 12}) {
        const Sized s({1, 1, 0, 1, 1, N});
        Mat F(3, N + 1);
        F.row(0) = Vec::Constant(N + 1, 2.5).transpose();
        F.row(1) = s.tau.transpose();
        F.row(2) = powers(s.tau, 2).transpose();
        const Mat I = s.cumint(F);
        EXPECT_TRUE(I.col(0).isZero(0));
        for (int j = 0; j <= N; ++j) {
            const double t = s.tau[j];
            EXPECT_NEAR(I(0, j), 2.5 * t, 1e-14);
            EXPECT_NEAR(I(1, j), t * t / 2.0, 1e-14);
            EXPECT_NEAR(I(2, j), t * t * t / 3.0, 1e-14);
        }
        const Vec Q = s.quad(F);
        EXPECT_NEAR(Q[0], 2.5, 1e-14);
        EXPECT_NEAR(s.quad(Vec(Vec::Ones(N + 1))), 1.0, 1e-14) << N;
    }
    // N = 2 is Simpson's rule; a cubic is off by 1/625 at N = 5.
    const Sized two({1, 1, 0, 1, 1, 2});
    const Vec F = (Vec(3) << 0.7, -1.3, 4.1).finished();
    EXPECT_NEAR(two.quad(F), 0.5 / 3.0 * (0.7 + 4 * -1.3 + 4.1), 1e-15);
    const Sized five({1, 1, 0, 1, 1, 5});
    const Mat I3 = five.cumint(Mat(powers(five.tau, 3).transpose()));
    EXPECT_NEAR((I3.row(0).transpose() - powers(five.tau, 4) / 4.0).cwiseAbs().maxCoeff(), 1.0 / 625.0, 1e-15);
}

TEST(ScgraGrid, FiniteDiffInterpAndRk4) {
    const Sized s({1, 1, 0, 1, 1, 6});
    // 3 − 2τ + 5τ² has the derivative −2 + 10τ at every node, ends included.
    const Mat f = (Vec::Constant(7, 3.0) - 2.0 * s.tau + 5.0 * powers(s.tau, 2)).transpose();
    const Mat d = Scgra::finite_diff(f, s.dt);
    ASSERT_EQ(d.rows(), 1);
    for (int j = 0; j <= 6; ++j) EXPECT_NEAR(d(0, j), -2.0 + 10.0 * s.tau[j], 1e-12);

    Mat g(2, 7);
    g.row(0) = s.tau.transpose();
    g.row(1) = powers(s.tau, 2).transpose();
    struct Row {
        double t;
        Vec expected;
    };
    const double mid = s.tau[2] + s.dt / 2;
    for (const Row& r : {Row{0.0, g.col(0)}, Row{1.0, g.col(6)}, Row{-0.5, g.col(0)}, Row{1.5, g.col(6)},
                         Row{mid, 0.5 * (g.col(2) + g.col(3))}}) {
        const Vec v = s.interp(r.t, g);
        EXPECT_NEAR((v - r.expected).cwiseAbs().maxCoeff(), 0.0, 1e-15) << r.t;
    }

    const Vec one = Vec::Ones(1);
    int calls = 0;
    const Vec y = Scgra::rk4([&](double, const Vec& v) { ++calls; return v; }, 1.0, 0.0, one);
    EXPECT_DOUBLE_EQ(y[0], 1.0 + 1.0 + 0.5 + 1.0 / 6.0 + 1.0 / 24.0);
    EXPECT_EQ(calls, 4);
}

TEST(ScgraArchive, NumpyReadsTheIterationArchive) {
    DoubleIntegrator s(4);
    Mat x(2, 5), u(2, 5), lam(2, 5), rho(1, 5);
    for (int j = 0; j < 5; ++j) {
        x.col(j) << j, 10 + j;
        u.col(j) << 0.5 * j, -j;
        lam.col(j) << 1e-3 * j, 1e3 * j;
        rho(0, j) = -0.25 * j;
    }
    s.set_initial_guess(x, u, Vec());
    EXPECT_THROW(s.save("never.npz"), halvane::InvalidValue);  // no multipliers yet
    s.lam = lam;
    s.rho = rho;
    s.mu = (Vec(2) << 3.5, -4.5).finished();
    s.iter_cnt = 12;
    const auto dir = std::filesystem::temp_directory_path() / ("scgra_npz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    s.save(dir / "iter_012");
    const auto file = dir / "iter_012.npz";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The interpreter on the path, else the system's (the one the install script gives numpy).
    std::string python;
    for (const char* candidate : {"python3", "/usr/bin/python3"})
        if (std::system((std::string(candidate) + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0) {
            python = candidate;
            break;
        }
    if (python.empty()) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    const auto script = dir / "check.py";
    std::ofstream(script) << "import numpy as np, sys, zipfile\n"
                             "z = np.load(sys.argv[1])\n"
                             "assert list(z.keys()) == ['x', 'u', 'pi', 'lam', 'mu', 'rho', 'iter'], z.keys()\n"
                             "assert all(i.compress_type == 0 for i in zipfile.ZipFile(sys.argv[1]).infolist())\n"
                             "j = np.arange(5.0)\n"
                             "assert (z['x'] == np.vstack([j, 10 + j])).all()\n"
                             "assert (z['u'] == np.vstack([0.5 * j, -j])).all()\n"
                             "assert (z['lam'] == np.vstack([1e-3 * j, 1e3 * j])).all()\n"
                             "assert (z['rho'] == -0.25 * j[None, :]).all() and z['rho'].shape == (1, 5)\n"
                             "assert z['pi'].shape == (0,) and z['pi'].dtype == np.float64\n"
                             "assert (z['mu'] == [3.5, -4.5]).all()\n"
                             "assert z['iter'].shape == () and z['iter'].dtype == np.int64 and z['iter'] == 12\n";
    const std::string cmd = python + " '" + script.string() + "' '" + file.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::filesystem::remove_all(dir);
}

namespace {

// The optimum of the double integrator and its multipliers: u₁ = 6 − 12τ, λ = (24, 12 − 24τ),
// μ = (−24, 12), ρ = 0, I = 12.
struct Optimum {
    Mat x, u, lam, rho;
    Vec mu;
};
Optimum double_integrator_optimum(const Scgra& s) {
    const Eigen::ArrayXd t = s.tau.array();
    Optimum o;
    o.x.resize(2, s.N + 1);
    o.x.row(0) = (3.0 * t.square() - 2.0 * t.cube()).matrix().transpose();
    o.x.row(1) = (6.0 * t - 6.0 * t.square()).matrix().transpose();
    o.u = Mat::Zero(2, s.N + 1);
    o.u.row(0) = (6.0 - 12.0 * t).matrix().transpose();
    o.lam.resize(2, s.N + 1);
    o.lam.row(0).setConstant(24.0);
    o.lam.row(1) = (12.0 - 24.0 * t).matrix().transpose();
    o.rho = Mat::Zero(1, s.N + 1);
    o.mu = (Vec(2) << -24.0, 12.0).finished();
    return o;
}

}  // namespace

TEST(ScgraMeasures, OptimumOfTheDoubleIntegrator) {
    for (const int N : {2, 7, 20}) {
        DoubleIntegrator s(N);
        const Optimum o = double_integrator_optimum(s);
        EXPECT_TRUE(s.state_defect(o.x, o.u, Vec()).col(0).isZero(0));
        EXPECT_NEAR(s.con_err(o.x, o.u, Vec()), 0.0, 1e-28) << N;
        EXPECT_NEAR(s.eval_func(o.x, o.u, Vec()), 12.0, 1e-12) << N;
        const auto terms = s.opt_err_terms(o.x, o.u, Vec(), o.lam, o.mu, o.rho);
        for (const double t : terms) EXPECT_NEAR(t, 0.0, 1e-24) << N;
        EXPECT_EXACT(terms[2], 0.0);  // no parameters
        // With zero multipliers J is I; with the optimal ones the defects vanish and J is I again.
        EXPECT_EXACT(s.aug_eval_func(o.x, o.u, Vec(), Mat::Zero(2, N + 1), Vec::Zero(2), Mat::Zero(1, N + 1)),
                  s.eval_func(o.x, o.u, Vec()));
        EXPECT_NEAR(s.aug_eval_func(o.x, o.u, Vec(), o.lam, o.mu, o.rho), 12.0, 1e-11);
    }
}

TEST(ScgraMeasures, ErrorsMeasureEachViolation) {
    DoubleIntegrator s(10);
    const Optimum o = double_integrator_optimum(s);
    Mat u = o.u;
    u.row(1).setConstant(0.5);  // S = 0.5 everywhere: ∫S² = 0.25
    EXPECT_NEAR(s.con_err(o.x, u, Vec()), 0.25, 1e-14);
    // The current point is used when no trajectory is passed.
    s.set_initial_guess(o.x, u, Vec());
    EXPECT_NEAR(s.con_err(), 0.25, 1e-14);
    EXPECT_NEAR(s.eval_func(), 12.0, 1e-12);
    // λ₁ + 0.1: the adjoint defect of λ₂ grows as 0.1τ (term 1 = 0.01/3) and λ₁(1) misses by 0.1.
    Mat lam = o.lam;
    lam.row(0).array() += 0.1;
    const auto terms = s.opt_err_terms(o.x, o.u, Vec(), lam, o.mu, o.rho);
    EXPECT_NEAR(terms[0], 0.01 / 3.0, 1e-14);
    EXPECT_NEAR(terms[1], 0.0, 1e-24);
    EXPECT_NEAR(terms[3], 0.01, 1e-12);
    // λ₂ + 0.2: H_u₁ = −0.2 everywhere and λ₂(1) misses by 0.2; the adjoint defect stays zero.
    lam = o.lam;
    lam.row(1).array() += 0.2;
    const auto t2 = s.opt_err_terms(o.x, o.u, Vec(), lam, o.mu, o.rho);
    EXPECT_NEAR(t2[0], 0.0, 1e-24);
    EXPECT_NEAR(t2[1], 0.04, 1e-12);
    EXPECT_NEAR(t2[3], 0.04, 1e-12);
    EXPECT_NEAR(s.opt_err(o.x, o.u, Vec(), lam, o.mu, o.rho), 0.08, 1e-12);
}

TEST(ScgraMeasures, NonFinitePointsGiveBig) {
    DoubleIntegrator s(6);
    const Optimum o = double_integrator_optimum(s);
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        Mat u = o.u;
        u(0, 3) = bad;
        EXPECT_EXACT(s.con_err(o.x, u, Vec()), BIG);
        EXPECT_EXACT(s.aug_eval_func(o.x, u, Vec(), o.lam, o.mu, o.rho), BIG);
        EXPECT_FALSE(std::isfinite(s.eval_func(o.x, u, Vec())));
        Mat lam = o.lam;
        lam(1, 2) = bad;
        EXPECT_EXACT(s.opt_err_terms(o.x, o.u, Vec(), lam, o.mu, o.rho), (std::array<double, 4>{BIG, 0.0, 0.0, 0.0}));
        EXPECT_EXACT(s.opt_err(o.x, o.u, Vec(), lam, o.mu, o.rho), BIG);
    }
}

TEST(ScgraBoundaryValue, GradientAtTheOptimumGivesItsMultipliers) {
    DoubleIntegrator s(20);
    const Optimum o = double_integrator_optimum(s);
    s.set_initial_guess(o.x, o.u, Vec());
    const auto c = s.solve_ltpbvp(1, 0);
    EXPECT_TRUE(c.A.col(0).isZero(0));
    EXPECT_EQ(c.C.size(), 0);
    EXPECT_LT(c.A.cwiseAbs().maxCoeff(), 1e-10);
    EXPECT_LT(c.B.cwiseAbs().maxCoeff(), 1e-10);
    EXPECT_LT((c.lam - o.lam).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((c.mu - o.mu).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT(c.rho.cwiseAbs().maxCoeff(), 1e-10);
    // Away from the optimum the gradient direction is B = −H_uᵀ with its own multipliers.
    Mat u = o.u;
    u.row(0).array() += 0.3;
    Mat x(2, 21);
    x.row(1) = s.cumint(Mat(u.row(0))).row(0);
    x.row(0) = s.cumint(Mat(x.row(1))).row(0);
    s.set_initial_guess(x, u, Vec());
    const auto d = s.solve_ltpbvp(1, 0);
    for (int j = 0; j <= 20; ++j) {
        EXPECT_NEAR(d.B(0, j), -(2.0 * u(0, j) - d.lam(1, j)), 1e-10);
        EXPECT_NEAR(d.B(1, j), -d.rho(0, j), 1e-12);
    }
    // The transversality condition λ(1) = −Ψxᵀμ − gx holds (gx = 0).
    EXPECT_LT((d.lam.col(20) + d.mu).cwiseAbs().maxCoeff(), 1e-10);
}

TEST(ScgraBoundaryValue, RestorationCorrectsTheConstraints) {
    DoubleIntegrator s(20);
    const Optimum o = double_integrator_optimum(s);
    // A feasible point needs no correction.
    s.set_initial_guess(o.x, o.u, Vec());
    const auto none = s.solve_ltpbvp(0, 1);
    for (const Mat* a : {&none.A, &none.B, &none.lam, &none.rho}) EXPECT_LT(a->cwiseAbs().maxCoeff(), 1e-11);
    EXPECT_LT(none.mu.cwiseAbs().maxCoeff(), 1e-11);

    // A point off every constraint: the problem is linear, so one correction restores it to the
    // accuracy of the grid integration, and λ(1) = −μ with no objective term.
    Mat x = o.x, u = o.u;
    x.row(0).array() += 0.2 * s.tau.transpose().array();
    u.row(1).setConstant(0.3);
    s.set_initial_guess(x, u, Vec());
    const double before = s.con_err();
    const auto c = s.solve_ltpbvp(0, 1);
    EXPECT_TRUE(c.A.col(0).isZero(0));
    EXPECT_LT((c.lam.col(20) + c.mu).cwiseAbs().maxCoeff(), 1e-10);
    EXPECT_LT(s.con_err(x + c.A, u + c.B, Vec()), 1e-6 * before);
}

namespace {

// Su with a zero row: the KKT system at every time is singular.
class FreeSecondControl : public DoubleIntegrator {
public:
    FreeSecondControl() : DoubleIntegrator(4) {}
    void Su(double, VecIn, VecIn, VecIn, MatOut o) const override { o.setZero(); }
};

}  // namespace

TEST(ScgraBoundaryValue, SingularKktSystemIsAnError) {
    FreeSecondControl s;
    s.set_initial_guess(Mat::Zero(2, 5), Mat::Zero(2, 5), Vec());
    EXPECT_THROW(s.solve_ltpbvp(1, 0), halvane::SingularSystem);
}

namespace {

// ẋ = u₁, minimise ∫(x² + u₁²) from x(0) = 1 to x(1) = 0 (u₂ held at zero by S); I* = coth 1.
class Regulator : public Scgra {
public:
    explicit Regulator(int N, const Settings& s = Settings{.e2 = 1e-5, .verbose = false})
        : Scgra({1, 2, 0, 1, 1, N}, s) {}
    double f(double, VecIn x, VecIn u, VecIn) const override { return x[0] * x[0] + u[0] * u[0]; }
    void fx(double, VecIn x, VecIn, VecIn, VecOut o) const override { o << 2.0 * x[0]; }
    void fu(double, VecIn, VecIn u, VecIn, VecOut o) const override { o << 2.0 * u[0], 0.0; }
    void fpi(double, VecIn, VecIn, VecIn, VecOut) const override {}
    double g(VecIn, VecIn) const override { return 0.0; }
    void gx(VecIn, VecIn, VecOut o) const override { o.setZero(); }
    void gpi(VecIn, VecIn, VecOut) const override {}
    void Phi(double, VecIn, VecIn u, VecIn, VecOut o) const override { o << u[0]; }
    void Phix(double, VecIn, VecIn, VecIn, MatOut o) const override { o.setZero(); }
    void Phiu(double, VecIn, VecIn, VecIn, MatOut o) const override { o << 1, 0; }
    void Phipi(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void S(double, VecIn, VecIn u, VecIn, VecOut o) const override { o << u[1]; }
    void Sx(double, VecIn, VecIn, VecIn, MatOut o) const override { o.setZero(); }
    void Su(double, VecIn, VecIn, VecIn, MatOut o) const override { o << 0, 1; }
    void Spi(double, VecIn, VecIn, VecIn, MatOut) const override {}
    void Psi(VecIn x, VecIn, VecOut o) const override { o << x[0]; }
    void Psix(VecIn, VecIn, MatOut o) const override { o << 1; }
    void Psipi(VecIn, VecIn, MatOut) const override {}
};

// Solves the regulator from the straight-line guess x = 1 - τ, u₁ = -1.
void solve_from_line(Regulator& s) {
    const auto N = s.tau.size() - 1;
    Mat x(1, N + 1);
    x.row(0) = (1.0 - s.tau.array()).matrix().transpose();
    Mat u = Mat::Zero(2, N + 1);
    u.row(0).setConstant(-1.0);
    s.set_initial_guess(x, u, Vec());
    s.solve();
}

}  // namespace

TEST(ScgraSolve, DoubleIntegratorReachesTheClosedForm) {
    DoubleIntegrator s(20, Settings{.e2 = 1e-8, .verbose = false});
    EXPECT_EQ(message_of<halvane::Error>([&] { s.solve(); }), "set_initial_guess() を先に呼んでください");
    s.set_initial_guess(Mat::Zero(2, 21), Mat::Zero(2, 21), Vec());
    std::vector<Scgra::Progress> seen;
    s.on_progress = [&](const Scgra::Progress& p) { seen.push_back(p); };
    ASSERT_TRUE(s.solve());
    const Optimum o = double_integrator_optimum(s);
    EXPECT_NEAR(s.eval_func(), 12.0, 1e-6);
    EXPECT_LT((s.u.row(0) - o.u.row(0)).cwiseAbs().maxCoeff(), 1e-3);
    EXPECT_LT(s.u.row(1).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_LT((s.lam_g - o.lam).cwiseAbs().maxCoeff(), 1e-2);
    EXPECT_LT((s.mu_g - o.mu).cwiseAbs().maxCoeff(), 1e-2);
    EXPECT_LE(s.con_err(), s.e1);
    // One history entry per accepted cycle plus the start; progress per accepted cycle.
    ASSERT_EQ(s.history.size(), static_cast<size_t>(s.iter_cnt) + 1);
    EXPECT_TRUE(std::isnan(s.history[0].Q));
    ASSERT_EQ(seen.size(), static_cast<size_t>(s.iter_cnt));
    EXPECT_EQ(seen.back().iteration, s.iter_cnt);
    EXPECT_EQ(seen.back().limit, 100);
    EXPECT_DOUBLE_EQ(seen.back().I, s.history.back().I);
}

// On 20 intervals the regulator from the straight line meets both tolerances after two cycles,
// where the grid's J follows the third gradient at a fifth of the promised rate (the grid's own
// optimum lies 3e-5 from coth 1). That is convergence at the point reached, not a grid too coarse
// for the path, and no further cycle moves it.
TEST(ScgraSolve, PointThatMeetsTheTolerancesAtTheGridsFloorHasConverged) {
    Regulator s(20);
    solve_from_line(s);
    EXPECT_TRUE(s.convergence.converged()) << s.convergence.message();
    EXPECT_EQ(s.iter_cnt, 2);
    EXPECT_LE(s.con_err(), s.e1);
    EXPECT_NEAR(s.eval_func(), 1.0 / std::tanh(1.0), 1e-4);
    ASSERT_EQ(s.history.size(), 3u);
    EXPECT_DOUBLE_EQ(s.eval_func(), s.history.back().I);  // the point of the last accepted cycle
}

// Asked for an optimality error below the grid's floor (about 1.5e-6 for the regulator on 20
// intervals), the cycles after the second raise I by some 1e-10 each, restoration noise within
// the tolerance of I, and are kept. They are no progress: the run stops at the third such cycle in
// a row and says that the cycles no longer lower the objective, not that it ran to the iteration
// limit.
TEST(ScgraSolve, CyclesThatDoNotLowerIStopTheRun) {
    Regulator s(20, Settings{.e2 = 1e-12, .max_iter = 30, .verbose = false});
    solve_from_line(s);
    EXPECT_EQ(s.convergence.state(), halvane::ConvergenceState::not_converged);
    EXPECT_LT(s.iter_cnt, 10);
    const std::string why = halvane::english_form(s.convergence.message());
    EXPECT_NE(why.find("(the cycles no longer lower the objective)"), std::string::npos) << why;
    EXPECT_EQ(why.find("iteration limit"), std::string::npos) << why;
    ASSERT_EQ(s.history.size(), static_cast<size_t>(s.iter_cnt) + 1);
    double lowest = HUGE_VAL;
    for (const HistoryRecord& h : s.history) lowest = std::min(lowest, h.I);
    EXPECT_LT(s.eval_func() - lowest, 1e-9);
    EXPECT_NEAR(s.eval_func(), 1.0 / std::tanh(1.0), 1e-4);
}

namespace {

// The regulator measured from a datum far above its cost: I = D + ∫(x² + u₁²), the same optimum.
class RegulatorFromDatum : public Regulator {
public:
    RegulatorFromDatum(int N, double datum, const Settings& s) : Regulator(N, s), datum(datum) {}
    double g(VecIn, VecIn) const override { return datum; }
    const double datum;
};

}  // namespace

// A kept cycle counts toward the stall only when it raises I past its rounding without halving the
// lowest Q of the cycles before it. Below the regulator's floor of Q (about 1.5e-6 on 20 intervals)
// the third cycle raises I by restoration noise while Q falls from 3e-5 to 1.6e-6, and goes on; the
// run stops as stalled, not converged, at the third of the unhalved raises that follow. Measured
// from a datum of 1e8 the regulator's gains after its second cycle on 80 intervals lie within an
// ulp of I while Q still falls from 2e-8 to below e2: holding I is progress, and the run converges
// to coth 1.
TEST(ScgraSolve, KeptCyclesStallWhenTheyRaiseIWithoutHalvingQ) {
    const auto raised = [](const HistoryRecord& before, const HistoryRecord& after) {
        return after.I - before.I > 1e-14 * std::abs(before.I);
    };
    {
        Regulator s(20, Settings{.e2 = 1e-12, .max_iter = 30, .verbose = false});
        solve_from_line(s);
        EXPECT_EQ(s.convergence.state(), halvane::ConvergenceState::not_converged);
        const std::string why = halvane::english_form(s.convergence.message());
        EXPECT_NE(why.find("(the cycles no longer lower the objective)"), std::string::npos) << why;
        ASSERT_EQ(s.history.size(), static_cast<size_t>(s.iter_cnt) + 1);
        // The cycles in order: a raise that halves the lowest Q so far is progress like a fall of I.
        int unhalved_raises = 0, halved_raises = 0;
        double lowest_Q = HUGE_VAL;
        for (size_t i = 1; i < s.history.size(); ++i) {
            const bool up = raised(s.history[i - 1], s.history[i]);
            const bool halved = s.history[i].Q < 0.5 * lowest_Q;
            halved_raises += up && halved;
            unhalved_raises = up && !halved ? unhalved_raises + 1 : 0;
            if (!up || halved) lowest_Q = std::min(lowest_Q, s.history[i].Q);
            EXPECT_TRUE(unhalved_raises < 3 || i + 1 == s.history.size()) << i;
        }
        EXPECT_EQ(unhalved_raises, 3);
        EXPECT_GE(halved_raises, 1);
        EXPECT_GT(s.history.back().Q, 0.5 * lowest_Q);
    }
    {
        RegulatorFromDatum s(80, 1e8, Settings{.e2 = 1e-8, .max_iter = 30, .verbose = false});
        solve_from_line(s);
        EXPECT_TRUE(s.convergence.converged()) << s.convergence.message();
        ASSERT_EQ(s.history.size(), static_cast<size_t>(s.iter_cnt) + 1);
        int held = 0, longest_held = 0;
        for (size_t i = 1; i < s.history.size(); ++i) {
            held = halvane::testing::ulp_distance(s.history[i - 1].I, s.history[i].I) <= 2 ? held + 1 : 0;
            longest_held = std::max(longest_held, held);
        }
        EXPECT_GE(longest_held, 3);
        EXPECT_LE(s.history.back().Q, s.e2);
        EXPECT_LE(s.con_err(), s.e1);
        EXPECT_NEAR(s.eval_func() - s.datum, 1.0 / std::tanh(1.0), 1e-4);
    }
}

// Restarted at the point where the regulator on 20 intervals converged from the straight line (its
// grid's optimum, 3e-5 from coth 1, Q at the grid's floor of about 1.5e-6), a run needs no cycle:
// the point meets both tolerances and the grid's J follows the gradient from it at less than half
// the promised rate. It has converged at iteration 0, its record closed with the start's own P, and
// the point stays. Asked for a Q below that floor, the same start is not converged and says why.
TEST(ScgraSolve, StartThatMeetsTheTolerancesHasConvergedWithoutACycle) {
    Regulator optimum(20);
    solve_from_line(optimum);
    ASSERT_TRUE(optimum.convergence.converged()) << optimum.convergence.message();
    {
        Regulator s(20);
        s.set_initial_guess(optimum.x, optimum.u, Vec());
        EXPECT_TRUE(s.solve()) << s.convergence.message();
        EXPECT_EQ(s.convergence.message(), "");
        EXPECT_EQ(s.iter_cnt, 0);
        ASSERT_EQ(s.history.size(), 1u);
        ASSERT_EQ(s.convergence.residuals().size(), 1u);
        EXPECT_DOUBLE_EQ(s.convergence.last_residual(), s.con_err());
        EXPECT_LE(s.convergence.last_residual(), s.e1);
        EXPECT_LT((s.x - optimum.x).cwiseAbs().maxCoeff(), 1e-6);
        EXPECT_NEAR(s.eval_func(), 1.0 / std::tanh(1.0), 1e-4);
    }
    {
        Regulator s(20, Settings{.e2 = 1e-12, .max_iter = 30, .verbose = false});
        s.set_initial_guess(optimum.x, optimum.u, Vec());
        EXPECT_FALSE(s.solve());
        EXPECT_EQ(s.convergence.state(), halvane::ConvergenceState::not_converged);
        const std::string why = halvane::english_form(s.convergence.message());
        EXPECT_NE(why.find("the optimality error Q = "), std::string::npos) << why;
    }
}

// A verbose run without a log sink reports its cycles to the model log; nothing reaches the console.
TEST(ScgraSolve, VerboseRunLogsToTheModelLogNotTheConsole) {
    DoubleIntegrator s(10);
    ASSERT_TRUE(s.verbose);
    s.set_initial_guess(Mat::Zero(2, 11), Mat::Zero(2, 11), Vec());
    halvane::testing::LogCapture log;
    ::testing::internal::CaptureStdout();
    s.solve();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(log.take().find("[scgra] "), std::string::npos);
}

// The discrete optimum approaches the continuous one as the grid is refined.
TEST(ScgraSolve, RegulatorConvergesToCothOneUnderRefinement) {
    const double exact = 1.0 / std::tanh(1.0);
    double previous = HUGE_VAL;
    for (const int N : {20, 40, 80}) {
        Regulator s(N);
        solve_from_line(s);
        EXPECT_LE(s.con_err(), s.e1);
        const double error = std::abs(s.eval_func() - exact);
        EXPECT_LT(error, 1e-4) << N;
        EXPECT_LT(error, previous) << N;
        previous = error;
    }
}

TEST(ScgraSolve, LogLinesStopTestAndIterationLimit) {
    DoubleIntegrator s(8, Settings{.max_iter = 0});
    std::vector<std::string> lines;
    s.log_sink = [&](const std::string& l) { lines.push_back(l); };
    s.set_initial_guess(Mat::Zero(2, 9), Mat::Zero(2, 9), Vec());
    EXPECT_FALSE(s.solve());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "iter              I           P           Q     alpha  pi");
    EXPECT_EQ(lines[1].substr(0, 5), "   0 ");
    EXPECT_EQ(lines[1].size(), 4 + 1 + 14 + 1 + 11 + 1 + 11 + 1 + 9 + 2 + 2u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 25), "          -         -  []");
    EXPECT_EQ(lines[2].rfind("収束していません (P=", 0), 0u);
    EXPECT_NE(lines[2].find(", Q=inf, iter=0)。"), std::string::npos);
    EXPECT_EQ(s.history.size(), 1u);

    DoubleIntegrator stopped(8, Settings{.verbose = false});
    stopped.set_initial_guess(Mat::Zero(2, 9), Mat::Zero(2, 9), Vec());
    int polls = 0;
    stopped.stop_requested = [&] { return ++polls > 1; };
    EXPECT_EQ(message_of<halvane::Cancelled>([&] { stopped.solve(); }), "SCGRAを停止しました");
}

// An oscillator, ẋ₁ = ω x₂, ẋ₂ = −ω x₁ + u₁: the roots ±iω of Φx, which one Runge–Kutta step
// of 1/N amplifies by |R(iy)| = sqrt(1 − y⁶/72 + y⁸/576), y = ω/N, above 1 from y = 2√2 on.
// Once the shots grow by more than 1/ε over the grid the run stops before it moves the point, a
// failure that names the grid and the interval count from which no step amplifies, ⌈ω/2√2⌉,
// in both languages; below that the run goes on.
TEST(ScgraSolve, ShotsThatTheGridCannotHoldStopTheRun) {
    class Oscillator : public DoubleIntegrator {
    public:
        Oscillator(int N, double omega) : DoubleIntegrator(N, Settings{.verbose = false}), omega(omega) {}
        void Phi(double, VecIn x, VecIn u, VecIn, VecOut o) const override {
            o << omega * x[1], -omega * x[0] + u[0];
        }
        void Phix(double, VecIn, VecIn, VecIn, MatOut o) const override { o << 0, omega, -omega, 0; }
        double omega;
    };
    const int N = 8;
    const double limit = 2.0 * std::sqrt(2.0) * N;
    for (const double omega : {0.999 * limit, 1.2 * limit, 3.7 * limit}) {
        Oscillator s(N, omega);
        s.set_initial_guess(Mat::Zero(2, N + 1), Mat::Zero(2, N + 1), Vec());
        const Scgra::ShotStability st = s.shot_stability();
        const double y = omega / N;
        const double growth = std::pow(std::max(1.0, 1.0 - std::pow(y, 6) / 72.0 + std::pow(y, 8) / 576.0), N / 2.0);
        EXPECT_NEAR(st.growth, growth, 1e-12 * growth) << omega;
        const bool holds = growth <= 1.0 / std::numeric_limits<double>::epsilon();
        EXPECT_EQ(st.stable, holds) << omega;
        if (omega > limit) {
            EXPECT_EQ(st.needed_N, static_cast<int>(std::ceil(omega / (2.0 * std::sqrt(2.0))))) << omega;
            EXPECT_NEAR(st.turn, y, 1e-12 * y) << omega;
        }
        if (holds) continue;
        EXPECT_FALSE(s.solve()) << omega;
        EXPECT_EQ(s.convergence.state(), halvane::ConvergenceState::not_converged) << omega;
        EXPECT_EQ(s.iter_cnt, 0) << omega;
        EXPECT_TRUE(s.x.isZero(0)) << omega;
        const std::string why = halvane::english_form(s.convergence.message());
        EXPECT_NE(why.find("the boundary-value shots are unstable"), std::string::npos) << why;
        EXPECT_NE(why.find("N = 8 intervals are too coarse for the path. Raise N to " +
                           std::to_string(st.needed_N) + " or more"),
                  std::string::npos)
            << why;
        EXPECT_FALSE(halvane::contains_japanese(why)) << why;
    }
}

// A shooting matrix without a solution (here two copies of one terminal constraint) ends the run
// as not converged, with the cause and what to change, instead of a bare linear-algebra error.
TEST(ScgraSolve, SingularShootingMatrixStopsTheRun) {
    class TwiceConstrained : public DoubleIntegrator {
    public:
        TwiceConstrained() : DoubleIntegrator(6, Settings{.verbose = false}) {}
        void Psi(VecIn x, VecIn, VecOut o) const override { o << x[0] - 1.0, x[0] - 1.0; }
        void Psix(VecIn, VecIn, MatOut o) const override { o << 1, 0, 1, 0; }
    };
    TwiceConstrained s;
    s.set_initial_guess(Mat::Zero(2, 7), Mat::Zero(2, 7), Vec());
    EXPECT_THROW(s.solve_ltpbvp(0, 1), SingularShots);
    EXPECT_FALSE(s.solve());
    EXPECT_EQ(s.convergence.state(), halvane::ConvergenceState::not_converged);
    const std::string why = halvane::english_form(s.convergence.message());
    EXPECT_NE(why.find("the linear system of the boundary-value problem is singular: with N = 6 intervals"),
              std::string::npos)
        << why;
    EXPECT_FALSE(halvane::contains_japanese(why)) << why;
}

// An optimality measure that is not finite is never convergence: the run says it diverged.
TEST(ScgraSolve, NonFiniteOptimalityErrorIsDiverged) {
    class NanCost : public DoubleIntegrator {
    public:
        NanCost() : DoubleIntegrator(8, Settings{.verbose = false}) {}
        void fu(double, VecIn, VecIn, VecIn, VecOut o) const override { o << std::nan(""), 0.0; }
    };
    NanCost s;
    s.set_initial_guess(Mat::Zero(2, 9), Mat::Zero(2, 9), Vec());
    EXPECT_FALSE(s.solve());
    EXPECT_EQ(s.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_NE(s.convergence.message().find("発散しました"), std::string::npos);
    // With what to change.
    const std::string why = halvane::english_form(s.convergence.message());
    EXPECT_NE(why.find("the optimality error Q is not finite: with N = 8 intervals the boundary-value problem cannot "
                       "be solved. Raise N or change the initial guess"),
              std::string::npos)
        << why;
}

// Captured from the scheme before it was shared (every value printed with
// %.17g): the regulator's solution on 20 intervals, whose boundary-value
// shots step the adjoint with one Runge-Kutta step per interval; the solver
// must give the same solution within 4 ULPs.
TEST(ScgraSolve, RegulatorMatchesTheCapturedScheme) {
    Regulator s(20);
    solve_from_line(s);
    std::vector<double> solved{s.eval_func(), static_cast<double>(s.iter_cnt)};
    solved.insert(solved.end(), s.x.data(), s.x.data() + s.x.size());
    solved.insert(solved.end(), s.u.data(), s.u.data() + s.u.size());
    solved.insert(solved.end(), s.lam_g.data(), s.lam_g.data() + s.lam_g.size());
    static constexpr double captured[] = {
        1.3130694494420776, 2.0, 1.0, 0.93563998910263613, 0.8735829552204476, 0.81368301875718352,
        0.75579830078152344, 0.69979070076791527, 0.64552567433741181, 0.59287201099850817, 0.54170161188797916,
        0.49188926751171635, 0.44331243548556498, 0.39585101827616143, 0.34938714094177026, 0.30380492887312149,
        0.25899028553424785, 0.21483067020332169, 0.17121487571349214, 0.1280328061937227, 0.085175254809628065,
        0.042533681504311471, 0.0, -1.3112197746951537, 0.0, -1.2636738412497499, 0.0, -1.2190869881064277, 0.0,
        -1.1773769793749449, 0.0, -1.1384660243483096, 0.0, -1.1022807775027925, 0.0, -1.068752338497919, 0.0,
        -1.0378162521764691, 0.0, -1.0094125085644812, 0.0, -0.98348554287124956, 0.0, -0.95998423548932488, 0.0,
        -0.93886191199451396, 0.0, -0.92007634314588094, 0.0, -0.90358974488574617, 0.0, -0.88936877833968331, 0.0,
        -0.87738454981653102, 0.0, -0.86761261080837426, 0.0, -0.8600329579905609, 0.0, -0.85463003322169184, 0.0,
        -0.85139272354362661, 0.0, -0.85031436118148163, 0.0, -2.6266081217761759, -2.5298261223210439,
        -2.4393649751048891, -2.3550016764060082, -2.2765276104290724, -2.2037481603516009, -2.1364823415963343,
        -2.0745624573295385, -2.0178337761852139, -1.9661542322152297, -1.9193941470653662, -1.8774359743772795,
        -1.8401740664163828, -1.8075144629256386, -1.7793747022052693, -1.7556836544183909, -1.7363813771225498,
        -1.7214189930271897, -1.7107585899770217, -1.7043731431613254, -1.7022464590861097};
    EXPECT_LE(halvane::testing::max_ulp_distance(solved, captured), 4u);
}
