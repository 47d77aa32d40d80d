// The simulator view's frame: paintGL of the default scene at 1280 x 800
// and at 1920 x 1080 from the launch and chase cameras (a frame of the 16 ms
// loop; on software OpenGL a full-HD frame is to stay within 33 ms, two
// frames of the loop: the time is recorded beside that budget, not
// required), the full-HD launch frame drawn as a wire surface beside the
// solid one, the full-HD launch frame with one pass left out at a time
// (where the frame's time goes), and one step of the water (the wave
// update) with and without the frame that draws it. The drawing benchmarks need an X display: run
// this program under tools/with-xvfb.sh.
#include <benchmark/benchmark.h>

#include "bench_run.h"
#include "process_cpu.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/scene_tree.h"
#include "view3d/ui/view_constants.h"

// As in the drawing tests, the leak check stays out: the OpenGL driver's
// allocations cannot be told from leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace halvane::flight {
namespace {

class BenchView : public FlightSimWidget {
public:
    // One frame into the widget's framebuffer, finished on the GPU.
    void frame() {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
        doneCurrent();
    }
};

BenchView* shown_view(int width = 1280, int height = 800) {
    // Made on first use and left to the end of the process, with the
    // application object.
    static BenchView* view = nullptr;
    if (view) {
        if (view->width() != width || view->height() != height) {
            view->resize(width, height);
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
        }
        return view;
    }
    if (!std::getenv("DISPLAY")) return nullptr;
    static int argc = 1;
    static char name[] = "bench_flight_sim_view";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        set_default_surface_format();
        new QApplication(argc, argv);
    }
    view = new BenchView;
    view->scene_tree->hide();
    view->resize(width, height);
    view->show();
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    (void)view->grabFramebuffer();  // context, textures, display lists
    return view;
}

void frames(benchmark::State& state, const char* camera, int width = 1280, int height = 800,
            double budget_ms = 16.0) {
    BenchView* view = shown_view(width, height);
    if (!view) {
        halvane::bench::skip(state, "no X display (run under tools/with-xvfb.sh)");
        return;
    }
    view->camera().set_mode(camera);
    const Vec3 L = view->cfg().launch_point();
    view->model.state = FlightModel::FLYING;
    view->model.pos = Vec3(0.0, 8.0, L.z() - 60.0);
    view->model.vel = Vec3(0.0, -0.8, -8.0);
    view->frame();
    // Beside the wall time, the processor time of the whole process a frame
    // (the driver's rasterising threads too): on a shared machine it varies
    // far less with the load than the wall time does.
    const double cpu_before = halvane::bench::process_cpu_seconds();
    for (auto _ : state) view->frame();
    const double cpu_s = halvane::bench::process_cpu_seconds() - cpu_before;
    state.counters["process_cpu_ms"] = 1000.0 * cpu_s / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["frame_budget_ms"] = budget_ms;
    state.counters["pixels"] = static_cast<double>(view->width()) * view->height();
    std::size_t triangles = view->water.indices().size() / 3;
    for (const auto& [name, part] : view->parts) triangles += part.visible ? part.n_tris() : 0;
    state.counters["scene_triangles"] = static_cast<double>(triangles);
    state.counters["samples"] = view->format().samples();
}

void BM_PaintDefaultScene_Launch(benchmark::State& state) { frames(state, "launch"); }
BENCHMARK(BM_PaintDefaultScene_Launch)->Unit(benchmark::kMillisecond);

void BM_PaintDefaultScene_Chase(benchmark::State& state) { frames(state, "chase"); }
BENCHMARK(BM_PaintDefaultScene_Chase)->Unit(benchmark::kMillisecond);

// Full HD on the machine's OpenGL (Mesa llvmpipe where there is no GPU).
void BM_PaintDefaultScene_FullHD_Launch(benchmark::State& state) { frames(state, "launch", 1920, 1080, 33.0); }
BENCHMARK(BM_PaintDefaultScene_FullHD_Launch)->Unit(benchmark::kMillisecond);

void BM_PaintDefaultScene_FullHD_Chase(benchmark::State& state) { frames(state, "chase", 1920, 1080, 33.0); }
BENCHMARK(BM_PaintDefaultScene_FullHD_Chase)->Unit(benchmark::kMillisecond);

// The same frame drawn as a wire surface (the View menu's entry): every
// edge of the scene as a line, no face culled.
void BM_PaintDefaultScene_FullHD_Wireframe(benchmark::State& state) {
    BenchView* view = shown_view(1920, 1080);
    if (!view) {
        halvane::bench::skip(state, "no X display (run under tools/with-xvfb.sh)");
        return;
    }
    view->wireframe = true;
    frames(state, "launch", 1920, 1080, 33.0);
    view->wireframe = false;
}
BENCHMARK(BM_PaintDefaultScene_FullHD_Wireframe)->Unit(benchmark::kMillisecond);

// Where a full-HD launch frame goes: the frame with one pass left out
// (argument: its index in the list; "none" leaves nothing out), so that the
// difference to the whole frame is that pass's share, vertex work and fill
// together.
void BM_PaintFullHD_Without(benchmark::State& state) {
    BenchView* view = shown_view(1920, 1080);
    if (!view) {
        halvane::bench::skip(state, "no X display (run under tools/with-xvfb.sh)");
        return;
    }
    std::vector<std::string> keys{"none", "hud", "sky", "water", "glider"};
    for (const auto& [name, part] : view->parts) keys.push_back(name);
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= keys.size()) {
        halvane::bench::skip(state, "no such pass");
        return;
    }
    const std::string& key = keys[index];
    state.SetLabel(key);
    auto leave_out = [&](bool out) {
        if (key == "hud") view->show_hud = !out;
        else if (key != "none") view->set_visible(key, !out);
    };
    leave_out(true);
    frames(state, "launch", 1920, 1080, 33.0);
    leave_out(false);
    if (auto it = view->parts.find(key); it != view->parts.end())
        state.counters["left_out_triangles"] = static_cast<double>(it->second.n_tris());
}
BENCHMARK(BM_PaintFullHD_Without)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);

void BM_WaterUpdate(benchmark::State& state) {
    lake_scene::WaterSurface water;
    double t = 0.0;
    for (auto _ : state) {
        t += 0.016;
        water.update(t);
        benchmark::DoNotOptimize(water.verts().data());
    }
    state.counters["vertices"] = static_cast<double>(water.vertex_count());
}
BENCHMARK(BM_WaterUpdate)->Unit(benchmark::kMillisecond);

void BM_WaterUpdateAndFrame(benchmark::State& state) {
    BenchView* view = shown_view();
    if (!view) {
        halvane::bench::skip(state, "no X display (run under tools/with-xvfb.sh)");
        return;
    }
    view->camera().set_mode("chase");
    for (auto _ : state) {
        view->anim_time += 0.016;
        view->water.update(view->anim_time);
        view->frame();
    }
}
BENCHMARK(BM_WaterUpdateAndFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane::flight
