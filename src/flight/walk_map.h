// The walking mode's overview map arithmetic: ground positions (x, z) to
// positions on a square map of side `size` centred on (cx, cz) and covering
// `span` metres, and back; ground +Z (landward) points right on the map and
// +X up. And the one state change behind the map: moving the walker to a
// ground position under the same depth rule as walking.
#pragma once

#include <utility>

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

}  // namespace halvane::flight
