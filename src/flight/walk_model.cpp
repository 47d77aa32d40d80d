#include "flight/walk_model.h"

#include <cmath>

#include "common/numeric.h"

namespace halvane::flight {

WalkModel::WalkModel(const lake_scene::SceneConfig& scene) : cfg(scene) { reset(); }

void WalkModel::reset() {
    x = 0.0;
    z = cfg.deck_back_z() + cfg.pier_length_m() + 14.0;
    yaw = 0.0;
    pitch = -4.0;
    y = _ground().height;
    on_structure = false;
    in_water = 0.0;
    speed = 0.0;
    velocity = {0.0, 0.0};
    step_phase = 0.0;
    gait_blend = 0.0;
    run_blend = 0.0;
}

lake_scene::WalkSupport WalkModel::_ground(double at_x, double at_z) const {
    return lake_scene::walk_surface(cfg, at_x, at_z);
}

Eigen::Vector3d WalkModel::forward() const {
    const double psi = radians(yaw);
    return {std::sin(psi), 0.0, -std::cos(psi)};
}

Eigen::Vector3d WalkModel::right() const {
    const double psi = radians(yaw);
    return {std::cos(psi), 0.0, std::sin(psi)};
}

Eigen::Vector3d WalkModel::eye() const { return {x, y + EYE_H, z}; }

}  // namespace halvane::flight
