// What the simulator costs while nothing but the water moves: the processor
// time of the whole process (the GUI thread, Qt's threads and the OpenGL
// driver's) over five seconds with the main window in the glider flight
// mode, first with the aircraft on the deck, then after a hands-off flight
// has landed. The counters "cpu_percent_ready" and "cpu_percent_landed" are
// those times over the five seconds in percent of one core (the goal: below
// 100 %), beside "cpu_percent_flying" for the flight between them, the rate
// the frame loop keeps while something moves. As the reference measured in
// the same run, "bare_paced_cpu_percent" is a bare Qt OpenGL window of the
// main window's size that only clears itself, at the pace the simulator
// keeps while only the water moves, over the same time: what presenting
// those frames costs here whatever they show ("bare_cpu_percent": the same
// window left alone). "fps_ready" is the frame rate the heads-up display
// gives on the deck.
//
// It needs an X display with OpenGL: run it as
//     tools/with-xvfb.sh build/<config>/bench/bench_simulator_idle
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTimer>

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

constexpr int IDLE_MS = 5000;

// Percent of one core over `ms` of the event loop.
double cpu_percent_over(int ms) {
    const double before = process_cpu_seconds();
    run_event_loop_for(ms);
    return (process_cpu_seconds() - before) / (ms / 1000.0) * 100.0;
}

// An OpenGL window that draws nothing but its clear colour.
class BareView : public QOpenGLWidget {
protected:
    void paintGL() override {
        QOpenGLFunctions* f = context()->functions();
        f->glClearColor(0.47f, 0.67f, 0.86f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

struct BareCost {
    double idle = 0.0;
    double paced = 0.0;
};

// The bare window of `size` left alone, then asked for a frame every
// `interval_ms`, each over `ms`.
BareCost bare_cost(const QSize& size, int interval_ms, int ms) {
    BareView view;
    view.resize(size);
    view.show();
    run_event_loop_for(1000);
    BareCost cost;
    cost.idle = cpu_percent_over(ms);
    QTimer frames;
    frames.setInterval(interval_ms);
    QObject::connect(&frames, &QTimer::timeout, &view, [&view] { view.update(); });
    frames.start();
    run_event_loop_for(2 * interval_ms);
    cost.paced = cpu_percent_over(ms);
    return cost;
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
    double ready = 0.0, flying = 0.0, landed = 0.0, fps_ready = 0.0;
    BareCost bare;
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
            ready = cpu_percent_over(IDLE_MS);
            fps_ready = sim->fps;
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
            landed = cpu_percent_over(IDLE_MS);
        }
        const QSize size = window.size();
        const int idle_interval_ms = sim->frame_interval_ms();
        window.hide();
        bare = bare_cost(size, idle_interval_ms, halvane::bench::smoke_or(1000, IDLE_MS));
    }
    state.counters["cpu_percent_ready"] = ready;
    state.counters["cpu_percent_flying"] = flying;
    state.counters["cpu_percent_landed"] = landed;
    state.counters["fps_ready"] = fps_ready;
    state.counters["bare_cpu_percent"] = bare.idle;
    state.counters["bare_paced_cpu_percent"] = bare.paced;
}
BENCHMARK(BM_IdleSimulator)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
