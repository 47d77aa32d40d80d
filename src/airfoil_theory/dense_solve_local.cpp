#include "airfoil_theory/dense_solve_local.h"

#include <Eigen/LU>

namespace halvane::local_dense {

Eigen::VectorXd solve(const Eigen::MatrixXd& a, const Eigen::VectorXd& b) {
    if (a.rows() != a.cols() || a.rows() != b.size())
        throw InvalidValue("連立方程式の大きさが合いません");
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
    // Partial pivoting puts the largest remaining entry of each column on the
    // diagonal, so a zero there means the whole rest of the column is zero.
    const auto u = lu.matrixLU().diagonal();
    for (Eigen::Index i = 0; i < u.size(); ++i)
        if (u[i] == 0.0) throw SingularMatrix("行列が特異です");
    return lu.solve(b);
}

}  // namespace halvane::local_dense
