// The automatic calculation window end to end with the real XFOIL: the
// window's default settings on a temporary catalogue of three 12 % NACA
// sections, from the press of the start button to the ranking, the
// evaluations flown in the application's worker processes.
// "xfoil_share" is the XFOIL preparation's part of the first search's wall
// time; "gui_stall_ms" the longest the GUI thread did not serve its events
// during either search (goal under 50 ms; "press_ms" is the start button's
// own part). The repeat search finds every polar stored by the first
// ("repeat_xfoil_s" is its preparation): "repeat_rel_diff" is its time
// relative to the first's, less 1 (goal at most -0.95, that is at most 5 %
// of the first's time).
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include "offscreen_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/xfoil_interface.h"
#include "app/worker_pool.h"
#include "support/test_support.h"
#include "support/ui/autocalc_window_access.h"
#include "support/ui/scripted_prompts.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace halvane::optimisation::ui {
namespace {

using Clock = std::chrono::steady_clock;
using Access = AutoSearchDialogTestAccess;

constexpr int HEARTBEAT_MS = 5;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one search from the start button to its end took.
struct SearchTiming {
    double total_s = 0.0;
    double preparation_s = 0.0;  // until the polar library was shown
    double stall_ms = 0.0;       // longest time the GUI thread served no event
    double press_ms = 0.0;       // the start button's own handler
    bool failed = false;
};

// Presses the start button and serves the events until the search and its
// clean-up have ended. A heartbeat timer on the GUI thread measures the
// longest gap between its ticks beyond its own interval.
SearchTiming run_search(AutoSearchDialog& dialog) {
    SearchTiming timing;
    const auto start = Clock::now();
    bool prepared = false;
    const auto watch = QObject::connect(dialog.log, &QPlainTextEdit::textChanged, &dialog, [&] {
        if (!prepared && dialog.log->toPlainText().contains(QStringLiteral("XFOIL事前解析 完了"))) {
            prepared = true;
            timing.preparation_s = seconds_since(start);
        }
    });
    dialog.run_button->click();
    timing.press_ms = seconds_since(start) * 1000.0;
    timing.stall_ms = timing.press_ms;

    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since_tick;
    since_tick.start();
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const double gap_ms = static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - HEARTBEAT_MS;
        timing.stall_ms = std::max(timing.stall_ms, gap_ms);
        since_tick.restart();
        if (!Access::worker(dialog) && active_searches().empty()) loop.quit();
    });
    heartbeat.start(HEARTBEAT_MS);
    loop.exec();
    timing.total_s = seconds_since(start);
    QObject::disconnect(watch);
    timing.failed = !prepared || dialog.log->toPlainText().contains(QStringLiteral("✗ "));
    return timing;
}

void BM_AutoSearchWindow_Defaults(benchmark::State& state) {
    halvane::bench::offscreen_app();
    if (!xfoil::find_xfoil_exe()) {
        halvane::bench::skip(state, "xfoil is not installed");
        return;
    }
    const QString program =
        QString::fromStdString((std::filesystem::path(HALVANE_BINARY_DIR) / "bin/halvane").string());
    halvane::testing::TempDir dir;
    AutocalcEngine& engine = autocalc_engine();
    engine = AutocalcEngine::standard();
    engine.db_path = dir / "autocalc.db";
    engine.pool_factory = [program](int processes, const std::string& initializer,
                                    const Json& input) -> std::unique_ptr<JobPool> {
        return std::make_unique<worker::WorkerPool>(processes, initializer, input, program);
    };

    SearchTiming first, repeat;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh catalogue each time: the first search runs every XFOIL case.
        halvane::testing::ScopedCatalogue catalogue;
        catalogue.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
        catalogue.add_airfoil("NACA 2412", halvane::testing::naca4(2, 4, 12));
        catalogue.add_airfoil("NACA 4412", halvane::testing::naca4(4, 4, 12));
        halvane::testing::ScriptedPrompts prompts;
        AutoSearchDialog dialog;
        dialog.prompts = &prompts;
        dialog.show();
        // The window's first painting is not part of a search.
        QApplication::processEvents();
        state.ResumeTiming();

        first = run_search(dialog);
        // The repeat starts over the first search's ranking, not stored: it
        // is dropped when the window asks.
        prompts.answers.push_back(QMessageBox::No);
        if (!first.failed) repeat = run_search(dialog);
        if (first.failed || repeat.failed) {
            state.SkipWithError("the search failed (is Xvfb installed?)");
            break;
        }
    }
    engine = AutocalcEngine::standard();
    if (first.total_s <= 0.0 || repeat.total_s <= 0.0) return;
    state.counters["first_s"] = first.total_s;
    state.counters["xfoil_share"] = first.preparation_s / first.total_s;
    state.counters["gui_stall_ms"] = std::max(first.stall_ms, repeat.stall_ms);
    state.counters["repeat_s"] = repeat.total_s;
    state.counters["repeat_xfoil_s"] = repeat.preparation_s;
    state.counters["press_ms"] = std::max(first.press_ms, repeat.press_ms);
    state.counters["repeat_rel_diff"] = repeat.total_s / first.total_s - 1.0;
}
BENCHMARK(BM_AutoSearchWindow_Defaults)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace halvane::optimisation::ui
