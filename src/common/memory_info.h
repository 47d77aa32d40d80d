// What the machine's memory allows: the memory the system can still give to
// a process, and the peak memory this process has used. Solvers that need
// large dense matrices check the first before allocating them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvane {

// MemAvailable of /proc/meminfo in bytes; absent where it cannot be read.
std::optional<std::uint64_t> available_memory_bytes();

// Reads MemAvailable from a meminfo text (the format of /proc/meminfo).
std::optional<std::uint64_t> parse_mem_available(const std::string& meminfo_text);

// Physical memory of the machine in bytes (sysconf); absent where it cannot
// be read.
std::optional<std::uint64_t> physical_memory_bytes();

// Peak resident set size of this process in bytes (getrusage ru_maxrss).
std::uint64_t peak_memory_bytes();

}  // namespace halvane
