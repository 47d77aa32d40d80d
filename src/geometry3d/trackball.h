// The virtual trackball: mouse drags over a 3-D view turn the model freely,
// accumulated in a unit quaternion. It keeps only the orientation and the
// sphere vector of the last mouse position of the drag in progress.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>
#include <optional>

namespace halvane {

class Trackball {
public:
    // Rotation of the model in eye coordinates (x right, y up, z towards the
    // viewer). Other code may assign it; drags compose onto it.
    Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();

    void start_drag(double x, double y, double width, double height);
    // Turns the model by the angle between the last and this position (from
    // the left, about an axis fixed in eye coordinates). Without a drag in
    // progress it only records the position.
    void drag(double x, double y, double width, double height);
    void end_drag();
    // The rotation as a 4 x 4 single-precision matrix in column-major order,
    // ready for glMultMatrixf. Normalises orientation.
    std::array<float, 16> rotation_matrix4();
    void reset();

private:
    friend struct TrackballTestAccess;

    // Pixel position (origin top left, y downwards) on the trackball: a sphere
    // of the given radius near the centre, a hyperbolic sheet outside it; the
    // shorter window side spans -1 .. 1. Always a unit vector.
    static Eigen::Vector3d _project_to_sphere(double x, double y, double width, double height,
                                              double radius = 0.8);

    // Unit vector of the last mouse position; empty while no drag runs.
    std::optional<Eigen::Vector3d> _last_vec;
};

}  // namespace halvane
