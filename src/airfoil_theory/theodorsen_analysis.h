// The Theodorsen-Garrick theory as one of the catalogue's built-in airfoil
// theories: maps the airfoil once (retrying with the other axis choice when
// the map is not one-valued) and evaluates lift, moment and, on request, the
// surface pressure at every angle of the sweep. Inviscid and incompressible:
// CD = CDp = 0 and no transition. A section whose chord line is tilted
// against the x axis is mapped turned onto it (the angles stay measured from
// the x axis); "CM" is the moment about the quarter chord of that chord line,
// nose-up positive.
//
// Settings (JSON object): "alpha_start", "alpha_end", "alpha_step" (degrees,
// required); "resolution" (grid points, 512), "max_iter" (60), "axis"
// ("report"), "tolerance" (1e-10), "want_cp" (true).
#pragma once

#include <filesystem>
#include <string>

#include "airfoil/theory_result.h"

namespace halvane::theodorsen_analysis {

// The shared run records, also reachable under this namespace.
using halvane::TheodorsenConfig;
using halvane::TheoryPoint;
using halvane::TheoryResult;

inline constexpr const char* SOLVER_NAME = "Theodorsen-Garrick";
inline constexpr const char* SOLVER_VERSION = "NACA TR-452";

// The program's folder (links resolved); the engine is looked for there.
std::filesystem::path base_dir();
std::filesystem::path engine_dir();
// Text of the engine's location, "<program folder>/theodorsen".
std::string engine_file();

// Explanation put at the head of the warnings when the map is not
// one-valued with either axis choice; {value:.2f} stands for max dε/dφ.
extern const char* const INVALID_MAPPING_NOTE;
std::string invalid_mapping_note(double max_deps_dphi);

// The largest distance of the points (rows x, y) from the closed polygon
// through the loop's rows (its last row joined to its first); NaN when a
// point is not finite, 0 without points.
double largest_distance_from_loop(const Eigen::MatrixX2d& points, const Eigen::MatrixX2d& loop);

class TheodorsenEngine : public TheoryEngine {
public:
    std::string solver_name() const override { return SOLVER_NAME; }
    std::string solver_version() const override { return SOLVER_VERSION; }
    std::string engine_file() const override;
    // The engine is part of the program.
    bool available() const override;
    // Progress (i, total, text) before each angle and (total, total, text) at
    // the end; the cancel test is polled before each iteration of the map (a
    // run cancelled there has no points and no log) and before each angle
    // (a run cancelled there returns the points made so far); both have
    // result.aborted set. The
    // returned config has the axis that produced the section in use.
    TheoryRun run_airfoil(const std::string& name, const Eigen::MatrixX2d& coordinates,
                          const Json& settings, const ProgressFn& progress = {},
                          const CancelFn& is_cancelled = {}) const override;
};

}  // namespace halvane::theodorsen_analysis
