// Multhopp's collocation method (1938) for the classical planar lifting line:
// the dimensionless circulation gamma = Gamma / (b V) at an odd number m of
// cosine-spaced stations over the whole span (theta_nu = nu pi / (m + 1), the
// first next to the +y tip), the induced angle written with Multhopp's
// influence coefficients, one dense system, and the wing coefficients as
// weighted sums over the stations. One lift slope and one zero-lift angle for
// every section; chord and linear twist from the airframe; no sweep or
// dihedral. The distributions shown are the sine series through the
// stations read at evenly spaced display stations: the circulation (so that
// it falls to zero at the tips) and its induced angle (so that the induced
// drag per length integrates to the CDi shown, at few stations as at many).
#pragma once

#include <Eigen/Core>
#include <optional>
#include <utility>

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

struct MulthoppSettings {
    double alpha_deg = 3.0;  // of the root section
    double speed_mps = 12.0;
    double rho = 1.225;
    double lift_curve_slope = 6.283185307179586;  // per radian, at least 0.1
    int station_count = 31;                       // m, at least 3 and made odd
    int samples = 361;                            // display stations, at least 81
    std::optional<double> zero_lift_deg;          // aircraft::sections_zero_lift_deg when absent
};

struct MulthoppResult {
    // Display stations, -s .. +s.
    Eigen::VectorXd y;
    Eigen::VectorXd eta;  // |y| / s
    Eigen::VectorXd chord;
    Eigen::VectorXd alpha_geometric_deg;  // from the zero-lift line
    Eigen::VectorXd alpha_effective_deg;
    Eigen::VectorXd induced_angle_deg;
    Eigen::VectorXd gamma_over_bv;  // 0 at both tips
    Eigen::VectorXd circulation;
    Eigen::VectorXd lift_per_length;
    Eigen::VectorXd induced_drag_per_length;
    Eigen::VectorXd local_cl;
    // Collocation stations, nu = 1 .. m (y descending).
    Eigen::VectorXd station_y;
    Eigen::VectorXd station_gamma_over_bv;
    Eigen::VectorXd station_induced_angle_deg;
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double rolling_moment_coefficient = 0.0;  // positive when the +y half carries more
    double lift_to_induced_drag = 0.0;
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
    int station_count = 0;
    double condition_number = 0.0;
    int segment_count = 1;  // planform segments, the dihedral break counted as a division
};

// Throws InvalidValue for a span, area or speed that is not positive, or a
// density that is not, ANGLES_NOT_FINITE for an angle, twist or slope that
// is not finite; a singular system fails in the dense solve.
// The display stations the distribution takes for `samples`: at least 81.
int multhopp_sample_count(int samples);
MulthoppResult analyze_multhopp(const aircraft::AircraftSpec& airframe, const MulthoppSettings& settings = {});

// Multhopp's coefficients at the angles theta: the diagonal b_nu,nu and the
// coupling b_nu,k (zero where k - nu is even).
std::pair<Eigen::VectorXd, Eigen::MatrixXd> multhopp_coefficients(const Eigen::VectorXd& theta);

}  // namespace halvane::wing
