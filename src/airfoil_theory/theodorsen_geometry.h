// Geometry of the direct mapping: the report frame of a contour (Joukowski
// constant a and origin x0), the Joukowski map zeta = z' + a^2/z' (eq. 5) and
// its inverse, the elliptic coordinates of eqs. (6)-(8), a periodic cubic
// spline for resampling psi_bar(theta), and the leading-edge radius estimate.
//
// Frames: the user frame is the caller's contour (leading edge at small x,
// upper side at y > 0); the report frame is X = x0 - x, Y = y, zeta = X + iY,
// with the slit of the map on [-2a, +2a] and the nose on the side of +X.
#pragma once

#include <Eigen/Core>
#include <complex>
#include <optional>
#include <string>
#include <utility>

#include "airfoil_theory/theodorsen_spectral.h"

namespace halvane::theodorsen {

// zeta = z' + a^2/z'.
std::complex<double> zeta_from_zprime(std::complex<double> zprime, double a);

// The preimage z' of zeta under eq. (5). branch "outer" takes the root with
// |z'| >= a (w1 = (zeta + sqrt(zeta^2 - 4a^2))/2 on ties); "continuous" walks
// a closed contour in its order from the point whose outer root lies farthest
// outside the circle |z'| = a (that root there), always taking the root nearer
// to the straight continuation of the two before it (nearer to the previous
// one for the second point), so that the walk goes on through a branch point
// it meets. Any other
// branch, and "continuous" without points, is an InvalidValue.
ComplexSamples zprime_from_zeta(const ComplexSamples& zeta, double a,
                                const std::string& branch = "outer");

// (psi, theta) with zeta = 2a cosh(psi + i theta): psi >= 0, theta in [0, 2pi),
// the sign of sin(theta) that of y.
struct EllipticCoordinates {
    Samples psi;
    Samples theta;
};
EllipticCoordinates elliptic_coordinates(const Samples& x, const Samples& y, double a);

// Cubic spline with periodic end conditions. Knots are sorted; a knot within
// 1e-13 of its sorted predecessor is dropped. Fewer than three knots give the
// periodic piecewise-linear interpolant (one knot: a constant). The knots must
// lie within one period.
class PeriodicSpline {
public:
    PeriodicSpline(const Samples& xk, const Samples& yk, double period);

    Samples operator()(const Samples& xq) const;
    double operator()(double xq) const;

    Samples x;  // kept knot abscissae, strictly increasing
    Samples y;  // their ordinates
    double P;   // the period
    Samples h;  // interval lengths, h[n-1] the wrap interval x0 + P - x[n-1]
    Samples m;  // second derivatives at the knots (zeros for n < 3)
};

// Median of (y - y_le)^2/(2(x - x_min)) over the points with
// 0.0001 < s < frac and y != y_le, s the chord fraction from the foremost
// point (x_min, y_le); 0.0 with fewer than three such points.
double estimate_le_radius(const Samples& x, const Samples& y, double frac = 0.02);

// (a, x0) of the report frame: "chord" spans the segment from the leading to
// the trailing edge; "report" starts it half a leading-edge radius behind the
// leading edge (le_radius, or its estimate). a is a quarter of the segment and
// x0 its midpoint. Any other mode is an InvalidValue.
std::pair<double, double> choose_axes(const Samples& x, const Samples& y,
                                      const std::string& mode = "report",
                                      std::optional<double> le_radius = std::nullopt);

// Reduces an angle into [0, 2pi) the way a floored remainder does.
double reduce_angle(double angle);

}  // namespace halvane::theodorsen
