// What the classical span-loading methods (Falkner, Prandtl, Multhopp,
// Schrenk, Lotz, Tani, Mutterperl) share: the check of the flight condition,
// the span stations as the overlay reads them, and small array helpers.
//
// Every method is one function analyze_<method>(airframe, settings) that
// reads the airframe, returns its own immutable result record and keeps no
// state; the records carry the common fields y (m, ascending over the whole
// span), eta, chord, circulation, lift_per_length, local_cl, lift_n, cl and,
// where the method has them, the induced-drag fields.
#pragma once

#include <Eigen/Core>
#include <initializer_list>
#include <optional>
#include <string>

#include "wing/analysis_overlay.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

// The two messages of an unusable flight condition.
inline constexpr const char* SPAN_AREA_SPEED_MESSAGE = "翼幅・翼面積・速度は正の値にしてください。";
inline constexpr const char* DENSITY_VISCOSITY_MESSAGE = "空気密度・動粘度は正の値にしてください。";
// The message of an angle, zero-lift angle, lift slope or twist that is not a
// finite number.
inline constexpr const char* ANGLES_NOT_FINITE = "迎角・零揚力迎角・揚力傾斜・ねじり角は有限の値にしてください。";

// The airframe's span and wing area with the speed and density of a run.
struct FlightCondition {
    double span = 0.0;      // m
    double semispan = 0.0;  // m
    double area = 0.0;      // m^2
    double speed = 0.0;     // m/s
    double rho = 0.0;       // kg/m^3
    double q = 0.0;         // dynamic pressure, Pa
    double aspect_ratio() const { return span * span / area; }
};

// Throws InvalidValue with SPAN_AREA_SPEED_MESSAGE unless span, wing area and
// speed are finite and positive, then with DENSITY_VISCOSITY_MESSAGE unless
// the density (and the viscosity, when given) is.
FlightCondition flight_condition(const aircraft::AircraftSpec& airframe, double speed_mps, double rho,
                                 std::optional<double> kinematic_viscosity = std::nullopt);

// Throws InvalidValue with ANGLES_NOT_FINITE unless the airframe's twist and
// every value given (angles, zero-lift angles, lift slopes of a run) are
// finite: one that is not would come out as a NaN loading.
void require_finite_angles(const aircraft::AircraftSpec& airframe, std::initializer_list<double> values);

// The overlay fields of a result over the whole span: signed stations y/s
// (so that neither half is folded onto the other), chord, circulation, the
// local lift coefficient when the method has one, and lift per length.
ResultFields span_overlay_fields(const Eigen::VectorXd& y, double semispan, const Eigen::VectorXd& chord,
                                 const Eigen::VectorXd& circulation, const Eigen::VectorXd& lift_per_length,
                                 const std::optional<Eigen::VectorXd>& local_cl = std::nullopt);

// The stations of a distribution shown at `samples` evenly spaced stations
// with one at the root (Schrenk, Mutterperl): at least 81, made odd.
int odd_sample_count(int samples);

// The quarter-chord sweep beyond which a method that computes the wing as a
// straight one says so. Swept over the built-in airframes, the lift of the
// swept wing (Weissinger, vortex lattice) moves from the unswept one's by
// more than 1 % from 3° on (the hang glider, lattice: 0.7 % at 2°, 1.1 % at
// 3°); the other airframes stay within 1 % up to 10°.
inline constexpr double LEFT_OUT_SWEEP_LIMIT_DEG = 3.0;
// "この方法では後退角 <sweep, 1 decimal>° を考慮しません(直線翼として計算)" when
// |sweep_deg| is above LEFT_OUT_SWEEP_LIMIT_DEG, "" otherwise: the words of
// every straight method's summary, remarks or report that leaves the sweep out.
std::string left_out_sweep_text(double sweep_deg);

// Trapezoidal rule of f over x (any spacing).
double trapezoid(const Eigen::VectorXd& f, const Eigen::VectorXd& x);

// cl / cdi when |cdi| > floor, else +infinity.
double lift_to_drag(double cl, double cdi, double floor = 1e-12);

}  // namespace halvane::wing
