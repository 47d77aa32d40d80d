// Fuselage fairing: faired sections at the window's dense 121 x 81 and at 60
// drawn sections of 33 samples (microseconds), and one paint of the lines
// drawing with 121 faired sections (budget 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>

#include "aircraft/surface_fairing.h"
#include "aircraft/ui/lines_drawing_view.h"

namespace halvane::fairing {
namespace {

std::vector<FairingStation> stations() { return reference_mn(reference_stations(4.0, 0.3, 0.9, 0.1)); }

std::vector<double> positions(int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) out.push_back(4.0 * i / (count - 1));
    return out;
}

void BM_FairedSections(benchmark::State& state) {
    const auto s = stations();
    const auto xs = positions(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(faired_sections(s, xs, static_cast<int>(state.range(1))));
}
BENCHMARK(BM_FairedSections)->Args({121, 81})->Args({60, 33})->Unit(benchmark::kMicrosecond);

void BM_LinesDrawingPaint(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_surface_fairing";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    const auto s = stations();
    LinesDrawingView view;
    view.resize(1000, 520);
    view.set_sections(faired_sections(s, positions(60), 33), 4.0, {0.0, 2.0, 4.0});
    view.smooth_sections = faired_sections(s, positions(121), 81);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) view.render(&image);
    state.counters["frame_budget_ms"] = 16.0;
}
BENCHMARK(BM_LinesDrawingPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane::fairing
