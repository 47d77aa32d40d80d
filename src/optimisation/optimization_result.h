#pragma once

// The one result record of the glide-path optimisations (gradient restoration on the glider,
// the paper model and direct collocation on the modelled aircraft). The core is always filled;
// each method adds its own extras. Built once by its producer and then only read (shared as
// std::shared_ptr<const OptimizationResult>). Units SI, gamma in rad.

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

}  // namespace halvane::optimisation
