#include "common/dense_solver.h"

#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

#include "common/processors.h"

namespace halvane {

static_assert(std::is_same_v<lapack_int, std::int32_t>, "LAPACKE with 32-bit integers expected");

using Eigen::Index;

namespace {

// OpenBLAS (its pthreads build, Debian's default) has one process-wide thread
// count and no per-call setting. Every call of this service into it holds one
// lock, sets the count it needs and puts the previous count back before it
// lets go, so two callers never race on the count and code outside the
// service sees it unchanged.
std::mutex& blas_mutex() {
    static std::mutex m;
    return m;
}

class BlasThreads {
public:
    explicit BlasThreads(int threads) : lock_(blas_mutex()), previous_(openblas_get_num_threads()) {
        openblas_set_num_threads(std::max(1, threads));
    }
    ~BlasThreads() { openblas_set_num_threads(previous_); }
    BlasThreads(const BlasThreads&) = delete;
    BlasThreads& operator=(const BlasThreads&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    int previous_;
};

lapack_int as_lapack(Index n) {
    if (n > std::numeric_limits<lapack_int>::max()) throw InvalidValue("行列が大きすぎます");
    return static_cast<lapack_int>(n);
}

// OpenBLAS's threaded kernels split their work by the thread count, and the
// sums they form change with the split (its threaded dgetrf and even dgemm
// differ from the one-thread results in the last bits). The singular-value
// routines therefore run on a count fixed by the problem alone: one thread
// for small matrices, the worker rule's count for large ones.
int fixed_threads(Index rows, Index cols) {
    const double work = static_cast<double>(rows) * static_cast<double>(cols) *
                        static_cast<double>(std::min(rows, cols));
    return work < 2.0e7 ? 1 : max_workers();
}

void require_finite(const Eigen::MatrixXd& m) {
    if (!m.allFinite()) throw InvalidValue("行列に有限でない値があります");
}

// ---- the LU: blocked, right-looking, scheduled by its dependencies.
//
// The matrix is cut into blocks of LU_BLOCK columns. Block p is factorised
// (F p) once the panels before it have been applied to it; panel k is applied
// to a block j > k (U k j: its row exchanges, U's rows by a unit-lower solve,
// the Schur update) once panel k is factorised and the panels before k have
// been applied to block j. Each task is one single-threaded LAPACK or BLAS
// call on a fixed block, and each block receives its updates in the order of
// the panels, so every number is formed the same way whatever the thread
// count and whatever the order in which the threads happen to run the tasks.
// The threads take the ready task of the leftmost block first, which puts the
// next panel ahead of the rest of the updates (a look-ahead) without any
// barrier between the steps.
constexpr Index LU_BLOCK = 128;

struct LuWork {
    double* a;
    Index n, ld;
    lapack_int* piv;

    double* at(Index i, Index j) const { return a + i + j * ld; }
    Index width(Index p) const { return std::min(LU_BLOCK, n - p * LU_BLOCK); }

    // F p: LAPACK's info (the 1-based column of a zero pivot, or 0).
    lapack_int factorise(Index p) const {
        const Index k = p * LU_BLOCK;
        const lapack_int info = LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, as_lapack(n - k), as_lapack(width(p)),
                                                    at(k, k), as_lapack(ld), piv + k);
        for (Index j = k; j < k + width(p); ++j) piv[j] += static_cast<lapack_int>(k);
        return info;
    }

    // U k j.
    void update(Index pk, Index pj) const {
        const Index k = pk * LU_BLOCK, kb = width(pk);
        const Index c0 = pj * LU_BLOCK, cw = width(pj);
        const lapack_int lda = as_lapack(ld);
        LAPACKE_dlaswp_work(LAPACK_COL_MAJOR, as_lapack(cw), at(0, c0), lda, as_lapack(k + 1),
                            as_lapack(k + kb), piv, 1);
        cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasUnit, as_lapack(kb), as_lapack(cw),
                    1.0, at(k, k), lda, at(k, c0), lda);
        const Index below = n - k - kb;
        if (below > 0) {
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, as_lapack(below), as_lapack(cw), as_lapack(kb),
                        -1.0, at(k + kb, k), lda, at(k, c0), lda, 1.0, at(k + kb, c0), lda);
        }
    }
};

// Returns the first zero-pivot column (from 0), or −1.
Index blocked_lu(const LuWork& w, int workers) {
    const Index blocks = (w.n + LU_BLOCK - 1) / LU_BLOCK;
    // Per block: the panels applied to it so far, whether it is factorised,
    // whether a thread works on it now, and its factorisation's info.
    std::vector<Index> applied(static_cast<size_t>(blocks), 0);
    std::vector<char> factorised(static_cast<size_t>(blocks), 0), busy(static_cast<size_t>(blocks), 0);
    std::vector<lapack_int> info(static_cast<size_t>(blocks), 0);
    Index done = 0;  // blocks factorised
    std::mutex m;
    std::condition_variable changed;
    auto worker = [&](long) {
        std::unique_lock<std::mutex> lock(m);
        while (done < blocks) {
            // The leftmost block with a ready task.
            Index j = 0;
            for (; j < blocks; ++j) {
                const size_t u = static_cast<size_t>(j);
                if (busy[u] || factorised[u]) continue;
                if (applied[u] == j || factorised[static_cast<size_t>(applied[u])]) break;
            }
            if (j == blocks) {
                changed.wait(lock);
                continue;
            }
            const size_t u = static_cast<size_t>(j);
            const Index k = applied[u];
            busy[u] = 1;
            lock.unlock();
            lapack_int result = 0;
            if (k == j) {
                result = w.factorise(j);
            } else {
                w.update(k, j);
            }
            lock.lock();
            busy[u] = 0;
            if (k == j) {
                factorised[u] = 1;
                info[u] = result;
                ++done;
            } else {
                ++applied[u];
            }
            changed.notify_all();
        }
    };
    // No more threads than blocks: a small system is factorised on the
    // calling thread, without starting any.
    const int threads = static_cast<int>(std::min<Index>(std::max(1, workers), blocks));
    parallel_for(threads, worker, threads);
    Index zero = -1;
    for (Index p = 0; p < blocks && zero < 0; ++p) {
        if (info[static_cast<size_t>(p)] > 0) zero = p * LU_BLOCK + info[static_cast<size_t>(p)] - 1;
    }
    // The row exchanges of every later panel on the columns of L before it.
    parallel_for(
        blocks - 1,
        [&](long p) {
            const Index c0 = p * LU_BLOCK;
            LAPACKE_dlaswp_work(LAPACK_COL_MAJOR, as_lapack(LU_BLOCK), w.at(0, c0), as_lapack(w.ld),
                                as_lapack(c0 + LU_BLOCK + 1), as_lapack(w.n), w.piv, 1);
        },
        workers);
    return zero;
}

// Right-hand sides per solve task; fixed, so that the split does not depend
// on the thread count.
constexpr Index RHS_BLOCK = 32;

}  // namespace

// ---------------------------------------------------------------- LU

DenseLu::DenseLu(Eigen::Ref<Eigen::MatrixXd> a, int workers)
    : lu_(a.data()), n_(a.rows()), ld_(std::max<Index>(1, a.outerStride())) {
    if (a.cols() != n_) throw InvalidValue("LU 分解には正方行列が必要です");
    piv_.assign(static_cast<size_t>(n_), 0);
    if (n_ == 0) return;
    norm1_ = a.cwiseAbs().colwise().sum().maxCoeff();
    const BlasThreads one(1);
    zero_pivot_ = blocked_lu(LuWork{lu_, n_, ld_, piv_.data()}, workers > 0 ? workers : max_workers());
}

double DenseLu::rcond() const {
    if (n_ == 0) return std::numeric_limits<double>::infinity();
    if (singular() || norm1_ == 0.0) return 0.0;
    if (!std::isfinite(norm1_)) return 0.0;
    std::vector<double> work(static_cast<size_t>(4 * n_));
    std::vector<lapack_int> iwork(static_cast<size_t>(n_));
    double rc = 0.0;
    const BlasThreads one(1);
    const lapack_int info = LAPACKE_dgecon_work(LAPACK_COL_MAJOR, '1', as_lapack(n_), lu_, as_lapack(ld_), norm1_,
                                                &rc, work.data(), iwork.data());
    if (info != 0 || !std::isfinite(rc)) return 0.0;
    return rc;
}

void DenseLu::solve_in_place(Eigen::Ref<Eigen::MatrixXd> b) const {
    if (b.rows() != n_) throw InvalidValue("右辺の行数が係数行列に一致しません");
    if (singular()) {
        throw SingularSystem("係数行列が特異です: 第 " + std::to_string(zero_pivot_ + 1) + " 列のピボットが 0 です");
    }
    if (n_ == 0 || b.cols() == 0) return;
    const Index blocks = (b.cols() + RHS_BLOCK - 1) / RHS_BLOCK;
    const BlasThreads one(1);
    parallel_for(
        blocks,
        [&](long t) {
            const Index c0 = t * RHS_BLOCK;
            const Index cw = std::min(RHS_BLOCK, b.cols() - c0);
            LAPACKE_dgetrs_work(LAPACK_COL_MAJOR, 'N', as_lapack(n_), as_lapack(cw), lu_, as_lapack(ld_),
                                piv_.data(), b.col(c0).data(), as_lapack(std::max<Index>(1, b.outerStride())));
        },
        blocks > 1 ? 0 : 1);
}

Eigen::MatrixXd DenseLu::solve_many(const Eigen::MatrixXd& b) const {
    Eigen::MatrixXd x = b;
    solve_in_place(x);
    return x;
}

Eigen::VectorXd DenseLu::solve(const Eigen::VectorXd& b) const {
    Eigen::VectorXd x = b;
    solve_in_place(x);
    return x;
}

std::vector<Index> DenseLu::pivots() const {
    std::vector<Index> p(piv_.size());
    for (size_t i = 0; i < p.size(); ++i) p[i] = piv_[i] - 1;
    return p;
}

Eigen::VectorXd lu_solve(Eigen::Ref<Eigen::MatrixXd> a, const Eigen::VectorXd& b, int workers) {
    if (b.size() != a.rows()) throw InvalidValue("右辺の行数が係数行列に一致しません");
    return DenseLu(a, workers).solve(b);
}

Eigen::VectorXd solve_copy(const Eigen::MatrixXd& a, const Eigen::VectorXd& b, int workers) {
    Eigen::MatrixXd factors = a;
    return lu_solve(factors, b, workers);
}

// ---------------------------------------------------------------- SVD

LeastSquares least_squares(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, double cutoff) {
    if (b.rows() != a.rows()) throw InvalidValue("右辺の行数が係数行列に一致しません");
    if (!(cutoff >= 0.0)) throw InvalidValue("特異値の打ち切り比は 0 以上でなければなりません");
    require_finite(a);
    require_finite(b);
    const Index m = a.rows(), n = a.cols(), nrhs = b.cols();
    const Index k = std::min(m, n);
    LeastSquares res;
    res.x = Eigen::MatrixXd::Zero(n, nrhs);
    res.singular_values.resize(k);
    if (k == 0 || nrhs == 0) {
        if (k > 0) res.singular_values = svd(a, false).s;
        return res;
    }
    Eigen::MatrixXd work_a = a;
    // dgelsd overwrites the first n rows of a max(m, n)-row right-hand side.
    Eigen::MatrixXd work_b = Eigen::MatrixXd::Zero(std::max(m, n), nrhs);
    work_b.topRows(m) = b;
    lapack_int rank = 0;
    const BlasThreads threads(fixed_threads(m, n));
    const lapack_int info = LAPACKE_dgelsd(LAPACK_COL_MAJOR, as_lapack(m), as_lapack(n), as_lapack(nrhs),
                                           work_a.data(), as_lapack(m), work_b.data(), as_lapack(work_b.rows()),
                                           res.singular_values.data(), cutoff, &rank);
    if (info > 0) throw LinearAlgebraError("最小二乗法の特異値分解が収束しませんでした");
    if (info < 0) throw InvalidValue("最小二乗法の引数が不正です");
    res.x = work_b.topRows(n);
    res.rank = rank;
    return res;
}

Svd svd(const Eigen::MatrixXd& a, bool vectors) {
    require_finite(a);
    const Index m = a.rows(), n = a.cols();
    const Index k = std::min(m, n);
    Svd out;
    out.s.resize(k);
    if (vectors) {
        out.u.resize(m, k);
        out.vt.resize(k, n);
    }
    if (k == 0) {
        if (vectors) {
            out.u.setZero();
            out.vt.setZero();
        }
        return out;
    }
    Eigen::MatrixXd work = a;
    const BlasThreads threads(fixed_threads(m, n));
    const lapack_int info =
        LAPACKE_dgesdd(LAPACK_COL_MAJOR, vectors ? 'S' : 'N', as_lapack(m), as_lapack(n), work.data(), as_lapack(m),
                       out.s.data(), vectors ? out.u.data() : nullptr, as_lapack(m),
                       vectors ? out.vt.data() : nullptr, as_lapack(k));
    if (info > 0) throw LinearAlgebraError("特異値分解が収束しませんでした");
    if (info < 0) throw InvalidValue("特異値分解の引数が不正です");
    return out;
}

double condition_number(const Eigen::MatrixXd& a) {
    if (a.size() == 0) throw InvalidValue("空の行列の条件数は定義されません");
    const Eigen::VectorXd s = svd(a, false).s;
    const double smin = s[s.size() - 1];
    return smin == 0.0 ? std::numeric_limits<double>::infinity() : s[0] / smin;
}

}  // namespace halvane
