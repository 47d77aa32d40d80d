// The tests' way to the textures the simulator view keeps in its context.
#pragma once

#include <optional>

#include "flight/ui/sim_gl_cache.h"

namespace halvane::flight {

struct SimGlCacheTestAccess {
    static std::optional<unsigned int>& texture(SimGlCache& cache, SimGlCache::Picture picture) {
        return cache._textures[SimGlCache::index(picture)];
    }
};

}  // namespace halvane::flight
