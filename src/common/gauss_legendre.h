// The n-point Gauss-Legendre rule on [-1, 1], of any order chosen at run
// time: nodes ascending, weights positive and summing to 2.
#pragma once

#include <Eigen/Core>

namespace halvane {

struct GaussLegendre {
    Eigen::VectorXd nodes;
    Eigen::VectorXd weights;
};

// Throws InvalidValue for n < 1.
GaussLegendre gauss_legendre(int n);

}  // namespace halvane
