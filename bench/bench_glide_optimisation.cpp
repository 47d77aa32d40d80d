// Glide-path optimisation of the default glider (80 kg, 20 m × 1 m, C_D0 0.015, from 10 m).
// Gradient restoration at N 50: from the constant-C_L 1.2 glide (a phugoid) and from the steady
// path flown with C_L 1.2; "converged" is 1 when the run met its tolerances, "ms_per_cycle" the
// time per accepted cycle and "ms_per_bvp" one boundary-value solve. Direct collocation of the
// same airframe at 24 and 50 segments beside it (goal for gradient restoration: below 1 s). The
// seven cases of the 1996 paper model at the window's segment count (40), without and with ground effect: cases
// converged and the largest error against the published ranges (m and per cent). The time of an
// iteration at a segment count where SLSQP's stacked inequalities would lie a multiple of 128
// apart (the collocation on 50 segments, the paper model on 24) against its reference, the mean
// of the counts either side in the same run: "ratio_to_neighbours". The time of an iteration of
// the paper model's default case (AR 22.5, 25 m/s, 40 segments) against that of SLSQP alone on
// a problem of its shape (unknowns, equalities, inequalities, bounds) whose functions cost next to
// nothing: "ratio_to_minimiser", which is 1 where the problem's own evaluations, its finite
// differences and the optimality check cost nothing beside SLSQP's dense subproblem.
#include <benchmark/benchmark.h>
#include <nlopt.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <cmath>
#include <vector>

#include "bench_run.h"
#include "optimisation/glider.h"
#include "optimisation/scgra3.h"
#include "optimisation/vizizi_glide.h"

using namespace halvane;

namespace {

void scgra_run(benchmark::State& state, bool phugoid) {
    int cycles = 0;
    bool converged = false;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scgra::Glider gl(scgra::GliderSpec{}, scgra::GliderSettings{.verbose = false});
        scgra::GliderGuess g = gl.initial_guess(phugoid ? std::optional<double>(1.2) : std::nullopt);
        if (!phugoid) {
            g.u.row(0).setConstant(1.2);
            g.u.row(1).setConstant(std::asin(1.2 / gl.CLmax));
        }
        gl.set_initial_guess(g.x, g.u, g.pi);
        converged = gl.solve();
        cycles = gl.iter_cnt;
        benchmark::DoNotOptimize(gl.x);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["converged"] = converged ? 1.0 : 0.0;
    state.counters["cycles"] = cycles;
    state.counters["ms_per_cycle"] = cycles > 0 ? 1e3 * seconds / cycles : 0.0;
}

void BM_ScgraFromPhugoid(benchmark::State& state) { scgra_run(state, true); }
void BM_ScgraFromSteadyPathAtCl12(benchmark::State& state) { scgra_run(state, false); }

void BM_ScgraBoundaryValueSolve(benchmark::State& state) {
    scgra::Glider gl(scgra::GliderSpec{}, scgra::GliderSettings{.verbose = false});
    const scgra::GliderGuess g = gl.initial_guess(1.2);
    gl.set_initial_guess(g.x, g.u, g.pi);
    for (auto _ : state) benchmark::DoNotOptimize(gl.solve_ltpbvp(1, 0));
}

vizizi::GlideCase default_glider() {
    vizizi::GlideCase c;
    c.name = "default glider";
    c.h0 = 10.0;
    c.wing_area = 20.0;
    c.weight = 80.0;
    c.rho = 1.225 / 9.80665;
    c.g = 9.80665;
    c.cd0 = 0.015;
    c.k = 1.0 / (M_PI * 20.0);
    c.cl_min = 0.15;
    c.cl_max = 1.5;
    return vizizi::make_case(c);
}

void BM_DcnlpSameAirframe(benchmark::State& state) {
    const vizizi::GlideCase glide = default_glider();
    double range = 0.0;
    for (auto _ : state) {
        const vizizi::GlideSolve s = vizizi::solve(glide, static_cast<int>(state.range(0)), "dcnlp", true, 1, 300);
        range = s.best->solution.X(s.best->solution.X.rows() - 1, 2);
    }
    state.counters["range_m"] = range;
}

// Milliseconds per iteration of solve(segments) -> iterations, for segments - 1, segments and
// segments + 1, and the middle one over the mean of the other two.
template <class Solve>
void per_iteration_against_neighbours(benchmark::State& state, int segments, Solve solve) {
    double ms[3] = {0.0, 0.0, 0.0};
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const auto start = std::chrono::steady_clock::now();
            const int iterations = solve(segments - 1 + k);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ms[k] = iterations > 0 ? 1e3 * seconds / iterations : 0.0;
        }
    }
    state.counters["ms_per_iteration_below"] = ms[0];
    state.counters["ms_per_iteration"] = ms[1];
    state.counters["ms_per_iteration_above"] = ms[2];
    state.counters["ratio_to_neighbours"] = ms[0] + ms[2] > 0.0 ? ms[1] / (0.5 * (ms[0] + ms[2])) : 0.0;
}

void BM_DcnlpIterationAt50AgainstNeighbours(benchmark::State& state) {
    const vizizi::GlideCase glide = default_glider();
    // The smoke run only checks that it runs: the window's 24 segments and those beside them.
    per_iteration_against_neighbours(state, bench::smoke_or(24, 50), [&](int segments) {
        const vizizi::GlideSolve s = vizizi::solve(glide, segments, "dcnlp", true, 1, 300);
        return s.best->nit;
    });
}

void BM_PaperIterationAt24AgainstNeighbours(benchmark::State& state) {
    per_iteration_against_neighbours(state, 24, [](int segments) {
        return scgra3::solve(22.5, 25.0, false, segments).iterations;
    });
}

// Milliseconds per iteration of SLSQP on `n` unknowns in [0, 1] under `n_eq` equalities and
// `n_in` inequalities, each of a few unknowns with its derivative in closed form: a chain
// y[r+1] = y[r] − 0.01 y[r]² + 0.001 from a free start, the last unknowns above 0.2 and below
// 0.9, nearest to targets that alternate between 0.3 and 0.6.
double minimiser_ms_per_iteration(int n, int n_eq, int n_in) {
    struct Count {
        int iterations = 0;
    } count;
    nlopt::opt opt(nlopt::LD_SLSQP, static_cast<unsigned>(n));
    opt.set_lower_bounds(std::vector<double>(static_cast<size_t>(n), 0.0));
    opt.set_upper_bounds(std::vector<double>(static_cast<size_t>(n), 1.0));
    opt.set_min_objective(
        [](unsigned dim, const double* y, double* grad, void* data) {
            double f = 0.0;
            for (unsigned i = 0; i < dim; ++i) {
                const double d = y[i] - (i % 2 == 0 ? 0.3 : 0.6);
                f += d * d;
                if (grad) grad[i] = 2.0 * d;
            }
            if (grad) ++static_cast<Count*>(data)->iterations;
            return f;
        },
        &count);
    opt.add_equality_mconstraint(
        [](unsigned rows, double* c, unsigned dim, const double* y, double* grad, void*) {
            if (grad) std::fill(grad, grad + static_cast<size_t>(rows) * dim, 0.0);
            for (unsigned r = 0; r < rows; ++r) {
                c[r] = y[r + 1] - y[r] + 0.01 * y[r] * y[r] - 0.001;
                if (!grad) continue;
                grad[r * dim + r] = -1.0 + 0.02 * y[r];
                grad[r * dim + r + 1] = 1.0;
            }
        },
        nullptr, std::vector<double>(static_cast<size_t>(n_eq), 1e-10));
    opt.add_inequality_mconstraint(
        [](unsigned rows, double* c, unsigned dim, const double* y, double* grad, void*) {
            if (grad) std::fill(grad, grad + static_cast<size_t>(rows) * dim, 0.0);
            for (unsigned r = 0; r < rows; ++r) {
                const unsigned i = dim - 1 - r / 2;
                const bool below = r % 2 == 0;
                c[r] = below ? 0.2 - y[i] : y[i] - 0.9;
                if (grad) grad[r * dim + i] = below ? -1.0 : 1.0;
            }
        },
        nullptr, std::vector<double>(static_cast<size_t>(n_in), 1e-10));
    opt.set_ftol_rel(1e-14);
    opt.set_maxeval(2000);
    std::vector<double> y(static_cast<size_t>(n), 0.5);
    double f = 0.0;
    const auto start = std::chrono::steady_clock::now();
    try {
        opt.optimize(y, f);
    } catch (const std::exception&) {
        // A round-off stop is as good an end as any here: only the time per iteration counts.
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return count.iterations > 0 ? 1e3 * seconds / count.iterations : 0.0;
}

void BM_PaperDefaultCaseAgainstMinimiser(benchmark::State& state) {
    const auto [ocp, model] = scgra3::paper_glider_problem(22.5, 25.0, false);
    const scgra3::PaperTranscription tr(ocp, scgra3::DEFAULT_SEGMENTS, "dcnlp", true);
    const vizizi::Vector z0 = scgra3::paper_glider_initial_guess(tr, 22.5, 25.0);
    const int n = static_cast<int>(tr.n_var), n_eq = static_cast<int>(tr.equality(z0).size()),
              n_in = static_cast<int>(tr.inequality(z0).size());
    double ms = 0.0, floor_ms = 0.0, range = 0.0;
    int iterations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const optimisation::OptimizationResult r = scgra3::solve(22.5, 25.0, false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        iterations = r.iterations;
        range = r.range;
        ms = iterations > 0 ? 1e3 * seconds / iterations : 0.0;
        floor_ms = minimiser_ms_per_iteration(n, n_eq, n_in);
    }
    state.counters["iterations"] = iterations;
    state.counters["range_m"] = range;
    state.counters["ms_per_iteration"] = ms;
    state.counters["minimiser_ms_per_iteration"] = floor_ms;
    state.counters["ratio_to_minimiser"] = floor_ms > 0.0 ? ms / floor_ms : 0.0;
}

void BM_PaperCases(benchmark::State& state) {
    const bool ground = state.range(0) != 0;
    const scgra3::RangeTable& table = ground ? scgra3::PAPER_RANGES_GROUND() : scgra3::PAPER_RANGES_NO_GROUND();
    int converged = 0;
    double worst_m = 0.0, worst_percent = 0.0;
    for (auto _ : state) {
        converged = 0;
        worst_m = worst_percent = 0.0;
        // The smoke run only checks that the cases run: one is enough.
        const auto end = bench::smoke_run() ? std::next(table.begin()) : table.end();
        for (auto it = table.begin(); it != end; ++it) {
            const auto& [condition, published] = *it;
            const optimisation::OptimizationResult r = scgra3::solve(condition.first, condition.second, ground, scgra3::DEFAULT_SEGMENTS);
            converged += r.converged() ? 1 : 0;
            worst_m = std::max(worst_m, std::abs(*r.paper->paper_error));
            worst_percent = std::max(worst_percent, 100.0 * std::abs(*r.paper->paper_error) / published);
        }
    }
    state.counters["converged"] = converged;
    state.counters["worst_error_m"] = worst_m;
    state.counters["worst_error_percent"] = worst_percent;
}

}  // namespace

BENCHMARK(BM_ScgraFromPhugoid)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScgraFromSteadyPathAtCl12)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScgraBoundaryValueSolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcnlpSameAirframe)->Arg(24)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaperCases)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DcnlpIterationAt50AgainstNeighbours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaperIterationAt24AgainstNeighbours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaperDefaultCaseAgainstMinimiser)->Unit(benchmark::kMillisecond)->Iterations(1);
