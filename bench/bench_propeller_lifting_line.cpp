// The Moriya lifting line of the default propeller at its default operating
// point, with 10 and 24 sine terms, and the 22-point performance curve; the
// local-momentum hover march of the TR-657 rotor with 20 and 200 elements.
#include <benchmark/benchmark.h>

#include <numbers>

#include "propeller/moriya_propeller.h"
#include "propeller/rotor_lmt.h"

namespace {

void BM_MoriyaAnalyzeSpec(benchmark::State& state) {
    const halvane::geometry::PropellerSpec spec;
    const int terms = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(halvane::moriya::analyze_spec(spec, 15.0, 10124.0, 1.225, 1.0, 0.0, 0.02, terms));
}
BENCHMARK(BM_MoriyaAnalyzeSpec)->Arg(10)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_MoriyaPerformanceCurve(benchmark::State& state) {
    const halvane::geometry::PropellerSpec spec;
    std::vector<double> rpm;
    for (int k = 0; k < 22; ++k) rpm.push_back(4000.0 + 500.0 * k);
    for (auto _ : state) benchmark::DoNotOptimize(halvane::moriya::performance_curve(spec, 15.0, rpm));
}
BENCHMARK(BM_MoriyaPerformanceCurve)->Unit(benchmark::kMillisecond);

void BM_RotorLmtHover(benchmark::State& state) {
    using namespace halvane::rotor_lmt;
    const double pi = std::numbers::pi;
    const RotorLMT lmt(RotorGeometry(5.0, 4, 400.0 * 2 * pi / 60.0, 0.3, 10.0 * pi / 180.0, 5.73, 0.2,
                                     int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(lmt.solve_hover(0.5));
}
BENCHMARK(BM_RotorLmtHover)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
