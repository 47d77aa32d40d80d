// The worker counts of the scaling benchmarks.
#pragma once

#include <algorithm>
#include <vector>

#include "common/processors.h"

namespace halvane::bench {

// 1, 2, 4, ... below the physical cores and the core count itself, never
// more (half the logical processors where the topology cannot be read), so
// that every worker has a core of its own.
inline std::vector<int> worker_counts() {
    const int cores = std::max(1, physical_core_count().value_or(cpu_count() / 2));
    std::vector<int> counts;
    for (int n = 1; n < cores; n *= 2) counts.push_back(n);
    counts.push_back(cores);
    return counts;
}

}  // namespace halvane::bench
