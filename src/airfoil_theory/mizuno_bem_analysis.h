// Mizuno's boundary-element method as one of the catalogue's built-in
// theories: the contour is closed at an open trailing edge, resampled once
// into n equal elements (4..49; the engine takes at most 50 nodes) starting
// at the trailing edge, and solved at every angle of the sweep for lift,
// circulation and node vortex strengths. Inviscid and incompressible: CD = 0;
// no moment, pressure, transition or Reynolds number. A point whose lift
// misses that of the panel solution of the closed contour by more than
// LIFT_CHECK_CL of it is marked not converged, with a line in the log.
//
// Settings (JSON object): "alpha_start", "alpha_end", "alpha_step" (degrees,
// required), "n_elements" (40, truncated and held to 4..49).
//
// The lift coefficient refers to the chord of the input contour (its largest
// extent), not to the node set, whose extent changes with the resampling.
#pragma once

#include <Eigen/Core>
#include <complex>
#include <string>
#include <vector>

#include "airfoil/theory_result.h"
#include "airfoil_theory/theory_adapter.h"

namespace halvane::mizuno_bem_analysis {

inline constexpr const char* SOLVER_NAME = "Mizuno-BEM";
inline constexpr const char* SOLVER_VERSION = "SNG_B";

// "<program folder>/mizuno_bem": the engine is part of the program.
std::string engine_file();
bool available();

// n + 1 nodes at equal arc length along the polygon of the points, closed
// (node n equals node 0 exactly), from the first point in the given order.
// InvalidValue "翼型座標が不足しています" for fewer than 4 points,
// "翼型輪郭長が0です" for a polygon of no length.
std::vector<std::complex<double>> closed_resample(const Eigen::MatrixXd& coordinates, int n_elements = 40);

// The most the two ends of a loop may lie apart along the chord, in chords,
// before an open trailing edge is closed (a loop that closes_on_a_surface
// excepted); a run refuses a loop beyond it. The catalogue's files stay
// within a third of it but for one whose trailing-edge points are missing.
inline constexpr double MAX_TE_STAGGER = 0.01;

// The share of the panel lift (of 1 when that is more) a point may miss
// before it is not shown (theory_adapter::lift_agrees_with_panels): at the
// default 40 elements the method misses the exact lift of cambered Joukowski
// sections by up to 0.03 of it.
inline constexpr double LIFT_CHECK_CL = 0.04;
inline constexpr theory_adapter::FiniteRowRule FINITE_ROWS{4, "翼型座標が不足しています"};

struct MizunoRun {
    TheodorsenConfig config;
    TheoryResult result;
    std::string engine_file;
};

// One run over the sweep: progress (i, n) before each angle and (n, n) at the
// end; the cancel test before each angle (the points made so far, marked
// aborted). A section of no thickness is refused by its cause
// (theory_adapter::refuse_section_of_no_thickness).
MizunoRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
              const ProgressFn& progress = {}, const CancelFn& is_cancelled = {});

using MizunoBemEngine = AdapterEngine<SOLVER_NAME, SOLVER_VERSION, engine_file, available, run>;

}  // namespace halvane::mizuno_bem_analysis
