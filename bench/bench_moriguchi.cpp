// Moriguchi's method through the catalogue adapter on a 161-point NACA 4412
// contour: one run at the default settings (m = 90, 4 passes, quadrature,
// 19 angles with pressure tables) and one at the settings' maxima (m = 720,
// 20 passes); and the engine's whole results report without writing it.
#include <benchmark/benchmark.h>

#include <numbers>

#include "airfoil_theory/moriguchi1938.h"
#include "airfoil_theory/moriguchi_analysis.h"

namespace mg = halvane::moriguchi;

namespace {

Eigen::MatrixXd naca4412_161() {
    Eigen::MatrixXd c(161, 2);
    for (int i = 0; i <= 160; ++i) {
        const mg::ContourPoint p = mg::NACA4412.contour(2 * std::numbers::pi * i / 160);
        c(i, 0) = p.x;
        c(i, 1) = p.y;
    }
    return c;
}

}  // namespace

static void BM_AdapterDefaults(benchmark::State& state) {
    const Eigen::MatrixXd c = naca4412_161();
    const halvane::Json settings = halvane::Json::object();
    for (auto _ : state) benchmark::DoNotOptimize(halvane::moriguchi_analysis::run("NACA 4412", c, settings));
}
BENCHMARK(BM_AdapterDefaults)->Unit(benchmark::kMillisecond);

static void BM_AdapterMaxima(benchmark::State& state) {
    const Eigen::MatrixXd c = naca4412_161();
    const halvane::Json settings = {{"half_points", 720}, {"iterations", 20}};
    for (auto _ : state) benchmark::DoNotOptimize(halvane::moriguchi_analysis::run("NACA 4412", c, settings));
}
BENCHMARK(BM_AdapterMaxima)->Unit(benchmark::kMillisecond);

static void BM_ComputeAll(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(mg::compute_all());
}
BENCHMARK(BM_ComputeAll)->Unit(benchmark::kMillisecond);
