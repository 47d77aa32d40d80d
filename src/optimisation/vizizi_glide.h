// The longest glide from a given height: the reference glider of the
// thesis's appendix B, a vertical-plane point-mass glide model with wind,
// wind gradient and vertical air motion, quasi-steady speed-to-fly theory,
// the glide case as an optimal-control problem, its collocation solve with
// restarts, a re-integration for verification and the summary record.
//
// Units are the thesis's engineering units (weight in kgf, density in
// kgf·s²/m⁴); the formulas only need weight and density in one force unit.
// State y = [V, γ, x, h] (m/s, rad up positive, m, m); control [C_L].
#pragma once

#include <Eigen/Core>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "optimisation/vizizi_nlp.h"

namespace halvane::vizizi {

// ---- Reference glider (appendix B) --------------------------------------------------------

inline constexpr double RHO = 0.125;
inline constexpr double G = 9.8;
inline constexpr double WEIGHT = 350.0;
inline constexpr double MASS = WEIGHT / G;
inline constexpr double SPAN = 15.0;
inline constexpr double WING_AREA = 14.1;
inline constexpr double MAC = 0.937;
inline constexpr double ASPECT_RATIO = 16.0;
inline constexpr double OSWALD_E = 0.9;
inline constexpr double PI_PAPER = 3.14;
inline constexpr double LD_BEST = 35.0;
inline constexpr double LD_MIN_SINK = 33.0;
inline constexpr double V_BEST_GLIDE_KMH = 85.0;
inline constexpr double V_MIN_SINK_KMH = 72.0;
inline constexpr double SINK_BEST_GLIDE = 0.67;
inline constexpr double SINK_MIN = 0.64;
inline constexpr double K_EXACT = 1.0 / (PI_PAPER * OSWALD_E * ASPECT_RATIO);
inline constexpr double K_PAPER = 0.0221;
inline constexpr double CD0_EXACT = 3.0 / (16.0 * K_PAPER * LD_MIN_SINK * LD_MIN_SINK);
inline constexpr double CD0_PAPER = 0.00779;
inline constexpr double CL_MAX = 1.4;
inline constexpr double ROLL_MAX_DEG = 90.0;
inline constexpr double V0_TTT = 20.0;
inline const double GAMMA0_TTT = -std::atan(1.0 / LD_MIN_SINK);
inline constexpr double CL0_TTT_PAPER = 0.99;
inline constexpr double CL_MIN = 0.05;
// The largest airspeed of the glide case's programme (m/s): its bound on the speed state.
inline constexpr double MAX_AIRSPEED = 80.0;

// (B.4)/(B.12): C_D = C_D0 + K C_L².
double drag_coefficient(double cl, double cd0 = CD0_PAPER, double k = K_PAPER);
double lift(double cl, double v, double rho = RHO, double s = WING_AREA);
// (B.16).
double cl0_thermal(double v0 = V0_TTT, double gamma0 = GAMMA0_TTT);
// The appendix-B figures recomputed beside the thesis's values.
std::vector<std::pair<std::string, std::pair<double, double>>> report();

// ---- Glide model -----------------------------------------------------------------------------

struct GlideModel {
    double wind_x = 0.0;      // at the ground, + tailwind
    double wind_shear = 0.0;  // dWx/dh
    double h_shear_top = std::numeric_limits<double>::infinity();
    double updraft = 0.0;     // + rising air
    double rho = RHO;
    double s = WING_AREA;
    double weight = WEIGHT;
    double g = G;
    double cd0 = CD0_PAPER;
    double k = K_PAPER;

    double mass() const { return weight / g; }
    double wind(double h) const;
    double shear(double h) const;
    // ẏ for rows of states and controls; t is ignored.
    Array operator()(const Column& t, const Array& y, const Array& u) const;
    Eigen::Array4d derivative(const Eigen::Array4d& y, double cl) const;
    double energy_height(const Eigen::Array4d& y) const { return y[3] + y[0] * y[0] / (2.0 * g); }
};

// ---- Speed-to-fly theory -------------------------------------------------------------------

struct Aircraft {
    double weight = WEIGHT;
    double rho = RHO;
    double s = WING_AREA;
    double cd0 = CD0_PAPER;
    double k = K_PAPER;
};

double glide_speed(double cl, const Aircraft& a = {});
double sink_rate(double cl, const Aircraft& a = {});
double ground_glide_ratio(double cl, double wind_x = 0.0, double updraft = 0.0, const Aircraft& a = {});
double stall_speed(double cl_max = CL_MAX, const Aircraft& a = {});

struct AnalyticGlide {
    double C_L, V, sink, glide_ratio, range, gamma_deg, duration;
};
AnalyticGlide analytic_range(double h0 = 10.0, double wind_x = 0.0, double updraft = 0.0, double cl_min = CL_MIN,
                             double cl_max = CL_MAX, const Aircraft& a = {});

// ---- Glide case ------------------------------------------------------------------------------

struct GlideCase {
    std::string name;
    double h0 = 10.0;
    std::optional<double> V0;
    std::optional<double> gamma0_deg;  // air-path angle; absent: the steady glide's at the reference C_L
    // "same", "free", a number, or a text holding one.
    std::variant<std::string, double> Vf = std::string("same");
    // The final path angle held at the start's (a landing on the glide line); free otherwise,
    // where every optimum ends in a dive that turns the last of the height into speed.
    bool hold_gamma_f = false;
    double wind_x = 0.0;
    double wind_shear = 0.0;
    double updraft = 0.0;
    double cl_min = CL_MIN;
    double cl_max = CL_MAX;
    double wing_area = WING_AREA;
    double weight = WEIGHT;
    double rho = RHO;
    double g = G;
    double cd0 = CD0_PAPER;
    double k = K_PAPER;
    std::optional<double> h_max;
    double v_min_factor = 0.95;
    std::string note;

    GlideModel model;
    AnalyticGlide ref{};

    // Builds the model and the reference and fills V0 and gamma0_deg.
    // Refuses a field that is not a finite number (a height, weight, density,
    // area, g, C_L,max, V0, h_max or end speed Vf that is not positive; a drag
    // figure or C_L,min below zero; C_L,min above C_L,max), rising air at
    // or above the reference sink rate, and a start the programme's bounds
    // leave no path from: V0 (given, or the trimmed glide's speed at the
    // reference's C_L, which also fills gamma0_deg) or a given end speed above
    // MAX_AIRSPEED, or h0 above a given h_max.
    void finish();
    // V0 for "same", NaN for "free", else the speed Vf gives; InvalidValue for
    // a text that holds no number and for a speed that is not a positive number.
    double terminal_speed() const;
    double v_stall() const;
    Aircraft aircraft() const { return {weight, rho, wing_area, cd0, k}; }
    // The problem; the returned record refers to this case's model.
    OCP to_ocp() const;
};

// A case from its fields, finished.
GlideCase make_case(GlideCase fields);

// ---- Solution driver ---------------------------------------------------------------------------

Vector initial_guess(const Transcription& tr, const GlideCase& c);

struct GlideSolve {
    std::optional<TranscriptionResult> best;
    std::unique_ptr<OCP> ocp;  // the transcription refers to it
    std::unique_ptr<Transcription> tr;
};
// Whether an attempt whose largest defect is `defect` replaces the kept one's `kept`:
// strictly smaller, and any number beats a NaN (which compares false either way).
bool smaller_defect(double defect, double kept);
// The largest first-order optimality residual (optimisation::first_order_residual) at which an
// attempt the minimiser ended short of settling, at a feasible point, counts as converged: the
// paper model's bound. At the optima whose C_L lies on its bound at every node (the reference
// glider with C_D0 0.2 to 3 on 8 to 60 segments) the residual is 1e-14 or less.
inline constexpr double GLIDE_FIRST_ORDER_TOLERANCE = 1e-5;
// An attempt that SLSQP ended without settling (TranscriptionResult::stopped_short) judged apart
// from it. Where the optimum's C_L lies on its bound at every node (a polar whose best C_L is past
// C_L,max: from C_D0 0.05 on the reference glider's), more constraints are active there than there
// are unknowns, and SLSQP gives up at the optimum itself, even when started from it, or circles it
// until the iteration limit. A feasible point (the last violation within the record's tolerance)
// that meets the first-order conditions within GLIDE_FIRST_ORDER_TOLERANCE is converged; any other
// stays as the minimiser left it. `stop` is asked during the first-order check; true ends it
// unjudged, `res.stopped` set.
void judge_short_stop(TranscriptionResult& res, const Transcription& tr, const std::function<bool()>& stop = {});
// stop, asked once per solver iteration and during judge_short_stop, ends the solve with `best`
// the iterate it stopped at, `stopped` set: before the first accepted step the initial guess,
// iteration 0; a stop at the start of a restart marks the attempt before it. progress is told the
// iterations of the current attempt and their limit after each iteration.
GlideSolve solve(const GlideCase& c, int n_seg = 30, const std::string& kind = "dcnlp", bool modified = true,
                 int restarts = 4, int maxiter = 800, double tol_defect = 1e-8,
                 const std::function<bool()>& stop = {},
                 const std::function<void(int iteration, int limit)>& progress = {});

// The most steps the re-integration of `verify` takes. A glide of the programme's bounds takes some
// ten thousand (about fifteen per phugoid period); a glider of a few grams on a wing of square
// metres glides at millimetres a second through millions of periods, and its re-integration
// would keep the worker, and a stop asked of it, waiting for hours.
inline constexpr long VERIFY_STEP_LIMIT = 1000000;

struct Verification {
    double x = 0, h = 0, V = 0, gamma_deg = 0, h_max = 0, h_min = 0;
    bool ok = false;
};
// The path flown from y0 (absent: the case's start) with the C_L history cl(t); `ok` false when the
// integrator gave up or VERIFY_STEP_LIMIT steps did not reach the end of t.
Verification verify(const Column& t, const Column& cl, const GlideCase& c,
                    const std::optional<Eigen::Array4d>& y0 = std::nullopt);

struct GlideSummary {
    std::string name;
    Column t;
    double tf = 0;
    Column V, gamma_deg, x, h, CL;
    double range = 0, glide_ratio = 0, V_mean = 0, CL_mean = 0, CL_min = 0, CL_max = 0, V_end = 0, gamma_end_deg = 0;
    double energy_height_0 = 0, energy_height_f = 0, h_top = 0, max_defect = 0;
    bool success = false;
    AnalyticGlide ref{};
    Verification verify;
};
GlideSummary summarize(const TranscriptionResult& res, const Transcription& tr, const GlideCase& c);
// Why the optimum is not a path the glider flies, or nothing. Its C_L history
// re-integrated through the equations of motion (the summary's `verify`) must
// end where the path ends and sink no lower than it, within `tolerance` of the
// range (the height it ends above or below the drawn end counts as the distance
// along the drawn path's last slope): on segments too coarse for the phugoid the
// programme's optimum can zig-zag from node to node in a way the equations do
// not fly, though every defect vanishes.
std::optional<std::string> unflown_path(const GlideSummary& s, int n_seg, double tolerance = 0.01);

// ---- Reference integration and examples ------------------------------------------------------

struct SteadyGlide {
    double C_L, range, tf, V0, V_end, glide_ratio;
};
// The glide held at `cl` (absent: the reference's C_L) from its trim to the ground. Refuses a C_L
// that is not a positive number or lies above the case's C_L,max, and a glide that never lands.
SteadyGlide steady_glide(const GlideCase& c, std::optional<double> cl = std::nullopt);
std::vector<GlideCase> examples(double h0 = 10.0);

}  // namespace halvane::vizizi
