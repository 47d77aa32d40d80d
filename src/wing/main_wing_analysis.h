// The main wing of an airframe solved by the local momentum theory
// (local_momentum_theory.h) or the local circulation method
// (local_circulation.h), as the main-wing analysis window and the small
// local-circulation lift page use them: the planform's chord and washout as
// span functions, one run of either method giving the spanwise distributions
// and the totals, the report text, the distribution CSV and the 3-D overlay
// of a local-circulation lift distribution.
//
// Everything is plain and synchronous (a run takes milliseconds). Numbers
// are written in the C locale.
#pragma once

#include <Eigen/Core>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "wing/analysis_overlay.h"
#include "wing/span_function.h"

namespace halvane::wing {

// Chord (m) at normalised span stations eta in -1 .. 1: chord_at(min(|eta|, 1)),
// the tip chord beyond the tips. Holds its own copy of the airframe.
SpanFunction planform_chord(const aircraft::AircraftSpec& airframe);
// Incidence (rad) alpha + tip_twist |eta|, the line continued beyond the tips.
SpanFunction washout_incidence(double alpha, double tip_twist);

// Basis wings per side of the local circulation method for n divisions.
inline int lcm_basis_count(int divisions) { return std::max(3, divisions / 8); }

struct WingConditions {
    double speed = 12.0;      // m/s
    double alpha_deg = 4.0;   // fuselage angle of attack
    double density = 1.225;   // kg/m^3
    double slope = 6.283;     // per rad
    int divisions = 50;       // n of the momentum theory; m = lcm_basis_count(n)
    bool upwash = true;       // momentum theory: upwash outside the tips
    bool use_twist = true;    // add the airframe's washout to the incidence
};

// Ascending span stations from the -y tip, with the three distributions.
struct WingDistribution {
    Eigen::VectorXd y;            // m
    Eigen::VectorXd lift;         // N/m
    Eigen::VectorXd circulation;  // m^2/s
    Eigen::VectorXd downwash;     // m/s
};

struct WingRun {
    WingDistribution dist;
    double lift = 0.0;              // N
    double lift_coefficient = 0.0;
    std::optional<double> induced_drag;              // N, momentum theory only
    std::optional<double> induced_drag_coefficient;  // momentum theory only
    double condition_number = 0.0;
    std::string note;  // lines of the method's remarks for the report
};

// The momentum theory with its 501 default stations.
WingRun run_momentum_theory(const aircraft::AircraftSpec& airframe, const WingConditions& conditions);

// The local circulation method with `basis_count` basis wings per side,
// the incidence alpha + tip_twist |y/h| (h the half span, at least 1e-6 m),
// evaluated at 401 stations from -h to +h; the downwash interpolated over the
// control points sorted by station, end values held. Note: count lines, and
// a warning when the condition number exceeds 1000 or is not finite.
WingRun run_local_circulation(const aircraft::AircraftSpec& airframe, double speed, double alpha, double tip_twist,
                              double density, double slope, int basis_count);

// Either method by key "lmt" or "lcm" (anything else is the latter).
WingRun run_main_wing(const aircraft::AircraftSpec& airframe, const std::string& method,
                      const WingConditions& conditions);

// The report: `title` (the method's name), the conditions, totals, drag or
// the notice that the method gives none, condition number and note.
std::string main_wing_report(const std::string& title, const aircraft::AircraftSpec& airframe,
                             const WingConditions& conditions, const WingRun& run);
// The one-line summary of a run of method "lmt" or "lcm".
std::string main_wing_status(const std::string& method, const WingRun& run);

// The distribution as CSV text: UTF-8 byte-order mark, CR LF rows, "%.6g".
std::string distribution_csv(const WingDistribution& dist);
// Writes it through the saving helper (the old file stays on failure).
void save_distribution_csv(const std::filesystem::path& path, const WingDistribution& dist);

// The label's padding to 14 display columns (wide characters count two).
std::string report_label(const std::string& label);

// The overlay of a local-circulation lift distribution: every
// max(n div 60, 1)-th station from the first, eta = y / h.
AnalysisOverlay local_circulation_overlay(const aircraft::AircraftSpec& airframe, const Eigen::VectorXd& y,
                                          const Eigen::VectorXd& lift, double total_lift,
                                          double lift_coefficient);

}  // namespace halvane::wing
