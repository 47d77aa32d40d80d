// The extended lifting line at m = 101 sine terms (and as many quadrature
// points): the linear solve with its loads, and one nonlinear solve on a
// section polar that stalls over part of the span, which iterates about a
// hundred times. The iteration count is reported with the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "aircraft/aircraft_spec.h"
#include "wing/morphing_wing_ll.h"
#include "wing/nonlinear_lifting_line.h"

namespace {

using namespace halvane::wing;
using std::numbers::pi;

// A gull wing of the method's paper: elliptic chord (aspect ratio 12.7),
// curved quarter-chord line and 3° washout.
WingGeometry wing() { return gull_wing_geometry(1.0, 0.2, 0.1, -3.0); }

// Linear lift up to cl 1.1, then a plateau; parabolic drag.
std::vector<SectionCase> cases() {
    auto p = std::make_shared<XfoilPolar>();
    p->alpha_deg = Eigen::ArrayXd::LinSpaced(41, -15.0, 25.0);
    p->cl = (2.0 * pi * (p->alpha_deg + 2.0) * pi / 180.0).min(1.1);
    p->cd = 0.008 + 0.01 * p->cl.square();
    SectionCase c;
    c.eta_end = 1.0;
    c.airfoil_id = 1;
    c.polar = p;
    return {c};
}

void BM_LinearLiftingLine(benchmark::State& state) {
    const WingGeometry g = wing();
    const int m = static_cast<int>(state.range(0));
    for (auto _ : state) {
        WingLoads loads = analyze_wing(g, 5.0, 10.0, 1.225, m, m);
        benchmark::DoNotOptimize(loads.CL);
    }
}
BENCHMARK(BM_LinearLiftingLine)->Arg(101)->Unit(benchmark::kMillisecond);

void BM_NonlinearLiftingLine(benchmark::State& state) {
    const WingGeometry g = wing();
    const std::vector<SectionCase> c = cases();
    const halvane::aircraft::AircraftSpec airframe;
    NonlinearOptions options;
    options.terms = static_cast<int>(state.range(0));
    options.quadrature = options.terms;
    int iterations = 0;
    for (auto _ : state) {
        NonlinearLoads loads = analyze_nonlinear(g, airframe, c, 12.0, 10.0, 1.225, options);
        iterations = loads.convergence.iterations();
        benchmark::DoNotOptimize(loads.CL);
    }
    state.counters["iterations"] = iterations;
}
BENCHMARK(BM_NonlinearLiftingLine)->Arg(101)->Unit(benchmark::kMillisecond);

}  // namespace
