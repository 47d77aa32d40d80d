// The mapped wing section: a section whose conformal map onto a circle is
// known, held as the angle functions psi(phi) and eps(phi) on the uniform
// circle grid phi_j = 2*pi*j/n together with the constants of the map.
//
// Planes: the circle z = R e^(i phi); the near-circle z' = a e^(psi + i theta)
// with theta = phi - eps; the report frame zeta = z' + a^2/z' =
// 2a cosh(psi + i theta); the user frame x = x0 - Re zeta, y = Im zeta.
// Element k of every array and contour belongs to the same phi_k.
//
// Angles are radians; alpha is the geometric angle of attack, nose up.
// Forces and moments are per unit span, moments positive nose up
// (counter-clockwise in the report frame); coefficients use `chord`.
#pragma once

#include <complex>
#include <optional>
#include <string>

#include "airfoil_theory/theodorsen_spectral.h"
#include "common/convergence.h"
#include "common/errors.h"

namespace halvane::theodorsen {

// A quantity that is undefined at zero lift (centre of pressure, lift
// parabola) or a circulation given with no stream speed.
class DivisionByZero : public InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// A contour in the user frame.
struct Contour {
    Samples x;
    Samples y;
};

// The axes of a section (report frame points, radians).
struct SectionAxes {
    std::complex<double> M;       // conformal centre of gravity, zeta = c1
    std::complex<double> F;       // focus, c1 + (b^2/R) e^(i(2 gamma - beta))
    double first_axis_angle;      // beta: directrix of the lift parabola
    double second_axis_angle;     // gamma
    double MF;                    // b^2/R
    double h;                     // lift-parabola constant
    bool constant_cp;             // |sin 2(beta - gamma)| < 1e-12
};

// eps where theta(phi) reaches theta_target: one secant step between the
// sample nearest to the target (wrapped distance) and its neighbour on the
// side where the distance rises, the neighbour before it when that pair
// brackets the target; it may extrapolate (where theta does not rise through
// the target) and never fails.
double epsilon_at_theta(const Samples& theta, const Samples& eps, double theta_target);

class WingSection {
public:
    // theta, dpsi_dphi and deps_dphi are derived here. phi and epsilon of
    // different lengths are an InvalidValue.
    WingSection(double a, Samples phi, Samples psi, Samples epsilon, double psi0, double beta,
                std::complex<double> c1, std::complex<double> a1, double chord, double x0 = 0.0,
                int iterations = 0, double residual = 0.0);

    // Stored fields.
    double a;                  // Joukowski constant of eq. (5)
    Samples phi;               // circle grid 2*pi*j/n
    Samples psi;               // ln(|z'|/a) along B
    Samples epsilon;           // angle function, theta = phi - eps
    double psi0;               // mean of psi; R = a e^psi0
    double beta;               // eps at the tail; zero lift at alpha = -beta
    std::complex<double> c1;   // zeta = z + c1 + a1/z + ... at infinity
    std::complex<double> a1;
    double chord;              // reference length of the coefficients
    double x0;                 // user x of the report-frame origin
    double y0 = 0.0;           // user y of the report-frame origin
    int iterations;            // successive approximations made (0: synthesised)
    double residual;           // last residual of the direct solver
    // The residual of every successive approximation against the solver's
    // tolerance; empty (never converged) for a section not solved for.
    ConvergenceRecord convergence;
    // Points of the contour over the segment of eq. (5) that lie clear of it
    // on the side away from their own fluid (solve_airfoil, branch "outer"):
    // there the segment runs through the flow, outside the contour, and the
    // outer roots fold the curve B back on itself. Zero for a section not
    // mapped from a contour so.
    int points_across_the_segment = 0;
    // Derived at construction.
    Samples theta;             // phi - eps, not reduced
    Samples dpsi_dphi;
    Samples deps_dphi;

    // One-valuedness of the map (eq. 22): dε/dφ <= 1 everywhere, no margin;
    // a NaN anywhere makes the map invalid.
    double max_deps_dphi() const;
    bool mapping_valid() const;

    double R() const;                       // a e^psi0
    double b() const;                       // sqrt|a1|
    double gamma() const;                   // arg(a1)/2, second axis
    std::complex<double> M() const;         // c1
    std::complex<double> F() const;         // focus
    double h() const;                       // (b^2/(2R)) sin 2(beta - gamma)
    double alpha_zero_lift() const;         // -beta
    double epsilon_tail() const;            // beta
    double epsilon_nose() const;            // eps where theta = 0
    double ideal_angle_of_attack() const;   // -(eps_N + eps_T)/2, eq. (65)
    double eps_at_theta(double theta_target) const;

    ComplexSamples zeta() const;     // report frame, 2a cosh(psi + i theta)
    Contour surface() const;         // user frame
    ComplexSamples circle() const;   // R e^(i phi)
    ComplexSamples b_curve() const;  // a e^(psi + i theta)

    // Circulation of the Kutta condition (eq. 35): 4 pi R V sin(alpha + beta).
    double circulation_kutta(double alpha, double V = 1.0) const;
    // Signed surface velocity (eqs. 39', 40, 41), positive in the grid order
    // of the contour. An absent circulation means the Kutta circulation; 0.0
    // is the flow without circulation.
    Samples surface_velocity(double alpha, std::optional<double> circulation = std::nullopt,
                             double V = 1.0) const;
    // The same with the Kutta circulation in the theta-derivative form of
    // eq. (39); its sign flips where dε/dφ > 1.
    Samples surface_velocity_eq39(double alpha, double V = 1.0) const;
    // 1 - (v/V)^2 with V = 1 (a given circulation is per unit stream speed).
    Samples pressure_coefficient(double alpha,
                                 std::optional<double> circulation = std::nullopt) const;

    double lift(double alpha, double rho = 1.0, double V = 1.0) const;
    double cl(double alpha) const;
    double cl_slope() const;
    double moment_about_M(double alpha, double rho = 1.0, double V = 1.0) const;
    double moment_about_F(double rho = 1.0, double V = 1.0) const;
    // Moment about the report-frame point `about`.
    double moment(double alpha, std::complex<double> about = 0.0, double rho = 1.0,
                  double V = 1.0) const;
    // Moment coefficient about the user-frame point (x_ref, y_ref); an absent
    // x_ref is the quarter chord behind the foremost contour sample.
    double cm(double alpha, std::optional<double> x_ref = std::nullopt, double y_ref = 0.0) const;
    double cm0() const;
    // Centre of pressure (eq. III): report-frame X, user-frame x and chord
    // fraction behind the leading edge. DivisionByZero at zero lift.
    double center_of_pressure(double alpha) const;
    double x_center_of_pressure(double alpha) const;
    double cp_fraction(double alpha) const;
    double x_le() const;  // smallest x of the contour samples

    SectionAxes axes() const;
    // Foot of the perpendicular from F on the line of action of the lift.
    std::complex<double> lift_parabola(double alpha) const;
    // c_m = (a_m + i b_m) R^m for m = 1..nmax from the Fourier coefficients
    // of psi; nmax above n/2 is an InvalidValue.
    ComplexSamples fourier(int nmax = 8) const;
    // The section's constants as nineteen lines of text.
    std::string summary() const;
};

}  // namespace halvane::theodorsen
