// The genetic search on a surrogate with a known optimum (one right airfoil
// per panel plus a quadratic in the other genes), its records against a pool
// that finishes in reverse order, loses workers or is stopped, and its
// ranking.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

#include "autocalc_fixtures.h"
#include "common/errors.h"
#include "optimisation/autocalc_genetic.h"
#include "support/genetic_search_access.h"
#include "support/test_support.h"

namespace halvane::autocalc {
namespace {

const Genome TARGET{{3, 8, 5, 11}, {1.3, 1.15, 0.95, 0.75, 0.55}, 6.0, 2.0, 3.0, 7.0, 0.6};
constexpr double OPTIMUM = 8.0;

double square(double x) { return x * x; }

// 2 per right airfoil, minus 4 times the squared errors of the other genes
// measured in their ranges' widths.
double surrogate_score(const SearchSpec& spec, const Genome& g) {
    double score = 0.0;
    for (size_t i = 0; i < g.airfoil_ids.size(); ++i) score += g.airfoil_ids[i] == TARGET.airfoil_ids[i] ? 2.0 : 0.0;
    const double chord_width = spec.chord_max - spec.chord_min;
    double error = 0.0;
    for (size_t k = 0; k < g.chords.size(); ++k) error += square((g.chords[k] - TARGET.chords[k]) / chord_width);
    const auto width = [](const Range& r) { return r.second - r.first; };
    error += square((g.wsetang_deg - TARGET.wsetang_deg) / width(spec.wsetang_range));
    error += square((g.tsetang_deg - TARGET.tsetang_deg) / width(spec.tsetang_range));
    error += square((g.dihedral_deg - TARGET.dihedral_deg) / width(spec.dihedral_range));
    error += square((g.dihedral_outer_deg - TARGET.dihedral_outer_deg) / width(spec.dihedral_range));
    error += square((g.dihedral_break - TARGET.dihedral_break) / width(spec.dihedral_break_range));
    return score - 4.0 * error;
}

EvaluationRecord surrogate(const SearchSpec& spec, const Genome& genome, const PolarLibrary&) {
    EvaluationRecord record;
    record.ok = true;
    record.genome = genome;
    record.fitness = surrogate_score(spec, genome);
    record.flight = FlightSummary{};
    record.flight->distance_m = record.fitness;
    return record;
}

PolarLibrary twelve_airfoils() {
    std::vector<int64_t> ids;
    for (int64_t id = 1; id <= 12; ++id) ids.push_back(id);
    return testing::library_of(ids);
}

SearchSpec surrogate_spec(int64_t seed, int population = 60, int generations = 40) {
    SearchSpec spec;
    spec.seed = seed;
    spec.population = population;
    spec.generations = generations;
    spec.workers = 1;
    return spec;
}

TEST(AutocalcGenetic, FindsTheSurrogateOptimumWhereRandomSearchDoesNot) {
    const PolarLibrary library = twelve_airfoils();
    int ga_good = 0, random_poor = 0;
    for (int64_t seed = 1; seed <= 10; ++seed) {
        GeneticSearch search(surrogate_spec(seed), library);
        search.evaluator = &surrogate;
        const auto best = search.run();
        ASSERT_TRUE(best);
        EXPECT_EQ(search.evaluated.size(), 60u * 40u);
        if (OPTIMUM - best->fitness <= 0.2) ++ga_good;
        // History never goes down by more than the best it has seen.
        for (size_t g = 1; g < search.history.size(); ++g) {
            EXPECT_GE(search.history[g].best.fitness, search.history[g - 1].best.fitness);
        }

        SeededRandom rng(static_cast<std::uint64_t>(seed) + 1000);
        double random_best = -1e9;
        for (int n = 0; n < 60 * 40; ++n) {
            random_best = std::max(random_best, surrogate_score(search.spec, random_genome(search.spec, library, rng)));
        }
        if (OPTIMUM - random_best >= 2.0) ++random_poor;
    }
    EXPECT_GE(ga_good, 9);
    EXPECT_GE(random_poor, 9);
}

// A pool run on the calling thread that finishes the jobs of each wait in
// reverse order of submission (all of them, or only the `per_wait` oldest);
// it can lose the worker of chosen designs and break on such a loss.
class ReversePool : public JobPool {
public:
    struct Shared {
        int pools_made = 0;
        std::vector<std::pair<bool, bool>> shutdowns;  // (wait, cancel)
        // Deaths still to come for a design (by its wing setting angle).
        std::map<double, int> deaths;
        // Answers still to come for a design that are no record of it.
        std::map<double, std::vector<Json>> garbage;
        bool break_on_death = false;
        std::string initializer;
        size_t per_wait = 0;    // 0: every queued job
        size_t max_queued = 0;  // the longest the queue grew
        size_t jobs = 0;        // evaluations submitted
    };
    explicit ReversePool(Shared& shared) : shared_(shared) {}

    int size() const override { return 4; }
    Ticket submit(const std::string& job, const Json& input, std::chrono::milliseconds) override {
        if (closed_) throw PoolClosed("pool closed");
        EXPECT_EQ(job, EVALUATE_JOB);
        queue_.emplace_back(next_, input);
        ++shared_.jobs;
        shared_.max_queued = std::max(shared_.max_queued, queue_.size());
        return next_++;
    }
    std::vector<Outcome> wait_any(const std::vector<Ticket>&, std::chrono::milliseconds) override {
        std::vector<Outcome> out = std::move(dropped_);
        dropped_.clear();
        std::deque<std::pair<Ticket, Json>> batch;
        if (shared_.per_wait == 0) {
            batch.swap(queue_);
        } else {
            while (!queue_.empty() && batch.size() < shared_.per_wait) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        while (!batch.empty()) {
            const auto [ticket, input] = batch.back();
            batch.pop_back();
            const Genome genome = genome_from_json(input.at("genome"));
            int& deaths = shared_.deaths[genome.wsetang_deg];
            if (deaths > 0) {
                --deaths;
                out.push_back(Outcome{ticket, std::nullopt, "ワーカープロセスが終了しました"});
                if (shared_.break_on_death) closed_ = true;
                continue;
            }
            std::vector<Json>& garbage = shared_.garbage[genome.wsetang_deg];
            if (!garbage.empty()) {
                out.push_back(Outcome{ticket, garbage.back(), ""});
                garbage.pop_back();
                continue;
            }
            out.push_back(Outcome{ticket, to_json(surrogate(search_spec_from_json(input.at("spec")), genome, {})), ""});
        }
        return out;
    }
    int cancel(const std::vector<Ticket>& tickets) override {
        const auto before = queue_.size();
        std::erase_if(queue_, [&](const auto& job) {
            if (std::find(tickets.begin(), tickets.end(), job.first) == tickets.end()) return false;
            dropped_.push_back(Outcome{job.first, std::nullopt, "", true});
            return true;
        });
        return static_cast<int>(before - queue_.size());
    }
    void shutdown(bool wait, bool cancel) override {
        closed_ = true;
        shared_.shutdowns.emplace_back(wait, cancel);
    }

private:
    Shared& shared_;
    std::deque<std::pair<Ticket, Json>> queue_;
    std::vector<Outcome> dropped_;
    Ticket next_ = 1;
    bool closed_ = false;
};

PoolFactory reverse_pools(ReversePool::Shared& shared) {
    return [&shared](int processes, const std::string& initializer, const Json& input) -> std::unique_ptr<JobPool> {
        EXPECT_EQ(processes, 4);
        EXPECT_EQ(polar_library_from_json(input).size(), 12u);
        shared.initializer = initializer;
        ++shared.pools_made;
        return std::make_unique<ReversePool>(shared);
    };
}

struct Outcome {
    std::vector<GenerationRecord> history;
    std::vector<EvaluationRecord> evaluated, ranking;
    std::vector<std::string> messages;
};

Outcome search_with(const SearchSpec& spec, const PoolFactory& factory = {}) {
    GeneticSearch search(spec, twelve_airfoils(), factory);
    search.evaluator = &surrogate;
    Outcome out;
    search.run([&](int, int, const std::string& message) { out.messages.push_back(message); });
    out.history = search.history;
    out.evaluated = search.evaluated;
    out.ranking = search.ranking();
    return out;
}

TEST(AutocalcGenetic, RecordsKeepTheirPopulationIndexWhateverOrderWorkersFinish) {
    const SearchSpec serial = surrogate_spec(42, 12, 4);
    SearchSpec pooled = serial;
    pooled.workers = 4;
    ReversePool::Shared shared;
    const Outcome one = search_with(serial), four = search_with(pooled, reverse_pools(shared));
    EXPECT_EQ(shared.pools_made, 1);
    EXPECT_EQ(shared.initializer, CONTEXT_JOB);
    EXPECT_EQ(shared.shutdowns, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(one.history, four.history);
    EXPECT_EQ(one.evaluated, four.evaluated);
    EXPECT_EQ(one.ranking, four.ranking);
    EXPECT_EQ(one.messages.at(6), "第1世代 7/12");
    EXPECT_EQ(four.messages.at(6), "第1世代 7/12 を評価");

    // Unseeded searches differ.
    EXPECT_NE(search_with(surrogate_spec(0, 12, 2)).evaluated, search_with(surrogate_spec(0, 12, 2)).evaluated);
}

// Without a barrier between generations: the next generation joins the
// queue while designs of the last one still wait, and the search is the same
// as on one worker, its best never falling from one generation to the next.
TEST(AutocalcGenetic, GenerationsOverlapInThePoolWithTheSameResults) {
    const SearchSpec serial = surrogate_spec(42, 12, 6);
    SearchSpec pooled = serial;
    pooled.workers = 4;
    ReversePool::Shared shared;
    shared.per_wait = 3;
    const Outcome one = search_with(serial), four = search_with(pooled, reverse_pools(shared));
    EXPECT_GT(shared.max_queued, 12u);
    ASSERT_EQ(four.history.size(), 6u);
    EXPECT_EQ(one.history, four.history);
    EXPECT_EQ(one.evaluated, four.evaluated);
    EXPECT_EQ(one.ranking, four.ranking);
    EXPECT_EQ(four.messages.size(), 72u);
    // The elite of generations 2 to 6 (three each) keeps its records.
    EXPECT_EQ(shared.jobs, 72u - 5u * 3u);
    for (size_t g = 1; g < four.history.size(); ++g) {
        EXPECT_EQ(four.history[g].generation, static_cast<int>(g) + 1);
        EXPECT_GE(four.history[g].best.fitness, four.history[g - 1].best.fitness);
    }
}

// An elite design is not flown again: it keeps the record it has (a design
// flies the same every time); an elite whose record is a failure flies again.
TEST(AutocalcGenetic, TheEliteKeepsItsRecordsAndOnlyFailuresFlyAgain) {
    for (const bool failing : {false, true}) {
        GeneticSearch search(surrogate_spec(5, 10, 4), twelve_airfoils());
        size_t flights = 0;
        search.evaluator = [&](const SearchSpec& spec, const Genome& genome, const PolarLibrary& library) {
            ++flights;
            return failing ? EvaluationRecord::failure(genome, "InvalidValue: x") : surrogate(spec, genome, library);
        };
        search.run();
        ASSERT_EQ(search.evaluated.size(), 40u);
        EXPECT_EQ(flights, failing ? 40u : 40u - 3u * 3u) << failing;
        if (failing) continue;
        // Generation g + 1 holds the three fittest records of generation g.
        for (size_t g = 0; g + 1 < 4; ++g) {
            const auto next = search.evaluated.begin() + static_cast<std::ptrdiff_t>((g + 1) * 10);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_NE(std::find(next, next + 10, search.evaluated[g * 10 + i]), next + 10) << g << " " << i;
            }
        }
    }
}

// The one failed record of a three-generation search whose pool gave a
// design no record twice; the search went on to its end.
EvaluationRecord the_failure(const SearchSpec& spec, ReversePool::Shared& shared) {
    GeneticSearch search(spec, twelve_airfoils(), reverse_pools(shared));
    search.evaluator = &surrogate;
    search.run();
    EXPECT_EQ(search.history.size(), 3u);
    const auto failed = std::find_if(search.evaluated.begin(), search.evaluated.end(),
                                     [](const EvaluationRecord& r) { return !r.ok; });
    if (failed == search.evaluated.end()) {
        ADD_FAILURE() << "no failed record";
        return {};
    }
    EXPECT_EXACT(failed->fitness, -1.0);
    return *failed;
}

TEST(AutocalcGenetic, DeadWorkersRunTheirDesignOnceMore) {
    const SearchSpec serial = surrogate_spec(7, 10, 3);
    const Outcome expected = search_with(serial);
    SearchSpec pooled = serial;
    pooled.workers = 4;
    const double first = expected.evaluated.front().genome.wsetang_deg;
    const double second = expected.evaluated.back().genome.wsetang_deg;
    for (const bool breaks : {false, true}) {
        ReversePool::Shared shared;
        shared.break_on_death = breaks;
        shared.deaths = {{first, 1}, {second, 1}};
        const Outcome got = search_with(pooled, reverse_pools(shared));
        EXPECT_EQ(got.evaluated, expected.evaluated) << breaks;
        // A pool that broke is replaced by a fresh one.
        EXPECT_EQ(shared.pools_made > 1, breaks);
    }

    // A design whose worker dies twice is a failure and the search goes on.
    ReversePool::Shared shared;
    shared.deaths = {{first, 2}};
    const EvaluationRecord failed = the_failure(pooled, shared);
    EXPECT_EQ(failed.error, "WorkerError: ワーカープロセスが終了しました");
    EXPECT_EXACT(failed.genome.wsetang_deg, first);
}

// A worker's answer that is not a record of its design (not a record at all,
// a number that JSON cannot hold, another design's record) fails like a dead
// worker: flown once more, a failure the second time, and the search goes on.
TEST(AutocalcGenetic, AnswersThatAreNoRecordOfTheDesignFailIt) {
    const SearchSpec serial = surrogate_spec(7, 10, 3);
    const Outcome expected = search_with(serial);
    SearchSpec pooled = serial;
    pooled.workers = 4;
    const Genome first = expected.evaluated.front().genome;
    Json null_fitness = to_json(surrogate(serial, first, {}));
    null_fitness["fitness"] = nullptr;
    Genome other = first;
    other.wsetang_deg += 1.0;
    const std::vector<Json> answers{Json("garbage"), null_fitness, to_json(surrogate(serial, other, {}))};
    for (const Json& answer : answers) {
        ReversePool::Shared shared;
        shared.garbage = {{first.wsetang_deg, {answer}}};
        EXPECT_EQ(search_with(pooled, reverse_pools(shared)).evaluated, expected.evaluated) << answer.dump();
    }
    ReversePool::Shared shared;
    shared.garbage = {{first.wsetang_deg, {answers[0], answers[1]}}};
    const EvaluationRecord failed = the_failure(pooled, shared);
    EXPECT_EQ(failed.error, "WorkerError: ワーカープロセスの応答を読み取れません");
    EXPECT_EQ(failed.genome, first);
}

TEST(AutocalcGenetic, StopLeavesTheStoppedGenerationOut) {
    for (const int workers : {1, 4}) {
        SearchSpec spec = surrogate_spec(3, 8, 5);
        spec.workers = workers;
        ReversePool::Shared shared;
        GeneticSearch search(spec, twelve_airfoils(), reverse_pools(shared));
        search.evaluator = &surrogate;
        int evaluations = 0;
        EXPECT_EQ(halvane::testing::error_message<Cancelled>([&] {
                      search.run([&](int, int, const std::string&) { ++evaluations; },
                                 [&] { return evaluations >= 8 * 2 + 3; });
                  }),
                  "探索を停止しました");
        EXPECT_EQ(search.history.size(), 2u) << workers;
        EXPECT_EQ(search.evaluated.size(), 16u);
        if (workers == 4) {
            EXPECT_EQ(shared.shutdowns, (std::vector<std::pair<bool, bool>>{{false, true}}));
        }
    }
}

// A stop keeps the ranking of the generations scored before it; a stop
// before any generation is whole has none to keep and stays a plain stop.
TEST(AutocalcGenetic, AStopKeepsTheRankingOfTheWholeGenerations) {
    const SearchSpec spec = surrogate_spec(3, 8, 5);
    GeneticSearch search(spec, twelve_airfoils());
    search.evaluator = &surrogate;
    int evaluations = 0;
    try {
        run_keeping_stopped_ranking(search, [&](int, int, const std::string&) { ++evaluations; },
                                    [&] { return evaluations >= 8 * 2 + 3; }, {}, 5);
        ADD_FAILURE() << "not stopped";
    } catch (const SearchStopped& stop) {
        EXPECT_STREQ(stop.what(), "探索を停止しました");
        EXPECT_EQ(stop.generations_done, 2u);
        EXPECT_EQ(stop.ranking, search.ranking(5));
        ASSERT_EQ(stop.ranking.size(), 5u);
        ASSERT_TRUE(search.best);
        EXPECT_EXACT(stop.ranking.front().fitness, search.best->fitness);
    }

    GeneticSearch early(spec, twelve_airfoils());
    early.evaluator = &surrogate;
    evaluations = 0;
    try {
        run_keeping_stopped_ranking(early, [&](int, int, const std::string&) { ++evaluations; },
                                    [&] { return evaluations >= 3; }, {});
        ADD_FAILURE() << "not stopped";
    } catch (const SearchStopped&) {
        ADD_FAILURE() << "no generation was whole";
    } catch (const Cancelled& stop) {
        EXPECT_STREQ(stop.what(), "探索を停止しました");
    }
}

TEST(AutocalcGenetic, GenerationRulesAndRanking) {
    const PolarLibrary library = twelve_airfoils();
    // One generation: evaluated, bred nothing, its fittest returned.
    {
        GeneticSearch search(surrogate_spec(5, 6, 1), library);
        search.evaluator = &surrogate;
        const auto best = search.run();
        ASSERT_EQ(search.history.size(), 1u);
        EXPECT_EQ(*best, search.evaluated.front());
        EXPECT_EXACT(search.history[0].best_distance, best->fitness);
    }
    // An elite of at least the population would leave no place for a child:
    // refused.
    for (const int elite : {5, 9}) {
        SearchSpec spec = surrogate_spec(5, 5, 2);
        spec.elite = elite;
        try {
            GeneticSearch search(spec, library);
            ADD_FAILURE() << "elite " << elite << " accepted";
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "エリート数は個体数より少なくしてください。");
        }
    }
    // Every evaluation fails: the first record is returned, the ranking is empty,
    // distances count 0.0.
    {
        GeneticSearch search(surrogate_spec(5, 4, 2), library);
        search.evaluator = [](const SearchSpec&, const Genome& g, const PolarLibrary&) {
            return EvaluationRecord::failure(g, "InvalidValue: x");
        };
        const auto best = search.run();
        EXPECT_FALSE(best->ok);
        EXPECT_EQ(best->genome, search.evaluated.front().genome);
        EXPECT_TRUE(search.ranking().empty());
        EXPECT_EXACT(search.history[1].mean_distance, 0.0);
        EXPECT_EXACT(search.history[1].best_distance, 0.0);
    }
    // Designs that differ only in dihedral, or in the setting angles below two
    // decimals, are one design: the longest flight stands for it.
    GeneticSearch search(surrogate_spec(5, 4, 1), library);
    const auto record = [](double distance, double dihedral, double wsetang) {
        EvaluationRecord r = surrogate(SearchSpec{}, TARGET, {});
        r.genome.dihedral_deg = dihedral;
        r.genome.wsetang_deg = wsetang;
        r.flight->distance_m = distance;
        return r;
    };
    search.evaluated = {record(10.0, 1.0, 6.0), record(12.0, 2.0, 6.001), record(11.0, 3.0, 6.02),
                        EvaluationRecord::failure(TARGET, "x")};
    const auto ranked = search.ranking();
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EXACT(ranked[0].flight->distance_m, 12.0);
    EXPECT_EXACT(ranked[1].flight->distance_m, 11.0);
    EXPECT_EQ(search.ranking(1).size(), 1u);

    // A tournament among fewer than three records draws all of them.
    const std::vector<EvaluationRecord> two{record(5.0, 1.0, 9.0), record(4.0, 1.0, 3.0)};
    std::vector<EvaluationRecord> scored = two;
    scored[0].fitness = 5.0;
    scored[1].fitness = 4.0;
    for (int n = 0; n < 20; ++n) EXPECT_EXACT(GeneticSearchTestAccess::select(search, scored).wsetang_deg, 9.0);
}

TEST(AutocalcGenetic, OperatorsCopyAndClampGenes) {
    SearchSpec spec = surrogate_spec(11);
    spec.mutation_rate = 1.0;
    GeneticSearch search(spec, twelve_airfoils());
    Genome other = TARGET;
    other.chords = {1.6, 1.6, 1.6, 1.6, 1.6};
    other.wsetang_deg = 12.0;
    for (int n = 0; n < 50; ++n) {
        const Genome child = GeneticSearchTestAccess::crossover(search, TARGET, other);
        for (size_t k = 0; k < 5; ++k) EXPECT_TRUE(child.chords[k] == TARGET.chords[k] || child.chords[k] == 1.6);
        EXPECT_TRUE(child.wsetang_deg == 6.0 || child.wsetang_deg == 12.0);
        const Genome mutant = GeneticSearchTestAccess::mutate(search, other);
        for (const double c : mutant.chords) {
            EXPECT_TRUE(c >= 0.35 && c <= 1.6);
            EXPECT_NEAR(c * 1000.0, std::round(c * 1000.0), 1e-6);
        }
        EXPECT_LE(mutant.wsetang_deg, 12.0);
        EXPECT_TRUE(mutant.dihedral_break >= 0.35 && mutant.dihedral_break <= 0.85);
    }
    // Bounds finer than the chords' millimetre are never crossed by the rounding.
    SearchSpec fine = spec;
    fine.chord_min = 0.551847;
    fine.chord_max = 1.234567;
    GeneticSearch finer(fine, twelve_airfoils());
    for (int n = 0; n < 50; ++n) {
        for (const double c : GeneticSearchTestAccess::mutate(finer, other).chords)
            EXPECT_TRUE(c >= fine.chord_min && c <= fine.chord_max) << c;
    }
    // A rate of 0 changes nothing, not even the rounding.
    spec.mutation_rate = 0.0;
    GeneticSearch still(spec, twelve_airfoils());
    Genome odd = TARGET;
    odd.chords[0] = 1.23456789;
    EXPECT_EQ(GeneticSearchTestAccess::mutate(still, odd), odd);
}

}  // namespace
}  // namespace halvane::autocalc
