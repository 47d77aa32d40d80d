// One viscous Eppler polar as the catalogue runs it: 17 angles (-4 to 12
// degrees) with the boundary layer at Re 1e6 on a 160-point outline of a
// NACA 2412.
#include <benchmark/benchmark.h>

#include "airfoil_theory/eppler_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"

namespace {

void BM_EpplerViscousPolar(benchmark::State& state) {
    const auto c = halvane::theodorsen::naca4("2412", 241, true);
    Eigen::MatrixXd coordinates(c.x.size(), 2);
    coordinates.col(0) = c.x.matrix();
    coordinates.col(1) = c.y.matrix();
    const halvane::Json settings = {{"reynolds", 1e6},
                                    {"alpha_start", -4.0},
                                    {"alpha_end", 12.0},
                                    {"alpha_step", 1.0},
                                    {"n_panel", 160}};
    for (auto _ : state) {
        auto run = halvane::eppler_analysis::run("NACA 2412", coordinates, settings);
        benchmark::DoNotOptimize(run.result.points.data());
    }
}
BENCHMARK(BM_EpplerViscousPolar)->Unit(benchmark::kMillisecond);

}  // namespace
