// The specified-velocity design window on NACA 4412: 200 drag moves of the
// target with a paint after each (per move), and one mixed run (a bump on the
// upper surface between 0.3 and 0.6 chords) and one full run, each as the
// window does it: started by the button, solved on the worker, committed on
// the GUI thread. The counters give the longest GUI-thread step of a run.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <memory>

#include "airfoil_theory/qspec_design_state.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "offscreen_app.h"
#include "support/ui/qspec_canvas_access.h"

namespace halvane {
namespace {

using namespace qspec_design;
using qspec_design_view::QspecCanvasAccess;
using qspec_design_view::QspecDesignDialog;

const Opening& naca4412() {
    static const Opening opening = [] {
        const auto c = theodorsen::naca4("4412", 161);
        Eigen::MatrixX2d p(c.x.size(), 2);
        p.col(0) = c.x.matrix();
        p.col(1) = c.y.matrix();
        return prepare_opening(p, "NACA 4412");
    }();
    return opening;
}

// A mouse of the benchmark's own, kept to the end of the program (the
// application's default device would be destroyed after the application).
const QPointingDevice* bench_mouse() {
    static const auto* device = new QPointingDevice(
        "bench mouse", 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
        QInputDevice::Capability::Position, 1, 3);
    return device;
}

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier,
                      bench_mouse());
    QCoreApplication::sendEvent(w, &event);
}

struct Window {
    QspecDesignDialog dialog;
    Window() : dialog((bench::offscreen_app(), QString("NACA 4412")), naca4412()) {
        dialog.canvas->setFixedSize(620, 460);
        dialog.show();
        dialog.canvas->grab();
    }
    // The drawn position of the upper target point nearest to x/c.
    QPoint target_point(double xc) {
        const auto& s = dialog.state();
        Eigen::Index best = -1;
        for (Eigen::Index i = 0; i < s.q_x().size(); ++i)
            if (s.upper_mask()[i] && s.usable()[i] &&
                (best < 0 || std::abs(s.q_x()[i] - xc) < std::abs(s.q_x()[best] - xc)))
                best = i;
        const QRectF a = QspecCanvasAccess::q_area(*dialog.canvas);
        const auto [low, high] = QspecCanvasAccess::q_range(*dialog.canvas);
        return QPointF(a.left() + a.width() * s.q_x()[best], a.bottom() - a.height() * (s.qspec()[best] - low) / (high - low))
            .toPoint();
    }
    void drag(double xc, int dy, int moves) {
        const QPoint p = target_point(xc);
        mouse(dialog.canvas, QEvent::MouseButtonPress, p, Qt::LeftButton);
        for (int k = 1; k <= moves; ++k) {
            mouse(dialog.canvas, QEvent::MouseMove, p + QPoint(0, dy * k / moves), Qt::LeftButton);
            dialog.canvas->grab();
        }
        mouse(dialog.canvas, QEvent::MouseButtonRelease, p + QPoint(0, dy), Qt::NoButton);
    }
};

void BM_QspecDesign_DragMoveAndPaint(benchmark::State& state) {
    Window w;
    for (auto _ : state) w.drag(0.45, -12, 200);
    // Seconds per move.
    state.counters["per_move"] = benchmark::Counter(static_cast<double>(state.iterations() * 200),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QspecDesign_DragMoveAndPaint)->Unit(benchmark::kMillisecond);

// One run from the button to the committed result; `full` picks the method.
void BM_QspecDesign_Run(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    double longest_gui_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        if (full) w->dialog.method_combo->setCurrentIndex(1);
        // A bump over 0.3-0.6 chords: the grabbed point at 0.45 with the
        // widest drag.
        w->dialog.width_slider->setValue(60);
        w->drag(0.45, full ? -6 : -10, 4);
        state.ResumeTiming();
        QElapsedTimer gui;
        gui.start();
        w->dialog.exec_button->click();
        longest_gui_ms = std::max(longest_gui_ms, gui.nsecsElapsed() / 1e6);
        w->dialog.wait_for_job();  // waits, then commits on this thread
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["exec_click_ms"] = longest_gui_ms;
}
BENCHMARK(BM_QspecDesign_Run)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace halvane
