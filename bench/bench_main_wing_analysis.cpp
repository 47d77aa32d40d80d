// One click of the main-wing analysis window and of the local-circulation lift
// page on the built-in glider: the momentum theory at its largest division
// count, the local circulation method at the largest basis count either
// window reaches (25 per side from 200 divisions, 20 on the lift page). Each
// should stay well under 50 ms to run in the click handler.
#include <benchmark/benchmark.h>

#include "aircraft/aircraft_spec.h"
#include "wing/main_wing_analysis.h"

using namespace halvane;
using namespace halvane::wing;

namespace {

void BM_MomentumTheory(benchmark::State& state) {
    const aircraft::AircraftSpec glider;
    WingConditions c;
    c.divisions = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(run_main_wing(glider, "lmt", c).lift);
}
BENCHMARK(BM_MomentumTheory)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_LocalCirculation(benchmark::State& state) {
    const aircraft::AircraftSpec glider;
    const int m = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(run_local_circulation(glider, 12.0, 0.07, -0.03, 1.225, 6.283, m).lift);
}
BENCHMARK(BM_LocalCirculation)->Arg(6)->Arg(20)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace
