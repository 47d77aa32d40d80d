// The main window's mode switch with the application's own views and docks:
// a glider modelling <-> propeller modelling round trip after the first one,
// when nothing changed in between (nothing is rebuilt; the docks are re-aimed
// and re-read their lists).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "common/data_location.h"

namespace halvane {
namespace {

void ensure_application() {
    if (QApplication::instance()) return;
    // The widgets draw nowhere; the stores go to a folder of this run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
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

}  // namespace
}  // namespace halvane
