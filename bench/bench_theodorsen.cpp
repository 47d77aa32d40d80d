// The direct mapping of a 160-point contour, and a 17-angle run through the
// catalogue engine with pressure tables, on the default 512-point grid, and
// the engine's check of the mapped shape against the contour.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theodorsen_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_solver.h"
#include "airfoil_theory/theodorsen_spectral.h"

namespace th = halvane::theodorsen;

namespace {

// NACA 2412 as 160 contour points (161 with the shared trailing edge dropped).
th::Contour contour160() {
    th::Contour c = th::naca4("2412", 161);
    c.x = c.x.head(160).eval();
    c.y = c.y.head(160).eval();
    return c;
}

}  // namespace

static void BM_DirectMapping160(benchmark::State& state) {
    const th::Contour c = contour160();
    th::SolveOptions o;
    o.n = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(th::solve_airfoil(c.x, c.y, o));
}
BENCHMARK(BM_DirectMapping160)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

static void BM_EngineRun17Angles(benchmark::State& state) {
    const th::Contour c = contour160();
    Eigen::MatrixX2d xy(c.x.size(), 2);
    xy.col(0) = c.x.matrix();
    xy.col(1) = c.y.matrix();
    halvane::Json settings = {{"alpha_start", -4.0}, {"alpha_end", 12.0}, {"alpha_step", 1.0}};
    const halvane::theodorsen_analysis::TheodorsenEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.run_airfoil("NACA 2412", xy, settings));
}
BENCHMARK(BM_EngineRun17Angles)->Unit(benchmark::kMillisecond);

// The engine's check that the mapped section (512 grid points) reproduces
// the contour it was drawn through (241 points, as the engine resamples it):
// "ratio_every_side", its time over that of measuring each point against
// every side of the contour; "ratio_map", over that of the map itself.
static void BM_ShapeCheck(benchmark::State& state) {
    const th::Contour c = contour160();
    th::SolveOptions o;
    o.n = 512;
    const halvane::qspec_panel::Contour dense = halvane::qspec_panel::resample(c.x, c.y, 241, 0.0);
    Eigen::MatrixX2d loop(dense.x.size(), 2);
    loop.col(0) = dense.x.matrix();
    loop.col(1) = dense.y.matrix();
    const Eigen::Index n = loop.rows();
    double check_s = 0.0, sides_s = 0.0, map_s = 0.0, check = 0.0, sides = 0.0;
    const auto seconds_since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const th::Contour mapped = th::solve_airfoil(c.x, c.y, o).surface();
        map_s += seconds_since(t0);
        Eigen::MatrixX2d points(mapped.x.size(), 2);
        points.col(0) = mapped.x.matrix();
        points.col(1) = mapped.y.matrix();
        t0 = std::chrono::steady_clock::now();
        check = halvane::theodorsen_analysis::largest_distance_from_loop(points, loop);
        check_s += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        sides = 0.0;
        for (Eigen::Index j = 0; j < points.rows(); ++j) {
            const Eigen::Vector2d p = points.row(j).transpose();
            double nearest = std::numeric_limits<double>::infinity();
            for (Eigen::Index i = 0; i < n; ++i) {
                const Eigen::Vector2d a = loop.row(i).transpose(), d = loop.row((i + 1) % n).transpose() - a;
                const double t = std::clamp((p - a).dot(d) / d.squaredNorm(), 0.0, 1.0);
                nearest = std::min(nearest, (p - (a + t * d)).norm());
            }
            sides = std::max(sides, nearest);
        }
        sides_s += seconds_since(t0);
        benchmark::DoNotOptimize(check);
        benchmark::DoNotOptimize(sides);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["check_us"] = check_s / runs * 1e6;
    state.counters["ratio_every_side"] = check_s / sides_s;
    state.counters["ratio_map"] = check_s / map_s;
    state.counters["same"] = check == sides ? 1 : 0;
}
BENCHMARK(BM_ShapeCheck)->Unit(benchmark::kMillisecond);

static void BM_Conjugate(benchmark::State& state) {
    const th::Samples f = th::Samples::Random(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(th::conjugate(f));
}
BENCHMARK(BM_Conjugate)->Arg(512)->Arg(720)->Arg(4096);
