// The vortex-ring lattice and its coupling to the composite structures.
//   - "lattice_solve": one solve of the lattice at nx × ny_half (the default
//     5 × 10 and a finer 10 × 30).
//   - "coupling": the reference wing (4 × 6 lattice, carbon wing box) coupled
//     to convergence; counter "passes".
//   - "compare_wingbox_and_tube": both reference runs with their files.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "structure/tube_spar.h"

using namespace halvane::structure;

static void lattice_solve(benchmark::State& state) {
    const VLMGeometry g{10.0, 1.2, 0.6, 3.0, 0.0, 0.0, 0.0, int(state.range(0)), int(state.range(1))};
    const SteadyVortexRingVLM vlm(g);
    for (auto _ : state) benchmark::DoNotOptimize(vlm.solve().CL);
}
BENCHMARK(lattice_solve)->Args({5, 10})->Args({10, 30})->Unit(benchmark::kMillisecond);

static void coupling(benchmark::State& state) {
    int passes = 0;
    for (auto _ : state) passes = run_selected_model("wingbox").coupled.iterations;
    state.counters["passes"] = passes;
}
BENCHMARK(coupling)->Unit(benchmark::kMillisecond);

static void compare_both(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "halvane_bench_dual_results";
    for (auto _ : state) benchmark::DoNotOptimize(compare_wingbox_and_tube(dir).size());
    std::filesystem::remove_all(dir);
}
BENCHMARK(compare_both)->Name("compare_wingbox_and_tube")->Unit(benchmark::kMillisecond);
