// The Sivells-Neely lifting line at its largest station count with section
// data from stored polars (cached after the first run, as in the tab), with
// the flight-data approximation and with the common linear section (the
// first needs the tests' catalogue fixture, so a build with tests); and
// Lippisch's method at the largest grid, stage count and order its tab
// offers. The counter "frames" is one run in 16 ms frames.
#include <benchmark/benchmark.h>

#include <chrono>

#include "aircraft/aircraft_spec.h"
#if HALVANE_BENCH_CATALOGUE
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#endif
#include "wing/lippisch_lifting_line.h"
#include "wing/sivells_lifting_line.h"

using namespace halvane;
using namespace halvane::wing;

namespace {

constexpr double FRAME_S = 0.016;

template <class F>
void timed(benchmark::State& state, F&& run) {
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames"] = benchmark::Counter(seconds / FRAME_S, benchmark::Counter::kAvgIterations);
}

#if HALVANE_BENCH_CATALOGUE
void BM_SivellsCataloguePolars(benchmark::State& state) {
    halvane::testing::ScopedCatalogue catalogue;
    const int64_t id = catalogue.add_airfoil("NACA 2412", halvane::testing::naca4(2, 4, 12));
    for (double re : {1e5, 2e5, 4e5, 8e5}) catalogue.add_run(id, re, halvane::testing::linear_polar(-6.0, 14.0));
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.wing_airfoil_id = id;
    SivellsSettings s;
    s.station_count = 40;
    s.alpha_deg = 8.0;
    analyze_sivells(a, s);  // reads and caches the curves
    timed(state, [&] { return analyze_sivells(a, s).cl; });
}
BENCHMARK(BM_SivellsCataloguePolars)->Unit(benchmark::kMillisecond);
#endif

void BM_SivellsSections(benchmark::State& state) {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.wing_airfoil_id = 0;
    SivellsSettings s;
    s.station_count = 40;
    if (state.range(0) == 1) {
        s.zero_lift_deg = -2.0;
        s.lift_curve_slope = 6.0;
    }
    timed(state, [&] { return analyze_sivells(a, s).cl; });
}
BENCHMARK(BM_SivellsSections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Lippisch(benchmark::State& state) {
    const aircraft::AircraftSpec a = aircraft::glider_airframe();
    LippischSettings s;
    s.grid_points = static_cast<int>(state.range(0));
    s.stages = static_cast<int>(state.range(1));
    s.harmonics = static_cast<int>(state.range(2));
    timed(state, [&] { return analyze_lippisch(a, s).cl; });
}
BENCHMARK(BM_Lippisch)->Args({720, 4, 19})->Args({2400, 8, 39})->Unit(benchmark::kMillisecond);

}  // namespace
