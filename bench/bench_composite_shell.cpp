// The laminate shell model on closed wing boxes.
//   - The default half-wing box (3 m half span, 6 × 2 elements, five ribs,
//     125 nodes) and a finer box of about 5,000 degrees of freedom.
//   - "assemble": the sparse global stiffness; "factorise": assembly plus the
//     sparse LDLᵀ with AMD ordering of the clamped model; "solve": one load
//     case on the factorised model; "dense_lu": the same free block solved by
//     the dense LU service, for the ratio to the sparse path. "dofs" is the
//     number of free degrees of freedom.
#include <benchmark/benchmark.h>

#include "common/dense_solver.h"
#include "structure/wing_box.h"

using namespace halvane::structure;

namespace {

ShellMesh box_mesh(int n_span, int n_chord) {
    WingBoxDefinition d;
    d.span_half = 3.0;
    d.chord_root = 1.2;
    d.chord_tip = 0.7;
    d.n_span = n_span;
    d.n_chord_skin = n_chord;
    const Laminate lam = quasi_isotropic_laminate(reference_carbon());
    return make_closed_wingbox(d, lam, lam, lam, lam, lam);
}

const ShellMesh& mesh_for(int which) {
    static const ShellMesh small = box_mesh(6, 2);
    static const ShellMesh large = box_mesh(24, 4);
    return which == 0 ? small : large;
}

VectorXd skin_load(const ShellMesh& m) {
    return m.pressure_load({{"upper_skin", constant_pressure(-500.0)}, {"lower_skin", constant_pressure(-250.0)}});
}

void BM_ShellAssemble(benchmark::State& state) {
    const ShellMesh& m = mesh_for(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(m.assemble());
    state.counters["dofs"] = double(m.ndof);
}

void BM_ShellFactorise(benchmark::State& state) {
    const ShellMesh& m = mesh_for(int(state.range(0)));
    const std::vector<int> root = root_nodes(m);
    for (auto _ : state) {
        ShellStaticSolver solver(m, root);
        benchmark::DoNotOptimize(&solver);
    }
}

void BM_ShellSolve(benchmark::State& state) {
    const ShellMesh& m = mesh_for(int(state.range(0)));
    const ShellStaticSolver solver(m, root_nodes(m));
    const VectorXd F = skin_load(m);
    for (auto _ : state) benchmark::DoNotOptimize(solver.solve(F));
    state.counters["dofs"] = double(solver.free_dofs().size());
}

void BM_ShellDenseLu(benchmark::State& state) {
    const ShellMesh& m = mesh_for(int(state.range(0)));
    const ShellStaticSolver solver(m, root_nodes(m));
    const MatrixXd K(solver.stiffness());
    const auto& free = solver.free_dofs();
    const Eigen::Index nf = Eigen::Index(free.size());
    MatrixXd Kff(nf, nf);
    for (Eigen::Index j = 0; j < nf; ++j)
        for (Eigen::Index i = 0; i < nf; ++i) Kff(i, j) = K(free[i], free[j]);
    const VectorXd F = skin_load(m);
    VectorXd Ff(nf);
    for (Eigen::Index i = 0; i < nf; ++i) Ff[i] = F[free[i]];
    for (auto _ : state) benchmark::DoNotOptimize(halvane::solve_copy(Kff, Ff));
    state.counters["dofs"] = double(nf);
}

}  // namespace

BENCHMARK(BM_ShellAssemble)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellFactorise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellSolve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellDenseLu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
