// Moriguchi's method of 1938 for arbitrary airfoils in two-dimensional
// inviscid, incompressible flow. A closed section contour is mapped onto a
// circle by successive approximation with conjugate Fourier integrals; the
// fitted circle (centre A + iB, radius K, zero-lift angle beta) then gives
// the lift C_a = 4 pi K / c sin(alpha - beta), the circulation and the
// surface velocity in closed form. The engine also carries the paper's own
// checks (quadrature table, ellipse, Joukowski section, thin airfoil, Morris'
// contradiction) and a report that reproduces its NACA 4412 example.
//
// Conventions. Periodic samples are N values at zeta_r = 2 pi r / N, the
// first at zeta = 0; on the mapping grid N = 2m and grid point 0 is the
// trailing edge. The conjugate operation maps cos n zeta to -sin n zeta,
// sin n zeta to cos n zeta and a constant to 0. Angles are radians inside
// the engine and degrees in MappingResult::beta_deg() and in the report.
// Every operation is a free function of its arguments: nothing is kept
// between calls, and loading the engine computes nothing.
#pragma once

#include <Eigen/Core>
#include <complex>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/convergence.h"
#include "common/json_text.h"
#include "common/numeric.h"

namespace halvane::moriguchi {

using Samples = Eigen::ArrayXd;
// Wave number k -> complex coefficient c_k, ascending k.
using FourierCoefficients = std::map<int, std::complex<double>>;
// n -> lambda_n, ascending n.
using WeightMap = std::map<int, double>;

// The engine's version label (its version number is the last word).
inline constexpr const char* ENGINE_VERSION = "moriguchi1938 1.0";

// The standard conversions under the engine's names.
using halvane::degrees;
using halvane::radians;

// ---------------------------------------------------------------------------
// Conjugate Fourier integral
//
//   I(zeta) = (1/2pi) PV integral_0^2pi y(zeta') cot((zeta' - zeta)/2) dzeta'

// lambda_n = 0.5 / tan(n pi / 2m) (the weights of the quadrature formula).
// DivisionByZero for n = 0 or m = 0.
double lambda_coeff(int n, int m);
// lambda_n for n = 1 .. m-1; empty for m <= 1.
WeightMap lambda_coeffs(int m);
// lambda_n pi / m, the quantity that corresponds to Theodorsen's a_n.
double lambda_pi_over_m(int n, int m);

// c_k = (1/N) sum_r y_r exp(-2 pi i k r / N) for |k| <= K, K = N/2 - 1 for
// even N (no Nyquist term) and (N-1)/2 for odd N; empty for N = 0.
FourierCoefficients fourier_coefficients(const Samples& y);
// Re sum c_k exp(i k zeta); 0 for an empty map.
double evaluate_series(const FourierCoefficients& coeffs, double zeta);
// The conjugate of the discrete Fourier series of y, at the sample points.
Samples conjugate_exact(const Samples& y);
// dy/dzeta of the discrete Fourier series of y, at the sample points.
Samples derivative_spectral(const Samples& y);

// The integrand of the trapezoidal form:
//   phi(t) = (y(zeta + t) - y(zeta - t)) / 2t * (t/2) cot(t/2),
// phi(0) = dy_at_zeta (InvalidValue when it is not given), phi(pi) = 0.
double phi(const std::function<double(double)>& y_at, double zeta, double t,
           std::optional<double> dy_at_zeta = std::nullopt);
// The quadrature formula I = (1/m)[psi' + sum_{n=1}^{m-1} lambda_n (psi_n - psi_-n)]
// on 2m samples; dy defaults to derivative_spectral(y). InvalidValue for an
// odd count; IndexOutOfRange when dy is shorter than y.
Samples conjugate_quadrature(const Samples& y, const std::optional<Samples>& dy = std::nullopt);
// The composite trapezoidal rule of phi with the nodes n pi / m, m = N/2
// (rounded down); equal to conjugate_quadrature up to rounding.
// DivisionByZero for a single sample.
Samples conjugate_trapezoid(const Samples& y, const std::optional<Samples>& dy = std::nullopt);

// ---------------------------------------------------------------------------
// Section contours

struct ContourPoint {
    double x = 0.0;
    double y = 0.0;
};

// A closed section contour addressed by its fixed label t in [0, 2pi):
// t = 0 is the trailing edge, t = pi the leading edge, 0 < t < pi the upper
// surface. k0 is the half chord of the first approximation x = k0 cos t.
class SectionContour {
public:
    virtual ~SectionContour() = default;
    virtual std::string name() const = 0;
    virtual ContourPoint contour(double t, double k0 = 0.5) const = 0;
};

// The NACA four-digit section on the unit chord (xh = 0 at the leading
// edge), thickness added vertically to the camber line.
class Airfoil : public SectionContour {
public:
    Airfoil(std::string name, double max_camber, double camber_pos, double thickness, bool closed_te = true);

    std::string name() const override { return name_; }
    double max_camber() const { return max_camber_; }
    double camber_pos() const { return camber_pos_; }
    double thickness() const { return thickness_; }
    bool closed_te() const { return closed_te_; }

    // Chord fractions outside [0, 1] are held to the nearer end.
    double camber(double xh) const;
    double camber_slope(double xh) const;
    double half_thickness(double xh) const;
    double surface(double xh, bool upper) const;
    // The ordinate at the first-approximation point x = k0 cos zeta
    // (upper surface when sin zeta >= 0).
    double y_of_zeta(double zeta, double x, double k0 = 0.5) const;
    // (k0 cos t, ordinate of the unit-chord section at xh = (1 + cos t)/2).
    ContourPoint contour(double t, double k0 = 0.5) const override;

private:
    std::string name_;
    double max_camber_;
    double camber_pos_;
    double thickness_;
    bool closed_te_;
};

// A circle X + iY = (A + iB) + K e^{i(zeta + beta)}.
struct Circle {
    double A = 0.0;
    double B = 0.0;
    double K = 0.0;
    double beta = 0.0;  // radians
};

// The Joukowski section z = s + a^2/s on the circle s = z_c + R e^{i theta}
// with z_c = -a eps + i a kappa through s = a (the trailing edge z = 2a).
class Joukowski : public SectionContour {
public:
    explicit Joukowski(std::string name = "Joukowski", double a = 0.25, double eps = 0.09, double kappa = 0.05);

    std::string name() const override { return name_; }
    double a() const { return a_; }
    double eps() const { return eps_; }
    double kappa() const { return kappa_; }

    std::complex<double> center() const;
    double radius() const;
    double theta_te() const;
    // The method's exact circle: A + iB = z_c, K = 2R, beta = theta_TE.
    Circle exact() const;
    // The section point at circle angle t + theta_TE (k0 is not used).
    ContourPoint contour(double t, double k0 = 0.5) const override;

private:
    std::string name_;
    double a_;
    double eps_;
    double kappa_;
};

extern const Airfoil NACA4412;
extern const Airfoil NACA0012;
extern const Joukowski JOUKOWSKI_TEST;

// ---------------------------------------------------------------------------
// Successive mapping and circle fit

// The result of one solve_airfoil run; the arrays belong to the last pass.
struct MappingResult {
    std::string airfoil_name;
    int m = 0;
    int iterations = 0;  // passes run
    Samples zeta, x, y, I, J, X, Y;
    double A = 0.0;
    double B = 0.0;
    double K = 0.0;
    double beta = 0.0;  // radians
    double residual_X = 0.0;
    double residual_Y = 0.0;
    std::vector<double> residual_history;  // X residual of every pass
    // Residual of a pass: the largest correction of the correspondence
    // t(zeta) that the pass asks for (before relaxation), in radians. Not
    // finite when the pass gave no finite circle.
    ConvergenceRecord convergence;

    bool converged() const { return convergence.converged(); }

    double beta_deg() const { return degrees(beta); }
    // airfoil, m, iterations, A, B, K, beta_rad, beta_deg, residual_X,
    // residual_Y, residual_history and, with arrays, zeta, x, y, I, J, X, Y.
    Json to_dict(bool with_arrays = false) const;
};

struct MappingOptions {
    int m = 90;                  // half the number of grid points
    int iterations = 4;          // passes at most; values below 1 count as 1
    // The passes stop once one asks for a correction of the correspondence
    // of at most this (radians); 0 runs every pass.
    double tolerance = 0.0;
    double k0 = 0.5;             // handed to every contour evaluation
    bool use_quadrature = false;  // the quadrature formula instead of the exact series
    double relax = 1.0;          // relaxation of the correspondence update
    std::string fit = "paper";   // circle fit: "paper" or "fourier"
    // Called before each pass with the number of passes done; it may raise
    // CalculationCancelled, which the run lets pass.
    std::function<void(int)> before_pass = {};
};

// Maps the contour onto a circle by successive approximation, starting
// from the correspondence t(zeta) = zeta. Every pass is judged by the
// correction it asks for, also the last one; a pass whose circle is not
// finite ends the run as diverged. InvalidValue for m < 1 and for an
// unknown fit; more than one pass needs m >= 2 (with m = 1 the single pass
// is not judged and stays not converged).
MappingResult solve_airfoil(const SectionContour& airfoil, const MappingOptions& options = {});

// "fourier": the mean and the e^{i zeta} component of X + iY; "paper":
// 2A = max X + min X, 2K = max X - min X, 2B = max Y + min Y. In both beta
// is the phase of sample 0 about the centre. InvalidValue for another fit
// or no samples.
Circle fit_circle(const Samples& X, const Samples& Y, const std::string& fit = "paper");

// ---------------------------------------------------------------------------
// Surface velocity, lift and zero-lift formulas

// Gamma = 2 pi K V sin(alpha - beta).
double circulation(double alpha, double K, double beta, double V = 1.0);
// C_a = (4 pi K / c) sin(alpha - beta).
double lift_coefficient(double alpha, double K, double beta, double chord = 1.0);
// v/V = -(K sin(zeta - alpha + beta) + K sin(alpha - beta)) / |dz/dzeta|,
// positive in the direction of increasing zeta.
double velocity_ratio(double zeta, double alpha, double K, double beta, double dzdzeta);

// -v/V = f cos(alpha - beta) + g sin(alpha - beta) = h cos alpha + k sin alpha.
struct Fghk {
    double f = 0.0;
    double g = 0.0;
    double h = 0.0;
    double k = 0.0;
};
Fghk fghk(double zeta, double K, double beta, double dzdzeta);

// dy/dzeta0 at the leading edge, sqrt(r k0), and at the trailing edge, 0.
double le_slope(double r, double k0 = 0.5);
double te_slope();

// Moriya's formula tan beta = -X'(0)/Y'(0) on the first approximation, and
// its reduced form -I'(0)/k0.
struct MoriyaResult {
    double X0p0 = 0.0;
    double Y0p0 = 0.0;
    double I0p0 = 0.0;
    double tan_beta = 0.0;
    double beta_rad = 0.0;
    double beta_deg = 0.0;
    double tan_beta_reduced = 0.0;
    double beta_reduced_deg = 0.0;

    Json to_json() const;
};
MoriyaResult tan_beta_moriya(const Airfoil& airfoil, int m = 90, double k0 = 0.5);

// tan beta = -(1/pi) integral_0^pi eta(zeta') / sin^2(zeta'/2) dzeta' by the
// midpoint rule with n intervals, eta the camber line at xi = cos^2(zeta'/2).
double thin_airfoil_tan_beta(const Airfoil& airfoil, int n = 20000);
double thin_airfoil_beta(const Airfoil& airfoil, int n = 20000);

// ---------------------------------------------------------------------------
// The paper's checks

extern const std::map<int, double> PRINTED_LAMBDA;
extern const std::map<int, double> PRINTED_LAMBDA_PI_OVER_M;
extern const std::map<int, double> THEODORSEN_A;

// The p.228 table recomputed for the given m against the printed values and
// Theodorsen's a_n, with the test of note (6) on a_7. InvalidValue when the
// table has no row 7 (m <= 7).
Json check_p228_table(int m = 10);
// The large root of dz/deta = sinh eta - eps (cosh eta + cosh 2 eta) = 0,
// 0 < eps < 0.5.
double morris_eta0(double eps);
Json morris_contradiction(double eps = 0.05, double a = 1.0, double V = 1.0);
// The whole chain on a Joukowski section, with each circle fit, against the
// exact circle.
Json joukowski_check(const Joukowski& jk = JOUKOWSKI_TEST, int m = 90, int iterations = 6);
// The first step of the method on samples of the ellipse x = k0 cos zeta,
// y = l0 sin zeta against its closed form.
Json elliptic_exact_check(double k0 = 0.5, double l0 = 0.1, int m = 60);
// Every check with fixed parameters, as one map.
Json verify();

// ---------------------------------------------------------------------------
// The paper results report

// The bibliographic record of the paper.
const Json& paper();

// The NACA 4412 example, its zero-lift angles, lift, surface velocity,
// edge slopes and the verification, as one map.
Json compute_all(int m = 90, int iterations = 12, bool with_arrays = true);
// compute_all() written to `path` as an indented UTF-8 JSON document (by
// atomic replace) and summarised on `out`. A failure writes and prints
// nothing.
Json main(const std::string& path = "moriguchi1938_results.json");
Json main(const std::string& path, std::ostream& out);

// ---------------------------------------------------------------------------
// Engine-internal operations, open to the adapter and the tests

namespace detail {

// The angle congruent to d in (-pi, pi].
double wrap(double d);
// The sequence made continuous along its order (steps read in (-pi, pi]).
Samples unwrap(const Samples& seq);
// The new correspondence t(zeta) on `grid` from the pairs (zp_r, t_r): the
// offset t - zeta' is interpolated, each result in [0, 2pi).
Samples reparameterize(const Samples& zp, const Samples& t, const Samples& grid);
// Four-point Lagrange interpolation of a 2pi-periodic function on
// non-uniform ascending nodes (at least three).
Samples interp_periodic(const Samples& xs, const Samples& ys, const Samples& grid);
// The zero-thickness section with the parabolic camber line 4h xi(1 - xi).
Airfoil parabolic_camber(double h);
// |dz/dzeta| at the samples of a mapping result (exact zeros become 1e-12).
Samples contour_derivative(const MappingResult& res);

}  // namespace detail

}  // namespace halvane::moriguchi
