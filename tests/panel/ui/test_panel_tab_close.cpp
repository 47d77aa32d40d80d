// A panel-method tab closed during a run on a fine loft: the loft of such a
// model takes seconds without asking for the stop, and the close does not
// wait for it; the run is asked to stop, left to the quit guard meanwhile,
// and ends on its own after the tab has gone.
#include <QEventLoop>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "common/ui/window_utils.h"
#include "panel/ui/katz_panel_view.h"
#include "panel/ui/panel_method_view.h"
#include "panel_tab_fixtures.h"

namespace halvane::panel_ui {
namespace {

using halvane::testing::pump_until;
using tab_fixtures::View;

// Deletes the tab from an event of a running event loop, as a closing window
// goes while the application runs.
void close_from_the_event_loop(QWidget* tab) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        delete tab;
        loop.quit();
    });
    loop.exec();
}

bool held_by_quit_guard(const QThread* worker) {
    const auto& registries = shutdown_registries();
    return std::any_of(registries.begin(), registries.end(),
                       [&](WorkerCollection* c) { return c->contains(worker); });
}

template <class Tab>
void close_during_a_fine_run() {
    View view;
    auto* tab = new Tab;
    tab->set_target(view.target());
    tab->chord_points->setValue(tab->chord_points->maximum() / 2);
    tab->span_panels->setValue(tab->span_panels->maximum() / 2);
    tab->run_analysis();
    QPointer<QThread> worker = tab->worker();
    ASSERT_TRUE(worker);
    close_from_the_event_loop(tab);
    // Not waited for: the run is still there, asked to stop and guarded.
    ASSERT_TRUE(worker) << "the close waited for the run";
    // The loft hears the stop within milliseconds, and a thread that has
    // ended answers no interruption request: an ended run heard it.
    EXPECT_TRUE(worker->isInterruptionRequested() || worker->isFinished());
    EXPECT_TRUE(held_by_quit_guard(worker) || worker->isFinished());
    // It ends on its own and is let go, without touching the tab.
    EXPECT_TRUE(pump_until([&] { return worker.isNull(); }, std::chrono::minutes(5)));
}

TEST(PanelTabClose, ClosingDuringAFineRunDoesNotWaitForIt) {
    {
        SCOPED_TRACE("SUSCAP");
        close_during_a_fine_run<PanelMethodPanel>();
    }
    {
        SCOPED_TRACE("source-doublet");
        close_during_a_fine_run<KatzPanelPanel>();
    }
}

}  // namespace
}  // namespace halvane::panel_ui
