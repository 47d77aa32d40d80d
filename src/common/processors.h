// Processor counts and the rule that sets how many parallel workers the heavy
// jobs use: at most half the logical processors, at least one, and from four
// processors up at least two left free for the windows and the other modes.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace halvane {

// Logical processors as the system reports them; 2 when it reports none.
int cpu_count();

// Physical cores from the CPU topology; absent when it cannot be read.
std::optional<int> physical_core_count();

// max(1, min(n - 2, max(1, n div 2))) for n = cpu_count().
int max_workers();
int max_workers_for(int logical);

// "CPU: 4 コア / 8 スレッド(論理プロセッサ) — バッチ解析の並列上限 4 (残りは GUI と他モード用に空けます)"
std::string parallel_info();
std::string parallel_info_for(std::optional<int> physical, int logical);

// Runs body(i) for i in [0, n) on up to `workers` threads (max_workers() when
// 0). Each index is handled exactly once; the body must write only to its
// own outputs, so results do not depend on the number of threads. The first
// exception thrown by a body is rethrown after all threads have stopped.
void parallel_for(long n, const std::function<void(long)>& body, int workers = 0);

}  // namespace halvane
