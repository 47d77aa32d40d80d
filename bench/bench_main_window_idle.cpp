// What an idle main window costs: the processor time of the whole process
// (the GUI thread, Qt's threads and the OpenGL driver's) while the window
// sits in one mode, untouched, for five seconds. BM_IdleMainWindow: the
// propeller mode with the spin off, its counter "cpu_percent_of_one_core"
// that time over the five seconds (the goal: below 2 %). BM_IdleMode/<mode>:
// every mode in turn (the simulator's water moving in the flight modes is
// bench_simulator_idle's), with "paints_per_s", the paint events that the
// window's widgets received per second, and, as the reference measured in the
// same run, "bare_cpu_percent" of a bare Qt OpenGL window of the same size
// over the same time.
//
// It needs an X display with OpenGL: run it as
//     tools/with-xvfb.sh build/<config>/bench/bench_main_window_idle
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <QApplication>
#include <QOpenGLWidget>

#include <map>
#include <string>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "common/ui/language_manager.h"
#include "process_cpu.h"
#include "view3d/ui/view_constants.h"

namespace {

using halvane::bench::process_cpu_seconds;
using halvane::bench::run_event_loop_for;

constexpr int IDLE_MS = 5000;

// The one application of the program, made on first use and never destroyed.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_main_window_idle";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = [] {
        halvane::set_default_surface_format();
        auto* made = new QApplication(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        halvane::LanguageManager::install(made);
        halvane::register_application_windows();
        return made;
    }();
    return *app;
}

// Percent of one core over `ms` of the event loop.
double cpu_percent_over(int ms) {
    const double before = process_cpu_seconds();
    run_event_loop_for(ms);
    return (process_cpu_seconds() - before) / (ms / 1000.0) * 100.0;
}

// Counts the paint events of every widget while it lives.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++total;
            ++by_class[watched->metaObject()->className()];
        }
        return false;
    }
    long total = 0;
    std::map<std::string, long> by_class;
};

void BM_IdleMainWindow(benchmark::State& state) {
    if (halvane::bench::skipped_without_display(state)) return;
    application();
    double percent = 0.0;
    {
        halvane::HalvaneMainWindow window;
        window.show();
        // Start-up work (showing, first frames, fitting the window, the mode's
        // hint leaving the status bar after 3 s) is not idle time.
        run_event_loop_for(4000);
        for (auto _ : state) percent = cpu_percent_over(IDLE_MS);
    }
    state.counters["cpu_percent_of_one_core"] = percent;
}
BENCHMARK(BM_IdleMainWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleMode(benchmark::State& state) {
    if (halvane::bench::skipped_without_display(state)) return;
    application();
    const auto mode = halvane::ALL_MODES[static_cast<size_t>(state.range(0))];
    state.SetLabel(std::string(halvane::mode_key(mode)));
    double percent = 0.0, bare = 0.0, paints = 0.0;
    {
        halvane::HalvaneMainWindow window;
        window.show();
        window.set_mode(mode);
        // Showing, building the mode's view, first frames and the mode's hint
        // leaving the status bar are not idle time.
        run_event_loop_for(halvane::bench::smoke_or(500, 4000));
        for (auto _ : state) {
            PaintCounter counter;
            percent = cpu_percent_over(halvane::bench::smoke_or(200, IDLE_MS));
            paints = counter.total / (halvane::bench::smoke_or(200, IDLE_MS) / 1000.0);
            for (const auto& [name, count] : counter.by_class) {
                if (count > 1) state.counters["paints_" + name] = static_cast<double>(count);
            }
        }
        const QSize size = window.size();
        window.hide();
        QOpenGLWidget reference;
        reference.resize(size);
        reference.show();
        run_event_loop_for(halvane::bench::smoke_or(100, 1000));
        bare = cpu_percent_over(halvane::bench::smoke_or(200, IDLE_MS));
    }
    state.counters["cpu_percent_of_one_core"] = percent;
    state.counters["paints_per_s"] = paints;
    state.counters["bare_cpu_percent"] = bare;
}
BENCHMARK(BM_IdleMode)
    ->DenseRange(0, static_cast<int>(halvane::ALL_MODES.size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
