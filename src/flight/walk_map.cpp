#include "flight/walk_map.h"

#include <algorithm>
#include <cmath>

#include "common/processors.h"
#include "flight/scene_queries.h"
#include "flight/scene_terrain.h"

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

namespace {

constexpr std::array<std::uint8_t, 3> GROUND_WATER{144, 210, 230};
constexpr std::array<std::uint8_t, 3> GROUND_SAND{230, 219, 181};
constexpr std::array<std::uint8_t, 3> GROUND_GREEN{192, 216, 169};
// Ground up to this height above the water is painted as sand.
constexpr double SAND_BAND_M = 1.5;
// Triangles smaller than this on the picture (square pixels) are not painted.
constexpr double MIN_TRIANGLE_PIXELS = 0.12;

bool painted_as_ground(const std::string& name) {
    return name == "terrain" || name == "far_coast" || name == "islands";
}

}  // namespace

std::vector<std::uint8_t> minimap_ground(double cx, double cz, double span, int n) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 3);
    parallel_for(n, [&](long i) {
        const double x = cx - ((static_cast<double>(i) + 0.5) / n - 0.5) * span;
        std::uint8_t* row = rgb.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(n) * 3;
        for (int j = 0; j < n; ++j) {
            const double z = cz + ((j + 0.5) / n - 0.5) * span;
            const double h = lake_scene::terrain_height(x, z);
            const auto& colour = h > lake_scene::WATER_LEVEL + SAND_BAND_M ? GROUND_GREEN
                                 : h >= lake_scene::WATER_LEVEL            ? GROUND_SAND
                                                                           : GROUND_WATER;
            std::copy(colour.begin(), colour.end(), row + 3 * j);
        }
    });
    return rgb;
}

std::vector<MinimapTriangle> minimap_triangles(const lake_scene::PartMap& parts, double cx, double cz, double span,
                                               int n) {
    const double half = span / 2.0;
    const double pixels_per_m = n / span;
    const double scale = pixels_per_m * pixels_per_m;
    std::vector<MinimapTriangle> triangles;
    for (const auto& [name, part] : parts) {
        if (!part.visible || painted_as_ground(name) || part.indices.empty()) continue;
        const std::size_t vertex_count = part.verts.size() / 3;
        for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            std::array<std::uint32_t, 3> idx{part.indices[t], part.indices[t + 1], part.indices[t + 2]};
            if (idx[0] >= vertex_count || idx[1] >= vertex_count || idx[2] >= vertex_count) continue;
            std::array<std::array<double, 3>, 3> p{};
            for (int k = 0; k < 3; ++k) {
                const float* v = part.verts.data() + 3 * static_cast<std::size_t>(idx[k]);
                p[k] = {v[0], v[1], v[2]};
            }
            const double max_x = std::max({p[0][0], p[1][0], p[2][0]});
            const double min_x = std::min({p[0][0], p[1][0], p[2][0]});
            const double max_z = std::max({p[0][2], p[1][2], p[2][2]});
            const double min_z = std::min({p[0][2], p[1][2], p[2][2]});
            const double max_y = std::max({p[0][1], p[1][1], p[2][1]});
            if (max_x < cx - half || min_x > cx + half || max_z < cz - half || min_z > cz + half) continue;
            if (max_y < lake_scene::WATER_LEVEL) continue;
            const double e1x = p[1][0] - p[0][0], e1z = p[1][2] - p[0][2];
            const double e2x = p[2][0] - p[0][0], e2z = p[2][2] - p[0][2];
            if (!(0.5 * std::abs(e1x * e2z - e1z * e2x) * scale > MIN_TRIANGLE_PIXELS)) continue;
            MinimapTriangle triangle;
            triangle.height = (p[0][1] + p[1][1] + p[2][1]) / 3.0;
            for (int k = 0; k < 3; ++k) {
                const auto [px, py] = map_point(p[k][0], p[k][2], cx, cz, span, n);
                triangle.corners[static_cast<std::size_t>(k)] = {px, py};
            }
            const bool coloured = part.cols.size() >= part.verts.size();
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (std::uint32_t i : idx) sum += coloured ? part.cols[3 * static_cast<std::size_t>(i) + c] : 0.0;
                triangle.color[static_cast<std::size_t>(c)] = std::clamp(sum / 3.0, 0.0, 1.0);
            }
            triangles.push_back(triangle);
        }
    }
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const MinimapTriangle& a, const MinimapTriangle& b) { return a.height < b.height; });
    return triangles;
}

}  // namespace halvane::flight
