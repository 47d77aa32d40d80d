// The view's share of a rebuild: vertex normals, per-part bounds, centre and
// radius of the default propeller and of a six-blade one (the step that runs
// between building the meshes and the next paint).
#include <benchmark/benchmark.h>

#include "geometry3d/part_geometry.h"
#include "propeller/geometry.h"

namespace {

void BM_PrepareDefaultPropeller(benchmark::State& state) {
    const halvane::PartMeshMap parts = halvane::geometry::build_propeller(halvane::geometry::PropellerSpec{});
    for (auto _ : state) benchmark::DoNotOptimize(halvane::prepare_part_geometry(parts));
}
BENCHMARK(BM_PrepareDefaultPropeller)->Unit(benchmark::kMicrosecond);

void BM_PrepareSixBlades(benchmark::State& state) {
    halvane::geometry::PropellerSpec spec;
    spec.n_blades = 6;
    const halvane::PartMeshMap parts = halvane::geometry::build_propeller(spec);
    for (auto _ : state) benchmark::DoNotOptimize(halvane::prepare_part_geometry(parts));
}
BENCHMARK(BM_PrepareSixBlades)->Unit(benchmark::kMicrosecond);

}  // namespace
