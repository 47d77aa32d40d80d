// What the pressure-distribution plot of the catalogue draws, worked out from
// the stored rows of one analysed point: the Cp rows as columns, the closed
// outline cut into an upper and a lower surface, a vertical Cp range that a
// few wild points cannot flatten, and the outline thickened by the boundary
// layer's displacement thickness with the wake behind it.
//
// Cp rows are (x, y, Cp) or (x, Cp) in the order the engine produced them;
// boundary-layer rows are (s, x, y, Ue/Vinf, δ*, θ, Cf, H), surface rows
// first, then the wake rows. Nothing here keeps state or changes its input.
#pragma once

#include <optional>
#include <vector>

#include "airfoil/theory_result.h"

namespace halvane::cp_plot {

// True when the value is present and finite: the one test of whether a
// number can be placed on a chart.
bool drawable(std::optional<double> value);
bool drawable(double value);

// The stored rows as three parallel sequences, one entry per accepted row.
struct CpColumns {
    std::vector<double> xs;                  // always finite
    std::vector<std::optional<double>> ys;   // absent for a non-finite y or a two-column row
    std::vector<double> cps;                 // as stored; NaN and infinities stay
};

// Rows of fewer than two columns and rows without a finite x are left out;
// no rows give three empty sequences.
CpColumns columns(const std::optional<Table>& rows);

struct SurfacePoint {
    double x = 0.0;
    std::optional<double> y;
    double cp = 0.0;
};

struct Surfaces {
    std::vector<SurfacePoint> upper;
    std::vector<SurfacePoint> lower;
};

// The outline cut at its first point of smallest x (leading edge) and its
// first point of largest x (trailing edge) into the arc running forward from
// the leading edge and the arc running forward from the trailing edge, both
// holding both ends; the arc of lower mean y is the lower surface (without
// heights the arc from the leading edge stays on top). Fewer than three
// points: two empty surfaces; all x equal: every point on the upper surface.
Surfaces split_surfaces(const std::vector<double>& xs, const std::vector<std::optional<double>>& ys,
                        const std::vector<double>& cps);

struct AxisRange {
    double low = -1.0;
    double high = 1.0;
    int clipped = 0;  // values outside [low, high]
};

// The vertical range of the drawable values. With 20 values or more, when the
// full span is more than `jump` times the span of the inner `keep` share, the
// inner span is taken and the values beyond it are counted (a leading-edge
// spike of a mapping theory does not flatten the curve). No drawable value:
// (-1, 1, 0).
AxisRange axis_range(const std::vector<double>& values, double keep = 0.99, double jump = 3.0);

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

struct DisplacementBody {
    std::vector<Point2> body;        // each surface point moved outward by δ*
    std::vector<Point2> upper_wake;  // wake centre line + δ*/2
    std::vector<Point2> lower_wake;  // wake centre line - δ*/2
};

// The effective shape seen by the outer flow. The wake starts at the first
// row whose arc length does not grow. Rows of fewer than five columns are
// ignored; fewer than six usable rows give three empty sequences. A point
// that comes out not finite is left out of its line.
DisplacementBody displacement_body(const std::optional<Table>& bl_rows);

}  // namespace halvane::cp_plot
