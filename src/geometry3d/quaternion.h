// Quaternion helpers on top of Eigen::Quaterniond, which already gives the
// identity, construction from an axis and an angle (Eigen::AngleAxisd), the
// Hamilton product (operator*) and spherical interpolation along the shorter
// arc (slerp).
#pragma once

#include <Eigen/Geometry>

namespace halvane {

// Normalises q in place to unit length and returns the matrix that rotates
// column vectors by it.
Eigen::Matrix3d rotation_matrix(Eigen::Quaterniond& q);

// The unit quaternion of a rotation matrix. Throws InvalidValue when the
// matrix is not orthogonal within the absolute tolerance or not a rotation
// (determinant -1).
Eigen::Quaterniond quaternion_from_matrix(const Eigen::Matrix3d& r, double tolerance = 1e-06);

}  // namespace halvane
