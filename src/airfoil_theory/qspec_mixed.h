// The mixed inverse design, namespace halvane::qspec_mixed: one stretch of a
// contour is moved along the outward node normals by
//   delta(t) = sin^2(pi t) * sum_k c_k cos(k pi t),  t from 0 to 1 over the stretch,
// and the coefficients c_k are found by Levenberg-Marquardt so that the panel
// speeds (qspec_panel::solve) on the chosen panels come nearest to a target.
// Every node outside the stretch keeps its exact coordinates. Also the speed
// editing tools on panel midpoints.
//
// Contours are those of qspec_panel::resample: unit chord, trailing edge ->
// upper surface -> leading edge -> lower surface -> trailing edge (a sharp
// trailing edge's point repeated or given once). Per-panel arrays (masks, target speeds) follow the order of the
// flow's q. Nothing here keeps state.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <optional>

#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/qspec_panel.h"
#include "common/convergence.h"

namespace halvane::qspec_mixed {

using qspec_panel::Contour;
using qspec_panel::Mask;
using qspec_panel::Normals;
using qspec_panel::PanelFlow;
using qspec_panel::Samples;

inline constexpr int DEFAULT_MODES = 10;
// Weight of the coefficient regularisation.
inline constexpr double DEFAULT_LAMBDA = 0.0002;
// Largest displacement, in chords, that goes unpenalised.
inline constexpr double MAX_SHIFT = 0.08;
// The target is met when every matched panel's speed is within this of it
// (a fraction of the free-stream speed).
inline constexpr double SPEED_TOLERANCE = 0.005;
// Weight of the margin's panels (those next to the movable nodes that the
// mask leaves out) against the matched ones. A speed raised over a stretch
// needs the speed beside it to fall, so the margin cannot keep its speeds
// while the matched panels move: held as firmly as the matched panels it
// would leave the target out of reach (a 3 % raise on NACA 2412 stalled
// 0.007 off it). This weak hold only chooses among the shapes that meet the
// target, so that the margin does not wander off either.
inline constexpr double MARGIN_WEIGHT = 0.1;

struct MixedReport {
    int iterations = 0;      // the pass in which the iteration stopped
    double cost = 0.0;       // final sum of squares of the residual
    // The largest |Q - Qspec| over the matched panels after each pass,
    // against SPEED_TOLERANCE: converged only when the target is met.
    ConvergenceRecord convergence;
    double seconds = 0.0;
    double max_miss = 0.0;   // largest |Q - Qspec| over the matched panels
    double rms_miss = 0.0;
    double requested = 0.0;  // largest |Qspec - Q0| over the matched panels
    double achieved = 0.0;   // largest |Q - Q0| over the matched panels
    double max_shift = 0.0;  // largest |delta| / chord
    int nodes = 0;           // node count of the movable span

    bool converged() const { return convergence.converged(); }
    // achieved / requested, 1.0 when requested <= 1e-12.
    double ratio() const;
};

// The panels on the chosen surfaces (the leading-edge panel counts with the
// lower one) whose midpoint x lies between x_from and x_to (either order,
// ends included) and that the flow marks reliable.
Mask panel_mask(const PanelFlow& flow, double x_from, double x_to, bool upper = true,
                bool lower = false);

// The movable nodes first .. last - 1 for the selected panels, widened at
// both ends by margin times the selected range and kept on the selection's
// surface (a selection ending beyond the leading-edge node counts as lower
// surface). No panel selected: InvalidValue "対象の区間が空です".
struct Span {
    Eigen::Index first = 0;
    Eigen::Index last = 0;
};
Span node_span(const PanelFlow& flow, const Mask& mask, double margin = 0.6);

// count x modes: column k is sin^2(pi t) cos(k pi t) on count equally spaced
// t from 0 to 1. count < 4: InvalidValue "区間が短すぎます"; modes < 1 too.
Eigen::MatrixXd shape_basis(int count, int modes = DEFAULT_MODES);

// Nodes first .. last - 1 moved along the normals by delta = basis * coeffs;
// the normals default to the contour's node normals.
struct Deformed {
    Samples x;
    Samples y;
    Samples delta;
};
Deformed deform(const Samples& x, const Samples& y, Eigen::Index first, Eigen::Index last,
                const Eigen::MatrixXd& basis, const Eigen::VectorXd& coeffs,
                const std::optional<Normals>& normals = std::nullopt);

struct MixedResult {
    Samples x;
    Samples y;
    PanelFlow flow;
    MixedReport report;
};

// The reshaped contour whose speeds on the masked panels come nearest to
// q_target. The panels next to the movable nodes that the mask leaves out
// (the margin of the span) are held to q_target too, with MARGIN_WEIGHT:
// without them the margin could take any shape. The cost never rises above
// that of the given contour, so the result is never farther from the target
// there than the start. The mask and q_target must have one entry per panel of the
// contour's flow (InvalidValue otherwise). The time budget (seconds) and
// `cancel` (true stops with CalculationCancelled) are tested when a pass
// begins. Errors of the panel solve reach the caller.
MixedResult solve(const Samples& x, const Samples& y, double alpha_deg, const Samples& q_target,
                  const Mask& mask, int modes = DEFAULT_MODES, double lam = DEFAULT_LAMBDA,
                  int max_iter = 30, double time_budget = 20.0, const std::function<bool()>& cancel = {});

// q + delta * exp(-t^2), t = (mid_x - center_x) / width: both surfaces move.
Samples drag_speed(const Samples& q, const Samples& mid_x, double center_x, double delta,
                   double width);

// The circular three-point smoothing and the coordinate-file writer are those
// of the full inverse.
using inverse_design::smooth_speed;
using inverse_design::write_dat;

}  // namespace halvane::qspec_mixed
