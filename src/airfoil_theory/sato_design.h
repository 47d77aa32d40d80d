// The Sato exact inverse design as the inverse-design page uses it: design
// inputs typed as text (angle/value pairs, Table 1 of the paper), the
// target-velocity iteration with blind points, the designed contour in Selig
// order with its measures, and `run_design`, which picks the engine by
// version key ("jp": trailing edge at z = 1, Japanese numbering; "eng":
// z = 0, numbering of the 1966 paper) and returns one result record.
#pragma once

#include <array>
#include <complex>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/convergence.h"
#include "airfoil_theory/satou_eng.h"
#include "airfoil_theory/satou_jp.h"

namespace halvane::sato_design {

using satou::AngleOfAttack;
using satou::Array;

// (step, total, text); an exception thrown by it ends the run unchanged.
using Progress = std::function<void(int, int, const std::string&)>;

// ------------------------------------------------------------ constants

// Equation numbers of one version, in the order the page lists them.
struct Equations {
    const char* q;
    const char* cp;
    const char* closure;
    const char* m;
    const char* cl;
    const char* cm0;
    const char* ideal;
    const char* cli;
    const char* joukowski;
    const char* correction;
    const char* procedure;
};

inline constexpr const char* SOLVER_VERSION = "厳密二次元ポテンシャル翼型設計 / Halvane-Sato 1.0";

// The version's label, solver name, equation numbers and trailing edge; a key
// other than "jp" and "eng" is an InvalidValue.
const char* label(std::string_view version);
const char* solver_name(std::string_view version);
const Equations& equations(std::string_view version);
std::complex<double> trailing_edge(std::string_view version);
// Both engines are built in.
bool available(std::string_view version = "jp");
// Where the version's engine is said to lie (a fixed text).
std::string engine_file(std::string_view version);

// g(theta) of Table 1 of the paper: entry k at 3k degrees.
extern const std::array<double, 120> TABLE1_G;

// ---------------------------------------------------------- input tables

struct Pairs {
    std::vector<double> angles;  // degrees, as written
    std::vector<double> values;
};

// Lines of pairs "angle value" (blanks or ASCII commas between numbers,
// several pairs a line, "#" starts a comment). A line with one token is
// refused ("「θ 値」の2列で書いてください: '<line>'"), a token that is no
// number too, and so is a table of fewer than 8 pairs or with a value that
// is not finite.
Pairs parse_pairs(std::string_view text);
// The table interpolated linearly with period 360 degrees onto angles in
// radians (angles reduced into [0, 360) first).
Array to_theta_grid(const std::vector<double>& angles_deg, const std::vector<double>& values,
                    const Array& theta_grid);
Array table1_g(const Array& theta_grid);

// ------------------------------------------------- velocity design iteration

// Points where q_alpha vanishes whatever g is: the stagnation points
// (|2 cos(theta/2 - alpha)| below 1e-6 of its largest value) and, when
// tau/pi > 1e-9, the trailing edge (|2 sin(theta/2)| < 1e-6).
std::vector<bool> blind_points(const Array& theta, const AngleOfAttack& alpha, double tau_over_pi);
std::vector<bool> blind_points(const satou::GridFactors& factors, double tau_over_pi);
// The masked entries filled by periodic linear interpolation of ln(values)
// from the others; unchanged when nothing or everything is masked.
Array smooth_blind(const Array& values, const Array& theta, const std::vector<bool>& bad);

struct VelocityDesignOptions {
    double tau_init = 0.15;
    double max_iter = 300;  // truncated; at least one pass runs
    double tol = 1e-06;
    double relax = 1.5;
    Progress progress;
};

// The closure takes the mean and the sin(theta) harmonic of ln g into A and
// B, so no correction of g changes a factor speed_level + speed_tilt sin(theta)
// of the designed speed against the target; it is what the fill of g at the
// blind points leaves (1 + 7e-5 - 1.5e-5 sin(theta) at N = 60 for a Joukowski
// section, vanishing as the grid is refined). A design whose speeds have the
// target's shape is still not converged when that factor lies farther than
// this from 1 somewhere on the circle.
inline constexpr double SPEED_LEVEL_LIMIT = 1e-3;

struct VelocityDesign {
    ConvergenceRecord convergence;
    // The least-squares factor over the points that are not blind, in the
    // last pass; NaN when the target gives no fit there.
    double speed_level = 0.0;
    double speed_tilt = 0.0;
};

// Designs g(theta) from the target speed on the aerofoil's grid and stores
// it through finalize (coefficients recomputed for the final g). Each pass
// measures the largest relative speed residual with that factor divided
// out, against the tolerance (a NaN residual diverges); a design that meets
// it with the factor off by more than SPEED_LEVEL_LIMIT is not converged.
// A design whose closure constants are not finite or whose tau/pi >= 1, or
// whose contour is not finite, is refused with a message naming the
// residual; the aerofoil is then unchanged.
VelocityDesign design_from_velocity(satou_jp::SatouAerofoilJP& aero, const Array& q_target,
                                    const AngleOfAttack& alpha, const VelocityDesignOptions& options = {});
VelocityDesign design_from_velocity(satou_eng::SatouAerofoil& aero, const Array& q_target,
                                    const AngleOfAttack& alpha, const VelocityDesignOptions& options = {});

// ------------------------------------------------------- designed contour

struct SeligContour {
    Array X;  // leading edge 0, trailing edge 1
    Array Y;
    double chord = 0.0;       // in the theory plane
    double alpha0_deg = 0.0;  // chord line against the zero-lift axis
    Array theta_contour;      // theta of each point, radians
    // Distance between the nose ends of the two surface integrations, in
    // chords; the leading edge is their midpoint.
    double nose_gap = 0.0;
};

// A design whose surfaces end farther apart than this at the nose (in
// chords) says so in its notes, its grid being too coarse for the section;
// one whose target-speed iteration did not converge says that instead.
inline constexpr double NOSE_GAP_NOTE = 1e-3;

// Trailing edge, upper surface (the one of higher mean ordinate), leading
// edge (the point farthest from the trailing edge), lower surface,
// trailing edge: 2N + 1 points, normalised on the chord line. The point at
// theta = pi is the midpoint of the nose ends of both surfaces.
SeligContour selig_contour(const satou::SatouSolution& solution, const Array& theta_half,
                           std::complex<double> trailing);
// Values on the full grid carried onto angles by periodic linear
// interpolation.
Array on_contour(const Array& theta_full, const Array& values, const Array& theta_contour);
// Largest thickness of a normalised Selig contour in percent of the chord:
// both surfaces (split at the leading edge, the point of least x)
// interpolated at common stations. NaN without a finite point.
double thickness_percent(const Array& x, const Array& y);

// ------------------------------------------------------------ the adapter

// The grid sizes N the design accepts (Δθ = 180/N°); the window offers the same range.
inline constexpr int SATO_GRID_MIN = 8;
inline constexpr int SATO_GRID_MAX = 360;

struct SatoDesignSettings {
    std::string version = "jp";
    double n_grid = 60;  // truncated toward zero, held to SATO_GRID_MIN..SATO_GRID_MAX (logged)
    std::string source = "joukowski";  // "joukowski", "table", anything else: target velocity
    double c = 0.95;
    double beta_deg = 3.0;
    std::string g_text;
    std::string q_text;
    bool input_is_cp = false;
    double alpha_deg = 6.0;
    std::optional<double> alpha_lower_deg;
    double tau_init = 0.15;
    double max_iter = 300;
    double tol = 1e-06;
    double relax = 1.5;
    double alpha_start = -4.0;
    double alpha_end = 12.0;
    double alpha_step = 1.0;
};

struct PolarEntry {
    double alpha = 0.0;  // degrees from the chord line
    double CL = 0.0;
    double CL_thin = 0.0;
    double Cm0 = 0.0;
};

struct SatoDesignResult {
    std::string version;
    std::string label;
    Array x, y;  // Selig order, leading edge (0, 0), trailing edge (1, 0)
    Array theta;  // theta_full
    Array g;
    Array q_design;
    Array cp_design;
    Array theta_contour;
    Array q_contour;
    Array cp_contour;
    std::optional<Array> q_target_contour;
    std::optional<Array> cp_target_contour;
    double A = 0.0;
    double B = 0.0;
    double tau_over_pi = 0.0;
    double m = 0.0;
    double chord = 0.0;
    double alpha0_deg = 0.0;
    double theta_star_deg = 0.0;
    double alpha_i_deg = 0.0;
    double CL_i = 0.0;
    double Cm0 = 0.0;
    double CL_slope = 0.0;
    double thickness_percent = 0.0;
    double design_alpha_deg = 0.0;
    double design_alpha_geom_deg = 0.0;
    std::optional<double> design_alpha_lower_deg;
    std::optional<Array> q_target;
    std::vector<PolarEntry> polar;
    Equations equations{};
    std::vector<std::string> notes;
    std::string engine_file;
    // The iteration of a design from a target speed; absent for the other
    // sources, which need none. A design that did not converge is the nearest
    // the iteration came, and its notes say so.
    std::optional<ConvergenceRecord> convergence;
    // The common level of the designed speed against the target (see
    // VelocityDesign), with the iteration.
    std::optional<double> speed_level;
};

SatoDesignResult run_design(const SatoDesignSettings& settings, const Progress& progress = {});

}  // namespace halvane::sato_design
