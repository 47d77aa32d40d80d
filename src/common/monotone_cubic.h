// Shape-preserving cubic interpolation: the monotone cubic Hermite
// interpolant of Fritsch and Carlson with weighted harmonic-mean slopes. It
// never overshoots between two knots, keeps monotone data monotone and puts a
// zero slope where the data turn. Boost's pchip has the same inner slopes but
// differs at the ends (one-sided end slopes), needs four knots and refuses to
// extrapolate, which the contour code needs.
#pragma once

#include <Eigen/Core>

namespace halvane {

// Values at xq of the interpolant through the knots (xk, yk) of equal length,
// given in any order. The knots are sorted by abscissa (stable); a knot whose
// abscissa exceeds its sorted predecessor's by no more than 1e-12 is dropped
// (the first of a group stays). End slopes: the three-point one-sided formula,
// set to 0 against the sign of the first secant and capped at three times it.
// Fewer than three knots give the straight line through them, held constant
// beyond the ends; otherwise a query outside the knots follows the cubic of
// the first or last interval. Lengths that differ, or no knot, are an
// InvalidValue.
Eigen::ArrayXd monotone_cubic(const Eigen::ArrayXd& xk, const Eigen::ArrayXd& yk,
                              const Eigen::ArrayXd& xq);

}  // namespace halvane
