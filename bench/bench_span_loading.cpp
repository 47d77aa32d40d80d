// The span-loading solvers on the built-in glider, each at the defaults of its
// tab and at the largest settings the tab offers; and the singular-value work
// of Falkner's 84 x 84 system (condition number and least squares). The
// counter "frames" is the time of one run in 16 ms frames: above 1 a run
// would stall the interface if it ran on the GUI thread.
#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <chrono>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/lotz_lifting_line.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/mutterperl_lifting_line.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/schrenk_lifting_line.h"
#include "wing/sivells_lifting_line.h"
#include "wing/tani_lifting_line.h"

#if HALVANE_BENCH_CATALOGUE
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#endif

using namespace halvane;
using namespace halvane::wing;

namespace {

constexpr double FRAME_S = 0.016;

aircraft::AircraftSpec glider() {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.wing_airfoil_id = 0;  // the built-in section: no catalogue look-ups
    return a;
}

// Times each run and reports it in frames.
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

void BM_Falkner(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    FalknerSettings s;
    s.layout = static_cast<int>(state.range(0));
    timed(state, [&] { return analyze_falkner(a, s).cl; });
}
BENCHMARK(BM_Falkner)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The two singular-value decompositions of an 84 x 84 system.
void BM_FalknerSvd(benchmark::State& state) {
    Eigen::MatrixXd a = Eigen::MatrixXd::Random(84, 84);
    a.diagonal().array() += 10.0;
    const Eigen::VectorXd b = Eigen::VectorXd::Ones(84);
    timed(state, [&] { return condition_number(a) + least_squares(a, b, 1e-10).x(0, 0); });
}
BENCHMARK(BM_FalknerSvd)->Unit(benchmark::kMillisecond);

void BM_Prandtl(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    PrandtlSettings s;
    s.term_count = static_cast<int>(state.range(0));
    s.samples = static_cast<int>(state.range(1));
    timed(state, [&] { return analyze_prandtl(a, s).cl; });
}
BENCHMARK(BM_Prandtl)->Args({31, 361})->Args({127, 1001})->Unit(benchmark::kMillisecond);

void BM_Multhopp(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    MulthoppSettings s;
    s.station_count = static_cast<int>(state.range(0));
    s.samples = static_cast<int>(state.range(1));
    timed(state, [&] { return analyze_multhopp(a, s).cl; });
}
BENCHMARK(BM_Multhopp)->Args({31, 361})->Args({127, 1001})->Unit(benchmark::kMillisecond);

void BM_Lotz(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    LotzSettings s;
    s.terms = static_cast<int>(state.range(0));
    s.samples = static_cast<int>(state.range(1));
    timed(state, [&] { return analyze_lotz(a, s).cl; });
}
BENCHMARK(BM_Lotz)->Args({15, 361})->Args({41, 1001})->Unit(benchmark::kMillisecond);

void BM_Schrenk(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    SchrenkSettings s;
    s.samples = static_cast<int>(state.range(0));
    timed(state, [&] { return analyze_schrenk(a, s).cl; });
}
BENCHMARK(BM_Schrenk)->Arg(361)->Arg(1001)->Unit(benchmark::kMillisecond);

void BM_Tani(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    TaniSettings s;
    s.samples = static_cast<int>(state.range(0));
    s.max_iterations = static_cast<int>(state.range(1));
    s.tolerance = state.range(1) > 100 ? 1e-9 : 1e-7;
    timed(state, [&] { return analyze_tani(a, s).cl; });
}
BENCHMARK(BM_Tani)->Args({361, 100})->Args({1001, 500})->Unit(benchmark::kMillisecond);

void BM_Mutterperl(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    MutterperlSettings s;
    s.samples = static_cast<int>(state.range(0));
    s.integration_panels = static_cast<int>(state.range(1));
    s.use_reference = state.range(2) != 0;
    timed(state, [&] { return analyze_mutterperl(a, s).cl; });
}
BENCHMARK(BM_Mutterperl)
    ->Args({241, 1200, 0})
    ->Args({1001, 8000, 0})
    ->Args({241, 1200, 1})
    ->Unit(benchmark::kMillisecond);

// Sivells at its largest station count: section data from stored polars
// (cached after the first run, as in the tab; needs the tests' catalogue
// fixture, so a build with tests), from the flight-data approximation, and
// the common linear section.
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
    const aircraft::AircraftSpec a = glider();
    SivellsSettings s;
    s.station_count = 40;
    if (state.range(0) == 1) {
        s.zero_lift_deg = -2.0;
        s.lift_curve_slope = 6.0;
    }
    timed(state, [&] { return analyze_sivells(a, s).cl; });
}
BENCHMARK(BM_SivellsSections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Lippisch at the defaults and at the largest grid, stage count and order
// of its tab.
void BM_Lippisch(benchmark::State& state) {
    const aircraft::AircraftSpec a = glider();
    LippischSettings s;
    s.grid_points = static_cast<int>(state.range(0));
    s.stages = static_cast<int>(state.range(1));
    s.harmonics = static_cast<int>(state.range(2));
    timed(state, [&] { return analyze_lippisch(a, s).cl; });
}
BENCHMARK(BM_Lippisch)->Args({720, 4, 19})->Args({2400, 8, 39})->Unit(benchmark::kMillisecond);

}  // namespace
