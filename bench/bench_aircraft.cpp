// Building the airframe of the human-powered preset: the whole part mesh map
// (wings, fuselage, canopy, tails and the nose propeller), the seam lines the
// shaded view draws, the pilot figure placed from the cached mesh, and the
// surface panels of every part, the span-loading stations of a fine result
// placed on its wing, and the parts and seam lines of a 60-section fuselage.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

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

// The span-loading stations a fine lifting-line result draws on the wing
// (2,401, Lippisch's finest grid) over a fuselage of 60 sections, the most
// the fairing dialog makes: placed with the stored tables read once, against
// stations placed one query each (the tables read at every station), which a
// frame once waited for. Compare their stations per second; the second places
// a tenth of the stations, each taking as long as the whole set.
AircraftSpec detailed_fuselage_airframe() {
    AircraftSpec spec = human_powered_airframe();
    std::vector<FuselageSection> rows;
    for (int i = 0; i < 60; ++i) {
        Eigen::MatrixX2d ring(33, 2);
        for (int k = 0; k < 33; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 33.0;
            ring.row(k) << 0.3 * std::cos(a), 0.4 * std::sin(a);
        }
        rows.push_back({i / 59.0, ring});
    }
    spec.set_fuselage_stations(rows);
    return spec;
}

void BM_SpanLoadingStationsTablesReadOnce(benchmark::State& state) {
    const AircraftSpec spec = detailed_fuselage_airframe();
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const WingStations wing(spec);
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(wing.point(i / (n - 1.0)));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpanLoadingStationsTablesReadOnce)->Arg(2401)->Unit(benchmark::kMillisecond);

void BM_SpanLoadingStationsOneQueryEach(benchmark::State& state) {
    const AircraftSpec spec = detailed_fuselage_airframe();
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(wing_station_point(spec, i / (n - 1.0)));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpanLoadingStationsOneQueryEach)->Arg(241)->Unit(benchmark::kMillisecond);

// What the modelling view rebuilds after every edit of the 60-section faired
// airframe: the part mesh map (its stored tables read once for all parts, not
// at every fuselage ring), then the seam lines of those parts.
void BM_BuildDetailedFuselageParts(benchmark::State& state) {
    const AircraftSpec spec = detailed_fuselage_airframe();
    for (auto _ : state) benchmark::DoNotOptimize(build_aircraft(spec));
}
BENCHMARK(BM_BuildDetailedFuselageParts)->Unit(benchmark::kMillisecond);

void BM_DetailedFuselageSeamLines(benchmark::State& state) {
    const AircraftSpec spec = detailed_fuselage_airframe();
    const PartMeshMap parts = build_aircraft(spec);
    for (auto _ : state) benchmark::DoNotOptimize(aircraft_solid_seam_lines(spec, &parts));
}
BENCHMARK(BM_DetailedFuselageSeamLines)->Unit(benchmark::kMillisecond);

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
