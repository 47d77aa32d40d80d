// The walking mode's overview map arithmetic: ground positions (x, z) to
// positions on a square map of side `size` centred on (cx, cz) and covering
// `span` metres, and back; ground +Z (landward) points right on the map and
// +X up. And the one state change behind the map: moving the walker to a
// ground position under the same depth rule as walking.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "flight/scene_mesh.h"
#include "flight/walk_model.h"

namespace halvane::flight {

// (px, py) from the map's top-left corner, py downward.
std::pair<double, double> map_point(double x, double z, double cx, double cz, double span, double size);
// The exact inverse of map_point: (x, z).
std::pair<double, double> world_point(double px, double py, double cx, double cz, double span, double size);
// Moves the walker to (x, z), standing still on the support there, when it
// may stand there (on a structure or in water at most WADE_DEPTH deep);
// false, with nothing changed, otherwise or for a non-finite position.
bool teleport(WalkModel& walk, double x, double z);

// ---- the map's background picture

// Side of the background picture in pixels.
inline constexpr int MINIMAP_PIXELS = 512;

// The ground of the square (cx, cz, span) as n x n 8-bit RGB pixels, rows
// from the top (largest x) down, each pixel the terrain height at its cell
// centre in three bands: water below WATER_LEVEL, sand up to 1.5 m above it,
// green higher up. The rows are evaluated in parallel.
std::vector<std::uint8_t> minimap_ground(double cx, double cz, double span, int n = MINIMAP_PIXELS);

// A scene triangle as the map paints it: corners in picture pixels
// (map_point with size n), colour components in 0..1, and the mean height
// that orders the painting.
struct MinimapTriangle {
    double height = 0.0;
    std::array<std::array<double, 2>, 3> corners{};
    std::array<double, 3> color{};
};

// The triangles of the visible scene parts that show on the map, lowest
// first (equal heights in part and index order): parts named "terrain",
// "far_coast" and "islands" are left out (the ground is painted from the
// height field), and so are triangles outside the square, wholly under the
// water, or smaller than 0.12 square pixels on the picture.
std::vector<MinimapTriangle> minimap_triangles(const lake_scene::PartMap& parts, double cx, double cz, double span,
                                               int n = MINIMAP_PIXELS);

}  // namespace halvane::flight
