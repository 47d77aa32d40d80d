// Moriya's methods on NACA 0012 over 19 angles (-4 to 14 degrees): the
// catalogue run of the 1941 mapping at its defaults beside the Theodorsen
// engine on the same contour (the ratio of the two times), and the 1937
// vortex-sheet equation at 120 and 2000 points, factorised once for the sweep
// against assembled and factorised anew at every angle.
#include <benchmark/benchmark.h>

#include "airfoil_theory/moriya_analysis.h"
#include "airfoil_theory/theodorsen_analysis.h"

namespace ma = halvane::moriya_airfoil;

namespace {

const std::pair<ma::Array, ma::Array>& naca0012() {
    static const auto c = ma::naca4(0.0, 0.0, 0.12, 201);
    return c;
}

Eigen::MatrixX2d rows() {
    Eigen::MatrixX2d m(naca0012().first.size(), 2);
    m.col(0) = naca0012().first.matrix();
    m.col(1) = naca0012().second.matrix();
    return m;
}

const halvane::Json SWEEP = {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}};

}  // namespace

static void BM_Mapping1941Run19Angles(benchmark::State& state) {
    const Eigen::MatrixX2d xy = rows();
    const halvane::moriya_analysis::MoriyaEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.run_airfoil("NACA 0012", xy, SWEEP));
}
BENCHMARK(BM_Mapping1941Run19Angles)->Unit(benchmark::kMillisecond);

static void BM_TheodorsenRun19Angles(benchmark::State& state) {
    const Eigen::MatrixX2d xy = rows();
    const halvane::theodorsen_analysis::TheodorsenEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.run_airfoil("NACA 0012", xy, SWEEP));
}
BENCHMARK(BM_TheodorsenRun19Angles)->Unit(benchmark::kMillisecond);

static void BM_Prager1937OneFactorisation(benchmark::State& state) {
    const auto& [x, y] = naca0012();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const ma::PragerMoriyaSystem system({ma::Contour{x, y}}, {.n_points = n});
        for (int a = -4; a <= 14; ++a) benchmark::DoNotOptimize(system.solve(a));
    }
}
BENCHMARK(BM_Prager1937OneFactorisation)->Arg(120)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_Prager1937FactorisedPerAngle(benchmark::State& state) {
    const auto& [x, y] = naca0012();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
        for (int a = -4; a <= 14; ++a)
            benchmark::DoNotOptimize(ma::solve_prager_moriya_1937(ma::Contour{x, y}, {.alpha_deg = double(a), .n_points = n}));
}
BENCHMARK(BM_Prager1937FactorisedPerAngle)->Arg(120)->Arg(2000)->Unit(benchmark::kMillisecond);
