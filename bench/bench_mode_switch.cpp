// What a change of mode holds the GUI thread for, until the new mode is on
// screen: from set_mode to the end of the composition that shows its view
// (an OpenGL view's frameSwapped, another page's first paint and the flush
// after it). BM_ModeSwitch/<from>/<to>: a switch between two modes both
// visited before (their views and docks built). BM_SimulatorFirstEntry: the
// first glider-flight mode of a window that has shown only the propeller
// mode (the simulator view and the flight-record dock built, the scene's first
// frame drawn). BM_AirfoilFirstEntry: the first airfoil-analysis mode of such
// a window (the catalogue page built in its place and painted). Each
// iteration also shows a bare Qt OpenGL window of the window's size up to its
// first frame, untimed by the framework: the counter "ratio_to_bare_gl" is
// the switch's time over that reference measured beside it ("switch_ms",
// "bare_gl_ms" the absolute times; the machine is shared). Run under Xvfb
// (tools/with-xvfb.sh); without a display every case is skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QPointer>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "bench_run.h"
#include "common/data_location.h"
#include "common/ui/language_manager.h"
#include "view3d/ui/view_constants.h"

// As in the drawing tests, the leak check stays out: the OpenGL driver's
// allocations cannot be told from leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace halvane {
namespace {

constexpr qint64 WAIT_LIMIT_MS = 20000;

void ensure_application() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_mode_switch";
    static char* argv[] = {name, nullptr};
    set_default_surface_format();
    auto* app = new QApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    LanguageManager::install(app);
    register_application_windows();
    // The stores go to a folder of this run.
    const std::filesystem::path stores =
        std::filesystem::temp_directory_path() / ("halvane-bench-switch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stores);
    set_store_folder(stores);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(store_folder(), ignored);
    });
}

// Notes the first paint of `page` or a widget inside it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* page) : page_(page) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && page_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (widget == page_ || page_->isAncestorOf(widget))) painted = true;
        }
        return false;
    }
    bool painted = false;

private:
    QPointer<QWidget> page_;
};

// Serves events until `view` is on screen: an OpenGL view's first frame
// swapped, another widget's first paint and the events it left.
void serve_until_shown(QWidget* view, const QElapsedTimer& clock) {
    bool swapped = false;
    QMetaObject::Connection connection;
    auto* gl = qobject_cast<QOpenGLWidget*>(view);
    if (gl) connection = QObject::connect(gl, &QOpenGLWidget::frameSwapped, [&swapped] { swapped = true; });
    PaintWatch watch(view);
    while (!(gl ? swapped : watch.painted) && clock.elapsed() < WAIT_LIMIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    QObject::disconnect(connection);
}

// Shows the window and serves events until it is exposed and drawn once.
void show_and_settle(QWidget& window) {
    window.show();
    for (int i = 0; i < 2000 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class BareGLWindow : public QOpenGLWidget {
protected:
    void paintGL() override {}
};

// The reference: a bare OpenGL window of `size` from construction to its first frame.
double bare_window_ms(const QSize& size) {
    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<BareGLWindow>();
    window->resize(size);
    window->show();
    serve_until_shown(window.get(), clock);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    window.reset();
    QCoreApplication::processEvents();
    return ms;
}

// The time of set_mode(to) until the mode's view is on screen.
double switch_ms(HalvaneMainWindow& window, AppMode to) {
    QElapsedTimer clock;
    clock.start();
    window.set_mode(to);
    serve_until_shown(window.active_view(), clock);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void report(benchmark::State& state, double window_ms, double bare_ms) {
    const double n = static_cast<double>(state.iterations());
    state.counters["switch_ms"] = window_ms / n;
    state.counters["bare_gl_ms"] = bare_ms / n;
    state.counters["ratio_to_bare_gl"] = bare_ms > 0.0 ? window_ms / bare_ms : 0.0;
}

constexpr AppMode SWITCH_MODES[] = {AppMode::Airfoil, AppMode::Propeller, AppMode::GliderModel,
                                    AppMode::HpaModel, AppMode::Glider,    AppMode::Walk};

void BM_ModeSwitch(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    const AppMode from = SWITCH_MODES[state.range(0)];
    const AppMode to = SWITCH_MODES[state.range(1)];
    state.SetLabel(std::string(mode_key(from)) + " -> " + std::string(mode_key(to)));
    HalvaneMainWindow window(main_window_registry());
    show_and_settle(window);
    // Both views (and their docks) are built, and each was on screen once.
    for (AppMode mode : {to, from}) {
        window.set_mode(mode);
        show_and_settle(window);
    }
    double window_ms = 0.0;
    double bare_ms = 0.0;
    for (auto _ : state) {
        window_ms += switch_ms(window, to);
        state.PauseTiming();
        bare_ms += bare_window_ms(window.size());
        window.set_mode(from);
        show_and_settle(window);
        state.ResumeTiming();
    }
    report(state, window_ms, bare_ms);
}
BENCHMARK(BM_ModeSwitch)
    ->Args({1, 2})
    ->Args({2, 1})
    ->Args({2, 3})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({2, 4})
    ->Args({4, 2})
    ->Args({4, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smoke_run() ? 1 : 5);

// The first visit of `mode` in a window that has shown only the propeller
// mode, against a bare OpenGL window of its size.
void first_entry(benchmark::State& state, AppMode mode) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    double window_ms = 0.0;
    double bare_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<HalvaneMainWindow>(main_window_registry());
        show_and_settle(*window);
        state.ResumeTiming();
        window_ms += switch_ms(*window, mode);
        state.PauseTiming();
        const QSize size = window->size();
        window.reset();
        QCoreApplication::processEvents();
        bare_ms += bare_window_ms(size);
        state.ResumeTiming();
    }
    report(state, window_ms, bare_ms);
}

void BM_SimulatorFirstEntry(benchmark::State& state) { first_entry(state, AppMode::Glider); }
BENCHMARK(BM_SimulatorFirstEntry)->Unit(benchmark::kMillisecond)->Iterations(bench::smoke_run() ? 1 : 3);

void BM_AirfoilFirstEntry(benchmark::State& state) { first_entry(state, AppMode::Airfoil); }
BENCHMARK(BM_AirfoilFirstEntry)->Unit(benchmark::kMillisecond)->Iterations(bench::smoke_run() ? 1 : 5);

}  // namespace
}  // namespace halvane
