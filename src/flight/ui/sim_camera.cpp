#include "flight/ui/sim_camera.h"

#include <algorithm>
#include <cmath>

namespace halvane::flight {

void SimCamera::reset() {
    const std::optional<Vec3> eye = _last_eye;
    *this = SimCamera();
    _last_eye = eye;
}

void SimCamera::follow(const Vec3& aircraft) {
    if (!is_free()) _target = aircraft;
}

void SimCamera::take_over(const Vec3& aircraft) {
    if (is_free()) return;
    _target = aircraft;
    _mode = "free";
}

void SimCamera::orbit(QPoint step) {
    _yaw += 0.35 * step.x();
    _pitch = std::clamp(_pitch + 0.25 * step.y(), -88.0, 88.0);
}

void SimCamera::pan(QPoint step) {
    const double scale = _dist * 0.0022;
    const double yaw = _yaw * M_PI / 180.0;
    // The view's left, level: the eye looks along (sin yaw, ., cos yaw). The
    // target moves against the drag, so the scene follows the mouse both
    // across (a drag to the right carries it right) and up and down.
    const Vec3 left(std::cos(yaw), 0.0, -std::sin(yaw));
    _target += left * (step.x() * scale);
    _target.y() += step.y() * scale;
    _mode = "free";
}

void SimCamera::zoom(int wheel_angle) {
    const double factor = wheel_angle > 0 ? 0.88 : 1.14;
    _dist = std::clamp(_dist * factor, 6.0, 900.0);
}

}  // namespace halvane::flight
