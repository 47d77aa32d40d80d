// The Jones chord design on the synthetic polars: the glider's planform at
// the window's default inner settings (21 terms, 61 quadrature points, 40
// outer steps) and at its largest (101, 401, 400). The counters report the
// outer steps and the passes of the final inner solve. The reference, timed
// in the same run: the extended lifting line's linear solve of the initial
// planform at the same terms and quadrature points (its collocation system
// built and solved); "ratio_step_to_linear" is the time of one outer step
// (a collocation system and the nonlinear passes on it) over that solve's.
#include <benchmark/benchmark.h>

#include <chrono>

#include "optimisation/jones_xfoil_auto.h"
#include "wing/morphing_wing_ll.h"

namespace halvane::jones {
namespace {

void BM_ChordDesign(benchmark::State& state) {
    const double k = calibrate_k_from_elliptical_reference(95 * GRAVITY, 15 * GRAVITY, 6.7);
    const JonesCase c{95 * GRAVITY, 15 * GRAVITY, 6.7, k, FlightCondition{}};
    const XFoilPolarFamily family = synthetic_polar_family();
    const StationGeometry initial{{0, 3.685, 6.7}, {1.35, 1.0, 0.55}, std::nullopt, std::nullopt};
    AutoChordOptions o;
    o.min_chord = 0.15;
    o.m = static_cast<int>(state.range(0));
    o.M = static_cast<int>(state.range(1));
    o.outer_max_iter = static_cast<int>(state.range(2));
    const wing::WingGeometry linear_wing = initial.wing();
    constexpr int LINEAR_SOLVES = 5;
    AutoChordResult r;
    double design_s = 0.0, linear_s = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        r = auto_chord_for_jones(c, family, 5.0, initial, o);
        design_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < LINEAR_SOLVES; ++i)
            benchmark::DoNotOptimize(wing::solve_circulation(linear_wing, 5.0, o.m, o.M));
        linear_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["outer"] = r.outer.iterations();
    state.counters["inner"] = r.final_nonlinear.convergence.iterations();
    const double n = static_cast<double>(state.iterations());
    state.counters["design_ms"] = design_s / n * 1e3;
    state.counters["linear_ms"] = linear_s / n / LINEAR_SOLVES * 1e3;
    state.counters["ratio_step_to_linear"] =
        design_s / std::max(r.outer.iterations(), 1) / (linear_s / LINEAR_SOLVES);
}
BENCHMARK(BM_ChordDesign)->Args({21, 61, 40})->Args({101, 401, 400})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace halvane::jones
