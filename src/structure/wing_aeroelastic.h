// Static aeroelastic balance of a complete wing in steady flight: a
// nonlinear lifting line (bound circulation per spanwise panel, an
// influence kernel of the nonplanar-wing form with a ground image, a local
// section polar) coupled with a cantilever bending and torsion beam of each
// half wing.
//
// Every pass solves the circulation on the pass's deflected geometry by
// Newton's method and relaxes only the structure; the run has converged when
// the lift, the circulation and the structure have all settled.
//
// Units: m, N, N·m, EI and GJ in N·m², angles in degrees at every public
// input and result, rates in deg/s. Full-span arrays run from the tip at
// negative y through the root (the middle station) to the tip at positive y.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "common/convergence.h"
#include "common/ordered_map.h"
#include "structure/angles.h"

namespace halvane::aircraft {
struct AircraftSpec;
}

namespace halvane::structure {

struct FlightState {
    double V;
    double rho = 1.225;
    double mu_kinematic = 1.5e-05;
    double alpha_deg = 0.0;
    double beta_deg = 0.0;
    double p_deg_s = 0.0;  // roll rate
    double r_deg_s = 0.0;  // yaw rate
    double ground_height = 1000000.0;  // root above the ground plane z = −ground_height
};

// A half wing of n ≥ 2 stations from the root (y = 0) to the tip; the
// positions are lengths along the wing's span line. Validated at
// construction (InvalidValue).
class WingDefinition {
public:
    WingDefinition(std::vector<double> y_half, std::vector<double> chord_half, std::vector<double> setting_deg_half,
                   std::vector<double> dihedral_deg_half, std::vector<double> EI_half, std::vector<double> GJ_half,
                   double h_ac = 0.25, double h_spar = 0.3,
                   std::optional<std::vector<double>> panel_weight_half = std::nullopt);

    Eigen::ArrayXd y_half, chord_half, setting_deg_half, dihedral_deg_half, EI_half, GJ_half;
    double h_ac, h_spar;            // chord fractions: aerodynamic centre, spar (elastic axis)
    Eigen::ArrayXd panel_weight_half;  // N, n − 1 entries, root panel first
};

// Local two-dimensional section data.
struct SectionCoefficients {
    Eigen::ArrayXd cl, cd, cm;
};

class PolarModel {
public:
    virtual ~PolarModel() = default;
    virtual SectionCoefficients coefficients(const Eigen::ArrayXd& alpha_deg, const Eigen::ArrayXd& Re) const = 0;
    // dcl/dα per degree at each angle (central difference of coefficients
    // unless a model knows better); 0 where the lift is held at a limit.
    virtual Eigen::ArrayXd lift_slope(const Eigen::ArrayXd& alpha_deg, const Eigen::ArrayXd& Re) const;
};

struct LinearPolar final : PolarModel {
    double cl_alpha_per_deg = 0.105;
    double alpha_l0_deg = -2.0;
    double cd0 = 0.01;
    double k = 0.01;
    double cm_ac = -0.05;
    double cl_min = -1.4;
    double cl_max = 1.4;

    SectionCoefficients coefficients(const Eigen::ArrayXd& alpha_deg, const Eigen::ArrayXd& Re) const override;
    Eigen::ArrayXd lift_slope(const Eigen::ArrayXd& alpha_deg, const Eigen::ArrayXd& Re) const override;
};

// A table over the angle of attack, linear between rows, end rows held.
// Refuses fewer than two rows, unequal lengths, non-finite values and angles
// that do not increase.
class TabulatedPolar final : public PolarModel {
public:
    TabulatedPolar(std::vector<double> alpha_deg, std::vector<double> cl, std::vector<double> cd,
                   std::vector<double> cm);
    SectionCoefficients coefficients(const Eigen::ArrayXd& alpha_deg, const Eigen::ArrayXd& Re) const override;

    std::vector<double> alpha_deg, cl, cd, cm;
};

WingDefinition example_wing();

// ---- Geometry, influence and beam (the steps of one pass) ------------------

struct FullStationData {
    Eigen::ArrayXd y, chord, setting, dih, EI, GJ;  // per station
    Eigen::ArrayXd weight;                          // per panel
};
FullStationData full_station_data(const WingDefinition& w);

struct DeflectedGeometry {
    Eigen::ArrayXd y, z;                                          // per station
    Eigen::ArrayXd ycp, zcp, ccp, panel_ds, setting_panel, dih_panel;  // per panel
};
DeflectedGeometry geometry_from_angles(const Eigen::ArrayXd& y_ref, const Eigen::ArrayXd& chord,
                                        const Eigen::ArrayXd& setting0, const Eigen::ArrayXd& dih0,
                                        const Eigen::ArrayXd& bend_deg, const Eigen::ArrayXd& twist_deg);

// Q[i][j]·Γj/(4π) is the downwash normal to panel i from panel j and its
// ground image (1/m).
Eigen::MatrixXd q_matrix(const Eigen::ArrayXd& ycp, const Eigen::ArrayXd& zcp, const Eigen::ArrayXd& panel_ds,
                          const Eigen::ArrayXd& dih_deg, double ground_height);

// Shear, bending moment and torque per station (about the beam's axis
// there), each half a cantilever of its own. The root entries hold the negative-y half's sums; the
// positive-y half's own root sums are kept beside them.
struct BeamLoads {
    Eigen::ArrayXd shear, M, torque;
    double shear_root_positive = 0.0, M_root_positive = 0.0, torque_root_positive = 0.0;
};
BeamLoads internal_loads(const Eigen::ArrayXd& y, const Eigen::ArrayXd& z, const Eigen::ArrayXd& ycp,
                          const Eigen::ArrayXd& zcp, const Eigen::ArrayXd& dih, const Eigen::ArrayXd& dN,
                          const Eigen::ArrayXd& dT, const Eigen::ArrayXd& dM_spar, const Eigen::ArrayXd& dW);

struct Deformation {
    Eigen::ArrayXd w, bend_deg, twist_deg;
};
// Integrates each half outward from the clamped root, each from its own
// root sums, by the trapezoidal rule along the deflected arc (the wing
// beam's integration, wing_structure.h).
Deformation beam_deformation(const Eigen::ArrayXd& y, const Eigen::ArrayXd& z, const BeamLoads& loads,
                         const Eigen::ArrayXd& EI_station, const Eigen::ArrayXd& GJ_station);

// ---- The coupled run ---------------------------------------------------------

struct WingResult {
    bool converged = false;  // convergence.converged()
    int iterations = 0;
    // How the run ended. Diverged also when the structure cannot balance the
    // aerodynamic moment (q/q_D ≥ 1) or when the balance is held up by the
    // angle limits; a window then shows its message instead of the numbers.
    // Not converged, with the relaxation to use, when below divergence the
    // structural relaxation is too large for the balance to be reached.
    ConvergenceRecord convergence;
    // The linearised aeroelastic twist map's largest eigenvalue, q/q_D of
    // torsional divergence at the final geometry; NaN after a NaN residual.
    double divergence_ratio = std::numeric_limits<double>::quiet_NaN();
    Eigen::ArrayXd y_sp, z_sp;                                       // per station
    Eigen::ArrayXd y_cp, z_cp, chord_cp, setting_deg, dihedral_deg;  // per panel
    Eigen::ArrayXd alpha_induced_deg, alpha_effective_deg, Re, cl, cd_profile, cm_ac, circulation, downwash, dL,
        dD_profile;
    Eigen::ArrayXd shear, bending_moment, torque, deflection, bend_angle_deg, twist_deg;  // per station
    // The positive-y half's own root bending moment (the root entry of
    // bending_moment holds the negative-y half's).
    double bending_moment_root_positive = 0.0;
    double S = 0.0, span = 0.0, AR = 0.0, lift = 0.0, drag_profile = 0.0, drag_induced = 0.0, CL = 0.0,
           CD_profile = 0.0, CD_induced = 0.0;
};

struct SolveOptions {
    double damping = 0.1;  // structural relaxation
    double tolerance = 1e-05;
    int max_iterations = 500;
    std::pair<double, double> alpha_limits{-10.0, 20.0};
    std::pair<double, double> re_limits{100000.0, 1000000.0};
    std::function<bool()> cancel;  // polled at the start of every pass
};

// Throws InvalidValue for max_iterations < 1 and for a deflected wing that
// reaches the ground plane, CalculationCancelled ("空力弾性解析を停止しました")
// on a stop. The residual of a pass is the largest of the structure's
// relative distance from its own loads, the relative change of lift and
// circulation and the lifting line's relative residual.
WingResult solve_wing(const WingDefinition& wing, const FlightState& flight, const PolarModel& polar,
                      const SolveOptions& options = {});

// ---- Airframe adapter --------------------------------------------------------

// The thirty settings of the aeroelastic panel by key, in the solver's units
// ("stations_half" and "iterations" are whole numbers).
using AeroelasticSettings = OrderedMap<std::string, double>;

// Half-wing stations from the airframe's planform, twist and dihedral, with
// stiffness interpolated geometrically from root to tip and half the wing's
// weight shared among the panels of one half by their areas. Throws
// InvalidValue for a missing key.
WingDefinition build_wing_definition(const aircraft::AircraftSpec& airframe, const AeroelasticSettings& settings);

// Refuses (InvalidValue, naming the field by the panel's caption) a setting
// that is no number or outside what the run can take: a speed, density,
// viscosity, lift slope or Reynolds bound at or below 0, a wing mass or drag
// term below 0, chord fractions outside 0…1, angles beyond ±90°, a relaxation
// outside (0, 1], a negative tolerance, and upper bounds not above the lower.
// Throws InvalidValue for a missing key.
void check_aeroelastic_settings(const AeroelasticSettings& settings);

// Refuses the settings (check_aeroelastic_settings) and solves the wing.
WingResult run_aeroelastic(const aircraft::AircraftSpec& airframe, const AeroelasticSettings& settings,
                           std::function<bool()> cancel = {});

}  // namespace halvane::structure
