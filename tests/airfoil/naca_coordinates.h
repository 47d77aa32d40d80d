// NACA four-digit sections as Selig loops, for the tests and benchmarks that
// need a real airfoil without reading one from disk.
#pragma once

#include <Eigen/Core>
#include <cmath>

namespace halvane::testing {

// NACA mpxx (m, p in tenths... as the digits give them: camber m/100 at p/10,
// thickness t/100) with `per_side` + 1 cosine-spaced stations per surface and
// the usual open trailing edge; trailing edge, upper surface, leading edge,
// lower surface, trailing edge (2*per_side + 1 points).
inline Eigen::MatrixX2d naca4(int m_digit, int p_digit, int t_digits, int per_side = 80) {
    const double m = m_digit / 100.0, p = p_digit / 10.0, t = t_digits / 100.0;
    auto point = [&](double x, bool upper) {
        const double yt = 5.0 * t *
                          (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x -
                           0.1015 * x * x * x * x);
        double yc = 0.0, slope = 0.0;
        if (m > 0 && p > 0) {
            if (x < p) {
                yc = m / (p * p) * (2 * p * x - x * x);
                slope = 2 * m / (p * p) * (p - x);
            } else {
                yc = m / ((1 - p) * (1 - p)) * (1 - 2 * p + 2 * p * x - x * x);
                slope = 2 * m / ((1 - p) * (1 - p)) * (p - x);
            }
        }
        const double th = std::atan(slope);
        return upper ? Eigen::RowVector2d(x - yt * std::sin(th), yc + yt * std::cos(th))
                     : Eigen::RowVector2d(x + yt * std::sin(th), yc - yt * std::cos(th));
    };
    Eigen::MatrixX2d out(2 * per_side + 1, 2);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= per_side; ++i) {
        const double x = 0.5 * (1.0 + std::cos(pi * i / per_side));  // 1 -> 0
        out.row(i) = point(x, true);
    }
    for (int i = 1; i <= per_side; ++i) {
        const double x = 0.5 * (1.0 - std::cos(pi * i / per_side));  // 0 -> 1
        out.row(per_side + i) = point(x, false);
    }
    return out;
}

}  // namespace halvane::testing
