// Reductions of a solved shell model: one row per spanwise station
// (deflection and section twist) and one record per ply face of every
// Gauss point (material-axis stresses and failure indices).
#pragma once

#include <string>
#include <vector>

#include "structure/composite_shell.h"

namespace halvane::structure {

// Rows (y, mean w, w of largest magnitude, twist in rad) in increasing y; the
// twist is atan of the least-squares slope dw/dx, positive when the rear of
// the section rises, and 0 where fewer than two nodes or one x.
Eigen::Matrix<double, Eigen::Dynamic, 4> spanwise_structural_distribution(const ShellMesh& mesh, const VectorXd& U);

struct PlyFailureRecord {
    std::size_t element = 0;
    std::string region;
    std::string laminate;
    double xi = 0.0;
    double eta = 0.0;
    int ply = 0;
    std::string side;  // "bot" or "top"
    double z_m = 0.0;
    Vector3d stress_12;  // σ1, σ2, τ12 in Pa
    double tsai_wu = 0.0;
    // Hashin modes; the two modes not active at the point are 0.
    double hashin_fiber_tension = 0.0;
    double hashin_fiber_compression = 0.0;
    double hashin_matrix_tension = 0.0;
    double hashin_matrix_compression = 0.0;
    double hashin_max = 0.0;
};

std::vector<PlyFailureRecord> ply_failure_table(const ShellMesh& mesh, const VectorXd& U);

}  // namespace halvane::structure
