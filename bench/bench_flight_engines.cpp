// The flight engines inside the simulator's frame: each engine flies the
// default glider, trimmed, for 10^4 frames of 16 ms (160 s of flight) per
// iteration. "frame_%" is the share of the 16 ms frame that one engine step
// takes (the goal is below 1 %), "ms_per_s" the cost of one second of
// simulated flight. The pilot search flies thousands of whole ZIRI6 flights:
// "flights/s" counts them on one core.
#include <benchmark/benchmark.h>

#include <chrono>

#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "flight/game6dof.h"
#include "flight/nonlinear6dof.h"
#include "flight/zephrim3dof.h"
#include "flight/zephrim6dof.h"
#include "flight/ziri6dof.h"

using namespace halvane;
using namespace halvane::flight;

namespace {

constexpr int FRAMES = 10000;
constexpr double FRAME_S = 0.016;

const aircraft::AircraftSpec& airframe() {
    static const aircraft::AircraftSpec a = aircraft::glider_airframe();
    return a;
}

// The 6-DOF record of the default glider launched at its trim speed.
Zephrim6DOFParams trimmed_6dof() {
    Zephrim6DOFParams p = params_from_airframe_6dof(airframe(), EngineFlightSpec{});
    p.longitudinal.vel0 = flight::testing::trim_speed(p.longitudinal, 0.85);
    p.longitudinal.theta_deg0 = -3.0;
    return p;
}

template <class Make>
void fly_frames(benchmark::State& state, Make make) {
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = make();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i) benchmark::DoNotOptimize(engine.step(FRAME_S));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double frames = static_cast<double>(state.iterations()) * FRAMES;
    state.counters["frame_%"] = 100.0 * seconds / frames / FRAME_S;
    state.counters["ms_per_s"] = 1000.0 * seconds / (frames * FRAME_S);
}

}  // namespace

static void BM_LongitudinalFrames(benchmark::State& state) {
    fly_frames(state, [] {
        const Zephrim6DOFParams p = trimmed_6dof();
        ZephrimState s(p.longitudinal);
        s.tail_angle_deg = flight::testing::trim_tail_angle(p.longitudinal, p.longitudinal.vel0);
        return s;
    });
}
BENCHMARK(BM_LongitudinalFrames)->Unit(benchmark::kMillisecond);

static void BM_Quaternion6DOFFrames(benchmark::State& state) {
    fly_frames(state, [] {
        const Zephrim6DOFParams p = trimmed_6dof();
        Zephrim6DOFState s(p);
        s.tail_angle_deg = flight::testing::trim_tail_angle(p.longitudinal, p.longitudinal.vel0);
        return s;
    });
}
BENCHMARK(BM_Quaternion6DOFFrames)->Unit(benchmark::kMillisecond);

static void BM_Nonlinear6DOFFrames(benchmark::State& state) {
    const auto cases = flight::testing::sections_of(airframe(), flight::testing::glider_polar());
    fly_frames(state, [&] {
        const Zephrim6DOFParams p = trimmed_6dof();
        Nonlinear6DOFState s(p, airframe(), cases);
        s.tail_angle_deg = flight::testing::trim_tail_angle(p.longitudinal, p.longitudinal.vel0);
        return s;
    });
}
BENCHMARK(BM_Nonlinear6DOFFrames)->Unit(benchmark::kMillisecond);

static void BM_ElementFrames(benchmark::State& state) {
    fly_frames(state, [] { return Game6DOFState(trimmed_6dof(), airframe()); });
}
BENCHMARK(BM_ElementFrames)->Unit(benchmark::kMillisecond);

static void BM_ZIRI6Frames(benchmark::State& state) {
    fly_frames(state, [] {
        ZIRI6DOFParams p = params_from_airframe_ziri(airframe(), EngineFlightSpec{});
        p.launch_height_m = 5000.0;
        return ZIRI6DOFState(p);
    });
}
BENCHMARK(BM_ZIRI6Frames)->Unit(benchmark::kMillisecond);

// Whole flights as the pilot search flies them: from the 10 m launch with a
// fixed step of 10 ms and a head wind, until the water or two minutes.
static void BM_ZIRI6Flights(benchmark::State& state) {
    const ZIRI6DOFParams p = params_from_airframe_ziri(airframe(), EngineFlightSpec{});
    long long steps = 0;
    for (auto _ : state) {
        ZIRI6DOFState s(p);
        while (s.position_earth()[2] < p.launch_height_m && s.time_s < 120.0) {
            s.step(0.01, Eigen::Vector3d(-2.0, 0.0, 0.0), 0.0, 0.05, 0.0);
            ++steps;
        }
        benchmark::DoNotOptimize(s.state);
    }
    state.counters["flights/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["steps/flight"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ZIRI6Flights)->Unit(benchmark::kMillisecond);
