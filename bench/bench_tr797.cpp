// The nonplanar minimum-induced-drag optimum end to end: the default glider
// at 56 panels and 10 design nodes (goal under 5 ms), and 140 panels and 24
// nodes with ground and an active deflection limit (goal under 20 ms).
#include <benchmark/benchmark.h>

#include "panel/tr797_nonplanar.h"

namespace {

using namespace halvane;

void BM_Tr797Default(benchmark::State& state) {
    const aircraft::AircraftSpec glider;
    for (auto _ : state) benchmark::DoNotOptimize(tr797::optimize_nonplanar(glider));
}
BENCHMARK(BM_Tr797Default)->Unit(benchmark::kMillisecond);

void BM_Tr797FineGroundLimit(benchmark::State& state) {
    const aircraft::AircraftSpec glider;
    tr797::NonplanarSettings s;
    s.panels = 140;
    s.basis_nodes = 24;
    s.ground_height_m = 1.5;
    s.structural = true;
    s.max_tip_deflection_m = 0.05;
    for (auto _ : state) benchmark::DoNotOptimize(tr797::optimize_nonplanar(glider, s));
}
BENCHMARK(BM_Tr797FineGroundLimit)->Unit(benchmark::kMillisecond);

}  // namespace
