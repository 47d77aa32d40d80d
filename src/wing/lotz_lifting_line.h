// Lotz's Fourier lifting line (1931): the effective angle times the chord
// ratio t/t0 expanded in a sine series of the angular span coordinate delta
// (y = -s cos delta), alpha_e t/t0 = sum a_n sin(n delta), n = 1 .. T; the
// lifting-line equation (Lotz's equation 3) holds at N > T stations and the
// coefficients are its least-squares solution. The series carries every term,
// so an unsymmetric loading (a differential angle on the outer wing, as of
// ailerons) gives rolling and yawing moments. One section lift slope 2 c1 and
// one zero-lift angle for every section; chord and linear twist from the
// airframe.
#pragma once

#include <Eigen/Core>
#include <numbers>

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

struct LotzSettings {
    double alpha_deg = 3.0;  // of the root section
    double speed_mps = 12.0;
    double rho = 1.225;
    double c1 = std::numbers::pi;  // half the section lift slope, per radian
    int terms = 15;                // T, at least 3
    int samples = 361;             // N = max(4 T, samples, 81)
    double zero_lift_deg = 0.0;
    double aileron_span_fraction = 0.0;   // start of the differential region; 0: none
    double differential_alpha_deg = 0.0;  // added where y > 0, subtracted where y < 0
};

struct LotzResult {
    // Stations ascending in y, the tips left out.
    Eigen::VectorXd y;
    Eigen::VectorXd eta;  // |y| / s
    Eigen::VectorXd chord;
    Eigen::VectorXd alpha_geometric_deg;  // from zero lift, differential included
    Eigen::VectorXd alpha_effective_deg;
    Eigen::VectorXd induced_angle_deg;
    Eigen::VectorXd circulation;
    Eigen::VectorXd lift_per_length;
    Eigen::VectorXd induced_drag_per_length;
    Eigen::VectorXd coefficients;  // a_n, n = 1 .. T (radians)
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double ca_lotz = 0.0;  // the paper's coefficients, on t0 b
    double cw_lotz = 0.0;
    double roll_coefficient = 0.0;
    double yaw_coefficient = 0.0;
    double residual_rms = 0.0;
    double condition_number = 0.0;  // +inf when the smallest singular value is 1e-15 or less
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
};

// Throws InvalidValue for a span, area or speed that is not positive, or a
// density that is not, ANGLES_NOT_FINITE for an angle, twist or c1 that is
// not finite; failures of the least-squares solve pass through.
LotzResult analyze_lotz(const aircraft::AircraftSpec& airframe, const LotzSettings& settings = {});

}  // namespace halvane::wing
