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
constexpr const char* UNREADABLE_ANSWER = "ワーカープロセスの応答を読み取れません";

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
    // Elites fill their places before any child: as many as the population
    // leave none, and every generation would repeat the first.
    if (spec.population > 0 && spec.elite >= spec.population)
        throw InvalidValue("エリート数は個体数より少なくしてください。");
}

std::optional<EvaluationRecord> GeneticSearch::run(const ProgressFn& progress, const CancelFn& is_cancelled,
                                                   const GenerationFn& on_generation) {
    const int workers = spec.workers == 0 ? max_workers() : spec.workers;
    Stream stream;
    std::unique_ptr<JobPool> pool;
    try {
        pool_workers_ = workers;
        if (workers > 1 && pool_factory_) pool = _make_pool(workers);
        _breed_ready(stream);
        if (pool) {
            _evaluate_in_pool(stream, progress, is_cancelled, on_generation, pool);
        } else {
            // In design order every design's genome is known when it is
            // reached, and a carried elite's record as well.
            for (size_t n = 0; n < stream.designs.size(); ++n) {
                if (stream.records[n]) continue;
                if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
                _resolve(stream, n, evaluator(spec, *stream.designs[n], library), progress, on_generation, false);
                _breed_ready(stream);
                _file_carried(stream, progress, on_generation, false);
            }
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

std::vector<EvaluationRecord> run_keeping_stopped_ranking(GeneticSearch& search, const ProgressFn& progress,
                                                          const CancelFn& is_cancelled,
                                                          const GenerationFn& on_generation, size_t limit) {
    try {
        search.run(progress, is_cancelled, on_generation);
    } catch (const Cancelled& e) {
        // Only whole generations are kept in the records.
        std::vector<EvaluationRecord> ranked = search.ranking(limit);
        if (ranked.empty()) throw;
        throw SearchStopped(e.what(), std::move(ranked), search.history.size());
    }
    return search.ranking(limit);
}

size_t GeneticSearch::breeding_lag(size_t population) { return population / 2; }

void GeneticSearch::_breed_ready(Stream& stream) {
    const size_t size = static_cast<size_t>(std::max(0, spec.population));
    if (size == 0) return;
    const size_t lag = breeding_lag(size);
    const size_t elite = std::min(static_cast<size_t>(std::max(1, spec.elite)), size);
    while (stream.bred < spec.generations) {
        if (stream.bred == 0) {
            for (size_t i = 0; i < size; ++i) stream.designs.emplace_back(random_genome(spec, library, *rng));
        } else {
            // The children's parents: the `size` designs that end `lag`
            // designs before this generation begins, every one of them scored.
            const size_t end = static_cast<size_t>(stream.bred) * size - lag;
            if (stream.known < end) break;
            std::vector<EvaluationRecord> parents;
            for (size_t i = end > size ? end - size : 0; i < end; ++i) parents.push_back(*stream.records[i]);
            std::stable_sort(parents.begin(), parents.end(), [](const EvaluationRecord& a, const EvaluationRecord& b) {
                return a.fitness > b.fitness;
            });
            // The elite's places stay open until the generation before is
            // complete (they carry its fittest designs over).
            stream.designs.resize(stream.designs.size() + elite);
            for (size_t i = elite; i < size; ++i) {
                const Genome a = _select(parents);
                const Genome b = _select(parents);
                stream.designs.emplace_back(_mutate(_crossover(a, b)));
            }
        }
        ++stream.bred;
        stream.records.resize(stream.designs.size());
        stream.done.push_back(0);
    }
    // Generation g's elite: the first designs of generation g - 1 as ranked
    // (evaluated holds every complete generation ranked, in order).
    while (stream.elites_filled + 1 < stream.bred && stream.elites_filled + 1 <= static_cast<int>(history.size())) {
        const size_t ranked = static_cast<size_t>(stream.elites_filled) * size;
        const size_t first = ranked + size;
        for (size_t i = 0; i < elite; ++i) {
            const EvaluationRecord& kept = evaluated[ranked + i];
            stream.designs[first + i] = kept.genome;
            if (kept.ok) stream.carried.emplace_back(first + i, kept);
        }
        ++stream.elites_filled;
    }
}

void GeneticSearch::_file_carried(Stream& stream, const ProgressFn& progress, const GenerationFn& on_generation,
                                  bool pooled) {
    while (!stream.carried.empty()) {
        auto round = std::move(stream.carried);
        stream.carried.clear();
        for (auto& [n, record] : round) _resolve(stream, n, std::move(record), progress, on_generation, pooled);
        _breed_ready(stream);
    }
}

void GeneticSearch::_resolve(Stream& stream, size_t n, EvaluationRecord record, const ProgressFn& progress,
                             const GenerationFn& on_generation, bool pooled) {
    const size_t size = static_cast<size_t>(spec.population);
    stream.records[n] = std::move(record);
    const size_t g = n / size;
    const int done = ++stream.done[g];
    if (progress) {
        progress(done, spec.population,
                 "第" + std::to_string(g + 1) + "世代 " + std::to_string(done) + "/" + std::to_string(size) +
                     (pooled ? " を評価" : ""));
    }
    while (stream.known < stream.records.size() && stream.records[stream.known]) ++stream.known;
    // Generations are reported in order, each once all its designs are scored.
    while (static_cast<int>(history.size()) < stream.bred && stream.known >= (history.size() + 1) * size) {
        const size_t first = history.size() * size;
        std::vector<EvaluationRecord> scored;
        for (size_t i = first; i < first + size; ++i) scored.push_back(*stream.records[i]);
        std::stable_sort(scored.begin(), scored.end(),
                         [](const EvaluationRecord& a, const EvaluationRecord& b) { return a.fitness > b.fitness; });
        evaluated.insert(evaluated.end(), scored.begin(), scored.end());
        if (!best || scored.front().fitness > best->fitness) best = scored.front();
        GenerationRecord info;
        info.generation = static_cast<int>(history.size()) + 1;
        info.best = scored.front();
        info.best_distance = scored.front().distance_or_zero();
        double sum = 0.0;
        for (const auto& r : scored) sum += r.distance_or_zero();
        info.mean_distance = sum / static_cast<double>(scored.size());
        history.push_back(info);
        if (on_generation) on_generation(history.back(), scored);
    }
}

void GeneticSearch::_evaluate_in_pool(Stream& stream, const ProgressFn& progress, const CancelFn& is_cancelled,
                                      const GenerationFn& on_generation, std::unique_ptr<JobPool>& pool) {
    const Json spec_json = to_json(spec);
    std::map<JobPool::Ticket, size_t> index_of;
    std::vector<JobPool::Ticket> pending;
    std::map<size_t, int> failures;
    std::vector<bool> submitted;
    size_t unsubmitted = 0;  // no design below it waits to be submitted

    const auto submit = [&](size_t i) {
        const auto ticket = pool->submit(
            EVALUATE_JOB, Json{{"spec", spec_json}, {"genome", to_json(*stream.designs[i])}}, std::chrono::milliseconds(0));
        index_of[ticket] = i;
        pending.push_back(ticket);
    };
    // Hands every submitted design without a record to a fresh pool, in place
    // of one that broke when a worker died.
    const auto replace_pool = [&] {
        _shutdown_pool(pool, true);
        pool = _make_pool(pool_workers_);
        index_of.clear();
        pending.clear();
        for (size_t i = 0; i < submitted.size(); ++i) {
            if (submitted[i] && !stream.records[i]) submit(i);
        }
    };
    // Every design whose genome is known goes into the pool's queue at once:
    // the pool scores them as its workers free up, across generations.
    const auto submit_known = [&] {
        submitted.resize(stream.designs.size(), false);
        while (unsubmitted < submitted.size() && submitted[unsubmitted]) ++unsubmitted;
        for (size_t i = unsubmitted; i < submitted.size(); ++i) {
            if (submitted[i] || !stream.designs[i]) continue;
            submitted[i] = true;
            if (stream.records[i]) continue;  // a carried elite
            try {
                submit(i);
            } catch (const PoolClosed&) {
                replace_pool();
            }
        }
    };

    submit_known();
    while (!pending.empty()) {
        for (const auto& outcome : pool->wait_any(pending, POLL_INTERVAL)) {
            const auto found = index_of.find(outcome.ticket);
            if (found == index_of.end()) continue;
            const size_t i = found->second;
            index_of.erase(found);
            pending.erase(std::find(pending.begin(), pending.end(), outcome.ticket));
            // An answer that is not a record of this design fails like a
            // worker that gave none: its design flies once more, then fails.
            std::optional<EvaluationRecord> answer;
            std::string failure = outcome.failure;
            if (outcome.result) {
                try {
                    answer = evaluation_record_from_json(*outcome.result);
                    if (answer->genome != *stream.designs[i]) answer.reset();
                } catch (const std::exception&) {
                    answer.reset();
                }
                if (!answer) failure = UNREADABLE_ANSWER;
            }
            EvaluationRecord record;
            if (answer) {
                record = std::move(*answer);
            } else if (++failures[i] < 2) {
                // Runs the design again; a pool that broke is replaced, and the
                // outcomes in hand belong to the old one.
                try {
                    submit(i);
                    continue;
                } catch (const PoolClosed&) {
                    replace_pool();
                    break;
                }
            } else {
                record = EvaluationRecord::failure(*stream.designs[i], "WorkerError: " + failure);
            }
            if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
            _resolve(stream, i, std::move(record), progress, on_generation, true);
        }
        if (is_cancelled && is_cancelled()) throw Cancelled(STOP_TEXT);
        _breed_ready(stream);
        _file_carried(stream, progress, on_generation, true);
        submit_known();
    }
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
        // Rounded first: a bound with more decimals is never crossed.
        return std::clamp(round_decimals(x, 3), range.first, range.second);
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
