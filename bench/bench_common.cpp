// Number text is written for every value of every stored table; the dense
// LU factorises the panel and lifting systems; the singular-value
// decomposition serves the least-squares fits and the glide optimisation's
// restoration.
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <cblas.h>
#include <lapacke.h>

#include <Eigen/Core>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "common/dense_solver.h"
#include "common/json_text.h"
#include "common/number_text.h"

static void BM_FormatRepr(benchmark::State& state) {
    double x = 0.123456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(halvane::format_repr(x));
        x += 1.1;
    }
}
BENCHMARK(BM_FormatRepr);

static void BM_DumpTable(benchmark::State& state) {
    halvane::Json rows = halvane::Json::array();
    for (int i = 0; i < 40; ++i) rows.push_back({i / 40.0, 20.0 - i * 0.25, 45.0 - i, i % 3});
    for (auto _ : state) benchmark::DoNotOptimize(halvane::dump_json(rows));
}
BENCHMARK(BM_DumpTable);

// The dense solver service's LU against the machine's LAPACK dgetrf (OpenBLAS)
// on the same matrix with the same thread count, in the same run: args
// (unknowns, threads). The matrix is uniform random (row exchanges at almost
// every column, as in a lifting system). The two factorise fresh copies in
// turn, three times each, and each keeps its best time, so that neither pays
// for waking its threads or for a moment when the shared machine was busy.
// On one thread the time is the calling thread's processor time (both run
// there), which other work on the machine does not stretch; on more it is the
// elapsed time. `ratio_lapack` is dgetrf's time over the service's (above 1:
// the service is faster).
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void BM_DenseLuAgainstDgetrf(benchmark::State& state) {
    const Eigen::Index n = state.range(0);
    const int threads = static_cast<int>(state.range(1));
    std::srand(5);
    const Eigen::MatrixXd a0 = Eigen::MatrixXd::Random(n, n);
    Eigen::MatrixXd a = a0;
    std::vector<lapack_int> piv(static_cast<size_t>(n));
    const auto clock = threads == 1 ? thread_seconds : wall_seconds;
    auto timed = [&](const auto& factorise) {
        a = a0;
        const double t0 = clock();
        factorise();
        return clock() - t0;
    };
    const auto service = [&] {
        const halvane::DenseLu lu(a, threads);
        benchmark::DoNotOptimize(lu.zero_pivot());
    };
    const auto lapack = [&] {
        const int previous = openblas_get_num_threads();
        openblas_set_num_threads(threads);
        LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, static_cast<lapack_int>(n), static_cast<lapack_int>(n), a.data(),
                            static_cast<lapack_int>(n), piv.data());
        openblas_set_num_threads(previous);
    };
    double lu_s = 0.0, lapack_s = 0.0;
    for (auto _ : state) {
        lu_s = lapack_s = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            lu_s = std::min(lu_s, timed(service));
            lapack_s = std::min(lapack_s, timed(lapack));
            // OpenBLAS's threads keep polling for work for about a tenth of a
            // second after a threaded call (measured on the loaded machine:
            // three cores' worth for 100 ms after dgetrf); the service's next
            // run would share the cores with them, which in use it seldom
            // does. Let them fall asleep first.
            // (The smoke run only checks that the benchmark runs.)
            if (threads > 1 && !halvane::bench::smoke_run())
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    const double flops = 2.0 / 3.0 * std::pow(static_cast<double>(n), 3);
    state.counters["threads"] = threads;
    state.counters["lu_ms"] = 1e3 * lu_s;
    state.counters["dgetrf_ms"] = 1e3 * lapack_s;
    state.counters["lu_GFLOPs"] = flops / lu_s * 1e-9;
    state.counters["ratio_lapack"] = lapack_s / lu_s;
}
BENCHMARK(BM_DenseLuAgainstDgetrf)
    ->ArgsProduct({{300, 1000, 2000, 6000, 10000}, {1, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The service's singular-value decomposition (on the thread count it picks
// for the size) against dgesdd on one thread, in the same run: args (rows,
// columns); 400 × 505 is the restoration Jacobian of the glide optimisation
// at 100 intervals. Elapsed best of three each; `ratio_one_thread` is the
// one-thread time over the service's (at or above 1: its threads pay), and
// `cpu_per_call` the processor time of the whole process over the last
// service call, threads polling after it included, over its elapsed time.
static void BM_SvdAgainstOneThread(benchmark::State& state) {
    const Eigen::Index m = halvane::bench::smoke_or<Eigen::Index>(40, state.range(0));
    const Eigen::Index n = halvane::bench::smoke_or<Eigen::Index>(50, state.range(1));
    std::srand(7);
    const Eigen::MatrixXd a = Eigen::MatrixXd::Random(m, n);
    const Eigen::Index k = std::min(m, n);
    double service_s = std::numeric_limits<double>::infinity(), one_s = service_s, cpu_ratio = 0.0;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            const double c0 = process_seconds(), t0 = wall_seconds();
            benchmark::DoNotOptimize(halvane::svd(a).s(0));
            const double wall = wall_seconds() - t0;
            // The polling threads' share shows over the tenth of a second after the call.
            if (!halvane::bench::smoke_run()) std::this_thread::sleep_for(std::chrono::milliseconds(150));
            cpu_ratio = (process_seconds() - c0) / wall;
            service_s = std::min(service_s, wall);
            Eigen::MatrixXd w = a, u(m, k), vt(k, n);
            Eigen::VectorXd sv(k);
            const int previous = openblas_get_num_threads();
            openblas_set_num_threads(1);
            const double t1 = wall_seconds();
            LAPACKE_dgesdd(LAPACK_COL_MAJOR, 'S', static_cast<lapack_int>(m), static_cast<lapack_int>(n), w.data(),
                           static_cast<lapack_int>(m), sv.data(), u.data(), static_cast<lapack_int>(m), vt.data(),
                           static_cast<lapack_int>(k));
            one_s = std::min(one_s, wall_seconds() - t1);
            openblas_set_num_threads(previous);
        }
    }
    state.counters["svd_ms"] = 1e3 * service_s;
    state.counters["one_thread_ms"] = 1e3 * one_s;
    state.counters["ratio_one_thread"] = one_s / service_s;
    state.counters["cpu_per_call"] = cpu_ratio;
}
BENCHMARK(BM_SvdAgainstOneThread)
    ->Args({400, 505})
    ->Args({600, 760})
    ->Args({1500, 1500})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
