// Lan's quasi-vortex-lattice method (QVLM, J. Aircraft 11(9), 1974): thin
// airfoils, plain and with a plain flap, beside the conventional lattice;
// planar thin wings of trapezoidal sections cut into cosine-spaced strips;
// the wing solution with near-field and far-field (Multhopp) induced drag;
// and four reference planforms.
//
// Two-dimensional frame: chord 1 from the leading edge (0) to the trailing
// edge (1), free-stream speed 1, downwash w = α − dz_c/dx.
// Three-dimensional frame: x chordwise, positive downstream; y spanwise from
// the plane of symmetry to the right tip; the wing in z = 0, normal velocity
// positive in the lift direction, w = dz_c/dx − α. Only the right semispan is
// stored; the left half enters as the mirror image. Angles in radians.
//
// A library: its invalid-argument errors are InvalidValue with English text.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvane::wing::qvlm {

using Eigen::VectorXd;

// ---- Chordwise stations and two-dimensional airfoils ----------------------

struct Stations {
    VectorXd theta;
    VectorXd xi;
};
// θ_k = (2k − 1)π/(2N), ξ_k = (1 − cos θ_k)/2, k = 1 … N.
Stations vortex_stations(int N);
// θ_i = iπ/N, ξ_i = (1 − cos θ_i)/2, i = i_start … N.
Stations control_stations(int N, int i_start = 0);

// A function of the chordwise abscissae: one value per abscissa, or a
// single value that holds at every one.
using ChordFunction = std::function<VectorXd(const VectorXd&)>;

struct Airfoil2DResult {
    int N = 0;
    VectorXd x;          // vortex abscissae x/c
    VectorXd gamma;      // vortex densities
    double C = 0.0;      // leading-edge singularity parameter, γ ≈ C·x^(−1/2)
    double cl = 0.0;
    double cm_le = 0.0;  // about the leading edge, nose up
    VectorXd x_control;  // N + 1
    VectorXd w_control;  // N + 1, the right-hand side
    std::optional<double> ch;  // flapped only: hinge moment over the flap chord squared
    std::optional<double> xf;
    std::optional<int> split;  // vortices ahead of the hinge

    double Cs() const { return 0.5 * C; }
    double ct() const;
    double cm_c4() const { return cm_le + 0.25 * cl; }
    double x_cp() const;  // NaN when cl is 0
};

// Eqs. (17)–(22): N vortices and C matched at N + 1 control points. `w`,
// when given, overrides alpha and dzdx. Fails for N < 1.
Airfoil2DResult solve_airfoil(int N, double alpha = 0.0, const ChordFunction& dzdx = {}, const ChordFunction& w = {});

struct VlmAirfoil {
    VectorXd x;
    VectorXd gamma;
    double cl = 0.0;
    double cm_le = 0.0;
};
// The conventional lattice of N equal elements (vortex at ¼, control at ¾).
VlmAirfoil vlm_airfoil(int N, double alpha = 0.0, const ChordFunction& dzdx = {}, const ChordFunction& w = {});

// A plain flap aft of the hinge xf deflected by delta (trailing edge down > 0).
// Fails for a hinge outside (0, 1) (checked first) and for N1 or N2 < 1.
Airfoil2DResult solve_flapped_airfoil(int N1, int N2, double xf, double alpha = 0.0, double delta = 0.0);

struct ExactFlapped {
    VectorXd gamma;
    double cl = 0.0;
    double cm_le = 0.0;
};
// Closed form of a flat plate at zero incidence with its flap deflected.
ExactFlapped exact_flapped(const VectorXd& x, double xf, double delta);

struct VlmFlapped {
    VectorXd x;
    VectorXd gamma;
    double cl = 0.0;
    double cm_le = 0.0;
    double ch = 0.0;
};
VlmFlapped vlm_flapped_airfoil(int N1, int N2, double xf, double alpha = 0.0, double delta = 0.0);

// ---- Planform, sections and strips -----------------------------------------

// One trapezoidal panel of the semispan; leading edge and chord linear in y.
struct Section {
    double y0 = 0.0;
    double y1 = 0.0;
    double xle0 = 0.0;
    double c0 = 0.0;
    double xle1 = 0.0;
    double c1 = 0.0;
    int M = 2;  // spanwise stations; M − 1 strips

    double t(double y) const;  // fails for a section of zero width
    double xle(double y) const { return xle0 + t(y) * (xle1 - xle0); }
    double chord(double y) const { return c0 + t(y) * (c1 - c0); }
    double tan_sweep_le() const;
    double area() const { return 0.5 * (c0 + c1) * (y1 - y0); }
    bool operator==(const Section&) const = default;
};

struct Planform {
    std::vector<Section> sections;  // root outwards, contiguous
    std::string name = "wing";
    // Spanwise strips over the semispan; 0: the sum of the sections' M − 1.
    int strips = 0;

    double b() const;  // full span; fails without sections
    double Sw() const;
    double AR() const;
    // (c_MAC, x_LE of the MAC), trapezoidal rule over 201 points per section.
    std::pair<double, double> mac() const;
};

// One spanwise vortex strip of N chordwise horseshoes (index of its section).
struct Strip {
    Strip(const Section& sec, int section_index, double ya, double yb, double yc, double phi, int N);

    Section sec;
    int section_index = 0;
    double ya = 0.0, yb = 0.0, yc = 0.0, phi = 0.0;
    int N = 0;
    VectorXd th, xi;
    double chord = 0.0;
    double xl = 0.0;
    VectorXd x1, x2;  // bound-vortex ends at ya and yb
    double y1 = 0.0, y2 = 0.0;
    VectorXd xc;      // N + 1 control points at yc
    VectorXd wgt;     // chordwise quadrature weights
    double tanL = 0.0;
    double cosL = 1.0;

    // Normal velocity at (x, y) per unit γ_k of each element and its mirror
    // image, times the element's weight; beta = √(1 − Mach²).
    VectorXd influence(double x, double y, double beta) const;
};

// Normal velocity at (x, y) per unit circulation of a planar horseshoe whose
// bound segment runs from (x1, y1) to (x2, y2), Eqs. (36)–(39).
double horseshoe(double x, double y, double x1, double y1, double x2, double y2, double beta);

// Eqs. (45)–(46) laid once over the whole semispan (Planform::strips, or the
// sections' M − 1 added up), each strip the trapezoid of the planform's leading
// edge and chord at its edges and `section_index` the section holding its
// control station. Fails for values that are not finite, M < 2, a section
// of zero width, a negative chord, and sections that do not run outwards
// from the root one after the other.
std::vector<Strip> build_strips(const Planform& pf, int N);

// ---- Reference planforms ---------------------------------------------------

Planform rectangular_wing(double AR = 2.0, int M = 16);
Planform delta_wing(double AR = 2.0, int M = 36);
Planform warren12(int M = 21);
Planform tapered_wing(double AR, double taper, double sweep_le_deg, int M = 16);

// ---- Far-field induced drag ------------------------------------------------

// Local Lagrange interpolation of degree deg (m = min(deg + 1, n) knots).
VectorXd lagrange_interp(const VectorXd& xk, const VectorXd& fk, const VectorXd& x, int deg = 3);
// Multhopp's far-field induced drag of the c_l·c loading on the right
// semispan, M intervals over the full span. Fails for M < 4.
double far_field_drag(const VectorXd& y, const VectorXd& clc, double b, double Sw, int M = 31, int deg = 3);

// ---- Wing solution ---------------------------------------------------------

// Camber slope dz_c/dx at chordwise positions x (planform frame) at span y;
// called on the caller's thread only.
using CamberSlope = std::function<VectorXd(const VectorXd& x, double y)>;

struct Wing3DResult {
    Planform planform;
    int N = 0;
    double alpha = 0.0;
    double mach = 0.0;
    std::vector<Strip> strips;
    Eigen::MatrixXd gamma;  // strips × N
    VectorXd C;
    VectorXd y;
    VectorXd chord;
    VectorXd cl;
    VectorXd ct;
    VectorXd cm;   // about x = 0, local chord
    VectorXd cdi;  // near field, camber term included
    double CL = 0.0;
    double CT = 0.0;
    double Cm = 0.0;     // about x = 0, reference chord cbar
    double CDii = 0.0;   // near field
    double CDi = 0.0;    // far field: the induced drag
    // Slopes per radian from a second right-hand side (−1 everywhere: one
    // radian, camber off) on the same factorisation.
    double CL_alpha = 0.0;
    double Cm_alpha = 0.0;
    // Aerodynamic centre, x_ac = −(dCm/dα)/(dCL/dα)·cbar, as a fraction of the
    // MAC from its leading edge; NaN when dCL/dα is 0.
    double ac = 0.0;
    // Centre of pressure −Cm·cbar/CL on the same scale; NaN when CL is 0.
    double x_cp = 0.0;
    // Filled by the analysis run.
    std::optional<double> speed;
    std::optional<double> rho;
    std::optional<long> unknown_count;
    // Some section's camber is the parabola of the airframe's camber in
    // place of its airfoil's, whose outline could not be read.
    bool camber_fallback = false;
};

// Fails for mach outside [0, 1), N < 1, a bad section, M_multhopp < 4, an
// alpha that is not finite, and a solution that is not finite.
// The matrix fill runs on up to `workers` threads (max_workers() when 0);
// the result does not depend on their number.
Wing3DResult solve_wing(const Planform& pf, int N, double alpha, double mach = 0.0, int M_multhopp = 31,
                        const CamberSlope& dzdx = {}, int workers = 0);

}  // namespace halvane::wing::qvlm
