// Number text is written for every value of every stored table; the dense
// LU factorises the panel and lifting systems.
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
