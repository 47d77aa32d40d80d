#include "common/dense_solver.h"

#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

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
//
// That build starts a pool of threads, one fewer than the processors, when it
// is loaded, and starts it again at the first setting of the count after each
// fork (its fork handler ends the pool; every child process the program
// starts, XFOIL and the workers, is forked from it). A new pool's threads poll
// for work (sched_yield) for about a tenth of a second before they sleep:
// measured on 16 processors, 0.9-1.5 processor-seconds each time, which a
// small solve after an XFOIL run paid in full. So the count stays at one
// between calls (set when the program is loaded, below), a call sets it only
// when it needs another, and the pool started at load is ended at once: only
// a call that runs OpenBLAS on several threads (the singular-value routines
// on large problems) starts a pool.
std::mutex& blas_mutex() {
    static std::mutex m;
    return m;
}

class BlasThreads {
public:
    explicit BlasThreads(int threads)
        : lock_(blas_mutex()), previous_(openblas_get_num_threads()), wanted_(std::max(1, threads)) {
        if (wanted_ != previous_) openblas_set_num_threads(wanted_);
    }
    ~BlasThreads() {
        if (wanted_ != previous_) openblas_set_num_threads(previous_);
    }
    BlasThreads(const BlasThreads&) = delete;
    BlasThreads& operator=(const BlasThreads&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    int previous_;
    int wanted_;
};

}  // namespace

// The pthreads build's own end of its pool (what its fork handler calls); weak,
// so that a serial or OpenMP build of the library, which may lack it, still
// loads. A later count above one starts the pool afresh.
extern "C" int blas_thread_shutdown_(void) __attribute__((weak));

namespace {

// Runs when the program (or the library holding this service) is loaded,
// after OpenBLAS has started its pool: one thread at rest, and no pool.
struct OneBlasThreadAtRest {
    OneBlasThreadAtRest() {
        openblas_set_num_threads(1);
        if (blas_thread_shutdown_ != nullptr) blas_thread_shutdown_();
    }
};
const OneBlasThreadAtRest one_blas_thread_at_rest;

lapack_int as_lapack(Index n) {
    if (n > std::numeric_limits<lapack_int>::max()) throw InvalidValue("行列が大きすぎます");
    return static_cast<lapack_int>(n);
}

// OpenBLAS's threaded kernels split their work by the thread count, and the
// sums they form change with the split (its threaded dgetrf and even dgemm
// differ from the one-thread results in the last bits). The singular-value
// routines therefore run on a count fixed by the problem alone. Their
// bidiagonal reduction is matrix-vector products, which gain little from
// threads and whose idle threads then poll for work (sched_yield) for a
// tenth of a second after each call: measured with dgesdd, one thread is as
// fast as two to eight up to 400 × 505 and eight are never faster than four
// (600 × 760: 126 ms on one, 77 on four, 103 on eight; 1,500²: 1.37 s, 0.59,
// 3.6 on the loaded machine). So one thread up to about 670³ of work, and
// at most four beyond.
int fixed_threads(Index rows, Index cols) {
    const double work = static_cast<double>(rows) * static_cast<double>(cols) *
                        static_cast<double>(std::min(rows, cols));
    return work < 3.0e8 ? 1 : std::min(4, max_workers());
}

void require_finite(const Eigen::MatrixXd& m) {
    if (!m.allFinite()) throw InvalidValue("行列に有限でない値があります");
}

// ---- the LU: blocked, right-looking, scheduled by its dependencies.
//
// The matrix is cut into blocks of `block` columns. Block p is factorised
// once the panels before it have been applied to it, in two halves: its left
// half (FL p), the left half's row exchanges and unit-lower solve on the
// right half (TI p), the right half's Schur update (GI p r) and the
// factorisation of the right half (FR p), which also applies the right
// half's row exchanges to the left half. Panel k is then applied to a block
// j > k in two steps: T k j (its row exchanges and U's rows by a unit-lower
// solve), and the Schur update of the rows below (G k j r). Every Schur
// update is cut into bands of `band` rows, each of which may run on its own
// thread; the factorisations of the halves run on one.
//
// Every task runs on one thread as single-threaded LAPACK and BLAS calls on
// pieces whose bounds depend on n alone, and each piece receives its updates
// in the order of the panels, so every number is formed the same way
// whatever the thread count and whatever the order in which the threads
// happen to run the tasks. The threads take the ready task of the leftmost
// block first, which puts the next panel ahead of the rest of the updates (a
// look-ahead) without any barrier between the steps. The halves keep the
// work that runs on one thread -- the critical path of a small system --
// that of half-width panels, while the updates of the rest of the matrix keep
// the efficiency of full-width ones; the bands spread the updates that the
// next panel waits for over all threads.

// The unit-lower solves go in steps of LU_STEP columns (every half starts on
// a multiple of it), each by a product with the inverse of the step's
// diagonal block, kept from the step's factorisation.
constexpr Index LU_STEP = 32;

// Columns per block: 64 (halves of 32) up to 1,536 unknowns, where the
// panels on one thread are most of the time (1,000 unknowns on 8 threads:
// 7.6-8.2 ms against 12.3 ms with blocks of 128); 128 (halves of 64) up to
// a few thousand; past that 256 (halves of 128) gives the Schur updates the
// depth at which dgemm runs at its full rate (a tenth faster than at 128)
// while leaving blocks enough for all threads.
Index lu_block(Index n) { return n <= 1536 ? 64 : (n <= 3072 ? 128 : 256); }

// Rows per band: small for small systems (there the panel's own update is
// most of the work between two panels), larger for large ones, where there
// are blocks enough for all threads and each task may stay long -- but not
// so long that the update the next panel waits for holds up the others.
Index lu_band(Index n) { return n <= 1536 ? 192 : (n <= 4096 ? 512 : 1024); }

struct LuWork {
    double* a;
    Index n, ld;
    lapack_int* piv;
    Index band;
    Index block;
    double* inv;  // LU_STEP × LU_STEP per step: the inverted diagonal blocks of L

    double* at(Index i, Index j) const { return a + i + j * ld; }
    Index first(Index p) const { return p * block; }
    Index width(Index p) const { return std::min(block, n - first(p)); }
    Index half(Index p) const { return std::min(block / 2, width(p)); }
    Index bands_below(Index row) const { return (n - row + band - 1) / band; }

    // dgetrf of the rows from `row` of `cols` columns from `row`; the
    // pivots made absolute, and the inverses of the unit-lower diagonal
    // steps in the piece kept for the solves. Returns LAPACK's info.
    lapack_int getrf(Index row, Index cols) const {
        const lapack_int info = LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, as_lapack(n - row), as_lapack(cols),
                                                    at(row, row), as_lapack(ld), piv + row);
        for (Index j = row; j < row + cols; ++j) piv[j] += static_cast<lapack_int>(row);
        for (Index s0 = row; s0 < row + cols; s0 += LU_STEP) invert_step(s0);
        return info;
    }

    // The step of L from column s0 (a multiple of LU_STEP): its unit-lower
    // diagonal block inverted into `inv`.
    double* step_inverse(Index s0) const { return inv + s0 * LU_STEP; }
    Index step_width(Index s0) const { return std::min(LU_STEP, n - s0); }
    void invert_step(Index s0) const {
        const Index sw = step_width(s0);
        double* d = step_inverse(s0);
        for (Index j = 0; j < sw; ++j) {
            for (Index i = 0; i < sw; ++i) d[i + j * LU_STEP] = i > j ? *at(s0 + i, s0 + j) : (i == j ? 1.0 : 0.0);
        }
        LAPACKE_dtrtri_work(LAPACK_COL_MAJOR, 'L', 'U', as_lapack(sw), d, as_lapack(LU_STEP));
    }

    // The row exchanges of the `rows` pivots from `row` on `cols` columns
    // from `c0`, then the unit-lower solve with their L for U's rows there:
    // step by step, each step's rows by a product with the step's inverse
    // and the rows below it by a Schur update. OpenBLAS's dtrsm runs at a
    // quarter to a third of dgemm's rate on triangles of 64 to 128 columns;
    // the products with the inverted steps run near dgemm's full rate.
    void exchange_and_solve(Index row, Index rows, Index c0, Index cols) const {
        const lapack_int lda = as_lapack(ld);
        exchange_rows(row, row + rows, c0, cols);
        thread_local std::vector<double> step_rows;
        step_rows.resize(static_cast<size_t>(LU_STEP * cols));
        for (Index s0 = row; s0 < row + rows; s0 += LU_STEP) {
            const Index sw = step_width(s0);
            for (Index j = 0; j < cols; ++j) {
                std::copy_n(at(s0, c0 + j), sw, step_rows.data() + j * sw);
            }
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, as_lapack(sw), as_lapack(cols), as_lapack(sw), 1.0,
                        step_inverse(s0), as_lapack(LU_STEP), step_rows.data(), as_lapack(sw), 0.0, at(s0, c0), lda);
            const Index below = row + rows - s0 - sw;
            if (below > 0) {
                cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, as_lapack(below), as_lapack(cols),
                            as_lapack(sw), -1.0, at(s0 + sw, s0), lda, at(s0, c0), lda, 1.0, at(s0 + sw, c0), lda);
            }
        }
    }

    // Band r of the Schur update by the `rows` pivot columns from `row` of
    // `cols` columns from `c0`.
    void schur_band(Index row, Index rows, Index c0, Index cols, Index r) const {
        const Index r0 = row + rows + r * band;
        const Index height = std::min(band, n - r0);
        const lapack_int lda = as_lapack(ld);
        cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, as_lapack(height), as_lapack(cols), as_lapack(rows),
                    -1.0, at(r0, row), lda, at(row, c0), lda, 1.0, at(r0, c0), lda);
    }

    // The right half's row exchanges on the left half of block p.
    void exchange_left(Index p) const {
        const Index k = first(p), h = half(p);
        exchange_rows(k + h, k + width(p), k, h);
    }

    // The row exchanges of the pivots of rows r0 to r1 (exclusive), in
    // order, on `cols` columns from `c0` (what dlaswp does). Written out
    // because dlaswp goes one column at a time, so that every exchange with
    // a distant row waits for its own cache miss; eight columns per row pair
    // let the misses overlap (a third less time on matrices past the cache).
    void exchange_rows(Index r0, Index r1, Index c0, Index cols) const {
        constexpr Index GROUP = 8;
        for (Index j0 = c0; j0 < c0 + cols; j0 += GROUP) {
            const Index j1 = std::min(j0 + GROUP, c0 + cols);
            for (Index i = r0; i < r1; ++i) {
                const Index p = piv[i] - 1;
                if (p == i) continue;
                for (Index j = j0; j < j1; ++j) std::swap(*at(i, j), *at(p, j));
            }
        }
    }
};

// Polls of a waiting thread before it sleeps (some tens of microseconds).
constexpr int LU_SPIN = 2000;

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Returns the first zero-pivot column (from 0), or −1.
Index blocked_lu(const LuWork& w, int workers) {
    const Index blocks = (w.n + w.block - 1) / w.block;
    // Where a block stands: its own factorisation in its steps, then done.
    enum class Stage { left, inner_solve, inner_bands, right, factorised };
    // Per block: the panels applied to it in full so far; for the panel being
    // applied, whether its exchange and solve are done; the bands handed out
    // and finished of the update under way; whether a thread runs one of its
    // single tasks now; the first zero pivot found in it (from 0), or −1.
    struct BlockState {
        Index applied = 0;
        bool solved = false;
        Index bands_started = 0, bands_done = 0;
        bool busy = false;
        Stage stage = Stage::left;
        Index zero = -1;
    };
    std::vector<BlockState> state(static_cast<size_t>(blocks));
    Index done = 0;  // blocks factorised
    std::mutex m;
    std::condition_variable changed;
    // Counts the changes that may make a task ready (written under m). A
    // thread without work watches it for a moment before it sleeps: the next
    // task on the critical path is often only microseconds away, and waking
    // a sleeping thread costs more than that.
    std::atomic<std::uint64_t> epoch{0};
    int sleepers = 0;
    enum class Task { left, inner_solve, inner_band, right, solve, band };

    // The ready task of block j, if any.
    auto ready = [&](Index j, Task& task) {
        const BlockState& b = state[static_cast<size_t>(j)];
        if (b.stage == Stage::factorised) return false;
        const Index k = b.applied;
        if (k == j) {
            switch (b.stage) {
                case Stage::left: task = Task::left; return !b.busy;
                case Stage::inner_solve: task = Task::inner_solve; return !b.busy;
                case Stage::inner_bands:
                    task = Task::inner_band;
                    return b.bands_started < w.bands_below(w.first(j) + w.half(j));
                case Stage::right: task = Task::right; return !b.busy;
                case Stage::factorised: return false;
            }
        }
        if (state[static_cast<size_t>(k)].stage != Stage::factorised) return false;
        if (!b.solved) {
            task = Task::solve;
            return !b.busy;
        }
        task = Task::band;
        return b.bands_started < w.bands_below(w.first(k) + w.width(k));
    };

    auto worker = [&](long) {
        std::unique_lock<std::mutex> lock(m);
        while (done < blocks) {
            // The leftmost block with a ready task.
            Index j = 0;
            Task task = Task::left;
            while (j < blocks && !ready(j, task)) ++j;
            if (j == blocks) {
                const std::uint64_t seen = epoch.load(std::memory_order_relaxed);
                lock.unlock();
                for (int spin = 0; spin < LU_SPIN && epoch.load(std::memory_order_acquire) == seen; ++spin) {
                    cpu_relax();
                }
                lock.lock();
                ++sleepers;
                changed.wait(lock, [&] { return epoch.load(std::memory_order_relaxed) != seen; });
                --sleepers;
                continue;
            }
            BlockState& b = state[static_cast<size_t>(j)];
            const Index k = b.applied;
            const Index band = b.bands_started;
            const bool banded = task == Task::band || task == Task::inner_band;
            if (banded) {
                ++b.bands_started;
            } else {
                b.busy = true;
            }
            lock.unlock();
            const Index c = w.first(j), h = w.half(j);
            Index zero = -1;
            switch (task) {
                case Task::left:
                    if (const lapack_int info = w.getrf(c, h); info > 0) zero = c + info - 1;
                    break;
                case Task::inner_solve: w.exchange_and_solve(c, h, c + h, w.width(j) - h); break;
                case Task::inner_band: w.schur_band(c, h, c + h, w.width(j) - h, band); break;
                case Task::right:
                    if (const lapack_int info = w.getrf(c + h, w.width(j) - h); info > 0) zero = c + h + info - 1;
                    w.exchange_left(j);
                    break;
                case Task::solve: w.exchange_and_solve(w.first(k), w.width(k), c, w.width(j)); break;
                case Task::band: w.schur_band(w.first(k), w.width(k), c, w.width(j), band); break;
            }
            lock.lock();
            if (!banded) b.busy = false;
            if (b.zero < 0) b.zero = zero;
            bool next_ready = true;
            switch (task) {
                case Task::left: b.stage = h < w.width(j) ? Stage::inner_solve : Stage::factorised; break;
                case Task::inner_solve: b.stage = Stage::inner_bands; break;
                case Task::right: b.stage = Stage::factorised; break;
                case Task::solve: b.solved = true; break;
                case Task::inner_band:
                case Task::band: {
                    const Index total = task == Task::band ? w.bands_below(w.first(k) + w.width(k))
                                                           : w.bands_below(c + h);
                    next_ready = ++b.bands_done == total;
                    if (next_ready) {
                        b.bands_started = b.bands_done = 0;
                        if (task == Task::band) {
                            ++b.applied;
                            b.solved = false;
                        } else {
                            b.stage = Stage::right;
                        }
                    }
                    break;
                }
            }
            if (b.stage == Stage::factorised && next_ready && (task == Task::left || task == Task::right)) ++done;
            if (next_ready) {
                epoch.fetch_add(1, std::memory_order_release);
                if (sleepers > 0) changed.notify_all();
            }
        }
    };
    // No more threads than there is work for: a small system is factorised on
    // the calling thread, without starting any. Past the pieces of work, the
    // hand-overs between threads cost more than they share out on small
    // systems (measured with blocks of 128, best of three: 300 unknowns
    // 0.95 ms on one thread, 1.3-3.3 ms on 2-8; 1,000 unknowns 12-14 ms on
    // 4-6 threads, 16-20 ms on 8), so a system gets one thread per 200
    // unknowns, and one below 600.
    const Index pieces = blocks * std::max<Index>(1, w.bands_below(0));
    const Index useful = w.n < 600 ? 1 : w.n / 200;
    const int threads = static_cast<int>(std::min({static_cast<Index>(std::max(1, workers)), pieces, useful}));
    parallel_for(threads, worker, threads);
    Index zero = -1;
    for (Index p = 0; p < blocks && zero < 0; ++p) zero = state[static_cast<size_t>(p)].zero;
    // The row exchanges of every later panel on the columns of L before it.
    parallel_for(
        blocks - 1,
        [&](long p) {
            const Index c0 = w.first(p);
            w.exchange_rows(c0 + w.block, w.n, c0, w.block);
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
    finite_ = a.allFinite();
    const BlasThreads one(1);
    std::vector<double> inverses(static_cast<size_t>((n_ + LU_STEP - 1) / LU_STEP * LU_STEP * LU_STEP));
    zero_pivot_ = blocked_lu(LuWork{lu_, n_, ld_, piv_.data(), lu_band(n_), lu_block(n_), inverses.data()},
                             workers > 0 ? workers : max_workers());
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
    // NaN or infinite entries in A or b come through to the solution, where
    // the solvers' own checks name their cause; finite ones never give a
    // solution that is not finite.
    const bool finite_input = finite_ && b.allFinite();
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
    // A pivot that is not zero but so small that its reciprocal overflows
    // (a numerically singular matrix) gives infinite or NaN entries.
    if (finite_input && !b.allFinite()) throw SingularSystem("係数行列が数値的に特異で、解が有限になりません");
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
        if (k == 0) return res;
        // No right-hand side for dgelsd: the rank by its own rule, singular
        // values at or below cutoff·s_max being zero.
        res.singular_values = svd(a, false).s;
        res.rank = (res.singular_values.array() > cutoff * res.singular_values[0]).count();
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
