#include "flight/walk_map.h"

#include <algorithm>
#include <cmath>

#include "flight/scene_queries.h"

namespace halvane::flight {

std::pair<double, double> map_point(double x, double z, double cx, double cz, double span, double size) {
    return {(z - cz) / span * size + size / 2.0, (cx - x) / span * size + size / 2.0};
}

std::pair<double, double> world_point(double px, double py, double cx, double cz, double span, double size) {
    return {cx - (py / size - 0.5) * span, cz + (px / size - 0.5) * span};
}

bool teleport(WalkModel& walk, double x, double z) {
    if (!std::isfinite(x) || !std::isfinite(z)) return false;
    const lake_scene::WalkSupport at = lake_scene::walk_surface(walk.cfg, x, z);
    const double depth = std::max(0.0, lake_scene::WATER_LEVEL - at.height);
    if (!at.on_structure && depth > WalkModel::WADE_DEPTH) return false;
    walk.x = x;
    walk.z = z;
    walk.y = at.height;
    walk.on_structure = at.on_structure;
    walk.in_water = at.on_structure ? 0.0 : depth;
    walk.velocity = {0.0, 0.0};
    walk.speed = 0.0;
    walk.step_phase = 0.0;
    walk.gait_blend = 0.0;
    walk.run_blend = 0.0;
    return true;
}

}  // namespace halvane::flight
