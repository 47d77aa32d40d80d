// The Jones detailed page: handing it a new target (wing table, panel and
// cleared results; to be read against 0.4 s), and repainting the seven
// distribution plots of a 2001-station result.
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "aircraft/aircraft_spec.h"
#include "optimisation/ui/jones_plot.h"
#include "optimisation/ui/jones_view.h"

// In a sanitizer build the font library's caches read as leaks at exit.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace halvane {
namespace {

QApplication& app() { return halvane::bench::offscreen_app(); }

void BM_JonesDetail_SetTarget(benchmark::State& state) {
    app();
    jones::JonesDetailPanel page;
    page.resize(1260, 940);
    int i = 0;
    for (auto _ : state) {
        aircraft::AircraftSpec airframe;
        airframe.span_m = 13.0 + 0.1 * (i++ % 10);
        page.set_target(std::make_shared<wing::AirframeTarget>(airframe));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_JonesDetail_SetTarget)->Unit(benchmark::kMillisecond);

void BM_JonesPlots_Repaint2001(benchmark::State& state) {
    app();
    aircraft::AircraftSpec airframe;
    jones::JonesSettings settings = {{"version", std::string("multistage")}, {"lift_kgf", 95.0},
                                     {"wing_weight_kgf", 15.0}, {"k_reference_m", 6.7}, {"points", 2001.0}};
    auto result = std::make_shared<const jones::JonesResult>(jones::run_jones(airframe, settings));
    std::vector<std::unique_ptr<jones::JonesPlot>> plots;
    for (const auto& spec : jones::JONES_PLOTS) {
        plots.push_back(std::make_unique<jones::JonesPlot>(spec.kind, spec.title, spec.y_label));
        plots.back()->resize(900, 300);
        plots.back()->set_result(result);
    }
    QImage image(900, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (auto& plot : plots) plot->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_JonesPlots_Repaint2001)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane
