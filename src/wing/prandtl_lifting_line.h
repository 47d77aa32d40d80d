// Prandtl's lifting line for the multi-stage main wing, the circulation a
// sine series of odd terms solved by collocation on one half of the span.
// Every station has its own section lift slope and zero-lift angle, taken
// from the airfoil catalogue's stored polars at the station's own Reynolds
// number, blended across the joints between planform stations, and falling
// back to given values where no polar is stored. Sweep and dihedral do not
// enter.
//
// Stations: N collocation stations theta_k = k pi / (2N) (k = 1 .. N, from
// next to the tip to the root), and display stations evenly spaced from the
// left to the right tip, both tips included, theta running from 0 at the left
// tip to pi at the right one.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

struct PrandtlSettings {
    double alpha_deg = 3.0;  // of the root section
    double speed_mps = 12.0;
    double rho = 1.225;
    double kinematic_viscosity = 1.5e-05;  // m^2/s, for the Reynolds numbers
    int term_count = 31;                   // odd terms and collocation stations, clamped to 2 .. 127
    int samples = 361;                     // display stations, at least 81
    double fallback_lift_slope = 6.283185307179586;  // per radian without catalogue data, at least 0.1
    // Degrees, without catalogue data; aircraft::sections_zero_lift_deg when absent.
    std::optional<double> fallback_zero_lift_deg;
    // False: every section takes the fallback values, whatever the catalogue holds.
    bool catalogue_sections = true;
};

struct PrandtlResult {
    // Display stations, left tip to right tip.
    Eigen::VectorXd y;                    // m
    Eigen::VectorXd eta;                  // |y| / s
    Eigen::VectorXd chord;                // m
    Eigen::VectorXd reynolds;
    Eigen::VectorXd lift_slope_per_rad;
    Eigen::VectorXd zero_lift_deg;
    Eigen::VectorXd twist_deg;
    Eigen::VectorXd alpha_geometric_deg;
    Eigen::VectorXd alpha_effective_deg;
    Eigen::VectorXd induced_angle_deg;
    Eigen::VectorXd gamma_over_2b_v;
    Eigen::VectorXd circulation;          // m^2/s
    Eigen::VectorXd lift_per_length;      // N/m
    Eigen::VectorXd induced_drag_per_length;
    Eigen::VectorXd local_cl;
    // Collocation stations, k = 1 .. N.
    Eigen::VectorXd collocation_y;
    Eigen::VectorXd collocation_eta;
    Eigen::VectorXd collocation_chord;
    Eigen::VectorXd collocation_reynolds;
    Eigen::VectorXd collocation_lift_slope;
    Eigen::VectorXd collocation_zero_lift_deg;
    std::vector<int> harmonic_n;  // 1, 3, .., 2N - 1
    Eigen::VectorXd fourier_a;
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double efficiency = 1.0;
    double delta = 0.0;
    double tau = 0.0;
    double average_induced_angle_deg = 0.0;
    double lift_to_induced_drag = 0.0;
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
    int term_count = 0;
    double condition_number = 0.0;
    int segment_count = 1;
    std::string airfoil_summary;  // distinct section descriptions joined by " / "
};

// Throws InvalidValue "翼幅・翼面積・速度は正の値にしてください。" or
// "空気密度・動粘度は正の値にしてください。", or ANGLES_NOT_FINITE for an
// angle, twist or fallback value that is not finite, before any catalogue lookup;
// errors of the catalogue and of the dense solve pass through.
PrandtlResult analyze_prandtl(const aircraft::AircraftSpec& airframe, const PrandtlSettings& settings = {});

// Section data of a set of stations.
struct SectionProperties {
    Eigen::VectorXd chord;
    Eigen::VectorXd reynolds;
    Eigen::VectorXd lift_slope;     // per radian
    Eigen::VectorXd zero_lift_deg;
    std::vector<std::string> descriptions;
};

// The airfoils of a station at semispan ratio r: the inner and outer airfoil
// (0: none) and the outer one's share. The airfoil given at a station governs
// the segment outboard of it; a blend zone of airfoil_blend_m lies outboard
// of each interior station.
struct StationAirfoils {
    int64_t inner = 0;
    int64_t outer = 0;
    double weight = 1.0;
};
StationAirfoils section_airfoil_ids(const aircraft::AircraftSpec& airframe, double ratio);

// Lift slope, zero-lift angle and description of the stations at `ratios`,
// from the catalogue at each station's Reynolds number or the fallbacks (the
// fallbacks alone without `catalogue`).
SectionProperties section_properties(const aircraft::AircraftSpec& airframe, const Eigen::VectorXd& ratios,
                                     double speed_mps, double kinematic_viscosity, double fallback_lift_slope,
                                     double fallback_zero_lift_deg, bool catalogue = true);

}  // namespace halvane::wing
