// The wait for every analysis and design window of the menus, from the menu
// entry's factory to the window's first frame on screen, in the glider
// modelling mode of the main window: the first opening in the process
// (counter "first_ms") and the later ones (the benchmark's time), against a
// bare dialog of a few widgets opened the same way in the same run (counter
// "ratio_to_bare_dialog"; the machine is shared). Most of these windows are
// modal: a timer finds the modal window once it is exposed and closes it.
// Also each mode entered for the first time in a freshly shown main window.
// The catalogue holds the real airfoil files. Run under Xvfb
// (tools/with-xvfb.sh); without a display every case is skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "propeller/ui/propeller_view.h"
#include "bench_run.h"
#include "common/data_location.h"
#include "wing/ui/wing_method_dialogs.h"

namespace halvane {
namespace {

void ensure_application() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_analysis_windows";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    const std::filesystem::path stores =
        std::filesystem::temp_directory_path() / ("halvane-bench-windows-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stores);
    set_store_folder(stores);
    // The catalogue a designer works with: the real airfoil files imported
    // (every selector of the windows lists them), or 200 of them in the
    // smoke run.
    const auto source = bench::airfoil_data_folder();
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec)) {
        const auto folder = stores / "foils";
        std::filesystem::create_directories(folder);
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
            if (entry.path().extension() == ".dat") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        if (bench::smoke_run() && files.size() > 200) files.resize(200);
        for (const auto& file : files) std::filesystem::copy_file(file, folder / file.filename());
        const auto db = stores / "airfoils.sqlite3";
        database::set_auto_repair(db, false);
        database::import_directory(db, folder);
        airfoil_source::set_catalogue_file(db);
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(store_folder(), ignored);
    });
}

bool exposed(QWidget* w) { return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }

// Runs `open` (which may run a modal window of its own) and returns the
// milliseconds until a new top-level window is exposed and served, closing
// that window then; `opened` gets its class name. -1 when none appeared.
double time_to_first_frame(const std::function<QWidget*()>& open, std::string& opened) {
    QElapsedTimer clock;
    double ms = -1.0;
    QPointer<QWidget> found;
    const QWidgetList before = QApplication::topLevelWidgets();
    const auto is_new = [&before](QWidget* w) { return w && !before.contains(w); };
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ms >= 0.0) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!is_new(modal) || !exposed(modal)) return;
        QCoreApplication::processEvents();
        ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        opened = modal->metaObject()->className();
        modal->close();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    clock.start();
    watch.start();
    QWidget* window = open();
    watch.stop();
    if (window != nullptr && ms < 0.0) {
        window->show();
        for (int i = 0; i < 2000 && !exposed(window); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        opened = window->metaObject()->className();
        window->close();
        delete window;
    }
    QCoreApplication::processEvents();
    return ms;
}

// The reference: a dialog of a form with a few boxes and a button, run modal.
double bare_dialog_ms() {
    std::string ignored;
    return time_to_first_frame(
        [] {
            QDialog dialog;
            auto* form = new QFormLayout(&dialog);
            for (int i = 0; i < 6; ++i) form->addRow(QString::number(i), new QLineEdit);
            form->addRow(new QPushButton(QStringLiteral("OK")));
            dialog.resize(640, 480);
            dialog.exec();
            return static_cast<QWidget*>(nullptr);
        },
        ignored);
}

struct Entry {
    const char* key;
    const char* argument;
};

const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = {
        {window_keys::WING_ANALYSIS, ""},
        {window_keys::WING_METHOD, wing::METHOD_NONLINEAR},
        {window_keys::WING_METHOD, wing::METHOD_VLM},
        {window_keys::WING_METHOD, wing::METHOD_PANEL},
        {window_keys::WING_METHOD, wing::METHOD_TR797},
        {window_keys::WING_METHOD, wing::METHOD_JONES},
        {window_keys::LIFTING_LINE_SWEEP, ""},
        {window_keys::STRUCTURAL_ANALYSIS, ""},
        {window_keys::WING_AEROELASTIC, ""},
        {window_keys::AERO_FEM_ELASTIC, ""},
        {window_keys::NONLINEAR_3DOF, ""},
        {window_keys::OPTIMIZATION, "SCGRA2"},
        {window_keys::AUTOCALC_SEARCH, ""},
        {window_keys::ZIRI6_GA, ""},
        {window_keys::ROTOR_LMT, ""},
        {window_keys::MORIYA_PROPELLER, ""},
    };
    return list;
}

// The main window of the whole run, in the glider modelling mode.
HalvaneMainWindow& main_window() {
    static HalvaneMainWindow* window = [] {
        register_application_windows();
        auto* w = new HalvaneMainWindow(main_window_registry());
        w->resize(1280, 860);
        w->show();
        for (int i = 0; i < 2000 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w->set_mode(AppMode::GliderModel);
        QCoreApplication::processEvents();
        return w;
    }();
    return *window;
}

void BM_OpenAnalysisWindow(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    const Entry& entry = entries()[static_cast<size_t>(state.range(0))];
    HalvaneMainWindow& window = main_window();
    const MainWindowRegistry& registry = main_window_registry();
    const std::string name =
        std::string(entry.key) + (*entry.argument ? std::string(" ") + entry.argument : std::string());
    state.SetLabel(name);
    if (!registry.has_window(entry.key)) {
        bench::skip(state, "not registered in this build");
        return;
    }
    WindowRequest request;
    request.window = &window;
    request.view = window.glider_model;
    request.mode = AppMode::GliderModel;
    request.argument = QString::fromUtf8(entry.argument);
    const auto open = [&] { return registry.windows.at(entry.key)(request); };
    std::string opened;
    const double first_ms = time_to_first_frame(open, opened);
    double window_ms = 0.0;
    double bare_ms = 0.0;
    for (auto _ : state) {
        const double ms = time_to_first_frame(open, opened);
        state.SetIterationTime(ms / 1e3);
        window_ms += ms;
        bare_ms += bare_dialog_ms();
    }
    state.SetLabel(name + ": " + opened);
    state.counters["first_ms"] = first_ms;
    state.counters["ratio_to_bare_dialog"] = bare_ms > 0.0 ? window_ms / bare_ms : 0.0;
}
BENCHMARK(BM_OpenAnalysisWindow)
    ->DenseRange(0, 15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A mode entered for the first time in a freshly shown main window (its
// view, page and docks built and shown), against the bare dialog.
void BM_FirstModeSwitch(benchmark::State& state) {
    if (bench::skipped_without_display(state)) return;
    ensure_application();
    register_application_windows();
    const AppMode mode = ALL_MODES[static_cast<size_t>(state.range(0))];
    state.SetLabel(std::string(mode_key(mode)));
    double switch_ms = 0.0;
    double bare_ms = 0.0;
    for (auto _ : state) {
        auto window = std::make_unique<HalvaneMainWindow>(main_window_registry());
        window->resize(1280, 860);
        window->show();
        for (int i = 0; i < 2000 && !(window->windowHandle() && window->windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window->set_mode(mode);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        switch_ms += ms;
        window.reset();
        QCoreApplication::processEvents();
        bare_ms += bare_dialog_ms();
    }
    state.counters["ratio_to_bare_dialog"] = bare_ms > 0.0 ? switch_ms / bare_ms : 0.0;
}
BENCHMARK(BM_FirstModeSwitch)
    ->DenseRange(0, static_cast<int>(ALL_MODES.size()) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace halvane
