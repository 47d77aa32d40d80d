#pragma once

// The one result record of the glide-path optimisations (gradient restoration on the glider,
// the paper model and direct collocation on the modelled aircraft). The core is always filled;
// each method adds its own extras. Built once by its producer and then only read (shared as
// std::shared_ptr<const OptimizationResult>). Units SI, gamma in rad.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/convergence.h"
#include "optimisation/glider.h"
#include "optimisation/vizizi_glide.h"

namespace halvane::optimisation {

// Extras of the paper model.
struct PaperExtras {
    std::string paper;  // the short citation
    double v_opt = 0.0, initial_speed = 0.0;
    bool ground_effect = false;
    std::optional<double> paper_range, paper_error;  // absent where the paper's table has no entry
};

struct OptimizationResult {
    // ---- core --------------------------------------------------------------------------------
    std::string method;  // "SCGRA2", "SCGRA3", "DCNLP"
    std::vector<double> t, x, h, V, gamma, CL;  // N + 1 nodes
    double tf = 0.0, range = 0.0;
    // The solver's end state. A result that did not converge is a path, not a range: a window
    // shows the record's message in place of the range.
    ConvergenceRecord convergence;
    bool converged() const { return convergence.converged(); }
    // The user's stop ended the run: the path is its last accepted iterate (after `iterations`),
    // not converged, its constraint error the record's last residual against its tolerance.
    bool stopped = false;
    int iterations = 0;
    // Where the path touches the ground and climbs away again (m downrange), if it does.
    std::optional<double> ground_touch_x;
    double ld_max = 0.0, cl_star = 0.0, h0 = 0.0;

    // ---- gradient restoration -------------------------------------------------------------------
    std::vector<double> CD, LD;
    std::optional<scgra::PhysicalPath> guess;  // the initial guess in SI units

    // ---- paper model and direct collocation -----------------------------------------------------
    std::optional<double> max_defect, aspect_ratio;
    std::optional<std::string> aircraft_label;
    std::optional<PaperExtras> paper;

    // ---- direct collocation ---------------------------------------------------------------------
    std::optional<vizizi::GlideSummary> summary;  // name, gamma_deg, means, energy heights, verify…
    std::optional<vizizi::AnalyticGlide> reference_glide;  // the quasi-steady speed-to-fly optimum
    std::optional<double> wing_area;

    // By name, for consumers that know only names: the arrays "t", "x", "h", "V", "gamma", "CL",
    // "CD", "LD" (a missing one is empty) and the texts "method", "aircraft_label".
    const std::vector<double>& array(std::string_view name) const;
    std::optional<std::string> text(std::string_view name) const;
};

// The first node at which the path is on the ground (at most 1 cm up) and from which it climbs
// again (by 10 cm or more): a touch-and-go mid-flight, not a glide that ends on the ground.
std::optional<double> mid_flight_ground_touch(const std::vector<double>& x, const std::vector<double>& h);

// The record of a collocation solve judged again by a caller's own tolerance on the largest
// defect: the same per-iteration defects and divergence, the caller's tolerance, and the solver's
// verdict kept as a second condition only when `solver_verdict` is set.
ConvergenceRecord rejudged(const ConvergenceRecord& solve, double tolerance, bool solver_verdict);

// How far a point z of a collocation's programme is from meeting the first-order optimality
// conditions, measured apart from the minimiser: the largest component of the objective's
// gradient less the gradients of the equality constraints, of the inequalities within 1e-6 of
// their limit and of the bounds within 1e-6 (scaled) of theirs, times multipliers that fit it
// best, relative to the gradient's largest component. The multipliers of inequalities and bounds
// must be ≥ 0 (non-negative least squares; the point could move off a constraint that would need a
// negative one), so a point pressed against a bound from the wrong side is not stationary, while
// at a corner where more constraints are active than there are variables any set of multipliers
// that balances the gradient counts, whichever a least-squares fit would pick. Variables
// are scaled as the minimiser sees them (by their bound width, else by their magnitude, at least
// 1). The derivatives are one-sided differences taken forward and backward with the minimiser's
// steps, and the larger of the two residuals is returned, so that a point on a kink of the
// problem is not taken for a stationary one. NaN when a value there is not finite. `stop` is asked
// before each variable's differences and each step of the multipliers' fit (a check on a fine grid
// takes seconds); true ends the check with Cancelled.
double first_order_residual(const vizizi::Transcription& transcription, const vizizi::Vector& z,
                            const std::function<bool()>& stop = {});

}  // namespace halvane::optimisation
