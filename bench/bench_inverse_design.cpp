// Specified-velocity design at the default resolution: the fit of a catalogue
// airfoil to the conformal map (512 points, 60 harmonics), one full inverse
// and one mixed inverse, each raising the target speed on the upper surface
// between 0.3 and 0.6 chord. Goals: the fit under 0.5 s, each inverse under 1 s.
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <cstdlib>
#include <filesystem>

#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/inverse_test_contours.h"
#include "airfoil_theory/qspec_mixed.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/theodorsen_naca.h"

namespace id = halvane::inverse_design;
namespace qm = halvane::qspec_mixed;
namespace qp = halvane::qspec_panel;
using halvane::theodorsen::Contour;
using halvane::theodorsen::Samples;

namespace {

constexpr double kAlpha = 4.0;

// NACA 4412 as its catalogue file gives it, or the generated contour with
// the same blunt trailing edge when the data folder is not there.
const Contour& catalogue_4412() {
    static const Contour c = [] {
        if (auto file = halvane::testing::catalogue_contour(halvane::bench::airfoil_data_folder(), "naca4412.dat")) {
            return *file;
        }
        return halvane::theodorsen::naca4("4412", 69, false);
    }();
    return c;
}

const id::MapSection& section_4412() {
    static const id::MapSection s = id::from_coordinates(catalogue_4412().x, catalogue_4412().y);
    return s;
}

}  // namespace

static void BM_FitCatalogueAirfoil(benchmark::State& state) {
    const Contour& c = catalogue_4412();
    for (auto _ : state) benchmark::DoNotOptimize(id::from_coordinates(c.x, c.y));
}
BENCHMARK(BM_FitCatalogueAirfoil)->Unit(benchmark::kMillisecond);

static void BM_FullInverseUpperStretch(benchmark::State& state) {
    const id::MapSection& s = section_4412();
    // The speed raised by 0.05 on the upper grid points between 0.3 and 0.6 chord.
    const Contour xy = s.coordinates();
    Samples q = s.speed(kAlpha);
    for (int j = 0; j < s.n_phi(); ++j)
        if (s.phi()[j] < s.phi_te() && xy.x[j] >= 0.3 && xy.x[j] <= 0.6) q[j] += 0.05;
    q = id::smooth_speed(q, std::nullopt, 8);
    for (auto _ : state) {
        const Samples u = id::target_from_speed(s, q, kAlpha);
        benchmark::DoNotOptimize(id::solve(s, u));
    }
}
BENCHMARK(BM_FullInverseUpperStretch)->Unit(benchmark::kMillisecond);

static void BM_MixedInverseUpperStretch(benchmark::State& state) {
    const Contour c = qp::resample(catalogue_4412().x, catalogue_4412().y, 110);
    const qp::PanelFlow flow = qp::solve(c.x, c.y, kAlpha);
    const qm::Mask mask = qm::panel_mask(flow, 0.3, 0.6);
    const Samples target = qm::drag_speed(flow.q, flow.mid_x, 0.45, 0.05, 0.066);
    for (auto _ : state) benchmark::DoNotOptimize(qm::solve(c.x, c.y, kAlpha, target, mask));
}
BENCHMARK(BM_MixedInverseUpperStretch)->Unit(benchmark::kMillisecond);
