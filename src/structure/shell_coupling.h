// A static aeroelastic fixed-point loop between any lattice solver (a
// callback) and the shell model, and the closed wing-box reference case.
#pragma once

#include <functional>
#include <variant>
#include <vector>

#include "common/convergence.h"
#include "structure/shell_load_transfer.h"

namespace halvane::structure {

// Loads on the current aerodynamic points: a global load vector of the
// model's size, or panels that are transferred to the skin nodes.
using LatticeLoads = std::variant<VectorXd, std::vector<AeroPanel>>;
using LatticeCallback = std::function<LatticeLoads(const std::vector<Vector3d>& aero_points)>;

struct CoupledResult {
    VectorXd U;
    VectorXd reactions;
    std::vector<Vector3d> aero_points;  // relaxed points after the last step
    int iterations = 0;
    bool converged = false;  // convergence.converged()
    std::vector<double> history;  // largest point move of each iteration, m
    // residual: the largest distance of a point from its displaced reference
    // point at the start of an iteration (the move divided by relaxation), m
    ConvergenceRecord convergence;
    std::vector<double> max_translation;  // largest node translation of each iteration, m
    FailureSummary failure;
};

// Each iteration: loads from the callback, the shell solved (factorised
// once), the reference points displaced by the structure, the current points
// moved a fraction `relaxation` towards them; converged when no point lies
// farther than tol from its displaced reference point before it is moved, diverged (and ended) when the solution is not finite. Throws InvalidValue when max_iter < 1. `neighbors` nearest
// nodes carry the deformation back (and panel loads, when given as panels).
CoupledResult coupled_vlm_shell(const ShellMesh& mesh, const std::vector<int>& fixed_nodes,
                                const LatticeCallback& vlm_callback,
                                const std::vector<Vector3d>& aero_reference_points, double relaxation = 0.25,
                                double tol = 1e-5, int max_iter = 40, int neighbors = 12);

// Carbon wing box, 3 m half span, upper skin under an elliptic pressure of
// 800 Pa at the root, root clamped.
struct WingBoxExample : ShellExample {
    std::vector<AeroPanel> panels;  // the loaded upper-skin panels
};
WingBoxExample closed_wingbox_example();

}  // namespace halvane::structure
