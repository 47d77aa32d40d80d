// Lighthill's design adapter at the page's defaults (720 angles, three
// terms, a 17-entry table) and at 8192 angles.
#include <benchmark/benchmark.h>

#include "airfoil_theory/lighthill_design.h"

namespace {

halvane::Json settings(int n_grid) {
    return halvane::Json{{"harmonics", halvane::Json::array({halvane::Json::array({2, -0.1, 0.0}),
                                                             halvane::Json::array({3, 0.0, -0.025}),
                                                             halvane::Json::array({4, 0.015, 0.0})})},
                         {"n_grid", n_grid}};
}

}  // namespace

static void BM_LighthillDesign720(benchmark::State& state) {
    const halvane::Json s = settings(720);
    for (auto _ : state) benchmark::DoNotOptimize(halvane::lighthill_design::run_design(s));
}
BENCHMARK(BM_LighthillDesign720)->Unit(benchmark::kMillisecond);

static void BM_LighthillDesign8192(benchmark::State& state) {
    const halvane::Json s = settings(8192);
    for (auto _ : state) benchmark::DoNotOptimize(halvane::lighthill_design::run_design(s));
}
BENCHMARK(BM_LighthillDesign8192)->Unit(benchmark::kMillisecond);
