// NACA four-digit contours, thickness and camber measures of any closed
// contour, and the bounds of eq. (II) on the lift coefficient.
#pragma once

#include <string>

#include "airfoil_theory/theodorsen_section.h"
#include "common/ordered_map.h"

namespace halvane::theodorsen {

// The contour of a four-digit section (chord 0..1, cosine spacing), from the
// upper trailing edge over the leading edge (0, 0), which occurs once, to the
// lower trailing edge: 2*floor((n+1)/2) - 1 points. The code is padded with
// zeros on the left to four characters; characters from the third on are the
// thickness. closed_te false gives the classic blunt trailing edge.
Contour naca4(const std::string& code = "2412", int n = 241, bool closed_te = true);
Contour naca4(int code, int n = 241, bool closed_te = true);

// "chord", "t_c", "x_t_c", "camber_c", "x_camber_c", in this order, measured
// on the m - 2 inner stations of m equally spaced ones. The points run along
// the contour, listed from any of its points in either direction; read from
// the trailing edge (airfoil_repair::trailing_edge_first), the leading edge
// (the first point of least x) parts them into the two surfaces, the one of
// higher mean ordinate being the upper. The chord
// lies on the x axis: a contour without points of both signs of y is refused.
// Callers may add entries.
using ShapeTable = OrderedMap<std::string, double>;
ShapeTable thickness_and_camber(const Samples& x, const Samples& y, int m = 400);
// The same measures of a contour already split into its two surfaces (the
// points of each in any order); the chord spans both.
ShapeTable thickness_and_camber(const Contour& upper, const Contour& lower, int m = 400);

// 2 pi s <= (8 pi R/c) s <= 4 pi s with s = sin(alpha + beta) (eq. II).
struct ClLimits {
    double lower;
    double value;
    double upper;
};
ClLimits cl_limits(double R, double chord, double alpha_plus_beta);

}  // namespace halvane::theodorsen
