#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "common/errors.h"
#include "common/seeded_random.h"
#include "optimisation/ziri6_ga.h"

using namespace halvane;
using namespace halvane::ziri6_ga;

namespace {

const double NEG_INF = -std::numeric_limits<double>::infinity();

// An adapter over the first n genes, zeros elsewhere.
GenomeAdapter first_genes(int n) {
    std::vector<int> indices(n);
    for (int i = 0; i < n; ++i) indices[i] = i;
    return GenomeAdapter(std::vector<double>(GENOME_SIZE, 0.0), indices);
}

Objective pointwise(std::function<double(const Genome&)> f, int* calls = nullptr, int* evaluations = nullptr) {
    return [=](const std::vector<Genome>& batch) {
        if (calls) ++*calls;
        if (evaluations) *evaluations += static_cast<int>(batch.size());
        std::vector<double> out;
        for (const auto& g : batch) out.push_back(f(g));
        return out;
    };
}

std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const InvalidValue& e) {
        return e.what();
    }
    return "(no error)";
}

const std::vector<double> SHIFT = {1.3, -2.1, 0.7, 2.9, -0.4};

double sphere_error(const Genome& g) {
    double s = 0.0;
    for (int j = 0; j < 5; ++j) s += (g[j] - SHIFT[j]) * (g[j] - SHIFT[j]);
    return s;
}

double rastrigin(const Genome& g) {
    double s = 20.0;
    for (int j = 0; j < 2; ++j) {
        const double x = g[j] - SHIFT[j];
        s += x * x - 10.0 * std::cos(2.0 * std::numbers::pi * x);
    }
    return s;
}

}  // namespace

TEST(SteadyStateGA, RejectsBadSettingsWithTheirMessages) {
    const auto adapter = first_genes(3);
    const std::vector<double> lo(3, 0.0), hi(3, 1.0);
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { GAConfig({.population_size = 1}); }, "個体数は 2 以上にしてください"},
        {[] { GAConfig({.population_size = 1, .elite_count = 0, .crossover = "x"}); }, "個体数は 2 以上にしてください"},
        {[] { GAConfig({.population_size = 10, .elite_count = 0}); }, "エリート数は 1 以上・個体数未満にしてください"},
        {[] { GAConfig({.population_size = 10, .elite_count = 10}); }, "エリート数は 1 以上・個体数未満にしてください"},
        {[] { GAConfig({.crossover = "one_point"}); }, "交叉は two_point か uniform です"},
        {[] { GAConfig({.generations = -1}); }, "世代数は 0 以上にしてください"},
        // A rate that is not a number never mutated anything, silently.
        {[] { GAConfig({.individual_mutation_rate = std::nan("")}); }, "個体突然変異率は 0 以上 1 以下にしてください"},
        {[] { GAConfig({.individual_mutation_rate = -0.1}); }, "個体突然変異率は 0 以上 1 以下にしてください"},
        {[] { GAConfig({.gene_mutation_rate = 1.5}); }, "遺伝子突然変異率は 0 以上 1 以下にしてください"},
        {[] { GAConfig({.gene_mutation_rate = INFINITY}); }, "遺伝子突然変異率は 0 以上 1 以下にしてください"},
        {[] { GAConfig({.individual_mutation_rate = 1.0, .gene_mutation_rate = 0.0}); }, "(no error)"},
        {[&] { SteadyStateGA(pointwise(sphere_error), adapter, {0, 0}, hi); }, "範囲の長さが遺伝子数と合いません"},
        {[&] { SteadyStateGA(pointwise(sphere_error), adapter, lo, {1, 1, 1, 1}); }, "範囲の長さが遺伝子数と合いません"},
        {[&] { SteadyStateGA(pointwise(sphere_error), adapter, lo, {1, -1, 1}); }, "下限が上限を超えています"},
        {[&] { SteadyStateGA(pointwise(sphere_error), adapter, lo, lo); }, "(no error)"},
        // A bound that is not a number compares false both ways, and an infinite one draws NaN genes.
        {[&] { SteadyStateGA(pointwise(sphere_error), adapter, {0, std::nan(""), 0}, hi); },
         "探索範囲に有限でない値があります"},
        {[&] { SteadyStateGA(pointwise(sphere_error), adapter, lo, {1, 1, std::nan("")}); },
         "探索範囲に有限でない値があります"},
        {[&] { SteadyStateGA(pointwise(sphere_error), adapter, {0, -INFINITY, 0}, hi); },
         "探索範囲に有限でない値があります"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(c.call), c.message);
}

TEST(SteadyStateGA, DefaultRunScoresEachNewIndividualOnceAndNeverLosesTheReference) {
    int calls = 0, evaluations = 0;
    std::vector<std::pair<int, int>> progress;
    const auto adapter = GenomeAdapter::blog17(std::vector<double>(GENOME_SIZE, 0.0));
    const auto [lo, hi] = source_bounds(60.0, adapter);
    // A reference that random breeding rarely matches: theta0 at its bound.
    Genome reference(GENOME_SIZE, 0.5);
    reference[1] = 4.0;
    const auto score = [&](const Genome& g) {
        double s = -std::abs(g[1] - 4.0) * 100.0;
        for (int j = 9; j < 19; ++j) s -= (g[j] - 0.5) * (g[j] - 0.5);
        return s;
    };
    SteadyStateGA ga(pointwise(score, &calls, &evaluations), adapter, lo, hi, GAConfig({.seed = 7}));
    const GAResult result = ga.run([&](int done, int total, double) { progress.emplace_back(done, total); }, {},
                                   {reference});
    EXPECT_EQ(calls, 91);
    EXPECT_EQ(evaluations, 5490);
    ASSERT_EQ(result.history.size(), 91u);
    EXPECT_TRUE(std::is_sorted(result.history.begin(), result.history.end()));
    EXPECT_GE(result.best_distance, score(reference));
    EXPECT_EXACT(result.best_distance, result.history.back());
    EXPECT_EXACT(score(result.best_genome), result.best_distance);
    EXPECT_EXACT(result.best_genome[0], 0.0);  // inactive genes from the baseline
    EXPECT_TRUE(std::is_sorted(result.final_scores.rbegin(), result.final_scores.rend()));
    EXPECT_EQ(result.final_population.rows(), 90);
    EXPECT_EQ(result.final_population.cols(), 17);
    ASSERT_EQ(progress.size(), 91u);
    EXPECT_EQ(progress.front(), std::make_pair(1, 90));
    EXPECT_EQ(progress[89], std::make_pair(90, 90));
    EXPECT_EQ(progress[90], std::make_pair(90, 90));

    // The same seed gives the same search.
    SteadyStateGA again(pointwise(score), adapter, lo, hi, GAConfig({.seed = 7}));
    EXPECT_EXACT(again.run({}, {}, {reference}).best_genome, result.best_genome);
}

TEST(SteadyStateGA, FindsShiftedOptimaFarBetterThanRandomSearch) {
    const auto adapter = first_genes(5);
    const std::vector<double> lo(5, -5.0), hi(5, 5.0);
    int ga_good = 0, random_good = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SteadyStateGA ga(pointwise([](const Genome& g) { return -sphere_error(g); }), adapter, lo, hi,
                         GAConfig({.seed = seed}));
        ga_good += -ga.run().best_distance <= 0.03;

        SeededRandom rng(seed);
        double best = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 5490; ++k) {
            Genome g(GENOME_SIZE, 0.0);
            for (int j = 0; j < 5; ++j) g[j] = rng.uniform(-5.0, 5.0);
            best = std::min(best, sphere_error(g));
        }
        random_good += best < 0.5;
    }
    EXPECT_GE(ga_good, 9);
    EXPECT_LE(random_good, 2);  // random search mostly stays above 0.5

    int in_basin = 0;
    const std::vector<double> lo2(2, -5.12), hi2(2, 5.12);
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SteadyStateGA ga(pointwise([](const Genome& g) { return -rastrigin(g); }), first_genes(2), lo2, hi2,
                         GAConfig({.seed = seed}));
        const Genome best = ga.run().best_genome;
        in_basin += std::abs(best[0] - SHIFT[0]) < 0.5 && std::abs(best[1] - SHIFT[1]) < 0.5;
    }
    EXPECT_GE(in_basin, 6);
}

namespace {

// Records every draw the search makes, in order.
class RecordingRandom : public SeededRandom {
public:
    using SeededRandom::SeededRandom;
    double uniform() override {
        draws.push_back("u");
        return SeededRandom::uniform();
    }
    std::int64_t integer(std::int64_t lo, std::int64_t hi) override {
        draws.push_back("i" + std::to_string(lo) + ".." + std::to_string(hi));
        return SeededRandom::integer(lo, hi);
    }
    std::vector<std::string> draws;
};

std::vector<std::string> repeat(const std::string& what, int count) { return std::vector<std::string>(count, what); }

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

TEST(SteadyStateGA, DrawsComeInTheDocumentedOrder) {
    // P 4, E 2, one generation, three genes; every gene mutated, no child redrawn.
    for (const std::string crossover : {"two_point", "uniform"}) {
        SteadyStateGA ga(pointwise([](const Genome& g) { return g[0]; }), first_genes(3), {0, 0, 0}, {1, 1, 1},
                         GAConfig({.population_size = 4,
                                   .elite_count = 2,
                                   .generations = 1,
                                   .individual_mutation_rate = 0.0,
                                   .gene_mutation_rate = 1.0,
                                   .crossover = crossover,
                                   .seed = 3}));
        auto recorder = std::make_unique<RecordingRandom>(3);
        auto* seen = recorder.get();
        ga.rng = std::move(recorder);
        ga.run();

        std::vector<std::string> expected = repeat("u", 12);
        for (int child = 0; child < 2; ++child) {
            append(expected, {"i0..1", "i0..1"});
            append(expected, crossover == "uniform" ? repeat("u", 3) : std::vector<std::string>{"i0..3", "i0..3"});
        }
        for (int child = 0; child < 2; ++child) append(expected, repeat("u", 1 + 3 + 3));
        EXPECT_EQ(seen->draws, expected) << crossover;
    }
}

TEST(SteadyStateGA, EdgeRunsSeedsAndCancellation) {
    const auto adapter = first_genes(3);
    const std::vector<double> lo = {0.0, 0.25, -1.0}, hi = {1.0, 0.25, 1.0};

    // No generation: one history entry, one progress call, no cancel test.
    std::vector<std::tuple<int, int, double>> progress;
    int asked = 0;
    SteadyStateGA none(pointwise([](const Genome& g) { return g[0]; }), adapter, lo, hi,
                       GAConfig({.population_size = 5, .elite_count = 4, .generations = 0, .seed = 1}));
    // Seeds: clipped into the bounds, only the first five used.
    Genome high(GENOME_SIZE, 9.0);
    std::vector<Genome> seeds(7, Genome(GENOME_SIZE, -9.0));
    seeds[0] = high;
    const GAResult zero = none.run([&](int d, int t, double b) { progress.emplace_back(d, t, b); },
                                   [&] { return ++asked > 0; }, seeds);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(zero.history.size(), 1u);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EXACT(progress[0], std::make_tuple(0, 0, 1.0));
    EXPECT_EXACT(zero.best_genome, (Genome{1.0, 0.25, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EXACT(zero.final_population(4, 2), -1.0);
    for (Eigen::Index r = 0; r < 5; ++r) EXPECT_EXACT(zero.final_population(r, 1), 0.25);  // zero-width bound
    // A seed gene that is not a number passes any clip unchanged: the seed is refused before
    // anything is drawn or scored, where it would have become a NaN individual within the bounds.
    int flown = 0;
    SteadyStateGA careful(pointwise([](const Genome& g) { return g[0]; }, &flown), adapter, lo, hi,
                          GAConfig({.population_size = 5, .elite_count = 4, .generations = 1, .seed = 1}));
    Genome broken(GENOME_SIZE, 0.5);
    broken[2] = std::nan("");
    EXPECT_EQ(message_of([&] { careful.run({}, {}, {high, broken}); }), "初期個体に数値でない遺伝子があります");
    EXPECT_EQ(flown, 0);

    // Cancelled before the first generation: the initial population is scored.
    int calls = 0;
    progress.clear();
    SteadyStateGA stopped(pointwise([](const Genome& g) { return g[0]; }, &calls), adapter, lo, hi,
                          GAConfig({.population_size = 4, .elite_count = 2, .generations = 3}));
    try {
        stopped.run([&](int d, int t, double b) { progress.emplace_back(d, t, b); }, [] { return true; });
        ADD_FAILURE() << "not stopped";
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.what(), "GA最適化を停止しました");
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(progress.empty());

    // Non-finite scores rank last as minus infinity; all of them: minus infinity throughout.
    SteadyStateGA hopeless(pointwise([](const Genome&) { return std::nan(""); }), adapter, lo, hi,
                           GAConfig({.population_size = 4, .elite_count = 1, .generations = 2, .seed = 2}));
    const GAResult lost = hopeless.run();
    EXPECT_EXACT(lost.best_distance, NEG_INF);
    EXPECT_EXACT(lost.history, std::vector<double>(3, NEG_INF));

    // An objective that fails in a later generation ends the run.
    int batches = 0;
    SteadyStateGA failing(
        [&](const std::vector<Genome>& batch) {
            if (++batches == 3) throw InvalidValue("broken");
            return std::vector<double>(batch.size(), 1.0);
        },
        adapter, lo, hi, GAConfig({.population_size = 4, .elite_count = 3, .generations = 5, .seed = 2}));
    EXPECT_THROW(failing.run(), InvalidValue);
    EXPECT_EQ(batches, 3);
}

// A stop keeps what the search found: every ranking is told, the one before
// a stop at the start of generation k + 1 being the same as the last ranking
// of a search of k generations from the same seed.
TEST(SteadyStateGA, TellsEachRankingSoThatAStopKeepsTheBestSoFar) {
    const auto adapter = first_genes(5);
    const std::vector<double> lo(5, -5.0), hi(5, 5.0);
    const auto config = [](int generations) {
        return GAConfig({.population_size = 12, .elite_count = 3, .generations = generations, .seed = 11});
    };
    const Objective score = pointwise([](const Genome& g) { return -sphere_error(g); });
    const int k = 4;
    SteadyStateGA whole(score, adapter, lo, hi, config(k));
    std::vector<int> told;
    whole.on_ranked = [&](int done, const Genome&, double) { told.push_back(done); };
    const GAResult finished = whole.run();
    EXPECT_EQ(told, (std::vector<int>{0, 1, 2, 3, 4})) << "the initial population and each generation";

    SteadyStateGA longer(score, adapter, lo, hi, config(50));
    std::optional<std::tuple<int, Genome, double>> last;
    longer.on_ranked = [&](int done, const Genome& best, double distance) { last.emplace(done, best, distance); };
    bool stop = false;
    EXPECT_THROW(longer.run([&](int done, int, double) { stop = done == k; }, [&] { return stop; }), Cancelled);
    ASSERT_TRUE(last);
    EXPECT_EQ(std::get<0>(*last), k);
    EXPECT_EXACT(std::get<1>(*last), finished.best_genome);
    EXPECT_EXACT(std::get<2>(*last), finished.best_distance);

    // Stopped before the first generation: the scored initial population is told.
    SteadyStateGA at_once(score, adapter, lo, hi, config(50));
    last.reset();
    at_once.on_ranked = longer.on_ranked;
    EXPECT_THROW(at_once.run({}, [] { return true; }), Cancelled);
    ASSERT_TRUE(last);
    EXPECT_EQ(std::get<0>(*last), 0);
    EXPECT_TRUE(std::isfinite(std::get<2>(*last)));
}

TEST(SeededRandom, DrawsStayInTheirRangesAndRepeatWithTheSeed) {
    SeededRandom a(11), b(11);
    for (int k = 0; k < 200; ++k) {
        const double u = a.uniform();
        EXPECT_EXACT(u, b.uniform());
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        const auto i = a.integer(-2, 3);
        EXPECT_EQ(i, b.integer(-2, 3));
        EXPECT_GE(i, -2);
        EXPECT_LE(i, 3);
    }
    EXPECT_EXACT(a.uniform(2.5, 2.5), 2.5);
    EXPECT_LT(a.choice(3), 3u);
    auto picked = a.sample(10, 10);
    std::sort(picked.begin(), picked.end());
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(picked[k], k);
    EXPECT_THROW(a.sample(3, 4), InvalidValue);
    EXPECT_THROW(a.choice(0), InvalidValue);
}
