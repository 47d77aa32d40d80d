#include "common/processors.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace halvane {

int cpu_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2 : static_cast<int>(n);
}

std::optional<int> physical_core_count() {
    // Each distinct (package, core) pair of the online CPUs is one core.
    namespace fs = std::filesystem;
    try {
        std::set<std::pair<std::string, std::string>> cores;
        const fs::path root = "/sys/devices/system/cpu";
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
                name.find_first_not_of("0123456789", 3) != std::string::npos) {
                continue;
            }
            std::ifstream pkg(entry.path() / "topology/physical_package_id");
            std::ifstream core(entry.path() / "topology/core_id");
            std::string p, c;
            if (!(pkg >> p) || !(core >> c)) continue;
            cores.emplace(p, c);
        }
        if (cores.empty()) return std::nullopt;
        return static_cast<int>(cores.size());
    } catch (...) {
        return std::nullopt;
    }
}

int max_workers_for(int n) { return std::max(1, std::min(n - 2, std::max(1, n / 2))); }

int max_workers() { return max_workers_for(cpu_count()); }

std::string parallel_info_for(std::optional<int> physical, int logical) {
    std::string text = "CPU: ";
    if (physical) text += std::to_string(*physical) + " コア / ";
    text += std::to_string(logical);
    text += " スレッド(論理プロセッサ) — バッチ解析の並列上限 ";
    text += std::to_string(max_workers_for(logical));
    text += " (残りは GUI と他モード用に空けます)";
    return text;
}

std::string parallel_info() { return parallel_info_for(physical_core_count(), cpu_count()); }

void parallel_for(long n, const std::function<void(long)>& body, int workers) {
    if (n <= 0) return;
    if (workers <= 0) workers = max_workers();
    const long threads = std::min<long>(workers, n);
    if (threads <= 1) {
        for (long i = 0; i < n; ++i) body(i);
        return;
    }
    std::atomic<long> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto run = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            long i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) return;
            try {
                body(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads - 1));
    for (long t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (auto& th : pool) th.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace halvane
