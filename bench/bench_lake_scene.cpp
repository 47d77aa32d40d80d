// The venue is rebuilt after every change of its configuration, and the
// water surface is updated every frame.
#include <benchmark/benchmark.h>

#include "flight/lake_scene.h"

using namespace halvane::lake_scene;

static void BM_BuildSceneDefault(benchmark::State& state) {
    const SceneConfig cfg;
    for (auto _ : state) benchmark::DoNotOptimize(build_scene(cfg));
}
BENCHMARK(BM_BuildSceneDefault)->Unit(benchmark::kMillisecond);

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
