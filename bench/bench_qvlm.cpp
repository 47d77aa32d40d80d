// Lan's quasi-vortex-lattice method and the wing coefficient rows.
//   - solve_wing on a tapered, swept wing with Nc = 6 at 24 and 240 strips
//     (168 and 1,680 unknowns): "unknowns", and "lu_share", the time of
//     Eigen's PartialPivLU of a matrix of that size on one thread as a share
//     of the whole solution (fill, factorisation, section values, far field).
//   - compute_rows with the cached Weissinger model of the default glider:
//     the work of one coefficient-table refresh (the widget's own refresh is
//     in bench_wing_table).
#include <benchmark/benchmark.h>

#include <Eigen/LU>

#include <chrono>

#include "aircraft/aircraft_spec.h"
#include "wing/qvlm_core.h"
#include "wing/wing_coefficients.h"

using namespace halvane;
using namespace halvane::wing;

namespace {

double eigen_lu_seconds(long n) {
    const Eigen::MatrixXd a = Eigen::MatrixXd::Random(n, n) + n * Eigen::MatrixXd::Identity(n, n);
    const auto start = std::chrono::steady_clock::now();
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
    benchmark::DoNotOptimize(lu.matrixLU().data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_QvlmSolveWing(benchmark::State& state) {
    const int strips = static_cast<int>(state.range(0));
    const qvlm::Planform pf = qvlm::tapered_wing(8.0, 0.45, 5.0, strips + 1);
    const long unknowns = static_cast<long>(strips) * 7;
    double total = 0.0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto r = qvlm::solve_wing(pf, 6, 0.05, 0.035);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        benchmark::DoNotOptimize(r.CL);
    }
    state.counters["unknowns"] = static_cast<double>(unknowns);
    state.counters["lu_share"] = eigen_lu_seconds(unknowns) / (total / static_cast<double>(runs));
}
BENCHMARK(BM_QvlmSolveWing)->Arg(24)->Arg(240)->Unit(benchmark::kMillisecond);

void BM_CoefficientRowsCachedModel(benchmark::State& state) {
    const aircraft::AircraftSpec spec;
    const coefficients::WeissingerModel model(coefficients::shape_from_airframe(spec));
    for (auto _ : state) benchmark::DoNotOptimize(coefficients::compute_rows(spec, 3.0, 0.0, 0.0, 0.0, &model));
}
BENCHMARK(BM_CoefficientRowsCachedModel)->Unit(benchmark::kMillisecond);

}  // namespace
