// Moriya's theories of arbitrary airfoils as one of the catalogue's built-in
// theories: the 1941 successive mapping (default), the 1938 Fourier first
// approximation and the 1937 vortex-sheet integral equation, over a sweep of
// angles. Inviscid and incompressible: CD = 0, no transition.
//
// Settings (JSON object; a missing key takes its default; numbers may be
// number text; integers are truncated toward zero, bounds applied as
// max(lo, min(hi, v)) so that a relaxation that is not a number becomes 1):
// "method" ("mapping1941", "fourier1938" or "prager1937"), "n_modes" (15,
// 4..200), "n_theta" (720, 4 n_modes..MAX_N_THETA), "alpha_start" (-4),
// "alpha_end" (14), "alpha_step" (1), "max_iter" (300, 1..2000), "relax"
// (0.7, 0.05..1), "tol" (1e-10), "chord_mode" ("x" or "farthest"),
// "contour_points" (120, 20..2000), "cp_points" (361, 16..4000), "want_cp"
// (true), "want_legacy_cp" (false).
//
// "CM" is the moment about the quarter chord, nose-up positive. A run whose
// pressure distributions show an isolated spike (cp_spike above
// MAX_CP_SPIKE; not a 1938 run on a section of no thickness,
// theory_adapter::has_no_thickness, whose leading-edge suction peak is the
// flow's own), whose mapping folds the contour back on itself, or whose
// 1941 successive mapping does not converge, yields no values: every point
// is marked not converged and the log says why. The 1941 passes and the
// 1938 series read the section through the contour the other mappings are
// drawn through (theory_adapter::mapping_contour); a 1941 point whose lift
// (1.5 %) or suction peak (20 %) is not that of the panel solution of the section's
// smooth contour is withheld in the same way, and so is a 1937 point whose
// lift misses that panel solution's by more than 2.5 % (0.025 below a lift
// of 1).
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "airfoil/theory_result.h"
#include "airfoil_theory/moriya_airfoil_all_methods.h"

namespace halvane::moriya_analysis {

using moriya_airfoil::Array;

inline constexpr const char* SOLVER_NAME = "Moriya-1941";
inline constexpr const char* SOLVER_VERSION = "任意翼型の一理論 / moriya_airfoil_all_methods 1.0";
// The largest spike measure a run may show.
inline constexpr double MAX_CP_SPIKE = 8.0;
// Upper bounds of the circle grid and of the number of angles of one run.
inline constexpr int MAX_N_THETA = 16384;
inline constexpr int MAX_ANGLES = 2001;

// "<program folder>/moriya_airfoil_all_methods": the engine is part of the
// program.
std::string engine_file();
// Always true.
bool available();

// The caption of a method key; InvalidValue "未知の計算法です: <key>" for any
// other key.
std::string method_caption(const std::string& method);
// The bibliographic line of a method's paper.
std::string method_citation(const std::string& method);
// The head of the log of a withheld run.
std::string invalid_mapping_note(double value, double limit = MAX_CP_SPIKE);

// The settings of one run; the first ten fields are what the store files.
struct MoriyaConfig {
    double reynolds = 0.0;
    double mach = 0.0;
    double ncrit = 0.0;
    double xtr_top = 1.0;
    double xtr_bot = 1.0;
    int iter_limit = 300;
    double start = -4.0;
    double end = 14.0;
    double step = 1.0;
    int n_panel = 720;  // n_theta; the 1937 method files contour_points
    std::string airfoil_label;
    std::string method = "mapping1941";
    int n_modes = 15;
    double relax = 0.7;
    double tol = 1e-10;
    std::string chord_mode = "x";
    int contour_points = 120;
    int cp_points = 361;
    bool want_cp = true;
    bool want_legacy_cp = false;

    // start, start + s, ... towards end (s = |step|), end included within
    // 1e-08 of a step; only start when step is 0 or start equals end to a
    // relative 1e-09. InvalidValue for a bound that is not finite and for
    // more than MAX_ANGLES angles.
    std::vector<double> sweep_values() const;
};

// The record of a settings map, read in the documented order and clamped
// (n_panel as the run files it for its method). The method key is not
// checked here. InvalidValue for a value that cannot be converted and for
// n_theta above MAX_N_THETA.
MoriyaConfig config_from_settings(const std::string& name, const Json& settings);

// A clean contour: rows with a non-finite value dropped, then rows within
// 1e-12 of their predecessor; with close_trailing_edge a loop listed from a
// point along a surface is first turned to start at its trailing edge
// (trailing_edge_first), and an open trailing edge is closed by shearing each
// surface onto the mean trailing-edge point (the two end rows then
// coincide: ends that closure leaves apart along the chord meet at their
// midpoint, and a surface's rows left behind it farther than the ends lay
// apart are dropped). gap = |y first - y last| before closing, 0 without closing.
// InvalidValue "翼型座標が不足しています（8点以上必要です）" for fewer than 8
// rows, "重複点を除くと座標が不足します" when fewer remain.
struct CleanContour {
    Array x;
    Array y;
    double gap = 0.0;
};
CleanContour clean_contour(const Eigen::MatrixXd& coordinates, bool close_trailing_edge = false);

// 1 - (|numerator| / metric)^2 where the metric is finite and above floor
// times the median of the finite metric values (at least 1e-12); NaN
// elsewhere.
Array masked_cp(const Array& numerator, const Array& metric, double floor = 0.01);
// The largest |Cp| over the 99th percentile of the finite |Cp| (at least
// 1e-9); 0 for fewer than 20 finite values.
double cp_spike(const Array& cp);
// The thinning step max(1, count div max(wanted, 8)).
int stride(int count, int wanted);

// The pressure of a solved 1941 mapping on its grid, masked as masked_cp.
Array mapping_pressure(const moriya_airfoil::MoriyaResult& result, double alpha_deg);
// The 1938 first-approximation pressure at the given circle angles, masked.
Array fourier_pressure(const moriya_airfoil::Fourier1938Result& result, double alpha_deg, const Array& theta);

// Lift, pressure drag and moment (about the point moment_x of the chord
// behind the leading edge, nose-up positive) of a pressure distribution on a
// closed contour, either direction of travel. InvalidValue "翼弦長が0です"
// for a contour without x extent.
struct PressureForce {
    double cl = 0.0;
    double cdp = 0.0;
    double cm = 0.0;
};
PressureForce pressure_force(const Eigen::MatrixX2d& points, const Array& cp, double alpha_deg,
                             double moment_x = 0.25);
// The same per the chord of a section whose leading edge is at xmin, for
// points that stop short of its edges.
PressureForce pressure_force(const Eigen::MatrixX2d& points, const Array& cp, double alpha_deg, double moment_x,
                             double xmin, double chord);

struct MoriyaRun {
    MoriyaConfig config;
    TheoryResult result;
    std::string engine_file;
};

// One run over the sweep. Progress of the mapping methods: (0, n + 1), the
// 1941 iteration reports (i, max_iter), (k, n + 1) for k = 1..n, (n, n);
// of the 1937 method (k, n) for k = 0..n-1, then (n, n). The cancel test is
// asked with each 1941 iteration report (a run cancelled there has no points
// and no log) and before each angle (a cancelled run keeps its points and
// full log).
MoriyaRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
              const ProgressFn& progress = {}, const CancelFn& is_cancelled = {});

using MoriyaEngine = AdapterEngine<SOLVER_NAME, SOLVER_VERSION, engine_file, available, run>;

}  // namespace halvane::moriya_analysis
