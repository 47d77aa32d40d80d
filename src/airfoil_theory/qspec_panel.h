// The two-dimensional panel method of the mixed inverse design, namespace
// halvane::qspec_panel: contour preparation (normalising and resampling on a
// cosine grid with a monotone cubic), panel geometry and influence
// coefficients in complex-velocity form, and the linear-vorticity panel solve
// with its flow record.
//
// Contours run from the trailing edge over the upper surface to the leading
// edge and back over the lower surface (counter-clockwise with x downstream
// and y up). Panel j runs from node j to node j + 1. A point is x + iy, a
// velocity (u, v) is carried as u - iv, and panel normals point out of the
// enclosed area whatever the orientation. Everything here is a pure function
// of its arguments and may run on any thread.
#pragma once

#include <Eigen/Core>
#include <vector>

#include "airfoil_theory/theodorsen_section.h"

namespace halvane::qspec_panel {

using theodorsen::Contour;
using Samples = Eigen::ArrayXd;
using ComplexSamples = Eigen::ArrayXcd;
using Mask = std::vector<bool>;

// Trailing-edge thickness, in chords, below which the trailing edge is thin.
inline constexpr double THIN_TE_GAP = 0.002;
// Width, in chords, of the strip before a thin trailing edge whose panel
// speeds are not trusted.
inline constexpr double TE_GUARD = 0.02;

// ---- Contour preparation --------------------------------------------------

// Leading edge (smallest x) at x = 0, chord 1, y divided by the chord and not
// shifted; a last point repeating the first is dropped. Fewer than 8 points
// (counted before the drop) or lengths that differ: "翼型の座標が足りません";
// no x extent: "翼弦が 0 です"; a coordinate that is not finite:
// "座標に有限でない値があります" (all InvalidValue).
Contour normalize(const Samples& x, const Samples& y);

// The contour normalised and both surfaces resampled on one cosine grid with
// a monotone cubic: 2m - 1 points for a grid of m abscissae, from the upper
// trailing edge over the shared leading-edge point to the lower trailing
// edge. An open trailing edge stays open. The input may start anywhere and
// run either way. A surface of fewer than 3 points: "上下面に分けられません".
Contour resample(const Samples& x, const Samples& y, double points = 140,
                 double min_spacing = 0.0015);

namespace detail {

// 0.5*(1 - cos theta) for `points` (integer part) angles from 0 to pi, the
// abscissae closer than min_spacing to the one kept after them dropped
// (walking from the trailing edge); 0 and 1 always stay. Fewer than two
// points are an InvalidValue.
Samples cosine_grid(double points, double min_spacing = 0.0015);

// The contour with its first node appended when the ends differ by more than
// 1e-10 in x or in y.
Contour close(const Samples& x, const Samples& y);

}  // namespace detail

// ---- Panel geometry and influence coefficients ----------------------------

struct PanelGeometry {
    Samples mid_x;
    Samples mid_y;
    ComplexSamples tangent;  // unit, from node j to node j + 1
    ComplexSamples normal;   // unit, outward
    Samples length;
    bool counter_clockwise = false;  // signed area > 0
};
PanelGeometry panel_geometry(const Samples& x, const Samples& y);

struct Normals {
    Samples nx;
    Samples ny;
};
// The outward unit normals of the panels.
Normals panel_normals(const Samples& x, const Samples& y);
// One outward normal per input node: the mean of the two neighbouring panel
// normals (the closing segment of an open contour counts for its last node,
// not its first), normalised; opposite panel normals give (0, 0).
Normals node_normals(const Samples& x, const Samples& y);

// Complex velocities u - iv at the points (px, py), one row per point and one
// column per panel, for a unit constant source and a unit uniform vortex on
// each panel. With self_diagonal, point k is the midpoint of panel k and its
// entries take the limit from the left-hand side of the panel.
struct Influence {
    Eigen::MatrixXcd source;
    Eigen::MatrixXcd vortex;
};
Influence influence(const Samples& x, const Samples& y, const Samples& px, const Samples& py,
                    bool self_diagonal = false);

// The same for a vortex strength varying linearly along each panel: `start`
// multiplies the strength at node j, `end` that at node j + 1.
struct LinearVortexInfluence {
    Eigen::MatrixXcd start;
    Eigen::MatrixXcd end;
};
LinearVortexInfluence linear_vortex_influence(const Samples& x, const Samples& y,
                                              const Samples& px, const Samples& py);

// ---- Panel solve ----------------------------------------------------------

// The panel solution of one contour at one angle of attack. n panels,
// including the closing panel of an open contour (the last one).
struct PanelFlow {
    Samples x;        // n + 1 nodes of the closed contour
    Samples y;
    Samples mid_x;    // n panel midpoints
    Samples mid_y;
    Samples q;        // signed speed at the midpoints: positive against the node order
    Samples q_node;   // n + 1 node speeds
    Samples sigma;    // source strengths: always empty (no sources in this scheme)
    double gamma = 0.0;        // largest |node strength|
    double alpha_deg = 0.0;
    double chord = 0.0;        // x extent of the nodes
    double circulation = 0.0;  // half the lift (see solve)

    Samples cp() const;  // 1 - q^2
    double cl() const;   // 2 circulation / chord
    // Pitching moment about (min x + x_ref * chord, 0), positive nose up.
    double cm(double x_ref = 0.25) const;
    // Arc length from node 0 to each panel midpoint, and the whole contour's.
    struct ArcLength {
        Samples mid;
        double total = 0.0;
    };
    ArcLength arc_length() const;
    // Vertical gap between the trailing-edge points (0 when node 0 is the
    // leading edge).
    double te_gap() const;
    // Panels whose speed can be trusted: at a trailing edge thinner than
    // THIN_TE_GAP chords, those within guard chords of the rearmost node are not.
    Mask reliable(double guard = TE_GUARD) const;
};

// Linear-vorticity panel solve: the stream function takes one value at every
// node, and a Kutta condition holds on the two trailing-edge nodes. A closed
// trailing edge (the first point repeated at the end, or given once at the
// start with the contour running on to it) also has no flow along its
// bisector just inside the edge; so does one listed the other way round, whose
// first surface runs on to the last point (the flow's nodes then start at that
// point, given twice). An open one (a last node that does not run
// on to the first) is closed by a base panel without a condition of its own,
// whose source and vortex carry the trailing-edge flow across it. A node
// within a millionth of the chord of the one before it (a row given twice,
// the samples either side of a cusp) is solved as one node with it, and a
// last node that near the first closes the contour; the flow keeps a node for each
// (both with the one speed) and the panel between them. The lift is that of
// the circulation (Kutta-Joukowski), with the momentum that leaves the base
// of an open edge added back (the lift of the pressures on the section and
// its base, as in XFOIL); cm integrates the panel pressures. Contours in
// either orientation; fewer than 8 panels after closing: InvalidValue
// "パネルが足りません"; x and y of different lengths: "翼型の座標が足りません";
// an angle or speed that is not finite: "有限の数値にしてください" (all
// InvalidValue). A coordinate that is not finite gives NaN speeds. A singular
// system: SingularSystem.
PanelFlow solve(const Samples& x, const Samples& y, double alpha_deg = 0.0, double speed = 1.0);
// The same contour at several angles, one flow per angle in their order: the
// system is assembled and factorised once (the free stream enters only its
// right-hand side). The same refusals as `solve`.
std::vector<PanelFlow> solve_angles(const Samples& x, const Samples& y, const std::vector<double>& alphas_deg,
                                    double speed = 1.0);

}  // namespace halvane::qspec_panel
