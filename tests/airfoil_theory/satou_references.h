// Independent references for Sato's method on a Joukowski section: the exact
// surface speed from the complex potential of the circle flow and the map's
// derivative, and lift and moment by integrating the pressure of that speed
// over the exact contour.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace satou_reference {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Z on the circle through the critical point c, and z with the trailing edge
// at the origin (for beta = 0 also at the origin in the Japanese frame - 1).
inline cd circle_point(double c, double beta, double theta) {
    const cd rot = std::polar(1.0, -beta);
    return c - rot + rot * std::polar(1.0, theta);
}
inline cd contour_point(double c, double beta, double theta) {
    const cd Z = circle_point(c, beta, theta);
    return std::polar(1.0, beta) * (Z + c * c / Z - 2.0 * c);
}
// dz/dtheta = i e^(i theta) (1 - c^2/Z^2).
inline cd contour_tangent(double c, double beta, double theta) {
    const cd Z = circle_point(c, beta, theta);
    return cd(0.0, 1.0) * std::polar(1.0, theta) * (1.0 - c * c / (Z * Z));
}

// |dw/dzeta| / |dz/dzeta| of the flow of unit speed at angle alpha to the
// zero-lift line, Kutta condition at the trailing edge.
inline double exact_speed(double c, double beta, double alpha, double theta) {
    const cd Z = circle_point(c, beta, theta);
    const double numerator = 4.0 * std::abs(std::sin(theta / 2.0) * std::cos(theta / 2.0 - alpha));
    return numerator / std::abs(1.0 - c * c / (Z * Z));  // not at the cusp theta = 0
}

struct Loads {
    double lift = 0.0;           // per unit span, rho = 1, U = 1
    double moment_nose_up = 0.0;  // about the trailing edge
};

// Pressure (p - p_inf = Cp/2) integrated over the exact contour with the
// periodic trapezoid rule on `samples` angles (the trailing-edge sample is
// left out: the integrand vanishes there with dz/dtheta).
inline Loads pressure_loads(double c, double beta, double alpha, int samples) {
    cd force = 0.0;
    double moment = 0.0;
    const double step = 2.0 * kPi / samples;
    for (int j = 1; j < samples; ++j) {
        const double theta = j * step;
        const double q = exact_speed(c, beta, alpha, theta);
        const double p = 0.5 * (1.0 - q * q);
        // Counter-clockwise contour: the outward normal times ds is -i dz,
        // so the force on the body is -p n ds = i p dz.
        const cd dF = cd(0.0, 1.0) * p * contour_tangent(c, beta, theta) * step;
        force += dF;
        moment += std::imag(std::conj(contour_point(c, beta, theta)) * dF);
    }
    Loads out;
    out.lift = std::real(force * cd(0.0, -1.0) * std::polar(1.0, -alpha));
    // The flow runs toward +x and the nose lies at negative x: nose up is
    // clockwise.
    out.moment_nose_up = -moment;
    return out;
}

// Largest distance from the trailing edge over a fine sampling of the
// exact contour.
inline double exact_chord(double c, double beta, int samples = 200000) {
    double best = 0.0;
    for (int j = 0; j < samples; ++j) best = std::max(best, std::abs(contour_point(c, beta, 2.0 * kPi * j / samples)));
    return best;
}

}  // namespace satou_reference
