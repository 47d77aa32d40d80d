// What the rotor analysis of the propeller on screen needs around the local
// momentum solver (propeller/rotor_lmt.h): the lift line of the airfoils
// assigned along the blade (slope and zero-lift angle from the catalogue's
// stored polars), the chord and pitch handed to the solver, the hover and
// forward-flight results with the report lines, and the distribution CSV.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "propeller/geometry.h"
#include "propeller/rotor_lmt.h"

namespace halvane::rotor_analysis {

using Eigen::VectorXd;

// The sections of the airfoils assigned along the blade at the stations
// that have polars (section_model::foil_stations), each at its Reynolds
// number omega r c / nu: lift slope (1/rad), zero-lift angle (rad), drag
// (the polar's least), largest and smallest lift coefficient, linear in r/R
// between the stations and held beyond them.
struct FoilCurve {
    std::vector<std::pair<double, int64_t>> stations;
    VectorXd x, a, alpha0, cd, cl_max, cl_min;
    // (slope, zero-lift angle) at the points.
    std::pair<VectorXd, VectorXd> operator()(const VectorXd& at) const;
    VectorXd drag(const VectorXd& at) const;
    VectorXd lift_limit(const VectorXd& at) const;
    VectorXd lift_floor(const VectorXd& at) const;
};

// Nothing when no station has polars.
std::optional<FoilCurve> foil_curve(const geometry::PropellerSpec& spec, double omega, double nu = 1.46e-05);

// The airfoil-data label: one line per station, or the not-assigned text;
// with `mark_names` the airfoil names are marked as the user's (user_part).
std::string foil_info_text(const std::optional<FoilCurve>& curve, bool mark_names = false);

// Chord (m) and pitch (rad, from the zero-lift line when a curve is given)
// for the solver: the constant representative values, or the model's
// distributions stretched to `radius` with the pitch shifted to pitch_deg at
// 0.75 R.
std::pair<rotor_lmt::RadialInput, rotor_lmt::RadialInput> radial_inputs(const geometry::PropellerSpec& spec,
                                                                        bool use_model, double radius, double chord,
                                                                        double pitch_deg,
                                                                        const std::optional<FoilCurve>& curve);

// The whole-rotor outcome of one calculation.
struct RotorOutcome {
    std::string head;  // "ホバリング" or "前進飛行 1方位角"
    VectorXd x, lift, v_self, v_prior;
    double thrust = 0.0, torque = 0.0, ct = 0.0, cp = 0.0;
    double profile_torque = 0.0;     // N m, within torque
    std::vector<std::string> lines;  // the mode's own report lines
    // Why the figures do not stand: the hover march's convergence record's
    // message where it did not settle (or, where it settled, that the
    // figures are not finite), or why the forward-flight passage is outside
    // its range; empty where they stand.
    std::string unsettled;
};

// Hover with decay rate C: the march, and its lines (convergence, or the
// convergence record's message, C, the three-blade equivalent, the passage
// time, the elements whose wake momentum theory held up, the mean induced
// velocity ("—" for negative thrust), the ideal induced power T^1.5/sqrt(2ρA)
// and the figure of merit, with a warning above 1).
RotorOutcome hover(const rotor_lmt::RotorLMT& lmt, double decay);
// One passage at azimuth_deg in forward flight, all blades alike. A single
// blade-element solution, nothing iterated: where it is outside its range
// (figures not finite, a thrust coefficient momentum theory gives only with
// an induced velocity beyond the tip speed, an inflow at the tip speed), why,
// in `unsettled` and as a report line.
RotorOutcome forward(const rotor_lmt::RotorLMT& lmt, double azimuth_deg, double speed, double shaft_deg,
                     double prior_wake);

// The report's condition lines as the dialog writes them.
struct ReportConditions {
    double radius = 0.0;
    int blades = 0;
    double rpm = 0.0;
    std::string blade_source;            // the chosen blade-data item
    std::optional<double> foil_slope;    // when the airfoil data were used
    double pitch_deg = 0.0;
    double cutout = 0.0;
    std::optional<double> profile_drag;  // the constant drag coefficient, unless the airfoil data's
};
std::string report_text(const RotorOutcome& outcome, const ReportConditions& c);
// "T = … N / Q = … N·m / P = … W / CT = …"; where the figures do not stand
// (the march did not settle, the passage is outside its range), why, in
// place of the figures (the report keeps them).
std::string status_text(const RotorOutcome& outcome, double omega);

// The four distributions: BOM, CR LF, "%.6g". Written through the saving
// helper.
std::string distribution_csv(const RotorOutcome& outcome);
void write_distribution_csv(const std::filesystem::path& path, const RotorOutcome& outcome);

}  // namespace halvane::rotor_analysis
