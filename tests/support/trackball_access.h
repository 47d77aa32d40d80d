// The tests' way to the trackball's sphere projection and drag state.
#pragma once

#include "geometry3d/trackball.h"

namespace halvane {

struct TrackballTestAccess {
    static Eigen::Vector3d project_to_sphere(double x, double y, double width, double height, double radius = 0.8) {
        return Trackball::_project_to_sphere(x, y, width, height, radius);
    }
    static const std::optional<Eigen::Vector3d>& last_vec(const Trackball& t) { return t._last_vec; }
};

}  // namespace halvane
