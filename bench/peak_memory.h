// The peak resident size of one benchmark case, for the cases that state
// their memory beside their time.
#pragma once

#include <fstream>
#include <string>

#include "common/memory_info.h"

namespace halvane::bench {

// Resets the process's peak resident size to its current size (Linux's
// clear_refs), so that the peak read at the end belongs to one case.
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// VmHWM of /proc/self/status in MiB; the lifetime peak where it is missing.
inline double peak_mib() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            in >> kib;
            return kib / 1024.0;
        }
        std::getline(in, key);
    }
    return static_cast<double>(halvane::peak_memory_bytes()) / 1048576.0;
}

}  // namespace halvane::bench
