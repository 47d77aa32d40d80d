// The panel method's costly steps at 1,000, 3,000, 6,000 and 10,000 panels:
// the assembly of the N² influence pairs, the dense solve, and a closed body
// of 10,000 panels solved end to end at 8 threads against one dgetrf of its
// matrix; GMRES against the LU of the same system on a lifting wing and on
// the glider lofted to about 10,000 panels (iterations, CL and Cp
// differences); a sphere and the glider of about 80,000 panels solved with
// the products evaluated on the fly (peak memory, time, iterations); the default glider through the aircraft adapter at the
// tabs' default loft (wing only, about 2,200 panels, and all parts, about
// 3,300, at 0 and 3 wake updates); and the tab's preview rebuild, from the
// change until the model built on its worker is on show.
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
#include <QEventLoop>
#include <QSpinBox>
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <cblas.h>
#include <lapacke.h>

#include <Eigen/LU>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/dense_solver.h"
#include "common/memory_info.h"
#include "common/processors.h"
#include "bench_run.h"
#include "panel_solve_counters.h"
#include "peak_memory.h"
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

using halvane::bench::peak_mib;
using halvane::bench::reset_peak_memory;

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

// The assembly with the far-field rule; `far_field_speedup` is the time of
// the same assembly with the closed forms everywhere, in the same run, over it.
void BM_SuscapAssembly(benchmark::State& state) {
    reset_peak_memory();
    Model m = sphere_of(state.range(0));
    const double n = static_cast<double>(m.n_panels());
    double far_s = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Suscap s(m, Freestream{}, "gradient", false);
        s.assemble_body();
        benchmark::DoNotOptimize(s.C()->data());
        far_s = seconds_since(t0);
    }
    SuscapOptions closed_forms;
    closed_forms.far_field_ratio = NO_FAR_FIELD;
    const auto t0 = std::chrono::steady_clock::now();
    {
        Suscap s(m, Freestream{}, "gradient", false, closed_forms);
        s.assemble_body();
        benchmark::DoNotOptimize(s.C()->data());
    }
    const double closed_s = seconds_since(t0);
    state.counters["assembly_s"] = far_s;
    state.counters["closed_forms_s"] = closed_s;
    state.counters["far_field_speedup"] = closed_s / far_s;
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

// One LAPACKE_dgetrf of a copy of A0 on `workers` threads.
double dgetrf_seconds(const Eigen::MatrixXd& A0, int workers) {
    Eigen::MatrixXd A = A0;
    const Index N = A0.rows();
    std::vector<lapack_int> piv(static_cast<size_t>(N));
    const int previous = openblas_get_num_threads();
    openblas_set_num_threads(workers);
    const auto t0 = std::chrono::steady_clock::now();
    LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, static_cast<lapack_int>(N), static_cast<lapack_int>(N), A.data(),
                        static_cast<lapack_int>(N), piv.data());
    const double t = seconds_since(t0);
    openblas_set_num_threads(previous);
    return t;
}

// The thread count of the paired measurements below.
constexpr int THREADS = 8;

SuscapOptions threads_options() {
    SuscapOptions o;
    o.workers = THREADS;
    return o;
}

// A closed body solved end to end at 8 threads (assembly, solve, surface
// speeds; then run() as a user's run does it, with pressures, forces and the
// boundary-condition residual), against one dgetrf of its system matrix on
// as many threads: `ratio_dgetrf` is the figure to watch (goal ≤ 0.3).
void BM_SuscapClosedBody(benchmark::State& state) {
    reset_peak_memory();
    Model m = sphere_of(halvane::bench::smoke_or(400L, state.range(0)));
    const Freestream fs{3.0, 0.0, 0.0, 1.0};
    double assembly_s = 0, solve_s = 0, speeds_s = 0, run_s = 0;
    int iterations = 0;
    Eigen::MatrixXd A0;
    for (auto _ : state) {
        {
            Suscap s(m, fs, "gradient", false, threads_options());
            auto t0 = std::chrono::steady_clock::now();
            s.assemble_body();
            assembly_s = seconds_since(t0);
            t0 = std::chrono::steady_clock::now();
            const WakeInfluence W = s.assemble_wake(false);
            const auto [phi, un] = s.solve_potential(W);
            solve_s = seconds_since(t0);
            iterations = s.linear_solve().record ? s.linear_solve().record->iterations() : 0;
            t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(s.physical_velocity(s.surface_velocity(phi, un, W)).data());
            speeds_s = seconds_since(t0);
            A0 = -*s.C();
        }
        Suscap s(m, fs, "gradient", false, threads_options());
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.run()->CL);
        run_s = seconds_since(t0);
    }
    const double peak = peak_mib();
    A0.diagonal().array() += 1.0;
    const double lapack_s = dgetrf_seconds(A0, THREADS);
    const double phases_s = assembly_s + solve_s + speeds_s;
    state.counters["panels"] = static_cast<double>(m.n_panels());
    state.counters["workers"] = THREADS;
    state.counters["assembly_s"] = assembly_s;
    state.counters["solve_s"] = solve_s;
    state.counters["speeds_s"] = speeds_s;
    state.counters["gmres_iterations"] = iterations;
    state.counters["end_to_end_s"] = phases_s;
    state.counters["run_s"] = run_s;
    state.counters["dgetrf_s"] = lapack_s;
    state.counters["ratio_dgetrf"] = phases_s / lapack_s;
    state.counters["ratio_dgetrf_run"] = run_s / lapack_s;
    state.counters["peak_MB"] = peak;
}

// One potential solve of a model and what it gives.
struct Solved {
    double solve_s = 0.0;
    double CL = 0.0;
    VectorXd cp;
    int iterations = 0;
    bool converged = false;
};

Solved solve_once(Model m, const Freestream& fs, SuscapOptions options) {
    options.workers = THREADS;
    Suscap s(m, fs, "gradient", false, options);
    s.assemble_body();
    const WakeInfluence W = s.assemble_wake(true);
    const auto t0 = std::chrono::steady_clock::now();
    const auto [phi, un] = s.solve_potential(W);
    Solved out;
    out.solve_s = seconds_since(t0);
    out.cp = s.pressure(s.physical_velocity(s.surface_velocity(phi, un, W)));
    out.CL = s.wind_axes(s.forces(out.cp).first)[0];
    if (s.linear_solve().record) {
        out.iterations = s.linear_solve().record->iterations();
        out.converged = s.linear_solve().record->converged() && !s.linear_solve().fell_back;
    }
    return out;
}

// A lifting model of about 10,000 panels (arg 0: a rectangular wing with its
// wake; 1: the default glider, every part, lofted finer) solved by GMRES and
// by the dense LU of the same system at 8 threads: `speedup` is the LU's
// time over GMRES's (goal ≥ 4), with the differences of CL (goal ≤ 1e-6)
// and of Cp (goal ≤ 1e-4) between the two answers.
void BM_SuscapKrylovVsLu(benchmark::State& state) {
    reset_peak_memory();
    const bool smoke = halvane::bench::smoke_run();
    Model model = [&] {
        if (state.range(0) == 0) {
            const auto w = halvane::suscap::testing::rectangular_wing(6.0, smoke ? 6 : 50, smoke ? 8 : 100);
            return Model(w.surface, {w.wake}, 6.0, 1.0, 6.0, Vec3(0.25, 0, 0), "wing");
        }
        namespace pm = halvane::panel_method;
        const halvane::aircraft::AircraftSpec spec = halvane::aircraft::glider_airframe();
        const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
        const pm::PanelLoft loft = smoke ? pm::PanelLoft{8, 4} : pm::PanelLoft{56, 30};
        return pm::build_model(pm::panel_loft(parts, spec, loft), spec, pm::PartSwitches{true, true, true, true}, 8)
            .model;
    }();
    const Freestream fs = state.range(0) == 0 ? Freestream{5.0, 0.0, 0.0, 1.0} : Freestream{4.0, 0.0, 0.035, 12.0};
    SuscapOptions krylov, lu;
    krylov.krylov_min_panels = 1;
    lu.krylov_min_panels = std::numeric_limits<Index>::max();
    Solved it, direct;
    for (auto _ : state) {
        it = solve_once(model, fs, krylov);
        direct = solve_once(model, fs, lu);
    }
    state.counters["panels"] = static_cast<double>(model.n_panels());
    state.counters["workers"] = THREADS;
    state.counters["gmres_s"] = it.solve_s;
    state.counters["lu_s"] = direct.solve_s;
    state.counters["speedup"] = direct.solve_s / it.solve_s;
    state.counters["iterations"] = it.iterations;
    state.counters["converged"] = it.converged ? 1 : 0;
    state.counters["dCL"] = std::fabs(it.CL - direct.CL);
    state.counters["dCp_max"] = (it.cp - direct.cp).cwiseAbs().maxCoeff();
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

// Past the dense limit (arg 0: a closed sphere of about 80,000 panels; 1:
// the default glider, every part, at the SUSCAP tab's finest loft, about
// 80,000): run() end to end at 8 threads with the influence coefficients
// evaluated on the fly in every product, as the solver chooses where one N×N
// matrix would not fit in half the machine's memory. `peak_MiB` is the figure to watch (goal ≤ 2048),
// beside the time, the GMRES iterations and the relative residual;
// `run_per_product` is the run's time over one product of the same system
// measured in the same run, `dense_GiB` the one matrix it did without. The
// sphere also gives its largest and mean Cp error against the exact flow,
// 1 − 9/4 sin²ψ. The smoke run forces the same path at a few hundred panels.
void BM_SuscapPastTheDenseLimit(benchmark::State& state) {
    const bool smoke = halvane::bench::smoke_run();
    const bool sphere = state.range(0) == 0;
    const auto built_at = std::chrono::steady_clock::now();
    Model model = [&] {
        if (sphere) return sphere_of(smoke ? 400L : 80000L);
        namespace pm = halvane::panel_method;
        const halvane::aircraft::AircraftSpec spec = halvane::aircraft::glider_airframe();
        const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
        const pm::PanelLoft loft = smoke ? pm::PanelLoft{8, 4} : pm::FINEST_LOFT;
        return pm::build_model(pm::panel_loft(parts, spec, loft), spec, pm::PartSwitches{true, true, true, true}, 8)
            .model;
    }();
    // The model (for the glider: the loft and the adapter, as the tab's
    // preview builds it on the GUI thread).
    const double model_s = seconds_since(built_at);
    const Freestream fs = sphere ? Freestream{0.0, 0.0, 0.0, 1.0} : Freestream{4.0, 0.0, 0.035, 12.0};
    SuscapOptions options = threads_options();
    if (smoke) options.storage = InfluenceStorage::on_the_fly;
    reset_peak_memory();
    Result r;
    bool on_the_fly = false;
    double run_s = 0.0;
    for (auto _ : state) {
        Model m = model;
        Suscap s(m, fs, "gradient", false, options);
        on_the_fly = s.on_the_fly();
        const auto t0 = std::chrono::steady_clock::now();
        r = *s.run();
        run_s = seconds_since(t0);
    }
    const double peak = peak_mib();
    // One product of the same system, for the ratio: the boundary residual
    // of a fresh solver (its right-hand side already summed) is one product.
    double product_s = 0.0;
    {
        Model m = model;
        Suscap s(m, fs, "gradient", false, options);
        s.assemble_body();
        const WakeInfluence W = s.assemble_wake(false);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.boundary_residual(r.phi, VectorXd::Zero(model.n_panels()), W, nullptr));
        product_s = seconds_since(t0);
    }
    const double n = static_cast<double>(model.n_panels());
    state.counters["panels"] = n;
    state.counters["workers"] = THREADS;
    state.counters["on_the_fly"] = on_the_fly ? 1 : 0;
    state.counters["model_s"] = model_s;
    state.counters["run_s"] = run_s;
    state.counters["product_s"] = product_s;
    state.counters["run_per_product"] = run_s / product_s;
    halvane::bench::panel_solve_counters(state, r.linear, r.CL, peak, n);
    if (sphere) halvane::bench::sphere_cp_counters(state, model.surface.centroid(), r.cp);
}

QApplication& app() { return halvane::bench::offscreen_app(); }

// One rebuild of the tab's preview (all parts of the default glider) and its
// paint, as a change of the wake station count does it (goal: under 10 ms;
// bench_panel_preview times how long the GUI thread is held).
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
    // The model part of the rebuild; the rest is the paint.
    state.counters["model_ms"] = model_s * 1e3 / static_cast<double>(state.iterations());
    state.counters["panels"] = static_cast<double>(tab.preview->model() ? tab.preview->model()->n_panels() : 0);
}

}  // namespace

#define HALVANE_SIZES Arg(1000)->Arg(3000)->Arg(6000)->Arg(10000)
BENCHMARK(BM_SuscapAssembly)->HALVANE_SIZES->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapSolve)->HALVANE_SIZES->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapClosedBody)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapKrylovVsLu)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapPastTheDenseLimit)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GliderPanelAnalysis)
    ->Args({0, 0})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_PanelPreviewRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
