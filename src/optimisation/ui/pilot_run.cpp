#include "optimisation/ui/pilot_run.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "common/ui/job_guard.h"
#include "common/ui/logging.h"
#include "common/ui/window_utils.h"

namespace halvane::pilot_ga {

namespace {

ziri6_ga::PoolFactory& pool_factory() {
    static ziri6_ga::PoolFactory factory;
    return factory;
}

// The registry; GUI thread only. The active list owns its workers; retired
// ones wait in the second list for the event loop to release them.
std::vector<std::unique_ptr<OptimizeWorker>>& active_runs() {
    static std::vector<std::unique_ptr<OptimizeWorker>> runs;
    return runs;
}

std::vector<std::unique_ptr<OptimizeWorker>>& retired_runs() {
    static std::vector<std::unique_ptr<OptimizeWorker>> runs;
    return runs;
}

std::optional<LastResult>& last_result_slot() {
    static std::optional<LastResult> result;
    return result;
}

// Releases every retired worker whose thread has left; one still leaving
// waits for the next release.
void release_retired() {
    auto& retired = retired_runs();
    retired.erase(std::remove_if(retired.begin(), retired.end(), [](const auto& w) { return !w->isRunning(); }),
                  retired.end());
}

// Takes a finished run out of the registry; it is released once control is
// back in the event loop, never inside its own slot.
void forget(OptimizeWorker* worker) {
    if (worker->isRunning()) worker->wait(3000);
    auto& runs = active_runs();
    const auto it = std::find_if(runs.begin(), runs.end(), [&](const auto& w) { return w.get() == worker; });
    if (it == runs.end()) return;
    retired_runs().push_back(std::move(*it));
    runs.erase(it);
    active_optimization_runs().remove(worker);
    QTimer::singleShot(0, QCoreApplication::instance(), &release_retired);
}

}  // namespace

void set_pool_factory(ziri6_ga::PoolFactory factory) { pool_factory() = std::move(factory); }

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ------------------------------------------------------------------ worker

ReferenceFlight fly_reference(FlightCondition& condition, const std::function<bool()>& should_stop) {
    const auto before = std::chrono::steady_clock::now();
    const ziri6_ga::FlightOutcome outcome =
        ziri6_ga::fly_genome(condition, Genome(ziri6_ga::GENOME_SIZE, 0.0), {.should_stop = should_stop});
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    if (outcome.termination == "cancelled") throw CalculationCancelled();
    if (outcome.termination == "diverged") throw InvalidValue(REFERENCE_DIVERGED_TEXT);
    // A stall or a landing after a step the model does not follow is no
    // flight of the aircraft: a search from it would score only the step.
    const ziri6_ga::StepCheck step =
        ziri6_ga::check_step(condition, Genome(ziri6_ga::GENOME_SIZE, 0.0), outcome, FINEST_TIME_STEP_S, should_stop);
    if (!step.resolved) throw InvalidValue(step_too_coarse_text(condition.dt, step.needed_s));
    condition.reference_time_s = outcome.duration_s > 0.5 ? outcome.duration_s : condition.time_max_s;
    return ReferenceFlight{outcome.distance_m, elapsed};
}

std::string step_too_coarse_text(double dt_s, std::optional<double> needed_s) {
    std::string text = "この機体の飛行は、計算刻み " + format_fixed(dt_s, 3) +
                       " s ではモデルが追いきれません(操縦なしの基準飛行が、刻みを 1/4 にしたときと大きく違います)。"
                       "その失速や飛距離はこの機体のものではありません。";
    if (needed_s) return text + "この機体に要る計算刻みは " + format_fixed(*needed_s, 3) + " s 以下です。";
    return text + "選べる最小の計算刻み " + format_fixed(FINEST_TIME_STEP_S, 3) +
           " s でも追いきれません。機体の質量と寸法を確かめてください。";
}

std::string check_best_step(const FlightCondition& condition, const Genome& best,
                            const std::function<bool()>& should_stop) {
    const ziri6_ga::FlightOutcome flown = ziri6_ga::fly_genome(condition, best, {.should_stop = should_stop});
    if (flown.termination == "cancelled") throw CalculationCancelled();
    const ziri6_ga::StepCheck step = ziri6_ga::check_step(condition, best, flown, FINEST_TIME_STEP_S, should_stop);
    if (step.resolved || !step.finer) return {};
    return best_step_text(std::max(condition.dt, ziri6_ga::MIN_FLIGHT_STEP_S), flown.distance_m, *step.finer_dt_s,
                          step.finer->distance_m, step.needed_s);
}

std::string best_step_text(double dt_s, double distance_m, double finer_dt_s, double finer_distance_m,
                           std::optional<double> needed_s) {
    std::string text = "最良の操縦の飛距離 " + format_fixed(distance_m, 2) + " m(計算刻み " + format_fixed(dt_s, 3) +
                       " s)は、刻みを 1/4 の " + format_g(finer_dt_s) + " s にすると " +
                       format_fixed(finer_distance_m, 2) +
                       " m になり、保たれません。この飛距離は計算刻みの産物で、この機体のものではありません。";
    if (needed_s) return text + "探し直すには計算刻みを " + format_fixed(*needed_s, 3) + " s 以下にしてください。";
    return text + "選べる最小の計算刻みでも保たれません。機体の質量と寸法を確かめてください。";
}

std::string stopped_search_text(int generations_done, std::optional<int> generations) {
    std::string text = "停止しました。第 " + std::to_string(generations_done);
    if (generations) text += " / " + std::to_string(*generations);
    return text + " 世代までの最良です。";
}

std::string unchecked_step_text(double dt_s, double distance_m) {
    return "最良の操縦の飛距離 " + format_fixed(distance_m, 2) + " m(計算刻み " + format_fixed(dt_s, 3) +
           " s)は、刻みを 1/4 にして確かめる前に停止したため、この機体のものか確かめていません。";
}

OptimizeWorker::OptimizeWorker(FlightCondition condition_, GenomeAdapter adapter_, std::vector<double> lower_,
                               std::vector<double> upper_, GAConfig config_, std::vector<Genome> seed_genomes_)
    : condition(std::move(condition_)),
      adapter(std::move(adapter_)),
      lower(std::move(lower_)),
      upper(std::move(upper_)),
      config(std::move(config_)),
      seed_genomes(std::move(seed_genomes_)),
      evaluations_total(static_cast<int>(
          evaluation_count(config.population_size, config.elite_count, config.generations))),
      _pool_factory(pool_factory()) {
    connect(this, &OptimizeWorker::reference_flown, this, &OptimizeWorker::_route_reference, Qt::QueuedConnection);
    connect(this, &OptimizeWorker::advanced, this, &OptimizeWorker::_route_progress, Qt::QueuedConnection);
    connect(this, &OptimizeWorker::evaluated, this, &OptimizeWorker::_route_evaluated, Qt::QueuedConnection);
    connect(this, &QThread::finished, this, &OptimizeWorker::_route_finished, Qt::QueuedConnection);
}

OptimizeWorker::~OptimizeWorker() {
    // Never terminated: a worker still running is asked to stop and waited for.
    if (isRunning()) {
        requestInterruption();
        wait();
    }
}

RunOwner* OptimizeWorker::owner() {
    if (_owner && !_owner_object) _owner = nullptr;
    return _owner;
}

void OptimizeWorker::set_owner(RunOwner* owner) {
    _owner = owner;
    _owner_object = owner ? owner->owner_object() : nullptr;
}

void OptimizeWorker::request_stop() {
    _stop_requested = true;
    requestInterruption();
}

std::vector<double> OptimizeWorker::history() const {
    std::lock_guard lock(_history_mutex);
    return _history;
}

std::optional<double> OptimizeWorker::started_at() const {
    const double t = _started_at.load();
    if (t < 0.0) return std::nullopt;
    return t;
}

ProgressState OptimizeWorker::progress_state() const {
    return ProgressState{history(), _generation_done.load(), config.generations, _evaluations_done.load(),
                         evaluations_total};
}

void OptimizeWorker::run() {
    // The fittest individual of the latest ranking: what a stop keeps.
    struct Ranked {
        int generations_done;
        Genome genome;
        double distance;
    };
    std::optional<Ranked> best_so_far;
    try {
        FlightCondition flown = condition;
        const ReferenceFlight reference = fly_reference(flown, [this] { return stop_requested(); });
        // The search's clock starts with its first flight: the reference
        // flight and its check at a finer step, several flights' worth, would
        // be charged to the first few and make the remaining time read
        // several times too long.
        _started_at = monotonic_seconds();
        emit reference_flown(reference.distance_m, reference.elapsed_s);
        std::optional<ziri6_ga::GAResult> outcome;
        {
            // The evaluator's processes end with this scope, on every way out.
            ziri6_ga::ParallelEvaluator evaluator(flown, config.workers, _pool_factory);
            evaluator.is_cancelled = [this] { return isInterruptionRequested(); };
            evaluator.on_evaluated = [this] { _count_evaluation(); };
            evaluator.enter();
            ziri6_ga::SteadyStateGA ga([&evaluator](const std::vector<Genome>& g) { return evaluator(g); }, adapter,
                                       lower, upper, config);
            ga.on_ranked = [&best_so_far](int done, const Genome& genome, double distance) {
                best_so_far = Ranked{done, genome, distance};
            };
            outcome = ga.run([this](int done, int total, double best) { _progress(done, total, best); },
                             [this] { return isInterruptionRequested(); }, seed_genomes);
        }
        _result = RunResult{outcome->best_genome, outcome->best_distance, outcome->history, {}, std::nullopt};
        // The best flown again at a finer step: a distance the step made is
        // said to be one, never shown as the aircraft's.
        if (std::isfinite(_result->distance)) {
            try {
                _result->step_note = check_best_step(flown, _result->genome, [this] { return stop_requested(); });
            } catch (const Cancelled&) {
                // The search itself has ended: a stop during the check keeps
                // the best it found, said to be unchecked, and is no failure.
                _result->step_note =
                    unchecked_step_text(std::max(flown.dt, ziri6_ga::MIN_FLIGHT_STEP_S), _result->distance);
            }
        }
        emit completed(_result->genome, _result->distance, _result->history);
    } catch (const Cancelled&) {
        if (best_so_far && std::isfinite(best_so_far->distance)) {
            // The search stopped after scoring individuals: the best of them
            // is its result, said to be stopped and not checked at a finer
            // step (which would keep the stop waiting for further flights).
            std::vector<double> history = this->history();
            if (history.size() == static_cast<size_t>(best_so_far->generations_done))
                history.push_back(best_so_far->distance);
            _result = RunResult{std::move(best_so_far->genome), best_so_far->distance, std::move(history),
                                unchecked_step_text(std::max(condition.dt, ziri6_ga::MIN_FLIGHT_STEP_S),
                                                    best_so_far->distance),
                                best_so_far->generations_done};
            emit completed(_result->genome, _result->distance, _result->history);
        } else {
            _error = STOPPED_TEXT;
            emit failed(QString::fromUtf8(STOPPED_TEXT));
        }
    } catch (const std::exception& e) {
        _error = error_text(e);
        emit failed(QString::fromStdString(*_error));
    } catch (...) {
        _error = "Error: 不明なエラー";
        emit failed(QString::fromStdString(*_error));
    }
}

void OptimizeWorker::_count_evaluation() {
    const int done = ++_evaluations_done;
    emit evaluated(done, evaluations_total);
}

void OptimizeWorker::_progress(int done, int total, double best) {
    _generation_done = done;
    {
        std::lock_guard lock(_history_mutex);
        _history.push_back(best);
    }
    emit advanced(done, total, best);
}

void OptimizeWorker::_route_reference(double distance, double elapsed_s) {
    context.baseline = distance;
    if (RunOwner* o = owner()) o->run_reference(this, distance, elapsed_s);
}

void OptimizeWorker::_route_progress(int done, int total, double best) {
    if (RunOwner* o = owner()) o->run_progress(this, done, total, best);
}

void OptimizeWorker::_route_evaluated(int done, int total) {
    if (RunOwner* o = owner()) o->run_evaluated(this, done, total);
}

void OptimizeWorker::_route_finished() {
    RunOwner* o = owner();
    set_owner(nullptr);
    try {
        if (o) {
            o->run_finished(this);
        } else {
            store_result(*this);
        }
    } catch (const std::exception& e) {
        qCWarning(lc_workers) << "GA最適化: 終了の通知に失敗しました:" << e.what();
    }
    forget(this);
}

// ---------------------------------------------------------------- registry

OptimizeWorker* running_optimization() {
    std::vector<OptimizeWorker*> runs;
    for (const auto& w : active_runs()) runs.push_back(w.get());
    for (OptimizeWorker* w : runs) {
        if (w->isRunning()) return w;
    }
    return nullptr;
}

OptimizeWorker* pending_run() { return active_runs().empty() ? nullptr : active_runs().back().get(); }

void register_run(std::unique_ptr<OptimizeWorker> worker) {
    OptimizeWorker* w = worker.get();
    active_runs().push_back(std::move(worker));
    active_optimization_runs().add(w);
    try {
        install_shutdown_guard(&active_optimization_runs());
    } catch (const std::exception& e) {
        qCWarning(lc_workers) << "GA最適化: 終了時の停止を登録できません:" << e.what();
    }
}

bool stop_running_optimization(int wait_ms) {
    OptimizeWorker* worker = running_optimization();
    if (!worker) return true;
    worker->request_stop();
    return wait_for_thread(QPointer<QThread>(worker), wait_ms);
}

const std::optional<LastResult>& last_result() { return last_result_slot(); }

void clear_last_result() { last_result_slot().reset(); }

void store_result(const OptimizeWorker& worker) {
    if (!worker.result()) return;
    const RunResult& r = *worker.result();
    last_result_slot() = LastResult{worker.context, r.genome, r.distance, r.history, r.step_note, r.stopped_after};
}

long long evaluation_count(long long population, long long elite, long long generations) {
    return population + std::max(population - elite, 0LL) * generations;
}

int default_workers() { return std::max(1, max_workers()); }

// ------------------------------------------------------------------- texts

std::string eta_text(const OptimizeWorker& worker) {
    return eta_text(worker.started_at(), worker.evaluations_done(), worker.evaluations_total, worker.config.workers,
                    monotonic_seconds());
}

}  // namespace halvane::pilot_ga
