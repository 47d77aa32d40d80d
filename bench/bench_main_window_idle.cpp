// What an idle main window costs: the processor time of the whole process
// (the GUI thread, Qt's threads and the OpenGL driver's) while the window
// sits in the propeller mode, the spin off, for five seconds. The counter
// "cpu_percent_of_one_core" is that time over the five seconds; the goal is
// below 2 %.
//
// It needs an X display with OpenGL: run it as
//     tools/with-xvfb.sh build/<config>/bench/bench_main_window_idle
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <QApplication>

#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "common/ui/language_manager.h"
#include "process_cpu.h"
#include "view3d/ui/view_constants.h"

namespace {

using halvane::bench::process_cpu_seconds;
using halvane::bench::run_event_loop_for;

void BM_IdleMainWindow(benchmark::State& state) {
    if (halvane::bench::skipped_without_display(state)) return;
    static int argc = 1;
    static char name[] = "bench_main_window_idle";
    static char* argv[] = {name, nullptr};
    halvane::set_default_surface_format();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    halvane::LanguageManager::install(&app);
    halvane::register_application_windows();
    double percent = 0.0;
    {
        halvane::HalvaneMainWindow window;
        window.show();
        // Start-up work (showing, first frames, fitting the window, the mode's
        // hint leaving the status bar after 3 s) is not idle time.
        run_event_loop_for(4000);
        for (auto _ : state) {
            const double cpu_before = process_cpu_seconds();
            run_event_loop_for(5000);
            percent = (process_cpu_seconds() - cpu_before) / 5.0 * 100.0;
        }
    }
    state.counters["cpu_percent_of_one_core"] = percent;
}
BENCHMARK(BM_IdleMainWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
