// Iterative solution of the 3-D panel systems: restarted GMRES with a
// block-Jacobi preconditioner, a threaded dense matrix-vector product, and
// the blocks of the preconditioner taken from the loft's spanwise strips.
//
// The panel systems are of the second kind (the doublet jump on the
// diagonal) and well conditioned, so GMRES needs a few tens of products where
// the LU needs N³/3 multiply-adds. On lifting bodies the wake (Kutta) columns
// couple the upper and lower trailing-edge panels of every strip and bring
// small eigenvalues that unpreconditioned GMRES stalls on; one dense LU per
// chordwise ring of panels (a spanwise strip) takes that coupling out.
#pragma once

#include <Eigen/Core>
#include <Eigen/LU>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "panel/suscap_geometry.h"

namespace halvane::panel_krylov {

using Index = Eigen::Index;
using Eigen::VectorXd;

// y = A·x for the system matrix A.
using Product = std::function<void(const VectorXd& x, VectorXd& y)>;
// The entries A(rows[i], cols[j]) of one block, written into `out`.
using BlockFill = std::function<void(const std::vector<Index>& rows, Eigen::MatrixXd& out)>;

// Restart length of GMRES: a hundred basis vectors hold the lifting systems'
// 26–40 iterations in one cycle, at 100·N doubles of memory.
inline constexpr int RESTART = 100;

// A cycle of GMRES that uses up its columns and leaves the residual above
// this fraction of its value at the start of the cycle counts as a stall (a
// cycle that ended short, on its aim or on a breakdown, only when the
// residual did not fall): the solver gives up and says so.
inline constexpr double STALL_FACTOR = 0.5;

// True when each of the `count` values from `data` is finite; on `workers`
// threads over fixed stretches of memory. (Eigen's allFinite on the
// row-major doublet matrix of 10,000 panels took 3 to 5 s, longer than the
// whole GMRES solve.)
bool all_finite(const double* data, Index count, int workers);

// Whether a system of n unknowns is past the dense limit, where its products
// are better evaluated from the kernels on the fly than read from stored
// matrices: one N×N matrix past half the machine's physical memory, or the
// `stored_bytes` the stored solve needs past `memory_limit` (by default nine
// tenths of the memory the system has available). Both panel methods decide
// by this one rule.
bool past_dense_limit(Index n, std::uint64_t stored_bytes, std::optional<std::uint64_t> memory_limit);

// The memory a panel solve may use: `memory_limit` when given, else nine
// tenths of what the system has available (a tenth left for the rest of the
// application), or none when that cannot be read.
std::optional<std::uint64_t> memory_limit_or_available(std::optional<std::uint64_t> memory_limit);

// y = A·x on `workers` threads, over fixed blocks of rows, so that each
// entry of y is summed the same way whatever the thread count.
void dense_product(const Eigen::MatrixXd& A, const VectorXd& x, VectorXd& y, int workers);

// The panels of the ring of strip `strip` (its place in the list) from its
// lower to its upper trailing-edge panel (both included), or nothing when it
// cannot be walked.
using RingWalk = std::function<std::vector<Index>(size_t strip, Index lower, Index upper)>;

// Groups of panels for the preconditioner: for every strip (lower, upper
// trailing-edge panel) its ring as `walk` gives it, and the panels in no
// ring in runs of consecutive indices of at most `max_block`. A strip whose
// ring cannot be walked (triangles, an irregular mesh) keeps its two
// trailing-edge panels as one group. Every panel of the n is in exactly one
// group.
std::vector<std::vector<Index>> strip_blocks(Index n, const std::vector<std::pair<Index, Index>>& strips,
                                             const RingWalk& walk, Index max_block = 128);

// The same for a SUSCAP surface and its wakes: each ring walked across
// opposite sides of the quadrilaterals, round the section.
std::vector<std::vector<Index>> strip_blocks(const suscap::PanelSet& surface, const std::vector<suscap::Wake>& wakes,
                                             Index max_block = 128);

// A block-Jacobi preconditioner: the dense LU of the diagonal block of every
// group, z = blockdiag(A)⁻¹·r.
class BlockJacobi {
public:
    BlockJacobi(std::vector<std::vector<Index>> blocks, const BlockFill& fill, Index n, int workers);
    void apply(const VectorXd& r, VectorXd& z) const;
    Index size() const { return n_; }
    // False when a block is singular or not finite (the preconditioner is
    // then the identity on that block).
    bool regular() const { return regular_; }

private:
    std::vector<std::vector<Index>> blocks_;
    std::vector<Eigen::PartialPivLU<Eigen::MatrixXd>> lu_;
    std::vector<char> use_;
    Index n_ = 0;
    int workers_ = 1;
    bool regular_ = true;
};

struct Solution {
    VectorXd x;
    // One relative residual ‖b − A·x‖/‖b‖ per iteration (GMRES's own
    // estimate; the true residual at the end of every cycle replaces it when
    // larger). Not converged when the limit came first or a cycle stalled;
    // diverged on a residual that is not finite.
    ConvergenceRecord record;
    // The true relative residual of the returned x.
    double residual = 0.0;
    // b − A·x for the returned x (empty when b is not finite), so that a
    // caller needs no further product to inspect it.
    VectorXd r;
};

// Right-preconditioned restarted GMRES(restart) for A·x = b from x = 0 (or
// `x0`), with modified Gram-Schmidt and Givens rotations; stops when the
// relative residual is at most control.tolerance (and, with a
// preconditioner M, so is ‖M⁻¹r‖/‖M⁻¹b‖, nearly the relative error) or after
// control.max_iterations products. Written here rather than taken from
// Eigen's GMRES because that one preconditions on the left (its residual is
// not the system's) and runs its products through a sparse-matrix interface.
Solution gmres(const Product& A, const BlockJacobi* preconditioner, const VectorXd& b, SolverControl control,
               int restart = RESTART, const VectorXd* x0 = nullptr);

}  // namespace halvane::panel_krylov
