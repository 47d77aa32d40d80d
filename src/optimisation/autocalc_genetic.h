// The genetic search of the automatic calculation: a population of wing
// designs bred generation by generation, every design flown by the nonlinear
// glide (in worker processes, or on the calling thread with one worker), and
// the ranking of the distinct designs that flew by their distance.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/job_pool.h"
#include "common/seeded_random.h"
#include "optimisation/autocalc_search.h"

namespace halvane::autocalc {

// One evaluated generation.
struct GenerationRecord {
    int generation = 0;           // from 1
    double best_distance = 0.0;   // of the fittest record (0.0 when it failed)
    double mean_distance = 0.0;   // failed records count 0.0
    EvaluationRecord best;        // the fittest record

    bool operator==(const GenerationRecord&) const = default;
};

// Scores one design on the calling thread.
using Evaluator = std::function<EvaluationRecord(const SearchSpec&, const Genome&, const PolarLibrary&)>;
// Makes a pool of `processes` worker processes, each running the job
// `initializer` with `input` once before its first evaluation.
using PoolFactory =
    std::function<std::unique_ptr<JobPool>(int processes, const std::string& initializer, const Json& input)>;
using GenerationFn = std::function<void(const GenerationRecord& info, const std::vector<EvaluationRecord>& scored)>;

// 飛行距離を最大化する遺伝的アルゴリズム(評価はプロセス並列)。
//
// There is no barrier between generations: the children of generation g + 1
// are bred as soon as the designs they breed from are scored, and join the
// pool's queue while the last designs of generation g still fly, so the
// workers stay busy; its elite (the fittest designs of generation g, carried
// over) follows once generation g is complete, with the records those
// designs already have (a design flies the same every time), so nothing
// waits on flying them again. A carried design whose record is a failure
// flies again. The children's parents are a
// fixed set of designs (the population that ends breeding_lag() designs
// before the generation begins) and every record is kept at its design's
// index whatever order the workers finish in, so a seeded search gives the
// same history, records and ranking with any number of workers.
class GeneticSearch;

// A search stopped after whole generations were scored: the ranking of the
// designs flown by then (GeneticSearch::ranking), which a stop does not
// drop. The text is the stop's own ("探索を停止しました").
class SearchStopped : public Cancelled {
public:
    SearchStopped(const std::string& text, std::vector<EvaluationRecord> ranking_, size_t generations_done_)
        : Cancelled(text), ranking(std::move(ranking_)), generations_done(generations_done_) {}
    std::vector<EvaluationRecord> ranking;
    size_t generations_done;
};

// Runs `search` as its run() does; a stop after some designs were flown
// throws SearchStopped with their ranking (at most `limit`), one before
// that the stop's Cancelled as it is.
std::vector<EvaluationRecord> run_keeping_stopped_ranking(GeneticSearch& search, const ProgressFn& progress,
                                                          const CancelFn& is_cancelled,
                                                          const GenerationFn& on_generation, size_t limit = 50);

class GeneticSearch {
public:
    // InvalidValue "使える翼型が1つもありません(XFOILが全て失敗しました)" for an
    // empty library, "エリート数は個体数より少なくしてください。" for an elite
    // count not below the population. Without a pool factory every evaluation runs on the
    // calling thread.
    GeneticSearch(SearchSpec spec, PolarLibrary library, PoolFactory pool_factory = {});

    // Runs every generation and returns the fittest record seen (none when no
    // generation ran). Generations are reported (history, `on_generation`) in
    // order, each once all its designs are scored. Throws Cancelled
    // "探索を停止しました" before each evaluation without a pool, and after each
    // result and every 0.2 s while waiting on the pool, leaving every
    // generation not yet complete out of every record. A worker that dies,
    // or answers with anything but a record of its design, runs its design
    // once more; a second failure gives the design the failure form and the
    // search goes on. The pool is shut down however the
    // run ends (at once on a stop).
    std::optional<EvaluationRecord> run(const ProgressFn& progress = {}, const CancelFn& is_cancelled = {},
                                        const GenerationFn& on_generation = {});

    // At most `limit` successful records, longest glide first, one per design
    // key (airfoils, chords, setting angles to 2 decimals; dihedral ignored).
    std::vector<EvaluationRecord> ranking(size_t limit = 50) const;

    const SearchSpec spec;
    const PolarLibrary library;
    std::unique_ptr<SeededRandom> rng;
    std::vector<GenerationRecord> history;
    std::optional<EvaluationRecord> best;
    std::vector<EvaluationRecord> evaluated;
    // The scoring of the serial path (tests put a stand-in here).
    Evaluator evaluator = &evaluate_genome;

    // Designs of one generation that may still be in flight when the next
    // generation's children are bred: their parents are the `population`
    // designs that end this many designs before it begins. It depends on the
    // population alone, so a seeded search is the same with any number of
    // workers.
    static size_t breeding_lag(size_t population);

private:
    friend struct GeneticSearchTestAccess;

    // Tournament of three (fewer with fewer records) on records sorted by
    // descending fitness: the fittest drawn, the first drawn among equals.
    Genome _select(const std::vector<EvaluationRecord>& scored);
    // Uniform crossover, gene by gene.
    Genome _crossover(const Genome& a, const Genome& b);
    // Each gene mutates with probability mutation_rate.
    Genome _mutate(const Genome& genome);

    // Every design bred so far, in breeding order (generation g holds the
    // indices (g - 1) P ... g P - 1), with the records known so far.
    struct Stream {
        // Absent: an elite's place whose design is not chosen yet.
        std::vector<std::optional<Genome>> designs;
        std::vector<std::optional<EvaluationRecord>> records;
        std::vector<int> done;  // records known, by generation
        size_t known = 0;       // every design below this index has its record
        int bred = 0;           // generations bred
        int elites_filled = 0;  // generations after the first whose elite is chosen
        // Elite places chosen with the record their design already has, in
        // order, not yet filed.
        std::vector<std::pair<size_t, EvaluationRecord>> carried;
    };
    // Breeds every generation whose parents are all scored, and fills the
    // elite of every generation whose generation before is complete.
    void _breed_ready(Stream& stream);
    // Files the carried records, breeding and filling again after each round.
    void _file_carried(Stream& stream, const ProgressFn& progress, const GenerationFn& on_generation, bool pooled);
    // Files the record of design n, reports progress and every generation
    // that is now complete.
    void _resolve(Stream& stream, size_t n, EvaluationRecord record, const ProgressFn& progress,
                  const GenerationFn& on_generation, bool pooled);
    void _evaluate_in_pool(Stream& stream, const ProgressFn& progress, const CancelFn& is_cancelled,
                           const GenerationFn& on_generation, std::unique_ptr<JobPool>& pool);
    std::unique_ptr<JobPool> _make_pool(int workers) const;
    static void _shutdown_pool(std::unique_ptr<JobPool>& pool, bool force = false);

    PoolFactory pool_factory_;
    int pool_workers_ = 0;
};

}  // namespace halvane::autocalc
