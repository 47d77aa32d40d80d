// The propeller dimension editor at twelve stations: one relayout pass in the
// front and in the side view, and a refresh (boxes, twelve station rows with
// their airfoil selectors, relayout) with a 4,000-airfoil catalogue.
#include <benchmark/benchmark.h>

#include "catalogue_rows.h"
#include "offscreen_app.h"

#include <QApplication>

#include "propeller/geometry.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/propeller_view.h"
#include "support/ui/prop_planform_editor_access.h"

namespace halvane {
namespace {

using Access = PropPlanformEditorTestAccess;

struct Bench {
    PropellerGLWidget* view = nullptr;
    PropPlanformEditor* editor = nullptr;

    explicit Bench(DrawingView mode) {
        bench::offscreen_app();
        register_prop_planform_editor();
        view = PropellerGLWidget::create<PropellerGLWidget>(static_cast<QWidget*>(nullptr));
        view->set_frame_timer(false);
        view->resize(1280, 800);
        geometry::BladeTable table;
        for (int k = 0; k < 12; ++k) table.push_back({0.12 + 0.08 * k, 24.0 - k, 45.0 - 2.5 * k, k % 3});
        view->spec.set_blade_table(table);
        editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
        Access::set_catalogue(*editor, bench::made_up_catalogue(4000));
        // Shown for the editor, without a window on screen to flush.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        editor->set_active(true, mode);
    }
    ~Bench() {
        delete view;
        propeller_view_factories() = PropellerViewFactories{};
    }
};

void BM_PropPlanformEditor_Relayout12(benchmark::State& state) {
    Bench bench(state.range(0) ? DrawingView::Side : DrawingView::Front);
    for (auto _ : state) Access::relayout(*bench.editor);
}
BENCHMARK(BM_PropPlanformEditor_Relayout12)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PropPlanformEditor_Refresh12With4000Airfoils(benchmark::State& state) {
    Bench bench(DrawingView::Front);
    for (auto _ : state) {
        bench.editor->refresh();
        if (state.range(0)) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_PropPlanformEditor_Refresh12With4000Airfoils)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane
