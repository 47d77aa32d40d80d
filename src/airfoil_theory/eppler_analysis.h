// The Eppler program as one of the catalogue's built-in airfoil theories:
// cleans, normalises and resamples the catalogue outline, solves the panel
// method once, then computes the sweep in blocks of 14 angles (velocity
// distribution with lift and moment and, when asked, the boundary layer at
// one Reynolds number) and hands back one point per angle with the run log.
//
// Settings (JSON object; a missing key takes its default): "reynolds"
// (1e6), "mach" (0), "mu" (4), "xtr_top", "xtr_bot" (1), "alpha_start" (-4),
// "alpha_end" (14), "alpha_step" (1), "n_panel" (81, held to 31..220),
// "want_cp", "want_bl" (true). Numbers may also be given as number text.
//
// Point values: "alpha", "CL", "CD", "CM" (about the quarter chord of the
// chord line from the leading edge to the trailing edge of the outline,
// nose-up positive), and with a boundary-layer result
// "Top_Xtr" / "Bot_Xtr", the x/c of each surface's transition point (1.0
// when the layer stays laminar to the trailing edge), measured along the
// chord of the outline from its foremost point to its rearmost (a smooth
// nose through sparse rows may reach ahead of the row of least x); the
// forced positions xtr_top / xtr_bot are taken in the same x/c. "CDp"
// stays empty: the method gives no pressure drag of its own. A point whose
// boundary-layer march gave up on some panel, or with more than a quarter
// of a surface separated (ReynoldsResult::separated_widely; the drag of
// Squire and Young does not hold there), is stored as not converged; so is
// every point of a run whose panel solution has a lift slope below the
// flat plate's 2 pi per radian (a section too thin for the spacing of its
// points), and a point where the Mach correction was impossible at some contour point (the local
// speed too high for it). An angle whose local
// speed goes past the limit of the compressible pressure relation has no
// result: its point keeps the angle, the other values empty, and is not
// converged; the other angles of the run keep theirs. A point whose
// incompressible lift misses the panel check (LIFT_CHECK_CL) is not
// converged either, and the log says how many were withheld.
#pragma once

#include <Eigen/Core>
#include <filesystem>
#include <string>
#include <vector>

#include "airfoil/theory_result.h"

namespace halvane::eppler_analysis {

inline constexpr const char* SOLVER_NAME = "Eppler-PROFIL";
inline constexpr const char* SOLVER_VERSION = "1.1 / Halvane-Eppler 1.0.0";

// The program's folder; the engine is part of the program.
std::filesystem::path base_dir();
std::filesystem::path engine_dir();
// Text of the engine's location, "<program folder>/eppler_api".
std::string engine_file();
// Always true: the engine is built into the program.
bool available();

// The run settings of one Eppler run.
struct EpplerConfig {
    double reynolds = 1000000.0;
    double mach = 0.0;
    double ncrit = 4.0;    // the transition mode MU, as the store records it
    double xtr_top = 1.0;  // forced transition x/c (1.0: not forced)
    double xtr_bot = 1.0;
    int iter_limit = 1;
    double start = -4.0;  // degrees from the chord line
    double end = 14.0;
    double step = 1.0;
    int n_panel = 81;  // outline points handed to the engine
    std::string airfoil_label;
    int mu = 4;  // 1, 2: transition at xtr_top / xtr_bot; 3 and more: criterion
    bool want_cp = true;
    bool want_bl = true;

    // start, start + s, ... towards end (s = |step|), never past end by more
    // than 1e-08 of a step; only start when step is 0 or start equals end to
    // a relative 1e-09.
    std::vector<double> sweep_values() const;
};

// The outline handed to the engine: non-finite and repeated rows dropped,
// normalised to chord 1 with the leading edge (the row of smallest x) at
// x = 0, turned to run trailing edge -> upper surface -> leading edge ->
// lower surface -> trailing edge, and resampled to n_points (held to
// 31..220) rows on a natural cubic spline through the rows. The points close
// in on both edges of each surface; the first and last rows are kept, an odd
// count keeps the leading-edge row as its middle row, and a mirror-symmetric
// input gives a mirror-symmetric outline at any count. InvalidValue for too
// few rows, no chord, or a leading edge among the first or last two rows.
Eigen::MatrixX2d prepare_coordinates(const Eigen::MatrixXd& coordinates, int n_points);

// Every angle of a run is held against the panel solution (qspec_panel) of
// the smooth contour through the input rows and not shown when its
// incompressible lift misses by more than LIFT_CHECK_CL of the panel lift (of
// a lift of 1 when the panel lift is smaller). With 81 points the method
// misses by more on 123 of the 2174 catalogue files at some angle of -4, 0,
// 4, 8 and 12 degrees, 397 of their 10870 points. On 372 of them XFOIL's lift
// misses the method's by more than 2.5 % as well (S9104, 0.4 % base: CL 3.35
// at 4 degrees against XFOIL's 3.10; the NASA SC(2)-06 and -07 series, 4 to
// 5 % too much; Eppler E 378 at 0 degrees, 0.35 against 0.57), with
// trailing-edge panels fine enough for XFOIL's lift to settle (400 panels at
// ten times the leading edge's density, within 0.5 % of 350); on 18 it does
// not (16 of them miss the panel lift by less than 3 %), and on 7 XFOIL's
// lift does not settle under refinement.
// A trailing-edge base joined by the method's gap panel moves the lift
// by 1.2 to 2.3 % at bases of 2 to 4 % of the chord and misses by 4 % to a
// half where a surface runs into the base at a slant or hooks down, or a tab
// ends a surface (S9104BTE, 3 % base: CL 1.24 against 2.74).
inline constexpr double LIFT_CHECK_CL = 0.025;

// A section whose last segment hooks sharply against its run (the FX
// 73-170, 75-141, 75-193, 76-MP-140, 76-MP-160, 80-080 and AH 81-K-144 W-F
// Klappe files turn by 28 to 48 degrees over the last 0.1 % of the chord) is
// held against the panel solution all the same. Its lift depends on the
// direction in which the flow leaves the hook; the panel solution's
// trailing-edge panels are shorter than the hook, and XFOIL's lift comes to
// within 1.5 % of it (0.006 near zero lift) once its trailing-edge panels
// are as well, 1 to 16 % higher than with its default spacing (FX 80-080 at
// 4 degrees 0.868 with 300 panels, 0.975 with 400 at ten times the leading
// edge's density; the panel solution 0.978). The method's outline points do
// not resolve the hook (0.876): such points are withheld. Loops that
// close_on_a_surface are not held against it (the surface tables leave out
// their closing segment).

// What one run hands back.
struct EpplerRun {
    EpplerConfig config;  // n_panel replaced by the prepared point count
    TheoryResult result;
    std::string engine_file;
};

// The settings record of a settings map, with its checks (InvalidValue with
// the catalogue's messages).
EpplerConfig config_from_settings(const std::string& name, const Json& settings);

// One Eppler run over the sweep (see the top of the file). Progress steps 0,
// 2..N+1 and N+2 out of N+2 for N angles; the cancel test is polled before
// each block and each angle, and a cancelled run returns the points made so
// far with result.aborted set.
EpplerRun run(const std::string& name, const Eigen::MatrixXd& coordinates, const Json& settings,
              const ProgressFn& progress = {}, const CancelFn& is_cancelled = {});

using EpplerEngine = AdapterEngine<SOLVER_NAME, SOLVER_VERSION, engine_file, available, run>;

}  // namespace halvane::eppler_analysis
