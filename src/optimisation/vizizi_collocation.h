// Interpolation and defect formulas of the collocation transcription, for
// every sub-interval [t_i, t_i+1] of width dt at once: the Hermite–Simpson
// rule of the DCNLP method, Simpson's rule and the fourth- and fifth-degree
// Gauss–Lobatto rules, and the linear control interpolation between nodes.
//
// States are arrays of shape (segments, state components); dt is one width
// per segment (a column broadcast along each row). f is always dx/dt in
// physical time; inside a segment the formulas are polynomials in
// τ = (t − t_i)/dt.
//
// The thesis prints (C.22) with the sign of its dt term reversed and (C.19)
// with the fourth-degree rule's matrix; the corrected forms are the default,
// the printed (C.22) stays selectable and the printed (C.19) on record.
#pragma once

#include <Eigen/Core>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvane::vizizi {

using Array = Eigen::ArrayXXd;  // (segments, components)
using Column = Eigen::ArrayXd;  // one value per segment

inline const double SQRT5 = std::sqrt(5.0);
inline const double SQRT21 = std::sqrt(21.0);
// Module-wide default of `printed` in dcnlp_center_state.
inline std::atomic<bool> USE_PRINTED_C22{false};
// (C.19) as printed.
Eigen::Matrix4d C19_PRINTED();

// (C.22): x_c = ½(x_i + x_i+1) ± ⅛·dt·(f_i − f_i+1), + corrected, − printed.
Array dcnlp_center_state(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_ip1,
                         const Column& dt, std::optional<bool> printed = std::nullopt);
// Corrected (C.19): [x1, τ-slope1, x2, τ-slope2] → cubic coefficients.
Eigen::Matrix4d hermite_cubic_coefficients();
// The corrected and printed formulas against a random cubic.
std::vector<std::pair<std::string, double>> hermite_center_sign_check(unsigned long long seed = 0);
// (C.27).
Array dcnlp_center_deriv(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_ip1,
                         const Column& dt);
Array dcnlp_defect(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_ip1, const Array& f_c,
                   const Column& dt);
Array simpson_defect(const Array& x_i, const Array& x_ip1, const Array& f_i, const Array& f_c, const Array& f_ip1,
                     const Column& dt);

std::pair<Array, Array> gl4_interior_states(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_ip1, const Column& dt);
std::pair<Array, Array> gl4_interior_derivs(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_ip1, const Column& dt);
std::pair<Array, Array> gl4_defects(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                    const Array& f_1, const Array& f_2, const Array& f_ip1, const Column& dt);
std::pair<Array, Array> gl5_interior_states(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_c, const Array& f_ip1, const Column& dt);
std::pair<Array, Array> gl5_interior_derivs(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                            const Array& f_c, const Array& f_ip1, const Column& dt);
std::pair<Array, Array> gl5_defects(const Array& x_i, const Array& x_c, const Array& x_ip1, const Array& f_i,
                                    const Array& f_1, const Array& f_c, const Array& f_3, const Array& f_ip1,
                                    const Column& dt);

Array control_simpson(const Array& u_i, const Array& u_ip1);
std::pair<Array, Array> control_gl4(const Array& u_i, const Array& u_ip1);
std::tuple<Array, Array, Array> control_gl5(const Array& u_i, const Array& u_ip1);

// The control interpolators by rule name ("simpson", "gl4", "gl5"), each
// giving the controls at the rule's collocation points in time order.
using ControlInterpolator = std::function<std::vector<Array>(const Array&, const Array&)>;
const std::map<std::string, ControlInterpolator>& CONTROL_INTERPOLATORS();

}  // namespace halvane::vizizi
