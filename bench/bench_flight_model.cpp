// The competition flight model inside the simulator's 16 ms frame: one
// second of flight (62.5 frames) through FlightModel::update with each of
// the six engines, contact tests included, and the whole 1,200-tick
// point-mass glide of the default glider from the platform to the water.
// "frame_%" is the share of one frame that one update takes.
#include <benchmark/benchmark.h>

#include <memory>

#include "flight/flight_model.h"
#include "flight/flight_model_fixtures.h"

using namespace halvane;
using namespace halvane::flight;

namespace {

constexpr double kTick = 0.016;
constexpr int kTicksPerSecond = 62;

const lake_scene::WaterSurface& water() {
    static const lake_scene::WaterSurface w;
    return w;
}

// A model of the engine flying high above the lake (so that a second of any
// engine ends in no contact), just off the deck.
std::unique_ptr<FlightModel> airborne(const char* engine) {
    auto m = std::make_unique<FlightModel>(lake_scene::SceneConfig(), glider_spec());
    m->set_nonlinear_cases(flight::testing::synthetic_cases());
    m->set_engine(engine);
    m->launch();
    while (m->state == FlightModel::TAKEOFF) m->update(kTick, water());
    m->pos.y() += 300.0;
    return m;
}

const char* const kEngines[] = {"point_mass", "zephrim3dof", "zephrim6dof", "nonlinear6dof", "ziri6dof", "game6dof"};

}  // namespace

static void BM_OneSecondOfFlight(benchmark::State& state) {
    const char* engine = kEngines[state.range(0)];
    state.SetLabel(engine);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<FlightModel> m = airborne(engine);
        state.ResumeTiming();
        for (int tick = 0; tick < kTicksPerSecond; ++tick) m->update(kTick, water());
        benchmark::DoNotOptimize(m->pos);
    }
    state.counters["frame_%"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTicksPerSecond * kTick / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneSecondOfFlight)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Launch, take-off run, glide and splash of the default glider: at most
// 1,200 ticks of 16 ms.
static void BM_PointMassGlide1200Ticks(benchmark::State& state) {
    const lake_scene::SceneConfig cfg;
    for (auto _ : state) {
        FlightModel m(cfg, glider_spec());
        m.launch();
        for (int tick = 0; tick < 1200 && m.state != FlightModel::LANDED; ++tick) {
            m.set_water_time(tick * kTick);
            m.update(kTick, water());
        }
        benchmark::DoNotOptimize(m.distance_m);
    }
}
BENCHMARK(BM_PointMassGlide1200Ticks)->Unit(benchmark::kMillisecond);
