// 4 x 4 matrices and the ray-box test behind picking and overlay projection.
// The 3-D views draw with OpenGL's fixed-function pipeline; picking and the
// editors that lie over a view rebuild the same camera in software with these.
// Matrices are indexed (row, column) and act on column vectors (x, y, z, 1):
// a point p is carried to M * p, the rightmost factor of a product acting
// first; translation sits in column 3.
#pragma once

#include <Eigen/Core>
#include <optional>

namespace halvane {

// Identity with (0,3) = tx, (1,3) = ty, (2,3) = tz.
Eigen::Matrix4d translate_matrix(double tx, double ty, double tz);

// Right-handed rotation about X by angle_deg degrees (what
// glRotatef(angle_deg, 1, 0, 0) applies).
Eigen::Matrix4d rotate_x_matrix(double angle_deg);

// The matrix gluPerspective builds. Needs aspect != 0 and znear != zfar.
Eigen::Matrix4d perspective_matrix(double fovy_deg, double aspect, double znear, double zfar);

// The matrix gluLookAt builds. Needs eye != center and up not along the line
// of sight.
Eigen::Matrix4d look_at_matrix(const Eigen::Vector3d& eye, const Eigen::Vector3d& center,
                                const Eigen::Vector3d& up);

// Slab test of the ray origin + t * direction against the box [mins, maxs].
// On a hit, the t at which the ray enters the box (0 when the origin is
// inside), counted in lengths of direction; empty on a miss. A box, origin or
// direction with a component that is not a number is missed.
std::optional<double> ray_intersects_aabb(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                           const Eigen::Vector3d& mins, const Eigen::Vector3d& maxs);

}  // namespace halvane
