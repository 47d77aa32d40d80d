#pragma once

// The glider of a 1996 study of maximum-range glides from 20 m with and without ground effect:
// a 300 kg point mass in SI units, solved by direct collocation (Hermite–Simpson, free final
// time) with the study's terminal ranges of speed and path angle, and compared with the ranges
// the study published. State [V, γ, x, h] (m/s, rad climbing positive, m, m), control [C_L].

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "optimisation/optimization_result.h"
#include "optimisation/vizizi_nlp.h"

namespace halvane::scgra3 {

inline constexpr double RHO = 1.225;    // kg/m³
inline constexpr double G = 9.807;      // m/s², the study's value
inline constexpr double MASS_KG = 300.0;
inline constexpr double WING_AREA_M2 = 10.0;
inline constexpr double CD0 = 0.017;
inline constexpr double SPAN_EFFICIENCY = 0.8;
inline constexpr double CL_MIN = -0.5;
inline constexpr double CL_MAX = 1.5;
inline constexpr double H0_M = 20.0;
inline constexpr double VF_MIN_MPS = 18.0;
inline constexpr double VF_MAX_MPS = 25.0;
inline constexpr double GAMMA_F_MIN_DEG = -2.0;
inline constexpr double GAMMA_F_MAX_DEG = 0.0;

// The segment count at which the ground-effect cases reach the published ranges (with fewer,
// 28, the solve can settle on a poorer local optimum that touches the ground mid-flight), and
// an iteration limit within which SLSQP stops on every published case at that count.
inline constexpr int DEFAULT_SEGMENTS = 40;
inline constexpr int DEFAULT_ITERATIONS = 1000;
// The largest first-order optimality residual (optimisation::first_order_residual) at which a
// stop of the minimiser's own (by round-off, or its objective settled on a feasible iterate)
// counts as an optimum. The last stops at the optima of the published cases lie at 5e-7 or less;
// those on a kink of the model at 1e-4 and above.
inline constexpr double FIRST_ORDER_TOLERANCE = 1e-5;
// How often such a stop above that residual is restarted from where it stopped.
inline constexpr int MAX_RESTARTS = 2;

// The study, as the result record cites it.
inline constexpr const char* PAPER_CITATION = "地面効果下の最大飛行距離論文 (1996)";

// Published ranges (m) by (aspect ratio, initial speed m/s).
using RangeTable = std::map<std::pair<double, double>, double>;
const RangeTable& PAPER_RANGES_NO_GROUND();
const RangeTable& PAPER_RANGES_GROUND();

// ARe/AR, the factor by which ground effect raises the effective aspect ratio, at a height
// (m) for a span (m).
double ground_effect_ratio(double height_m, double span_m);

struct PaperGliderModel {
    double aspect_ratio = 22.5;
    bool ground_effect = false;

    double span_m() const;
    // Induced-drag factor k of C_D = CD0 + k C_L² at a height.
    double induced_k(double height_m) const;
    // (dV/dt, dγ/dt, dx/dt, dh/dt), one row per state row; t is ignored.
    vizizi::Array operator()(const vizizi::Column& t, const vizizi::Array& state, const vizizi::Array& control) const;
};

// The collocation of the paper problem: its inequalities are the terminal ranges
// V_f − 18, 25 − V_f, γ_f + 2°, −γ_f (all ≥ 0), in place of the path constraints.
class PaperTranscription : public vizizi::Transcription {
public:
    using Transcription::Transcription;
    vizizi::Vector inequality(const vizizi::Vector& z) const override;
};

struct TheoreticalValues {
    double cl_opt, ld_max, v_opt;
};
TheoreticalValues theoretical_values(double aspect_ratio);

std::pair<vizizi::OCP, PaperGliderModel> paper_glider_problem(double aspect_ratio, double initial_speed, bool ground_effect);
vizizi::Vector paper_glider_initial_guess(const vizizi::Transcription& transcription, double aspect_ratio, double initial_speed);

// One paper case. Refuses conditions the study did not fly (InvalidValue). A round-off or settled
// stop short of the first-order conditions is restarted from its stop point, at most MAX_RESTARTS
// times and within the one iteration limit for all legs; the result's iterations and convergence
// record are the whole solve's, its verdict the last stop's. stop, asked once per solver iteration
// and during the first-order check, ends the solve at the iterate it stopped at, marked stopped (at
// the initial guess, iteration 0, before the first step); progress is told the iterations so far
// (of all legs) and their limit after each iteration.
optimisation::OptimizationResult solve(double aspect_ratio = 22.5, double initial_speed = 25.0,
                                       bool ground_effect = false, int n_seg = DEFAULT_SEGMENTS, int maxiter = DEFAULT_ITERATIONS,
                                       const std::function<bool()>& stop = {},
                                       const std::function<void(int iteration, int limit)>& progress = {});

}  // namespace halvane::scgra3
