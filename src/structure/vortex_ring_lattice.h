// Steady vortex-ring lattice on the mean surface of a straight-tapered wing
// (both halves modelled), its planform record and the Biot-Savart kernels it
// stands on. Axes: x aft from the root leading edge, y spanwise (zero on the
// plane of symmetry), z up. SI throughout; angles in the planform in degrees.
#pragma once

#include <array>
#include <vector>

#include <Eigen/Dense>

namespace halvane::structure {

using Eigen::Vector3d;

// Planform of the whole wing, symmetric in |y|. Chord and twist vary
// linearly from root to tip; the leading edge is straight on each half; the
// dihedral bends the surface up in one stage or, with a break inside the
// tip, in two (as aircraft::dihedral_rise).
struct VLMGeometry {
    double span = 0.0;        // m, tip to tip
    double chord_root = 0.0;  // m
    double chord_tip = 0.0;   // m
    double sweep_deg = 0.0;   // leading-edge sweep
    double dihedral_deg = 0.0;    // inboard of the break
    double twist_root_deg = 0.0;  // nose up positive
    double twist_tip_deg = 0.0;
    int nx = 5;       // chordwise panels
    int ny_half = 10; // spanwise panels per half
    double dihedral_outer_deg = 0.0;  // outboard of the break
    double dihedral_break = 1.0;      // fraction of the half span; 1 or more: one angle

    double chord(double y) const;  // m
    double xle(double y) const;    // m
    double twist(double y) const;  // rad
    double rise(double y) const;   // m, that the dihedral adds at y
};

// Velocity at p induced by the straight segment a -> b of unit circulation;
// zero when p lies within the cut-off of the segment's line (|r1 x r2|² <
// core²) or of either end.
Vector3d finite_vortex_velocity(const Vector3d& p, const Vector3d& a, const Vector3d& b, double core = 1e-08);

using RingCorners = std::array<Vector3d, 4>;
// Closed ring 0 -> 1 -> 2 -> 3 -> 0 of unit circulation.
Vector3d ring_velocity(const Vector3d& p, const RingCorners& ring);
// The ring a -> b -> b + d·L -> a + d·L -> a.
Vector3d horseshoe_wake_velocity(const Vector3d& p, const Vector3d& a, const Vector3d& b, const Vector3d& wake_dir,
                                 double wake_length);

// Corners of one panel: c0 = [j, i], c1 = [j + 1, i], c2 = [j + 1, i + 1],
// c3 = [j, i + 1]; c0 -> c1 is the forward edge, running towards +y.
using PanelCorners = Eigen::Matrix<double, 4, 3>;

struct LatticePanel {
    int j = 0;  // spanwise strip
    int i = 0;  // chordwise row, 0 at the leading edge
    PanelCorners corners;
};

using Rows3 = Eigen::Matrix<double, Eigen::Dynamic, 3>;

struct VortexRingResult {
    Eigen::VectorXd gamma;         // m²/s per panel
    Rows3 forces;                  // N, pressure load on each panel (normal to it; no leading-edge suction)
    // N, Kutta-Joukowski force on each ring's leading segment with the velocity
    // taken at the segment's middle (free stream plus all rings and wakes, the
    // segment's own line excluded): the near-field drag, suction included.
    Rows3 bound_forces;
    Rows3 moments;                 // N·m about the origin, lever arm the force point
    Rows3 control_points;          // m
    Rows3 normals;
    Rows3 induced_velocity;        // m/s at the control points, free stream excluded
    Rows3 force_points;            // m, middle of each ring's leading segment
    double CL = 0.0;
    double CDi = 0.0;              // near-field, from bound_forces, positive for drag
    Vector3d force_total = Vector3d::Zero();
    std::vector<LatticePanel> panel_data;  // snapshot of the panels solved
};

// The grid has (2·ny_half + 1) × (nx + 1) points; point [j, i] is stored in
// row j·(nx + 1) + i of the flat form. Each ring's leading segment lies on its
// panel's quarter line and its aft segment on the next panel's; the last ring
// ends a quarter panel behind the trailing edge and owns a straight wake ring
// along the free stream. Control points sit three quarters down each panel.
class SteadyVortexRingVLM {
public:
    explicit SteadyVortexRingVLM(const VLMGeometry& geom, double rho = 1.225, double velocity = 30.0,
                                 double alpha_deg = 4.0, double beta_deg = 0.0, double wake_lengths = 30.0);

    const VLMGeometry& geom() const { return geom_; }
    double rho() const { return rho_; }
    double velocity() const { return velocity_; }
    double alpha() const { return alpha_; }  // rad
    double beta() const { return beta_; }    // rad
    double wake_lengths() const { return wake_lengths_; }
    const std::vector<double>& xc() const { return xc_; }
    const std::vector<double>& ys() const { return ys_; }
    int span_points() const { return static_cast<int>(ys_.size()); }
    int chord_points() const { return static_cast<int>(xc_.size()); }

    Vector3d freestream() const;
    Vector3d surface_point(double xsi, double y) const;

    const Rows3& reference_vertices() const { return reference_; }  // flat form
    const Rows3& flat_vertices() const { return vertices_; }
    Vector3d vertex(int j, int i) const { return vertices_.row(j * chord_points() + i).transpose(); }
    // Replaces the current grid (flat form, same number of points); throws
    // InvalidValue on a shape mismatch or a non-finite value, the grid unchanged.
    void set_vertices_from_flat_points(const Rows3& pts);

    std::vector<LatticePanel> panels() const;
    static Vector3d normal(const PanelCorners& c);
    static Vector3d collocation(const PanelCorners& c);

    // Solves on the current grid; throws SingularSystem from the dense solver.
    VortexRingResult solve() const;

private:
    Vector3d shifted_vertex(int j, int i) const;  // ring corner on the quarter line

    VLMGeometry geom_;  // own copy: the grid is built from it
    double rho_, velocity_, alpha_, beta_, wake_lengths_;
    std::vector<double> xc_, ys_;
    Rows3 reference_, vertices_;
};

}  // namespace halvane::structure
