// The background pilot search: one QThread per run that flies the reference
// and then drives the steady-state genetic algorithm over the parallel
// evaluator, the routing of its notifications to whichever object follows
// the run now (the dialog, the status-bar indicator or nobody), the process-wide run registry with the last
// unsaved result, and the status texts built from a run.
//
// The worker connects its signals once, queued, to its own slots; the worker
// object lives on the GUI thread, so the slots run there and hand each
// notification to the owner current at delivery. Handing a run over is one
// assignment of `owner` on the GUI thread and loses nothing.
#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "optimisation/ziri6_ga.h"
#include "optimisation/ziri6_ga_texts.h"

namespace halvane::pilot_ga {

using ziri6_ga::FlightCondition;
using ziri6_ga::GAConfig;
using ziri6_ga::Genome;
using ziri6_ga::GenomeAdapter;

class OptimizeWorker;

// What the dialog and the status-bar indicator do with a run's
// notifications; always called on the GUI thread.
class RunOwner {
public:
    virtual ~RunOwner() = default;
    // The run's reference flight (the zero genome), before any progress;
    // the run context's baseline is already filled.
    virtual void run_reference(OptimizeWorker* /*worker*/, double /*distance*/, double /*elapsed_s*/) {}
    virtual void run_progress(OptimizeWorker* worker, int done, int total, double best) = 0;
    virtual void run_evaluated(OptimizeWorker* worker, int done, int total) = 0;
    // Once per run, after the thread body has returned; the worker's owner
    // is already cleared.
    virtual void run_finished(OptimizeWorker* worker) = 0;
    // The Qt object behind the owner, whose destruction drops it.
    virtual QObject* owner_object() = 0;
};

// The named description of a run, filled by the dialog before the start.
// An empty `kind` or `base_genome` reads as missing.
struct RunContext {
    std::string kind;
    std::optional<std::int64_t> record_id;
    std::string name;
    std::optional<double> baseline;
    std::optional<int> generations;
    std::vector<double> base_genome;
    // The window's information line of the aircraft as flown (its mass the
    // one flown); empty reads as missing.
    std::string aircraft_line;
    // The model's parameters of the aircraft as flown (mass, drag, lift,
    // dimensions, launch height): what the row's flight data must still give
    // for the result to be that row's. None: not known.
    std::optional<flight::ZIRI6DOFParams> flown_params;
};

// A finished run's result that has not been saved yet.
struct LastResult {
    RunContext context;
    Genome genome;
    double distance = 0.0;
    std::vector<double> history;
    // As RunResult::step_note.
    std::string step_note;
    // As RunResult::stopped_after.
    std::optional<int> stopped_after;
};

struct RunResult {
    Genome genome;
    double distance = 0.0;
    std::vector<double> history;
    // Empty when the best's flight holds at a quarter of the run's step;
    // else why its distance is no distance of the aircraft
    // (best_step_text), or is not known to be one because a stop came
    // while it was checked (unchecked_step_text), shown in its place.
    std::string step_note;
    // Set when a stop ended the search before its last generation, after
    // its initial population was scored: the generations done by then. The
    // genome, distance and history are the best found so far, and
    // `step_note` says that it is not checked at a finer step.
    std::optional<int> stopped_after;
};

// The status line's words for a search stopped after `generations_done` of
// `generations` (none: not known) generations, whose best so far is shown.
std::string stopped_search_text(int generations_done, std::optional<int> generations);

// The best of a run flown again at a quarter of the run's step
// (ziri6_ga::check_step): a pilot whose flight the model does not follow at
// the run's step can score a distance that is only the step's. Empty when
// the flight holds; else best_step_text. Throws CalculationCancelled when
// `should_stop` ends a flight.
std::string check_best_step(const FlightCondition& condition, const Genome& best,
                            const std::function<bool()>& should_stop = {});
// Why the best's distance `distance_m` at the step `dt_s` (s) is not the
// aircraft's: at the step `finer_dt_s` it flies `finer_distance_m`;
// `needed_s` the step it holds at, none when no step from
// FINEST_TIME_STEP_S up is enough.
std::string best_step_text(double dt_s, double distance_m, double finer_dt_s, double finer_distance_m,
                           std::optional<double> needed_s);
// Why the best's distance `distance_m` at the step `dt_s` (s) is not known
// to be the aircraft's: the run was stopped before the best was flown again
// at a quarter of the step.
std::string unchecked_step_text(double dt_s, double distance_m);

// The reference flight of a run: the zero genome flown under `condition`.
// Its duration (the time limit for a flight of 0.5 s or less) becomes the
// condition's reference time. Throws CalculationCancelled when `should_stop`
// ended the flight.
struct ReferenceFlight {
    double distance_m = 0.0;
    double elapsed_s = 0.0;  // wall-clock time of the flight
};
// Throws InvalidValue (REFERENCE_DIVERGED_TEXT) when the model loses the
// flight of the unsteered pilot: a search on such a model would only score
// its breakdowns.
//
// A reference flight that the model does not follow at the condition's step
// (a light airframe "stalled" after one step of 0.02 s and flew 60 s at a
// quarter of it) would make every distance of the search an artefact of
// the step: it throws InvalidValue (step_too_coarse_text) instead, naming
// the step the aircraft needs, if one from FINEST_TIME_STEP_S up does.
ReferenceFlight fly_reference(FlightCondition& condition, const std::function<bool()>& should_stop = {});
inline constexpr const char* REFERENCE_DIVERGED_TEXT =
    "操縦なしの基準飛行が発散しました。計算刻みを小さくするか、機体の質量と寸法を確かめてください。";
// The smallest time step the window offers (s).
inline constexpr double FINEST_TIME_STEP_S = 0.005;
// Why a search at the step `dt_s` (s) is not run: the model does not follow
// the aircraft's flight there; `needed_s` the step it needs, none when no
// step from FINEST_TIME_STEP_S up is enough.
std::string step_too_coarse_text(double dt_s, std::optional<double> needed_s);

// A copy of a run's counters at one moment, and the run's status texts.
using ziri6_ga::ProgressState;
using ziri6_ga::duration_text;
using ziri6_ga::eta_text;
using ziri6_ga::gain_text;
using ziri6_ga::progress_text;

// Makes the pool of worker processes of a run with more than one worker
// (set once at start-up by the application; none: flights on the run's own
// thread).
void set_pool_factory(ziri6_ga::PoolFactory factory);

class OptimizeWorker : public QThread {
    Q_OBJECT

public:
    OptimizeWorker(FlightCondition condition, GenomeAdapter adapter, std::vector<double> lower,
                   std::vector<double> upper, GAConfig config, std::vector<Genome> seed_genomes);
    ~OptimizeWorker() override;

    // As given; the run flies it with the reference time of its own
    // reference flight.
    const FlightCondition condition;
    const GenomeAdapter adapter;
    const std::vector<double> lower, upper;
    const GAConfig config;
    const std::vector<Genome> seed_genomes;
    RunContext context;
    const int evaluations_total;

    // The current owner; a destroyed one reads as none and is dropped.
    RunOwner* owner();
    void set_owner(RunOwner* owner);

    // Asks the run to stop. Unlike Qt's interruption flag, which reads false
    // once the thread has ended, the request stays readable afterwards.
    void request_stop();
    bool stop_requested() const { return _stop_requested.load() || isInterruptionRequested(); }

    std::vector<double> history() const;
    int generation_done() const { return _generation_done.load(); }
    int evaluations_done() const { return _evaluations_done.load(); }
    // Monotonic clock (s) once the reference flight is flown and the search
    // itself begins; none before.
    std::optional<double> started_at() const;
    ProgressState progress_state() const;
    // Final once the thread body has returned; exactly one is set. A stop
    // after the initial population was scored leaves a result (the best so
    // far, RunResult::stopped_after set); an earlier one the stop text.
    const std::optional<RunResult>& result() const { return _result; }
    const std::optional<std::string>& error() const { return _error; }

    static constexpr const char* STOPPED_TEXT = "停止しました";

signals:
    void reference_flown(double distance, double elapsed_s);
    void advanced(int done, int total, double best);
    void evaluated(int done, int total);
    void completed(const std::vector<double>& genome, double distance, const std::vector<double>& history);
    void failed(const QString& error);

protected:
    void run() override;

private slots:
    void _route_reference(double distance, double elapsed_s);
    void _route_progress(int done, int total, double best);
    void _route_evaluated(int done, int total);
    void _route_finished();

private:
    void _count_evaluation();
    void _progress(int done, int total, double best);

    ziri6_ga::PoolFactory _pool_factory;
    RunOwner* _owner = nullptr;
    QPointer<QObject> _owner_object;
    mutable std::mutex _history_mutex;
    std::vector<double> _history;
    std::atomic<int> _generation_done{0};
    std::atomic<int> _evaluations_done{0};
    std::atomic<double> _started_at{-1.0};
    std::atomic<bool> _stop_requested{false};
    std::optional<RunResult> _result;
    std::optional<std::string> _error;
};

// Seconds on the monotonic clock of `started_at`.
double monotonic_seconds();

// ------------------------------------------------------------- registry

// The first registered worker whose thread runs; null when none.
OptimizeWorker* running_optimization();
// The last registered worker (running, or ended with its completion still
// queued); null when none.
OptimizeWorker* pending_run();
// Registers a new run (the registry owns it from here) and puts the quit
// guard on the registry; the caller then gives it an owner and starts it.
void register_run(std::unique_ptr<OptimizeWorker> worker);
// Asks the running worker to stop and waits up to wait_ms, keeping the
// windows painted. True when none runs or it has ended.
bool stop_running_optimization(int wait_ms = 20000);

// The last finished result not yet saved.
const std::optional<LastResult>& last_result();
void clear_last_result();
// Keeps a finished run's result as the last result (nothing without one).
void store_result(const OptimizeWorker& worker);

// population + max(population - elite, 0) * generations.
long long evaluation_count(long long population, long long elite, long long generations);
// The default number of worker processes of the dialog.
int default_workers();

// ---------------------------------------------------------------- texts

// "経過 … / 残り 約 …" of a running worker, measured on its own clock.
std::string eta_text(const OptimizeWorker& worker);

}  // namespace halvane::pilot_ga
