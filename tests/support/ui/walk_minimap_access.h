// The tests' way to the walking mini-map's picture cache.
#pragma once

#include "flight/ui/walk_minimap.h"

namespace halvane::flight {

struct WalkMiniMapTestAccess {
    // Brings the picture up to date with the view.
    static void background(WalkMiniMap& map) { map._background(); }
};

}  // namespace halvane::flight
