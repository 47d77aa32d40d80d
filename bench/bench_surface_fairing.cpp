// Fuselage fairing: faired sections at the window's dense 121 x 81 and at 60
// drawn sections of 33 samples (microseconds), one paint of the lines
// drawing with 121 faired sections (budget 16 ms), one graph edit of the
// fairing window carried through the table to all three figures, painted
// (26 stations, 60 sections; budget 16 ms), and the window's fit of 9 and 60
// fuselage rings.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QSpinBox>

#include <cmath>
#include <memory>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/surface_fairing.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/curve_family_view.h"
#include "aircraft/ui/distribution_view.h"
#include "aircraft/ui/lines_drawing_view.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "offscreen_app.h"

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
    halvane::bench::offscreen_app();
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

// An aircraft view whose fuselage has `rings` cross-sections.
std::unique_ptr<AircraftGLWidget> view_with_rings(int rings) {
    halvane::bench::offscreen_app();
    std::unique_ptr<AircraftGLWidget> view(
        PropellerGLWidget::create<AircraftGLWidget>(aircraft::AircraftKind::Glider, nullptr));
    view->airframe.fuselage_json.clear();
    aircraft::seed_fuselage_stations(view->airframe, rings);
    return view;
}

void BM_GraphEditRoundTrip(benchmark::State& state) {
    const auto view = view_with_rings(26);
    SurfaceFairingDialog dialog(view.get());
    dialog.count_spin->setValue(60);
    dialog.resize(1460, 960);
    QImage image(1460, 960, QImage::Format_ARGB32_Premultiplied);
    double value = 2.2;
    for (auto _ : state) {
        value = value > 2.5 ? 2.2 : value + 0.01;
        emit dialog.dist_view->parameterEdited(5, QStringLiteral("mu"), value);
        dialog.lines_view->render(&image);
        dialog.curve_view->render(&image);
        dialog.dist_view->render(&image);
    }
    state.counters["stations"] = static_cast<double>(dialog.stations().size());
    state.counters["frame_budget_ms"] = 16.0;
}
BENCHMARK(BM_GraphEditRoundTrip)->Unit(benchmark::kMillisecond);

void BM_FetchFromModel(benchmark::State& state) {
    const auto view = view_with_rings(static_cast<int>(state.range(0)));
    SurfaceFairingDialog dialog(view.get());
    for (auto _ : state) dialog.fetch_from_model();
}
BENCHMARK(BM_FetchFromModel)->Arg(9)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane::fairing
