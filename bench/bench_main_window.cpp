// The main window with the application's own views and docks. The mode
// switch: a glider modelling <-> propeller modelling round trip after the
// first one, when nothing changed in between (nothing is rebuilt; the docks
// are re-aimed and re-read their lists). Start-up: built, shown and exposed
// with its first events served, against the reference of a bare Qt OpenGL
// window measured the same way in the same run (the ratio is the figure; the
// machine is shared). Memory: the resident set after visiting every mode and
// coming back, against that of the freshly shown window (the views of left
// modes let their OpenGL resources go), and the time of coming back to
// modes already visited. Run under Xvfb
// (tools/with-xvfb.sh) for a real OpenGL surface; without a display every
// case is skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QWindow>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/halvane_main.h"
#include "bench_run.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "common/data_location.h"

namespace halvane {
namespace {

void ensure_application() {
    if (QApplication::instance()) return;
    // The stores go to a folder of this run.
    static int argc = 1;
    static char name[] = "bench_main_window";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    const std::filesystem::path stores =
        std::filesystem::temp_directory_path() / ("halvane-bench-stores-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stores);
    set_store_folder(stores);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(store_folder(), ignored);
    });
}

void BM_GliderPropellerRoundTrip(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    register_application_windows();
    HalvaneMainWindow window(main_window_registry());
    window.set_mode(AppMode::GliderModel);
    window.set_mode(AppMode::Propeller);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window.set_mode(AppMode::GliderModel);
        window.set_mode(AppMode::Propeller);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_GliderPropellerRoundTrip)->Unit(benchmark::kMillisecond);

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The allocator's blocks in use (small and mapped ones).
double heap_in_use_mb(const struct mallinfo2& heap = ::mallinfo2()) {
    return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// Shows the window and serves events until it is exposed and drawn once.
void show_and_settle(QWidget& window) {
    window.show();
    for (int i = 0; i < 2000 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
}

class BareGLWindow : public QOpenGLWidget {
protected:
    void paintGL() override {}
};

// The reference: a bare OpenGL window from construction to its first frame.
void BM_BareOpenGLWindowStart(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    for (auto _ : state) {
        auto window = std::make_unique<BareGLWindow>();
        window->resize(1280, 860);
        show_and_settle(*window);
        window.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BareOpenGLWindowStart)->Unit(benchmark::kMillisecond)->Iterations(5);

// The application's main window from construction to its first frame; each
// iteration also starts the bare OpenGL window, untimed by the framework, so
// that the ratio of the two (counter "ratio_to_bare_gl") is measured side by
// side on this shared machine.
void BM_MainWindowStart(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    register_application_windows();
    double window_ms = 0.0;
    double bare_ms = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<HalvaneMainWindow>(main_window_registry());
        show_and_settle(*window);
        window_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        window.reset();
        QCoreApplication::processEvents();

        state.PauseTiming();
        clock.restart();
        auto bare = std::make_unique<BareGLWindow>();
        bare->resize(1280, 860);
        show_and_settle(*bare);
        bare_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        bare.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = window_ms / n;
    state.counters["bare_gl_ms"] = bare_ms / n;
    state.counters["ratio_to_bare_gl"] = bare_ms > 0.0 ? window_ms / bare_ms : 0.0;
}
BENCHMARK(BM_MainWindowStart)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the main window builds before it shows, one piece at a time: each of
// the views and pages of the other modes from its registered factory, shown
// and served like the whole window (the piece's share of BM_MainWindowStart).
void BM_MainWindowPiece(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    register_application_windows();
    const MainWindowRegistry& registry = main_window_registry();
    for (auto _ : state) {
        QWidget host;
        host.resize(1280, 860);
        switch (state.range(0)) {
            case 0: registry.aircraft_view(aircraft::AircraftKind::Glider, &host); break;
            case 1: registry.aircraft_view(aircraft::AircraftKind::Hpa, &host); break;
            case 2: registry.flight_view(&host); break;
            case 3: registry.airfoil_page(&host); break;
            case 4: registry.aircraft_dock(&host); break;
            case 5: registry.propeller_dock(&host); break;
            case 6: registry.flight_record_dock(&host); break;
            default: break;
        }
        show_and_settle(host);
    }
    static const char* const NAMES[] = {"glider view",   "human-powered view", "simulator",         "airfoil page",
                                        "aircraft dock", "propeller dock",     "flight-record dock"};
    state.SetLabel(NAMES[state.range(0)]);
}
BENCHMARK(BM_MainWindowPiece)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every mode visited once and back to the propeller: the resident set then
// against the one of the freshly shown window. The counters also give the
// resident set after each mode of the visit ("rss_<mode>_MB", what a mode
// adds while shown and keeps once left), the heap's share at the start
// ("heap_in_use_start_MB") and at the end ("heap_in_use_MB": allocated
// blocks, "heap_free_MB": freed but kept by the allocator, trimmed pages
// counted without being resident), and the time of a second visit of every
// mode against the first ("reentry_ratio": what was released when a mode was
// left is rebuilt on the return).
void BM_MainWindowModesMemory(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    register_application_windows();
    constexpr AppMode VISIT[] = {AppMode::Airfoil, AppMode::GliderModel, AppMode::HpaModel, AppMode::Glider,
                                 AppMode::Hpa,     AppMode::Walk,        AppMode::Propeller};
    double start = 0.0;
    double heap_start = 0.0;
    double after = 0.0;
    double first_ms = 0.0;
    double again_ms = 0.0;
    for (auto _ : state) {
        auto window = std::make_unique<HalvaneMainWindow>(main_window_registry());
        show_and_settle(*window);
        // What earlier cases of this run freed is not the window's.
        ::malloc_trim(0);
        start = resident_mb();
        heap_start = heap_in_use_mb();
        QElapsedTimer clock;
        clock.start();
        for (AppMode mode : VISIT) {
            window->set_mode(mode);
            QCoreApplication::processEvents();
            state.counters["rss_" + std::string(mode_key(mode)) + "_MB"] = resident_mb();
        }
        first_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        after = resident_mb();
        const struct mallinfo2 heap = ::mallinfo2();
        state.counters["heap_in_use_MB"] = heap_in_use_mb(heap);
        state.counters["heap_free_MB"] = static_cast<double>(heap.fordblks) / (1024.0 * 1024.0);
        state.PauseTiming();
        clock.restart();
        for (AppMode mode : VISIT) {
            window->set_mode(mode);
            QCoreApplication::processEvents();
        }
        again_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rss_start_MB"] = start;
    state.counters["heap_in_use_start_MB"] = heap_start;
    state.counters["rss_after_modes_MB"] = after;
    state.counters["rss_ratio"] = start > 0.0 ? after / start : 0.0;
    state.counters["first_visit_ms"] = first_ms;
    state.counters["reentry_ms"] = again_ms;
    state.counters["reentry_ratio"] = first_ms > 0.0 ? again_ms / first_ms : 0.0;
}
BENCHMARK(BM_MainWindowModesMemory)->Unit(benchmark::kMillisecond)->Iterations(1);


}  // namespace
}  // namespace halvane
