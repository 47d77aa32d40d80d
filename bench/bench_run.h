// How a benchmark runs: skipped with a message when it cannot run here (no
// X display, a missing program) -- the benchmarks' main (bench_main.cpp)
// counts that as skipped, any other error as a failure -- and small in the
// smoke run (tools/bench-smoke.sh sets HALVANE_BENCH_SMOKE), which only checks
// that every benchmark runs to the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvane::bench {

// True in the smoke run: a benchmark whose only size is large picks a small one.
inline bool smoke_run() {
    static const bool smoke = std::getenv("HALVANE_BENCH_SMOKE") != nullptr;
    return smoke;
}

// The real airfoil files: in the folder HALVANE_DATA_DIR names at run time,
// else in the shared data folder the build was configured with.
inline std::filesystem::path airfoil_data_folder() {
    if (const char* dir = std::getenv("HALVANE_DATA_DIR")) return std::filesystem::path(dir) / "airfoils";
    return std::filesystem::path(HALVANE_DATA_DIR) / "airfoils";
}

// `full` normally, `small` in the smoke run.
template <class T>
T smoke_or(T small, T full) {
    return smoke_run() ? small : full;
}

inline constexpr std::string_view SKIP_PREFIX = "skipped: ";

// Call before the benchmark's loop, then return.
inline void skip(benchmark::State& state, std::string_view why) {
    const std::string message = std::string(SKIP_PREFIX) + std::string(why);
    state.SkipWithError(message.c_str());
}

// True, with the case skipped, where there is no X display to draw on.
inline bool skipped_without_display(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return false;
    skip(state, "needs an X display with OpenGL (run under tools/with-xvfb.sh)");
    return true;
}

}  // namespace halvane::bench
