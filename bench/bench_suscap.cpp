// The panel method's costly steps at 1,000, 3,000, 6,000 and 10,000 panels:
// the assembly of the N² influence pairs, the dense solve, and a closed body
// solved end to end.
//
// The solve reports the factorisation's rate next to the machine's LAPACK
// dgetrf (OpenBLAS) on the same matrix, in the same run, with the same number
// of threads: `ratio_lapack` is the figure to watch (goal ≥ 0.8). Beside it,
// Eigen's partial-pivot LU on one thread (Eigen runs single-threaded here):
// `ratio_eigen_1t` is the old figure (the solver's threads against Eigen's
// one), `ratio_eigen_per_thread` the like-for-like one (the solver's rate per
// thread against Eigen's). Every case reports the peak memory of the process
// during that case alone (the kernel's high-water mark, reset at its start).
#include <benchmark/benchmark.h>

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

    // The system matrix I − C, factorised three ways from the same copy; the
    // solver's LU and the machine's dgetrf are timed as the better of two
    // runs, so that neither pays for waking its threads.
    Eigen::MatrixXd A0 = -*s.C();
    A0.diagonal().array() += 1.0;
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
    std::vector<lapack_int> piv(static_cast<size_t>(N));
    const int previous = openblas_get_num_threads();
    openblas_set_num_threads(workers);
    const double lapack_s = best_of_two([&] {
        LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, static_cast<lapack_int>(N), static_cast<lapack_int>(N), A.data(),
                            static_cast<lapack_int>(N), piv.data());
    });
    openblas_set_num_threads(previous);

    A = A0;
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

}  // namespace

#define HALVANE_SIZES Arg(1000)->Arg(3000)->Arg(6000)->Arg(10000)
BENCHMARK(BM_SuscapAssembly)->HALVANE_SIZES->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapSolve)->HALVANE_SIZES->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapClosedBody)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
