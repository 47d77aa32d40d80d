#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "common/processors.h"

using namespace halvane;

TEST(Processors, WorkerCountRule) {
    const std::pair<int, int> table[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3},
                                         {8, 4}, {12, 6}, {16, 8}, {32, 16}};
    for (auto [n, workers] : table) EXPECT_EQ(max_workers_for(n), workers) << n;
    EXPECT_GE(cpu_count(), 1);
    EXPECT_EQ(max_workers(), max_workers_for(cpu_count()));
    if (auto cores = physical_core_count()) {
        EXPECT_GE(*cores, 1);
        EXPECT_LE(*cores, cpu_count());
    }
}

TEST(Processors, ParallelInfoText) {
    EXPECT_EQ(parallel_info_for(4, 8),
              "CPU: 4 コア / 8 スレッド(論理プロセッサ) — バッチ解析の並列上限 4 (残りは GUI と他モード用に空けます)");
    EXPECT_EQ(parallel_info_for(std::nullopt, 8).rfind("CPU: 8 スレッド", 0), 0u);
}

TEST(ParallelFor, EachIndexOnceAndErrorsPropagate) {
    for (int workers : {1, 3, 16}) {
        std::vector<std::atomic<int>> hits(1000);
        parallel_for(1000, [&](long i) { hits[static_cast<size_t>(i)]++; }, workers);
        for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
    }
    EXPECT_THROW(parallel_for(100, [](long i) { if (i == 37) throw std::runtime_error("x"); }, 4),
                 std::runtime_error);
    parallel_for(0, [](long) { FAIL(); });
}
