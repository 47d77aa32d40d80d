// Moriguchi's method of 1938 as one of the catalogue's built-in airfoil
// theories: turns the catalogue coordinates into a section contour, maps it
// onto a circle once and evaluates lift, circulation and, on request, the
// surface pressure at every angle of the sweep. Inviscid and
// incompressible: CD = CDp = 0, no moment and no transition.
//
// Settings (JSON object; a missing key takes its default): "half_points"
// (90, held to 10..720; the grid has twice as many points), "alpha_start"
// (-4), "alpha_end" (14), "alpha_step" (1), "iterations" (the most passes,
// DEFAULT_PASSES, held to 1..MAX_PASSES),
// "use_quadrature" (true: the quadrature formula of the paper, false: the
// exact conjugate series), "relax" (1.0, held to 0.05..1; not a number gives
// 0.05), "want_cp" (true). Numbers may also be given as number text.
//
// A listing that crosses itself is refused
// (theory_adapter::refuse_crossing_outline). An open trailing edge is closed
// before the mapping (each surface sheared in proportion to x/c onto the mean
// trailing-edge ordinate, noted in the log). The passes stop once one asks
// for a correction of the correspondence of at most PASS_TOLERANCE. A mapping
// that reaches the pass count first, whose circle or residuals are not
// finite, whose residual grew over the passes, or whose correspondence
// doubles back gives points marked as not converged, and the log says so with
// the pass count, the last correction and the tolerance. A point of a settled
// mapping whose lift fails the panel check
// (theory_adapter::lift_agrees_with_panels, on the smooth contour of the
// surfaces the mapping reads) is marked as not converged as well, and the log
// counts such points and asks for a finer grid. A section of no thickness
// has no panel solution: its points are held against thin-airfoil theory of
// its mean line instead (theory_adapter::withhold_points_off_the_thin_airfoil_lift).
#pragma once

#include <Eigen/Core>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/theory_result.h"
#include "airfoil_theory/moriguchi1938.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/cubic_spline.h"

namespace halvane::moriguchi_analysis {

inline constexpr const char* SOLVER_NAME = "Moriguchi-1938";
// "二次元ポテンシャル論 / " followed by the engine's version label
// (moriguchi::ENGINE_VERSION).
inline constexpr const char* SOLVER_VERSION = "二次元ポテンシャル論 / moriguchi1938 1.0";

// The largest correction of the correspondence t(zeta), in radians, that a
// settled mapping may still ask for. A pass takes about half of the
// correction left on a smooth cusped section, but only a twenty-fifth once
// the slow part near a corner of the contour (an 18 degree trailing edge)
// is all that is left; the correspondence then lies within about 2.5e-5 of
// where the passes settle, and the lift within 0.02 % of its settled value.
inline constexpr double PASS_TOLERANCE = 1e-6;
// The most passes when the settings give none, and the most they may give.
// A cusped Joukowski section settles in about 15 passes, NACA 4412 and a
// 20 % section with an 18 degree trailing edge in about 65, and the
// catalogue's coordinate files in 60 to about 500 (one in eight of them
// tried: most in 60 to 200, a supercritical section in 499).
inline constexpr int DEFAULT_PASSES = 1000;
inline constexpr int MAX_PASSES = 5000;

// The program's folder (links resolved); the engine is part of the program.
std::filesystem::path base_dir();
std::filesystem::path engine_dir();
// Text of the engine's location, "<program folder>/moriguchi1938".
std::string engine_file();
// Always true: the engine is built into the program.
bool available();

// The settings of one run; the first ten fields are what the store files.
struct MoriguchiConfig {
    double reynolds = 0.0;
    double mach = 0.0;
    double ncrit = 0.0;
    double xtr_top = 1.0;
    double xtr_bot = 1.0;
    int iter_limit = DEFAULT_PASSES;  // successive-mapping passes at most
    double start = -4.0;
    double end = 14.0;
    double step = 1.0;
    int n_panel = 180;  // mapping-grid points, 2m
    std::string airfoil_label;
    bool use_quadrature = true;
    double relax = 1.0;
    bool want_cp = true;

    // start, start + s, ... towards end (s = |step|), end included within
    // 1e-08 of a step; only start when step is 0 or start equals end to a
    // relative 1e-09.
    std::vector<double> sweep_values() const;
};

// A section contour from catalogue coordinates: each surface as rows
// (x/c, y/c) with x/c strictly increasing from the leading edge, read at
// the station xi = (1 + cos t)/2 of the chord (upper surface for
// sin t >= 0) on one natural cubic spline over the chord length of the
// points, from the trailing edge along the upper surface round the nose and
// back along the lower, and scaled to the chord -k0 .. +k0 from the
// spline's own nose. Straight lines between the points would give the
// contour a corner at every point, where the map's derivative vanishes; the
// passes then no longer settle but carry the lift away by per cent.
class CoordinateAirfoil : public moriguchi::SectionContour {
public:
    // InvalidValue with the catalogue's messages for unusable coordinates.
    CoordinateAirfoil(std::string name, const Eigen::MatrixXd& coordinates);

    std::string name() const override { return name_; }
    const Eigen::MatrixX2d& upper() const { return upper_; }
    const Eigen::MatrixX2d& lower() const { return lower_; }
    moriguchi::ContourPoint contour(double t, double k0 = 0.5) const override;

    // Shears each surface by (x/c)/(its last x/c) * (its trailing-edge
    // ordinate - the mean of both), so that the contour closes at t = 0.
    // Returns the gap (upper minus lower ordinate) that was closed.
    double close_trailing_edge();

private:
    // One natural cubic spline over the chord length of the points, from
    // the trailing edge along the first surface round the nose and back
    // along the second; `nose` is the chord length at its least abscissa.
    struct Loop {
        Loop() = default;
        Loop(const Eigen::MatrixX2d& first, const Eigen::MatrixX2d& second);
        // The ordinate of the first surface at abscissa x.
        double ordinate(double x) const;

        NaturalCubicSpline spline;
        double nose = 0.0;
        double nose_x = 0.0;
    };
    // The loops of the surfaces as they stand.
    void fit_loop();

    std::string name_;
    Eigen::MatrixX2d upper_;
    Eigen::MatrixX2d lower_;
    Loop upper_loop_, lower_loop_;
    double te_x_ = 1.0;
};

// The refusal of contours without finite rows (the rest of the checks are
// theory_adapter::normalised_surfaces's).
inline constexpr theory_adapter::FiniteRowRule FINITE_ROWS{1, "有限な翼型座標がありません"};

// The settings record of a settings map.
MoriguchiConfig config_from_settings(const std::string& name, const Json& settings);

// What one run hands back.
struct MoriguchiRun {
    MoriguchiConfig config;
    TheoryResult result;
    std::string engine_file;
};

// One run over the sweep. Progress (0, iterations + 1) before the mapping,
// (k, iterations + 1) before each pass k > 0 (the passes may settle before
// the last), (i, N) before each of the N angles and (N, N) at the end; the
// cancel test is polled before each pass and after the mapping (a run
// cancelled there has no points and no log) and before each angle (the
// points made so far and the full log). Both results are marked aborted.
MoriguchiRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
                 const ProgressFn& progress = {}, const CancelFn& is_cancelled = {});

using MoriguchiEngine = AdapterEngine<SOLVER_NAME, SOLVER_VERSION, engine_file, available, run>;

}  // namespace halvane::moriguchi_analysis
