// Quitting during a pilot search flown in the application's worker
// processes: the main window's close sees the run through the shared job
// registry, the stop ends it within seconds, and no worker process is left.
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <chrono>

#include "aircraft/aircraft_spec.h"
#include "airfoil/airfoil_test_support.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "app/worker_pool.h"
#include "common/ui/job_guard.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_run.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/event_wait.h"

namespace halvane::pilot_ga {
namespace {

using testing::child_processes;
using testing::children_since;
using testing::describe;
using testing::running_children;

TEST(PilotQuit, TheMenuEntryHasItsWindow) {
    register_application_windows();
    EXPECT_TRUE(main_window_registry().has_window(window_keys::ZIRI6_GA));
}

TEST(PilotQuit, AParallelRunStopsWithinSecondsAndLeavesNoWorkerProcess) {
    testing::use_temp_tree_icon_dir();
    const auto before = child_processes();
    testing::Prompted<HalvaneMainWindow> window{MainWindowRegistry{}};
    set_pool_factory([](int processes, const std::string& initializer, const Json& input) {
        return std::unique_ptr<JobPool>(
            std::make_unique<worker::WorkerPool>(processes, initializer, input, QStringLiteral(HALVANE_EXECUTABLE)));
    });
    const auto condition = FlightCondition::from_airframe(aircraft::glider_airframe(), flight::glider_spec());
    auto adapter = GenomeAdapter::full21(Genome(ziri6_ga::GENOME_SIZE, 0.0));
    auto [lower, upper] = ziri6_ga::source_bounds(condition.time_max_s, adapter);
    auto run = std::make_unique<OptimizeWorker>(condition, adapter, lower, upper, GAConfig({.workers = 4}),
                                                std::vector<Genome>{});
    QPointer<OptimizeWorker> w = run.get();
    QString ended;  // set on the run's thread before it ends
    QObject::connect(w, &OptimizeWorker::failed, [&](const QString& error) { ended = error; });
    register_run(std::move(run));
    w->start();
    ASSERT_TRUE(testing::pump_until([&] { return w->evaluations_done() >= 8; }));
    EXPECT_GE(running_children().size(), 4u) << describe(child_processes());

    // The main window's quit: asked, answered Yes, the run stopped.
    EXPECT_EQ(halvane::running_optimization(), w);
    window.yes_no_answers = {QMessageBox::Yes};
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);
    EXPECT_TRUE(event.isAccepted());
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].text, QStringLiteral("GA最適化(滑空距離最大化)が実行中です。停止して終了しますか?"));
    // The worker may already be released once its end has been routed. Its
    // thread has ended only after its pool's shut-down returned, and that
    // waits for every process the pool started: none is left, not even one
    // ended but not waited for.
    EXPECT_TRUE(!w || w->isFinished()) << "the close did not end the run";
    EXPECT_EQ(ended, QStringLiteral("停止しました"));
    EXPECT_EQ(describe(children_since(before)), "");
    EXPECT_TRUE(testing::pump_until([] { return pending_run() == nullptr; }));
    EXPECT_EQ(halvane::running_optimization(), nullptr);
    set_pool_factory({});
}

}  // namespace
}  // namespace halvane::pilot_ga
