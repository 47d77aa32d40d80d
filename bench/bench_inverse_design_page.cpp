// The inverse-design tab of the airfoil catalogue window: one click of
// Calculate at the defaults of each method (Eppler; Sato, Japanese and
// English versions, on Table 1; Lighthill), measured to the painted result:
// the run on its worker, the commit on the GUI thread and one paint of the
// plot (goal below 100 ms).
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QPixmap>
#include <QPushButton>

#include <filesystem>
#include <memory>

#include "airfoil/database.h"
#include "airfoil/ui/inverse_design_view.h"
#include "offscreen_app.h"
#include "support/test_support.h"
#include "support/ui/scripted_prompts.h"

namespace halvane {
namespace {

using namespace inverse_design_view;

struct Page {
    testing::TempDir dir;
    testing::ScriptedPrompts prompts;
    InverseDesignWidget page;
    Page()
        : page((bench::offscreen_app(), database::initialize(dir / "catalogue.db"), dir / "catalogue.db"), nullptr,
               &prompts) {
        page.resize(1100, 800);
    }
};

void BM_ClickToPaintedResult(benchmark::State& state, const char* method) {
    Page p;
    InverseDesignWidget& w = p.page;
    w.method_combo()->setCurrentIndex(w.method_combo()->findData(QString::fromLatin1(method)));
    // Sato's target: Table 1 of the paper.
    if (QString::fromLatin1(method) == METHOD_SATO_JP || QString::fromLatin1(method) == METHOD_SATO_ENG)
        w.sato_source->setCurrentIndex(1);
    for (auto _ : state) {
        w.calculate_button->click();
        w.wait_for_run();
        benchmark::DoNotOptimize(w.plot->grab());
    }
    if (!p.prompts.shown.isEmpty()) state.SkipWithError(p.prompts.shown.back().toStdString().c_str());
    if (!w.result && !w.sato_result && !w.lighthill_result) state.SkipWithError("no design");
}

BENCHMARK_CAPTURE(BM_ClickToPaintedResult, eppler, METHOD_EPPLER)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ClickToPaintedResult, sato_jp, METHOD_SATO_JP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ClickToPaintedResult, sato_eng, METHOD_SATO_ENG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ClickToPaintedResult, lighthill, METHOD_LIGHTHILL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace halvane
