// Sato's exact method, English engine: the direct solution of a Joukowski
// section and the design iteration from the speed of a section with a
// trailing-edge angle (default options: at most 300 passes), at N = 60, 240
// and 960 steps per half circle. An interactive page has 16 ms per update.
#include <benchmark/benchmark.h>

#include "airfoil_theory/satou_eng.h"

namespace se = halvane::satou_eng;

namespace {

se::Array wedge_g(const se::Array& theta) {
    return se::JoukowskiAerofoil(0.9, 0.1).g_theta(theta) * (0.1 * theta.cos()).exp();
}

}  // namespace

static void BM_SatouSolve(benchmark::State& state) {
    se::SatouAerofoil a(static_cast<double>(state.range(0)));
    const se::Array g = se::JoukowskiAerofoil(0.9, 0.1).g_theta(a.theta_full());
    for (auto _ : state) benchmark::DoNotOptimize(&a.solve(g));
}
BENCHMARK(BM_SatouSolve)->Arg(60)->Arg(240)->Arg(960)->Unit(benchmark::kMicrosecond);

static void BM_SatouDesign(benchmark::State& state) {
    se::SatouAerofoil reference(static_cast<double>(state.range(0)));
    reference.solve(wedge_g(reference.theta_full()));
    const se::Array target = reference.q_alpha(0.05);
    se::SatouAerofoil a(static_cast<double>(state.range(0)));
    int passes = 0;
    for (auto _ : state) passes = a.design(se::SpeedTarget(target), 0.05).passes;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_SatouDesign)->Arg(60)->Arg(240)->Arg(960)->Unit(benchmark::kMicrosecond);
