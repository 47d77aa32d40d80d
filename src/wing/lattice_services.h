// The vortex-lattice services that the lifting-line methods with horseshoe
// vortices share: the spanwise panel edges of a planform with breaks, the
// Biot–Savart velocity of straight vortex segments and the induced drag of a
// wake trace in the Trefftz plane.
//
// Frame: x aft, y along the span (right wing +y), z up; metres, m/s, m^2/s.
#pragma once

#include <Eigen/Core>

#include <string>
#include <vector>

namespace halvane::wing::lattice {

// Blend of the tip-packed spacing with the even one in the outer segments.
inline constexpr double BLEND = 0.5;
// Cut-off radius of a vortex segment as a fraction of the wing's span
// (1e-6 m on a 10 m wing). A radius fixed in metres reached the lattice's
// own collocation points on a wing of 0.1 mm.
inline constexpr double SEGMENT_CORE = 1e-7;
// Cut-off radius of a point vortex in the Trefftz plane as a fraction of the
// wake trace's length (1e-5 m on a 10 m wing). Fixed at 1e-5 m, it dropped
// the nearest shed vortices on a wing of 1 mm: span efficiency 1.05.
inline constexpr double TREFFTZ_CORE = 1e-6;

// Panel edges from the first to the last break (ascending, at least two),
// every break an edge. The panel total n = max(n_span, segments) is shared
// among the segments in proportion to their widths, at least one each (the
// remainder by the largest shortfall, the first on ties). Inside a segment
// the edges are even when `spacing` is "uniform" (any case) or the segment
// touches neither end; otherwise the first segment is packed towards its low
// end, the last towards its high end (BLEND of a quarter cosine with the even
// spacing; a half cosine for a segment that is both). Breaks that mirror
// about their middle one, with an even total, give mirror-image edges: each
// half takes half the panels, shared as above among its own segments.
Eigen::VectorXd span_edges_from_breaks(const Eigen::VectorXd& breaks, int n_span, const std::string& spacing = "cosine");
// The stations (ascending y, each with its chord, m) that a spanwise grid
// keeps as its lines: walking out from the station nearest the root (least
// |y|) to either end, a station closer than CLOSE_STATIONS of the smaller of
// the two chords to the last one kept is left to the panel that spans it, and
// an end station replaces an outboard one next to it. A strip as narrow as
// such a gap is far narrower than its chord and its lattice is not converged
// (with dihedral, the mean line laid vertically moves its control point past
// a trailing leg of its own); the surface between the two stations is still
// taken from every station.
inline constexpr double CLOSE_STATIONS = 0.01;
Eigen::VectorXd grid_stations(const Eigen::VectorXd& y, const Eigen::VectorXd& chord);

// A lattice laid on the cambered mean surface takes its normals from that
// surface. Where the chord or the leading edge changes by far more than a
// strip's width (a chord step), the lines of constant chord fraction run
// nearly along the stream and the cambered surface rises steeply across the
// span: its normal turns toward the span, the panel stands like a fence and
// the lattice is near-singular (a planar wing whose chord jumps from 0.84 m
// to 2.76 m over 16 mm gave C_L from 0.18 to 0.90 at 12 to 96 strips, for a
// converged 0.165, and e from 0.26 to 0.97). Where the surface normal departs
// from the thin-wing normal (the camber line's slope along the chord, none
// across the span) by more than this angle at some control point, the
// lattice lies on the surface without camber and carries the camber in its
// normals alone. The two layouts agree within 0.4 % on ordinary wings; at
// the tip of an elliptic planform of 120 segments with 2.5 % camber the
// departure is 25° at aspect ratio 12, 62° at 6 and 83° at 4.
inline constexpr double STEEP_MEAN_SURFACE_DEG = 65.0;

// The count a lattice asked for n_span lays out over a symmetric wing's
// breaks: one more when n_span is odd, so that each half takes half.
inline int even_panel_count(int n_span) { return n_span % 2 != 0 ? n_span + 1 : n_span; }

// A straight vortex segment from `start` to `end`.
struct Segment {
    Eigen::Vector3d start;
    Eigen::Vector3d end;
};
// A vortex element: straight segments that carry one circulation.
using VortexElement = std::vector<Segment>;

// The velocity (m/s) that each element, carrying a unit circulation (right-hand
// rule about start -> end), induces at each point, summed over its segments:
// component c of the velocity at point m of element n is velocity[c](m, n).
// A segment contributes nothing at a point closer than `core` (m; the
// lattices take SEGMENT_CORE of their span) to its line or to one of its
// ends, nor where its value is not finite; a segment of zero length
// contributes nothing.
struct InducedVelocities {
    Eigen::MatrixXd x, y, z;  // points x elements
};
InducedVelocities segment_velocities(const Eigen::Matrix<double, Eigen::Dynamic, 3>& points,
                                     const std::vector<VortexElement>& elements, double core);

// Induced drag of a wake trace in the Trefftz plane.
struct TrefftzDrag {
    double drag = 0.0;          // N, positive for a lifting wing
    Eigen::VectorXd alpha;      // rad, per strip: half its mean normal wash over the speed (upwash positive)
};
// y, z: the n + 1 strip edges of the trace (m); circulation: the n strip
// circulations. The circulation is taken as piecewise linear in arc length
// through zero at both ends and the strip centres, resampled on
// max(refine * n, 128) equal fine strips and shed as point vortices at their
// ends; `ground` adds the mirror image in z = 0. A vortex within
// TREFFTZ_CORE of the trace's length of a point induces nothing there.
TrefftzDrag trefftz_from_wake(const Eigen::VectorXd& y, const Eigen::VectorXd& z, const Eigen::VectorXd& circulation,
                              double rho, double speed, int refine = 8, bool ground = false);

}  // namespace halvane::wing::lattice
