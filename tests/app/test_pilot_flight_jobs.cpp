// The pilot search's flights in the application's own worker processes: the
// condition crosses the process boundary exactly, a generation scored in four
// processes equals the serial one bit for bit, and stops end the generation.
#include <gtest/gtest.h>

#include <signal.h>

#include "aircraft/aircraft_spec.h"
#include "airfoil/airfoil_test_support.h"
#include "app/worker_pool.h"
#include "common/errors.h"
#include "common/seeded_random.h"
#include "flight/glider_spec.h"
#include "optimisation/ziri6_ga.h"

namespace halvane::ziri6_ga {
namespace {

FlightCondition condition() {
    return FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec(),
                                          {.time_max_s = 20.0, .wind_mps = 1.5});
}

PoolFactory application_pool() {
    return [](int processes, const std::string& initializer, const Json& input) -> std::unique_ptr<JobPool> {
        return std::make_unique<worker::WorkerPool>(processes, initializer, input,
                                                    QStringLiteral(HALVANE_EXECUTABLE));
    };
}

std::vector<Genome> generation(size_t count) {
    const auto adapter = GenomeAdapter::full21(Genome(GENOME_SIZE, 0.0));
    const auto [lo, hi] = source_bounds(20.0, adapter);
    SeededRandom rng(5);
    std::vector<Genome> out;
    for (size_t k = 0; k < count; ++k) {
        Genome g(GENOME_SIZE);
        for (int j = 0; j < GENOME_SIZE; ++j) g[j] = rng.uniform(lo[j], hi[j]);
        out.push_back(g);
    }
    return out;
}

TEST(PilotFlightJobs, ConditionCrossesExactlyAndWorkersMatchTheSerialScores) {
    const FlightCondition c = condition();
    const FlightCondition copy = condition_from_json(Json::parse(condition_json(c).dump()));
    EXPECT_EQ(copy.params, c.params);
    EXPECT_EQ(condition_json(copy), condition_json(c));

    const auto genomes = generation(13);
    int serial_count = 0;
    ParallelEvaluator serial(c, 1, application_pool());
    serial.on_evaluated = [&] { ++serial_count; };
    const auto expected = serial.enter()(genomes);
    EXPECT_EQ(serial_count, 13);
    for (size_t k = 0; k < genomes.size(); ++k) EXPECT_EXACT(expected[k], evaluate_genome(c, genomes[k]));

    int parallel_count = 0;
    ParallelEvaluator parallel(c, 4, application_pool());
    parallel.on_evaluated = [&] { ++parallel_count; };
    parallel.enter();
    EXPECT_EXACT(parallel(genomes), expected);
    EXPECT_EXACT(parallel(std::vector<Genome>(genomes.begin(), genomes.begin() + 3)),
              std::vector<double>(expected.begin(), expected.begin() + 3));
    EXPECT_EQ(parallel_count, 16);
    parallel.close();
    parallel.close();
    EXPECT_EXACT(parallel(genomes), expected);  // closed: serial again

    // One seeded search gives the same result with one and with four workers.
    const auto adapter = GenomeAdapter::blog17(Genome(GENOME_SIZE, 0.0));
    const auto [lo, hi] = source_bounds(c.time_max_s, adapter);
    const auto search = [&](int workers) {
        ParallelEvaluator evaluator(c, workers, application_pool());
        evaluator.enter();
        SteadyStateGA ga([&](const std::vector<Genome>& batch) { return evaluator(batch); }, adapter, lo, hi,
                         GAConfig({.population_size = 8, .elite_count = 4, .generations = 2, .seed = 9}));
        return ga.run();
    };
    const GAResult one = search(1), four = search(4);
    EXPECT_EXACT(one.best_genome, four.best_genome);
    EXPECT_EXACT(one.history, four.history);
}

TEST(PilotFlightJobs, AWorkerKilledMidGenerationChangesNothing) {
    const FlightCondition c = condition();
    const auto genomes = generation(24);
    std::vector<double> expected;
    for (const Genome& g : genomes) expected.push_back(evaluate_genome(c, g));

    ParallelEvaluator evaluator(c, 3, application_pool());
    evaluator.enter();
    int stored = 0;
    bool killed = false;
    evaluator.on_evaluated = [&] {
        // Every process is busy with the rest of the generation by now.
        if (++stored == 1) {
            const auto workers = halvane::testing::running_children();
            ASSERT_FALSE(workers.empty());
            killed = ::kill(static_cast<pid_t>(workers.front()), SIGKILL) == 0;
        }
    };
    EXPECT_EXACT(evaluator(genomes), expected);
    EXPECT_TRUE(killed);
    EXPECT_EQ(stored, 24);
    // The pool goes on with a fresh process.
    EXPECT_EXACT(evaluator(std::vector<Genome>(genomes.begin(), genomes.begin() + 6)),
              std::vector<double>(expected.begin(), expected.begin() + 6));
}

TEST(PilotFlightJobs, StopsEndTheGeneration) {
    const auto genomes = generation(8);
    for (int workers : {1, 3}) {
        ParallelEvaluator evaluator(condition(), workers, application_pool());
        evaluator.enter();
        int asked = 0, stored = 0;
        evaluator.is_cancelled = [&] { return ++asked > 3; };
        evaluator.on_evaluated = [&] { ++stored; };
        try {
            evaluator(genomes);
            ADD_FAILURE() << "not stopped with " << workers;
        } catch (const Cancelled& e) {
            EXPECT_STREQ(e.what(), "GA最適化を停止しました");
        }
        EXPECT_LT(stored, 8);
    }
    EXPECT_THROW(fly_batch(Json::array({Genome(GENOME_SIZE, 0.0)})), InvalidValue);
}

}  // namespace
}  // namespace halvane::ziri6_ga
