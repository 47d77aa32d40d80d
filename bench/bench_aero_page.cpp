// The aerodynamic analysis page and the detailed lifting-line window handed
// a new airframe (the page's progress dialog appears only past 0.4 s), the
// extended lifting line's linear run at 51, 101 and 151 terms on the
// standard glider, its nonlinear run on polars stored in a catalogue, and
// the quasi-vortex-lattice run of the glider's own planform and camber.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "offscreen_app.h"

#include "aircraft/aircraft_spec.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "wing/lifting_line_airframe.h"
#include "wing/nonlinear_lifting_line.h"
#include "wing/ui/aircraft_analysis_panel.h"
#include "wing/ui/lifting_line_workers.h"
#include "wing/ui/qvlm_tab.h"
#include "wing/ui/wing_method_dialogs.h"

using namespace halvane;
using namespace halvane::wing;

namespace {

QApplication& app() { return halvane::bench::offscreen_app(); }

// Two airframes to hand over in turn, so that every hand-over is a change.
std::array<TargetPtr, 2> two_targets() {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    aircraft::AircraftSpec b = a;
    b.label = "別機体";
    b.span_m += 1.0;
    return {std::make_shared<AirframeTarget>(a), std::make_shared<AirframeTarget>(b)};
}

void BM_PageSetTarget(benchmark::State& state) {
    app();
    AircraftAnalysisPanel page;
    const auto targets = two_targets();
    int i = 0;
    for (auto _ : state) page.set_target(targets[static_cast<std::size_t>(i++ % 2)], "glider");
    state.counters["budget_s"] = 0.4;
}
BENCHMARK(BM_PageSetTarget)->Unit(benchmark::kMillisecond);

void BM_DetailedWindowSetTarget(benchmark::State& state) {
    app();
    const auto targets = two_targets();
    WingMethodDialog window(METHOD_NONLINEAR, targets[0], {});
    int i = 0;
    for (auto _ : state) window.analysis_panel->set_target(targets[static_cast<std::size_t>(i++ % 2)]);
    state.counters["budget_s"] = 0.4;
}
BENCHMARK(BM_DetailedWindowSetTarget)->Unit(benchmark::kMillisecond);

void BM_LinearExtendedLiftingLine(benchmark::State& state) {
    const aircraft::AircraftSpec a = aircraft::glider_airframe();
    const int terms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const WingLoads loads = analyze_wing(wing_geometry(a), 3.0, 12.0, 1.225, terms, terms, linear_run_stations(terms));
        benchmark::DoNotOptimize(loads.CL);
    }
}
BENCHMARK(BM_LinearExtendedLiftingLine)->Arg(51)->Arg(101)->Arg(151)->Unit(benchmark::kMillisecond);

void BM_QvlmAirframeRun(benchmark::State& state) {
    const aircraft::AircraftSpec a = aircraft::glider_airframe();
    const QvlmSettings settings;
    for (auto _ : state) benchmark::DoNotOptimize(qvlm_airframe_solution(a, settings).CL);
}
BENCHMARK(BM_QvlmAirframeRun)->Unit(benchmark::kMillisecond);

void BM_NonlinearOnStoredPolars(benchmark::State& state) {
    halvane::testing::ScopedCatalogue catalogue;
    const int64_t id = catalogue.add_airfoil("NACA 2412", halvane::testing::naca4(2, 4, 12));
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.wing_airfoil_id = static_cast<int>(id);
    for (const SectionCase& c : section_cases(a, 12.0, 1.5e-5))
        catalogue.add_run(id, c.reynolds, halvane::testing::linear_polar(-8.0, 16.0), "", "XFOIL", 0, false,
                          12.0 / 340.0, -8.0, 16.0, 1.0);
    // Stands for XFOIL, which is never started: every polar is stored.
    const auto exe = catalogue.dir / "xfoil";
    std::ofstream(exe) << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    database::set_setting(catalogue.path, database::XFOIL_EXECUTABLE_KEY, exe.string());
    for (auto _ : state) {
        std::vector<SectionCase> cases = section_cases(a, 12.0, 1.5e-5);
        prepare_xfoil_polars(cases, 12.0, -8.0, 16.0, 1.0);
        NonlinearOptions options;
        options.terms = options.quadrature = 101;
        benchmark::DoNotOptimize(analyze_nonlinear(wing_geometry(a), a, cases, 3.0, 12.0, 1.225, options).CL);
    }
}
BENCHMARK(BM_NonlinearOnStoredPolars)->Unit(benchmark::kMillisecond);

}  // namespace

