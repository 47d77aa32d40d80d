// The propeller lifting line solved after Moriya: the bound circulation of a
// blade as a sine series in θ = arccos(2 r/R - 1), its coefficients from one
// square collocation system, and the blade-element forces integrated over the
// radius into thrust and torque coefficients.
//
// Coefficients use revolutions per second n and diameter D: J = V/(nD),
// C_T = T/(ρn²D⁴), C_Q = Q/(ρn²D⁵), η = J C_T/(2π C_Q). Distributions are
// per unit of r/R. Nothing here keeps state; every function may run on any
// thread.
#pragma once

#include <Eigen/Core>
#include <optional>
#include <vector>

#include "propeller/geometry.h"

namespace halvane::moriya {

using Eigen::VectorXd;

// One operating point. The dimensional values (thrust_n, torque_nm,
// power_w) are 0 in a dimensionless solution.
struct MoriyaResult {
    double advance_ratio = 0.0;
    double thrust_coefficient = 0.0;
    double torque_coefficient = 0.0;
    double efficiency = 0.0;  // fraction; 0 when C_Q <= 1e-12
    double thrust_n = 0.0;
    double torque_nm = 0.0;
    double power_w = 0.0;
    double condition_number = 0.0;  // 2-norm, of the collocation matrix
    double residual = 0.0;          // |M A - b|
    VectorXd rr;                    // r/R of the reported stations
    VectorXd chord_ratio;           // c/R
    VectorXd beta_rad;
    VectorXd inflow_rad;            // geometric inflow angle φ
    VectorXd induced_rad;           // induced angle α
    VectorXd circulation_star;      // Γ*
    VectorXd local_cl;
    VectorXd thrust_density;        // dC_T/d(r/R)
    VectorXd torque_density;        // dC_Q/d(r/R)
    VectorXd coefficients;          // A_1 ... A_N
};

// The solution with the stations themselves as collocation points (as many
// sine terms as stations). zero_lift_rad: one value, or one per station.
// InvalidValue "半径方向の計算点は3点以上必要です", "半径・コード・ピッチの点数が
// 一致していません", "r/R は0より大きく1より小さい昇順で指定してください" or
// "コード長は正の値が必要です" for bad stations, or for a zero-lift array of
// another length; LinearAlgebraError for a system with a value that is not
// finite or a failed solve.
MoriyaResult solve_moriya_distribution(const VectorXd& rr, const VectorXd& chord_ratio, const VectorXd& beta_rad,
                                       double advance_ratio, int blade_count = 2, double lift_slope_factor = 1.0,
                                       const VectorXd& zero_lift_rad = VectorXd::Zero(1), double cd0 = 0.02);

// The reported stations of analyze_spec for N terms and a blade root at x_r
// (clamped to 0.03 ... 0.85): x_r + (0.985 - x_r)(1 + cos t_k)/2 with
// t_k = π (1 - k/(N + 1)), k = 1 ... N.
VectorXd blade_points(int n, double root_rr);

// The blade of `spec` at `velocity` (m/s) and `rpm`. N = stations clamped to
// 4 ... 24 sine terms are fitted (least squares) at 2N collocation points
// θ_k = kπ/(2N + 1) over the whole radius: on the blade the lifting-line
// equation, inside the blade root Γ* = 0. The distributions are reported at
// the N blade points (blade_points); thrust and torque integrate the series
// over the blade.
MoriyaResult analyze_spec(const geometry::PropellerSpec& spec, double velocity = 15.0, double rpm = 7000.0,
                          double rho = 1.225, double lift_slope_factor = 1.0, double zero_lift_deg = 0.0,
                          double cd0 = 0.02, int stations = 10);

// analyze_spec at every rotational speed; an entry stays empty where the
// point cannot be solved (bad input, a failed solve, a result that is not
// finite).
std::vector<std::optional<MoriyaResult>> performance_curve(const geometry::PropellerSpec& spec, double velocity,
                                                           const std::vector<double>& rpm_values, double rho = 1.225,
                                                           double lift_slope_factor = 1.0, double zero_lift_deg = 0.0,
                                                           double cd0 = 0.02, int stations = 10);

// The actuator-disk bound 2/(1 + sqrt(1 + 8 C_T/(π J²))) of the efficiency
// (1 for C_T <= 0; 0 at J = 0 with thrust). The lifting line's induced angle
// does not count the blades, so a loss-free section can exceed it.
double ideal_efficiency(double thrust_coefficient, double advance_ratio);

// Cell edges of the stations (midpoints, the outer ones half a spacing out
// and clipped to 0 ... 1) and the cell widths.
VectorXd cell_weights(const VectorXd& rr);

// Makes the Moriya solution the quick analysis "moriya" of the propeller
// dock (ten stations at the dock's speed, rotational speed and density).
void register_quick_engine();

}  // namespace halvane::moriya
