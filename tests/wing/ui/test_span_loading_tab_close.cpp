// A span-loading tab closed while its run goes on: the close does not wait
// for a solver that never asks for the stop, the run is asked to stop, ends
// on its own after the tab is gone and is left to the quit guard meanwhile.
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/ui/window_utils.h"
#include "support/ui/event_wait.h"
#include "wing/ui/span_loading_host.h"
#include "wing/ui/span_loading_method_kit.h"

namespace halvane::wing {
namespace {

using halvane::testing::pump_until;
using span_loading_host::target_of;

// What the job and the test tell each other across the worker thread.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    bool ended = false;
    bool stop_seen = false;  // the stop request, read once the job ends

    void set(bool Gate::*flag) {
        {
            std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
    bool wait_for(bool Gate::*flag) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, testing::EVENTUAL, [&] { return this->*flag; });
    }
    bool read(bool Gate::*flag) {
        std::lock_guard lock(mutex);
        return this->*flag;
    }
};

// A method whose solve never asks for the stop: it holds until the test
// releases it (or a safety limit passes, so that a faulty close returns).
class HeldMethod : public BasicMethod {
public:
    explicit HeldMethod(std::shared_ptr<Gate> gate)
        : BasicMethod(held_texts(), {}), gate_(std::move(gate)) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        return add_row(form, "胴体迎角:", double_box(3.0, -20.0, 30.0, QString(), 1, 0.5));
    }
    SpanLoadingJob prepare(aircraft::AircraftSpec) const override {
        return [gate = gate_]() -> OutcomePtr {
            gate->set(&Gate::started);
            gate->wait_for(&Gate::released);
            {
                std::lock_guard lock(gate->mutex);
                gate->stop_seen = SpanLoadingWorker::stop_requested();
            }
            auto outcome = std::make_shared<SpanLoadingOutcome>();
            outcome->summary = "done";
            gate->set(&Gate::ended);
            return outcome;
        };
    }

private:
    static SpanLoadingTexts held_texts() {
        SpanLoadingTexts t;
        t.caption = t.description = "held";
        t.failure_box = false;
        return t;
    }
    std::shared_ptr<Gate> gate_;
};

bool held_by_quit_guard(const QThread* worker) {
    const auto& registries = shutdown_registries();
    return shutdown_guard_installed() && std::any_of(registries.begin(), registries.end(), [&](WorkerCollection* c) {
               return c->contains(worker);
           });
}

// Deletes the tab from an event of a running event loop, as a closing window
// goes while the application runs.
void close_from_the_event_loop(SpanLoadingTab* tab) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        delete tab;
        loop.quit();
    });
    loop.exec();
}

TEST(SpanLoadingTabClose, ClosingDuringARunLeavesTheWorkerToEndOnItsOwn) {
    auto gate = std::make_shared<Gate>();
    auto* tab = new SpanLoadingTab(std::make_unique<HeldMethod>(gate));
    tab->set_target(target_of(aircraft::glider_airframe()));
    tab->run_analysis();
    ASSERT_TRUE(tab->running());
    QPointer<QThread> worker = tab->worker();
    ASSERT_TRUE(gate->wait_for(&Gate::started));

    close_from_the_event_loop(tab);  // the window closes while the solve goes on
    // The close came back while the job was still held, not after it.
    EXPECT_FALSE(gate->read(&Gate::ended));
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->isInterruptionRequested());
    EXPECT_TRUE(held_by_quit_guard(worker)) << "a quit must still wait for the run";

    gate->set(&Gate::released);
    // The run ends after its tab: its result goes nowhere and its thread is
    // let go, without touching the tab.
    EXPECT_TRUE(pump_until([&] { return worker.isNull(); }));
    EXPECT_TRUE(gate->read(&Gate::ended));
    EXPECT_TRUE(gate->read(&Gate::stop_seen));
}

// Once the application has quit no event loop runs to let a handed-over
// worker go: the tab then waits for its run, which ends before the tab has
// gone, rather than leave a thread running past the application.
TEST(SpanLoadingTabClose, AfterTheQuitATabWaitsForItsRun) {
    auto gate = std::make_shared<Gate>();
    auto* tab = new SpanLoadingTab(std::make_unique<HeldMethod>(gate));
    tab->set_target(target_of(aircraft::glider_airframe()));
    tab->run_analysis();
    QPointer<QThread> worker = tab->worker();
    ASSERT_TRUE(gate->wait_for(&Gate::started));
    QThread* const running = worker.data();  // alive until its job has ended
    std::thread release([&] {
        // Lets the job go once the stop has been asked, the tab's close
        // under way.
        while (!running->isInterruptionRequested()) std::this_thread::yield();
        gate->set(&Gate::released);
    });
    delete tab;  // no event loop runs, as after the main window's quit
    release.join();
    EXPECT_TRUE(gate->read(&Gate::ended));
    EXPECT_TRUE(worker.isNull()) << "deleted with its tab, its thread over";
}

}  // namespace
}  // namespace halvane::wing
