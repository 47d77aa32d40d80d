// The panel method's two costly steps at 1,000, 3,000 and 6,000 panels: the
// assembly of the N² influence pairs and the dense solve. The factorisation's
// rate is reported next to the rate of Eigen's own partial-pivot LU on a
// matrix of the same size (the ratio is the figure to watch), with the
// process's peak memory.
#include <benchmark/benchmark.h>

#include <Eigen/LU>

#include <chrono>
#include <cmath>

#include "common/memory_info.h"
#include "common/processors.h"
#include "panel/suscap_shapes.h"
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

void BM_SuscapAssembly(benchmark::State& state) {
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
    state.counters["peak_MB"] = static_cast<double>(halvane::peak_memory_bytes()) / 1048576.0;
}

void BM_SuscapSolve(benchmark::State& state) {
    Model m = sphere_of(state.range(0));
    const Index N = m.n_panels();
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
    // The machine's rate for Eigen's partial-pivot LU at the same size.
    Eigen::MatrixXd A = Eigen::MatrixXd::Random(N, N);
    A.diagonal().array() += static_cast<double>(N);
    const auto t0 = std::chrono::steady_clock::now();
    Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>> lu(A);
    const double eigen_s = seconds_since(t0);
    benchmark::DoNotOptimize(lu.matrixLU().data());
    const double flops = 2.0 / 3.0 * std::pow(static_cast<double>(N), 3);
    state.counters["panels"] = static_cast<double>(N);
    state.counters["solve_s"] = solve_s;
    state.counters["lu_GFLOPs"] = flops / solve_s * 1e-9;
    state.counters["eigen_lu_GFLOPs"] = flops / eigen_s * 1e-9;
    state.counters["ratio"] = eigen_s / solve_s;
    state.counters["peak_MB"] = static_cast<double>(halvane::peak_memory_bytes()) / 1048576.0;
}

}  // namespace

BENCHMARK(BM_SuscapAssembly)->Arg(1000)->Arg(3000)->Arg(6000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SuscapSolve)->Arg(1000)->Arg(3000)->Arg(6000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
