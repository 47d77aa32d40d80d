#include "geometry3d/view_math.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace halvane {

Eigen::Matrix4d translate_matrix(double tx, double ty, double tz) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(0, 3) = tx;
    m(1, 3) = ty;
    m(2, 3) = tz;
    return m;
}

Eigen::Matrix4d rotate_x_matrix(double angle_deg) {
    double a = angle_deg * (std::numbers::pi / 180.0);
    double c = std::cos(a), s = std::sin(a);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(1, 1) = c;
    m(1, 2) = -s;
    m(2, 1) = s;
    m(2, 2) = c;
    return m;
}

Eigen::Matrix4d perspective_matrix(double fovy_deg, double aspect, double znear, double zfar) {
    double f = 1.0 / std::tan(fovy_deg * (std::numbers::pi / 180.0) / 2.0);
    Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
    m(0, 0) = f / aspect;
    m(1, 1) = f;
    m(2, 2) = (zfar + znear) / (znear - zfar);
    m(2, 3) = 2.0 * zfar * znear / (znear - zfar);
    m(3, 2) = -1.0;
    return m;
}

Eigen::Matrix4d look_at_matrix(const Eigen::Vector3d& eye, const Eigen::Vector3d& center, const Eigen::Vector3d& up) {
    Eigen::Vector3d f = (center - eye).normalized();
    Eigen::Vector3d s = f.cross(up).normalized();
    Eigen::Vector3d u = s.cross(f);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<1, 3>(0, 0) = s.transpose();
    m.block<1, 3>(1, 0) = u.transpose();
    m.block<1, 3>(2, 0) = -f.transpose();
    return m * translate_matrix(-eye.x(), -eye.y(), -eye.z());
}

std::optional<double> ray_intersects_aabb(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                           const Eigen::Vector3d& mins, const Eigen::Vector3d& maxs) {
    double tmin = -std::numeric_limits<double>::infinity();
    double tmax = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        // The comparisons are written so that a NaN (a bound, the origin or
        // the direction not a number) misses: std::max and std::min would
        // pass over it and leave the slab of that axis open.
        if (std::fabs(direction[i]) < 1e-12) {
            if (!(origin[i] >= mins[i] && origin[i] <= maxs[i])) return std::nullopt;
            continue;
        }
        double t1 = (mins[i] - origin[i]) / direction[i];
        double t2 = (maxs[i] - origin[i]) / direction[i];
        if (std::isnan(t1) || std::isnan(t2)) return std::nullopt;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return std::nullopt;
    }
    if (tmax < 0.0) return std::nullopt;
    return std::max(tmin, 0.0);
}

}  // namespace halvane
