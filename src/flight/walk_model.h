// The walker of the walking mode: where it stands on the venue, where it
// looks, and the gait values that pose its figure. It knows nothing of keys,
// cameras or drawing.
//
// Scene frame of the lake scene: X across (the pier's centre line is X = 0),
// Y up, Z toward the shore; metres and degrees.
#pragma once

#include <Eigen/Core>
#include <array>

#include "flight/scene_config.h"
#include "flight/scene_queries.h"

namespace halvane::flight {

class WalkModel {
public:
    static constexpr double EYE_H = 1.68;  // eye above the feet, m
    static constexpr double WALK_SPEED = 4.2;   // m/s
    static constexpr double RUN_SPEED = 9.0;    // m/s
    static constexpr double WADE_DEPTH = 1.4;   // deepest water a step may enter, m
    static constexpr double WALK_ACCEL = 15.0;  // m/s^2
    static constexpr double RUN_ACCEL = 23.0;   // m/s^2
    static constexpr double STOP_ACCEL = 20.0;  // m/s^2
    static constexpr double MOVE_SPEED = 1e-4;  // slower than this a step moves nothing, m/s
    static constexpr double REST_BLEND = 1e-3;  // gait and run blends that pose a standing figure
    static constexpr double REST_HEIGHT = 1e-4; // feet this near their surface have settled, m

    // Keeps a copy of the venue and stands at the start (reset).
    explicit WalkModel(const lake_scene::SceneConfig& scene);

    // On the pier's centre line 14 m landward of its land end, on the ground
    // there, facing the lake, looking 4 degrees down, at rest.
    void reset();

    // One step of dt seconds toward walking (or running) speed in the
    // direction of the inputs relative to the heading (only their direction
    // counts), slowed in water over 0.15 m; a step into water deeper than
    // WADE_DEPTH off a structure is refused and stops the walker. The feet
    // ease onto the supporting surface.
    void update(double dt, double move_f, double move_r, bool running);

    // Nothing of the walker changes without input any more than a tenth of
    // a millimetre or a thousandth of a stride: it stands, its figure poses
    // standing, its feet rest on their surface.
    bool at_rest() const;

    // Horizontal unit vectors of the heading and to its right, and the eye.
    Eigen::Vector3d forward() const;
    Eigen::Vector3d right() const;
    Eigen::Vector3d eye() const;

    lake_scene::SceneConfig cfg;  // the venue walked on (the simulator hands it over)
    double x = 0.0;
    double z = 0.0;
    double yaw = 0.0;    // heading, degrees; 0 faces -Z (the lake), 90 faces +X
    double pitch = 0.0;  // look elevation, degrees, positive up
    double y = 0.0;      // height of the feet
    bool on_structure = false;
    double in_water = 0.0;  // water depth at the feet, m; 0 on a structure or land
    double speed = 0.0;     // horizontal speed travelled in the last step, m/s
    std::array<double, 2> velocity{0.0, 0.0};  // (X, Z), m/s
    double step_phase = 0.0;  // gait phase in [0, 2 pi)
    double gait_blend = 0.0;  // 0 standing .. 1 in stride
    double run_blend = 0.0;   // 0 walking .. 1 running

private:
    // The surface under (x, z) (the walker's own point when not given).
    lake_scene::WalkSupport _ground() const { return _ground(x, z); }
    lake_scene::WalkSupport _ground(double at_x, double at_z) const;
    // Where the feet come to rest on `here`: on a structure or land its
    // height, in water that of the bottom, wading no deeper than WADE_DEPTH.
    static double _foot_height(const lake_scene::WalkSupport& here);
};

}  // namespace halvane::flight
