// The direct mapping of a 160-point contour, and a 17-angle run through the
// catalogue engine with pressure tables, on the default 512-point grid.
#include <benchmark/benchmark.h>

#include "airfoil_theory/theodorsen_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_solver.h"
#include "airfoil_theory/theodorsen_spectral.h"

namespace th = halvane::theodorsen;

namespace {

// NACA 2412 as 160 contour points (161 with the shared trailing edge dropped).
th::Contour contour160() {
    th::Contour c = th::naca4("2412", 161);
    c.x = c.x.head(160).eval();
    c.y = c.y.head(160).eval();
    return c;
}

}  // namespace

static void BM_DirectMapping160(benchmark::State& state) {
    const th::Contour c = contour160();
    th::SolveOptions o;
    o.n = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(th::solve_airfoil(c.x, c.y, o));
}
BENCHMARK(BM_DirectMapping160)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

static void BM_EngineRun17Angles(benchmark::State& state) {
    const th::Contour c = contour160();
    Eigen::MatrixX2d xy(c.x.size(), 2);
    xy.col(0) = c.x.matrix();
    xy.col(1) = c.y.matrix();
    halvane::Json settings = {{"alpha_start", -4.0}, {"alpha_end", 12.0}, {"alpha_step", 1.0}};
    const halvane::theodorsen_analysis::TheodorsenEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.run_airfoil("NACA 2412", xy, settings));
}
BENCHMARK(BM_EngineRun17Angles)->Unit(benchmark::kMillisecond);

static void BM_Conjugate(benchmark::State& state) {
    const th::Samples f = th::Samples::Random(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(th::conjugate(f));
}
BENCHMARK(BM_Conjugate)->Arg(512)->Arg(720)->Arg(4096);
