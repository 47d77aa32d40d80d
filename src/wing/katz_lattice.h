// The vortex-ring lattice of Katz and Plotkin (their steady program No. 13
// and unsteady program No. 16) generalised to multi-stage surfaces: the
// lattice of one lifting surface from its planform break points, the rings
// built from it, their mirror image in the ground plane, and the velocity a
// ring of unit circulation induces at a point.
//
// Axes: x aft, y toward the right wing, z up; metres. The ground is z = 0.
//
// Lattice of a surface with local chord c and nx chordwise panels: the front
// segment of ring row i lies at chord fraction (i + 0.25)/nx, the collocation
// point of panel row i at (i + 0.75)/nx, and the last row of ring corners on
// the trailing edge. Index i runs chordwise from the leading edge, j spanwise
// in increasing span coordinate (a horizontal surface from the left tip
// through the root to the right tip, a vertical one from the root up); every
// grid is stored row-major, entry (i, j) at row i * columns + j. Evenly
// spaced strips end a quarter strip inside each free tip (Hough's rule; see
// build_surface); the root and cosine-spaced tips lie on the planform's edge.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wing/analysis_overlay.h"

namespace halvane::wing::katz {

// Floor under every length or speed that is divided by.
inline constexpr double EPS = 1e-12;
// Vortex core as a fraction of the main wing's span (1e-5 m on a 10 m wing):
// a ring side induces nothing within core_radius(span) of its line or of
// either end point. Fixed in metres, it reached the collocation points of a
// wing of 1 mm and more of one of 0.1 mm (C_L 2.4 for 0.29).
inline constexpr double CORE = 1e-06;
inline double core_radius(double span) { return CORE * span; }

// One planform break point of one side of a surface.
struct WingSection {
    double y = 0.0;          // from the root along the span, m (a fin: height above its root)
    double chord = 0.0;      // m
    double x_le = 0.0;       // leading edge along x, relative to the surface origin, m
    double z_le = 0.0;       // offset normal to the span: up for a horizontal surface, lateral for a fin, m
    double twist_deg = 0.0;  // about the quarter chord, positive nose up
    int airfoil_id = 0;      // carried for the camber surface only

    bool operator==(const WingSection&) const = default;
};

// z/c of the mean surface at semispan ratio eta (0 root, 1 tip) and chord
// fraction xi.
using CamberFunction = std::function<double(double eta, double xi)>;

// The vortex-ring lattice of one lifting surface.
struct SurfaceMesh {
    std::string name;
    std::string kind;             // "horizontal"; anything else is laid out as a vertical surface
    int nx = 0;                   // chordwise panels
    int ny = 0;                   // spanwise strips over the whole surface
    Points3 qf;                   // ring corners, (nx + 1) x (ny + 1)
    Points3 qc;                   // collocation points, nx x ny
    Points3 normals;              // unit normals there (up, or toward +y for a fin)
    Eigen::MatrixXd areas;        // nx x ny, true area of the geometric panel, m^2
    Eigen::MatrixXd widths;       // nx x ny, strip width along the span, m
    Eigen::MatrixXd chord_local;  // nx x ny, chord at the strip's mid-span, m
    Eigen::VectorXd span_pos;     // ny + 1 strip edges along the span axis (with the origin's share), m
    double area = 0.0;            // reference area (both sides of a horizontal surface), m^2
    double span = 0.0;            // reference span, m
    double mac = 0.0;             // mean aerodynamic chord of one side, m
    double tip_inset = 0.0;       // span distance from the lattice's free tip(s) to the planform's, m
    // The lattice lies on the surface without camber, the camber in the
    // normals alone: the cambered surface stood steep across the span.
    bool flat_camber = false;
    // ny + 1 points at the strip edges: the trailing edge of the planform's
    // own surface, its offsets (dihedral) without twist or camber. The wake's
    // trace in the far field.
    Points3 wake_trace;

    int panels() const { return nx * ny; }
    Eigen::Vector3d corner(int i, int j) const { return qf.row(i * (ny + 1) + j).transpose(); }
    bool horizontal() const { return kind == "horizontal"; }
};

// Strip counts per stage for sorted break points: max(n_span, stages) strips
// in proportion to the stage lengths, at least one each.
std::vector<int> segment_divisions(const std::vector<WingSection>& sorted, int n_span);

// The lattice of one surface from the break points of one side (any order).
// Its strips are laid stage by stage between the break points that
// lattice::grid_stations keeps: one closer than a hundredth of a chord to
// the last one kept is spanned by a strip. The rings lie on the cambered
// surface unless its normal departs from the thin-wing one (camber slope
// along the chord only) by more than lattice::STEEP_MEAN_SURFACE_DEG at some
// collocation point; then the whole lattice lies on the surface without
// camber with the thin-wing normals (flat_camber).
// Throws InvalidValue for fewer than two break points, a first one off the
// root, break points not increasing along the span, a non-positive chord
// inboard of the tip, a negative tip chord, or a collapsed panel.
SurfaceMesh build_surface(std::vector<WingSection> sections, int n_chord = 4, int n_span = 12,
                          const CamberFunction& camber = {}, const std::string& name = "wing",
                          const std::string& kind = "horizontal",
                          const Eigen::Vector3d& origin = Eigen::Vector3d::Zero(), bool cosine = false);

// A vortex ring: four corners; side s runs from corner s to corner s + 1
// (mod 4) and a positive circulation circulates in that order. Sides 1 and 3
// are the streamwise ("trailing") sides.
using Ring = std::array<Eigen::Vector3d, 4>;
using Rings = std::vector<Ring>;

// The rings of a lattice, k = i * ny + j: corners qf[i][j], qf[i][j+1],
// qf[i+1][j+1], qf[i+1][j]. With a non-zero wake length, the rear corners of
// the last chordwise row are moved that far along the unit wake direction
// (a zero direction moves nothing).
Rings ring_corners(const SurfaceMesh& mesh, std::optional<double> wake_length = std::nullopt,
                   const Eigen::Vector3d& wake_dir = Eigen::Vector3d::UnitX());
// The steady wake of the last chordwise row: for each of its ny rings, one
// ring of the same circulation from that ring's rear segment on the trailing
// edge to `wake_length` along the unit wake direction, index j. Its front
// segment cancels the lattice ring's rear one, so the trailing vortices run
// on the surface to the trailing edge and leave it along the stream.
Rings trailing_edge_wakes(const SurfaceMesh& mesh, double wake_length, const Eigen::Vector3d& wake_dir);
// The image in the ground plane z = 0 (to be used with opposite circulation).
Rings mirror_rings(const Rings& rings);
Ring mirror_ring(const Ring& ring);
// Rings from a wake-point grid of `rows` x (columns + 1) points (row-major):
// ring (r, c) between node rows r and r + 1, index r * columns + c.
Rings wake_rings(const Points3& wake_points, int rows, int columns);

// Velocity induced at a point by a ring of unit circulation, and the share
// of its two streamwise sides. A side contributes nothing within `core` (m)
// of its line or of either end, or where its value is not finite.
struct RingVelocity {
    Eigen::Vector3d full = Eigen::Vector3d::Zero();
    Eigen::Vector3d trailing = Eigen::Vector3d::Zero();
};
RingVelocity ring_velocity(const Eigen::Vector3d& point, const Ring& ring, double core);
// The velocity of the straight segment a -> b of unit circulation at a point.
Eigen::Vector3d segment_velocity(const Eigen::Vector3d& point, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                 double core);

// Points per chunk of an influence computation over `points` points and
// `rings` rings: max(4, min(points, 2 000 000 / (12 rings))), so that a chunk
// meets about two million numbers; progress is reported once per chunk.
long influence_chunk(long points, long rings);

}  // namespace halvane::wing::katz
