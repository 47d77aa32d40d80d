// The pilot search from the window's side: the longest stall of the GUI
// thread's event loop while a run with 8 worker processes sends its
// notifications (goal below 50 ms), and the time from the stop request to the
// owner's run_finished. Also the window's reference flight, which it flies on
// the GUI thread before a start: the default and the longest condition.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "aircraft/aircraft_spec.h"
#include "app/worker_pool.h"
#include "flight/glider_spec.h"
#include "offscreen_app.h"
#include "optimisation/ui/pilot_run.h"

namespace halvane::pilot_ga {
namespace {

using Clock = std::chrono::steady_clock;

class Finish : public QObject, public RunOwner {
public:
    bool finished = false;
    void run_progress(OptimizeWorker*, int, int, double) override {}
    void run_evaluated(OptimizeWorker*, int, int) override {}
    void run_finished(OptimizeWorker*) override { finished = true; }
    QObject* owner_object() override { return this; }
};

void BM_PilotRunEventLoop(benchmark::State& state) {
    bench::offscreen_app();
    const QString program =
        QString::fromStdString((std::filesystem::path(HALVANE_BINARY_DIR) / "bin/halvane").string());
    set_pool_factory([program](int processes, const std::string& initializer, const Json& input) {
        return std::unique_ptr<JobPool>(std::make_unique<worker::WorkerPool>(processes, initializer, input, program));
    });
    const auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec());
    const auto adapter = GenomeAdapter::full21(Genome(ziri6_ga::GENOME_SIZE, 0.0));
    const auto [lower, upper] = ziri6_ga::source_bounds(condition.time_max_s, adapter);
    double worst_stall_ms = 0.0, stop_ms = 0.0;
    for (auto _ : state) {
        auto run = std::make_unique<OptimizeWorker>(condition, adapter, lower, upper, GAConfig({.workers = 8}),
                                                    std::vector<Genome>{});
        OptimizeWorker* w = run.get();
        Finish owner;
        register_run(std::move(run));
        w->set_owner(&owner);
        w->start();
        auto last = Clock::now();
        while (w->evaluations_done() < 400) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto now = Clock::now();
            worst_stall_ms = std::max(worst_stall_ms, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        const auto stop = Clock::now();
        w->requestInterruption();
        while (!owner.finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stop_ms = std::chrono::duration<double, std::milli>(Clock::now() - stop).count();
        while (pending_run()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    set_pool_factory({});
    state.counters["worst_stall_ms"] = worst_stall_ms;
    state.counters["stop_to_finished_ms"] = stop_ms;
}
BENCHMARK(BM_PilotRunEventLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PilotBaselineFlight(benchmark::State& state) {
    const double time_max = static_cast<double>(state.range(0));
    const double dt = static_cast<double>(state.range(1)) / 1000.0;
    const auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec(),
                                                          {.time_max_s = time_max, .dt = dt});
    // The all-zero genome, as the window flies it.
    Genome genome(ziri6_ga::GENOME_SIZE, 0.0);
    for (auto _ : state) benchmark::DoNotOptimize(ziri6_ga::fly_genome(condition, genome).distance_m);
}
BENCHMARK(BM_PilotBaselineFlight)->Args({60, 20})->Args({300, 5})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane::pilot_ga
