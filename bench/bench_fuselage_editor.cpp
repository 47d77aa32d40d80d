// The side-view fuselage editor on the glider and human-powered presets:
// activation plus ten layout ticks (the counter "ms_per_tick" is to be read
// against the 120 ms period), one layout pass with ten stations, an idle
// tick (what an open editor costs while nothing changes), and the model
// rebuild that follows a committed section box.
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/fuselage_editor.h"
#include "support/ui/fuselage_editor_access.h"

namespace halvane {
namespace {

QApplication& app() { return halvane::bench::offscreen_app(); }

struct Bench {
    AircraftGLWidget* view = nullptr;
    FuselageEditor* editor = nullptr;

    explicit Bench(aircraft::AircraftKind kind, int stations = 0) {
        app();
        register_fuselage_editor();
        view = PropellerGLWidget::create<AircraftGLWidget>(kind, nullptr);
        view->resize(1280, 800);
        if (stations > 0) {
            view->airframe.fuselage_json.clear();
            aircraft::seed_fuselage_stations(view->airframe, stations);
        }
        editor = dynamic_cast<FuselageEditor*>(view->fuselage_editor());
    }
    ~Bench() {
        delete view;
        aircraft_view_factories() = AircraftViewFactories{};
    }
};

void BM_FuselageEditor_ActivateAndTenTicks(benchmark::State& state) {
    Bench bench(aircraft::AircraftKind::Hpa);
    double tick_ns = 0.0;
    long long ticks = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        bench.editor->set_active(true, DrawingView::Side);
        clock.start();
        for (int i = 0; i < 10; ++i) FuselageEditorTestAccess::relayout(*bench.editor);
        tick_ns += static_cast<double>(clock.nsecsElapsed());
        ticks += 10;
        bench.editor->set_active(false);
    }
    state.counters["ms_per_tick"] = ticks ? tick_ns / static_cast<double>(ticks) * 1e-6 : 0.0;
}
BENCHMARK(BM_FuselageEditor_ActivateAndTenTicks)->Unit(benchmark::kMillisecond);

// One pass with ten stations; the camera moves a little each time, so the
// pass lays everything out and repaints.
void BM_FuselageEditor_LayoutTenStations(benchmark::State& state) {
    Bench bench(aircraft::AircraftKind::Glider, 10);
    bench.editor->set_active(true, DrawingView::Side);
    int k = 0;
    for (auto _ : state) {
        bench.view->pan_y = 1e-3 * (++k % 2);
        FuselageEditorTestAccess::relayout(*bench.editor);
    }
    state.counters["stations"] = static_cast<double>(bench.editor->rows.size());
}
BENCHMARK(BM_FuselageEditor_LayoutTenStations)->Unit(benchmark::kMillisecond);

// The timer's tick while nothing changes (open) against no editor at all
// (closed: the timer is stopped, so a tick costs nothing).
void BM_FuselageEditor_IdleTick(benchmark::State& state) {
    Bench bench(aircraft::AircraftKind::Glider, 10);
    const bool open = state.range(0) != 0;
    if (open) bench.editor->set_active(true, DrawingView::Side);
    for (auto _ : state) {
        if (open) FuselageEditorTestAccess::relayout(*bench.editor);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FuselageEditor_IdleTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FuselageEditor_CommitRebuild(benchmark::State& state) {
    Bench bench(state.range(0) ? aircraft::AircraftKind::Hpa : aircraft::AircraftKind::Glider);
    bench.editor->set_active(true, DrawingView::Side);
    const auto stations = bench.view->airframe.fuselage_stations();
    const Eigen::MatrixX2d ring = stations[1].outline;
    int k = 0;
    for (auto _ : state) {
        const Eigen::MatrixX2d scaled = ring * (1.0 + 0.01 * (++k % 2));
        bench.editor->rows[1].edit->setPlainText(QString::fromStdString(aircraft::format_outline(scaled)));
        FuselageEditorTestAccess::commit(*bench.editor, 1);
    }
}
BENCHMARK(BM_FuselageEditor_CommitRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane
