// Imai's theory of arbitrary airfoils as one of the catalogue's built-in
// theories: the contour is normalised and split into its surfaces, an open
// trailing edge closed, the mapping fixed once by successive approximation,
// and lift, moment and (on request) the surface pressure evaluated at every
// angle of the sweep. Inviscid and incompressible: CD = CDp = 0, no
// transition.
//
// Settings (JSON object; a missing key takes its default; numbers may be
// number text): "alpha_start" (-4), "alpha_end" (14), "alpha_step" (1),
// "resolution" (512, held to 128..4096: the mapping grid N), "max_iter"
// (120, at least 5), "n_harmonics" (40, held to 4..N div 2 - 1), "tolerance"
// (1e-10), "relax" (0.3, held to 0.05..1), "want_cp" (true).
//
// "CM" is the moment about the quarter chord of the chord line (from the
// leading edge to the trailing edge, theory_adapter::quarter_chord),
// nose-up positive, as every theory stores it; the method's own CmF (about the aerodynamic centre F,
// nose-down positive) is kept in the point's extra values. Points are marked
// not converged when the coefficients are not finite, or when the mapping
// missed its tolerance and reproduces the contour worse than 0.01 chord;
// and a point whose lift misses that of the panel solution of the contour by
// more than LIFT_CHECK_CL of it (of 1 when that is more) as well, with a line
// in the log. A section of no thickness (a plate or a bent mean line traced
// twice), which has no panel solution, is mapped all the same and its points
// held against thin-airfoil theory of its mean line
// (theory_adapter::withhold_points_off_the_thin_airfoil_lift) instead.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "airfoil/theory_result.h"
#include "airfoil_theory/theory_adapter.h"

namespace halvane::imai_analysis {

inline constexpr const char* SOLVER_NAME = "Imai-1942";
// The share of the panel lift a point may miss (theory_adapter::lift_agrees_with_panels).
inline constexpr double LIFT_CHECK_CL = 0.015;
inline constexpr const char* SOLVER_VERSION = "任意翼型の理論 / imai_airfoil 1.0";

// "<program folder>/imai_airfoil": the engine is part of the program.
std::string engine_file();
// Always true.
bool available();

// The settings of one run; the first ten fields are what the store files.
struct ImaiConfig {
    double reynolds = 0.0;
    double mach = 0.0;
    double ncrit = 0.0;
    double xtr_top = 1.0;
    double xtr_bot = 1.0;
    int iter_limit = 120;
    double start = -4.0;
    double end = 14.0;
    double step = 1.0;
    int n_panel = 512;
    std::string airfoil_label;
    int n_harmonics = 40;
    double tolerance = 1e-10;
    double relax = 0.3;
    bool want_cp = true;

    // start, start + s, ... towards end (s = |step|), end included within
    // 1e-08 of a step; only start when step is 0 or start equals end to a
    // relative 1e-09.
    std::vector<double> sweep_values() const;
};

// The record of a settings map, clamped.
ImaiConfig config_from_settings(const std::string& name, const Json& settings);
// What the stored-run test of a batch compares beyond the ten conditions:
// the clamped n_harmonics, tolerance, relax and want_cp.
Json settings_fingerprint(const Json& settings);

// The refusal of contours with fewer than five finite rows.
inline constexpr theory_adapter::FiniteRowRule FINITE_ROWS{5, "有効な翼型座標が不足しています"};
// Largest |x - 0| and |dx/dtheta| at the leading edge's image (end conditions
// (2.12) and (2.13)) with which a mapping that missed its tolerance still
// gives its points.
inline constexpr double END_CONDITION_LIMIT = 1e-3;
// Largest shape reproduction error [chords] with which such a mapping still
// gives its points: at 1 % of the chord a 12 % section's nose is off by
// enough to miss its suction peak by a tenth while the lift holds.
inline constexpr double USABLE_SHAPE_ERROR = 1e-3;

struct ImaiRun {
    ImaiConfig config;
    TheoryResult result;
    std::string engine_file;
};

// One run over the sweep. Progress (0, iter_limit + 2) before the mapping,
// (k, iter_limit + 2) before each approximation k > 0 of the mapping (it
// may settle before the last), (k, n) before each of the n angles and
// (n, n) at the end; the cancel test is asked before each approximation and
// after the mapping (a run cancelled there has no points and no log) and
// before each angle (the points made so far and the full log).
ImaiRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
            const ProgressFn& progress = {}, const CancelFn& is_cancelled = {});

using ImaiEngine = AdapterEngine<SOLVER_NAME, SOLVER_VERSION, engine_file, available, run>;

}  // namespace halvane::imai_analysis
