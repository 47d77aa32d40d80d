// Nonlinear six-degree-of-freedom aerodynamics on section polars: the strip
// wing (DovuzeradoduWingModel), whose strip lift and the induced angle of a
// Fourier sine series fitted to the strip circulations are made to agree by a
// relaxed fixed-point iteration with warm start, and the engine state
// (Nonlinear6DOFState) that puts this wing into the quaternion rigid body.
#pragma once

#include <Eigen/Core>
#include <limits>
#include <utility>
#include <vector>

#include "flight/engine_inputs.h"
#include "flight/zephrim6dof.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::flight {

// The loads of one evaluation of the strip wing (N, N m; coefficients on the
// wing area).
struct StripWingLoads {
    double lift = 0.0;
    double drag = 0.0;         // never negative
    double roll_moment = 0.0;  // sum of y * strip lift: positive when the y > 0 half lifts more
    double cl = 0.0;
    double cd = 0.0;
    double effective_alpha_deg = 0.0;  // chord-and-width weighted mean
    int iterations = 0;                // 1 ... 30
    bool converged = false;
    double max_error_deg = 0.0;  // size of the last correction
    double section_cl_min = 0.0;
    double section_cl_max = 0.0;
    // How far (deg) the strip nearest its stall lies below the angle of its
    // section's greatest lift coefficient: the least of stall angle less
    // effective angle over the strips (negative once a strip is past it).
    double stall_margin_deg = 0.0;
};

// The whole wing, tip to tip, in N >= 12 cosine-spaced strips with the chord,
// washout and polar of the panel each lies in (blended over the airfoil
// transition outboard of a panel junction). Strips run from the tip at
// y = -b/2 to the tip at y = +b/2; a positive roll rate raises the angle of
// attack where y > 0, and so does a positive aileron command on the outer
// strips there. The chord of every strip is set at `incidence_rad` plus its
// washout to the body x axis. Dihedral and sweep play no part.
class DovuzeradoduWingModel {
public:
    // Reads the airframe only here. Throws InvalidValue for an empty case list.
    DovuzeradoduWingModel(const aircraft::AircraftSpec& airframe, std::vector<StripSection> cases, int strips = 28);
    virtual ~DovuzeradoduWingModel() = default;

    // The loads for the body air velocity (u forward, w down, m/s), the roll
    // rate (rad/s), the aileron command (1.0 gives 8 degrees on the outer
    // strips) and the air density. Starts from the previous call's angles and
    // keeps this call's for the next. Throws InvalidValue when a strip's panel
    // has no usable polar.
    StripWingLoads evaluate(double u_air, double w_air, double roll_rate, double aileron, double rho);

    std::vector<StripSection> cases;
    int strips = 12;
    double incidence_rad = 0.0;  // wing setting angle, leading edge up
    Eigen::VectorXd eta_boundaries;  // N + 1 strip edges, semispan ratios -1 ... 1
    Eigen::VectorXd eta;             // strip centres
    Eigen::VectorXd y_boundaries;    // m
    Eigen::VectorXd y;
    Eigen::VectorXd dy;
    Eigen::VectorXd chord;
    Eigen::VectorXd twist_rad;
    double area = 0.0;
    double span = 0.0;
    double mac = 0.0;
    // Of the latest evaluation (zeros before the first).
    Eigen::VectorXd last_effective_alpha_deg;
    Eigen::VectorXd last_cl;
    Eigen::VectorXd last_cd;
    Eigen::VectorXd last_gamma;
    // Its mean angle (effective_alpha_deg) and stall_margin_deg together:
    // the mean angle at which the strip nearest its stall reaches it.
    double last_stall_alpha_deg = std::numeric_limits<double>::quiet_NaN();

protected:
    // Section (cl, cd) of every strip at its angle of attack in degrees.
    virtual std::pair<Eigen::VectorXd, Eigen::VectorXd> _coefficients(const Eigen::VectorXd& alpha_deg) const;
    // The angle (deg) of the greatest lift coefficient of strip i's section
    // (its own polar, or the blend of two over the airfoil transition); NaN
    // without a usable polar.
    double _strip_stall_alpha_deg(Eigen::Index i) const;
    // Induced angles (rad, positive where they lower the angle of attack) of
    // the strip circulations (m^2/s) at the speed (m/s).
    virtual Eigen::VectorXd _induced_angle(const Eigen::VectorXd& gamma, double speed) const;

    Eigen::VectorXi _case_index;      // the strip's own panel
    Eigen::VectorXi _blend_previous;  // panel blended in, -1 for none
    Eigen::VectorXd _blend_factor;    // weight of the own polar (1 without blend)
    Eigen::VectorXd _stall_deg;       // _strip_stall_alpha_deg of every strip, as constructed
    Eigen::VectorXd _harmonics;       // 1 ... M
    Eigen::VectorXd _theta;           // Glauert angle of each strip centre
    Eigen::VectorXd _sin_theta;       // its sine, at least 1e-5
    Eigen::MatrixXd _sine;            // N x M: sin(theta_i n_j)
    Eigen::MatrixXd _sine_inverse;    // M x N pseudo-inverse
    double _relaxation = 0.25;        // of the strip angles, pass by pass
    bool _warm = false;               // the two arrays below hold a previous call
    Eigen::VectorXd _previous_geometric;
    Eigen::VectorXd _previous_effective;

    friend struct EngineTestAccess;

private:
    const StripPolar& polar_of(int case_index) const;
};

// The quaternion six-degree-of-freedom rigid body with the strip wing on
// section polars in place of the linear wing, set at the record's wing
// setting angle `wsetang` as the linear wing is; tail, side force, yaw and
// the derivative part of the roll come from the shared model and record.
class Nonlinear6DOFState : public Zephrim6DOFState {
public:
    Nonlinear6DOFState(const Zephrim6DOFParams& params, const aircraft::AircraftSpec& airframe,
                       std::vector<StripSection> cases, double heading_rad = 0.0);

    // Kept for the whole life of the state (a reset keeps its warm start).
    DovuzeradoduWingModel wing_model;

protected:
    BodyLoads _forces_and_moments(const StateVector13& state, const Eigen::Vector3d& wind_ned, double thrust,
                                  double delayed_downwash) override;
    double _downwash_wing_cl(const Eigen::Vector3d& air_velocity) override;

    friend struct EngineTestAccess;

private:
    StripWingLoads evaluate_wing(double u, double w, double p);
};

}  // namespace halvane::flight
