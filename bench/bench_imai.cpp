// Imai's method through the catalogue adapter on a 161-point NACA 4412
// contour: at the default settings (512 angles, 40 harmonics, up to 120
// approximations, 19 angles with pressure tables) beside the Theodorsen
// adapter on the same contour and sweep, and at the settings' maxima (4096
// angles, 2047 harmonics, 8192-row pressure tables).
#include <benchmark/benchmark.h>

#include "airfoil_theory/imai_analysis.h"
#include "airfoil_theory/theory_engines.h"
#include "airfoil_theory/imai_test_sections.h"

namespace {

const Eigen::MatrixXd& naca4412() {
    static const Eigen::MatrixXd c = halvane::testing::naca4_coordinates("4412", true, 161);
    return c;
}

}  // namespace

static void BM_ImaiDefaults(benchmark::State& state) {
    const halvane::Json settings = halvane::Json::object();
    for (auto _ : state) benchmark::DoNotOptimize(halvane::imai_analysis::run("NACA 4412", naca4412(), settings));
}
BENCHMARK(BM_ImaiDefaults)->Unit(benchmark::kMillisecond);

// The same sweep by the Theodorsen adapter, for the ratio.
static void BM_TheodorsenSameSweep(benchmark::State& state) {
    const auto engine = halvane::theory_engines::engine("theodorsen");
    const halvane::Json settings = {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}};
    for (auto _ : state) benchmark::DoNotOptimize(engine->run_airfoil("NACA 4412", naca4412(), settings));
}
BENCHMARK(BM_TheodorsenSameSweep)->Unit(benchmark::kMillisecond);

static void BM_ImaiMaxima(benchmark::State& state) {
    const halvane::Json settings = {{"resolution", 4096}, {"n_harmonics", 2047}};
    for (auto _ : state) benchmark::DoNotOptimize(halvane::imai_analysis::run("NACA 4412", naca4412(), settings));
}
BENCHMARK(BM_ImaiMaxima)->Unit(benchmark::kMillisecond);
