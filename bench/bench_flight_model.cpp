// The competition flight model inside the simulator's 16 ms frame: one
// second of flight (62.5 frames) through FlightModel::update with each of
// the six engines, contact tests included, and the whole 1,200-tick
// point-mass glide of the default glider from the platform to the water.
// "frame_%" is the share of one frame that one update takes. Last, the
// structure tests of a step, through the queries read once against the free
// function.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_run.h"
#include "flight/flight_model.h"
#include "flight/flight_model_fixtures.h"
#include "flight/scene_queries.h"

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

// The structure tests of the contact checks: the points a step's tests ask
// (lines across the lake, the stone platform, the pier and the landing, from
// just above the water to well above the deck), asked of one
// StructureQueries built once per pass, as a flight step asks them, against
// the free structure_hit, which reads the plan shapes and the pier's ground
// for each point, in the same run. `ratio_free` is the free function's time
// over the queries' (above 1: reading the shapes once pays); the answers
// must agree point for point.
static void BM_StructureTestsOfAStep(benchmark::State& state) {
    const lake_scene::SceneConfig cfg;
    std::vector<Vec3> points;
    const int along = halvane::bench::smoke_or(40, 400);
    const double z0 = cfg.deck_front_z() - 20.0, z1 = cfg.deck_back_z() + cfg.pier_length_m() + 10.0;
    for (double y : {0.5, 4.0, 9.0, 10.2, 12.0, 25.0})
        for (double x : {-7.0, -2.0, 0.0, 1.5, 6.8})
            for (int k = 0; k <= along; ++k) points.emplace_back(x, y, z0 + (z1 - z0) * k / along);
    double free_s = std::numeric_limits<double>::infinity(), queries_s = free_s;
    int struck = 0;
    for (auto _ : state) {
        std::vector<std::optional<std::string>> free_hits, query_hits;
        free_hits.reserve(points.size());
        query_hits.reserve(points.size());
        const auto t0 = std::chrono::steady_clock::now();
        for (const Vec3& p : points) free_hits.push_back(lake_scene::structure_hit(cfg, p.x(), p.y(), p.z(), 0.3));
        const auto t1 = std::chrono::steady_clock::now();
        const lake_scene::StructureQueries queries(cfg);
        for (const Vec3& p : points) query_hits.push_back(queries.structure_hit(p.x(), p.y(), p.z(), 0.3));
        const auto t2 = std::chrono::steady_clock::now();
        free_s = std::min(free_s, std::chrono::duration<double>(t1 - t0).count());
        queries_s = std::min(queries_s, std::chrono::duration<double>(t2 - t1).count());
        if (free_hits != query_hits) {
            state.SkipWithError("the queries and structure_hit answer differently");
            return;
        }
        struck = static_cast<int>(
            std::count_if(free_hits.begin(), free_hits.end(), [](const auto& h) { return h.has_value(); }));
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["struck"] = struck;
    state.counters["queries_us"] = 1e6 * queries_s;
    state.counters["free_us"] = 1e6 * free_s;
    state.counters["ratio_free"] = free_s / queries_s;
}
BENCHMARK(BM_StructureTestsOfAStep)->Unit(benchmark::kMillisecond);
