// The local momentum theory of a fixed wing symmetric about its centre line
// (NAL TR-657, equations (1) to (28)): the span loading as N nested
// elliptical wings centred on the plane of symmetry, their spans shrinking in
// equal steps from the full span to 1/N of it, each with an elliptical
// circulation and a uniform induced velocity of its own over its own span.
// The section condition at one control station per strip gives an N x N
// linear system for the N induced velocities. The upwash that each
// elliptical wing induces outside its span is either neglected (the report's
// fast approximation, control stations in the middle of the strips) or
// retained (the complete linear solution, each control station 0.3027 of its
// strip's width outboard of the strip's inner tip, where the inverse-square-
// root upwashes of the smaller wings sum as their integral does).
//
// Beside it, the classical sine-series lifting line of an untwisted
// rectangular wing by sine collocation, as a benchmark.
//
// Stations are eta = 2y/b, -1 at the left tip; angles in radians, SI units.
// Refusals are InvalidValue with short English messages.
#pragma once

#include <Eigen/Core>

#include "common/json_text.h"
#include "wing/span_function.h"

namespace halvane::wing {

struct FixedWingLMTResult {
    Eigen::VectorXd eta_control;
    Eigen::VectorXd delta_v;        // m/s, induced velocity of each elliptical wing
    Eigen::VectorXd eta;            // distribution stations
    Eigen::VectorXd downwash;       // m/s, positive downward
    Eigen::VectorXd lift_per_span;  // N/m
    Eigen::VectorXd circulation;    // m^2/s
    double total_lift = 0.0;        // N
    double lift_coefficient = 0.0;
    double induced_drag = 0.0;      // N
    double induced_drag_coefficient = 0.0;
    double condition_number = 0.0;  // 2-norm, of the system matrix
    double residual_norm = 0.0;     // m^2/s

    // The twelve fields by name, in field order; arrays as lists.
    Json as_dict() const;
};

// The unit induced velocity of an elliptical wing at xi = station / its
// semi-span fraction: 1 on the wing (tips included); outside it
// 1 - |xi| / sqrt(xi^2 - 1) with upwash, else 0.
double elliptical_induction(double xi, bool include_upwash = true);
Eigen::MatrixXd elliptical_induction(const Eigen::MatrixXd& xi, bool include_upwash = true);

class SymmetricFixedWingLMT {
public:
    struct Settings {
        double span = 0.0;  // m, full span
        SpanFunction chord = 0.0;      // m; even in eta
        SpanFunction incidence = 0.0;  // rad, before the induced angle; even in eta
        double speed = 0.0;            // m/s
        double density = 1.225;        // kg/m^3
        SpanFunction lift_curve_slope = 2.0 * 3.141592653589793;  // per rad
        int divisions = 50;
        bool include_upwash = false;
    };

    // Throws InvalidValue "span, speed, density must be positive; divisions
    // >= 2" for a span, speed or density that is not finite and positive, or
    // fewer than two divisions.
    explicit SymmetricFixedWingLMT(Settings settings);

    const Settings& settings() const { return _s; }
    const Eigen::VectorXd& eta_tip() const { return _eta_tip; }          // 1 .. 1/N
    const Eigen::VectorXd& basis_span() const { return _basis_span; }    // m
    // -1 + 0.5/N .. -0.5/N without the upwash, -1 + 0.6973/N .. -0.3027/N with it
    const Eigen::VectorXd& eta_control() const { return _eta_control; }

    // The N x N matrix and the right side of the section conditions at the
    // control stations. Throws InvalidValue "chord and lift-curve slope must
    // be positive" when a chord or slope there is not finite and positive.
    std::pair<Eigen::MatrixXd, Eigen::VectorXd> system() const;

    // Solves the system and evaluates the distributions at the midpoints of
    // `distribution_points` equal cells across the span (at least 2, else
    // InvalidValue); lift, drag and area are trapezoidal integrals over
    // these stations and both tips. With the upwash the induced drag pairs
    // each wing's downwash with the lift of the wings inside it. Without the
    // upwash the drag is too small (e about 1.25 on a rectangular wing of
    // aspect ratio 6).
    // SingularSystem for a singular matrix.
    FixedWingLMTResult solve(int distribution_points = 501) const;

private:
    Eigen::VectorXd _sample(const SpanFunction& value, const Eigen::VectorXd& eta) const { return value.at(eta); }

    Settings _s;
    Eigen::VectorXd _eta_tip;
    Eigen::VectorXd _basis_span;
    Eigen::VectorXd _eta_control;
};

struct RectangularLiftingLine {
    Eigen::VectorXd eta;            // -1 .. 1
    Eigen::VectorXd gamma_over_bv;  // circulation / (span speed)
    Eigen::VectorXd coefficients;   // A_1 .. A_T
    double lift_coefficient = 0.0;
    double induced_drag_coefficient = 0.0;
};

// The sine-series lifting line of an untwisted rectangular wing, T terms
// collocated at theta_i = i pi / (T + 1), output at `points` angles from 0
// to pi. Throws InvalidValue "aspect_ratio must be positive and terms >= 2",
// "lift_curve_slope must be positive" or "points must be at least 2".
RectangularLiftingLine rectangular_lifting_line(double aspect_ratio, double incidence,
                                                double lift_curve_slope = 2.0 * 3.141592653589793,
                                                int terms = 40, int points = 501);

}  // namespace halvane::wing
