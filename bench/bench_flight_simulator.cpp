// The flight simulator headless (offscreen, no drawing): one minute of
// flight of each engine through the simulator's own frame loop (16 ms
// frames with recording; "real_time_%" is the share of a minute of real time
// it takes), the landing as the main window handles it with 1,000 flights
// already stored (the flight and its track saved, the dock's list reloaded,
// the best twelve and the rank read back), and the walking mini-map's
// background picture over the whole venue at its default span of 800 m
// (goal below 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/halvane_main_window.h"
#include "app/ui/window_registry.h"
#include "common/data_location.h"
#include "flight/flight_model_fixtures.h"
#include "flight/flight_record_support.h"
#include "flight/lake_scene.h"
#include "flight/simulation_db.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/walk_minimap.h"
#include "bench_run.h"
#include "offscreen_app.h"
#include "support/ui/flight_sim_widget_access.h"

using namespace halvane;
using flight::FlightModel;
using flight::FlightSimWidget;
using SimAccess = flight::FlightSimWidgetTestAccess;

namespace {

constexpr double FRAME_S = 0.016;
// 60 s of 16 ms frames (4 s in the smoke run).
const int MINUTE_FRAMES = bench::smoke_or(250, 3750);

// One minute of frames; a landed aircraft is launched again at once.
void fly_minute(FlightSimWidget& sim, double& now) {
    for (int i = 0; i < MINUTE_FRAMES; ++i) {
        if (sim.model.state == FlightModel::READY || sim.model.state == FlightModel::LANDED) sim.launch();
        now += FRAME_S;
        sim.tick(now);
    }
}

void BM_SimulatorMinute(benchmark::State& state, const char* engine) {
    bench::offscreen_app();
    FlightSimWidget sim;
    sim.resize(800, 600);
    if (std::string(engine) == FlightModel::ENGINE_NONLINEAR_6DOF)
        sim.model.set_nonlinear_cases(flight::testing::synthetic_cases());
    sim.set_flight_engine(engine);
    double now = SimAccess::last_time(sim);
    double seconds = 0.0;
    for (auto _ : state) {
        sim.reset_flight();
        const auto start = std::chrono::steady_clock::now();
        fly_minute(sim, now);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["real_time_%"] =
        100.0 * seconds / (static_cast<double>(state.iterations()) * MINUTE_FRAMES * FRAME_S);
}
BENCHMARK_CAPTURE(BM_SimulatorMinute, point_mass, "point_mass")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimulatorMinute, zephrim3dof, "zephrim3dof")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimulatorMinute, zephrim6dof, "zephrim6dof")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimulatorMinute, nonlinear6dof, "nonlinear6dof")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimulatorMinute, ziri6dof, "ziri6dof")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimulatorMinute, game6dof, "game6dof")->Unit(benchmark::kMillisecond);

// The window's landing step, reachable from here.
struct LandingWindow : HalvaneMainWindow {
    using HalvaneMainWindow::_store_sim_flight;
};

void BM_LandingStoredAndRanked(benchmark::State& state) {
    bench::offscreen_app();
    const std::filesystem::path dir = make_temp_folder("halvane-bench-");
    set_store_folder(dir);
    {
        simulation_db::SimulationDB store(simulation_db::KIND_GLIDER);
        const auto track = testing::flight_track(30);
        for (int i = 0; i < 1000; ++i)
            store.save_flight("attempt " + std::to_string(i), testing::flight_outcome(5.0 + (i * 37 % 400) * 0.25),
                              aircraft::glider_airframe(), std::nullopt, {}, std::nullopt, std::nullopt, track);
    }
    register_application_windows();
    {
        LandingWindow window;
        window.set_mode(AppMode::Glider);
        FlightSimWidget& sim = *window.sim_widget.simulator;
        sim.set_frame_timer(false);
        sim.flight_record_callback = nullptr;  // the landing below is timed on its own
        double now = SimAccess::last_time(sim);
        sim.launch();
        for (int i = 0; i < 7200 && sim.model.state != FlightModel::LANDED; ++i) {
            now += FRAME_S;
            sim.tick(now);
        }
        int n = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(window._store_sim_flight(QString::fromStdString("試技" + std::to_string(++n))));
        state.counters["samples"] = static_cast<double>(sim.flight_samples().size());
    }
    set_store_folder({});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_LandingStoredAndRanked)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MiniMapBackground(benchmark::State& state) {
    bench::offscreen_app();
    const lake_scene::PartMap parts = lake_scene::build_scene(lake_scene::SceneConfig());
    double cz = 0.0;
    for (auto _ : state) {
        // A new centre each time, as after the walker left the window.
        cz = cz == 0.0 ? 1.0 : 0.0;
        benchmark::DoNotOptimize(flight::minimap_picture(parts, 0.0, cz, 800.0));
    }
}
BENCHMARK(BM_MiniMapBackground)->Unit(benchmark::kMillisecond);

}  // namespace
