// Array helpers with the exact semantics the numerical code relies on.
#pragma once

#include <Eigen/Core>
#include <numbers>
#include <vector>

namespace halvane {

using Eigen::ArrayXd;
using Eigen::VectorXd;

// Piecewise-linear interpolation over ascending xp. Clamps at both ends (no
// extrapolation); where abscissae repeat, the right-most bracket is used. A
// point on an abscissa takes its value, and finite values give a number
// however close the abscissae or far apart the values.
// The values may be strided (a row of a column-major table), which binds
// without a copy.
using StridedValues = Eigen::Ref<const VectorXd, 0, Eigen::InnerStride<>>;
double interp(double x, const Eigen::Ref<const VectorXd>& xp, const StridedValues& fp);
VectorXd interp(const Eigen::Ref<const VectorXd>& x, const Eigen::Ref<const VectorXd>& xp, const StridedValues& fp);

// Trapezoidal integral of the samples y over the abscissae x (equal lengths,
// in any order): the sum of (x[k+1] - x[k]) * (y[k] + y[k+1]) / 2; 0 for
// fewer than two samples.
double trapz(const Eigen::Ref<const VectorXd>& y, const Eigen::Ref<const VectorXd>& x);

// n values a + i*(b - a)/(n - 1), the last exactly b; n == 1 gives {a}.
VectorXd linspace(double a, double b, int n);

// Angle conversions, written so that the factor is one rounded constant.
inline double degrees(double rad) { return rad * (180.0 / std::numbers::pi); }
inline double radians(double deg) { return deg * (std::numbers::pi / 180.0); }

// |a - b| <= atol + rtol*|b| (not symmetric in a and b).
inline bool isclose(double a, double b, double rtol = 1e-5, double atol = 1e-8) {
    double d = a - b;
    if (d < 0) d = -d;
    double m = b < 0 ? -b : b;
    return d <= atol + rtol * m;
}

// q-th percentile (0..100) with linear interpolation between ranks; NaN when
// a value is NaN. Throws std::invalid_argument for no values or q outside
// 0..100.
double percentile(std::vector<double> values, double q);

// Index of the first largest / smallest element (NaN compares as largest /
// smallest, as it is the first one met).
Eigen::Index argmax(const Eigen::Ref<const VectorXd>& v);
Eigen::Index argmin(const Eigen::Ref<const VectorXd>& v);

}  // namespace halvane
