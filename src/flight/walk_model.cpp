#include "flight/walk_model.h"

#include <algorithm>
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

void WalkModel::update(double dt, double move_f, double move_r, bool running) {
    const double target_speed = running ? RUN_SPEED : WALK_SPEED;
    const Eigen::Vector3d wish = forward() * move_f + right() * move_r;
    const Eigen::Vector2d w(wish.x(), wish.z());
    const double n = w.norm();
    Eigen::Vector2d target(0.0, 0.0);
    double a = STOP_ACCEL;
    if (n > 1e-6) {
        target = w / n * target_speed;
        if (in_water > 0.15) target *= 0.45;
        a = running ? RUN_ACCEL : WALK_ACCEL;
    }
    Eigen::Vector2d v(velocity[0], velocity[1]);
    Eigen::Vector2d dv = target - v;
    const double limit = a * dt;
    if (dv.norm() > limit && limit > 0.0) dv *= limit / dv.norm();
    v += dv;
    velocity = {v.x(), v.y()};
    const double s = v.norm();
    speed = 0.0;
    const double run_span = std::max(RUN_SPEED - WALK_SPEED, 1e-6);
    if (s > MOVE_SPEED) {
        const double nx = x + v.x() * dt;
        const double nz = z + v.y() * dt;
        const lake_scene::WalkSupport at = _ground(nx, nz);
        const double depth = lake_scene::WATER_LEVEL - at.height;
        if (at.on_structure || depth <= WADE_DEPTH) {
            const double moved = std::hypot(nx - x, nz - z);
            x = nx;
            z = nz;
            speed = s;
            const double r = std::clamp((s - WALK_SPEED) / run_span, 0.0, 1.0);
            const double stride = 0.7 + 0.4 * r;
            step_phase = std::fmod(step_phase + M_PI * moved / stride, 2.0 * M_PI);
        } else {
            velocity = {0.0, 0.0};
        }
    }
    const double g = std::clamp(speed / 1.0, 0.0, 1.0);
    const double q = std::clamp((speed - WALK_SPEED) / run_span, 0.0, 1.0);
    const double k = std::min(1.0, 8.0 * dt);
    gait_blend += (g - gait_blend) * k;
    run_blend += (q - run_blend) * k;
    const lake_scene::WalkSupport here = _ground();
    on_structure = here.on_structure;
    in_water = here.on_structure ? 0.0 : std::max(0.0, lake_scene::WATER_LEVEL - here.height);
    y += (_foot_height(here) - y) * std::min(1.0, 12.0 * dt);
}

double WalkModel::_foot_height(const lake_scene::WalkSupport& here) {
    if (here.on_structure || here.height > lake_scene::WATER_LEVEL) return here.height;
    return lake_scene::WATER_LEVEL - std::min(std::max(0.0, lake_scene::WATER_LEVEL - here.height), WADE_DEPTH);
}

bool WalkModel::at_rest() const {
    if (std::hypot(velocity[0], velocity[1]) > MOVE_SPEED) return false;
    if (gait_blend > REST_BLEND || run_blend > REST_BLEND) return false;
    return std::abs(_foot_height(_ground()) - y) <= REST_HEIGHT;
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
