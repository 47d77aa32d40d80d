// The composite aeroelastic case as the panel runs it, on the default glider.
//   - "cfrp_case/default/<method>": the wing box at the panel's defaults
//     (the panel's quick path, aimed below 0.2 s); counter "passes".
//   - "cfrp_case/both_max/<method>": the wing box and then the tube at the
//     panel's largest settings (8 × 48 lattice, 10 shell divisions, 20
//     around the tube, 40 neighbours, 50 passes), aimed below 5 s.
//   - "cfrp_pass/<step>/<method>": one coupling pass of the largest wing box
//     split into its steps: the aerodynamic run, the load transfer, the shell
//     solution on a factorised stiffness, and the factorisation done once per
//     case.
#include <benchmark/benchmark.h>

#include <string>

#include "structure/aeroelastic_tables.h"
#include "structure/cfrp_case.h"

using namespace halvane;
using namespace halvane::structure;

namespace {

const char* const METHODS[] = {"vortex_ring", "katz", "qvlm"};

CFRPSettings largest(const std::string& method) {
    CFRPSettings s;
    s.aero_solver = method;
    s.nx = 8;
    s.ny_half = 48;
    s.max_iterations = 50;
    s.structure_span = 10;
    s.tube_circ = 20;
    s.neighbors = 40;
    return s;
}

void default_case(benchmark::State& state) {
    CFRPSettings s;
    s.aero_solver = METHODS[state.range(0)];
    const aircraft::AircraftSpec airframe;
    int passes = 0;
    for (auto _ : state) passes = calculate_cfrp_case("wingbox", airframe, s).coupled.iterations;
    state.SetLabel(s.aero_solver);
    state.counters["passes"] = passes;
}

void both_max(benchmark::State& state) {
    const CFRPSettings s = largest(METHODS[state.range(0)]);
    const aircraft::AircraftSpec airframe;
    int passes = 0;
    for (auto _ : state) {
        passes = 0;
        for (const char* model : {"wingbox", "tube"})
            passes += calculate_cfrp_case(model, airframe, s).coupled.iterations;
    }
    state.SetLabel(s.aero_solver);
    state.counters["passes"] = passes;
}

// One pass of the largest wing box, step by step. The vortex-ring lattice's
// aerodynamic run is its solve on the current points.
enum Step { AERO, TRANSFER, SHELL_SOLVE, FACTORISE };

void pass_step(benchmark::State& state) {
    const std::string method = METHODS[state.range(1)];
    const CFRPSettings s = largest(method);
    const aircraft::AircraftSpec airframe;
    const VLMGeometry planform = cfrp_vlm_geometry(airframe, s);
    const auto [mesh, fixed] = cfrp_structure("wingbox", airframe, planform, cfrp_material(s), s);
    const SteadyVortexRingVLM vlm(planform, s.rho, s.speed, s.alpha_deg);
    auto aero = [&]() -> std::vector<AeroPanel> {
        if (method == "vortex_ring") return as_aero_panels(vlm.solve());
        return external_solution(method, airframe, s).panels;
    };
    const std::vector<AeroPanel> panels = aero();
    const VectorXd loads = map_aero_panels_to_structure(mesh, panels, {"upper_skin", "lower_skin"}, s.neighbors);
    const ShellStaticSolver shell(mesh, fixed);
    for (auto _ : state) {
        switch (state.range(0)) {
            case AERO: benchmark::DoNotOptimize(aero().size()); break;
            case TRANSFER:
                benchmark::DoNotOptimize(
                    map_aero_panels_to_structure(mesh, panels, {"upper_skin", "lower_skin"}, s.neighbors).sum());
                break;
            case SHELL_SOLVE: benchmark::DoNotOptimize(shell.solve(loads).U.sum()); break;
            default: benchmark::DoNotOptimize(ShellStaticSolver(mesh, fixed).free_dofs().size()); break;
        }
    }
    static const char* const STEPS[] = {"aero", "transfer", "shell_solve", "factorise"};
    state.SetLabel(std::string(STEPS[state.range(0)]) + "/" + method);
    state.counters["dofs"] = static_cast<double>(mesh.ndof);
}

}  // namespace

BENCHMARK(default_case)->Name("cfrp_case/default")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(both_max)->Name("cfrp_case/both_max")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pass_step)
    ->Name("cfrp_pass")
    ->ArgsProduct({{AERO, TRANSFER, SHELL_SOLVE, FACTORISE}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
