// Mizuno's boundary-element method through the catalogue adapter on a
// 161-point NACA 4412 contour at its defaults (40 elements, 19 angles),
// beside the Theodorsen adapter on the same sweep; per angle in
// microseconds.
#include <benchmark/benchmark.h>

#include "airfoil_theory/imai_test_sections.h"
#include "airfoil_theory/mizuno_bem_analysis.h"
#include "airfoil_theory/theory_engines.h"

namespace {

const Eigen::MatrixXd& naca4412() {
    static const Eigen::MatrixXd c = halvane::testing::naca4_coordinates("4412", true, 161);
    return c;
}

const halvane::Json kSweep = {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}};

}  // namespace

static void BM_MizunoDefaults(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(halvane::mizuno_bem_analysis::run("NACA 4412", naca4412(), kSweep));
    state.counters["us_per_angle"] = benchmark::Counter(19, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_MizunoDefaults)->Unit(benchmark::kMicrosecond);

static void BM_TheodorsenSameSweepForMizuno(benchmark::State& state) {
    const auto engine = halvane::theory_engines::engine("theodorsen");
    for (auto _ : state) benchmark::DoNotOptimize(engine->run_airfoil("NACA 4412", naca4412(), kSweep));
    state.counters["us_per_angle"] = benchmark::Counter(19, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_TheodorsenSameSweepForMizuno)->Unit(benchmark::kMicrosecond);
