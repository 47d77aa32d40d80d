// Background panel meshing of the aircraft view for the human-powered
// preset: the parts the task receives, meshed one by one as on a pool thread,
// and the whole task run through Qt's global thread pool to its result.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/ui/aircraft_view.h"

namespace halvane {
namespace {

PartMeshMap hpa_panel_parts() {
    const aircraft::AircraftSpec airframe = aircraft::human_powered_airframe();
    const geometry::PropellerSpec propeller = geometry::default_propeller_spec();
    PartMeshMap parts = aircraft::build_aircraft(airframe, &propeller);
    parts.erase("pilot_body");
    return parts;
}

void BM_MeshPanelParts_HumanPowered(benchmark::State& state) {
    const PartMeshMap parts = hpa_panel_parts();
    long long panels = 0;
    for (auto _ : state) {
        std::optional<PanelSurfaceMap> result = mesh_panel_parts(parts, [] { return true; });
        panels = 0;
        for (const auto& [name, surface] : result->surfaces) panels += surface.quads.rows();
        benchmark::DoNotOptimize(result);
    }
    state.counters["parts"] = static_cast<double>(parts.size());
    state.counters["panels"] = static_cast<double>(panels);
}
BENCHMARK(BM_MeshPanelParts_HumanPowered)->Unit(benchmark::kMillisecond);

// The task as the view starts it: on a pool thread, checking the shared
// serial before every part, delivering through the hub's queued signal.
void BM_PanelMeshTask_HumanPowered(benchmark::State& state) {
    // Queued delivery needs an application object (argc and argv outlive it).
    static int argc = 1;
    static char name[] = "bench_aircraft_view";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    const PartMeshMap parts = hpa_panel_parts();
    PanelPrefetchHub hub;
    std::atomic<int> delivered{0};
    QObject::connect(&hub, &PanelPrefetchHub::ready, &hub, [&delivered](int, PanelSurfaceMapPtr) { ++delivered; });
    int serial = 0;
    for (auto _ : state) {
        hub.set_serial(++serial);
        QThreadPool::globalInstance()->start(new PanelMeshTask(hub.shared, serial, parts));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    if (delivered.load() != serial) state.SkipWithError("a task delivered nothing");
}
BENCHMARK(BM_PanelMeshTask_HumanPowered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace halvane
