// The tests' way to bring the walking map's picture up to date at once.
#pragma once

#include "flight/ui/walk_minimap.h"

namespace halvane::flight {

struct WalkMiniMapTestAccess {
    static void background(WalkMiniMap& m) { m._background(); }
};

}  // namespace halvane::flight
