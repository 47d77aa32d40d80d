// Glauert's Fourier-series solution of Prandtl's lifting-line equation for a
// straight wing under a symmetric loading (H. Glauert, The Elements of
// Aerofoil and Airscrew Theory, 1926, ch. XI), written for the tests: the
// circulation Γ = 4sV Σ A_n sin nθ over odd n, y = s cos θ, meets the monoplane
// equation Σ A_n sin nθ (nμ + sin θ) = μ (α(y) − α0) sin θ, μ = a0 c(y)/(8s),
// collocated at θ_i = iπ/(2N), i = 1…N, on one half. Then L = 4πq s² A₁ and
// D_i = 4πq s² Σ n A_n²; on the wing area S, C_L = πA A₁ and C_Di = πA Σ n A_n².
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/dense_solver.h"

namespace halvane::validation {

struct GlauertSeries {
    Eigen::VectorXd A;  // A_1, A_3, … A_{2N−1}
    double s = 0.0;     // semispan
    // Γ/(sV) at y.
    double G(double y) const {
        const double t = std::acos(std::clamp(y / s, -1.0, 1.0));
        double g = 0.0;
        for (Eigen::Index k = 0; k < A.size(); ++k) g += A[k] * std::sin(static_cast<double>(2 * k + 1) * t);
        return 4.0 * g;
    }
    double lift(double q) const { return 4.0 * std::numbers::pi * q * s * s * A[0]; }
    double induced_drag(double q) const { return 4.0 * std::numbers::pi * q * s * s * drag_sum(); }
    // C_L and C_Di on the aspect ratio A.
    double cl(double aspect) const { return std::numbers::pi * aspect * A[0]; }
    double cdi(double aspect) const { return std::numbers::pi * aspect * drag_sum(); }
    double drag_sum() const {
        double sum = 0.0;
        for (Eigen::Index k = 0; k < A.size(); ++k) sum += static_cast<double>(2 * k + 1) * A[k] * A[k];
        return sum;
    }
};

// chord(y) in metres and alpha(y) in radians, for 0 ≤ y ≤ s; a0 per radian.
template <class Chord, class Alpha>
GlauertSeries glauert_series(double s, const Chord& chord, const Alpha& alpha_rad, double a0, double alpha0_rad,
                             int odd_terms = 80) {
    const int n = odd_terms;
    Eigen::MatrixXd m(n, n);
    Eigen::VectorXd rhs(n);
    for (int i = 0; i < n; ++i) {
        const double t = (i + 1) * std::numbers::pi / (2.0 * n);
        const double y = s * std::cos(t);
        const double mu = a0 * chord(y) / (8.0 * s);
        for (int k = 0; k < n; ++k) {
            const int order = 2 * k + 1;
            m(i, k) = std::sin(order * t) * (order * mu + std::sin(t));
        }
        rhs[i] = mu * (alpha_rad(y) - alpha0_rad) * std::sin(t);
    }
    return {halvane::solve_copy(m, rhs), s};
}

}  // namespace halvane::validation
