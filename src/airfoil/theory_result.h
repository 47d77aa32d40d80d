// Records every built-in airfoil theory returns, and the one interface the
// theory engines implement. The catalogue store files a theory run exactly like
// a run of the external airfoil program: the member names below are the same
// as those of the external program's run settings and results.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/json_text.h"
#include "common/ordered_map.h"

namespace halvane {

// The named results of one point. Keys: "alpha", "CL", "CD", "CDp", "CM",
// "Top_Xtr", "Bot_Xtr"; a key may hold no value (stored as null).
using PointValues = OrderedMap<std::string, std::optional<double>>;

// Rows of (x, y, Cp), or the boundary-layer rows an engine defines.
using Table = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

struct TheoryPoint {
    double request = 0.0;           // requested angle of attack, degrees
    bool converged = true;          // false when the theory has no result here
    PointValues values;             // named results
    std::optional<Table> cp;        // surface pressure rows (x, y, Cp)
    std::optional<Table> bl;        // boundary-layer rows, columns per engine
    std::optional<Json> extra;      // further per-point values (a JSON object)

    TheoryPoint() = default;
    explicit TheoryPoint(double request_deg) : request(request_deg) {}
};

struct TheoryResult {
    std::vector<TheoryPoint> points;  // one per requested angle reached, in sweep order
    std::string log;                  // report text stored with the run
    bool aborted = false;             // cancelled before every angle was computed

    std::vector<TheoryPoint> converged_points() const;
};

// The angles of a sweep: start + i*s for i = 0..n with s = |step| towards
// end and n = int(|end - start|/|s| + 1e-08), each from start directly; only
// start when step is 0 or |end - start| <= same_rel_tol*max(|start|, |end|)
// (with the default 0: start equal to end).
std::vector<double> sweep_angles(double start, double end, double step, double same_rel_tol = 0.0);
// The most angles one sweep takes, a theory's or XFOIL's: -90° to 90° by the
// catalogue dialogs' smallest step, 0.05°.
inline constexpr int MAX_SWEEP_ANGLES = 3601;

// Settings of a theory run; the first ten fields carry the names of the
// external program's run settings and are what the store files.
struct TheodorsenConfig {
    double reynolds = 0.0;
    double mach = 0.0;
    double ncrit = 0.0;
    double xtr_top = 1.0;
    double xtr_bot = 1.0;
    int iter_limit = 60;
    double start = -4.0;
    double end = 14.0;
    double step = 1.0;
    int n_panel = 512;
    std::string axis = "report";
    std::string airfoil_label;

    // The angles of the run: start + i*s for i = 0..n with s = |step| towards
    // end and n = int(|end - start|/|s| + 1e-08); only start when step is 0
    // or start equals end. end itself is never appended.
    std::vector<double> sweep_values() const;
};

// The run settings the store reads from any engine's settings record.
struct RunSettings {
    double reynolds = 0.0;
    double mach = 0.0;
    double ncrit = 0.0;
    double xtr_top = 1.0;
    double xtr_bot = 1.0;
    int iter_limit = 0;
    double start = 0.0;
    double end = 0.0;
    double step = 0.0;
    int n_panel = 0;
    // The settings that change a theory's result beyond the ten values above
    // (method, axis, harmonics, relaxation...), as database::settings_key
    // writes them; absent when the ten values say everything.
    std::optional<std::string> settings_key = std::nullopt;
};

// Any settings record with the ten members of the store, as the store reads it.
template <class Config>
RunSettings run_settings_of(const Config& c) {
    return RunSettings{c.reynolds, c.mach,  c.ncrit, c.xtr_top, c.xtr_bot, c.iter_limit,
                       c.start,    c.end,   c.step,  c.n_panel};
}
inline RunSettings run_settings_of(const RunSettings& s) { return s; }

// progress(index, total, message); the result is ignored.
using ProgressFn = std::function<void(int, int, const std::string&)>;
// A true answer asks the run to stop.
using CancelFn = std::function<bool()>;

// What run_airfoil hands back: the run's settings as the store files them,
// the result, and the text of the engine's location. Engines that describe
// their runs with a TheodorsenConfig (Theodorsen, Mizuno) also hand back the
// whole record as made, e.g. with the mapping axis that was finally used.
struct TheoryRun {
    RunSettings settings;
    TheoryResult result;
    std::string engine_file;
    std::optional<TheodorsenConfig> config;
};

// The protocol's triple from an adapter's own run record (its clamped
// config, result and engine text); a TheodorsenConfig is handed back whole.
template <class Run>
TheoryRun theory_run_of(Run&& r) {
    TheoryRun out;
    out.settings = run_settings_of(r.config);
    if constexpr (std::is_same_v<std::decay_t<decltype(r.config)>, TheodorsenConfig>) out.config = r.config;
    out.result = std::move(r.result);
    out.engine_file = std::move(r.engine_file);
    return out;
}

// The protocol every built-in airfoil theory follows.
class TheoryEngine {
public:
    virtual ~TheoryEngine() = default;
    virtual std::string solver_name() const = 0;     // SOLVER_NAME
    virtual std::string solver_version() const = 0;  // SOLVER_VERSION
    virtual std::string engine_file() const = 0;     // ENGINE_FILE
    virtual bool available() const = 0;
    // coordinates: the closed contour as N rows of (x, y). settings: the
    // engine's named settings. A cancelled run returns normally with
    // result.aborted set; failures are thrown.
    virtual TheoryRun run_airfoil(const std::string& name, const Eigen::MatrixX2d& coordinates,
                                  const Json& settings, const ProgressFn& progress = {},
                                  const CancelFn& is_cancelled = {}) const = 0;
};

// An engine built into the program whose adapter gives, at namespace scope,
// the name and version texts, the text of its location, whether it is there,
// and one run over the sweep whose record theory_run_of hands on:
//   using FooEngine = AdapterEngine<SOLVER_NAME, SOLVER_VERSION, engine_file, available, run>;
template <const char* const& Name, const char* const& Version, std::string (*EngineFile)(), bool (*Available)(),
          auto Run>
class AdapterEngine : public TheoryEngine {
public:
    std::string solver_name() const override { return Name; }
    std::string solver_version() const override { return Version; }
    std::string engine_file() const override { return EngineFile(); }
    bool available() const override { return Available(); }
    TheoryRun run_airfoil(const std::string& name, const Eigen::MatrixX2d& coordinates, const Json& settings,
                          const ProgressFn& progress = {}, const CancelFn& is_cancelled = {}) const override {
        return theory_run_of(Run(name, coordinates, settings, progress, is_cancelled));
    }
};

}  // namespace halvane
