// The windows whose run goes on without them when they close (the
// lifting-line comparison and the nonlinear glide): closed, by Escape or by
// the title bar, or destroyed while the run goes, the run ends on its own,
// its worker is let go, and nothing of the run reaches the window, not even
// a result it sent just before the close and still on its way.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "support/test_support.h"
#include "support/ui/glide_run_outcome.h"
#include "support/ui/event_wait.h"
#include "support/ui/lifting_line_sweep_dialog_access.h"
#include "support/ui/scripted_prompts.h"
#include "wing/lifting_line_sweep.h"
#include "wing/ui/lifting_line_sweep_dialog.h"

namespace halvane {
namespace {

using optimisation::ui::GlideRunWorker;
using optimisation::ui::Nonlinear3DOFDialog;
using Sweep = wing::LiftingLineSweepDialogTestAccess;

// The steps a slow stand-in run waits for: `result` before it sends its
// result, `end` after it, its thread running on meanwhile. `sent` is kept
// once the result is on its way to the window.
struct Gates {
    std::promise<void> result_may_go, end_may_go, result_sent;
    std::shared_future<void> result = result_may_go.get_future().share();
    std::shared_future<void> end = end_may_go.get_future().share();
    std::future<void> sent = result_sent.get_future();
    bool result_opened = false, end_opened = false;

    void open_all() {
        if (!result_opened) result_may_go.set_value();
        result_opened = true;
        if (!end_opened) end_may_go.set_value();
        end_opened = true;
    }
    void open_result() {
        result_may_go.set_value();
        result_opened = true;
    }
};

struct Window {
    const char* name;
    std::function<std::unique_ptr<QDialog>(halvane::testing::ScriptedPrompts&)> open;
    // Starts the slow run; the worker it runs on.
    std::function<QThread*(QDialog&, const std::shared_ptr<Gates>&)> start;
    // Whether the window shows a result.
    std::function<bool(const QDialog&)> shows_result;
};

std::vector<Window> windows(const aircraft::AircraftSpec& airframe, const std::filesystem::path& store) {
    return {
        {"lifting-line comparison",
         [&airframe](halvane::testing::ScriptedPrompts& prompts) -> std::unique_ptr<QDialog> {
             return std::make_unique<wing::LiftingLineSweepDialog>(airframe, nullptr, &prompts);
         },
         [](QDialog& window, const std::shared_ptr<Gates>& gates) -> QThread* {
             auto& d = static_cast<wing::LiftingLineSweepDialog&>(window);
             std::shared_future<void> result = gates->result;
             Sweep::set_runner(d, [result](const aircraft::AircraftSpec&, const wing::SweepSettings& s,
                                           const wing::SweepProgress& progress, const wing::SweepCancelled&) {
                 result.wait();
                 progress(1, 1, "done");
                 wing::SweepResult r;
                 for (const std::string& key : *s.keys) {
                     wing::MethodResult m;
                     m.key = m.label = key;
                     m.error = "InvalidValue: stand-in";
                     r.methods.push_back(m);
                 }
                 return r;
             });
             Sweep::start(d);
             wing::SweepWorker* worker = Sweep::worker(d);
             if (!worker) return nullptr;
             // Runs on the worker's thread after the window's own (queued)
             // reception of the result.
             QObject::connect(
                 worker, &wing::SweepWorker::completed, worker,
                 [gates] {
                     gates->result_sent.set_value();
                     gates->end.wait();
                 },
                 Qt::DirectConnection);
             return worker;
         },
         [](const QDialog& window) { return Sweep::sweep(static_cast<const wing::LiftingLineSweepDialog&>(window)) != nullptr; }},
        {"nonlinear glide",
         [&airframe, store](halvane::testing::ScriptedPrompts& prompts) -> std::unique_ptr<QDialog> {
             auto d = std::make_unique<Nonlinear3DOFDialog>(airframe, flight::glider_spec(), "glider", nullptr, store);
             d->prompts = &prompts;
             return d;
         },
         [](QDialog& window, const std::shared_ptr<Gates>& gates) -> QThread* {
             auto& d = static_cast<Nonlinear3DOFDialog&>(window);
             d.worker_body = [gates](GlideRunWorker& w) {
                 gates->result.wait();
                 emit w.completed(halvane::testing::two_sample_glide(w));
                 gates->result_sent.set_value();
                 gates->end.wait();
             };
             d.run_button->click();
             return d.worker.data();
         },
         [](const QDialog& window) {
             const auto& d = static_cast<const Nonlinear3DOFDialog&>(window);
             return d.result.has_value() || d.save_button->isEnabled();
         }},
    };
}

// How the window goes while its run goes on.
enum class Close { Escape, TitleBar, Destroyed };

TEST(ClosingMidRun, TheRunEndsAloneAndNothingOfItReachesTheWindow) {
    halvane::testing::TempDir dir;
    const aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    const std::pair<const char*, Close> closes[] = {
        {"Escape", Close::Escape}, {"title bar", Close::TitleBar}, {"destroyed", Close::Destroyed}};
    for (const Window& window : windows(airframe, dir / "autocalc.db")) {
        for (const auto& [close_name, close] : closes) {
            // The result still to come at the close, or already on its way.
            for (const bool result_sent : {false, true}) {
                SCOPED_TRACE(std::string(window.name) + " / " + close_name + (result_sent ? " / result sent" : ""));
                halvane::testing::ScriptedPrompts prompts;
                // Held by the run too: a failed check leaves it waiting, and
                // the gates open as the case's scope goes.
                const auto gates = std::make_shared<Gates>();
                const struct Opener {
                    std::shared_ptr<Gates> gates;
                    ~Opener() { gates->open_all(); }
                } opener{gates};
                std::unique_ptr<QDialog> d = window.open(prompts);
                d->show();
                const QPointer<QThread> worker = window.start(*d, gates);
                ASSERT_TRUE(worker);
                ASSERT_TRUE(worker->isRunning());
                if (result_sent) {
                    gates->open_result();
                    gates->sent.wait();  // no events served: the result waits in the window's queue
                }
                switch (close) {
                    case Close::Escape: d->reject(); break;
                    case Close::TitleBar: d->close(); break;
                    case Close::Destroyed: d.reset(); break;
                }
                if (d) {
                    EXPECT_TRUE(d->isHidden());
                }
                gates->open_all();
                EXPECT_TRUE(halvane::testing::eventually([&] { return worker.isNull(); }));
                halvane::testing::settle();
                if (d) {
                    EXPECT_FALSE(window.shows_result(*d));
                }
                EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("; ").toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace halvane
