// The background pilot search: its reference flight, the routing of its
// notifications to whichever owner is current at delivery, the registry's
// life cycle and last result, and stops.
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/ui/job_guard.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_run.h"
#include "support/ui/event_wait.h"

namespace halvane::pilot_ga {
namespace {

using testing::pump_until;

// A run owner that writes down what reached it.
class Recorder : public QObject, public RunOwner {
public:
    std::vector<std::string> calls;
    int finished = 0;
    std::optional<double> baseline;
    void run_reference(OptimizeWorker* worker, double distance, double elapsed_s) override {
        EXPECT_EXACT(worker->context.baseline, distance);
        EXPECT_GE(elapsed_s, 0.0);
        baseline = distance;
        calls.push_back("r");
    }
    void run_progress(OptimizeWorker*, int done, int, double) override { calls.push_back("p" + std::to_string(done)); }
    void run_evaluated(OptimizeWorker*, int done, int) override { calls.push_back("e" + std::to_string(done)); }
    std::optional<std::string> error;
    void run_finished(OptimizeWorker* worker) override {
        EXPECT_EQ(worker->owner(), nullptr);
        EXPECT_NE(worker->result().has_value(), worker->error().has_value());
        error = worker->error();
        EXPECT_EQ(pending_run(), worker);
        ++finished;
    }
    QObject* owner_object() override { return this; }
};

// A small search: 4 + 3 x generations short flights on the run's thread.
std::unique_ptr<OptimizeWorker> small_run(int generations = 2, int population = 4) {
    const auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec(),
                                                          {.time_max_s = 5.0, .dt = 0.05});
    auto adapter = GenomeAdapter::blog17(Genome(ziri6_ga::GENOME_SIZE, 0.0));
    auto [lower, upper] = ziri6_ga::source_bounds(5.0, adapter);
    auto worker = std::make_unique<OptimizeWorker>(
        condition, adapter, lower, upper,
        GAConfig({.population_size = population, .elite_count = 1, .generations = generations, .seed = 3}),
        std::vector<Genome>{});
    worker->context.name = "テスト機";
    worker->context.record_id = 7;
    worker->context.baseline = 10.0;
    return worker;
}

// Starts a registered run and waits for its thread only (its completion
// stays queued).
OptimizeWorker* start_and_join(std::unique_ptr<OptimizeWorker> run, RunOwner* owner) {
    OptimizeWorker* w = run.get();
    register_run(std::move(run));
    w->set_owner(owner);
    w->start();
    w->wait();
    return w;
}

bool drained() { return pump_until([] { return pending_run() == nullptr; }); }

// The status texts are the engine's own and are tested with it.
TEST(PilotRun, EvaluationCountAndDefaultWorkers) {
    EXPECT_EQ(evaluation_count(90, 30, 90), 5490);
    EXPECT_EQ(evaluation_count(4, 4, 10), 4);
    EXPECT_EQ(evaluation_count(10, 12, 5), 10);
    EXPECT_GE(default_workers(), 1);
}

TEST(PilotRun, TheReferenceFlightSetsTheReferenceTimeAndHonoursAStop) {
    // A flight over 0.5 s lends its duration; a shorter one the time limit.
    for (double time_max : {5.0, 0.4}) {
        auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec(),
                                                        {.time_max_s = time_max, .dt = 0.05});
        const auto flown = ziri6_ga::fly_genome(condition, Genome(ziri6_ga::GENOME_SIZE, 0.0));
        const ReferenceFlight reference = fly_reference(condition);
        EXPECT_EXACT(reference.distance_m, flown.distance_m) << time_max;
        EXPECT_GE(reference.elapsed_s, 0.0);
        EXPECT_EXACT(condition.reference_time_s, time_max > 1.0 ? flown.duration_s : time_max) << time_max;
        if (time_max > 1.0) {
            EXPECT_GT(flown.duration_s, 0.5);
        }
    }
    auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec());
    EXPECT_THROW(fly_reference(condition, [] { return true; }), CalculationCancelled);
    EXPECT_EXACT(condition.reference_time_s, 20.0) << "unchanged by a stopped flight";
}

TEST(PilotRun, TheWorkerFliesTheReferenceAndItsResultReachesTheOwnerFirst) {
    Recorder owner;
    auto run = small_run();
    run->context.baseline.reset();
    QThread* flown_on = nullptr;
    QObject::connect(run.get(), &OptimizeWorker::reference_flown, run.get(),
                     [&] { flown_on = QThread::currentThread(); }, Qt::DirectConnection);
    QPointer<OptimizeWorker> w = start_and_join(std::move(run), &owner);
    EXPECT_EQ(flown_on, w.data()) << "flown on the run's own thread, never the GUI thread";
    EXPECT_FALSE(w->context.baseline) << "filled when the result is routed";
    ASSERT_TRUE(drained());
    ASSERT_FALSE(owner.calls.empty());
    EXPECT_EQ(owner.calls.front(), "r");
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "r"), 1);
    FlightCondition condition = small_run()->condition;
    EXPECT_EXACT(owner.baseline, fly_reference(condition).distance_m);

    // A stop before the reference has flown ends the run with the stop text.
    Recorder stopped;
    auto second = small_run();
    second->request_stop();
    start_and_join(std::move(second), &stopped);
    ASSERT_TRUE(drained());
    EXPECT_EQ(stopped.error, "停止しました");
    EXPECT_TRUE(stopped.calls.empty());
}

// The remaining time is worked out from the search's own flights: the clock
// it reads starts once the reference flight (with its check at a finer step)
// is flown, which would otherwise be charged to the first few flights.
TEST(PilotRun, TheSearchClockStartsAfterTheReferenceFlight) {
    const auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec(),
                                                          {.time_max_s = 60.0, .dt = 0.02});
    auto adapter = GenomeAdapter::blog17(Genome(ziri6_ga::GENOME_SIZE, 0.0));
    auto [lower, upper] = ziri6_ga::source_bounds(60.0, adapter);
    auto run = std::make_unique<OptimizeWorker>(
        condition, adapter, lower, upper,
        GAConfig({.population_size = 4, .elite_count = 1, .generations = 1, .seed = 3}), std::vector<Genome>{});
    double reference_s = -1.0;
    QObject::connect(run.get(), &OptimizeWorker::reference_flown, run.get(),
                     [&](double, double elapsed_s) { reference_s = elapsed_s; }, Qt::DirectConnection);
    EXPECT_FALSE(run->started_at());
    Recorder owner;
    const double before_start = monotonic_seconds();
    QPointer<OptimizeWorker> w = start_and_join(std::move(run), &owner);
    ASSERT_GT(reference_s, 0.0);
    ASSERT_TRUE(w->started_at());
    // Readings of one clock in causal order: the thread began after
    // `before_start`, and the reference flight took `reference_s` of it.
    EXPECT_GE(*w->started_at(), before_start + reference_s);
    ASSERT_TRUE(drained());
}

TEST(PilotRun, CompletesWithCountersHistoryAndRoutesToItsOwner) {
    EXPECT_EQ(running_optimization(), nullptr);
    EXPECT_TRUE(stop_running_optimization());
    Recorder owner;
    auto run = small_run();
    const ProgressState before = run->progress_state();
    EXPECT_TRUE(before.history.empty());
    EXPECT_EQ(before.done, 0);
    EXPECT_EQ(run->evaluations_total, 10);
    QPointer<OptimizeWorker> w = start_and_join(std::move(run), &owner);

    // Ended, completion queued: not running, still pending.
    EXPECT_EQ(running_optimization(), nullptr);
    EXPECT_EQ(pending_run(), w);
    EXPECT_TRUE(active_optimization_runs().contains(w));
    EXPECT_EQ(w->history().size(), 3u);
    EXPECT_EQ(w->generation_done(), 2);
    EXPECT_EQ(w->evaluations_done(), 10);
    ASSERT_TRUE(w->result());
    EXPECT_FALSE(w->error());
    EXPECT_EQ(w->result()->genome.size(), 21u);

    ASSERT_TRUE(pump_until([&] { return owner.finished == 1; }));
    EXPECT_EQ(owner.calls.at(1), "e1");
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "e10"), 1);
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "p2"), 2);
    EXPECT_FALSE(last_result()) << "the owner stores the result, not the worker";
    EXPECT_EQ(pending_run(), nullptr);
    EXPECT_FALSE(active_optimization_runs().contains(w));
    ASSERT_TRUE(pump_until([&] { return w.isNull(); })) << "released from the event loop";
}

TEST(PilotRun, CompletionQueuedWhileOwnersChangeReachesExactlyTheLastOne) {
    Recorder first, second, third;
    OptimizeWorker* w = start_and_join(small_run(), &first);
    w->set_owner(&second);
    w->set_owner(&third);
    ASSERT_TRUE(drained());
    EXPECT_EQ(first.calls.size() + first.finished + second.calls.size() + second.finished, 0u);
    EXPECT_EQ(third.finished, 1);
    EXPECT_EQ(third.calls.size(), 14u);  // the reference, 10 evaluations, 3 progress reports
}

TEST(PilotRun, WithoutOwnerOrWithADestroyedOneTheResultBecomesTheLastResult) {
    for (bool destroyed : {false, true}) {
        clear_last_result();
        auto owner = std::make_unique<Recorder>();
        OptimizeWorker* w = start_and_join(small_run(), destroyed ? owner.get() : nullptr);
        const Genome best = w->result()->genome;
        if (destroyed) owner.reset();
        ASSERT_TRUE(drained());
        ASSERT_TRUE(last_result()) << destroyed;
        EXPECT_EXACT(last_result()->genome, best);
        EXPECT_EQ(last_result()->history.size(), 3u);
        EXPECT_EQ(last_result()->context.name, "テスト機");
        EXPECT_EQ(last_result()->context.record_id, 7);
    }
    clear_last_result();
}

TEST(PilotRun, AStopEndsTheRunWithTheStopTextAndKeepsTheLastResult) {
    clear_last_result();
    auto run = small_run(500, 40);
    QPointer<OptimizeWorker> w = run.get();
    std::vector<QString> failures;
    bool completed = false;
    QObject::connect(w, &OptimizeWorker::failed, [&](const QString& e) { failures.push_back(e); });
    QObject::connect(w, &OptimizeWorker::completed, [&] { completed = true; });
    // The first flight of the initial population waits for the stop, so
    // that the stop comes before any individual is ranked.
    QObject::connect(
        w, &OptimizeWorker::evaluated, w,
        [w = w.data()](int done, int) {
            const auto deadline = std::chrono::steady_clock::now() + testing::EVENTUAL;
            while (done == 1 && !w->stop_requested() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        },
        Qt::DirectConnection);
    register_run(std::move(run));
    w->start();
    ASSERT_TRUE(pump_until([&] { return w->evaluations_done() > 0; }));
    EXPECT_EQ(running_optimization(), w);
    Recorder owner;
    w->set_owner(&owner);
    EXPECT_TRUE(stop_running_optimization(20000));
    // The end may have been routed (and the worker released) in the wait.
    ASSERT_TRUE(drained());
    EXPECT_EQ(owner.finished, 1);
    EXPECT_EQ(owner.error, "停止しました");
    EXPECT_EQ(failures, std::vector<QString>{QStringLiteral("停止しました")});
    EXPECT_FALSE(completed);
    EXPECT_FALSE(last_result());
}

// A stop after some generations ends the run with the best found so far,
// said to be stopped and unchecked at a finer step: no failure.
TEST(PilotRun, AStopAfterGenerationsKeepsTheBestSoFarAsAStoppedResult) {
    clear_last_result();
    auto run = small_run(500, 6);
    OptimizeWorker* w = run.get();
    bool failed = false, completed = false;
    QObject::connect(w, &OptimizeWorker::failed, [&] { failed = true; });
    QObject::connect(w, &OptimizeWorker::completed, [&] { completed = true; });
    // Asked on the run's own thread as the second generation begins.
    QObject::connect(
        w, &OptimizeWorker::advanced, w, [w](int done, int, double) { if (done == 2) w->request_stop(); },
        Qt::DirectConnection);
    Recorder owner;
    start_and_join(std::move(run), &owner);
    ASSERT_TRUE(w->result());
    EXPECT_FALSE(w->error());
    const RunResult result = *w->result();
    ASSERT_TRUE(result.stopped_after);
    // Noticed in the second generation's flights: one generation done, the
    // best after 0 and after 1 generations.
    EXPECT_EQ(*result.stopped_after, 1);
    ASSERT_EQ(result.history.size(), 2u);
    EXPECT_EXACT(result.history.back(), result.distance);
    EXPECT_GE(result.history[1], result.history[0]) << "the elite are kept";
    EXPECT_EQ(result.genome.size(), static_cast<size_t>(ziri6_ga::GENOME_SIZE));
    EXPECT_EQ(result.step_note, unchecked_step_text(0.05, result.distance));
    ASSERT_TRUE(drained());
    EXPECT_TRUE(completed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(owner.finished, 1);
    EXPECT_EQ(stopped_search_text(2, 500), "停止しました。第 2 / 500 世代までの最良です。");
}

TEST(PilotRun, AFailureIsReportedAsTypeAndMessage) {
    const auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec());
    auto adapter = GenomeAdapter::full21(Genome(ziri6_ga::GENOME_SIZE, 0.0));
    auto run = std::make_unique<OptimizeWorker>(condition, adapter, std::vector<double>{0.0}, std::vector<double>{1.0},
                                                GAConfig(), std::vector<Genome>{});
    Recorder owner;
    OptimizeWorker* w = start_and_join(std::move(run), &owner);
    ASSERT_TRUE(w->error());
    EXPECT_EQ(w->error()->rfind("InvalidValue: ", 0), 0u) << *w->error();
    ASSERT_TRUE(drained());
    EXPECT_EQ(owner.finished, 1);
}

}  // namespace
}  // namespace halvane::pilot_ga
