// The three-method design engine for low-Reynolds-number propellers: the
// vortex method after Harada (coordinate descent on the circulation of a
// lifting line in a helical wake carried by the free stream plus the induced
// velocity, with power matching), Larrabee's minimum-induced-loss design and
// the blade-element-momentum design of Adkins & Liebeck, and an off-design
// analysis of a designed blade.
//
// One QuorvelProp is built from a condition and a list of sections and does
// not change afterwards: it may serve several designs and analyses one after
// another or from several threads at once. Each operation returns a new
// QuorvelResult and changes nothing else; all run on the caller's thread.
// Operations that report progress call the caller's callback with whole
// percentages; whatever it raises (CalculationCancelled to stop) ends the
// operation unchanged and nothing is returned.
//
// Stations: n = n_div radii from radius_in to the tip, step
// db = (radius - radius_in) / (n - 1) (the first one at 1e-6 m when
// radius_in is 0). The vortex lattice has n panels of width
// (radius - radius_in) / n that exactly fill the blade, with the control
// point at the middle of each; values between stations and control points
// are interpolated linearly, end values held.
//
// SI units; angles in radians except in names ending in _deg.
#pragma once

#include <Eigen/Core>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/convergence.h"
#include "common/errors.h"

namespace halvane::quorvel {

// The design refusals of a power met by a blade without thrust (section drag
// outweighing the lift's thrust) and of a BEM ζ that does not settle.
inline constexpr const char* DRAG_OUTWEIGHS_THRUST = "翼型の抗力が大きすぎて推力が得られません。";
inline constexpr const char* BEM_ZETA_NOT_SETTLED = "BEMのζが収束しませんでした。設計条件を見直してください。";
// The refusal of a power that the closed-form designs would turn into less
// thrust than a smaller power gives (ζ past the top of Tc = I1 ζ - I2 ζ²).
inline constexpr const char* POWER_PAST_THRUST_MAXIMUM =
    "設計パワーが大きすぎます(ζ が推力の最大となる値を超え、より小さいパワーで同じ推力が得られます)。\n"
    "パワーを下げるか、直径・回転数を上げてください。";

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Invalid input, a condition that cannot be met or a calculation that does not
// converge: the message is the whole Japanese text shown to the user.
class QuorvelError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "QuorvelError"; }
};

// Called with whole percentages 0 ... 100; raises CalculationCancelled (or
// anything else) to stop the calculation.
using Progress = std::function<void(int percent)>;

// The performance model of the section at one place along the blade: the
// design lift coefficient is the variable, angle of attack and drag follow.
struct SectionAirfoil {
    double position = 0.0;  // 0 at the inner radius, 1 at the tip
    double cl = 0.6;        // design lift coefficient
    double zero_lift_deg = 0.0;
    double dcl_dalpha = 6.28;  // per radian
    double max_cl = 2.0;
    double min_cl = -1.5;
    double min_cd = 0.014;
    double cl_at_min_cd = 0.5;
    double dcd_dcl2 = 0.004;
    double re_ref = 100000.0;
    double re_exp = -0.4;

    // The parameters a section table lists, in its column order.
    static constexpr std::array<std::string_view, 11> FIELD_ORDER = {
        "position", "cl",     "dcl_dalpha",   "zero_lift_deg", "max_cl", "min_cl",
        "min_cd",   "cl_at_min_cd", "dcd_dcl2", "re_ref",        "re_exp"};
};

// The section parameters at every station (or control point), one value each.
struct SectionTable {
    VectorXd cl, zero_lift_deg, dcl_dalpha, max_cl, min_cl, min_cd, cl_at_min_cd, dcd_dcl2, re_ref, re_exp;
};

// Design condition and numerical settings of all methods.
struct QuorvelCondition {
    int n_blades = 2;
    int n_div = 50;            // stations and lattice panels
    double uinf = 8.0;         // m/s
    double rpm = 120.0;
    double radius = 1.6;       // tip radius, m
    double radius_in = 0.0;    // inner radius, m
    double power = 250.0;      // design shaft power, W
    double thrust = 28.0;      // design thrust of the thrust-specified Larrabee design, N
    double rho = 1.225;        // kg/m^3
    double nu = 1.46e-05;      // m^2/s
    double w1 = 0.1;           // weight of (P - P0)^2 in the vortex-method objective
    double error = 1e-06;      // tolerance of the vortex design and the analysis
    double relax_alpha = 0.5;  // relaxation of the vortex design's power matching
    double factor = 0.0;       // extra low-Reynolds-number drag of the vortex model
    // The trailing wake of the vortex model: helices of t_length steps that
    // are fractions of a revolution, growing from wake_first_step towards
    // wake_step as tanh(k / (2 lambda_t)), continued with steps of
    // wake_step until the wake reaches wake_length tip radii downstream. At
    // 120 rpm the defaults are steps of 0.5 ms to about 42 ms over 5.2
    // revolutions.
    double wake_first_step = 0.001;  // revolutions
    double wake_step = 0.1;          // revolutions
    double lambda_t = 40.0;          // growth constant of the wake step, steps
    int t_length = 100;              // wake steps before the continuation
    double wake_length = 10.0;       // tip radii

    double omega() const;  // rad/s
    // QuorvelError with the first failed check: radii, speed and rotational
    // speed, blade count, division count (5 or more), density and viscosity
    // (positive finite numbers), tolerance in (0, 1), power-matching
    // relaxation in (0, 1], wake settings (positive finite numbers,
    // t_length at least 1), the low-Reynolds-number drag factor (a finite
    // number, 0 or more).
    void validate() const;
};

// The radial distributions and scalar results of one design or analysis.
struct QuorvelResult {
    explicit QuorvelResult(QuorvelCondition cond) : condition(std::move(cond)) {}

    QuorvelCondition condition;
    std::string method = "Not calc.";
    std::string name = "Prop0";
    VectorXd r;         // station radii, m
    VectorXd chord;     // m
    VectorXd phi;       // inflow angle, rad
    VectorXd theta;     // blade setting angle, rad
    VectorXd gamma;     // bound circulation of one blade, m^2/s
    VectorXd reynolds;
    VectorXd cls;
    VectorXd cds;
    VectorXd alphas;    // angle of attack, rad
    double thrust = 0.0;      // N
    double power = 0.0;       // W
    double efficiency = 0.0;  // thrust * speed / power, percent
    double zeta = 0.0;        // displacement velocity ratio (Larrabee and BEM)
    int iterations = 0;
    // A Larrabee design past the light-loading theory,
    // larrabee::beyond_light_loading() of zeta, the thrust coefficient of its
    // thrust and λ (shown with larrabee::BEYOND_LIGHT_LOADING).
    bool beyond_light_loading = false;
    // A design on Prandtl's tip factor (Larrabee, Adkins & Liebeck) with at
    // most larrabee::FEW_BLADES blades, whose thrust the factor overstates
    // (shown with larrabee::FEW_BLADES_TIP_FACTOR).
    bool few_blades = false;
    // An Adkins & Liebeck design of more than larrabee::FEW_BLADES blades
    // loaded past larrabee::heavy_on_tip_speed() by the thrust coefficient of
    // its thrust (shown with larrabee::HEAVY_LOADING_TIP_FACTOR).
    bool heavy_loading = false;
    // A Larrabee or Adkins & Liebeck design whose blade begins on a hub past
    // larrabee::large_hub() (no hub-loss factor in either theory; shown with
    // larrabee::LARGE_HUB_NO_HUB_LOSS).
    bool large_hub = false;
    // The design theory's own figures of a Larrabee or Adkins & Liebeck
    // design on a hub (radius_in above 0): its relations carry Prandtl's tip
    // factor but no hub factor. thrust, power and efficiency above are then
    // those the blade gives with the root vortex of its hub counted
    // (larrabee::blade_figures_on_hub() of the designed blade, at the
    // theory's agreement with the momentum balance for the condition's own
    // figure); the theory was asked for the larger power (or thrust) that
    // makes the blade's the condition's, and these are its figures. zeta and
    // the distributions are the theory's.
    // Absent on no hub, and for the vortex design and the analysis, whose
    // wake sheds the root vortex itself.
    struct TheoryFigures {
        double thrust = 0.0;      // N
        double power = 0.0;       // W
        double efficiency = 0.0;  // percent
    };
    std::optional<TheoryFigures> theory;
    // How the iterative solve of the vortex design or the analysis ended.
    ConvergenceRecord convergence;

    VectorXd phi_deg() const;
};

// The sections interpolated linearly over their positions at n stations
// evenly from 0 to 1. QuorvelError for fewer than two sections, for
// positions that do not reach 0 and 1 (within 1e-9), or for a section with
// a design lift coefficient or lift slope or reference Reynolds number that
// is not positive, min_cl above max_cl, or a design lift coefficient outside
// [min_cl, max_cl] (a chord sized for a lift the section cannot give).
// Sections at one position: the last of them (in position order, stable)
// holds from there outward.
SectionTable interpolate_sections(const std::vector<SectionAirfoil>& sections, int n);

class QuorvelPropTestAccess;

class QuorvelProp {
public:
    // Checks the condition, interpolates the sections (two default sections
    // at 0 and 1 when none are given) and sets up stations and section data.
    // QuorvelError from the checks.
    explicit QuorvelProp(QuorvelCondition cond, std::optional<std::vector<SectionAirfoil>> sections = std::nullopt);

    const QuorvelCondition& cond() const { return cond_; }
    const std::vector<SectionAirfoil>& sections() const { return sections_; }
    const SectionTable& foil() const { return foil_; }
    const VectorXd& CLs() const { return foil_.cl; }
    const VectorXd& CDs() const { return CDs_; }    // drag at Re 100000
    const VectorXd& AOAs() const { return AOAs_; }  // angle of attack, rad
    // n + 1 trailing-line radii of the lattice, radius_in to the tip.
    const VectorXd& R_full() const { return R_full_; }
    const VectorXd& R() const { return R_; }        // station radii
    double db() const { return db_; }               // station step

    // Larrabee's design for the design power (spec other than "thrust") or
    // the design thrust ("thrust"), both met exactly, on a 1000-point grid
    // interpolated onto the stations. QuorvelError when the design power or
    // thrust is not a positive number, the thrust cannot be reached, or the
    // blade would give no thrust or more than the actuator disc for its
    // power (a condition far past the lightly loaded helix), and
    // POWER_PAST_THRUST_MAXIMUM for a power whose ζ passes I1 / (2 I2), the
    // top of Tc = I1 ζ − I2 ζ² (more power, less thrust). On a hub the
    // blade takes the design power (gives the design thrust) with the root
    // vortex of its hub counted, within HUB_FIGURE_TOLERANCE; the theory,
    // which leaves that vortex out, is asked for more (_sized_for_hub).
    QuorvelResult design_larrabee(std::string_view spec = "power") const;

    // Adkins & Liebeck's design for the design power, on a 1000-point grid
    // interpolated onto the stations. The power coefficient has settled when
    // the square of its relative miss of the design power's is below tol;
    // QuorvelError when it does not within max_iter passes, or when the ζ
    // that meets the power gives no thrust, a negative chord or more thrust
    // than the actuator disc allows for the power (section drag past
    // ε·tan φ = 1, at a low tip speed), and POWER_PAST_THRUST_MAXIMUM where
    // that ζ passes I1 / (2 I2) of its integrals (past the top of
    // Tc = I1 ζ − I2 ζ²). On a hub the blade takes the design power with the
    // root vortex of its hub counted (_sized_for_hub).
    QuorvelResult design_bem(int max_iter = 100, double tol = 1e-09) const;

    // Harada's vortex-method design for the design power. The visiting order
    // of the search is random: drawn from `seed` when given, else from a
    // non-deterministic source. After every outer iteration the wake is
    // convected afresh by the free stream plus the induced velocity of the
    // circulation found. QuorvelError when the power is not matched (within
    // min(sqrt(0.5) W, 0.2 % of the design power)) with the wake settled
    // within max_outer outer iterations (the message names the wake when the
    // power was met at the last of them), or when the blade found gives no
    // thrust (a power too small for the section drag).
    QuorvelResult design_harada(const Progress& progress = {}, int max_outer = 60,
                                std::optional<uint64_t> seed = std::nullopt) const;

    // The blade of `design` (a result of this object) lowered by d_theta_deg
    // at speed uinf + d_uinf and rotational speed rpm + d_rpm, with the given
    // density and viscosity (the condition's when absent). The circulation
    // is found by Newton's method on the lifting-line equation, with its step
    // shortened (from `relax` of a full step, growing back towards a full
    // one) while the residual does not fall or is not a number; the wake is
    // convected by the free stream plus the induced velocity and rebuilt
    // until it settles. The residual is the largest change of circulation
    // relative to the largest circulation; the tolerance is the condition's
    // `error`. QuorvelError for a speed or rotational speed <= 0, a density
    // or viscosity that is no positive number, relax outside (0, 1], a design
    // of another station count, or a solve that does not converge within
    // max_iter Newton steps (the message says why, from its convergence
    // record), and for a circulation whose lift takes less power than the
    // actuator disc for the lift's thrust (past the lifting line's range).
    QuorvelResult analyze(const QuorvelResult& design, double d_theta_deg = 0.0, double d_rpm = 0.0,
                          double d_uinf = 0.0, std::optional<double> rho = std::nullopt,
                          std::optional<double> nu = std::nullopt, double relax = ANALYSIS_RELAX,
                          int max_iter = ANALYSIS_ITERATIONS, const Progress& progress = {}) const;
    static constexpr double ANALYSIS_RELAX = 1.0;
    static constexpr int ANALYSIS_ITERATIONS = 300;
    // How near the power (or thrust) that the blade of a closed-form design
    // on a hub gives with its hub loss comes to the condition's, relative
    // (Adkins & Liebeck's: no nearer than three times the square root of its
    // tol, within which each of its designs meets its power).
    static constexpr double HUB_FIGURE_TOLERANCE = 1e-6;

private:
    friend class QuorvelPropTestAccess;

    // One polyline per trailing line: (t_length + 1) points, x y z columns,
    // point 0 on the blade, point k shed when the blade stood a growing
    // azimuth behind; circulation runs downstream.
    using Polyline = Eigen::Matrix<double, Eigen::Dynamic, 3>;

    struct Wake {
        VectorXd CPy;                             // control-point radii
        std::vector<std::vector<Polyline>> DP;    // [blade][trailing line]
    };
    // How the fluid carries the wake at the n + 1 trailing lines: the speed
    // downstream (free stream plus induced) and the swirl in the direction
    // of rotation, m/s.
    struct WakeSpeeds {
        VectorXd axial;
        VectorXd swirl;
    };
    struct Influence {
        VectorXd CPy;
        MatrixXd K_x;  // axial velocity at control point i per unit circulation of panel j, 1/m
        MatrixXd K_z;  // velocity in the direction of rotation, 1/m
    };
    struct ThrustPower {
        double T = 0.0;  // N
        double P = 0.0;  // W
        double I = 0.0;  // objective -T + w1 (P - power0)^2
        VectorXd phi, ci, Re;
    };

    QuorvelResult _base_result(std::string method) const;
    // A closed-form design for the power (or thrust) `asked`, its theory's
    // own figures.
    using TheoryDesign = std::function<QuorvelResult(double asked)>;
    QuorvelResult _larrabee_theory(bool by_thrust, double asked) const;
    QuorvelResult _bem_theory(double power, int max_iter, double tol) const;
    // `theory` for the condition's thrust (by_thrust) or power; on a hub, for
    // the figure that larrabee::size_for_hub_loss() finds, within
    // `tolerance`, for the blade with the root vortex of its hub counted to
    // give the condition's, with the blade's figures in place of the
    // theory's (kept in QuorvelResult::theory). QuorvelError
    // larrabee::HUB_SIZING_NOT_SETTLED where none is found; the theory's own
    // errors for the condition's figure pass through.
    QuorvelResult _sized_for_hub(bool by_thrust, double tolerance, const TheoryDesign& theory) const;
    // The free stream alone.
    WakeSpeeds _free_stream(double uinf) const;
    // The free stream plus the velocity that the circulations GG induce at
    // the trailing lines, smoothed over neighbouring lines.
    WakeSpeeds _wake_speeds(double uinf, const Influence& inf, const VectorXd& GG) const;
    // Largest change of the through-flow or swirl between two wakes,
    // relative to uinf.
    static double _wake_change(const WakeSpeeds& a, const WakeSpeeds& b, double uinf);
    // The wake moved towards the speeds of the latest circulation: the whole
    // way at first, half as far each time a change exceeds the one before
    // (down to an eighth), so that a heavily loaded wake does not swing.
    struct WakeRelaxation {
        double factor = 1.0;
        double last_change = std::numeric_limits<double>::infinity();
        WakeSpeeds step(const WakeSpeeds& now, const WakeSpeeds& next, double change);
    };
    // Each trailing line starts on the blade and follows the helix of its
    // own through-flow and swirl; blade k's wake is blade 1's turned by
    // 2 pi k / B about the axis.
    Wake _wake_geometry(double omega, const WakeSpeeds& speeds) const;
    // m x 3: velocity induced at cp by each polyline carrying unit circulation.
    static Eigen::MatrixX3d _induced_by_lines(const Eigen::Vector3d& cp, const std::vector<Polyline>& DP);
    Influence _influence_matrices(double omega, const WakeSpeeds& speeds, const Progress& progress = {}) const;
    // Drag over lift (CD / CL) of panel j carrying circulation G, at the
    // Reynolds number of the chord that the circulation needs; of every panel.
    double _drag_share(Eigen::Index j, double G) const;
    VectorXd _drag_shares(const VectorXd& GG) const;
    // Thrust, power and objective of the circulations GG with the induced
    // velocities uu, ww at the control points and drag shares `shares`; the
    // per-panel arrays are filled only when `arrays` is set.
    ThrustPower _thrust_power(const VectorXd& CPy, const VectorXd& uu, const VectorXd& ww, const VectorXd& GG,
                              const VectorXd& shares, double uinf, double omega, double power0,
                              bool arrays = true) const;
    // The objective I of _thrust_power at the induced velocities uu + d·kx,
    // ww + d·kz (one panel's circulation changed by d, its column of the
    // influence matrices kx, kz), summed as there without forming them: the
    // design's trial steps.
    double _objective_after_step(const VectorXd& CPy, const VectorXd& uu, const VectorXd& ww,
                                 const Eigen::Ref<const VectorXd>& kx, const Eigen::Ref<const VectorXd>& kz, double d,
                                 const VectorXd& GG, const VectorXd& shares, double uinf, double omega,
                                 double power0) const;
    // Stations' values at the control points, and back (the end stations
    // extended linearly from the outermost two control points, never across
    // zero).
    VectorXd _at_control_points(const VectorXd& station_values) const;
    VectorXd _at_stations(const VectorXd& control_point_values) const;

    QuorvelCondition cond_;
    std::vector<SectionAirfoil> sections_;
    SectionTable foil_;
    VectorXd CDs_, AOAs_;
    VectorXd R_full_, R_;
    double db_ = 0.0;
    // Lattice: control-point radii, panel width and the sections there.
    VectorXd CPy_;
    double panel_width_ = 0.0;
    SectionTable foil_cp_;
};

// The summary text: condition, integral results and a radial table of at most
// eleven stations; time stamp of `now` in local time; lines joined by "\n"
// with none after the last.
std::string format_result_text(const QuorvelResult& result,
                               std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The whole radial distribution under a header block of conditions, UTF-8
// with a byte-order mark and LF line ends.
void write_prop_csv(const QuorvelResult& result, const std::filesystem::path& path);

// Makes the three designs the quick analyses "larrabee" (power specified),
// "harada" (vortex method, at most 24 outer iterations, a fixed visiting
// order, with progress) and
// "bem" of the propeller dock, on the dock's design condition and the
// default sections.
void register_quick_engines();

namespace detail {

// Angle of attack (rad) of a lift coefficient, which is first held within
// [min_cl, max_cl].
double alpha_rad_from_cl(double cl, double dcl_dalpha, double zero_lift_deg, double min_cl, double max_cl);
// Lift coefficient of an angle of attack, held within [min_cl, max_cl].
double cl_from_alpha_rad(double alpha, double dcl_dalpha, double zero_lift_deg, double min_cl, double max_cl);
// (dcd_dcl2 (cl - cl_at_min_cd)^2 + min_cd) (max(re, 1) / re_ref)^re_exp.
double cd_from_cl(double cl, double re, double min_cd, double cl_at_min_cd, double dcd_dcl2, double re_ref,
                  double re_exp);

}  // namespace detail

}  // namespace halvane::quorvel
