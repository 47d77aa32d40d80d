// Building the airframe of the human-powered preset: the whole part mesh map
// (wings, fuselage, canopy, tails and the nose propeller), the seam lines the
// shaded view draws, the pilot figure placed from the cached mesh, and the
// surface panels of every part.
#include <benchmark/benchmark.h>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_stl.h"
#include "aircraft/body1_stl_data.h"
#include "aircraft/panel_export.h"

using namespace halvane;
using namespace halvane::aircraft;

namespace {

void BM_BuildHumanPoweredParts(benchmark::State& state) {
    const AircraftSpec spec = human_powered_airframe();
    for (auto _ : state) benchmark::DoNotOptimize(build_aircraft(spec));
}
BENCHMARK(BM_BuildHumanPoweredParts)->Unit(benchmark::kMillisecond);

void BM_EachHumanPoweredPart(benchmark::State& state) {
    const AircraftSpec spec = human_powered_airframe();
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_wing(spec, 1.0));
        benchmark::DoNotOptimize(build_wing(spec, -1.0));
        benchmark::DoNotOptimize(build_fuselage(spec));
        benchmark::DoNotOptimize(build_canopy(spec));
        benchmark::DoNotOptimize(build_h_tail(spec, 1.0));
        benchmark::DoNotOptimize(build_h_tail(spec, -1.0));
        benchmark::DoNotOptimize(build_fin(spec));
        benchmark::DoNotOptimize(propeller_parts(nullptr, spec.prop_diameter_m, spec.nose_z() - 0.05));
    }
}
BENCHMARK(BM_EachHumanPoweredPart)->Unit(benchmark::kMillisecond);

void BM_HumanPoweredSeamLines(benchmark::State& state) {
    const AircraftSpec spec = human_powered_airframe();
    const PartMeshMap parts = build_aircraft(spec);
    for (auto _ : state) benchmark::DoNotOptimize(aircraft_solid_seam_lines(spec, &parts));
}
BENCHMARK(BM_HumanPoweredSeamLines)->Unit(benchmark::kMillisecond);

void BM_PlaceRecumbentPilot(benchmark::State& state) {
    const AircraftSpec spec = human_powered_airframe();
    build_hpa_pilot(spec);  // the first call unpacks the figure into the cache
    for (auto _ : state) benchmark::DoNotOptimize(build_hpa_pilot(spec));
}
BENCHMARK(BM_PlaceRecumbentPilot)->Unit(benchmark::kMicrosecond);

// What the first figure of a run costs, before the cache holds it.
void BM_UnpackBodyFigure(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_binary_stl(xz_decompress(b85decode(BODY1_STL_XZ_B85)), BODY1_LABEL));
    }
}
BENCHMARK(BM_UnpackBodyFigure)->Unit(benchmark::kMillisecond);

void BM_HumanPoweredSurfacePanels(benchmark::State& state) {
    const PartMeshMap parts = build_aircraft(human_powered_airframe());
    for (auto _ : state) {
        for (const auto& [name, part] : parts) {
            PartMeshMap one;
            one.insert_or_assign(name, part);
            benchmark::DoNotOptimize(quadrilateral_surface(one));
        }
    }
}
BENCHMARK(BM_HumanPoweredSurfacePanels)->Unit(benchmark::kMillisecond);

}  // namespace
