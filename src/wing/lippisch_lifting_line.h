// Lippisch's method (lippisch.h) on the modelled main wing: the planform in
// the scale b/2 = 1, the normal distribution at the flight angle and the null
// distribution of the wing's linear twist superposed (the paper's eqs. 4 to
// 18), and the result in metres, newtons and degrees.
//
// Nothing is refused: the inputs are bounded (see LippischSettings) and the
// library's own errors reach the caller. No progress, no stop request.
#pragma once

#include <Eigen/Core>
#include <numbers>
#include <vector>

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

struct LippischSettings {
    double alpha_deg = 3.0;  // of the root's reference plane, from its zero-lift direction
    double speed_mps = 12.0;                                  // positive
    double rho = 1.225;                                       // positive
    double lift_slope_per_rad = 2.0 * std::numbers::pi * 0.89;  // 2 pi eta, eta at least 0.05
    int stages = 4;          // clamped to 1 .. 8
    int grid_points = 720;   // grid intervals, clamped to 120 .. 2400
    int harmonics = 19;      // highest order N: at least 5, raised to odd
};

struct LippischResult {
    // One value per grid point (n + 1), left tip to right tip, cosine-spaced.
    Eigen::VectorXd y;                    // m
    Eigen::VectorXd eta;                  // |y| / s
    Eigen::VectorXd chord;                // m
    Eigen::VectorXd alpha_geometric_deg;  // alpha + twist * eta
    Eigen::VectorXd alpha_effective_deg;
    Eigen::VectorXd induced_angle_deg;
    Eigen::VectorXd loading;              // c_a t/(b/2) of the last stage
    Eigen::VectorXd local_cl;             // NaN where the chord is 1e-8 of the semispan or less
    Eigen::VectorXd lift_per_length;      // N/m
    std::vector<Eigen::VectorXd> stage_loadings;  // stage 1 first; the last is `loading`
    std::vector<int> harmonic_orders;             // 1 .. N
    Eigen::VectorXd harmonic_coefficients;        // sine coefficients of `loading`
    double cl = 0.0;
    double cdi = 0.0;
    double efficiency = 0.0;  // +inf when cdi <= 1e-12
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double alpha_m_over_a1 = 0.0;           // of the normal distribution (eq. 12)
    double twist_zero_direction_deg = 0.0;  // epsilon of the null distribution
    double lift_residual = 0.0;  // lift of a_1 times the normal distribution less a_1 pi/2 (library scale)
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;   // b^2 / S of the airframe
};

// Throws InvalidValue with SPAN_AREA_SPEED_MESSAGE or DENSITY_VISCOSITY_MESSAGE
// for a span, area, speed or density that is not positive and finite, and
// with ANGLES_NOT_FINITE for an angle, lift slope or twist that is not finite
// (span_loading.h), as the other span-loading methods do.
LippischResult analyze_lippisch(const aircraft::AircraftSpec& airframe, const LippischSettings& settings = {});

}  // namespace halvane::wing
