// Transfer between aerodynamic panels and the shell model, both ways, over
// the nearest structural nodes with inverse-distance weights.
//
// Loads: each panel's force, applied at its force point, and its moment
// become nodal forces on the k nearest skin nodes that keep both the force
// and the moment about that point; among all such sets the one of least
// weighted norm Σ|f_i|²/w_i is taken. Deformations are the transpose: the
// weighted least-squares rigid motion of the k nearest nodes, evaluated at
// the aerodynamic point. The work of a mapped load on any displacement field
// therefore equals the work of the panel load on the mapped displacement.
//
// The shell model is a right half wing (y ≥ 0). Panels and points at y < 0
// belong to the left half: their deformation is that of the mirrored point
// mirrored back, and their loads are carried by the left half, which the
// model does not hold, so they are not transferred.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "structure/composite_shell.h"

namespace halvane::structure {

struct AeroPanel {
    Eigen::Matrix<double, 4, 3> corners;  // c0..c3, m
    Vector3d force = Vector3d::Zero();    // N
    std::optional<Vector3d> moment;       // about the force point, N·m
    std::optional<Vector3d> force_point;  // default: the centre

    // Vertex mean of the corners.
    Vector3d center() const { return corners.colwise().mean().transpose(); }
    // Triangles (c0, c1, c3) and (c1, c2, c3).
    double area() const;
    Vector3d application_point() const { return force_point.value_or(center()); }
};

// Inverse-distance weights (power 2) summing to one; a point closer than eps
// takes all the weight.
VectorXd idw_weights(const std::vector<Vector3d>& points, const Vector3d& target, double power = 2.0,
                     double eps = 1e-12);

VectorXd map_aero_panels_to_structure(const ShellMesh& mesh, const std::vector<AeroPanel>& panels,
                                      const std::set<std::string>& skin_regions = {"upper_skin", "lower_skin"},
                                      int neighbors = 12);

struct MappedDeformation {
    std::vector<Vector3d> points;         // displaced points
    std::vector<Vector3d> displacements;  // their displacements
};
// Uses the same nodes as the load transfer (skin nodes, else every element
// node), so that it is the load transfer's transpose.
MappedDeformation map_structural_deformation_to_aero(const ShellMesh& mesh, const VectorXd& U,
                                                     const std::vector<Vector3d>& aero_points, int neighbors = 12,
                                                     const std::set<std::string>& skin_regions = {"upper_skin",
                                                                                                  "lower_skin"});

// Kutta–Joukowski panel forces ρΓ(V × dl), dl from the mid-point of edge
// c0–c1 to that of c3–c2 unless given, mapped as panels.
VectorXd map_vlm_gamma_to_shell(const ShellMesh& mesh, const std::vector<Eigen::Matrix<double, 4, 3>>& panel_corners,
                                const std::vector<double>& gamma, double rho, const Vector3d& velocity,
                                const std::vector<Vector3d>& span_vectors = {}, int neighbors = 12);

}  // namespace halvane::structure
