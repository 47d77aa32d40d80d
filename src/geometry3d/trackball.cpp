#include "geometry3d/trackball.h"

#include <algorithm>
#include <cmath>

#include "geometry3d/quaternion.h"

namespace halvane {

Eigen::Vector3d Trackball::_project_to_sphere(double x, double y, double width, double height, double radius) {
    double cx = width / 2.0;
    double cy = height / 2.0;
    double s = std::min(width, height) / 2.0;
    double nx = (x - cx) / s;
    double ny = (cy - y) / s;
    double d2 = nx * nx + ny * ny;
    double r2 = radius * radius;
    double z = d2 <= r2 / 2.0 ? std::sqrt(std::max(r2 - d2, 0.0)) : (r2 / 2.0) / std::sqrt(std::max(d2, 1e-8));
    Eigen::Vector3d v(nx, ny, z);
    double len = v.norm();
    if (len > 1e-8) v /= len;
    return v;
}

void Trackball::start_drag(double x, double y, double width, double height) {
    _last_vec = _project_to_sphere(x, y, width, height);
}

void Trackball::drag(double x, double y, double width, double height) {
    if (!_last_vec) {
        start_drag(x, y, width, height);
        return;
    }
    Eigen::Vector3d v_new = _project_to_sphere(x, y, width, height);
    const Eigen::Vector3d& v_prev = *_last_vec;
    double angle = std::acos(std::clamp(v_prev.dot(v_new), -1.0, 1.0));
    if (angle > 1e-6) {
        Eigen::Vector3d axis = v_prev.cross(v_new);
        double len = axis.norm();
        if (len > 1e-8) {
            axis /= len;
            Eigen::Quaterniond q(Eigen::AngleAxisd(angle, axis));
            orientation = q * orientation;
        }
    }
    _last_vec = v_new;
}

void Trackball::end_drag() { _last_vec.reset(); }

std::array<float, 16> Trackball::rotation_matrix4() {
    Eigen::Matrix3d r = rotation_matrix(orientation);
    std::array<float, 16> m{};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            float value = (i == j) ? 1.0f : 0.0f;
            if (i < 3 && j < 3) value = static_cast<float>(r(i, j));
            m[static_cast<size_t>(4 * j + i)] = value;
        }
    }
    return m;
}

void Trackball::reset() {
    orientation = Eigen::Quaterniond::Identity();
    _last_vec.reset();
}

}  // namespace halvane
