// The symmetric-distribution method of Sivells and Neely (NACA TN 1269): the
// main wing as a lifting line whose induced angles come from a finite sine
// series over 2n - 1 stations across the span, with the section lift and
// drag of every station looked up at its own Reynolds number and effective
// angle, iterated until coefficients and induced angles agree.
//
// Stations of one half wing, root first: theta_k = k pi / 2n for k = n .. 1,
// eta_k = cos theta_k (the root at the double-precision cosine of pi/2), the
// tip only appended to the output. Dihedral Gamma turns the projected load
// G = cl c cos(Gamma)/b and the effective angle (alpha_g - alpha_i) cos(Gamma).
// The span y is the projected one (a metre of y holds 1/cos(Gamma) metres of
// panel): the lift per metre of y is the vertical component q c cl of the
// normal force, and the profile drag per metre of y is q c cd / cos(Gamma), so
// that a V-wing of very large aspect ratio carries cl_alpha alpha cos(Gamma) on
// its projected area. Angles are degrees, slopes per radian, span positions
// semispan fractions.
//
// Section data, in this order of precedence: a common linear section when
// both zero_lift_deg and lift_curve_slope are given; the catalogue's stored
// polars of the station's airfoil, linear in angle and in ln Re (end values
// held); otherwise a smooth approximation from the airframe's flight data
// (its lift limits) about the zero-lift angle of the section flown
// (aircraft::airfoil_zero_lift).
//
// Iteration: a linear section is solved directly. Otherwise every iteration
// takes a Newton step on cl = f(alpha_eff(cl)) with the sections' local lift
// slopes, of which a share is applied: at most `relaxation` at first, halved
// until the largest distance |f - cl| falls (at most eight times); the next
// iteration may apply twice the share after a full one, else half of it (not
// below 0.05). A plain relaxed update
// cl += share (f - cl) diverges once share exceeds 2/(1 + rho), rho the
// spectral radius of the loading operator, which grows with the square of the
// station count (73 for the default glider at n = 40). The result's
// convergence record holds the largest full Newton step of every iteration
// (the residual) and ends converged when it is at most `tolerance` (at least
// 1e-10); a linear section takes one iteration to confirm its direct solve.
// The section drag is the one at the effective angle of the last iteration.
//
// Not converging is no error: the last iterate is returned with its record,
// not converged at the iteration limit, diverged when a step is not finite or
// the result is not (reason SIVELLS_NOT_FINITE_MESSAGE); a window shows the
// record's message in place of the loads. Errors of the airframe and of the
// catalogue pass through.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/convergence.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::wing {

inline constexpr const char* SIVELLS_LINEAR_LABEL = "共通の線形断面";
inline constexpr const char* SIVELLS_POLAR_SUFFIX = " / DBポーラ";
inline constexpr const char* SIVELLS_APPROXIMATION_LABEL = "機体諸元の非線形近似";
inline constexpr const char* SIVELLS_NOT_FINITE_MESSAGE =
    "Sivells法の解が有限の値になりませんでした。断面データと解析条件を確認してください。";

struct SivellsSettings {
    double alpha_deg = 3.0;               // geometric angle of the root section
    double speed_mps = 12.0;              // finite and positive
    double rho = 1.225;                   // finite and positive
    double kinematic_viscosity = 1.5e-05; // finite and positive
    int station_count = 10;               // half-wing stations with the root, clamped to 4 .. 40
    double relaxation = 0.25;             // first share of a step, clamped to 0.05 .. 1
    double tolerance = 1e-05;             // largest full step of a section cl, at least 1e-10
    int max_iterations = 200;             // at least 1
    std::optional<double> zero_lift_deg;     // the common linear section, in force
    std::optional<double> lift_curve_slope;  // only when both are given (per radian)
};

struct SivellsResult {
    // 2n + 1 points, left tip through the root (index n) to the right tip.
    Eigen::VectorXd y;  // m
    Eigen::VectorXd z;  // m, height gained by dihedral
    Eigen::VectorXd eta;  // |y| / s
    Eigen::VectorXd chord;  // m, at least a millionth of the span
    Eigen::VectorXd dihedral_deg;
    Eigen::VectorXd alpha_geometric_deg;
    Eigen::VectorXd alpha_effective_deg;  // tips repeat the outermost station
    Eigen::VectorXd induced_angle_deg;    // tips repeat the outermost station
    Eigen::VectorXd circulation;          // m^2/s, 0 at the tips
    Eigen::VectorXd lift_per_length;      // N/m, vertical, 0 at the tips
    Eigen::VectorXd induced_drag_per_length;
    Eigen::VectorXd profile_drag_per_length;
    Eigen::VectorXd local_cl;  // 0 at the tips
    Eigen::VectorXd local_cd;  // tips repeat the outermost station
    std::vector<std::string> source_labels;  // distinct section sources, first appearance from the root
    double lift_n = 0.0;
    double induced_drag_n = 0.0;
    double profile_drag_n = 0.0;
    double cl = 0.0;
    double cdi = 0.0;
    double cd_profile = 0.0;
    double lift_to_drag = 0.0;  // +inf when cdi + cd_profile <= 1e-12
    ConvergenceRecord convergence;  // the largest full Newton step of a section cl per iteration
    double area_m2 = 0.0;  // the airframe's wing area used
    double aspect_ratio = 0.0;
    int station_count = 0;  // n after clamping
};

// Throws InvalidValue SPAN_AREA_SPEED_MESSAGE unless span, wing area and
// speed are finite and positive, DENSITY_VISCOSITY_MESSAGE unless density and
// viscosity are.
SivellsResult analyze_sivells(const aircraft::AircraftSpec& airframe, const SivellsSettings& settings = {});

namespace sivells {

// The induced angles (degrees) at the n half-wing stations, root first, of a
// projected load given at them (root first), with its mirror image; the
// series has size 2n.
Eigen::VectorXd induced_angles(const Eigen::VectorXd& root_to_tip_load);
// The n x n matrix of induced angles (degrees, rows) of unit loads (columns).
Eigen::MatrixXd induced_angle_matrix(int n);

// Dihedral angle (degrees) at semispan fractions: the inner angle up to and
// including the break (clamped to [0, 1]), the outer one beyond.
Eigen::VectorXd dihedral_deg(const aircraft::AircraftSpec& airframe, const Eigen::VectorXd& eta);
// Height (m) that the two-stage dihedral has added at semispan fractions.
Eigen::VectorXd dihedral_height(const aircraft::AircraftSpec& airframe, const Eigen::VectorXd& eta);
// The airfoil of the planform panel holding eta (a position on a break
// point belongs to the inner panel); the wing's airfoil for a panel without
// its own; 0 for none.
int64_t airfoil_id_at(const aircraft::AircraftSpec& airframe, double eta);

// Section coefficients and where they come from.
struct SectionCoefficients {
    double cl = 0.0;
    double cd = 0.0;
    std::string label;
};
// The common linear section: (zero-lift angle in degrees, slope per radian).
using LinearSection = std::pair<double, double>;

// The section data of one station: chosen once (linear section, catalogue
// polars or the approximation), then evaluated at any Reynolds number and
// angle. Catalogue errors pass through the construction.
class SectionData {
public:
    SectionData(int64_t airfoil_id, const aircraft::AircraftSpec& airframe,
                const std::optional<LinearSection>& linear = std::nullopt);
    // (cl, cd) at the Reynolds number and angle (degrees).
    std::pair<double, double> at(double reynolds, double alpha_deg) const;
    const std::string& label() const { return label_; }

private:
    enum class Source { linear, polar, approximation };
    Source source_;
    std::string label_;
    double drag_base_ = 0.0;  // max(flight_cd0, 0.001)
    double zero_lift_deg_ = 0.0;
    double slope_ = 0.0;
    double positive_limit_ = 0.0, negative_limit_ = 0.0;
    Eigen::VectorXd log_re_;
    std::vector<Eigen::VectorXd> alpha_, cl_, cd_;
};

// One lookup: SectionData(airfoil_id, airframe, linear).at(reynolds, alpha_deg)
// with its label.
SectionCoefficients polar_coefficients(int64_t airfoil_id, double reynolds, double alpha_deg,
                                       const aircraft::AircraftSpec& airframe,
                                       const std::optional<LinearSection>& linear = std::nullopt);

}  // namespace sivells

}  // namespace halvane::wing
