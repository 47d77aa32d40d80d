// The T-spline reader on files of 10^3, 10^4 and 10^5 control points with one
// bilinear Bézier element per face (its cost per byte should stay flat), and
// a frame of the wireframe window at 900 and 10^4 elements (budget 16 ms; run
// under tools/with-xvfb.sh).
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "aircraft/tspline_fixture.h"
#include "aircraft/ui/tspline_wireframe.h"
#include "view3d/ui/view_constants.h"

namespace halvane {
namespace {

namespace fx = tspline::fixture;

int side_for(long long points) { return static_cast<int>(std::lround(std::sqrt(static_cast<double>(points)))); }

void BM_ParseIga(benchmark::State& state) {
    const int side = side_for(state.range(0));
    const std::string bytes = fx::bilinear_grid(side, side).bytes();
    for (auto _ : state) {
        tspline::TSSurface surface = tspline::parse_iga(bytes, "bench.iga");
        benchmark::DoNotOptimize(surface);
    }
    const double size = static_cast<double>(bytes.size());
    state.counters["bytes"] = size;
    state.counters["ns_per_byte"] =
        benchmark::Counter(size * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseIga)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Mutated files as the mutation test makes them: the slowest single parse.
void BM_ParseMutations(benchmark::State& state) {
    const auto seeds = fx::seed_files();
    Pcg64 rng(20261218);
    double slowest_ms = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < 200; ++round) {
            const std::string input = fx::mutate(seeds[static_cast<size_t>(round) % seeds.size()], rng);
            const auto start = std::chrono::steady_clock::now();
            try {
                benchmark::DoNotOptimize(tspline::parse_iga(input, "m.iga"));
            } catch (const tspline::IgaFormatError&) {
            }
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            slowest_ms = std::max(slowest_ms, took.count());
        }
    }
    state.counters["slowest_ms"] = slowest_ms;
}
BENCHMARK(BM_ParseMutations)->Unit(benchmark::kMillisecond);

class BenchWireframe : public IgaWireframeWidget {
public:
    using IgaWireframeWidget::IgaWireframeWidget;
    void frame() {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
        doneCurrent();
    }
};

void BM_WireframeFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        halvane::bench::skip(state, "no X display (run under tools/with-xvfb.sh)");
        return;
    }
    static int argc = 1;
    static char name[] = "bench_tspline";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        set_default_surface_format();
        new QApplication(argc, argv);
    }
    const int side = side_for(state.range(0)) + 1;   // (side - 1)^2 elements
    auto surface = std::make_shared<const tspline::TSSurface>(
        tspline::parse_iga(fx::bilinear_grid(side, side).bytes(), "bench.iga"));
    auto view = std::make_unique<BenchWireframe>(surface);
    view->resize(1060, 720);
    view->show();
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    (void)view->grabFramebuffer();
    view->show_iso = state.range(1) != 0;
    for (auto _ : state) view->frame();
    state.counters["elements"] = static_cast<double>(surface->bezier_elements.size());
    state.counters["frame_budget_ms"] = 16.0;
}
BENCHMARK(BM_WireframeFrame)->Args({900, 1})->Args({10000, 1})->Args({900, 0})->Args({10000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane
