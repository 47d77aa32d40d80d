// What the engine builders and the strip wing read from outside the flight
// engines, as plain records: the flight spec values of the competition flight
// model (or of the light flight spec of the automatic search) and the section
// cases of the main wing with their prepared polars. Their owners fill them.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <vector>

namespace halvane::flight {

// Lift slope per degree of a three-dimensional wing of aspect ratio A on
// sections of the thin-airfoil slope: 2 pi A / (A + 2) * pi / 180.
double lift_slope_per_deg(double aspect_ratio);

// The flight spec as the parameter builders read it. The defaults are those
// of the glider's flight spec. Its minimum lift coefficient is the lowest
// operating lift coefficient, not a stall limit, so no builder reads it.
struct EngineFlightSpec {
    double mass_kg = 95.0;       // flying mass, kg
    double launch_speed = 7.6;   // m/s
    double alpha0_deg = -3.0;    // zero-lift angle of the wing
    double cd0 = 0.022;          // zero-lift drag of the whole aircraft
    double oswald = 0.9;         // span efficiency
    double cl_max = 1.45;        // maximum lift coefficient
    double cl_trim = 0.85;       // lift coefficient of hands-off trimmed flight
    double aspect_ratio = 15.0;  // of the flight spec's wing

    // Lift slope of the three-dimensional wing per degree:
    // 2 pi A / (A + 2) * pi / 180.
    double cl_alpha_per_deg() const;
    // alpha0_deg + cl_trim / cl_alpha_per_deg.
    double alpha_trim_deg() const;
};

// The section polar of one wing panel: lift and drag coefficients at
// strictly increasing angles of attack in degrees, all of one length.
struct StripPolar {
    Eigen::VectorXd alpha_deg;
    Eigen::VectorXd cl;
    Eigen::VectorXd cd;
};

// One panel of the main wing as the strip wing reads it: its span range in
// semispan ratios (0 root, 1 tip) and its prepared polar. The list of a wing
// runs from the root panel to the tip panel, contiguous, from 0 to 1.
struct StripSection {
    double eta_start = 0.0;
    double eta_end = 1.0;
    std::optional<StripPolar> polar;
};

}  // namespace halvane::flight
