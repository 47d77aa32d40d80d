// The side-view fuselage editor on the human-powered preset: activation (seed,
// shift, refresh, layout) followed by ten layout ticks, as the 120 ms timer
// runs them. The counter "ms_per_tick" is to be read against that period.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/fuselage_editor.h"
#include "support/ui/fuselage_editor_access.h"

namespace halvane {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_fuselage_editor";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication instance(argc, argv);
    (void)offscreen;
    return instance;
}

void BM_FuselageEditor_ActivateAndTenTicks(benchmark::State& state) {
    app();
    register_fuselage_editor();
    auto* view = PropellerGLWidget::create<AircraftGLWidget>(aircraft::AircraftKind::Hpa, nullptr);
    view->resize(1280, 800);
    auto* editor = dynamic_cast<FuselageEditor*>(view->fuselage_editor());
    double tick_ns = 0.0;
    long long ticks = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        editor->set_active(true, DrawingView::Side);
        clock.start();
        for (int i = 0; i < 10; ++i) FuselageEditorTestAccess::relayout(*editor);
        tick_ns += static_cast<double>(clock.nsecsElapsed());
        ticks += 10;
        editor->set_active(false);
    }
    state.counters["ms_per_tick"] = ticks ? tick_ns / static_cast<double>(ticks) * 1e-6 : 0.0;
    delete view;
    aircraft_view_factories() = AircraftViewFactories{};
}
BENCHMARK(BM_FuselageEditor_ActivateAndTenTicks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane
