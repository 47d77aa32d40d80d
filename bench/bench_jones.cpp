// The Jones chord design on the synthetic polars: the glider's planform at
// the window's default inner settings (21 terms, 61 quadrature points, 40
// outer steps) and at its largest (101, 401, 400). The counters report the
// outer steps and the passes of the final inner solve.
#include <benchmark/benchmark.h>

#include "optimisation/jones_xfoil_auto.h"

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
    AutoChordResult r;
    for (auto _ : state) r = auto_chord_for_jones(c, family, 5.0, initial, o);
    state.counters["outer"] = r.outer.iterations();
    state.counters["inner"] = r.final_nonlinear.convergence.iterations();
}
BENCHMARK(BM_ChordDesign)->Args({21, 61, 40})->Args({101, 401, 400})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace halvane::jones
