// The NACA four-digit section in closed form: the mean line and the two
// surfaces on cosine-spaced stations. Every method that builds its own test
// sections takes them from here.
#pragma once

#include <Eigen/Core>
#include <string>

namespace halvane::naca4 {

// The three numbers of a code: camber m and its position p (fractions of the
// chord) and thickness t.
struct Digits {
    double m = 0.0;
    double p = 0.0;
    double t = 0.0;
};

// The mean line y_c(x) and its slope; zero everywhere when m or p is 0. At
// x = p the aft branch applies.
struct MeanLine {
    Eigen::ArrayXd yc;
    Eigen::ArrayXd slope;
};
MeanLine mean_line(const Digits& d, const Eigen::ArrayXd& x);

// Both surfaces from the leading edge to the trailing edge on n stations
// x_i = (1 - cos(i pi/(n - 1)))/2 (n == 1 gives the single station 0).
// closed_te uses -0.1036 for the x^4 coefficient of the thickness, so the
// trailing edge closes exactly; otherwise the classic -0.1015 (open by
// 5t * 0.0021).
struct Surfaces {
    Eigen::ArrayXd xu, yu, xl, yl;
};
Surfaces surfaces(const Digits& d, int n, bool closed_te = true);

}  // namespace halvane::naca4
