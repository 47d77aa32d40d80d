// The wing beam analysis: the load cases of a prepared twelve-method run at
// 201 stations per half wing, the worker's whole calculation at the panel's
// defaults with the beam's share of its time, and the 1 g trim angle.
#include <benchmark/benchmark.h>

#include <chrono>

#include "aircraft/aircraft_spec.h"
#include "structure/structural_cases.h"
#include "wing/lifting_line_sweep.h"

namespace {

using namespace halvane;
using namespace halvane::structure;

// The panel's defaults: Schrenk, Prandtl and Weissinger-L at 181 points.
StructuralSettings panel_defaults() {
    StructuralSettings s;
    s.cm0 = -0.05;
    s.keys = {"schrenk", "prandtl", "weissinger_l"};
    return s;
}

// Twelve succeeded methods of elliptic-like lift at 201 points of the right half wing.
wing::SweepResult prepared_sweep(const aircraft::AircraftSpec& a) {
    wing::SweepResult sweep;
    for (const auto& [key, label] : wing::available_methods()) {
        wing::MethodResult m;
        m.key = key;
        m.label = label;
        m.ok = true;
        m.y = Eigen::VectorXd::LinSpaced(201, 0.0, 0.5 * a.span_m);
        m.lift_per_length = 60.0 * (1.0 - (m.y / (0.5 * a.span_m)).array().square()).max(0.0).sqrt();
        sweep.methods.push_back(std::move(m));
    }
    return sweep;
}

void BM_CalculateCases(benchmark::State& state) {
    const aircraft::AircraftSpec airframe;
    StructuralSettings settings = panel_defaults();
    settings.stations_half = 201;
    const wing::SweepResult sweep = prepared_sweep(airframe);
    for (auto _ : state) {
        auto [beam, cases] = calculate_cases(airframe, sweep, settings);
        benchmark::DoNotOptimize(cases.back().safety_factor);
    }
}
BENCHMARK(BM_CalculateCases)->Unit(benchmark::kMillisecond);

void BM_WorkerAtDefaults(benchmark::State& state) {
    const aircraft::AircraftSpec airframe;
    const StructuralSettings settings = panel_defaults();
    using Clock = std::chrono::steady_clock;
    double sweep_seconds = 0.0, beam_seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const wing::SweepResult sweep = wing::run_sweep(airframe, sweep_settings(settings));
        const auto t1 = Clock::now();
        auto [beam, cases] = calculate_cases(airframe, sweep, settings);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(cases.size());
        sweep_seconds += std::chrono::duration<double>(t1 - t0).count();
        beam_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["beam_share"] = beam_seconds / (sweep_seconds + beam_seconds);
}
BENCHMARK(BM_WorkerAtDefaults)->Unit(benchmark::kMillisecond);

void BM_TrimAlpha(benchmark::State& state) {
    const aircraft::AircraftSpec airframe;
    const StructuralSettings settings = panel_defaults();
    for (auto _ : state) benchmark::DoNotOptimize(trim_alpha_deg(airframe, settings).alpha_deg);
}
BENCHMARK(BM_TrimAlpha)->Unit(benchmark::kMillisecond);

}  // namespace
