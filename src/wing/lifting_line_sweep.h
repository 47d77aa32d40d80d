// The all-methods comparison: the twelve span-loading methods run one after
// another on one airframe and one flight condition, every method given the
// same zero-lift angle and two-dimensional lift slope, each method's failure
// kept beside the others' results; the comparison's table rows and its CSV
// file on a common spanwise grid.
//
// Like for like: every method that has a section lift slope takes the shared
// one (Tani's σ = slope / 2π, the linear Weissinger method scales each
// strip's circulation by slope / 2π); the thin-plate methods that have none
// (Falkner, Weissinger-L, Mutterperl) say so in their row when the shared
// slope is not 2π, and a method that leaves part of the airframe out says so
// always (Mutterperl: the washout, and the planform read only at its four
// collocation stations); the straight methods (Schrenk, Tani, Lippisch, Lotz,
// Prandtl, Multhopp, Sivells-Neely) name a sweep beyond
// LEFT_OUT_SWEEP_LIMIT_DEG, which they leave out (swept 80°, a wing keeps the
// straight one's CL 0.28 in their rows, 0.055 in the others'). Induced drag
// is the Trefftz-plane drag wherever the method has it (Weissinger-L). An
// iterative method that did not converge is a failed row with its record's
// message.
//
// A solver's own result is read by field name (ResultFields): the Weissinger
// solvers give a circulation where the others give a lift per length, the
// Schrenk result has no induced drag and the Lotz and Mutterperl results no
// local lift coefficient; an absent field is an empty array or NaN.
#pragma once

#include <Eigen/Core>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "wing/analysis_overlay.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/lotz_lifting_line.h"
#include "wing/morphing_wing_ll.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/mutterperl_lifting_line.h"
#include "wing/prandtl_lifting_line.h"
#include "wing/schrenk_lifting_line.h"
#include "wing/sivells_lifting_line.h"
#include "wing/tani_lifting_line.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

namespace halvane::wing {

inline constexpr const char* SWEEP_STOP_TEXT = "揚力線理論群の計算を停止しました";
inline constexpr const char* NO_DISTRIBUTION_TEXT = "揚力分布が得られませんでした";
inline constexpr const char* NO_METHOD_TEXT = "計算できた手法がありません";
// The smallest sample count that the methods reading one take as given:
// each solver places at least this many stations.
inline constexpr int MIN_SAMPLES = 81;

// One method's outcome in a comparison.
struct MethodResult {
    std::string key;
    std::string label;
    bool ok = false;                  // ran and gave a usable lift distribution
    Eigen::VectorXd y;                // m, as the method returned them
    Eigen::VectorXd lift_per_length;  // N/m at y
    Eigen::VectorXd local_cl;         // at y; empty when the method gives none
    double cl = std::numeric_limits<double>::quiet_NaN();
    double cdi = std::numeric_limits<double>::quiet_NaN();
    double lift_n = std::numeric_limits<double>::quiet_NaN();
    double induced_drag_n = std::numeric_limits<double>::quiet_NaN();
    double seconds = 0.0;
    std::string error;  // "<type>: <message>" of a failure
    std::string note;   // what the row does not share with the others ("" when nothing)

    // cl / cdi when both are finite and cdi > 0, else NaN.
    double lift_to_induced_drag() const;
};

// One comparison run: the shared conditions and every method's outcome.
struct SweepResult {
    std::vector<MethodResult> methods;  // run order, failures included
    double alpha_deg = 3.0;
    double speed_mps = 12.0;
    double rho = 1.225;
    double span_m = 0.0;
    double area_m2 = 0.0;
    double aspect_ratio = 0.0;
    double profile_drag_coefficient = 0.0;  // the airframe's CD0, never negative
    double zero_lift_deg = 0.0;
    double slope_per_rad = 2.0 * std::numbers::pi;

    std::vector<MethodResult> succeeded() const;
    std::vector<MethodResult> failed() const;
    // Five condition lines, and a sixth with the spread of C_L when at least
    // two succeeded methods have a finite one.
    std::vector<std::string> summary_lines() const;
};

// What an adapter returns: a solver's result by field name, or (the extended
// lifting line) a MethodResult the run completes.
using MethodOutput = std::variant<ResultFields, MethodResult>;
// (airframe, alpha_deg, speed m/s, rho, samples, zero_lift_deg, slope per rad).
using MethodAdapter = std::function<MethodOutput(const aircraft::AircraftSpec&, double, double, double, int,
                                                 double, double)>;

struct MethodEntry {
    std::string key;
    std::string label;
    MethodAdapter adapter;
    std::string note;          // always in the row's remarks (what the method leaves out of the airframe)
    bool takes_slope = true;   // false: the method's sections have the slope 2π whatever is shared
    bool takes_samples = true; // false: the method places its own stations whatever sample count is given
    // The sample count the method computes with for the shared one (the
    // shared count itself where unset); a different one is in the remarks.
    std::function<int(int)> samples_used = {};
    // false: the method computes the wing as a straight one, and its row
    // says so beyond LEFT_OUT_SWEEP_LIMIT_DEG of the airframe's sweep.
    bool takes_sweep = true;
    // A remark the airframe calls for (what the method cannot carry of it),
    // "" for none.
    std::function<std::string(const aircraft::AircraftSpec&)> airframe_note = {};
    // A remark the method's own result calls for (Falkner's core that moves
    // its lift: falkner_core_note), read from the fields its adapter gave;
    // "" for none.
    std::function<std::string(const ResultFields&)> result_note = {};
};

// The remarks of a method whose sections keep 2π while another slope is
// shared, and of Mutterperl's (its wing untwisted, its planform read at the
// four collocation stations).
inline constexpr const char* THIN_PLATE_SLOPE_NOTE = "揚力傾斜は薄翼の 2π のまま";
// The remarks of a method that computes with another sample count than
// the shared one, the count following.
inline constexpr const char* SAMPLES_USED_NOTE = "計算した分布点数:";
inline constexpr const char* MUTTERPERL_NOTE = "ねじり下げは入りません（平面形は4選点の局所翼弦で表します）";

// The solvers the method table calls; a test may replace any of them.
struct SpanLoadingSolvers {
    using Airframe = aircraft::AircraftSpec;
    std::function<SchrenkResult(const Airframe&, const SchrenkSettings&)> schrenk;
    std::function<TaniResult(const Airframe&, const TaniSettings&)> tani;
    std::function<LippischResult(const Airframe&, const LippischSettings&)> lippisch;
    std::function<LotzResult(const Airframe&, const LotzSettings&)> lotz;
    std::function<PrandtlResult(const Airframe&, const PrandtlSettings&)> prandtl;
    std::function<MutterperlResult(const Airframe&, const MutterperlSettings&)> mutterperl;
    std::function<FalknerResult(const Airframe&, const FalknerSettings&)> falkner;
    std::function<MulthoppResult(const Airframe&, const MulthoppSettings&)> multhopp;
    std::function<std::shared_ptr<const weissinger_lifting_line::WeissingerResult>(
        const Airframe&, const weissinger_lifting_line::WeissingerSettings&)>
        weissinger;
    std::function<std::shared_ptr<const weissinger_l_method::WeissingerLResult>(
        const Airframe&, const weissinger_l_method::WeissingerLSettings&)>
        weissinger_l;
    std::function<SivellsResult(const Airframe&, const SivellsSettings&)> sivells;
    // (geometry, alpha0_deg, U_inf, rho, m, M, n_stations)
    std::function<WingLoads(const WingGeometry&, double, double, double, int, int, int)> extended;

    // The program's own solvers.
    static SpanLoadingSolvers standard();
};

// The twelve (key, label, adapter) entries, "schrenk" first and
// "wickenheiser" last.
std::vector<MethodEntry> method_table(const SpanLoadingSolvers& solvers = SpanLoadingSolvers::standard());
// The twelve (key, label) pairs of the method table, in its order.
const std::vector<std::pair<std::string, std::string>>& available_methods();
// The standard method table's entry of `key`, or null.
const MethodEntry* standard_method(const std::string& key);

// A solver's result brought into a MethodResult with ok set: lift per length
// from the circulation (rho V Gamma) when the result has none, cl_strip for a
// missing local_cl, lift and induced_drag for missing lift_n and
// induced_drag_n.
MethodResult extract_method_result(const ResultFields& result, const std::string& key, const std::string& label, double seconds,
                      double rho = 1.225, double speed = 12.0);
// The extended lifting line's entry: the airframe's wing with a constant
// zero-lift angle and slope, 61 terms and quadrature points.
MethodResult wickenheiser_result(const aircraft::AircraftSpec& airframe, double alpha_deg, double speed, double rho,
                           int samples, double zero_lift_deg = 0.0, double slope_per_rad = 2.0 * std::numbers::pi,
                           const SpanLoadingSolvers& solvers = SpanLoadingSolvers::standard());

struct SweepSettings {
    double alpha_deg = 3.0;
    double speed_mps = 12.0;
    double rho = 1.225;
    int samples = 361;
    double zero_lift_deg = 0.0;
    double slope_per_rad = 2.0 * std::numbers::pi;
    std::optional<std::vector<std::string>> keys;  // none: all twelve
};

using SweepProgress = std::function<void(int done, int total, const std::string& message)>;
using SweepCancelled = std::function<bool()>;

// Runs the selected methods in table order on the calling thread. A
// method's failure is recorded in its MethodResult and the run goes on; a
// positive cancellation test (asked before each method) ends the run with
// Cancelled(SWEEP_STOP_TEXT). `table` replaces the method table (tests).
SweepResult run_sweep(const aircraft::AircraftSpec& airframe, const SweepSettings& settings = {},
                      const SweepProgress& progress = {}, const SweepCancelled& is_cancelled = {},
                      const std::vector<MethodEntry>* table = nullptr);

// One row of seven texts per method, failures included: label, C_L, C_Di,
// C_L / (CD0 + C_Di), largest local C_l, seconds, remarks (the failure, else
// the method's note); "—" for what is missing or not finite.
std::vector<std::vector<std::string>> comparison_table(const SweepResult& sweep);

// Writes the succeeded methods (those among `keys` when given) resampled on
// `points` stations from tip to tip: UTF-8 with a byte-order mark, LF line
// ends, a comment line of the summary, a header, "%.6g" values. The file is
// replaced whole or not at all. Returns the number of methods written.
// Throws InvalidValue NO_METHOD_TEXT when none is left, or for points < 2.
int export_csv(const SweepResult& sweep, const std::filesystem::path& path, int points = 201,
               const std::optional<std::vector<std::string>>& keys = std::nullopt);

}  // namespace halvane::wing
