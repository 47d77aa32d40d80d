// Eigen vectors and std::vector<double> in each other's place: the values of
// an Eigen vector for the JSON writers, plots and tables that take standard
// containers, and a standard container read by Eigen's numerics.
#pragma once

#include <Eigen/Core>
#include <vector>

namespace halvane {

// The coefficients in order. Any vector expression binds (a strided row or
// column is copied once into a contiguous temporary); an array takes
// `.matrix()`.
inline std::vector<double> to_vector(const Eigen::Ref<const Eigen::VectorXd>& v) {
    return {v.data(), v.data() + v.size()};
}

// The values of v seen as an Eigen vector, without a copy: the view lives as
// long as v and its size; assigned to a VectorXd it is copied.
inline Eigen::Map<const Eigen::VectorXd> eigen_view(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

}  // namespace halvane
