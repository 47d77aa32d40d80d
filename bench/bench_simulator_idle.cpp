// What the simulator costs while nothing but the water moves: the processor
// time of the whole process (the GUI thread, Qt's threads and the OpenGL
// driver's) over five seconds with the main window in the glider flight
// mode, first with the aircraft on the deck, then after a hands-off flight
// has landed. The counters "cpu_percent_ready" and "cpu_percent_landed" are
// those times over the five seconds in percent of one core (the goal: below
// 100 %), beside "cpu_percent_flying" for the flight between them, the rate
// the frame loop keeps while something moves.
//
// It needs an X display with OpenGL: run it as
//     tools/with-xvfb.sh build/<config>/bench/bench_simulator_idle
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "common/ui/language_manager.h"
#include "flight/ui/flight_sim_widget.h"
#include "bench_run.h"
#include "process_cpu.h"
#include "view3d/ui/view_constants.h"

// As in the drawing tests, the leak check stays out: the OpenGL driver's
// allocations cannot be told from leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using halvane::bench::process_cpu_seconds;
using halvane::bench::run_event_loop_for;

// Percent of one core over `ms` of the event loop.
double cpu_percent_over(int ms) {
    const double before = process_cpu_seconds();
    run_event_loop_for(ms);
    return (process_cpu_seconds() - before) / (ms / 1000.0) * 100.0;
}

void BM_IdleSimulator(benchmark::State& state) {
    if (halvane::bench::skipped_without_display(state)) return;
    static int argc = 1;
    static char name[] = "bench_simulator_idle";
    static char* argv[] = {name, nullptr};
    halvane::set_default_surface_format();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    halvane::LanguageManager::install(&app);
    halvane::register_application_windows();
    double ready = 0.0, flying = 0.0, landed = 0.0;
    {
        halvane::HalvaneMainWindow window;
        window.show();
        window.set_mode(halvane::AppMode::Glider);
        auto* sim = window.findChild<halvane::flight::FlightSimWidget*>();
        if (!sim) {
            state.SkipWithError("the glider mode shows no simulator");
            for (auto _ : state) {
            }
            return;
        }
        // Start-up work (showing, the scene's first frames, the mode's hint
        // leaving the status bar) is not idle time.
        run_event_loop_for(4000);
        for (auto _ : state) {
            ready = cpu_percent_over(5000);
            sim->launch();
            const double before = process_cpu_seconds();
            int waited_ms = 0;
            while (sim->model.state != halvane::flight::FlightModel::LANDED && waited_ms < 120000) {
                run_event_loop_for(100);
                waited_ms += 100;
            }
            flying = (process_cpu_seconds() - before) / (waited_ms / 1000.0) * 100.0;
            if (sim->model.state != halvane::flight::FlightModel::LANDED) {
                state.SkipWithError("the hands-off flight did not land within two minutes");
                return;
            }
            run_event_loop_for(1000);  // the landing's labels and ranking
            landed = cpu_percent_over(5000);
        }
    }
    state.counters["cpu_percent_ready"] = ready;
    state.counters["cpu_percent_flying"] = flying;
    state.counters["cpu_percent_landed"] = landed;
}
BENCHMARK(BM_IdleSimulator)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
