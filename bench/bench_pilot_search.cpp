// The pilot genetic search on the standard glider: the default run (90
// individuals, 30 elite, 90 generations: 5,490 flights) at 1, 2, 4, ...
// worker processes up to the physical core count; one large batch of flights on
// this thread and in worker processes; and the reference flight that a run
// makes before it starts, in its default form and in its worst case (300 s
// at 0.005 s, never reaching the water).
//
// Counters: "flights_per_s"; "speedup_per_worker", the default run's time
// at one worker (flown on this thread) over the time here, divided by the
// workers (goal at least 0.8 up to the physical cores); "pooled_vs_bare",
// the flights per second of each worker process over those of the bare
// engine on this thread for the same batch, which leaves out the wait at
// the end of each generation (goal at least 0.9).
#include <benchmark/benchmark.h>

#include "bench_run.h"
#include "worker_counts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "aircraft/aircraft_spec.h"
#include "app/worker_pool.h"
#include "flight/glider_spec.h"
#include "optimisation/ziri6_ga.h"

using namespace halvane;
using namespace halvane::ziri6_ga;

namespace {

FlightCondition standard_condition(FlightConditionOverrides overrides = {}) {
    return FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec(), overrides);
}

const GenomeAdapter& adapter17() {
    static const GenomeAdapter adapter = GenomeAdapter::blog17(Genome(GENOME_SIZE, 0.0));
    return adapter;
}

std::optional<double> bare_flights_per_s;
std::optional<double> one_worker_seconds;

// The genomes of a first generation: uniform in the search box.
std::vector<Genome> first_generation(size_t count) {
    const auto [lo, hi] = source_bounds(60.0, adapter17());
    SeededRandom rng(11);
    std::vector<Genome> out;
    for (size_t k = 0; k < count; ++k) {
        std::vector<double> genes(lo.size());
        for (size_t j = 0; j < genes.size(); ++j) genes[j] = rng.uniform(lo[j], hi[j]);
        out.push_back(adapter17().expand(genes));
    }
    return out;
}

// The batch of flights, and the default run (a short one in the smoke run).
const size_t BATCH = bench::smoke_or<size_t>(24, 1800);
GAConfigFields search_fields(int workers) {
    GAConfigFields fields{.seed = 1, .workers = workers};
    if (bench::smoke_run()) {
        fields.population_size = 8;
        fields.elite_count = 3;
        fields.generations = 2;
    }
    return fields;
}

void BM_BareEngineFlights(benchmark::State& state) {
    const FlightCondition condition = standard_condition();
    const auto genomes = first_generation(BATCH);
    double flown = 0.0, seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const Genome& g : genomes) benchmark::DoNotOptimize(evaluate_genome(condition, g));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        flown += static_cast<double>(genomes.size());
    }
    bare_flights_per_s = flown / seconds;
    state.counters["flights_per_s"] = *bare_flights_per_s;
}
BENCHMARK(BM_BareEngineFlights)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void worker_counts(benchmark::internal::Benchmark* b) {
    for (const int n : bench::worker_counts()) b->Arg(n);
}

PoolFactory application_pool() {
    const QString program = QString::fromStdString((std::filesystem::path(HALVANE_BINARY_DIR) / "bin/halvane").string());
    return [program](int n, const std::string& init, const Json& input) -> std::unique_ptr<JobPool> {
        return std::make_unique<worker::WorkerPool>(n, init, input, program);
    };
}

void BM_PooledFlights(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const FlightCondition condition = standard_condition();
    const auto genomes = first_generation(BATCH);
    ParallelEvaluator evaluator(condition, workers, application_pool());
    evaluator.enter();
    // Every process started and initialised before the clock runs.
    const auto warm = static_cast<long>(std::min(genomes.size(), static_cast<size_t>(4 * workers)));
    benchmark::DoNotOptimize(evaluator(std::vector<Genome>(genomes.begin(), genomes.begin() + warm)));
    double flown = 0.0, seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(evaluator(genomes));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        flown += static_cast<double>(genomes.size());
    }
    const double rate = flown / seconds;
    state.counters["flights_per_s"] = rate;
    if (bare_flights_per_s) state.counters["pooled_vs_bare"] = rate / workers / *bare_flights_per_s;
}
BENCHMARK(BM_PooledFlights)->Apply(worker_counts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_DefaultSearch(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const FlightCondition condition = standard_condition();
    const auto [lo, hi] = source_bounds(condition.time_max_s, adapter17());
    long flights = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ParallelEvaluator evaluator(condition, workers, application_pool());
        evaluator.on_evaluated = [&] { ++flights; };
        evaluator.enter();
        SteadyStateGA ga([&](const std::vector<Genome>& batch) { return evaluator(batch); }, adapter17(), lo, hi,
                         GAConfig(search_fields(workers)));
        benchmark::DoNotOptimize(ga.run());
        evaluator.close();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double per_run = seconds / static_cast<double>(state.iterations());
    state.counters["flights"] = static_cast<double>(flights) / static_cast<double>(state.iterations());
    state.counters["flights_per_s"] = static_cast<double>(flights) / seconds;
    if (workers == 1) one_worker_seconds = per_run;
    if (one_worker_seconds) state.counters["speedup_per_worker"] = *one_worker_seconds / per_run / workers;
}
BENCHMARK(BM_DefaultSearch)
    ->Apply(worker_counts)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_ReferenceFlight(benchmark::State& state) {
    // 0: the default condition (60 s at 0.02 s from 10 m); 1: the worst
    // case, every one of 60,000 steps flown.
    const FlightCondition condition =
        state.range(0) == 0 ? standard_condition()
                            : standard_condition({.time_max_s = 300.0, .dt = 0.005, .launch_height_m = 2000.0});
    std::string termination;
    for (auto _ : state) {
        const FlightOutcome outcome = fly_genome(condition, Genome(GENOME_SIZE, 0.0));
        termination = outcome.termination;
        benchmark::DoNotOptimize(outcome.distance_m);
    }
    state.SetLabel(termination);
}
BENCHMARK(BM_ReferenceFlight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
