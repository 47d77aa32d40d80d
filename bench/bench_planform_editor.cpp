// The plan/front dimension editor on the glider preset: one full relayout
// pass (signature cleared), a refresh of a ten-stage planform, and loading a
// 4,000-airfoil selector with the language layer in English (the load, the
// pass that translates the selector when shown and the one after a choice).
#include <benchmark/benchmark.h>

#include "catalogue_rows.h"
#include "offscreen_app.h"

#include <QApplication>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/planform_editor.h"
#include "common/ui/language_manager.h"
#include "support/ui/planform_editor_access.h"

namespace halvane {
namespace {

QApplication& app() { return halvane::bench::offscreen_app(); }

struct Bench {
    AircraftGLWidget* view = nullptr;
    PlanformEditor* editor = nullptr;

    explicit Bench(DrawingView mode) {
        app();
        register_planform_editor();
        view = PropellerGLWidget::create<AircraftGLWidget>(aircraft::AircraftKind::Glider, nullptr);
        view->resize(1280, 800);
        // Ten stages: eleven stations.
        std::vector<aircraft::PlanformStation> stations;
        for (int k = 0; k <= 10; ++k) stations.push_back({k / 10.0, 1.2 - 0.06 * k, 0});
        view->airframe.set_planform_sections(stations);
        editor = dynamic_cast<PlanformEditor*>(view->planform_editor());
        editor->set_active(true, mode);
    }
    ~Bench() {
        delete view;
        aircraft_view_factories() = AircraftViewFactories{};
    }
};

void BM_PlanformEditor_RelayoutPass(benchmark::State& state) {
    Bench bench(state.range(0) ? DrawingView::Front : DrawingView::Plan);
    for (auto _ : state) {
        PlanformEditorTestAccess::clear_signature(*bench.editor);
        PlanformEditorTestAccess::relayout(*bench.editor);
    }
}
BENCHMARK(BM_PlanformEditor_RelayoutPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlanformEditor_RefreshTenStages(benchmark::State& state) {
    Bench bench(DrawingView::Plan);
    for (auto _ : state) {
        bench.editor->refresh();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_PlanformEditor_RefreshTenStages)->Unit(benchmark::kMillisecond);

// Without (0) and then with (1) the language layer in English.
void BM_AirfoilSelector_Load4000(benchmark::State& state) {
    app();
    static LanguageManager* language = nullptr;
    if (state.range(0) && !language) {
        language = new LanguageManager(&app());
        language->set_language(QStringLiteral("en"), false);
    }
    const StableAirfoilComboBox::Rows rows = bench::made_up_catalogue(4000);
    QWidget parent;
    parent.show();
    for (auto _ : state) {
        auto* combo = new StableAirfoilComboBox(&parent, QStringLiteral("翼根の翼型に従う"));
        combo->catalogue = [&rows]() -> const StableAirfoilComboBox::Rows& { return rows; };
        combo->populate();
        combo->show();                 // the language layer translates it
        combo->setCurrentIndex(2000);  // and translates again after a choice
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete combo;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AirfoilSelector_Load4000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane
