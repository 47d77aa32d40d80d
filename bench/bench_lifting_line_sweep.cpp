// The all-methods comparison on the default glider at 181 and 1001 samples:
// the whole run, each method's own seconds as counters, and the share of the
// run taken by its slowest single method ("slowest_share": 1 means one
// method is the whole run).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "aircraft/aircraft_spec.h"
#include "wing/lifting_line_sweep.h"

using namespace halvane;
using namespace halvane::wing;

namespace {

void BM_RunSweep(benchmark::State& state) {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.wing_airfoil_id = 0;  // the built-in section: no catalogue look-ups
    SweepSettings s;
    s.samples = static_cast<int>(state.range(0));
    SweepResult last;
    for (auto _ : state) {
        last = run_sweep(a, s);
        benchmark::DoNotOptimize(last.methods.data());
    }
    double total = 0.0, slowest = 0.0;
    for (const MethodResult& m : last.methods) {
        state.counters[m.key] = m.seconds;
        total += m.seconds;
        slowest = std::max(slowest, m.seconds);
    }
    state.counters["slowest_share"] = total > 0.0 ? slowest / total : 0.0;
    state.counters["succeeded"] = static_cast<double>(last.succeeded().size());
}
BENCHMARK(BM_RunSweep)->Arg(181)->Arg(1001)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

