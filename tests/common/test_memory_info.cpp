// Available and peak memory of the machine and the process.
#include <gtest/gtest.h>

#include <vector>

#include "common/memory_info.h"

namespace halvane {
namespace {

TEST(MemoryInfo, ReadsMemAvailable) {
    const std::string text =
        "MemTotal:       24576000 kB\nMemFree:         1000 kB\nMemAvailable:   20971520 kB\nBuffers: 12 kB\n";
    EXPECT_EQ(parse_mem_available(text), std::uint64_t{20971520} * 1024);
    EXPECT_FALSE(parse_mem_available("MemTotal: 100 kB\n").has_value());
    EXPECT_FALSE(parse_mem_available("MemAvailable: lots kB\n").has_value());
    EXPECT_EQ(parse_mem_available("MemAvailable: 7"), std::uint64_t{7});
}

TEST(MemoryInfo, MachineAndProcess) {
    const std::optional<std::uint64_t> available = available_memory_bytes();
    ASSERT_TRUE(available.has_value());  // Linux always has /proc/meminfo
    EXPECT_GT(*available, 0u);
    // What is available never exceeds what the machine has.
    const std::optional<std::uint64_t> physical = physical_memory_bytes();
    ASSERT_TRUE(physical.has_value());
    EXPECT_GE(*physical, *available);
    std::vector<char> block(32 << 20, 1);
    EXPECT_GE(peak_memory_bytes(), block.size());
}

}  // namespace
}  // namespace halvane
