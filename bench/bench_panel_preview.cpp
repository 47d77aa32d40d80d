// The panel-method tabs' preview on the default glider with all parts:
// - BM_PanelPreviewStall: one step of the span-panel box to the tab's finest
//   loft, the tab shown, with the event loop served until the preview shows
//   the new model. A heartbeat timer on the GUI thread measures the longest
//   gap between its ticks beyond its own interval: `gui_stall_ms` is the
//   figure to watch (goal: a few frames, however long the model takes);
//   `request_ms` is the box's own handler, `arrive_ms` the time until the
//   preview showed the model; `idle_stall_ms` the same heartbeat's longest
//   gap over as long an idle spell in the same run (the machine's noise), and
//   `stall_to_idle` the ratio. Argument 0: SUSCAP (FINEST_LOFT), 1: Katz
//   (FINEST_LOFT as well).
// - BM_PanelPreviewSteps: the steps of one preview at the SUSCAP tab's finest
//   loft, each timed alone: on the worker the copy of the part meshes, the
//   loft, the model and its picture; on the GUI thread handing them to the
//   preview (which lets the previous ones go) and one paint.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "bench_run.h"
#include "offscreen_app.h"

#include <algorithm>
#include <chrono>

#include "aircraft/aircraft_geometry.h"
#include "panel/panel_method.h"
#include "panel/ui/katz_panel_view.h"
#include "panel/ui/panel_method_view.h"

namespace {

namespace ac = halvane::aircraft;
namespace pm = halvane::panel_method;
namespace ui = halvane::panel_ui;
using Clock = std::chrono::steady_clock;

constexpr int HEARTBEAT_MS = 5;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The modelling view as far as the tabs see it.
struct View {
    ac::AircraftSpec airframe = ac::glider_airframe();
    halvane::PartMeshMap parts = ac::build_aircraft(airframe);
    ui::PanelTargetPtr target() {
        auto t = std::make_shared<ui::PanelTarget>();
        t->airframe = [this] { return &airframe; };
        t->parts = [this] { return &parts; };
        return t;
    }
};

// The finest loft in full runs, a coarse one in the smoke run.
pm::PanelLoft finest_of(const pm::PanelLoft& finest) {
    return halvane::bench::smoke_or(pm::PanelLoft{24, 10}, finest);
}

struct StepTiming {
    double stall_ms = 0.0;
    double request_ms = 0.0;
    double arrive_ms = 0.0;
    bool arrived = false;
};

// Sets the span-panel box to `span` and serves the events until `shown`
// holds (the preview shows a model other than the one before).
template <class Shown>
StepTiming step_span(ui::PanelTabBase& tab, int span, Shown shown) {
    StepTiming timing;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since_tick;
    const auto start = Clock::now();
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const double gap_ms = static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - HEARTBEAT_MS;
        timing.stall_ms = std::max(timing.stall_ms, gap_ms);
        since_tick.restart();
        if (shown()) {
            if (!timing.arrived) timing.arrive_ms = seconds_since(start) * 1e3;
            timing.arrived = true;
            // One more tick after the arrival: the repaint it asked for.
            if (timing.arrive_ms < seconds_since(start) * 1e3 - 2 * HEARTBEAT_MS) loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        const auto t0 = Clock::now();
        tab.span_panels->setValue(span);
        timing.request_ms = seconds_since(t0) * 1e3;
        since_tick.start();
        heartbeat.start(HEARTBEAT_MS);
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    timing.stall_ms = std::max(timing.stall_ms, timing.request_ms);
    return timing;
}

// The model on show (as an address, null for none) and its body panels.
struct Shown {
    const void* model = nullptr;
    long panels = 0;
};

// The longest heartbeat gap over `ms` of an event loop with nothing to do:
// the noise floor of the figure on this machine in this run.
double idle_stall_ms(double ms) {
    double stall = 0.0;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since_tick, since_start;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        stall = std::max(stall, static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - HEARTBEAT_MS);
        since_tick.restart();
        if (static_cast<double>(since_start.elapsed()) > ms) loop.quit();
    });
    since_tick.start();
    since_start.start();
    heartbeat.start(HEARTBEAT_MS);
    loop.exec();
    return stall;
}

template <class Tab, class ShownOf>
void run_stall(benchmark::State& state, const pm::PanelLoft& finest, ShownOf shown_of) {
    halvane::bench::offscreen_app();
    View view;
    Tab tab;
    tab.resize(1000, 900);
    for (QCheckBox* box : {tab.include_body, tab.include_tail, tab.include_fin}) box->setChecked(true);
    const pm::PanelLoft loft = finest_of(finest);
    tab.chord_points->setValue(loft.chord_points);
    tab.span_panels->setValue(loft.span_panels - 1);
    tab.show();
    // The coarser model first, painted.
    const void* none = shown_of(tab).model;
    tab.set_target(view.target());
    step_span(tab, loft.span_panels - 1, [&] { return shown_of(tab).model && shown_of(tab).model != none; });
    StepTiming worst;
    double idle_ms = 0.0;
    long panels = 0;
    int span = loft.span_panels - 1;
    for (auto _ : state) {
        span = span == loft.span_panels ? loft.span_panels - 1 : loft.span_panels;
        const void* before = shown_of(tab).model;
        const StepTiming t = step_span(tab, span, [&] { return shown_of(tab).model && shown_of(tab).model != before; });
        if (!t.arrived) {
            state.SkipWithError("the preview never showed the new model");
            return;
        }
        worst.stall_ms = std::max(worst.stall_ms, t.stall_ms);
        worst.request_ms = std::max(worst.request_ms, t.request_ms);
        worst.arrive_ms = std::max(worst.arrive_ms, t.arrive_ms);
        idle_ms = std::max(idle_ms, idle_stall_ms(t.arrive_ms));
        if (span == loft.span_panels) panels = shown_of(tab).panels;
    }
    state.counters["gui_stall_ms"] = worst.stall_ms;
    state.counters["idle_stall_ms"] = idle_ms;
    state.counters["stall_to_idle"] = worst.stall_ms / std::max(idle_ms, 1e-3);
    state.counters["request_ms"] = worst.request_ms;
    state.counters["arrive_ms"] = worst.arrive_ms;
    state.counters["panels"] = static_cast<double>(panels);
}

void BM_PanelPreviewStall(benchmark::State& state) {
    if (state.range(0) == 0) {
        run_stall<ui::PanelMethodPanel>(state, pm::FINEST_LOFT, [](ui::PanelMethodPanel& t) {
            const auto& m = t.preview->model();
            return Shown{m.get(), m ? m->n_panels() : 0};
        });
    } else {
        run_stall<ui::KatzPanelPanel>(state, pm::FINEST_LOFT, [](ui::KatzPanelPanel& t) {
            const auto& m = t.preview->katz_model();
            return Shown{m.get(), m ? static_cast<long>(m->surface.size()) : 0};
        });
    }
}

void BM_PanelPreviewSteps(benchmark::State& state) {
    halvane::bench::offscreen_app();
    View view;
    const pm::PanelLoft loft = finest_of(pm::FINEST_LOFT);
    pm::PartSwitches parts;
    parts.include_body = parts.include_tail = parts.include_fin = true;
    ui::PanelModelPreview preview;
    preview.resize(560, 420);
    double copy_s = 0.0, loft_s = 0.0, model_s = 0.0, picture_s = 0.0, swap_s = 0.0, paint_s = 0.0;
    long panels = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const halvane::PartMeshMap copy = view.parts;
        copy_s += seconds_since(t0);
        t0 = Clock::now();
        const halvane::PartMeshMap lofted = pm::panel_loft(copy, view.airframe, loft);
        loft_s += seconds_since(t0);
        t0 = Clock::now();
        auto built = pm::build_model(lofted, view.airframe, parts, 8);
        auto model = std::make_shared<const halvane::suscap::Model>(std::move(built.model));
        model_s += seconds_since(t0);
        panels = model->n_panels();
        t0 = Clock::now();
        auto picture = ui::PanelModelPreview::picture_of(*model);
        picture_s += seconds_since(t0);
        t0 = Clock::now();
        preview.set_model(std::move(model), std::nullopt, std::nullopt, std::move(picture));  // lets the previous go
        swap_s += seconds_since(t0);
        t0 = Clock::now();
        benchmark::DoNotOptimize(preview.grab());
        paint_s += seconds_since(t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_ms"] = copy_s * 1e3 / n;
    state.counters["loft_ms"] = loft_s * 1e3 / n;
    state.counters["model_ms"] = model_s * 1e3 / n;
    state.counters["picture_ms"] = picture_s * 1e3 / n;
    state.counters["swap_ms"] = swap_s * 1e3 / n;
    state.counters["paint_ms"] = paint_s * 1e3 / n;
    state.counters["panels"] = static_cast<double>(panels);
}

}  // namespace

BENCHMARK(BM_PanelPreviewStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_PanelPreviewSteps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
