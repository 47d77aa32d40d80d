// Weissinger's two methods on the built-in glider: each analysis at its
// defaults (the all-methods comparison calls them up to a thousand times a
// sweep) and at the largest settings its tab offers.
#include <benchmark/benchmark.h>

#include "aircraft/aircraft_spec.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;

namespace {

void BM_WeissingerLinear(benchmark::State& state) {
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    weissinger_lifting_line::WeissingerSettings s;
    s.n_panels = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(weissinger_lifting_line::analyze(glider, s));
}
BENCHMARK(BM_WeissingerLinear)->Arg(61)->Arg(201)->Unit(benchmark::kMillisecond);

void BM_WeissingerLSeries(benchmark::State& state) {
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    weissinger_l_method::WeissingerLSettings s;
    s.stations = static_cast<int>(state.range(0));
    s.integration = static_cast<int>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(weissinger_l_method::analyze(glider, s));
}
BENCHMARK(BM_WeissingerLSeries)->Args({41, 0})->Args({121, 201})->Unit(benchmark::kMillisecond);

void BM_WeissingerLBiot(benchmark::State& state) {
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    weissinger_l_method::WeissingerLSettings s;
    s.mode = weissinger_l_method::BIOT;
    s.n_panels = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(weissinger_l_method::analyze(glider, s));
}
BENCHMARK(BM_WeissingerLBiot)->Arg(61)->Arg(201)->Unit(benchmark::kMillisecond);

}  // namespace
