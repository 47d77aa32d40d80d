// The nonlinear longitudinal glide of the default glider from 10 m: one
// glide per iteration at the window's settings (28 strips, dt 0.02 s) and at
// the automatic search's (20 strips, dt 0.05 s). "realtime_x" is flight time
// over computing time (goal at least 500), "passes_per_eval" the mean number
// of circulation passes per wing evaluation, "glides/s" glides per second on
// one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "optimisation/glide_fixtures.h"
#include "optimisation/nonlinear3dof.h"

using namespace halvane;
using namespace halvane::optimisation;

namespace {

// Counts the circulation passes of the ground-effect wing.
class CountingWing : public GroundEffectWingModel {
public:
    using GroundEffectWingModel::GroundEffectWingModel;
    flight::StripWingLoads evaluate(double u, double w, double p, double a, double rho) override {
        const flight::StripWingLoads l = GroundEffectWingModel::evaluate(u, w, p, a, rho);
        passes += l.iterations;
        ++evaluations;
        return l;
    }
    long long passes = 0;
    long long evaluations = 0;
};

void glide(benchmark::State& state, int strips, double dt) {
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    flight::ZephrimParams params = flight::params_from_airframe(airframe, flight::EngineFlightSpec{});
    params.vel0 = flight::testing::trim_speed(params, 0.85);
    params.theta_deg0 = -3.0;
    const auto cases = optimisation::testing::glider_cases(airframe);
    GlideSettings settings;
    settings.dt = dt;
    double flown = 0.0, spent = 0.0;
    long long passes = 0, evaluations = 0;
    for (auto _ : state) {
        auto wing = std::make_unique<CountingWing>(airframe, cases, strips);
        CountingWing* counter = wing.get();
        Nonlinear3DOFModel model(params, airframe, std::move(wing), cases);
        const auto start = std::chrono::steady_clock::now();
        const Nonlinear3DOFResult r = simulate(model, settings);
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        flown += r.duration_s;
        passes += counter->passes;
        evaluations += counter->evaluations;
        benchmark::DoNotOptimize(r.distance_m);
    }
    state.counters["realtime_x"] = flown / spent;
    state.counters["passes_per_eval"] = static_cast<double>(passes) / static_cast<double>(evaluations);
    state.counters["glides/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GlideDefault(benchmark::State& state) { glide(state, 28, 0.02); }
void BM_GlideSearch(benchmark::State& state) { glide(state, 20, 0.05); }

}  // namespace

BENCHMARK(BM_GlideDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlideSearch)->Unit(benchmark::kMillisecond);
