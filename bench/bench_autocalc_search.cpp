// The automatic search's evaluations: a seeded search of 48 designs over 10
// generations on a library of 8 airfoils at 3 Reynolds numbers (synthetic
// polars of the tests' fixture; no XFOIL runs), at 1, 2, 4, ... worker
// processes up to the physical core count (none beyond it). The designs of
// the next generation join the pool's queue while the last ones of a
// generation still fly. "speedup_per_worker" is the one-worker time (the
// search on the calling thread, measured in the same run) over the n-worker
// time divided by n (goal at least 0.8 at 8); "overhead" is the time of one
// evaluation as the search makes it over that of the bare glide of the same
// design with its half-step check, less 1 (goal at most 0.10); "step_check"
// is the time of that checked glide over the single glide, less 1 (the cost
// of flying every design again at half the step, about 1.7). What the machine itself gives at n
// busy cores, measured in the same run: "machine_per_core" is the mean rate
// of n one-worker searches run at once on n threads of this process over
// that of the one-worker search alone, and "pool_vs_machine" the pool's
// figure over it (what the pool keeps of what the machine offers).
//
// The half-step check's cost, on one worker: "seconds" (wall) and
// "cpu_seconds" (the process's processor time) of the seeded search of the
// window's default size (24 designs, 8 generations) as the application makes
// it, every design's glide checked at half the step; "unchecked_cpu_seconds"
// the same search with each design flown once, without the check, measured in
// the same run; "check_ratio" the one processor time over the other, which a
// loaded machine moves less than the wall times ("same_designs" 1 where both
// searches flew the same designs). "save_cpu_seconds" is the store of its
// ranking, which takes each record's check, and "save_ratio" that over the
// same store with every check flown again (records without their flights).
#include <benchmark/benchmark.h>

#include "bench_run.h"
#include "process_cpu.h"
#include "worker_counts.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/worker_pool.h"
#include "common/error_message.h"
#include "optimisation/autocalc_fixtures.h"
#include "optimisation/autocalc_genetic.h"
#include "optimisation/nonlinear3dof.h"

using namespace halvane;
using namespace halvane::autocalc;

namespace {

optimisation::MultiRePolar polar(int64_t id) {
    const std::string name = "AF" + std::to_string(id);
    const double slope = 0.09 + 0.002 * static_cast<double>(id);
    return optimisation::MultiRePolar::from_polars({testing::linear_xfoil_polar(id, name, 2e5, slope),
                                                    testing::linear_xfoil_polar(id, name, 5e5, slope + 0.005),
                                                    testing::linear_xfoil_polar(id, name, 1.2e6, slope + 0.01)});
}

PolarLibrary library() {
    PolarLibrary out;
    for (int64_t id = 1; id <= 8; ++id) {
        out.polars.insert_or_assign(id, polar(id));
        out.names[id] = "AF" + std::to_string(id);
    }
    return out;
}

SearchSpec spec(int workers) {
    SearchSpec s;
    s.population = bench::smoke_or(8, 48);
    s.generations = bench::smoke_or(2, 10);
    s.seed = 5;
    s.workers = workers;
    return s;
}

PoolFactory pools() {
    const QString program = QString::fromStdString((std::filesystem::path(HALVANE_BINARY_DIR) / "bin/halvane").string());
    return [program](int processes, const std::string& initializer, const Json& input) -> std::unique_ptr<JobPool> {
        return std::make_unique<worker::WorkerPool>(processes, initializer, input, program);
    };
}

std::map<int, double>& seconds_by_workers() {
    static std::map<int, double> seconds;
    return seconds;
}

void BM_SearchWorkers(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const PolarLibrary lib = library();
    double seconds = 0.0;
    size_t evaluations = 0;
    for (auto _ : state) {
        GeneticSearch search(spec(workers), lib, pools());
        const auto start = std::chrono::steady_clock::now();
        search.run();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        evaluations = search.evaluated.size();

        if (workers == 1) {
            // Each design evaluated as the search does it and flown bare (the
            // glide alone), alternately, so that a change of machine load
            // falls on both alike.
            double wrapped = 0.0, checked = 0.0, bare = 0.0;
            for (size_t k = 0; k < static_cast<size_t>(search.spec.population); ++k) {
                const Genome& genome = search.evaluated[k].genome;
                auto t0 = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(evaluate_genome(search.spec, genome, lib));
                wrapped += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                const auto airframe = build_airframe(search.spec, genome);
                const auto cases = section_cases_from_library(search.spec, airframe, lib);
                LightFlightSpec light;
                light.mass_kg = search.spec.total_mass_kg();
                const auto params = design_params(search.spec, genome, airframe, light.engine_spec());
                t0 = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(
                    optimisation::simulate_checked(params, airframe, cases, glide_settings(search.spec)));
                checked += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                t0 = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(optimisation::simulate(params, airframe, cases, glide_settings(search.spec)));
                bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            state.counters["overhead"] = wrapped / checked - 1.0;
            state.counters["step_check"] = checked / bare - 1.0;
        }
    }
    seconds_by_workers()[workers] = seconds;
    state.counters["evals/s"] = static_cast<double>(evaluations) / seconds;
    if (const auto one = seconds_by_workers().find(1); one != seconds_by_workers().end()) {
        const double per_worker = one->second / seconds / workers;
        state.counters["speedup_per_worker"] = per_worker;
        if (workers > 1) {
            std::vector<double> alone(static_cast<size_t>(workers));
            std::vector<std::thread> threads;
            for (int t = 0; t < workers; ++t) {
                threads.emplace_back([&, t] {
                    GeneticSearch search(spec(1), lib);
                    const auto start = std::chrono::steady_clock::now();
                    search.run();
                    alone[static_cast<size_t>(t)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                });
            }
            for (auto& thread : threads) thread.join();
            double rate = 0.0;
            for (const double s : alone) rate += 1.0 / s;
            const double machine = one->second * rate / workers;
            state.counters["machine_per_core"] = machine;
            state.counters["pool_vs_machine"] = per_worker / machine;
        }
    }
}

// A design flown once, without the half-step check: the reference of its cost.
EvaluationRecord evaluate_unchecked(const SearchSpec& spec, const Genome& genome, const PolarLibrary& lib) {
    try {
        const auto airframe = build_airframe(spec, genome);
        const auto cases = section_cases_from_library(spec, airframe, lib);
        LightFlightSpec light;
        light.mass_kg = spec.total_mass_kg();
        light.launch_speed = spec.launch_speed_mps;
        const auto params = design_params(spec, genome, airframe, light.engine_spec());
        const auto result = optimisation::simulate(params, airframe, cases, glide_settings(spec));
        EvaluationRecord record;
        record.ok = true;
        record.genome = genome;
        FlightSummary flight;
        flight.distance_m = result.distance_m;
        flight.touchdown = result.touchdown;
        flight.stalled = result.stalled;
        record.fitness = penalised_fitness(result.distance_m, result.touchdown, result.stalled);
        record.flight = flight;
        return record;
    } catch (const std::exception& e) {
        return EvaluationRecord::failure(genome, error_text(e));
    }
}

// Wall and processor seconds of one piece of work.
template <class Work>
std::pair<double, double> timed(Work&& work) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = bench::process_cpu_seconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            bench::process_cpu_seconds() - cpu};
}

void BM_StepCheckCost(benchmark::State& state) {
    const PolarLibrary lib = library();
    SearchSpec s;
    s.population = bench::smoke_or(6, s.population);
    s.generations = bench::smoke_or(2, s.generations);
    s.seed = 5;
    s.workers = 1;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("halvane_bench_step_check_" + std::to_string(::getpid()));
    for (auto _ : state) {
        GeneticSearch checked(s, lib);
        const auto [seconds, cpu] = timed([&] { checked.run(); });
        GeneticSearch unchecked(s, lib);
        unchecked.evaluator = &evaluate_unchecked;
        const auto [unchecked_seconds, unchecked_cpu] = timed([&] { unchecked.run(); });
        bool same = checked.evaluated.size() == unchecked.evaluated.size();
        for (size_t k = 0; same && k < checked.evaluated.size(); ++k)
            same = checked.evaluated[k].genome == unchecked.evaluated[k].genome;
        state.counters["seconds"] = seconds;
        state.counters["cpu_seconds"] = cpu;
        state.counters["unchecked_cpu_seconds"] = unchecked_cpu;
        state.counters["check_ratio"] = cpu / unchecked_cpu;
        state.counters["same_designs"] = same ? 1.0 : 0.0;

        const std::vector<EvaluationRecord> ranked = checked.ranking(50);
        std::vector<EvaluationRecord> bare = ranked;
        for (EvaluationRecord& record : bare) record.flight.reset();
        std::filesystem::create_directories(folder);
        const double save_cpu = timed([&] { save_ranking(s, lib, ranked, "", folder / "taken.db"); }).second;
        const double flown_cpu = timed([&] { save_ranking(s, lib, bare, "", folder / "flown.db"); }).second;
        std::filesystem::remove_all(folder);
        state.counters["save_cpu_seconds"] = save_cpu;
        state.counters["save_ratio"] = save_cpu / flown_cpu;
        state.counters["designs_saved"] = static_cast<double>(ranked.size());
    }
}

void worker_counts(benchmark::internal::Benchmark* b) {
    for (const int n : bench::worker_counts()) b->Arg(n);
}

}  // namespace

BENCHMARK(BM_SearchWorkers)->Apply(worker_counts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StepCheckCost)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
