// The Katz and Plotkin vortex lattice on the default glider.
//   - Whole aircraft (wing, tail, fin) at Nc 16 x Ns 60 above the ground:
//     "pairs/s" counts collocation point x ring side evaluations of the
//     Biot-Savart law (the normal-wash assembly and the trailing-side pass,
//     each with the mirror image) per second of the whole analysis;
//     "panels" the size N of the system; "peak_MB" the process's peak memory.
//   - The dense LU of the service at that N against Eigen's PartialPivLU on
//     one thread ("lu_ms" each).
//   - The sudden start of the wing at Nc 8 x Ns 40, 120 steps: "ms/step".
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <Eigen/LU>

#include <chrono>

#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/memory_info.h"
#include "wing/katz_vlm.h"

using namespace halvane;
using namespace halvane::wing::katz;

namespace {

const aircraft::AircraftSpec& airframe() {
    static const aircraft::AircraftSpec a = aircraft::glider_airframe();
    return a;
}

KatzOptions whole_aircraft() {
    KatzOptions o;
    o.n_chord = bench::smoke_or(4, 16);
    o.n_span = bench::smoke_or(12, 60);
    o.fin = true;
    o.ground_height = 2.0;
    return o;
}

long panel_count() {
    const KatzOptions o = whole_aircraft();
    long n = 0;
    for (const SurfaceMesh& s :
         build_aircraft(airframe(), o.n_chord, o.n_span, true, true, o.ground_height, false, true))
        n += s.panels();
    return n;
}

Eigen::MatrixXd test_matrix(long n) {
    Eigen::MatrixXd a = Eigen::MatrixXd::Random(n, n);
    a.diagonal().array() += static_cast<double>(n);
    return a;
}

}  // namespace

static void BM_KatzWholeAircraftGround(benchmark::State& state) {
    const KatzOptions o = whole_aircraft();
    const long n = panel_count();
    for (auto _ : state) benchmark::DoNotOptimize(analyze(airframe(), o).cl);
    // Assembly and trailing pass: 4 sides each (the trailing pass evaluates
    // all four to split them), real rings and images.
    const double pairs = 2.0 * 2.0 * 4.0 * static_cast<double>(n) * static_cast<double>(n);
    state.counters["pairs/s"] = benchmark::Counter(pairs * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["panels"] = static_cast<double>(n);
    state.counters["peak_MB"] = static_cast<double>(peak_memory_bytes()) / 1e6;
}
BENCHMARK(BM_KatzWholeAircraftGround)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

static void BM_KatzLuService(benchmark::State& state) {
    const long n = panel_count();
    const Eigen::MatrixXd a = test_matrix(n);
    const Eigen::VectorXd b = Eigen::VectorXd::Ones(n);
    for (auto _ : state) benchmark::DoNotOptimize(solve_copy(a, b)[0]);
    state.counters["panels"] = static_cast<double>(n);
}
BENCHMARK(BM_KatzLuService)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_KatzLuEigenPartialPiv(benchmark::State& state) {
    const long n = panel_count();
    const Eigen::MatrixXd a = test_matrix(n);
    const Eigen::VectorXd b = Eigen::VectorXd::Ones(n);
    Eigen::setNbThreads(1);
    for (auto _ : state) benchmark::DoNotOptimize(Eigen::PartialPivLU<Eigen::MatrixXd>(a).solve(b)[0]);
    state.counters["panels"] = static_cast<double>(n);
}
BENCHMARK(BM_KatzLuEigenPartialPiv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_KatzSuddenStart(benchmark::State& state) {
    const SurfaceMesh wing =
        build_aircraft(airframe(), bench::smoke_or(4, 8), bench::smoke_or(12, 40), true, false).front();
    UnsteadyOptions o;
    o.steps = bench::smoke_or(10, 120);
    o.speed = 12.0;
    o.alpha_deg = 3.0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(solve_unsteady(wing, o).history.back().cl);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms/step"] = 1000.0 * seconds / (o.steps * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_KatzSuddenStart)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
