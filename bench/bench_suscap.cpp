// The panel method's costly steps at 1,000, 3,000, 6,000 and 10,000 panels:
// the assembly of the N² influence pairs, the dense solve, and a closed body
// solved end to end; the default glider through the aircraft adapter at the
// tabs' default loft (wing only, about 2,200 panels, and all parts, about
// 3,300, at 0 and 3 wake updates); and the tab's preview rebuild on the GUI
// thread.
//
// The solve reports the factorisation's rate next to the machine's LAPACK
// dgetrf (OpenBLAS) on the same matrix, in the same run, with the same number
// of threads: `ratio_lapack` is the figure to watch (goal ≥ 0.8). Beside it,
// Eigen's partial-pivot LU on one thread (Eigen runs single-threaded here):
// `ratio_eigen_1t` is the old figure (the solver's threads against Eigen's
// one), `ratio_eigen_per_thread` the like-for-like one (the solver's rate per
// thread against Eigen's). Every case reports the peak memory of the process
// during that case alone (the kernel's high-water mark, reset at its start).
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <cblas.h>
#include <lapacke.h>

#include <Eigen/LU>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/dense_solver.h"
#include "common/memory_info.h"
#include "common/processors.h"
#include "aircraft/aircraft_geometry.h"
#include "panel/panel_method.h"
#include "panel/ui/panel_method_view.h"
#include "panel/suscap_test_bodies.h"
#include "panel/suscap_solver.h"

namespace {

using namespace halvane::suscap;

// A closed sphere of about n panels (2·nt² panels on nt latitude bands).
Model sphere_of(long n) {
    const int nt = static_cast<int>(std::lround(std::sqrt(n / 2.0)));
    return Model(halvane::suscap::testing::sphere(nt, 2 * nt));
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Resets the process's peak resident size to its current size (Linux's
// clear_refs), so that the peak read at the end belongs to one case.
void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// VmHWM of /proc/self/status in MiB; the lifetime peak where it is missing.
double peak_mib() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            in >> kib;
            return kib / 1024.0;
        }
        std::getline(in, key);
    }
    return static_cast<double>(halvane::peak_memory_bytes()) / 1048576.0;
}

double lu_flops(Index n) { return 2.0 / 3.0 * std::pow(static_cast<double>(n), 3); }

// The solver's LU (the dense solver service) and the machine's dgetrf on
// copies of A0, with the same number of threads, each the better of two runs
// so that neither pays for waking its threads.
std::pair<double, double> factorisation_seconds(const Eigen::MatrixXd& A0, int workers) {
    Eigen::MatrixXd A;
    auto best_of_two = [&](const auto& factorise) {
        double best = 0.0;
        for (int run = 0; run < 2; ++run) {
            A = A0;
            const auto t0 = std::chrono::steady_clock::now();
            factorise();
            const double t = seconds_since(t0);
            best = run == 0 ? t : std::min(best, t);
        }
        return best;
    };
    const double lu_s = best_of_two([&] {
        const halvane::DenseLu lu(A, workers);
        benchmark::DoNotOptimize(lu.zero_pivot());
    });
    const Index N = A0.rows();
    std::vector<lapack_int> piv(static_cast<size_t>(N));
    const int previous = openblas_get_num_threads();
    openblas_set_num_threads(workers);
    const double lapack_s = best_of_two([&] {
        LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, static_cast<lapack_int>(N), static_cast<lapack_int>(N), A.data(),
                            static_cast<lapack_int>(N), piv.data());
    });
    openblas_set_num_threads(previous);
    return {lu_s, lapack_s};
}

void BM_SuscapAssembly(benchmark::State& state) {
    reset_peak_memory();
    Model m = sphere_of(state.range(0));
    const double n = static_cast<double>(m.n_panels());
    for (auto _ : state) {
        Suscap s(m, Freestream{}, "gradient", false);
        s.assemble_body();
        benchmark::DoNotOptimize(s.C()->data());
    }
    state.counters["panels"] = n;
    state.counters["pairs_per_s"] = benchmark::Counter(n * n, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = halvane::max_workers();
    state.counters["peak_MB"] = peak_mib();
}

void BM_SuscapSolve(benchmark::State& state) {
    reset_peak_memory();
    Model m = sphere_of(state.range(0));
    const Index N = m.n_panels();
    const int workers = halvane::max_workers();
    Suscap s(m, Freestream{}, "gradient", false);
    s.assemble_body();
    const WakeInfluence W = s.assemble_wake(false);
    double solve_s = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto [phi, un] = s.solve_potential(W);
        solve_s += seconds_since(t0);
        benchmark::DoNotOptimize(phi.data());
    }
    solve_s /= static_cast<double>(state.iterations());
    const double peak = peak_mib();

    // The system matrix I − C, factorised three ways from the same copy.
    Eigen::MatrixXd A0 = -*s.C();
    A0.diagonal().array() += 1.0;
    const auto [lu_s, lapack_s] = factorisation_seconds(A0, workers);
    Eigen::MatrixXd A = A0;
    const auto t0 = std::chrono::steady_clock::now();
    Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>> eigen_lu(A);
    const double eigen_s = seconds_since(t0);
    benchmark::DoNotOptimize(eigen_lu.matrixLU().data());

    const double flops = lu_flops(N);
    state.counters["panels"] = static_cast<double>(N);
    state.counters["workers"] = workers;
    state.counters["solve_s"] = solve_s;
    state.counters["lu_GFLOPs"] = flops / lu_s * 1e-9;
    state.counters["lapack_GFLOPs"] = flops / lapack_s * 1e-9;
    state.counters["ratio_lapack"] = lapack_s / lu_s;
    state.counters["eigen_1t_GFLOPs"] = flops / eigen_s * 1e-9;
    state.counters["ratio_eigen_1t"] = eigen_s / lu_s;
    state.counters["ratio_eigen_per_thread"] = eigen_s / lu_s / workers;
    state.counters["peak_MB"] = peak;
}

// A closed body solved end to end (assembly, solve, velocities, pressures,
// forces and the boundary-condition residual), as a user's run does it.
void BM_SuscapClosedBody(benchmark::State& state) {
    reset_peak_memory();
    Model m = sphere_of(state.range(0));
    for (auto _ : state) {
        Suscap s(m, Freestream{}, "gradient", false);
        benchmark::DoNotOptimize(s.run()->CL);
    }
    state.counters["panels"] = static_cast<double>(m.n_panels());
    state.counters["workers"] = halvane::max_workers();
    state.counters["peak_MB"] = peak_mib();
}

// The default glider through the adapter: args (all parts?, wake updates).
void BM_GliderPanelAnalysis(benchmark::State& state) {
    namespace pm = halvane::panel_method;
    const halvane::aircraft::AircraftSpec spec = halvane::aircraft::glider_airframe();
    const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
    pm::PanelAnalysisSettings settings;
    settings.wake_iterations = state.range(1);
    settings.parts = state.range(0) ? pm::PartSwitches{true, true, true, true} : pm::PartSwitches{false, false, false, false};
    reset_peak_memory();
    double total_s = 0.0;
    long panels = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const pm::PanelAnalysisResult r = pm::analyze(parts, spec, settings);
        total_s += seconds_since(t0);
        panels = r.source_panels;
        benchmark::DoNotOptimize(r.circulation_lift);
    }
    const double peak = peak_mib();
    // The assembly alone, and the LU share on this model's system matrix.
    pm::BuiltModel built =
        pm::build_model(pm::panel_loft(parts, spec, *settings.loft), spec, settings.parts, settings.wake_station_count);
    Suscap s(built.model, Freestream{settings.alpha_deg, 0.0, settings.mach, settings.speed}, "gradient", false);
    const auto t0 = std::chrono::steady_clock::now();
    s.assemble_body();
    const double assembly_s = seconds_since(t0);
    const WakeInfluence W = s.assemble_wake(false);
    Eigen::MatrixXd A0 = -*s.C() - W.dense();
    A0.diagonal().array() += 1.0;
    state.counters["panels"] = static_cast<double>(panels);
    state.counters["run_s"] = total_s / static_cast<double>(state.iterations());
    state.counters["assembly_s"] = assembly_s;
    const auto [lu_s, lapack_s] = factorisation_seconds(A0, halvane::max_workers());
    state.counters["ratio_lapack"] = lapack_s / lu_s;
    state.counters["peak_MB"] = peak;
}

QApplication& app() { return halvane::bench::offscreen_app(); }

// One rebuild of the tab's preview (all parts of the default glider) and its
// paint, as a change of the wake station count does it (goal: under 10 ms).
void BM_PanelPreviewRebuild(benchmark::State& state) {
    app();
    struct View : QObject {
        halvane::aircraft::AircraftSpec airframe = halvane::aircraft::glider_airframe();
        halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(airframe);
    } view;
    auto target = std::make_shared<halvane::panel_ui::PanelTarget>();
    target->airframe = [&] { return &view.airframe; };
    target->parts = [&] { return &view.parts; };
    halvane::panel_ui::PanelMethodPanel tab;
    tab.resize(900, 900);
    for (QCheckBox* box : {tab.include_body, tab.include_tail, tab.include_fin}) box->setChecked(true);
    tab.set_target(target);
    int stations = 8;
    double model_s = 0.0;
    for (auto _ : state) {
        stations = stations == 8 ? 9 : 8;
        const auto t0 = std::chrono::steady_clock::now();
        tab.wake_stations->setValue(stations);
        model_s += seconds_since(t0);
        benchmark::DoNotOptimize(tab.preview->grab());
    }
    // The model part of the rebuild; the rest is the paint.
    state.counters["model_ms"] = model_s * 1e3 / static_cast<double>(state.iterations());
    state.counters["panels"] = static_cast<double>(tab.preview->model() ? tab.preview->model()->n_panels() : 0);
}

}  // namespace

#define HALVANE_SIZES Arg(1000)->Arg(3000)->Arg(6000)->Arg(10000)
BENCHMARK(BM_SuscapAssembly)->HALVANE_SIZES->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapSolve)->HALVANE_SIZES->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapClosedBody)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GliderPanelAnalysis)
    ->Args({0, 0})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_PanelPreviewRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
