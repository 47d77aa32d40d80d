// The source–doublet panel method on both presets (default glider and
// human-powered aircraft) with all parts:
// - the run end to end, with the SUSCAP method run on the same airframe and
//   parts (no wake updates) beside it: `ratio_suscap` is the figure to watch
//   (goal ≤ 1.5; this method has a little fewer panels, as it leaves out the
//   buried ones);
// - `lu_share`: the part of the run that an LU of that size takes (the
//   service's dgetrf on a matrix of the run's order);
// - the 1-norm condition estimate after the LU (dgecon) against the
//   values-only SVD that the solver computes only near the switch, at about
//   2,600 panels (`ratio_svd`: how many estimates one SVD costs);
// - the tab's preview rebuild, from the change until the model built on its
//   worker is on show (goal under 30 ms);
// - the stop latency: from the stop request during the assembly to the end
//   of the worker thread (goal under 0.1 s);
// - past the dense limit: a sphere and the default glider of about 80,000
//   panels solved with the products evaluated on the fly (peak memory, time,
//   iterations, residual; goal ≤ 2 GiB).
#include <QCheckBox>
#include <QEventLoop>
#include <QSpinBox>
#include <benchmark/benchmark.h>

#include "bench_run.h"
#include "offscreen_app.h"
#include "panel_solve_counters.h"
#include "peak_memory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "aircraft/aircraft_geometry.h"
#include "common/dense_solver.h"
#include "common/pcg64.h"
#include "common/processors.h"
#include "panel/katz_panel.h"
#include "panel/panel_method.h"
#include "panel/suscap_test_bodies.h"
#include "panel/ui/katz_panel_view.h"

namespace {

namespace ac = halvane::aircraft;
namespace katz = halvane::katz;
namespace pm = halvane::panel_method;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

ac::AircraftSpec preset(long index) { return index == 0 ? ac::glider_airframe() : ac::human_powered_airframe(); }

katz::KatzSettings all_parts(const ac::AircraftSpec& spec) {
    katz::KatzSettings s;
    s.include_body = s.include_tail = s.include_fin = true;
    s.include_canopy = spec.has_canopy;
    return s;
}

// A well-conditioned dense matrix of order n.
Eigen::MatrixXd test_matrix(Eigen::Index n) {
    halvane::Pcg64 random(7);
    Eigen::MatrixXd a(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
        for (Eigen::Index i = 0; i < n; ++i) a(i, j) = random.uniform() - 0.5;
    }
    a.diagonal().array() += static_cast<double>(n);
    return a;
}

void BM_KatzEndToEnd(benchmark::State& state) {
    const ac::AircraftSpec spec = preset(state.range(0));
    const halvane::PartMeshMap parts = ac::build_aircraft(spec);
    const katz::KatzSettings settings = all_parts(spec);
    pm::PanelAnalysisSettings suscap;
    suscap.parts = {settings.include_body, settings.include_tail, settings.include_canopy, settings.include_fin};
    suscap.wake_iterations = 0;
    double katz_s = 0.0, suscap_s = 0.0;
    long panels = 0, suscap_panels = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const katz::KatzAnalysis a = katz::analyze(parts, spec, settings);
        katz_s += seconds_since(t0);
        panels = a.result.surface_panels;
        benchmark::DoNotOptimize(a.result.CL_circulation);
        t0 = std::chrono::steady_clock::now();
        const pm::PanelAnalysisResult s = pm::analyze(parts, spec, suscap);
        suscap_s += seconds_since(t0);
        suscap_panels = s.source_panels;
    }
    katz_s /= static_cast<double>(state.iterations());
    suscap_s /= static_cast<double>(state.iterations());
    Eigen::MatrixXd a = test_matrix(panels);
    const auto t0 = std::chrono::steady_clock::now();
    const halvane::DenseLu lu(a);
    const double lu_s = seconds_since(t0);
    benchmark::DoNotOptimize(lu.zero_pivot());
    state.counters["panels"] = static_cast<double>(panels);
    state.counters["suscap_panels"] = static_cast<double>(suscap_panels);
    state.counters["run_s"] = katz_s;
    state.counters["suscap_s"] = suscap_s;
    state.counters["ratio_suscap"] = katz_s / suscap_s;
    state.counters["lu_share"] = lu_s / katz_s;
    state.counters["workers"] = halvane::max_workers();
}

void BM_KatzConditionEstimate(benchmark::State& state) {
    const Eigen::MatrixXd a0 = test_matrix(state.range(0));
    double estimate_s = 0.0;
    for (auto _ : state) {
        Eigen::MatrixXd a = a0;
        const halvane::DenseLu lu(a);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(lu.rcond());
        estimate_s += seconds_since(t0);
    }
    estimate_s /= static_cast<double>(state.iterations());
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(halvane::condition_number(a0));
    const double svd_s = seconds_since(t0);
    state.counters["estimate_ms"] = estimate_s * 1e3;
    state.counters["svd_ms"] = svd_s * 1e3;
    state.counters["ratio_svd"] = svd_s / estimate_s;
}

// The surface speed of a solved model, evaluated again as every further
// flight condition of the same model evaluates it (arg 0: the default
// glider, every part; 1: a closed sphere of 48 bands, 48 panels round, whose
// poles close in fans of triangles). `speed_ms` is one evaluation (the apex
// fans' stencils kept with the model), `apex_ms` those stencils found once
// for a new surface, `afresh_ms` an evaluation that finds them again each
// time (`ratio_afresh`: kept against found), `ratio_lu` one evaluation against an LU factorisation
// and solve of the same order in the same run (the figure to watch: the
// evaluation should stay a small part of one flight condition),
// `fan_panels` the panels that take the wide fit.
void BM_KatzSurfaceSpeed(benchmark::State& state) {
    const bool glider = state.range(0) == 0;
    const katz::KatzModel model = [&] {
        if (!glider) return katz::model_from_suscap(halvane::suscap::Model(halvane::suscap::testing::sphere(48, 48)));
        const ac::AircraftSpec spec = ac::glider_airframe();
        katz::KatzSettings s = all_parts(spec);
        return katz::analyze(ac::build_aircraft(spec), spec, s).model;
    }();
    const double speed = glider ? 12.0 : 1.0, alpha = glider ? 4.0 : 0.0;
    const katz::KatzPanelResult r = katz::solve(model, speed, alpha, 0.0, 1.225);
    const double a = alpha * M_PI / 180.0;
    const katz::Vec3 vinf(speed * std::cos(a), 0.0, speed * std::sin(a));
    double speed_s = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(katz::tangential_speed(model, r.mu, vinf));
        speed_s += seconds_since(t0);
    }
    speed_s /= static_cast<double>(state.iterations());
    // The stencils as a model of a new surface finds them, once, and the
    // evaluation with them found afresh every time.
    katz::KatzModel fresh = model;
    fresh.apex_cache = katz::ApexStencilCache();
    auto t0 = std::chrono::steady_clock::now();
    const katz::ApexStencilCache::Stencils wide = katz::apex_stencils(fresh);
    const double apex_s = seconds_since(t0);
    const int afresh = halvane::bench::smoke_or(1, 20);
    t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < afresh; ++k) {
        fresh.apex_cache = katz::ApexStencilCache();
        benchmark::DoNotOptimize(katz::tangential_speed(fresh, r.mu, vinf));
    }
    const double afresh_s = seconds_since(t0) / afresh;
    long fan_panels = 0;
    for (const katz::IndexArray& w : *wide) fan_panels += w.size() > 0 ? 1 : 0;
    const Eigen::Index n = model.surface.size();
    Eigen::MatrixXd m = test_matrix(n);
    const Eigen::VectorXd b = Eigen::VectorXd::Ones(n);
    t0 = std::chrono::steady_clock::now();
    const halvane::DenseLu lu(m);
    benchmark::DoNotOptimize(lu.solve(b));
    const double lu_s = seconds_since(t0);
    state.counters["panels"] = static_cast<double>(n);
    state.counters["fan_panels"] = static_cast<double>(fan_panels);
    state.counters["speed_ms"] = speed_s * 1e3;
    state.counters["apex_ms"] = apex_s * 1e3;
    state.counters["afresh_ms"] = afresh_s * 1e3;
    state.counters["ratio_afresh"] = speed_s / afresh_s;
    state.counters["lu_ms"] = lu_s * 1e3;
    state.counters["ratio_lu"] = speed_s / lu_s;
}

// The view as far as the tab sees it.
struct View : QObject {
    explicit View(long index) : airframe(preset(index)), parts(ac::build_aircraft(airframe)) {}
    ac::AircraftSpec airframe;
    halvane::PartMeshMap parts;
    halvane::panel_ui::PanelTargetPtr target() {
        auto t = std::make_shared<halvane::panel_ui::PanelTarget>();
        t->airframe = [this] { return &airframe; };
        t->parts = [this] { return &parts; };
        return t;
    }
};

// One preview rebuild as a change of the wake stations makes it, with its
// paint (goal: the rebuild under 30 ms).
void BM_KatzPreviewRebuild(benchmark::State& state) {
    halvane::bench::offscreen_app();
    View view(state.range(0));
    halvane::panel_ui::KatzPanelPanel tab;
    tab.resize(900, 900);
    tab.include_canopy->setChecked(view.airframe.has_canopy);
    tab.set_target(view.target());
    int stations = 4;
    double model_s = 0.0;
    for (auto _ : state) {
        stations = stations == 4 ? 5 : 4;
        const auto t0 = std::chrono::steady_clock::now();
        {
            // The model is built on a worker; the loop ends when it is on show.
            QEventLoop loop;
            QObject::connect(&tab, &halvane::panel_ui::PanelTabBase::preview_ready, &loop, &QEventLoop::quit);
            tab.wake_stations->setValue(stations);
            if (tab.preview_building()) loop.exec();
        }
        model_s += seconds_since(t0);
        benchmark::DoNotOptimize(tab.preview->grab());
    }
    state.counters["rebuild_ms"] = model_s * 1e3 / static_cast<double>(state.iterations());
    state.counters["panels"] =
        static_cast<double>(tab.preview->katz_model() ? tab.preview->katz_model()->surface.size() : 0);
}

// From the stop request, made once the assembly has started, to the end of
// the worker thread (goal: under 0.1 s).
void BM_KatzStopLatency(benchmark::State& state) {
    const ac::AircraftSpec spec = preset(state.range(0));
    const halvane::PartMeshMap parts = ac::build_aircraft(spec);
    double latency_s = 0.0;
    for (auto _ : state) {
        halvane::panel_ui::KatzThread worker(parts, spec, all_parts(spec));
        std::mutex mutex;
        std::condition_variable assembling;
        bool started = false;
        QObject::connect(
            &worker, &halvane::panel_ui::KatzThread::advanced, &worker,
            [&](int percent, const QString&) {
                if (percent < 5) return;
                std::lock_guard lock(mutex);
                started = true;
                assembling.notify_one();
            },
            Qt::DirectConnection);
        worker.start();
        {
            std::unique_lock lock(mutex);
            assembling.wait(lock, [&] { return started; });
        }
        const auto t0 = std::chrono::steady_clock::now();
        worker.requestInterruption();
        worker.wait();
        latency_s += seconds_since(t0);
    }
    state.counters["stop_ms"] = latency_s * 1e3 / static_cast<double>(state.iterations());
}

// Past the dense limit (arg 0: a closed sphere of about 80,000 panels; 1:
// the default glider, every part, at the tabs' finest loft, about 80,000;
// 2: the same at half the finest loft, about 20,000, for the iterations and
// the time per iteration in a fraction of the finest's minutes):
// the solve end to end at 8 threads with the influence coefficients
// evaluated on the fly in every product, as the solver chooses where one
// N×N matrix would not fit in half the machine's memory. `peak_MiB` is the
// figure to watch (goal ≤ 2048), beside the time, the GMRES iterations and
// the relative residual; `rhs_s` is the pass over the sources' kernels,
// `gmres_s` the iterations with their preconditioner, `s_per_iteration` one
// GMRES iteration (about one product), `dense_GiB` the one matrix it did
// without. The sphere also gives its largest and mean
// Cp error against the exact flow, 1 − 9/4 sin²ψ. The smoke run forces the
// same path at a few hundred panels.
void BM_KatzPastTheDenseLimit(benchmark::State& state) {
    constexpr int THREADS = 8;
    const bool smoke = halvane::bench::smoke_run();
    const bool sphere = state.range(0) == 0;
    const auto built_at = std::chrono::steady_clock::now();
    const katz::KatzModel model = [&] {
        if (sphere) {
            const int nt = smoke ? 14 : 200;
            return katz::model_from_suscap(halvane::suscap::Model(halvane::suscap::testing::sphere(nt, 2 * nt)));
        }
        const ac::AircraftSpec spec = ac::glider_airframe();
        const pm::PanelLoft loft = smoke                  ? pm::PanelLoft{8, 4}
                                   : state.range(0) == 1 ? pm::FINEST_LOFT
                                                         : pm::PanelLoft{pm::FINEST_LOFT.chord_points / 2,
                                                                         pm::FINEST_LOFT.span_panels / 2};
        return katz::build_model(pm::panel_loft(ac::build_aircraft(spec), spec, loft), spec, true, true, false, true, 4);
    }();
    const double model_s = seconds_since(built_at);
    const double speed = sphere ? 1.0 : 12.0, alpha = sphere ? 0.0 : 4.0;
    katz::KatzSolveOptions options;
    options.workers = THREADS;
    // The smoke run and the half loft, whose matrix would still fit, take
    // the path on the fly by request.
    if (smoke || state.range(0) == 2) options.storage = halvane::suscap::InfluenceStorage::on_the_fly;
    halvane::bench::reset_peak_memory();
    katz::KatzPanelResult r;
    double run_s = 0.0, rhs_s = 0.0, gmres_s = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The reports mark the phases: 80 % once the sources' right-hand
        // side is summed, 88 % once GMRES has ended.
        double solving_at = 0.0, solved_at = 0.0;
        const auto phases = [&](int percent, const std::string&) {
            if (percent >= 80 && solving_at == 0.0) solving_at = seconds_since(t0);
            if (percent >= 88 && solved_at == 0.0) solved_at = seconds_since(t0);
        };
        try {
            r = katz::solve(model, speed, alpha, 0.0, 1.225, phases, {}, options);
        } catch (const halvane::suscap::SolveNotConverged& e) {
            // Refused honestly: the case says so, with the time it took.
            state.SetLabel(e.what());
            solved_at = seconds_since(t0);
        }
        run_s = seconds_since(t0);
        rhs_s = solving_at;
        gmres_s = solved_at - solving_at;
    }
    const double peak = halvane::bench::peak_mib();
    const double n = static_cast<double>(model.surface.size());
    const int iterations = r.linear.record ? r.linear.record->iterations() : 0;
    state.counters["panels"] = n;
    state.counters["wake_panels"] = static_cast<double>(r.wake_panels);
    state.counters["workers"] = THREADS;
    state.counters["on_the_fly"] = r.linear.on_the_fly ? 1 : 0;
    state.counters["model_s"] = model_s;
    state.counters["run_s"] = run_s;
    state.counters["rhs_s"] = rhs_s;
    state.counters["gmres_s"] = gmres_s;
    state.counters["s_per_iteration"] = gmres_s / std::max(iterations, 1);
    halvane::bench::panel_solve_counters(state, r.linear, r.CL, peak, n);
    // A refused solve leaves no pressures to hold against the exact flow.
    if (sphere && r.cp.size() == model.surface.collocation.rows()) {
        halvane::bench::sphere_cp_counters(state, model.surface.collocation, r.cp);
    }
}

}  // namespace

// Argument: 0 the default glider, 1 the human-powered aircraft.
// One pass of each, and a small system for the estimate, in the smoke run.
const int ITERATIONS = halvane::bench::smoke_or(1, 3);
BENCHMARK(BM_KatzEndToEnd)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(ITERATIONS)->UseRealTime();
BENCHMARK(BM_KatzConditionEstimate)
    ->Arg(halvane::bench::smoke_or(400, 2600))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ITERATIONS)
    ->UseRealTime();
BENCHMARK(BM_KatzSurfaceSpeed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KatzPreviewRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KatzStopLatency)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS)->UseRealTime();
BENCHMARK(BM_KatzPastTheDenseLimit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
