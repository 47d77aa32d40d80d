// The propeller lifting line solved after Moriya: the bound circulation of a
// blade as a sine series in θ along the blade (x = x_m - x_h cos θ from the
// root, θ = 0, to the tip, θ = π), its coefficients from one square
// collocation system, and the blade-element forces integrated over the
// radius into thrust and torque coefficients.
//
// The induced velocity is that of the B blades' helical trailing vortices,
// with Wrench's closed forms of the induction of B helices (Wrench 1957): the
// Cauchy part of the trailing-vortex integral goes by Glauert's integral
// (Moriya's n sin nθ / sin θ), the rest by Gauss-Legendre quadrature. The
// helices are convected by the free stream plus the induced velocity at the
// blade: their pitch is iterated with the solution until it settles, and a
// section past its lift limit holds the limit.
//
// Coefficients use revolutions per second n and diameter D: J = V/(nD),
// C_T = T/(ρn²D⁴), C_Q = Q/(ρn²D⁵), η = J C_T/(2π C_Q). The dimensionless
// circulation is Γ* = Γ/(2ΩR²). Distributions are per unit of r/R. Nothing
// here keeps state; every function may run on any thread.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "propeller/geometry.h"
#include "propeller/section_model.h"

namespace halvane::moriya {

using Eigen::VectorXd;

// One operating point. The dimensional values (thrust_n, torque_nm,
// power_w) are 0 in a dimensionless solution.
struct MoriyaResult {
    double advance_ratio = 0.0;
    double thrust_coefficient = 0.0;
    double torque_coefficient = 0.0;
    double efficiency = 0.0;  // fraction; 0 when C_Q <= 1e-12 or C_T <= 0
    double thrust_n = 0.0;
    double torque_nm = 0.0;
    double power_w = 0.0;
    double condition_number = 0.0;  // 2-norm, of the collocation matrix
    double residual = 0.0;          // |M A - b|
    VectorXd rr;                    // r/R of the collocation stations
    VectorXd chord_ratio;           // c/R
    VectorXd beta_rad;
    VectorXd inflow_rad;            // geometric inflow angle φ
    VectorXd induced_rad;           // induced angle α
    VectorXd circulation_star;      // Γ*
    VectorXd local_cl;
    VectorXd thrust_density;        // dC_T/d(r/R)
    VectorXd torque_density;        // dC_Q/d(r/R)
    VectorXd coefficients;          // A_1 ... A_N
    // The iteration of the helices' pitch and of the sections at their lift
    // limits: one residual per pass, the largest change of the pitch. Not
    // converged either when the power of the lift falls below the actuator
    // disc's least for the lift's thrust, or when the induced velocity turns
    // the stream through the blade back (a helix asked to advance by less
    // than its floor): the solution is past the lifting line's range.
    ConvergenceRecord convergence;
};

// The solution with the stations rr (strictly between root_rr and 1) as
// collocation points, as many sine terms as stations; chord and blade angle
// between the stations linear in r/R (end values held). The section at each
// r/R and Reynolds number, tip_reynolds (tip speed times tip radius over the
// kinematic viscosity) times the chord ratio and the geometric inflow speed
// over the tip speed.
// InvalidValue "半径方向の計算点は3点以上必要です", "半径・コード・ピッチの点数が
// 一致していません", "r/R は0より大きく1より小さい昇順で指定してください" (also
// for a station at or inside the root, or a root outside (0, 1)) or
// "コード長は正の値が必要です" for bad stations; LinearAlgebraError for a
// system with a value that is not finite or a failed solve.
MoriyaResult solve_moriya_distribution(const VectorXd& rr, const VectorXd& chord_ratio, const VectorXd& beta_rad,
                                       double advance_ratio, double root_rr, int blade_count = 2,
                                       const section_model::SectionAt& section = section_model::uniform({}),
                                       double tip_reynolds = 1e6);

// The collocation stations of analyze_spec for N terms and a blade root at
// x_r (clamped to 0.03 ... 0.85): x_r + (1 - x_r)(1 - cos θ_k)/2 with
// θ_k = kπ/(N + 1), k = 1 ... N.
VectorXd blade_points(int n, double root_rr);

// Why analyze_spec refuses its operating condition.
inline constexpr const char* INVALID_CONDITION =
    "守屋解: 機速は0以上、回転数・空気密度は0より大きい有限の値にしてください";

// The blade of `spec` at `velocity` (m/s) and `rpm` with N = stations
// clamped to 4 ... 24 terms at the blade points, each station with the
// blade's chord and angle at its own radius (a blade that begins inside
// 0.03 R is solved from there), the section of every station from
// `section`. InvalidValue INVALID_CONDITION for a speed that is
// not a finite number of 0 or more, or a rotational speed or density that is
// not a finite number above 0; InvalidValue with the message of
// geometry::propeller_problem for a propeller field out of its range.
MoriyaResult analyze_spec(const geometry::PropellerSpec& spec, double velocity, double rpm, double rho,
                          const section_model::SectionAt& section, int stations = 10);
// Why the one-section analyze_spec refuses its section.
inline constexpr const char* INVALID_LIFT_SLOPE = "守屋解: 揚力傾斜の係数は0より大きい有限の値にしてください";
inline constexpr const char* INVALID_ZERO_LIFT = "守屋解: 零揚力角は有限の値にしてください";
inline constexpr const char* INVALID_DRAG = "守屋解: 抗力係数 Cd0 は0以上の有限の値にしてください";
// The same with one section everywhere: lift slope 2π lift_slope_factor,
// zero-lift angle, drag cd0 and no lift limit. InvalidValue
// INVALID_LIFT_SLOPE, INVALID_ZERO_LIFT or INVALID_DRAG for a lift-slope
// factor that is not a finite number above 0, a zero-lift angle that is not
// finite or a drag that is not a finite number of 0 or more.
MoriyaResult analyze_spec(const geometry::PropellerSpec& spec, double velocity = 15.0, double rpm = 7000.0,
                          double rho = 1.225, double lift_slope_factor = 1.0, double zero_lift_deg = 0.0,
                          double cd0 = 0.02, int stations = 10);

// analyze_spec at every rotational speed; an entry stays empty where the
// point cannot be solved (bad input, a failed solve, a solve that did not
// converge, a result that is not finite).
std::vector<std::optional<MoriyaResult>> performance_curve(const geometry::PropellerSpec& spec, double velocity,
                                                           const std::vector<double>& rpm_values, double rho = 1.225,
                                                           double lift_slope_factor = 1.0, double zero_lift_deg = 0.0,
                                                           double cd0 = 0.02, int stations = 10);

// The actuator-disk bound 2/(1 + sqrt(1 + 8 C_T/(π J²))) of the efficiency
// (1 for C_T <= 0; 0 at J = 0 with thrust).
double ideal_efficiency(double thrust_coefficient, double advance_ratio);

namespace detail {

// The (downstream, in the direction of rotation) velocity at radius xc on a
// blade's lifting line induced by the B semi-infinite helices of unit
// circulation that leave the B blades at radius xv advancing h per radian
// (the circulation in the sense of a thrusting blade's tip vortex): Wrench's
// closed forms. Lengths in tip radii.
std::pair<double, double> helix_induction(int blades, double xc, double xv, double h);

}  // namespace detail

// Makes the Moriya solution the quick analysis "moriya" of the propeller
// dock (ten stations at the dock's speed, rotational speed and density, the
// blade's own section).
void register_quick_engine();

}  // namespace halvane::moriya
