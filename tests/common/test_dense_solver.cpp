#include <gtest/gtest.h>

#include <cblas.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "common/dense_solver.h"

namespace {

using namespace halvane;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

bool same_bits(const MatrixXd& a, const MatrixXd& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<size_t>(a.size())) == 0;
}

// A reproducible matrix that needs row exchanges (small diagonal).
MatrixXd test_matrix(Index n, unsigned seed = 7) {
    std::srand(seed);
    MatrixXd a = MatrixXd::Random(n, n);
    a.diagonal() *= 1e-3;
    return a;
}

// P·A from the pivots (row i exchanged with pivots[i], in order).
MatrixXd permuted(MatrixXd a, const std::vector<Index>& piv) {
    for (size_t i = 0; i < piv.size(); ++i) a.row(static_cast<Index>(i)).swap(a.row(piv[i]));
    return a;
}

// Sizes on both sides of the factorisation's block, half-block and band widths.
class DenseLuSizes : public ::testing::TestWithParam<Index> {};

TEST_P(DenseLuSizes, FactorsReproduceTheMatrixAndSolve) {
    const Index n = GetParam();
    const MatrixXd a = test_matrix(n);
    MatrixXd f = a;
    const DenseLu lu(f, 4);
    ASSERT_FALSE(lu.singular());
    const MatrixXd L = f.triangularView<Eigen::UnitLower>();
    const MatrixXd U = f.triangularView<Eigen::Upper>();
    const double scale = a.cwiseAbs().maxCoeff() * static_cast<double>(n);
    EXPECT_LT((permuted(a, lu.pivots()) - L * U).cwiseAbs().maxCoeff(), 1e-13 * scale);
    // Partial pivoting: every multiplier at most 1 in size.
    EXPECT_LE(L.cwiseAbs().maxCoeff(), 1.0);

    const VectorXd want = VectorXd::LinSpaced(n, -1.0, 2.0);
    const VectorXd x = lu.solve(VectorXd(a * want));
    EXPECT_LT((x - want).cwiseAbs().maxCoeff(), 1e-8);
    // Many right-hand sides at once (more than one solve block).
    const MatrixXd X = lu.solve_many(a * MatrixXd::Ones(n, 40));
    EXPECT_LT((X - MatrixXd::Ones(n, 40)).cwiseAbs().maxCoeff(), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DenseLuSizes, ::testing::Values(1, 7, 32, 33, 64, 65, 127, 128, 129, 200, 385, 600));

TEST(DenseLu, BitIdenticalForAnyThreadCount) {
    // Sizes with the small and the medium bands of the Schur updates.
    for (const Index n : {Index(1000), Index(1700)}) {
        const MatrixXd a = test_matrix(n, 11);
        const VectorXd b = VectorXd::LinSpaced(n, 1.0, -3.0);
        MatrixXd f1 = a;
        const DenseLu lu1(f1, 1);
        const VectorXd x1 = lu1.solve(b);
        for (int workers : {2, 3, 8, 16}) {
            MatrixXd f = a;
            const DenseLu lu(f, workers);
            EXPECT_TRUE(same_bits(f, f1)) << n << " " << workers;
            EXPECT_EQ(lu.pivots(), lu1.pivots()) << n << " " << workers;
            EXPECT_TRUE(same_bits(lu.solve(b), x1)) << n << " " << workers;
        }
    }
}

TEST(DenseLu, WideBlocksOfLargeSystemsReproduceTheMatrixForAnyThreadCount) {
    // Large systems are factorised in wider blocks and taller bands; this
    // size (16 blocks of 256 columns and one of 200) ends in a block whose
    // right half is shorter than a half (72 of 128 columns).
    const Index n = 4296;
    const MatrixXd a = test_matrix(n, 13);
    MatrixXd f1 = a;
    const DenseLu lu1(f1, 1);
    ASSERT_FALSE(lu1.singular());
    // P·A·v against L·(U·v) for a fixed v: the factors reproduce the matrix
    // (the full product would cost as much as the factorisation).
    const VectorXd v = VectorXd::LinSpaced(n, -1.0, 1.0);
    const VectorXd uv = f1.triangularView<Eigen::Upper>() * v;
    const VectorXd luv = f1.triangularView<Eigen::UnitLower>() * uv;
    EXPECT_LT((permuted(a, lu1.pivots()) * v - luv).cwiseAbs().maxCoeff(), 1e-13 * static_cast<double>(n));
    EXPECT_LE(MatrixXd(f1.triangularView<Eigen::StrictlyLower>()).cwiseAbs().maxCoeff(), 1.0);
    const VectorXd want = VectorXd::LinSpaced(n, -1.0, 2.0);
    EXPECT_LT((lu1.solve(VectorXd(a * want)) - want).cwiseAbs().maxCoeff(), 1e-8);
    for (int workers : {2, 8}) {
        MatrixXd f = a;
        const DenseLu lu(f, workers);
        EXPECT_TRUE(same_bits(f, f1)) << workers;
        EXPECT_EQ(lu.pivots(), lu1.pivots()) << workers;
    }
}

TEST(DenseLu, ConcurrentCallersGetTheirOwnThreadCountAndLeaveOpenBlasAsFound) {
    const int before = openblas_get_num_threads();
    // 1,000 unknowns: large enough for the callers' threads to be used.
    const MatrixXd a = test_matrix(1000, 3);
    MatrixXd ref = a;
    DenseLu(ref, 1);
    std::vector<MatrixXd> out(4, a);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // A multi-threaded singular-value call in between must not leak
            // its thread count into the factorisations.
            const double c = condition_number(MatrixXd::Identity(700, 700) * (t + 1.0));
            EXPECT_NEAR(c, 1.0, 1e-12);
            DenseLu(out[static_cast<size_t>(t)], t + 1);
        });
    }
    for (auto& th : threads) th.join();
    for (const MatrixXd& f : out) EXPECT_TRUE(same_bits(f, ref));
    EXPECT_EQ(openblas_get_num_threads(), before);
}

// The threads of this process.
int process_threads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) n += task.is_directory() ? 1 : 0;
    return n;
}

// Small problems of each kind the service solves (all on one thread).
void small_solves() {
    const MatrixXd a = test_matrix(120);
    EXPECT_TRUE(solve_copy(a, VectorXd::Ones(120)).allFinite());
    EXPECT_EQ(least_squares(MatrixXd::Random(20, 2), VectorXd::Ones(20), 0.1).rank, 2);
    EXPECT_TRUE(std::isfinite(condition_number(a)));
}

TEST(DenseSolverThreads, SmallSolvesRunNoOpenBlasPoolAfterLoadOrAfterAFork) {
    // A pool of OpenBLAS threads, started when the library is loaded and at
    // the first thread-count setting after a fork (XFOIL, the workers), polls
    // for work for a tenth of a second on every processor but one. In a
    // process of its own (the libraries loaded afresh): no pool is left
    // from the load, and small solves after a fork start none.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            small_solves();
            const int at_load = process_threads();
            const pid_t child = fork();
            if (child == 0) _exit(0);
            int status = 0;
            waitpid(child, &status, 0);
            small_solves();
            const int after_fork = process_threads();
            std::fprintf(stderr, "threads: %d after the load, %d after a fork\n", at_load, after_fork);
            std::_Exit(at_load == 1 && after_fork == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "threads: 1 after the load, 1 after a fork");
}

TEST(DenseLu, ReportsSingularity) {
    // An exactly zero column: the first zero pivot is reported where it is,
    // also in either half of a block and in a later block; the solve is refused.
    // (1,000 unknowns: large enough to be shared among the three threads.)
    for (Index col : {Index(0), Index(5), Index(100), Index(300), Index(330)}) {
        MatrixXd a = test_matrix(1000);
        a.col(col).setZero();
        a.col(col + 3).setZero();
        const DenseLu lu(a, 3);
        EXPECT_EQ(lu.zero_pivot(), col);
        EXPECT_TRUE(lu.singular());
        EXPECT_EXACT(lu.rcond(), 0.0);
        EXPECT_THROW(lu.solve(VectorXd::Ones(1000)), SingularSystem);
    }
    MatrixXd zero = MatrixXd::Zero(3, 3);
    EXPECT_THROW(lu_solve(zero, VectorXd::Ones(3)), SingularSystem);

    // Numerically singular (dependent columns, no exact zero): only the
    // condition estimate shows it.
    MatrixXd dep = test_matrix(300);
    dep.col(7) = dep.col(3) * 2.0;
    const DenseLu near(dep);
    EXPECT_LT(near.rcond(), 1e-14);

    // The estimate is exact for a diagonal matrix: 1/(‖A‖₁‖A⁻¹‖₁).
    MatrixXd d = VectorXd::LinSpaced(4, 1.0, 1000.0).asDiagonal();
    EXPECT_DOUBLE_EQ(DenseLu(d).rcond(), 1.0 / 1000.0);

    MatrixXd empty(0, 0);
    EXPECT_EQ(lu_solve(empty, VectorXd(0)).size(), 0);
    MatrixXd wide(2, 3);
    EXPECT_THROW(DenseLu{wide}, InvalidValue);
    MatrixXd sq = MatrixXd::Identity(3, 3);
    EXPECT_THROW(lu_solve(sq, VectorXd::Ones(2)), InvalidValue);
}

TEST(DenseLu, FiniteSystemsNeverGiveANonFiniteSolution) {
    // A pivot of 1e-310 is not zero, but its reciprocal overflows: the
    // solution of diag(1e-310, 1)·x = (1, 1) is not a finite number.
    MatrixXd tiny(2, 2);
    tiny << 1e-310, 0.0, 0.0, 1.0;
    MatrixXd factors = tiny;
    const DenseLu lu(factors);
    EXPECT_FALSE(lu.singular());
    EXPECT_THROW(lu.solve(VectorXd::Ones(2)), SingularSystem);
    EXPECT_THROW(lu.solve_many(MatrixXd::Ones(2, 3)), SingularSystem);

    // Nearly as small: 1e-300 still has its reciprocal, the system its solution.
    MatrixXd small(2, 2);
    small << 1e-300, 0.0, 0.0, 1.0;
    const VectorXd x = solve_copy(small, VectorXd::Ones(2));
    EXPECT_NEAR(x[0] / 1e300, 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
    // A well-posed system is still solved.
    EXPECT_LT((solve_copy(MatrixXd::Identity(3, 3) * 2.0, VectorXd::Ones(3)) - VectorXd::Constant(3, 0.5)).norm(),
              1e-15);
}

TEST(LeastSquares, FitsRankAndCutOff) {
    // A straight line through exact data: the coefficients come back.
    const VectorXd t = VectorXd::LinSpaced(20, -1.0, 3.0);
    MatrixXd a(20, 2);
    a.col(0).setOnes();
    a.col(1) = t;
    const VectorXd y = (2.0 + 3.0 * t.array()).matrix();
    const LeastSquares fit = least_squares(a, y, 1e-12);
    EXPECT_EQ(fit.rank, 2);
    EXPECT_NEAR(fit.x(0, 0), 2.0, 1e-13);
    EXPECT_NEAR(fit.x(1, 0), 3.0, 1e-13);
    ASSERT_EQ(fit.singular_values.size(), 2);
    EXPECT_GT(fit.singular_values[0], fit.singular_values[1]);

    // Two equal columns: the minimum-norm solution shares the weight.
    MatrixXd twin(3, 2);
    twin << 1, 1, 2, 2, 3, 3;
    const LeastSquares m = least_squares(twin, VectorXd::LinSpaced(3, 2.0, 6.0), 1e-12);
    EXPECT_EQ(m.rank, 1);
    EXPECT_NEAR(m.x(0, 0), 1.0, 1e-12);
    EXPECT_NEAR(m.x(1, 0), 1.0, 1e-12);

    // Singular values 1 and 1e-8: the cut-off decides the rank.
    MatrixXd s(3, 2);
    s << 1, 0, 0, 1e-8, 0, 0;
    const VectorXd b = VectorXd::Ones(3);
    EXPECT_EQ(least_squares(s, b, 1e-6).rank, 1);
    EXPECT_NEAR(least_squares(s, b, 1e-6).x(1, 0), 0.0, 1e-12);
    EXPECT_EQ(least_squares(s, b, 1e-10).rank, 2);
    EXPECT_NEAR(least_squares(s, b, 1e-10).x(1, 0), 1e8, 1e-4);
    // With no right-hand side at all the rank follows the same cut-off.
    const MatrixXd none(3, 0);
    EXPECT_EQ(least_squares(s, none, 1e-6).rank, 1);
    EXPECT_EQ(least_squares(s, none, 1e-10).rank, 2);
    EXPECT_EQ(least_squares(MatrixXd::Zero(3, 2), none, 1e-10).rank, 0);
    EXPECT_EQ(least_squares(s, none, 1e-10).x.rows(), 2);

    // Underdetermined: the minimum-norm solution of x0 + x1 = 2.
    MatrixXd under(1, 2);
    under << 1, 1;
    const LeastSquares u = least_squares(under, VectorXd::Constant(1, 2.0), 1e-12);
    EXPECT_NEAR(u.x(0, 0), 1.0, 1e-14);
    EXPECT_NEAR(u.x(1, 0), 1.0, 1e-14);

    EXPECT_THROW(least_squares(a, VectorXd::Ones(3), 1e-12), InvalidValue);
    EXPECT_THROW(least_squares(a, y, -1.0), InvalidValue);
    MatrixXd bad = a;
    bad(3, 1) = std::nan("");
    EXPECT_THROW(least_squares(bad, y, 1e-12), InvalidValue);
}

TEST(Svd, KnownSingularValuesAndConditionNumber) {
    // A = Q1·diag(3, 2, 0.5)·Q2ᵀ with two rotations.
    auto rot = [](double t, int i, int j) {
        MatrixXd q = MatrixXd::Identity(3, 3);
        q(i, i) = q(j, j) = std::cos(t);
        q(i, j) = -std::sin(t);
        q(j, i) = std::sin(t);
        return q;
    };
    const MatrixXd q1 = rot(0.3, 0, 1) * rot(1.1, 1, 2);
    const MatrixXd q2 = rot(-0.7, 0, 2) * rot(0.4, 0, 1);
    const MatrixXd a = q1 * Eigen::Vector3d(3.0, 2.0, 0.5).asDiagonal() * q2.transpose();
    const Svd d = svd(a);
    EXPECT_NEAR(d.s[0], 3.0, 1e-14);
    EXPECT_NEAR(d.s[1], 2.0, 1e-14);
    EXPECT_NEAR(d.s[2], 0.5, 1e-14);
    EXPECT_LT((d.u * d.s.asDiagonal() * d.vt - a).cwiseAbs().maxCoeff(), 1e-14);
    EXPECT_NEAR(condition_number(a), 6.0, 1e-13);
    EXPECT_EQ(svd(a, false).u.size(), 0);

    // A wide matrix: min(rows, cols) values; thin factors.
    const MatrixXd w = a.topRows(2);
    const Svd dw = svd(w);
    EXPECT_EQ(dw.s.size(), 2);
    EXPECT_EQ(dw.u.rows(), 2);
    EXPECT_EQ(dw.vt.cols(), 3);
    EXPECT_LT((dw.u * dw.s.asDiagonal() * dw.vt - w).cwiseAbs().maxCoeff(), 1e-14);

    MatrixXd sing(2, 2);
    sing << 1, 0, 0, 0;
    EXPECT_EXACT(condition_number(sing), std::numeric_limits<double>::infinity());
    EXPECT_THROW(condition_number(MatrixXd(0, 0)), InvalidValue);
}

}  // namespace
