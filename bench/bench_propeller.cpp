// Building the part mesh map: the default propeller, and a six-blade
// propeller whose blade comes from a 40-row station table with changing
// airfoils (the case the dimension editor rebuilds on every edit).
#include <benchmark/benchmark.h>

#include "propeller/geometry.h"

using namespace halvane::geometry;

namespace {

void BM_BuildDefaultPropeller(benchmark::State& state) {
    PropellerSpec spec;
    for (auto _ : state) benchmark::DoNotOptimize(build_propeller(spec));
}
BENCHMARK(BM_BuildDefaultPropeller)->Unit(benchmark::kMicrosecond);

PropellerSpec six_blades_forty_rows() {
    PropellerSpec spec;
    spec.n_blades = 6;
    spec.airfoil_id = 3;
    BladeTable rows;
    for (int i = 0; i < 40; ++i) {
        double rr = 0.1 + 0.9 * i / 39.0;
        rows.push_back({rr, 26.0 - 14.0 * rr, 55.0 - 45.0 * rr, i % 3 == 0 ? 0 : 10 + i % 4});
    }
    spec.set_blade_table(rows);
    return spec;
}

void BM_BuildSixBladeFortyRowTable(benchmark::State& state) {
    PropellerSpec spec = six_blades_forty_rows();
    for (auto _ : state) benchmark::DoNotOptimize(build_propeller(spec));
}
BENCHMARK(BM_BuildSixBladeFortyRowTable)->Unit(benchmark::kMicrosecond);

void BM_SeedAndReadFortyRowTable(benchmark::State& state) {
    PropellerSpec spec = six_blades_forty_rows();
    for (auto _ : state) {
        PropellerSpec copy = spec;
        copy.blade_json.clear();
        benchmark::DoNotOptimize(seed_blade_table(copy, 40));
    }
}
BENCHMARK(BM_SeedAndReadFortyRowTable)->Unit(benchmark::kMicrosecond);

}  // namespace
