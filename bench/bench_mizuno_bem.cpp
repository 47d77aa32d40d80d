// Mizuno's boundary-element method through the catalogue adapter on a
// 161-point NACA 4412 contour at its defaults (40 elements, 19 angles),
// beside the Theodorsen adapter on the same sweep; per angle in
// microseconds. "ratio_cases": the run's time over that of its 19 angles
// each solved as a case of its own on the same nodes ("run_ms", "cases_ms").
#include <benchmark/benchmark.h>

#include <chrono>
#include <complex>
#include <vector>

#include "airfoil_theory/imai_test_sections.h"
#include "airfoil_theory/mizuno_bem.h"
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
    // The reference: the same 19 angles each solved as a case of its own
    // (its system built and factorised again), on the run's nodes.
    const halvane::mizuno_bem_analysis::MizunoRun first =
        halvane::mizuno_bem_analysis::run("NACA 4412", naca4412(), kSweep);
    std::vector<std::complex<double>> nodes;
    for (const halvane::Json& z : first.result.points.at(0).extra->at("nodes"))
        nodes.emplace_back(z.at(0).get<double>(), z.at(1).get<double>());
    double run_s = 0.0, cases_s = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(halvane::mizuno_bem_analysis::run("NACA 4412", naca4412(), kSweep));
        run_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        for (const halvane::TheoryPoint& p : first.result.points)
            benchmark::DoNotOptimize(halvane::mizuno_bem::sng_b({"NACA 4412", 1.0, p.request, nodes}));
        cases_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["us_per_angle"] = run_s / n / 19.0 * 1e6;
    state.counters["run_ms"] = run_s / n * 1e3;
    state.counters["cases_ms"] = cases_s / n * 1e3;
    // The run's time over the 19 separate cases' (below 1: the one system pays).
    state.counters["ratio_cases"] = run_s / cases_s;
}
BENCHMARK(BM_MizunoDefaults)->Unit(benchmark::kMicrosecond);

static void BM_TheodorsenSameSweepForMizuno(benchmark::State& state) {
    const auto engine = halvane::theory_engines::engine("theodorsen");
    for (auto _ : state) benchmark::DoNotOptimize(engine->run_airfoil("NACA 4412", naca4412(), kSweep));
    state.counters["us_per_angle"] = benchmark::Counter(19, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_TheodorsenSameSweepForMizuno)->Unit(benchmark::kMicrosecond);
