// The nonlinear glide window: opening it on a database of 50 stored runs
// (the ranking query and one section query per run; goal under 100 ms), and
// one run from the press of the run button to its result on polars stored in
// the catalogue, split into the polar preparation and the glide.
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>

#include <chrono>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/autocalc_search.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "support/test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace halvane::optimisation::ui {
namespace {

QApplication& app() { return halvane::bench::offscreen_app(); }

aircraft::AircraftSpec square_wing(int airfoil_id) {
    aircraft::AircraftSpec a = aircraft::glider_airframe();
    a.span_m = 12.0 / 0.9;
    a.set_planform_sections({{0.0, 0.9, 0}, {1.0, 0.9, 0}});
    a.wing_airfoil_id = airfoil_id;
    return a;
}

void BM_GlideWindow_Open50Runs(benchmark::State& state) {
    app();
    halvane::testing::TempDir dir;
    const auto db = dir / "autocalc.db";
    const auto airframe = square_wing(1);
    for (int i = 0; i < 50; ++i) {
        Nonlinear3DOFResult r;
        r.x_m = r.z_m = r.time_s = r.pitch_deg = r.speed_mps = std::vector<double>(400, 1.0);
        r.distance_m = 20.0 + i;
        wing::SectionCase c;
        c.airfoil_name = "NACA 0012";
        autocalc_db::SaveOptions options;
        options.path = db;
        autocalc_db::save_run(r, flight::vr36_params(), airframe, {c, c, c, c}, options);
    }
    for (auto _ : state) {
        Nonlinear3DOFDialog dialog(airframe, flight::glider_spec(), "glider", nullptr, db);
        benchmark::DoNotOptimize(dialog.ranking->rowCount());
    }
}
BENCHMARK(BM_GlideWindow_Open50Runs)->Unit(benchmark::kMillisecond);

void BM_GlideWindow_RunOnStoredPolars(benchmark::State& state) {
    app();
    halvane::testing::ScopedCatalogue cat;
    database::set_setting(cat.path, database::XFOIL_EXECUTABLE_KEY, "/bin/true");
    const int64_t id = cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12));
    const auto airframe = square_wing(static_cast<int>(id));
    halvane::testing::TempDir dir;
    Nonlinear3DOFDialog dialog(airframe, flight::glider_spec(), "glider", nullptr, dir / "autocalc.db");
    const double speed = autocalc::trim_speed(95.0, airframe.wing_area(), 0.85);
    cat.add_run(id, speed * 0.9 / 1.5e-05, halvane::testing::linear_polar(-8, 16), "", "XFOIL", 0, false, speed / 340.0,
                -8.0, 16.0, 1.0);
    using Clock = std::chrono::steady_clock;
    double preparation = 0.0, glide = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Clock::time_point glide_start = start;
        dialog.run_button->click();
        QObject::connect(dialog.worker.data(), &GlideRunWorker::advanced, &dialog,
                         [&](int, int, const QString& message) {
                             if (message.startsWith(QStringLiteral("非線形3DOF"))) glide_start = Clock::now();
                         });
        while (dialog.worker) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto end = Clock::now();
        preparation += std::chrono::duration<double>(glide_start - start).count();
        glide += std::chrono::duration<double>(end - glide_start).count();
    }
    state.counters["preparation_s"] = benchmark::Counter(preparation, benchmark::Counter::kAvgIterations);
    state.counters["glide_s"] = benchmark::Counter(glide, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GlideWindow_RunOnStoredPolars)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace halvane::optimisation::ui
