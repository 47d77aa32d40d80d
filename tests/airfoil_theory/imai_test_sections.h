// Sections with known potential flows for the Imai tests: the Joukowski
// section in the chord frame with its exact lift, and catalogue-style
// contours of the NACA four-digit sections.
#pragma once

#include <Eigen/Core>
#include <cmath>
#include <complex>
#include <numbers>

#include "airfoil_theory/theodorsen_naca.h"

namespace halvane::testing {

// The circle |Z - m| = 1 with m = c - e^(-i beta) through the critical point
// Z = c, mapped by z = Z + c^2/Z; the contour is rotated so that the chord
// (trailing edge to the farthest point) lies along x, scaled to chord 1 with
// the leading edge at the origin.
struct JoukowskiSection {
    Eigen::MatrixXd coordinates;  // n + 1 rows, trailing edge -> upper -> lower -> trailing edge
    double chord_length = 0.0;    // in the Z-plane's units
    double alpha0 = 0.0;          // zero-lift angle against the chord, radians

    JoukowskiSection(double c, double beta, int n) {
        using cd = std::complex<double>;
        const cd m = c - std::polar(1.0, -beta);
        const auto z = [&](double omega) {
            const cd Z = m + std::polar(1.0, omega);
            return Z + c * c / Z;
        };
        const cd te = 2.0 * c;
        // The leading edge: the point farthest from the trailing edge.
        cd le = te;
        for (int k = 0; k < 200000; ++k) {
            const cd p = z(-beta + 2.0 * std::numbers::pi * k / 200000.0);
            if (std::abs(p - te) > std::abs(le - te)) le = p;
        }
        chord_length = std::abs(te - le);
        const double gamma = std::arg(te - le);  // chord direction, aft
        // Flow at -beta against x gives no lift; against the chord that is -beta - gamma.
        alpha0 = -beta - gamma;
        coordinates.resize(n + 1, 2);
        for (int i = 0; i <= n; ++i) {
            const cd p = (z(-beta + 2.0 * std::numbers::pi * i / n) - le) * std::polar(1.0, -gamma) / chord_length;
            coordinates(i, 0) = p.real();
            coordinates(i, 1) = p.imag();
        }
    }
    // Exact lift coefficient (Kutta-Joukowski) at alpha (radians) against the chord.
    double cl(double alpha) const { return 8.0 * std::numbers::pi * std::sin(alpha - alpha0) / chord_length; }
};

// A NACA four-digit section as the catalogue keeps it (trailing edge, upper
// surface, leading edge, lower surface, trailing edge).
inline Eigen::MatrixXd naca4_coordinates(const char* code, bool closed_te, int n = 241) {
    const theodorsen::Contour s = theodorsen::naca4(code, n, closed_te);
    Eigen::MatrixXd c(s.x.size(), 2);
    c.col(0) = s.x.matrix();
    c.col(1) = s.y.matrix();
    return c;
}

}  // namespace halvane::testing
