// The simulator's flight cameras: the camera on screen ("pilot", "launch",
// "chase", "side" or "free") and the free orbit camera's azimuth, elevation,
// distance and target, moved by mouse drags and the wheel; with the eye of
// the last frame drawn.
#pragma once

#include <QPoint>
#include <optional>
#include <string>

#include "flight/sim_view_geometry.h"

namespace halvane::flight {

class SimCamera {
public:
    const std::string& mode() const { return _mode; }
    void set_mode(const std::string& mode) { _mode = mode; }
    bool is_free() const { return _mode == "free"; }

    // The orbit camera (degrees, metres, scene frame).
    double yaw() const { return _yaw; }
    double pitch() const { return _pitch; }
    double distance() const { return _dist; }
    const Vec3& target() const { return _target; }
    void set_yaw(double deg) { _yaw = deg; }
    void set_pitch(double deg) { _pitch = deg; }
    void set_distance(double metres) { _dist = metres; }
    void set_target(const Vec3& target) { _target = target; }

    // The launch camera, with the orbit camera where it starts.
    void reset();
    // The cameras other than the free one keep the orbit target on the
    // aircraft, so that the free camera takes over where it is.
    void follow(const Vec3& aircraft);
    // The free camera, orbiting `aircraft` unless it is already on.
    void take_over(const Vec3& aircraft);
    // A left drag by `step` pixels: azimuth 0.35 and elevation 0.25 degrees
    // a pixel, the elevation within +-88 degrees.
    void orbit(QPoint step);
    // A right drag: the target moves across the view and up or down, in
    // proportion to the distance, so that the scene follows the mouse; the
    // free camera then shows it.
    void pan(QPoint step);
    // A wheel turn (its angle, positive away from the user) brings the
    // orbit camera 12 % closer or takes it 14 % back, within 6..900 m.
    void zoom(int wheel_angle);

    FlightCameraSettings settings() const { return {_mode, _yaw, _pitch, _dist, _target}; }

    // The eye of the last frame drawn (none before the first).
    const std::optional<Vec3>& last_eye() const { return _last_eye; }
    void set_last_eye(const Vec3& eye) { _last_eye = eye; }

private:
    std::string _mode = "launch";
    double _yaw = 8.0;
    double _pitch = -7.0;
    double _dist = 62.0;
    Vec3 _target{0.0, 8.0, -10.0};
    std::optional<Vec3> _last_eye;
};

}  // namespace halvane::flight
