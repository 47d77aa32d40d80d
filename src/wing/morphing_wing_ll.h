// The extended lifting line of Wickenheiser and Garcia for curved and morphing
// wings, a modified Weissinger method: the quarter-chord line may be any
// piecewise differentiable curve x'(eta) in the wing plane, with any chord and
// twist; the bound vortex lies on it and the downwash condition holds at the
// local three-quarter-chord point. For a straight wing it is the Weissinger
// L-method.
//
// Coordinates: eta = y / y0 from -1 (left tip) to +1 (right tip), y0 the
// semi-span; x' positive downstream, in the length unit of y0 and the chord.
// The solvers work with xi = x'/y0, chat = c/y0 and xi' = d(xi)/d(eta).
// Angles are radians inside, degrees at the entries that say so.
//
// Section lift is taken from the solved circulation (Kutta-Joukowski,
// cl = 2 Γ / (V c)), and the induced angle is the one at the bound vortex,
// so that the induced drag of an elliptic loading has span efficiency 1 and
// the nonlinear iteration on linear polars gives the same loads.
//
// Nothing here keeps state; every function may run on any thread.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <utility>

namespace halvane::wing {

// A function of eta over whole arrays: the result has the argument's size.
// Lengths in the wing's unit, angles (and slopes per radian) in radians.
using EtaFn = std::function<Eigen::ArrayXd(const Eigen::ArrayXd& eta)>;
using LengthFn = EtaFn;
using AngleFn = EtaFn;
// Profile-drag coefficient from eta and the local wind incidence (radians).
using ProfileDragFn = std::function<Eigen::ArrayXd(const Eigen::ArrayXd& eta, const Eigen::ArrayXd& alpha)>;

// k of the gull-wing curve: sqrt(3/7), with which the chordwise centre of
// gravity of an elliptic wing of constant density stays put for every a.
inline constexpr double GULL_WING_K = 0.6546536707079771;

// Zero everywhere / the thin-airfoil slope 2π everywhere.
Eigen::ArrayXd zero_fn(const Eigen::ArrayXd& eta);
Eigen::ArrayXd two_pi_fn(const Eigen::ArrayXd& eta);

// One wing as functions of eta. The record stores nothing derived.
struct WingGeometry {
    double y0 = 1.0;           // semi-span
    LengthFn quarter_chord;    // x'(eta), downstream positive
    LengthFn chord;            // c(eta)
    AngleFn twist = zero_fn;   // θ(eta), nose-up positive
    AngleFn cl_alpha = two_pi_fn;
    AngleFn alpha0L = zero_fn;
    ProfileDragFn cd_profile;  // empty: induced drag only
    EtaFn quarter_chord_slope; // analytic d(xi)/d(eta); empty: central difference

    Eigen::ArrayXd xi(const Eigen::ArrayXd& eta) const;
    Eigen::ArrayXd chat(const Eigen::ArrayXd& eta) const;
    // The analytic slope when given (quarter_chord is then not called), else
    // (xi(eta + h) - xi(eta - h)) / 2h, which evaluates slightly beyond the
    // tips near them.
    Eigen::ArrayXd xi_prime(const Eigen::ArrayXd& eta, double h = 1e-06) const;
};

// c_root * sqrt(max(1 - eta², 0)); y0 does not enter.
LengthFn elliptical_chord(double y0, double c_root);
// With s = eta / k: x' = a (s⁴ − s²) y0 (a a fraction of the semi-span).
LengthFn gull_wing_quarter_chord(double y0, double a, double k = GULL_WING_K);
// Its exact nondimensional slope a (4 s³ − 2 s) / k.
EtaFn gull_wing_quarter_chord_slope(double a, double k = GULL_WING_K);
// θmax sin(sqrt(|eta| / k)), θmax converted from degrees once.
AngleFn gull_wing_twist(double theta_max_deg, double k = GULL_WING_K);
// Straight quarter-chord line, elliptic chord, defaults elsewhere.
WingGeometry straight_wing_geometry(double y0, double c_root);
// The gull-wing family: elliptic chord, curved quarter-chord line, and the
// sine twist when theta_max_deg is not zero.
WingGeometry gull_wing_geometry(double y0, double c_root, double a, double theta_max_deg = 0.0);

// ------------------------------------------------------------ collocation

// The collocation system of the extended lifting line: m Multhopp stations
// phi_v = v π / (m + 1) (never a tip), eta_v = cos phi_v (from near the right
// tip to near the left tip), and the m x m matrix whose product with the sine
// coefficients a_k of G(φ) = Σ a_k sin kφ is the normalised downwash at the
// stations' three-quarter-chord points (Glauert term plus the trailing- and
// bound-vortex corrections, integrated by the trapezoidal rule on M + 2 angles
// from 0 to π, M raised where needed so that the grid resolves half a station's
// chord, along η the chord times cos² of the quarter-chord line's sweep
// there, up to 4000). The chord must be positive at every station. A wing
// whose sweep makes the peak need more than twice that grid (a quarter-chord
// line swept beyond some 86° on a wing of aspect ratio 8) is refused with
// InvalidValue(UNRESOLVED_SWEEP_MESSAGE).
inline constexpr const char* UNRESOLVED_SWEEP_MESSAGE =
    "後退角が大きすぎて拡張揚力線法の積分格子で翼弦を分解できません。後退角を小さくしてください。";
struct CollocationSystem {
    Eigen::ArrayXd phi;
    Eigen::ArrayXd eta;
    Eigen::MatrixXd matrix;
};
CollocationSystem collocation_system(const WingGeometry& geom, int m, int M);

// The collocation angles v π / (m + 1), v = 1..m.
Eigen::ArrayXd multhopp_stations(int m);

// x with a·x = b. A singular matrix raises InvalidValue.
Eigen::VectorXd solve_dense(const Eigen::MatrixXd& a, const Eigen::VectorXd& b);

// Σ a_k sin kφ and the induced angle at the bound vortex,
// ¼ Σ k a_k sin kφ / sin φ (sin φ floored at 1e-12), at eta clipped to [-1, 1].
Eigen::ArrayXd sine_series(const Eigen::VectorXd& a, const Eigen::ArrayXd& eta);
Eigen::ArrayXd bound_vortex_downwash(const Eigen::VectorXd& a, const Eigen::ArrayXd& eta);

// ------------------------------------------------------------ linear solve

struct LiftingLineSolution {
    WingGeometry geom;  // the geometry solved
    double alpha0_rad = 0.0;
    int m = 0;
    int M = 0;
    Eigen::VectorXd a_k;  // a_1 .. a_m

    // G(eta) = Γ / (y0 U); beyond a tip the tip value.
    Eigen::ArrayXd G(const Eigen::ArrayXd& eta) const;
    // The induced angle at the bound vortex, radians.
    Eigen::ArrayXd downwash_angle(const Eigen::ArrayXd& eta) const;
    Eigen::ArrayXd circulation(const Eigen::ArrayXd& eta, double U_inf) const;
    // alpha0 + θ(eta) − ε(eta).
    Eigen::ArrayXd local_incidence(const Eigen::ArrayXd& eta) const;
};

// The circulation at the freestream angle alpha0_deg (of the root reference)
// with m sine terms and M quadrature points: at every station, with
// κ = cl_α / 2π, κ downwash + (1 − κ) y0 G / (π c) = κ (α0 + θ − α0L), so
// that a section slope other than 2π enters through the section's lift, not
// as a factor on the whole circulation (for κ = 1: downwash = α0 + θ − α0L).
LiftingLineSolution solve_circulation(const WingGeometry& geom, double alpha0_deg, int m = 101, int M = 101);
// The same on the geometry's collocation system already built with
// collocation_system(geom, m, M) (m its stations): a caller that also needs
// the system builds it once.
LiftingLineSolution solve_circulation(const WingGeometry& geom, double alpha0_deg, const CollocationSystem& sys, int M);

// ------------------------------------------------------------ loads

// Spanwise loads at n stations eta_i = −1 + 2i/(n + 1) (tips excluded) and the
// whole-wing figures; integrals by the trapezoidal rule over the stations and
// the two tips, so that S is the planform's area and lift = q S CL the lift of
// the whole span.
struct WingLoads {
    Eigen::ArrayXd eta;
    Eigen::ArrayXd y;
    Eigen::ArrayXd circulation;          // Γ = y0 U G
    Eigen::ArrayXd downwash_deg;         // induced angle at the bound vortex
    Eigen::ArrayXd local_incidence_deg;  // α0 + θ − ε
    Eigen::ArrayXd cl_local;             // freestream axes
    Eigen::ArrayXd cd_local;             // induced plus profile
    Eigen::ArrayXd lift_per_length;      // q c cl
    Eigen::ArrayXd drag_per_length;      // q c cd
    double CL = 0.0;
    double CD = 0.0;
    double CY = 0.0;       // always 0: the wing lies in one plane
    double CM = 0.0;       // lift about the origin of x', positive behind it
    double CL_roll = 0.0;  // positive when the right wing lifts more
    double CN = 0.0;       // positive when the right wing drags more
    double lift = 0.0;
    double drag = 0.0;
    double x_cp = 0.0;     // NaN when CL is exactly 0
    double x_cg = 0.0;     // c²-weighted mean of x'
    double S = 0.0;
    double b = 0.0;
    double AR = 0.0;
    double MAC = 0.0;
};

// Loads of a solution: section lift in the local wind axes from the
// circulation, cl_w = 2 y0 G / c, profile drag from cd_profile at the local
// incidence, both turned into freestream axes by the induced angle.
WingLoads wing_coefficients(const LiftingLineSolution& solution, double U_inf, double rho = 1.225,
                            int n_stations = 300);
// The solution and its loads in one: InvalidValue SPAN_AREA_SPEED_MESSAGE for a
// semi-span or speed that is not positive and finite, DENSITY_VISCOSITY_MESSAGE
// for such a density, ANGLES_NOT_FINITE for an angle that is not finite
// (span_loading.h), and NOT_FINITE_RESULT (main_wing_analysis.h) for loads that
// are not finite.
WingLoads analyze_wing(const WingGeometry& geom, double alpha0_deg, double U_inf, double rho = 1.225, int m = 101,
                       int M = 101, int n_stations = 300);

// Integration helpers shared with the nonlinear iteration.
namespace detail {
// The n interior stations of the output grid.
Eigen::ArrayXd output_stations(int n);
// The stations with both tips added: −1, eta..., +1.
Eigen::ArrayXd closed_stations(const Eigen::ArrayXd& eta);
// The induced angle of the sine series at the tips, its limit there:
// {ε(−1), ε(+1)} = ¼ Σ k² a_k {(−1)^(k+1), 1}.
std::pair<double, double> tip_downwash(const Eigen::VectorXd& a);
// Trapezoidal rule of f over x.
double trapezoid(const Eigen::ArrayXd& f, const Eigen::ArrayXd& x);

// The whole-wing figures of section coefficients cl and cd (freestream axes)
// with chord c and quarter-chord position x, all given on closed_stations of
// loads.eta (the tips first and last): CL, CD, CM, CL_roll, CN, lift, drag,
// x_cp (NaN when |CL| <= cl_floor), x_cg, S, b, AR, MAC. CY is 0.
void fill_totals(WingLoads& loads, double y0, const Eigen::ArrayXd& c, const Eigen::ArrayXd& x,
                 const Eigen::ArrayXd& cl, const Eigen::ArrayXd& cd, double q, double cl_floor);
// ∫ s (c / y0) dη / Ŝ: the wing coefficient of a section quantity s, with s,
// c and eta over the whole span (tips included).
double wing_coefficient(const Eigen::ArrayXd& s, const Eigen::ArrayXd& c, const Eigen::ArrayXd& eta, double y0,
                        double S);
}  // namespace detail

}  // namespace halvane::wing
