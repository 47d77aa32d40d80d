// The Eppler panel method on a 160-point contour: one solution of the two
// basic flows, and one surface-velocity distribution composed from them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_panel.h"

namespace ep = halvane::eppler;

namespace {

// NACA 2412 (closed trailing edge), 160 points from the upper trailing edge
// round the nose to the lower trailing edge, denser at both edges.
void naca2412(ep::State& st) {
    const int n = 160;
    const double m = 0.02, p = 0.4, t = 0.12;
    std::vector<double> x(n), y(n);
    for (int j = 0; j < n; ++j) {
        const double phi = 2.0 * M_PI * j / (n - 1);
        const double xc = 0.5 * (1.0 + std::cos(phi));
        const double side = phi <= M_PI ? 1.0 : -1.0;
        const double yt = 5.0 * t *
                          (0.2969 * std::sqrt(xc) - 0.1260 * xc - 0.3516 * xc * xc +
                           0.2843 * xc * xc * xc - 0.1036 * xc * xc * xc * xc);
        const double yc = xc < p ? m / (p * p) * (2.0 * p * xc - xc * xc)
                                 : m / ((1 - p) * (1 - p)) * (1.0 - 2.0 * p + 2.0 * p * xc - xc * xc);
        x[j] = xc;
        y[j] = yc + side * yt;
    }
    st.set_coords(x, y);
}

}  // namespace

static void BM_EpplerPanelSolution(benchmark::State& state) {
    ep::State st;
    naca2412(st);
    for (auto _ : state) {
        ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
        benchmark::DoNotOptimize(ep::panel(st, st.X, st.Y, st.BETA, 0, st.NQ - 1));
        st.results.panel.clear();
    }
}
BENCHMARK(BM_EpplerPanelSolution)->Unit(benchmark::kMillisecond);

static void BM_EpplerVelocityDistribution(benchmark::State& state) {
    ep::State st;
    naca2412(st);
    ep::splitz(st, st.X, st.Y, st.NQ, st.BETA);
    ep::panel(st, st.X, st.Y, st.BETA, 0, st.NQ - 1);
    st.ALV(1) = 4.0;
    st.ALV(2) = 6.0;
    int angle = 1;
    for (auto _ : state) {
        // Alternate the angle so that every distribution recomputes its
        // cosine and sine once, as a sweep over the angles of attack does.
        angle = 3 - angle;
        double sum = 0.0;
        for (int n = 1; n <= st.NQ; ++n) sum += ep::vpr(st, n, angle);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_EpplerVelocityDistribution);
