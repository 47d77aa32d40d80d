#include "optimisation/autocalc_genetic.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <tuple>

#include "common/number_text.h"
#include "common/processors.h"

namespace halvane::autocalc {

namespace {

constexpr const char* STOP_TEXT = "探索を停止しました";
// How often the stop request is looked at while workers fly.
constexpr std::chrono::milliseconds POLL_INTERVAL{200};

std::optional<std::uint64_t> generator_seed(int64_t seed) {
    if (seed == 0) return std::nullopt;
    return static_cast<std::uint64_t>(seed);
}

}  // namespace

GeneticSearch::GeneticSearch(SearchSpec spec_, PolarLibrary library_, PoolFactory pool_factory)
    : spec(std::move(spec_)),
      library(std::move(library_)),
      rng(std::make_unique<SeededRandom>(generator_seed(spec.seed))),
      pool_factory_(std::move(pool_factory)) {
    if (library.size() == 0) throw InvalidValue("使える翼型が1つもありません(XFOILが全て失敗しました)");
}

std::optional<EvaluationRecord> GeneticSearch::run(const ProgressFn& progress, const CancelFn& is_cancelled,
                                                   const GenerationFn& on_generation) {
    std::vector<Genome> population;
    for (int i = 0; i < spec.population; ++i) population.push_back(random_genome(spec, library, *rng));

    const int workers = spec.workers == 0 ? max_workers() : spec.workers;
    std::unique_ptr<JobPool> pool;
    try {
        pool_workers_ = workers;
        if (workers > 1 && pool_factory_) pool = _make_pool(workers);
        for (int g = 1; g <= spec.generations; ++g) {
            if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
            std::vector<EvaluationRecord> scored = _evaluate_population(population, g, progress, is_cancelled, pool);
            if (scored.empty()) break;
            std::stable_sort(scored.begin(), scored.end(),
                             [](const EvaluationRecord& a, const EvaluationRecord& b) { return a.fitness > b.fitness; });
            evaluated.insert(evaluated.end(), scored.begin(), scored.end());
            if (!best || scored.front().fitness > best->fitness) best = scored.front();
            GenerationRecord info;
            info.generation = g;
            info.best = scored.front();
            info.best_distance = scored.front().distance_or_zero();
            double sum = 0.0;
            for (const auto& record : scored) sum += record.distance_or_zero();
            info.mean_distance = sum / static_cast<double>(scored.size());
            history.push_back(info);
            if (on_generation) on_generation(history.back(), scored);
            if (g >= spec.generations) break;

            std::vector<Genome> next;
            const size_t elite = std::min(static_cast<size_t>(std::max(1, spec.elite)), scored.size());
            for (size_t i = 0; i < elite; ++i) next.push_back(scored[i].genome);
            while (next.size() < static_cast<size_t>(spec.population)) {
                const Genome a = _select(scored);
                const Genome b = _select(scored);
                next.push_back(_mutate(_crossover(a, b)));
            }
            population = std::move(next);
        }
    } catch (const Cancelled&) {
        _shutdown_pool(pool, true);
        throw;
    } catch (...) {
        _shutdown_pool(pool, false);
        throw;
    }
    _shutdown_pool(pool, false);
    return best;
}

std::vector<EvaluationRecord> GeneticSearch::_evaluate_population(const std::vector<Genome>& population,
                                                                  int generation, const ProgressFn& progress,
                                                                  const CancelFn& is_cancelled,
                                                                  std::unique_ptr<JobPool>& pool) {
    if (pool) return _evaluate_in_pool(population, generation, progress, is_cancelled, pool);
    const int total = static_cast<int>(population.size());
    std::vector<EvaluationRecord> records;
    for (int i = 1; i <= total; ++i) {
        if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
        records.push_back(evaluator(spec, population[static_cast<size_t>(i - 1)], library));
        if (progress) {
            progress(i, total,
                     "第" + std::to_string(generation) + "世代 " + std::to_string(i) + "/" + std::to_string(total));
        }
    }
    return records;
}

std::vector<EvaluationRecord> GeneticSearch::_evaluate_in_pool(const std::vector<Genome>& population, int generation,
                                                               const ProgressFn& progress,
                                                               const CancelFn& is_cancelled,
                                                               std::unique_ptr<JobPool>& pool) {
    const size_t total = population.size();
    const Json spec_json = to_json(spec);
    std::vector<std::optional<EvaluationRecord>> records(total);
    std::vector<int> failures(total, 0);
    std::map<JobPool::Ticket, size_t> index_of;
    std::vector<JobPool::Ticket> pending;

    const auto submit = [&](size_t i) {
        const auto ticket = pool->submit(EVALUATE_JOB, Json{{"spec", spec_json}, {"genome", to_json(population[i])}},
                                         std::chrono::milliseconds(0));
        index_of[ticket] = i;
        pending.push_back(ticket);
    };
    // Hands every design without a record to a fresh pool, in place of one
    // that broke when a worker died.
    const auto replace_pool = [&] {
        _shutdown_pool(pool, true);
        pool = _make_pool(pool_workers_);
        index_of.clear();
        pending.clear();
        for (size_t i = 0; i < total; ++i) {
            if (!records[i]) submit(i);
        }
    };
    // Runs one design again. True when the pool had to be replaced.
    const auto resubmit = [&](size_t i) {
        try {
            submit(i);
            return false;
        } catch (const PoolClosed&) {
            replace_pool();
            return true;
        }
    };

    try {
        for (size_t i = 0; i < total; ++i) submit(i);
    } catch (const PoolClosed&) {
        replace_pool();
    }
    int done = 0;
    while (!pending.empty()) {
        for (const auto& outcome : pool->wait_any(pending, POLL_INTERVAL)) {
            const auto found = index_of.find(outcome.ticket);
            if (found == index_of.end()) continue;
            const size_t i = found->second;
            index_of.erase(found);
            pending.erase(std::find(pending.begin(), pending.end(), outcome.ticket));
            if (outcome.result) {
                records[i] = evaluation_record_from_json(*outcome.result);
            } else if (++failures[i] < 2) {
                if (resubmit(i)) break;  // the outcomes in hand belong to the old pool
                continue;
            } else {
                records[i] = EvaluationRecord::failure(population[i], "WorkerError: " + outcome.failure);
            }
            ++done;
            if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
            if (progress) {
                progress(done, static_cast<int>(total),
                         "第" + std::to_string(generation) + "世代 " + std::to_string(done) + "/" +
                             std::to_string(total) + " を評価");
            }
        }
        if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
    }
    std::vector<EvaluationRecord> out;
    out.reserve(total);
    for (auto& record : records) out.push_back(std::move(*record));
    return out;
}

std::unique_ptr<JobPool> GeneticSearch::_make_pool(int workers) const {
    return pool_factory_(workers, CONTEXT_JOB, to_json(library));
}

void GeneticSearch::_shutdown_pool(std::unique_ptr<JobPool>& pool, bool force) {
    if (!pool) return;
    try {
        pool->shutdown(!force, force);
    } catch (...) {
    }
    // The pool's destructor ends whatever process is left.
    pool.reset();
}

Genome GeneticSearch::_select(const std::vector<EvaluationRecord>& scored) {
    const auto drawn = rng->sample(scored.size(), std::min<size_t>(3, scored.size()));
    size_t winner = drawn.front();
    for (const size_t k : drawn) {
        if (scored[k].fitness > scored[winner].fitness) winner = k;
    }
    return scored[winner].genome;
}

Genome GeneticSearch::_crossover(const Genome& a, const Genome& b) {
    const auto pick = [&](auto x, auto y) { return rng->uniform() < 0.5 ? x : y; };
    Genome child;
    for (size_t i = 0; i < std::min(a.airfoil_ids.size(), b.airfoil_ids.size()); ++i) {
        child.airfoil_ids.push_back(pick(a.airfoil_ids[i], b.airfoil_ids[i]));
    }
    for (size_t i = 0; i < std::min(a.chords.size(), b.chords.size()); ++i) {
        child.chords.push_back(pick(a.chords[i], b.chords[i]));
    }
    child.wsetang_deg = pick(a.wsetang_deg, b.wsetang_deg);
    child.tsetang_deg = pick(a.tsetang_deg, b.tsetang_deg);
    child.dihedral_deg = pick(a.dihedral_deg, b.dihedral_deg);
    child.dihedral_outer_deg = pick(a.dihedral_outer_deg, b.dihedral_outer_deg);
    child.dihedral_break = pick(a.dihedral_break, b.dihedral_break);
    return child;
}

Genome GeneticSearch::_mutate(const Genome& genome) {
    const double rate = spec.mutation_rate;
    const std::vector<int64_t> ids = library.airfoil_ids();
    Genome out = genome;
    for (auto& id : out.airfoil_ids) {
        if (rng->uniform() < rate) id = ids[rng->choice(ids.size())];
    }
    const auto jitter = [&](double value, const Range& range, double scale) {
        if (rng->uniform() >= rate) return value;
        double x = value + rng->normal(0.0, scale);
        if (x < range.first) x = range.first;
        if (x > range.second) x = range.second;
        return round_decimals(x, 3);
    };
    for (auto& chord : out.chords) chord = jitter(chord, {spec.chord_min, spec.chord_max}, 0.08);
    out.wsetang_deg = jitter(out.wsetang_deg, spec.wsetang_range, 1.0);
    out.tsetang_deg = jitter(out.tsetang_deg, spec.tsetang_range, 1.0);
    out.dihedral_deg = jitter(out.dihedral_deg, spec.dihedral_range, 1.2);
    out.dihedral_outer_deg = jitter(out.dihedral_outer_deg, spec.dihedral_range, 1.2);
    out.dihedral_break = jitter(out.dihedral_break, spec.dihedral_break_range, 0.06);
    return out;
}

std::vector<EvaluationRecord> GeneticSearch::ranking(size_t limit) const {
    std::vector<EvaluationRecord> flown;
    for (const auto& record : evaluated) {
        if (record.ok) flown.push_back(record);
    }
    std::stable_sort(flown.begin(), flown.end(), [](const EvaluationRecord& a, const EvaluationRecord& b) {
        return a.distance_or_zero() > b.distance_or_zero();
    });
    using Key = std::tuple<std::vector<int64_t>, std::vector<double>, double, double>;
    std::set<Key> seen;
    std::vector<EvaluationRecord> out;
    for (const auto& record : flown) {
        if (out.size() >= limit) break;
        const Genome& g = record.genome;
        if (seen.insert(Key{g.airfoil_ids, g.chords, round_decimals(g.wsetang_deg, 2), round_decimals(g.tsetang_deg, 2)})
                .second) {
            out.push_back(record);
        }
    }
    return out;
}

}  // namespace halvane::autocalc
