// The propeller design engines: the vortex-method design at 50 and 200
// stations with the step tolerances 1e-4 and 1e-6 (time per outer
// power-matching iteration beside the whole design), the influence matrices
// of 200 panels, the off-design analysis at the defaults, and the Larrabee
// design on 20 XFLR5 polars with 2000 divisions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "propeller/larrabee.h"
#include "propeller/larrabee_xflr.h"
#include "propeller/quorvel.h"

namespace halvane::quorvel {
// The matrix build on its own, as the tests reach it.
class QuorvelPropTestAccess {
public:
    static double matrices(const QuorvelProp& p) {
        const auto inf = p._influence_matrices(p.cond().omega(), p._free_stream(p.cond().uinf));
        return inf.K_x(0, 0);
    }
};
}  // namespace halvane::quorvel

namespace {

using namespace halvane;

quorvel::QuorvelCondition condition(int n_div, double error = 1e-6) {
    quorvel::QuorvelCondition c;
    c.n_div = n_div;
    c.error = error;
    return c;
}

}  // namespace

// Args: stations, -log10 of the step tolerance. "per_outer" is the time of
// one outer iteration (the whole design over the outer iterations it took).
// The reference, timed in the same run: one build of the influence matrices
// of as many panels (the design builds them at the start and again whenever
// the wake moves); "ratio_outer_to_matrices" is per_outer over that build.
static void BM_VortexDesign(benchmark::State& state) {
    const quorvel::QuorvelProp prop(condition(static_cast<int>(state.range(0)), std::pow(10.0, -state.range(1))));
    uint64_t seed = 1;
    double outer = 0.0, design_s = 0.0, matrices_s = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const quorvel::QuorvelResult r = prop.design_harada({}, 60, seed++);
        design_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        outer += r.iterations;
        benchmark::DoNotOptimize(r.thrust);
        t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(quorvel::QuorvelPropTestAccess::matrices(prop));
        matrices_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["outer"] = benchmark::Counter(outer, benchmark::Counter::kAvgIterations);
    // Seconds, without the reference's builds.
    state.counters["per_outer"] = design_s / std::max(outer, 1.0);
    state.counters["ratio_outer_to_matrices"] = design_s / std::max(outer, 1.0) / (matrices_s / state.iterations());
}
BENCHMARK(BM_VortexDesign)->ArgsProduct({{50, 200}, {4, 6}})->Unit(benchmark::kMillisecond);

static void BM_InfluenceMatrices200(benchmark::State& state) {
    const quorvel::QuorvelProp prop(condition(200));
    for (auto _ : state) benchmark::DoNotOptimize(quorvel::QuorvelPropTestAccess::matrices(prop));
}
BENCHMARK(BM_InfluenceMatrices200)->Unit(benchmark::kMillisecond);

static void BM_AnalyzeDefaults(benchmark::State& state) {
    const quorvel::QuorvelProp prop(condition(50));
    const quorvel::QuorvelResult design = prop.design_larrabee();
    for (auto _ : state) benchmark::DoNotOptimize(prop.analyze(design).thrust);
}
BENCHMARK(BM_AnalyzeDefaults)->Unit(benchmark::kMillisecond);

// Twenty polars from Re 30000 to 600000 of a thin section with laminar drag.
static void BM_LarrabeeTwentyPolars(benchmark::State& state) {
    Eigen::VectorXd re_list(20);
    std::vector<airfoil_polar::PolarCurve> polars;
    for (int k = 0; k < 20; ++k) {
        const double re = 30000.0 * std::pow(20.0, k / 19.0);
        re_list[k] = re;
        airfoil_polar::PolarCurve p;
        p.alpha_deg = Eigen::VectorXd::LinSpaced(30, -4.0, 10.5);
        p.cl = 0.1 * (p.alpha_deg.array() + 2.0);
        p.cd = (0.006 + 0.01 * p.cl.array().square()) * std::pow(re / 1e5, -0.4);
        polars.push_back(p);
    }
    const larrabee::XflrPolarSet set("bench", re_list, polars);
    larrabee::DesignCondition c;
    c.n_div = 2000;
    for (auto _ : state) {
        const larrabee::DesignResult r = larrabee::design(c, &set);
        state.counters["passes"] = r.iterations;
        benchmark::DoNotOptimize(r.thrust);
    }
}
BENCHMARK(BM_LarrabeeTwentyPolars)->Unit(benchmark::kMillisecond);
