// The modelled airframe as the quasi-vortex-lattice solver sees it: the right
// half of its main wing as a planar planform of trapezoidal sections (one per
// pair of neighbouring planform stations) and the camber slope dz/dx of its
// airfoils, blended across breaks and carrying the wing's linear twist.
//
// Callers build the planform first and then the slope on that very planform.
// Dihedral plays no part: the lattice is planar and the twist enters only
// through the slope. The leading edge follows from the quarter-chord line
// swept by sweep_deg from the root: x_le(y) = y tanΛ + (c_root − c(y)) / 4.
#pragma once

#include <Eigen/Core>

#include <vector>

#include "aircraft/aircraft_spec.h"
#include "wing/qvlm_core.h"

namespace halvane::wing::qvlm {

// One section per pair of neighbouring stations, y outboard from the root in
// metres, x aft from the root leading edge, named after the airframe's label.
// total_strips (truncated toward zero, at least 1) strips cover the semispan
// by one cosine law, however many stations describe it. Two stations at one
// semispan ratio are refused (InvalidValue "平面形の折れ点は翼幅方向に増加して
// いる必要があります", as the Katz lattice words it).
Planform planform_from_airframe(const aircraft::AircraftSpec& airframe, double total_strips);

// The camber line of one airfoil on a grid of 241 chordwise fractions.
struct CamberCurve {
    Eigen::VectorXd x;      // 0, 1/240, …, 1
    Eigen::VectorXd slope;  // dz/dx: central differences inside, one-sided at the ends
};

// The camber slope of the airframe's wing at any control point of the
// planform it was built on. Built once (every catalogue read happens then);
// calling it changes nothing and may happen on any thread.
class AirframeCamberSlope {
public:
    AirframeCamberSlope(const aircraft::AircraftSpec& airframe, const Planform& planform);

    // dz/dx at absolute chordwise positions x (metres, the planform frame) on
    // the right half-wing at span y: the section's camber slope at the
    // chordwise fraction (clipped to [0, 1]), blended linearly from the
    // inboard section's airfoil over the blending width outboard of a break,
    // minus the tip twist times |y| / half span.
    Eigen::VectorXd operator()(const Eigen::VectorXd& x, double y) const;

    // The section whose inboard end is at or inside η and outboard end at or
    // beyond it (a break belongs to its inboard section); the last one past it.
    std::size_t section_index(double eta) const;

    const std::vector<CamberCurve>& curves() const { return curves_; }
    // Whether some section's airfoil had no outline to read
    // (airfoil_source::outline_missing): its curve is the parabola.
    bool camber_fallback() const { return fallback_; }

private:
    std::vector<aircraft::PlanformStation> stations_;
    std::vector<CamberCurve> curves_;  // one per section, from its inboard station's airfoil
    double half_span_ = 1e-9;
    double blend_ = 0.0;               // blending width over the half span
    double tip_twist_ = 0.0;           // radians
    std::vector<Section> sections_;    // of the planform passed in
    bool fallback_ = false;
};

// The slope function of the airframe on `planform`, which must be the one
// planform_from_airframe built from the same airframe.
AirframeCamberSlope camber_slope_from_airframe(const aircraft::AircraftSpec& airframe, const Planform& planform);

// The camber curve of a catalogue airfoil (0: the built-in section). Without
// usable coordinates the parabola 4 h x (1 − x) of height `camber`; else the
// mean of the normalised upper and lower surfaces, scaled to the largest
// height `camber` when airfoil_scale is set (a flat mean line stays flat).
CamberCurve camber_curve(long long airfoil_id, const aircraft::AircraftSpec& airframe);

}  // namespace halvane::wing::qvlm
