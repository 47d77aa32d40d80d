// The counters both panel methods' benchmarks past the dense limit print.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "panel/suscap_solver.h"

namespace halvane::bench {

// The GMRES iterations, whether it converged, its relative residual, CL, the
// peak memory of the case and the one N×N matrix the solve did without.
inline void panel_solve_counters(benchmark::State& state, const suscap::LinearSolve& linear, double CL, double peak_mib,
                                 double panels) {
    state.counters["iterations"] = linear.record ? linear.record->iterations() : 0;
    state.counters["converged"] = linear.record && linear.record->converged() ? 1 : 0;
    state.counters["residual"] = linear.residual.value_or(std::nan(""));
    state.counters["CL"] = CL;
    state.counters["peak_MiB"] = peak_mib;
    state.counters["dense_GiB"] = 8.0 * panels * panels / 1073741824.0;
}

// The largest and mean |Cp − (1 − 9/4 sin²ψ)| at the panel centres of a
// sphere about the origin in a stream along +x (the exact potential flow).
inline void sphere_cp_counters(benchmark::State& state, const suscap::Points& centres, const Eigen::VectorXd& cp) {
    double worst = 0.0, mean = 0.0;
    for (Eigen::Index i = 0; i < centres.rows(); ++i) {
        const Eigen::Vector3d d = centres.row(i).transpose().normalized();
        const double error = std::fabs(cp[i] - (1.0 - 2.25 * (1.0 - d[0] * d[0])));
        worst = std::max(worst, error);
        mean += error / static_cast<double>(centres.rows());
    }
    state.counters["cp_error_max"] = worst;
    state.counters["cp_error_mean"] = mean;
}

}  // namespace halvane::bench
