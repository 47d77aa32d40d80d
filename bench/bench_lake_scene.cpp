// The venue is rebuilt after every change of its configuration, and the
// water surface is updated every frame. "frames" is a venue's build time in
// 16 ms frames. The simulator builds venues on SceneBuildWorker's thread:
// what the frame loop itself pays on a configuration change is the request
// and, frames later, the take (BM_SceneChangeOnFrameThread), which must stay
// far below one frame.
#include <benchmark/benchmark.h>

#include "flight/lake_scene.h"

using namespace halvane::lake_scene;

namespace {

constexpr double kFrameMs = 16.0;

// Reports the build time as a share of one 16 ms frame.
void report_frames(benchmark::State& state) {
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrameMs * 1e-3,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

static void BM_BuildSceneDefault(benchmark::State& state) {
    const SceneConfig cfg;
    for (auto _ : state) benchmark::DoNotOptimize(build_scene(cfg));
    report_frames(state);
}
BENCHMARK(BM_BuildSceneDefault)->Unit(benchmark::kMillisecond);

static void BM_BuildSceneFull(benchmark::State& state) {
    SceneConfig cfg;
    cfg.apply_layout("full");
    for (auto _ : state) benchmark::DoNotOptimize(build_scene(cfg));
    report_frames(state);
}
BENCHMARK(BM_BuildSceneFull)->Unit(benchmark::kMillisecond);

// Each builder alone on the default venue (argument: its index in the drawing order).
static void BM_SceneBuilder(benchmark::State& state) {
    const SceneConfig cfg;
    const SceneBuilder b = scene_builders()[static_cast<size_t>(state.range(0))];
    state.SetLabel(b.name);
    for (auto _ : state) benchmark::DoNotOptimize(b.build(cfg));
}
BENCHMARK(BM_SceneBuilder)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

// What the frame thread pays for one configuration change: the request, and
// the take of the finished venue (the build itself runs on the worker, and
// its wait is outside the timing).
static void BM_SceneChangeOnFrameThread(benchmark::State& state) {
    SceneBuildWorker worker;
    SceneConfig cfg;
    int seed = 0;
    for (auto _ : state) {
        cfg.set_seed(++seed % 100);
        worker.request(cfg);
        state.PauseTiming();
        worker.wait_idle();
        state.ResumeTiming();
        benchmark::DoNotOptimize(worker.take());
    }
}
BENCHMARK(BM_SceneChangeOnFrameThread)->Unit(benchmark::kMicrosecond);

static void BM_BuildSceneMerivon3(benchmark::State& state) {
    SceneConfig cfg;
    cfg.apply_platform_style("merivon3");
    for (auto _ : state) benchmark::DoNotOptimize(build_scene(cfg));
}
BENCHMARK(BM_BuildSceneMerivon3)->Unit(benchmark::kMillisecond);

static void BM_WaterSurfaceUpdate(benchmark::State& state) {
    WaterSurface water;
    double t = 0.0;
    for (auto _ : state) {
        water.update(t);
        t += 0.016;
        benchmark::DoNotOptimize(water.verts().data());
    }
}
BENCHMARK(BM_WaterSurfaceUpdate)->Unit(benchmark::kMicrosecond);

static void BM_WaterSurfaceConstruct(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WaterSurface());
}
BENCHMARK(BM_WaterSurfaceConstruct)->Unit(benchmark::kMillisecond);

// What SceneBuildWorker adds to a venue's build to find the closed pieces
// whose back faces the view culls: every part of the default venue.
static void BM_ClosedPiecesOfTheVenue(benchmark::State& state) {
    const PartMap parts = build_scene(SceneConfig());
    std::size_t closed = 0, all = 0;
    for (auto _ : state) {
        closed = all = 0;
        for (const auto& [name, part] : parts) {
            for (bool c : closed_outward_triangles(part)) closed += c ? 1 : 0;
            all += part.n_tris();
        }
    }
    state.counters["closed_triangles"] = static_cast<double>(closed);
    state.counters["triangles"] = static_cast<double>(all);
}
BENCHMARK(BM_ClosedPiecesOfTheVenue)->Unit(benchmark::kMillisecond);
