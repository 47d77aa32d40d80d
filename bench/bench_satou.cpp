// Sato's exact method, English engine: the direct solution of a Joukowski
// section and the design iteration from the speed of a section with a
// trailing-edge angle (default options: at most 300 passes), at N = 60, 240
// and 960 steps per half circle. An interactive page has 16 ms per update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <exception>
#include <string>

#include "airfoil_theory/sato_design.h"
#include "airfoil_theory/satou_eng.h"
#include "airfoil_theory/satou_references.h"
#include "common/number_text.h"

namespace se = halvane::satou_eng;

namespace {

se::Array wedge_g(const se::Array& theta) {
    return se::JoukowskiAerofoil(0.9, 0.1).g_theta(theta) * (0.1 * theta.cos()).exp();
}

}  // namespace

static void BM_SatouSolve(benchmark::State& state) {
    se::SatouAerofoil a(static_cast<double>(state.range(0)));
    const se::Array g = se::JoukowskiAerofoil(0.9, 0.1).g_theta(a.theta_full());
    for (auto _ : state) benchmark::DoNotOptimize(&a.solve(g));
}
BENCHMARK(BM_SatouSolve)->Arg(60)->Arg(240)->Arg(960)->Unit(benchmark::kMicrosecond);

static void BM_SatouDesign(benchmark::State& state) {
    se::SatouAerofoil reference(static_cast<double>(state.range(0)));
    reference.solve(wedge_g(reference.theta_full()));
    const se::Array target = reference.q_alpha(0.05);
    se::SatouAerofoil a(static_cast<double>(state.range(0)));
    int passes = 0;
    for (auto _ : state) passes = a.design(se::SpeedTarget(target), 0.05).passes;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_SatouDesign)->Arg(60)->Arg(240)->Arg(960)->Unit(benchmark::kMicrosecond);

// The design adapter at its defaults, per source (goal under 10 ms), and the
// velocity path at N = 360 with 5000 passes (goal under 0.5 s).
static void BM_SatoRunDesign(benchmark::State& state) {
    namespace sd = halvane::sato_design;
    sd::SatoDesignSettings s;
    // The exact speed of the Joukowski section c = 0.9, beta = 0 at 4 degrees.
    const double alpha = 4.0 * 3.141592653589793 / 180.0;
    std::string q;
    for (int a = -180; a < 180; a += 3) {
        const double t = a * 3.141592653589793 / 180.0;
        const double v = a == 0 ? 0.9 * std::cos(alpha) : satou_reference::exact_speed(0.9, 0.0, alpha, t);
        q += std::to_string(a) + " " + halvane::format_repr(v) + "\n";
    }
    switch (state.range(0)) {
        case 0: s.source = "joukowski"; break;
        case 1: s.source = "table"; break;
        default:
            s.source = "velocity";
            s.q_text = q;
            s.alpha_deg = 4.0;
            break;
    }
    if (state.range(0) == 3) {
        s.n_grid = 360;
        s.max_iter = 5000;
        s.tol = 0.0;
    }
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(sd::run_design(s));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(BM_SatoRunDesign)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
