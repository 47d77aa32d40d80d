// Glide-path optimisation of the default glider (80 kg, 20 m × 1 m, C_D0 0.015, from 10 m).
// Gradient restoration at N 50: from the constant-C_L 1.2 glide (a phugoid) and from the steady
// path flown with C_L 1.2; "converged" is 1 when the run met its tolerances, "ms_per_cycle" the
// time per accepted cycle and "ms_per_bvp" one boundary-value solve. Direct collocation of the
// same airframe at 24 and 50 segments beside it (goal for gradient restoration: below 1 s). The
// seven cases of the 1996 paper model at the window's segment count (40), without and with ground effect: cases
// converged and the largest error against the published ranges (m and per cent). The time of an
// iteration at a segment count where SLSQP's stacked inequalities would lie a multiple of 128
// apart (the collocation on 50 segments, the paper model on 24) against its reference, the mean
// of the counts either side in the same run: "ratio_to_neighbours".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>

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
