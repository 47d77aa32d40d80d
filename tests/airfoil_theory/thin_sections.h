// Sections of no thickness and very thin ones as coordinate files give them,
// and thin-airfoil theory of their mean lines.
#pragma once

#include <Eigen/Core>
#include <cmath>
#include <functional>
#include <numbers>

#include "airfoil_theory/naca4.h"

namespace halvane::testing {

// Trailing edge, upper surface, leading edge, lower surface, trailing edge.
inline Eigen::MatrixX2d section_loop(const naca4::Surfaces& s) {
    const Eigen::Index n = s.xu.size();
    Eigen::MatrixX2d m(2 * n - 1, 2);
    for (Eigen::Index i = 0; i < n; ++i) m.row(i) << s.xu[n - 1 - i], s.yu[n - 1 - i];
    for (Eigen::Index i = 1; i < n; ++i) m.row(n - 1 + i) << s.xl[i], s.yl[i];
    return m;
}

// A mean line y(x) over the chord 0..1 traced twice, both surfaces on the
// same `n` cosine stations.
inline Eigen::MatrixX2d mean_line_traced_twice(const std::function<double(double)>& y, int n = 81) {
    naca4::Surfaces s;
    s.xu.resize(n);
    for (int i = 0; i < n; ++i) s.xu[i] = 0.5 * (1 - std::cos(std::numbers::pi * i / (n - 1)));
    s.yu = s.xu.unaryExpr(y);
    s.xl = s.xu;
    s.yl = s.yu;
    return section_loop(s);
}

// Thin-airfoil theory of a mean line of slope dy/dx(x) over the chord 0..1,
// x = (1 - cos θ)/2: α0 = -(1/π) ∫ dy/dx (cos θ - 1) dθ, CL = 2π (α - α0),
// and the moment about the quarter chord (π/4)(A2 - A1) with
// A_n = (2/π) ∫ dy/dx cos nθ dθ (midpoint rule, 20,000 steps).
struct ThinAirfoil {
    double alpha0 = 0.0;  // radians
    double cm = 0.0;
    double cl(double alpha_deg) const { return 2 * std::numbers::pi * (alpha_deg * std::numbers::pi / 180 - alpha0); }
};
inline ThinAirfoil thin_airfoil(const std::function<double(double)>& slope) {
    constexpr double pi = std::numbers::pi;
    const int n = 20000;
    double zero = 0.0, a1 = 0.0, a2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double th = (i + 0.5) * pi / n, s = slope(0.5 * (1 - std::cos(th))) * pi / n;
        zero += s * (std::cos(th) - 1);
        a1 += 2 / pi * s * std::cos(th);
        a2 += 2 / pi * s * std::cos(2 * th);
    }
    return {-zero / pi, pi / 4 * (a2 - a1)};
}

}  // namespace halvane::testing
