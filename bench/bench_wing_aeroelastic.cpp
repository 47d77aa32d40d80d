// The aeroelastic lifting-line wing on the default glider with the panel's
// default settings, at 31 and 101 stations per half wing; the counter
// "passes" is the number of coupled passes the run took.
#include <benchmark/benchmark.h>

#include "aircraft/aircraft_spec.h"
#include "structure/wing_aeroelastic.h"

namespace halvane::structure {
namespace {

AeroelasticSettings default_settings(int stations) {
    AeroelasticSettings s;
    const std::pair<const char*, double> values[] = {
        {"speed", 7.6},       {"rho", 1.225},      {"nu", 1.5e-5},       {"alpha", 3.0},       {"beta", 0.0},
        {"roll_rate", 0.0},   {"yaw_rate", 0.0},   {"ground_height", 1e6}, {"stations_half", 31}, {"ei_root", 2e6},
        {"ei_tip", 150000},   {"gj_root", 500000}, {"gj_tip", 50000},    {"wing_mass", 19.0},  {"h_ac", 0.25},
        {"h_spar", 0.3},      {"cl_alpha", 0.105}, {"alpha_l0", -3.0},   {"cd0", 0.01},        {"polar_k", 0.01},
        {"cm_ac", -0.05},     {"cl_min", -1.45},   {"cl_max", 1.45},     {"damping", 0.1},     {"tolerance", 1e-5},
        {"iterations", 500},  {"alpha_min", -10},  {"alpha_max", 20},    {"re_min", 1e5},      {"re_max", 1e6}};
    for (const auto& [key, value] : values) s.insert_or_assign(key, value);
    s.insert_or_assign("stations_half", stations);
    return s;
}

void BM_AeroelasticGlider(benchmark::State& state) {
    const aircraft::AircraftSpec glider;
    const AeroelasticSettings settings = default_settings(static_cast<int>(state.range(0)));
    int passes = 0;
    for (auto _ : state) passes = run_aeroelastic(glider, settings).iterations;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_AeroelasticGlider)->Arg(31)->Arg(101)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvane::structure
