// Wooden box-spar sizing: the sizing chain at the panel's default and largest
// station counts, and one whole "桁を計算" click (form, sizing, seven charts,
// station table and summary) on the offscreen platform.
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include "structure/ui/wood_spar_view.h"
#include "structure/wood_spar.h"

namespace halvane::structure {
namespace {

void BM_SolveSpar(benchmark::State& state) {
    SparInputs in;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) in.stations.emplace_back(8500.0 * i / (n - 1), 1320.0 - 840.0 * i / (n - 1));
    for (auto _ : state) benchmark::DoNotOptimize(solve_spar(in));
}
BENCHMARK(BM_SolveSpar)->Arg(18)->Arg(80)->Unit(benchmark::kMicrosecond);

void BM_CalculateClick(benchmark::State& state) {
    bench::offscreen_app();
    WoodSparPanel panel;
    panel.resize(1280, 800);
    for (auto _ : state) panel.calculate();
}
BENCHMARK(BM_CalculateClick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane::structure
