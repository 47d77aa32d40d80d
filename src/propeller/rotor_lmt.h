// The local momentum theory of rotors (NAL TR-657, equations (29) to (57),
// (59) and (60)): the induced velocity of a blade built from tip-offset
// elliptical bases, one per radial element and each reaching from the inner
// edge of its element to the tip, balanced against blade-element lift at
// the element midpoints; one blade passage, the velocity outside the tip, the
// march of a hovering rotor to equilibrium, and four closed forms. Torque
// and power hold the induced part and the sections' profile drag.
//
// SI units throughout, angles in radians. Induced velocities are positive
// against the lift. The error messages of this module are fixed English
// texts. Nothing keeps state between calls.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <limits>
#include <optional>

#include "common/convergence.h"
#include "common/json_text.h"

namespace halvane::rotor_lmt {

// Why a march whose thrust or torque is no number has no result.
inline constexpr const char* NOT_FINITE = "推力・トルクが有限の数値になりませんでした";
// Why a blade's section lift limits are refused.
inline constexpr const char* LIFT_LIMIT_NOT_A_NUMBER = "翼断面の揚力係数の上限・下限に数でない値があります";
inline constexpr const char* LIFT_LIMITS_CROSSED = "翼断面の揚力係数の下限が上限より大きくなっています";

using Eigen::VectorXd;

// A blade property along the radius: one value everywhere, one value per
// element, or a function of the element midpoints x = r/R returning one or n
// values.
class RadialInput {
public:
    using Function = std::function<VectorXd(const VectorXd& x)>;
    RadialInput(double value) : _f([value](const VectorXd&) { return VectorXd::Constant(1, value); }) {}
    RadialInput(VectorXd values) : _f([v = std::move(values)](const VectorXd&) { return v; }) {}
    RadialInput(Function f) : _f(std::move(f)) {}

    // n values at the midpoints x; InvalidValue for another count.
    VectorXd at(const VectorXd& x) const;

private:
    Function _f;
};

struct RotorGeometry {
    // InvalidValue "radius, blades and omega must be positive", "root_cutout
    // must be in [0,1)" or "divisions >= 2 and positive density required"
    // (positive: a positive finite number).
    RotorGeometry(double radius, int blades, double omega, RadialInput chord, RadialInput pitch,
                  RadialInput lift_curve_slope = 5.73, double root_cutout = 0.0, int divisions = 20,
                  double density = 1.225, RadialInput profile_drag = 0.01,
                  RadialInput lift_limit = std::numeric_limits<double>::infinity(),
                  RadialInput lift_floor = -std::numeric_limits<double>::infinity());

    double radius;                 // m
    int blades;
    double omega;                  // rad/s
    RadialInput chord;             // m
    RadialInput pitch;             // from the plane of rotation to the zero-lift line
    RadialInput lift_curve_slope;  // per radian
    double root_cutout;            // r/R where the blade begins
    int divisions;
    double density;                // kg/m^3
    RadialInput profile_drag;      // section drag coefficient
    RadialInput lift_limit;        // largest section lift coefficient
    RadialInput lift_floor;        // smallest (most negative) section lift coefficient
};

struct BladeSolution {
    double azimuth = 0.0;
    VectorXd x;
    VectorXd tangential_speed;
    VectorXd delta_v;        // one per basis
    VectorXd self_downwash;  // running sum of delta_v from the root
    VectorXd prior_wake;
    VectorXd induced_angle;  // inflow angle
    VectorXd lift_per_span;  // N/m
    double thrust_per_blade = 0.0;
    double torque_per_blade = 0.0;          // induced and profile
    double profile_torque_per_blade = 0.0;  // the sections' drag alone
    double residual_norm = 0.0;
};

struct HoverResult {
    VectorXd x;
    VectorXd lift_per_span;
    VectorXd self_downwash;
    VectorXd prior_wake;
    double thrust = 0.0;          // whole rotor, N
    double torque = 0.0;          // induced and profile, N m
    double profile_torque = 0.0;  // the sections' drag alone, N m
    double thrust_coefficient = 0.0;
    double power_coefficient = 0.0;  // of the whole torque
    int iterations = 0;
    bool converged = false;
    // The march: one residual per passage, the largest change of the wake.
    ConvergenceRecord convergence;
    // Elements whose wake the annulus's momentum held up in the final
    // passage (the decay rate alone would have left less).
    int momentum_held = 0;

    // The eleven values by name, in field order; arrays as lists.
    Json as_dict() const;
};

class RotorLMT {
public:
    explicit RotorLMT(RotorGeometry geometry);

    const RotorGeometry& geometry() const { return _geometry; }
    const VectorXd& boundaries() const { return _boundaries; }  // n + 1, root cut-out to 1
    const VectorXd& x() const { return _x; }                    // element midpoints
    const VectorXd& x_start() const { return _x_start; }        // inner edge of each basis
    const VectorXd& basis_span() const { return _basis_span; }  // R (1 - x_start), m

    // S[i][k]: the shape of basis k at midpoint i.
    Eigen::MatrixXd basis_shape() const;

    // One passage at azimuth ψ (rad). prior_wake and normal_velocity: one
    // value or n values; no normal velocity means V sin(shaft_angle).
    // InvalidValue "chord positive and lift-curve slope non-negative
    // required" or for inputs of the wrong length.
    BladeSolution solve_blade(double azimuth, double forward_speed = 0.0, double shaft_angle = 0.0,
                              const VectorXd& prior_wake = VectorXd::Zero(1),
                              const std::optional<VectorXd>& normal_velocity = std::nullopt) const;

    // The induced velocity at positions beyond the tip (all > 1) of a
    // passage's increments. InvalidValue "x must be > 1 and delta_v must
    // match divisions".
    VectorXd tip_upwash(const VectorXd& x, const VectorXd& delta_v) const;

    // Passages at azimuth 0, one per blade passage, each meeting the
    // previous induced velocity reduced by decay_rate, until the wake changes
    // by less than tolerance (or max_passages). The wake an element meets is
    // never less than the momentum of its annulus needs for the lift of all
    // B blades passing it: the total induced velocity is at least
    // sqrt(B |l| / (4 pi rho r)) against the lift (upward where the lift is
    // downward), so that the induced power never falls below momentum
    // theory's (figure of merit at most 1) whatever the decay rate or the
    // sign of the collective. A wake, thrust, torque or lift that is no
    // number (a section value that is none) makes the march diverged.
    // InvalidValue "decay_rate must be in [0,1)"; std::logic_error for
    // max_passages < 1.
    HoverResult solve_hover(double decay_rate, double tolerance = 1e-09, int max_passages = 1000) const;

private:
    RotorGeometry _geometry;
    VectorXd _boundaries, _x, _x_start, _basis_span;
};

// (56): seconds between successive blades.
double blade_passage_time(int blades, double omega);
// (57): c^(blades/3), the equivalent three-blade decay rate.
double equivalent_decay_rate(double c, int blades);
// (60): atan2(mu, inflow_ratio).
double wake_skew_angle(double mu, double inflow_ratio);
// (59): omega R sqrt(ct / 2).
double mean_hover_induced_velocity(double ct, double omega, double radius);

}  // namespace halvane::rotor_lmt
