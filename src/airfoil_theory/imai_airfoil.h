// Imai's theory of arbitrary airfoils (1942): the exterior of the unit circle
// (Z = e^(i theta)) is mapped onto the exterior of a normalised airfoil (chord
// 1, leading edge x = 0, trailing edge x = 1) by
//   z = 1/2 + (Z + 1/Z)/4 + (A(-1) + i B(-1)) Z + sum_{n=0..M} (A_n + i B_n) Z^(-n),
// a deviation from the flat plate. The trailing edge lies at theta = 0, the
// leading edge at theta = pi + delta, the upper surface first. Successive
// approximation (paper section 4) fixes the coefficients and delta; surface
// velocity, lift, zero-lift and ideal angles, aerodynamic centre and moment
// follow (section 5). A one-shot first approximation (sections 3 and 6) and
// NACA four-digit test sections complete the module.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/convergence.h"
#include "common/ordered_map.h"

namespace halvane::imai {

using Samples = Eigen::ArrayXd;
// Named results in a fixed order.
using ValueMap = OrderedMap<std::string, double>;
// Receives the lines a verbose solve writes.
using LineFn = std::function<void(const std::string&)>;

class ImaiAirfoil {
public:
    // The two surfaces (x and y of equal length each, in any order) are kept
    // sorted by ascending x; nothing is merged. M = N div 2 - 1 when
    // n_harmonics is absent. InvalidValue unless 1 <= M <= N div 2.
    ImaiAirfoil(const Samples& x_upper, const Samples& y_upper, const Samples& x_lower, const Samples& y_lower,
                int n_points = 512, std::optional<int> n_harmonics = std::nullopt);

    // a0, and a_n, b_n for n = 1..M (entry n - 1).
    struct Fourier {
        double a0 = 0.0;
        Samples a;
        Samples b;
    };
    // theta_j = 2 pi j/n (j < n) with x and y there.
    struct Shape {
        Samples theta, x, y;
    };
    Shape mapped_shape(int n_theta = 720) const;
    // Largest |y_map - airfoil(x_map)| over n_theta angles, in chords.
    double shape_error(int n_theta = 2001) const;

    // One approximation: the new coefficients and delta.
    struct Step {
        Samples A, B;
        double A_m1 = 0.0, B_m1 = 0.0, delta_new = 0.0;
    };
    // Repeats the approximation with under-relaxation until the largest
    // change falls below tol (strictly) or n_iter approximations have run.
    // The change is the largest the step proposes times relax. The
    // relaxation is relax while the change falls; one that grows over two
    // passes running halves it (not below 0.05, or relax when that is
    // smaller), and five falling passes double it back (not above relax).
    // The leading-edge angle's change, on a pass that reverses the last
    // one's, is relaxed by no more than 1/(1 - s), s the falling slope of
    // its proposal against its start over the last two passes (not below
    // 0.05, or relax when that is smaller).
    // A verbose solve writes one line per approximation to `print` (standard
    // output when none is given). `before_step`, when given, is called
    // before each approximation with the number done; it may raise
    // CalculationCancelled, which the solve lets pass.
    ImaiAirfoil& solve(int n_iter = 30, double tol = 1e-10, bool verbose = false, double relax = 1.0,
                       const LineFn& print = {}, const std::function<void(int)>& before_step = {});
    // "eq2.10", "eq2.11", "eq2.12", "eq2.13" for the coefficients held now.
    ValueMap constraint_residuals() const;

    // dx/dtheta and dy/dtheta of the mapped contour (eqs. 5.18, 5.19).
    std::pair<Samples, Samples> surface_derivatives(const Samples& theta) const;
    std::pair<double, double> surface_derivatives(double theta) const;
    // theta_k = 2 pi k/n_theta with x there and the speed ratio v/U (eq. 5.17;
    // 0 where the contour's derivative vanishes).
    struct Velocity {
        Samples theta, x, v_over_U;
    };
    Velocity surface_velocity(double alpha_deg, int n_theta = 720) const;
    // What the velocity needs that does not depend on the angle of attack:
    // theta_k = 2 pi k/n_theta with x, y and their derivatives there. A
    // sweep evaluates it once and velocity_ratio at every angle.
    struct SurfaceGrid {
        Samples theta, x, y, dxdt, dydt;
    };
    SurfaceGrid surface_grid(int n_theta) const;
    Samples velocity_ratio(const SurfaceGrid& grid, double alpha_deg) const;
    // "alpha_deg", "CL", "alpha0_deg", "alpha_ideal_deg", "xF", "yF", "CmF",
    // "b", "beta_deg", "delta_deg" (eqs. 5.9 to 5.16). CmF counts nose-down
    // positive, about F.
    ValueMap aerodynamic_coefficients(double alpha_deg) const;

    int N = 0;
    int M = 0;
    Samples A, B;
    double A_m1 = 0.0;
    double B_m1 = 0.0;
    double delta = 0.0;
    // The largest coefficient change of every successive approximation
    // against the tolerance of the last solve (NaN: diverged).
    ConvergenceRecord convergence;
    // The smallest relaxation of a whole pass the last solve stepped down to
    // (its relax when it never had to). The leading-edge angle's own bound on
    // a reversing pass is not counted: it may lie below this.
    double smallest_relax = 0.0;

    bool converged() const { return convergence.converged(); }
    const std::vector<double>& history() const { return convergence.residuals(); }

private:
    friend struct ImaiAirfoilTestAccess;
    // The one-shot approximation works on a fresh object's grid samples.
    friend ValueMap quick_first_approximation(const Samples&, const Samples&, const Samples&, const Samples&, int,
                                              std::optional<int>, double);

    // Surface ordinates at x, linear in the sorted tables, end values held
    // outside them.
    Samples _y_upper(const Samples& x) const;
    Samples _y_lower(const Samples& x) const;
    double _y_upper(double x) const;
    double _y_lower(double x) const;
    // The airfoil's height at x_theta[k] (one value per grid angle): upper
    // surface where theta_k <= pi + delta, lower beyond.
    Samples _sample_y(const Samples& x_theta, double split_delta = 0.0) const;
    // Fourier coefficients of N grid samples.
    Fourier _fourier(const Samples& y) const;
    // x(theta) (eq. 2.8) and y(theta) (eq. 2.9) at the given angles, or on
    // the grid when none are given.
    Samples _x_theta(const std::optional<Samples>& theta = std::nullopt) const;
    Samples _y_theta_mapped(const std::optional<Samples>& theta = std::nullopt) const;
    // One approximation from delta_prev; changes nothing.
    Step _step(double delta_prev) const;

    // The surface tables sorted by ascending x, and the grid angles.
    Samples _xu, _yu, _xl, _yl;
    Samples _theta;

    // The series z(theta) (or dz/dtheta) on the grid theta_j = 2 pi j/n, and
    // at any angles.
    Eigen::ArrayXcd series_on_grid(int n, bool derivative) const;
    Eigen::ArrayXcd series_at(const Samples& theta, bool derivative) const;
};

// The first approximation alone (eqs. 6.1 to 6.6) of a fresh object:
// "alpha_deg", "CL", "alpha0_deg", "alpha_ideal_deg",
// "alpha_ideal_deg_approx", "xF", "yF", "CmF".
ValueMap quick_first_approximation(const Samples& x_upper, const Samples& y_upper, const Samples& x_lower,
                                   const Samples& y_lower, int n_points = 512,
                                   std::optional<int> n_harmonics = std::nullopt, double alpha_deg = 0.0);

// The mean line y_c(x) of a four-digit code and its slope; InvalidValue when
// the first two characters are not digits.
std::pair<Samples, Samples> naca4_camber(const std::string& code, const Samples& x);
// Upper x, upper y, lower x, lower y of a four-digit code on n cosine-spaced
// stations from the leading edge to the trailing edge; closed_te closes the
// trailing edge exactly.
std::tuple<Samples, Samples, Samples, Samples> naca4_surfaces(const std::string& code = "0012", int n = 200,
                                                                  bool closed_te = true);

}  // namespace halvane::imai
