// The direct process: maps a given airfoil contour onto a near-circle by the
// Joukowski map of eq. (5) and then onto a circle by the successive conjugate
// approximations of eqs. (19)-(21), solving eq. (13) for eps(phi).
//
// Doubtful results (a contour that does not wind around the slit, a map that
// is not one-to-one) are reported as warning texts through the `warn`
// callback of the options and the solve goes on; without a callback they are
// dropped. Nothing is shared between solves.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "airfoil_theory/theodorsen_section.h"

namespace halvane::theodorsen {

// Receives each warning text of a solve, in the order issued.
using WarningFn = std::function<void(const std::string&)>;

struct PsiBarOptions {
    double a = 1.0;                      // Joukowski constant
    std::optional<double> chord;         // none: x extent of the mapped contour
    double x0 = 0.0;                     // stored for the way back to the user frame
    double y0 = 0.0;                     // the same
    int n = 512;                         // points of the circle grid
    int max_iter = 60;
    double tol = 1e-12;                  // on max |eps_new - eps|
    std::optional<int> n_harmonics = DEFAULT_PSI_HARMONICS;  // truncation of psi
    WarningFn warn;
    // Called before each iteration of the map with the number done; it may
    // raise CalculationCancelled, which the solve lets pass.
    std::function<void(int)> before_iteration = {};
};

struct SolveOptions {
    int n = 512;                         // points of the circle grid
    std::optional<double> a;             // none: chosen by choose_axes
    std::optional<double> x0;            // none: chosen by choose_axes
    double y0 = 0.0;                     // user y of the segment of eq. (5)
    std::string axis = "report";         // mode of choose_axes
    std::optional<double> le_radius;     // none: estimated by choose_axes
    int max_iter = 60;
    double tol = 1e-12;
    std::optional<double> chord;         // none: x extent of the given contour
    std::string branch = "outer";        // root rule of the inverse of eq. (5)
    std::optional<int> n_harmonics = DEFAULT_PSI_HARMONICS;
    WarningFn warn;
    std::function<void(int)> before_iteration = {};  // as PsiBarOptions::before_iteration
};

// Maps the closed contour (x, y) of the user frame, in any point order (the
// winding test, the "continuous" branch and the side of the segment of eq.
// (5) a point on it is taken on read it in contour order). With the branch
// "outer", a point within a hundredth of its spacing of the segment takes
// the root on the side of its fluid (by the outward normal there), and the
// points clear across it on the side away from their fluid are counted in
// WingSection::points_across_the_segment, with a warning (none are then
// turned over). A first point repeated at the end is dropped. x and y of
// different lengths are an InvalidValue.
WingSection solve_airfoil(const Samples& x, const Samples& y, const SolveOptions& options = {});

// The direct process started from samples of psi_bar(theta) of the
// near-circle z' = a e^(psi_bar + i theta), in any order.
WingSection solve_from_psi_bar(const Samples& theta, const Samples& psi,
                               const PsiBarOptions& options = {});

// beta: eps at the point where theta(phi) = pi (the tail), by one secant step
// on the grid. Only the length of phi is used.
double solve_beta(const Samples& phi, const Samples& theta, const Samples& eps);

}  // namespace halvane::theodorsen
