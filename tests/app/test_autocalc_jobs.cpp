// The automatic search's glides in the application's own worker processes:
// a record crosses the process boundary exactly, and a seeded search gives the
// same history, records and ranking with one and with four workers.
#include <gtest/gtest.h>

#include "app/worker_pool.h"
#include "optimisation/autocalc_genetic.h"
#include "../optimisation/autocalc_fixtures.h"

namespace halvane::autocalc {
namespace {

PoolFactory application_pool() {
    return [](int processes, const std::string& initializer, const Json& input) -> std::unique_ptr<JobPool> {
        return std::make_unique<worker::WorkerPool>(processes, initializer, input, QStringLiteral(HALVANE_EXECUTABLE));
    };
}

TEST(AutocalcJobs, SeededSearchIsTheSameWithOneAndFourWorkers) {
    const PolarLibrary library = testing::library_of({12, 30, 7});
    SearchSpec spec = testing::quick_spec();
    spec.population = 6;
    spec.generations = 2;
    spec.elite = 2;
    spec.seed = 21;
    const auto search = [&](int workers) {
        SearchSpec s = spec;
        s.workers = workers;
        auto ga = std::make_unique<GeneticSearch>(s, library, application_pool());
        ga->run();
        return ga;
    };
    const auto one = search(1), four = search(4);
    EXPECT_EQ(one->history, four->history);
    EXPECT_EQ(one->evaluated, four->evaluated);
    EXPECT_EQ(one->ranking(), four->ranking());
    ASSERT_FALSE(one->ranking().empty());
    // The worker's record is the one flown here.
    const EvaluationRecord& first = four->evaluated.front();
    EXPECT_EQ(evaluate_genome(four->spec, first.genome, library), first);
}

}  // namespace
}  // namespace halvane::autocalc
