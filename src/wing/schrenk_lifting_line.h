// Schrenk's approximation of the span loading (NACA TM-948, 1940): the mean of
// the planform chord and the semi-ellipse of equal area carries the loading
// from the angle of attack, the twist measured from the mean aerodynamic twist
// adds the basic loading, and the finite-wing lift slope is corrected by a
// factor kappa read from the report's Figure 1 by the taper ratio (of the
// straight-tapered wing with the planform's spanwise centroid of area):
//   (1) mean twist   d = integral(delta t dx) / integral(t dx)
//   (2) dA/dx = q/2 a alpha (t + 4/pi t_mean sqrt(1 - (2x/b)^2)) + q/2 a_inf delta t
//   (3) a = a_inf / (1 + a_inf F / (pi b^2) (1 + kappa))
// Closed form over the whole span; nothing is solved or iterated. The basic
// loading integrates to zero on the station grid, so all lift comes from the
// angle of attack.
#pragma once

#include <Eigen/Core>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane::wing {

// Figure 1 of the report: kappa over the taper ratio (tip / root).
inline constexpr std::array<double, 12> KAPPA_TAPER{0.0, 0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
inline constexpr std::array<double, 12> KAPPA_VALUE{0.2, 0.09, 0.02, 0.005, 0.0, 0.012,
                                                    0.03, 0.05, 0.08, 0.11, 0.145, 0.18};

// kappa at a taper ratio (clamped to 0 .. 1), linear between the table points.
double kappa_for_taper(double taper_ratio);

struct SchrenkSettings {
    double alpha_deg = 3.0;      // of the airframe reference line
    double speed_mps = 12.0;
    double rho = 1.225;
    double zero_lift_deg = 0.0;  // of the section, from the reference line
    double slope_2d_per_rad = 6.283185307179586;  // a_inf, at least 0.001
    std::optional<double> kappa;  // from the taper ratio when absent; used unchecked otherwise
    int samples = 361;            // at least 81, made odd
    // (semispan ratio, twist in degrees) at break points; linear twist from 0
    // at the root to twist_deg at the tip when empty.
    std::vector<std::pair<double, double>> twist_stations;
};

struct SchrenkResult {
    // Left tip to right tip, an odd count with the root in the middle.
    Eigen::VectorXd y;
    Eigen::VectorXd eta;  // |y| / s
    Eigen::VectorXd chord;
    Eigen::VectorXd elliptic_chord;
    Eigen::VectorXd schrenk_chord;
    Eigen::VectorXd twist_deg;  // from the mean aerodynamic twist
    Eigen::VectorXd lift_basic;
    Eigen::VectorXd lift_additional;
    Eigen::VectorXd lift_per_length;
    Eigen::VectorXd local_cl;
    Eigen::VectorXd circulation;
    std::vector<aircraft::PlanformStation> stations;  // the planform's break points
    double lift_n = 0.0;
    double cl = 0.0;
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
    // The straight taper with the half-wing's spanwise centroid of area (tip
    // over root chord for a straight-tapered wing), by which κ is read.
    double taper_ratio = 0.0;
    double mean_chord_m = 0.0;
    double mean_twist_deg = 0.0;
    double kappa = 0.0;
    double slope_2d_per_rad = 0.0;
    double slope_3d_per_rad = 0.0;
    double alpha_deg = 0.0;  // from the wing's zero-lift direction: alpha - alpha0 + mean twist
    int panel_count = 1;
};

// Throws InvalidValue for a span, area or speed that is not positive, or a
// density that is not, ANGLES_NOT_FINITE for an angle, slope, kappa or
// twist station that is not finite.
SchrenkResult analyze_schrenk(const aircraft::AircraftSpec& airframe, const SchrenkSettings& settings = {});

}  // namespace halvane::wing
