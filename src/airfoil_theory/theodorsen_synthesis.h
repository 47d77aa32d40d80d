// The inverse process (creation of families of wing sections): eps(phi) is
// prescribed on the circle of radius R = a e^psi0, psi follows from eq. (14),
// psi = psi0 - C[eps], and the contour from eq. (6). No iteration is made.
//
// Also the exact reference sections with closed-form maps: flat plate,
// elliptic cylinder, circular arc and Joukowski sections.
#pragma once

#include <complex>
#include <functional>
#include <numbers>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "airfoil_theory/theodorsen_section.h"

namespace halvane::theodorsen {

// One term A sin(k phi - delta) of eps (psi then gains A cos(k phi - delta)).
struct Harmonic {
    int k = 1;
    double amplitude = 0.0;
    double phase = 0.0;  // radians
};

// eps given at the n grid points 2*pi*j/n (a count other than n is an
// InvalidValue) or as a function called once with the whole grid. eps is
// stored mean-free. The foremost point of the contour lies at x = 0.
WingSection airfoil_from_epsilon(const Samples& epsilon, double psi0 = 0.1, double a = 1.0,
                                 int n = 512);
WingSection airfoil_from_epsilon_function(const std::function<Samples(const Samples&)>& epsilon,
                                          double psi0 = 0.1, double a = 1.0, int n = 512);
template <class F>
    requires(std::is_invocable_v<const F&, const Samples&> &&
             !std::is_base_of_v<Eigen::EigenBase<std::decay_t<F>>, std::decay_t<F>>)
WingSection airfoil_from_epsilon(const F& epsilon, double psi0 = 0.1, double a = 1.0, int n = 512) {
    return airfoil_from_epsilon_function(
        [&epsilon](const Samples& phi) { return Samples(epsilon(phi)); }, psi0, a, n);
}

// eps = sum of A_k sin(k phi - delta_k).
WingSection airfoil_from_harmonics(const std::vector<Harmonic>& harmonics, double psi0 = 0.1,
                                   double a = 1.0, int n = 512);

// A section with a centre of pressure fixed at every angle of attack: finds by
// bisection the amplitude A2 of the second harmonic (phase delta2) for which
// beta = gamma. The range must bracket a sign change of beta - gamma
// (InvalidValue otherwise).
struct ConstantCpOptions {
    double A1 = 0.1;
    double delta1 = std::numbers::pi / 3.0;
    double delta2 = std::numbers::pi / 2.0;
    double psi0 = 0.1;
    double a = 1.0;
    int n = 1024;
    std::pair<double, double> a2_range{0.0, 0.3};
    double tol = 1e-10;
};
std::pair<double, WingSection> tune_constant_cp(const ConstantCpOptions& options = {});

// A report-frame contour in the user frame: x = x0 - Re zeta, y = Im zeta with
// x0 the largest Re zeta; a is passed through. Given to solve_airfoil as its a
// and x0, these restore the report frame exactly.
struct FramedContour {
    Samples x;
    Samples y;
    double a = 0.0;
    double x0 = 0.0;
};
FramedContour to_user_frame(const ComplexSamples& zeta, double a);

// Contour generators, sampled at theta_j = 2*pi*j/n in the report frame.
FramedContour flat_plate(double a = 1.0, int n = 241);
FramedContour ellipse(double a = 1.0, double psi = 0.1, int n = 241);
FramedContour circular_arc(double a = 1.0, double s = 0.05, int n = 241);
// Centre i s + d e^(i atan2(s, a)) of the Joukowski circle: s sets the
// camber, d the thickness.
std::complex<double> joukowsky_center(double a = 1.0, double s = 0.1, double d = 0.1);
// The Joukowski section of the circle through z = -a about m (by default
// joukowsky_center(a, s, d)); Re m <= 0 is an InvalidValue.
FramedContour joukowsky(double a = 1.0, double s = 0.1, double d = 0.1, int n = 401,
                        std::optional<std::complex<double>> m = std::nullopt);
// psi_bar(theta) = ln(r/a), r the distance from the origin to the Joukowski
// circle along the ray at theta.
Samples joukowsky_psi_bar(const Samples& theta, double a, std::complex<double> m);
// The exact psi(phi) and eps(phi) of eqs. (63) and (64).
struct PsiEpsilon {
    Samples psi;
    Samples epsilon;
};
PsiEpsilon joukowsky_exact_psi_epsilon(const Samples& phi, double a, std::complex<double> m);

}  // namespace halvane::theodorsen
