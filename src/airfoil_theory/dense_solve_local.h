// The dense linear solve of the inverse-design engines: LU with partial
// pivoting that reports an exactly zero pivot as a singular matrix, as
// LAPACK's dgesv does (Eigen's own LU would go on and return inf or NaN).
// Kept in this one place so that the engines can move to the shared dense
// solver service without touching their callers.
#pragma once

#include <Eigen/Core>

#include "common/errors.h"

namespace halvane::local_dense {

// The matrix of a dense solve has an exactly zero pivot.
class SingularMatrix : public InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// x with A·x = b. Fails with SingularMatrix ("行列が特異です").
Eigen::VectorXd solve(const Eigen::MatrixXd& a, const Eigen::VectorXd& b);

}  // namespace halvane::local_dense
