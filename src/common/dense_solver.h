// The dense linear algebra of the solvers: LU factorisation and solve with a
// report of singularity, least squares with an explicit cut-off, singular
// values and the 2-norm condition number. Backed by LAPACKE over OpenBLAS;
// matrices are Eigen's column-major MatrixXd.
//
// Threads: the LU runs on at most `workers` threads (max_workers() when 0),
// the same rule the solvers' own parallel loops use, so the two never add up
// to more than that; a small system takes fewer (one thread per 200 unknowns,
// one below 600), where more would cost more in hand-overs than they share
// out. Its results are the same bit for bit whatever the thread count.
// The least-squares and singular-value routines run on a thread count fixed
// by the size of the problem (see dense_solver.cpp), never by the caller.
// OpenBLAS's thread count is one setting for the whole process, so the calls
// of this service run one at a time; the count is put back after each. It is
// one between calls, set when the program is loaded, and OpenBLAS's own pool
// of threads (which polls for work a tenth of a second after it starts, at
// load and again after every fork) runs only once a call has asked for more.
#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <vector>

#include "common/errors.h"

namespace halvane {

// A failure of the dense linear algebra: a singular system, or an
// iteration (the singular-value decomposition) that did not converge.
class LinearAlgebraError : public InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// The system matrix is singular (or numerically so): no solution is returned.
class SingularSystem : public LinearAlgebraError {
public:
    using LinearAlgebraError::LinearAlgebraError;
};

// LU factorisation with partial pivoting, P·A = L·U, in the caller's matrix:
// `a` is overwritten by the unit lower L (below the diagonal) and U, and must
// stay alive and unchanged while the factors are used. Factorising never
// fails; a zero pivot or a poor condition shows in zero_pivot() and rcond().
class DenseLu {
public:
    explicit DenseLu(Eigen::Ref<Eigen::MatrixXd> a, int workers = 0);

    Eigen::Index size() const { return n_; }
    // The first column (from 0) whose pivot is exactly zero, or −1.
    Eigen::Index zero_pivot() const { return zero_pivot_; }
    bool singular() const { return zero_pivot_ >= 0; }
    // Estimate of 1/(‖A‖₁·‖A⁻¹‖₁) (LAPACK's dgecon); 0 for a zero pivot.
    double rcond() const;
    // x with A·x = b, for one right-hand side or for every column of b;
    // fails with SingularSystem for a zero pivot, and for a solution that is
    // not finite although A and b are (a numerically singular matrix). A NaN
    // or an infinity in A or b comes through to the solution.
    Eigen::VectorXd solve(const Eigen::VectorXd& b) const;
    Eigen::MatrixXd solve_many(const Eigen::MatrixXd& b) const;
    // Row i of A was exchanged with row pivots()[i] (from 0), in order.
    std::vector<Eigen::Index> pivots() const;

private:
    void solve_in_place(Eigen::Ref<Eigen::MatrixXd> b) const;

    double* lu_ = nullptr;
    Eigen::Index n_ = 0;
    Eigen::Index ld_ = 0;
    double norm1_ = 0.0;
    bool finite_ = true;
    Eigen::Index zero_pivot_ = -1;
    std::vector<std::int32_t> piv_;  // LAPACK's 1-based pivot rows
};

// Solves A·x = b in place (A overwritten by its factors); fails with
// SingularSystem on an exactly zero pivot, as LAPACK's dgesv does.
Eigen::VectorXd lu_solve(Eigen::Ref<Eigen::MatrixXd> a, const Eigen::VectorXd& b, int workers = 0);
// The same on a copy of A, which stays as it is.
Eigen::VectorXd solve_copy(const Eigen::MatrixXd& a, const Eigen::VectorXd& b, int workers = 0);

// The minimum-norm least-squares solution of A·x ≈ b (LAPACK's dgelsd):
// singular values at or below cutoff·σmax count as zero. The cut-off is
// always the caller's (a common default is eps·max(rows, cols)).
struct LeastSquares {
    Eigen::MatrixXd x;                // cols(A) × cols(b)
    Eigen::Index rank = 0;            // effective rank under the cut-off
    Eigen::VectorXd singular_values;  // of A, descending
};
LeastSquares least_squares(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, double cutoff);

// Thin singular-value decomposition A = U·diag(s)·Vt (LAPACK's dgesdd), s
// descending; U and Vt stay empty without `vectors`.
struct Svd {
    Eigen::MatrixXd u;   // rows × k, k = min(rows, cols)
    Eigen::VectorXd s;   // k
    Eigen::MatrixXd vt;  // k × cols
};
Svd svd(const Eigen::MatrixXd& a, bool vectors = true);

// σmax/σmin in the 2-norm; infinite when σmin is 0. Fails for an empty matrix.
double condition_number(const Eigen::MatrixXd& a);

}  // namespace halvane
