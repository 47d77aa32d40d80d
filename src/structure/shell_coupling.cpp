#include "structure/shell_coupling.h"

#include <cmath>
#include <limits>

#include "common/errors.h"
#include "structure/wing_box.h"

namespace halvane::structure {

CoupledResult coupled_vlm_shell(const ShellMesh& mesh, const std::vector<int>& fixed_nodes,
                                const LatticeCallback& vlm_callback,
                                const std::vector<Vector3d>& aero_reference_points, double relaxation, double tol,
                                int max_iter, int neighbors) {
    if (max_iter < 1) throw InvalidValue("The coupling needs at least one iteration.");
    const ShellStaticSolver solver(mesh, fixed_nodes);
    CoupledResult r;
    r.aero_points = aero_reference_points;
    r.convergence = ConvergenceRecord(SolverControl{max_iter, tol});
    for (int it = 0; it < max_iter; ++it) {
        const LatticeLoads loads = vlm_callback(r.aero_points);
        const VectorXd F = std::holds_alternative<VectorXd>(loads)
                               ? std::get<VectorXd>(loads)
                               : map_aero_panels_to_structure(mesh, std::get<std::vector<AeroPanel>>(loads),
                                                              {"upper_skin", "lower_skin"}, neighbors);
        StaticSolution s = solver.solve(F);
        const MappedDeformation target = map_structural_deformation_to_aero(mesh, s.U, aero_reference_points, neighbors);
        // A solution that is not finite is no move of any size (std::max
        // would pass over NaN moves); the points stay where they were.
        // Settled means the points lie within tol of the shape the structure
        // takes under their loads; the relaxed move is only a fraction of
        // that distance and would pass a small relaxation at once.
        double err = std::numeric_limits<double>::quiet_NaN();
        double gap = err;
        if (s.U.allFinite()) {
            err = 0.0;
            gap = 0.0;
            for (std::size_t i = 0; i < r.aero_points.size(); ++i) {
                gap = std::max(gap, (target.points[i] - r.aero_points[i]).norm());
                const Vector3d next = (1.0 - relaxation) * r.aero_points[i] + relaxation * target.points[i];
                err = std::max(err, (next - r.aero_points[i]).norm());
                r.aero_points[i] = next;
            }
        }
        r.history.push_back(err);
        double moved = 0.0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n) moved = std::max(moved, translation(s.U, n).norm());
        r.max_translation.push_back(moved);
        r.U = std::move(s.U);
        r.reactions = std::move(s.reactions);
        r.iterations = it + 1;
        r.convergence.add(gap);
        if (r.convergence.converged() || r.convergence.state() == ConvergenceState::diverged) break;
    }
    r.converged = r.convergence.converged();
    r.failure = max_failure_indices(mesh, r.U, fixed_nodes, r.reactions);
    return r;
}

WingBoxExample closed_wingbox_example() {
    const OrthotropicLamina carbon = reference_carbon();
    const Laminate upper = ply_stack(carbon, {0, 45, -45, 90, 90, -45, 45, 0}, 0.00025);
    const Laminate lower = ply_stack(carbon, {0, -45, 45, 90, 90, 45, -45, 0}, 0.00025);
    const Laminate spar = ply_stack(carbon, {45, -45, 0, 0, 0, 0, -45, 45}, 0.0003);
    const Laminate rib = ply_stack(carbon, {0, 45, -45, 90, 90, -45, 45, 0}, 0.0002);
    WingBoxDefinition d;
    d.span_half = 3.0;
    d.chord_root = 1.2;
    d.chord_tip = 0.7;
    d.sweep_deg = 5.0;
    d.n_span = 4;

    ShellMesh mesh = make_closed_wingbox(d, upper, lower, spar, spar, rib);
    std::vector<AeroPanel> panels;
    for (const ShellElement& el : mesh.elements) {
        if (el.region != "upper_skin") continue;
        AeroPanel p;
        for (int k = 0; k < 4; ++k) p.corners.row(k) = mesh.nodes.row(el.nodes[2 * k]);
        const double eta = p.corners.col(1).mean() / d.span_half;
        const double pressure = 800.0 * std::sqrt(std::max(0.0, 1.0 - eta * eta));
        p.force = Vector3d(0.0, 0.0, pressure * p.area());
        panels.push_back(p);
    }
    const VectorXd F = map_aero_panels_to_structure(mesh, panels);
    WingBoxExample ex{solve_clamped_root(std::move(mesh), F), std::move(panels)};
    return ex;
}

}  // namespace halvane::structure
