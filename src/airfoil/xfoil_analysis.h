// The catalogue's door to XFOIL: locating the program, one viscous sweep of a
// catalogue airfoil from a settings map, inviscid pressure distributions at
// several angles from one launch, and a sweep that another thread can stop.
// Runs are stored under the solver name "XFOIL" and the version "6.99".
#pragma once

#include <Eigen/Core>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "airfoil/xfoil_session.h"
#include "common/json_text.h"
#include "common/ordered_map.h"

namespace halvane::xfoil {

inline constexpr const char* SOLVER_NAME = "XFOIL";
inline constexpr const char* SOLVER_VERSION = "6.99";

// A required key missing from the settings map; what() is the key.
class MissingSetting : public InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// "xfoil" (on Windows "xfoil.exe") in the program folder.
std::string default_xfoil();

// The first existing file among the hint, $XFOIL_PATH and default_xfoil(),
// else find_xfoil_exe()'s search. Absolute; absent when nothing is found.
std::optional<std::string> find_solver(const std::optional<std::string>& hint = std::nullopt);

// The configuration of a catalogue sweep: "n_panel", "reynolds", "mach",
// "ncrit", "xtr_top", "xtr_bot", "iter_limit", "retries", "alpha_start",
// "alpha_end", "alpha_step" required, "want_cp" and "want_bl" required unless
// `optional_dumps` (then false when missing); a viscous alpha sweep of the
// coordinate file `dat_path`, repanelled, labelled with the airfoil name.
// Refuses (InvalidValue, naming the dialog's field) a Reynolds number or
// Ncrit at or below 0, a Mach number outside 0…0.99, transition points
// outside 0…1, angles beyond ±90° (a step beyond ±180°), a sweep of more than
// 3601 angles, fewer than 10 or more than 10000 panels, an iteration limit
// below 1 and a negative retry count, and any of them that is no number.
RunConfig config_from_settings(const Json& settings, const std::string& name, const std::string& dat_path,
                               bool optional_dumps = false);

struct XfoilRun {
    RunConfig config;
    RunResult result;
    std::string exe;  // the executable that ran
};

// One viscous sweep run to its end (or until `is_cancelled` answers true
// between points). No executable: FileNotFound "propeller/xfoil.exe が見つかりません".
// Fewer than 10 points: XfoilError before XFOIL is started.
XfoilRun run_airfoil(const std::string& name, const Eigen::MatrixX2d& coordinates, const Json& settings,
                     const ProgressFn& progress = {}, const std::optional<std::string>& exe_hint = std::nullopt,
                     const CancelFn& is_cancelled = {}, const SessionOptions& options = {});

// Inviscid pressure distributions (x, y, Cp) by requested angle, from one
// launch with the same panelling as the viscous runs; a later equal angle
// replaces an earlier one, an angle that did not converge has no entry.
OrderedMap<double, Table> inviscid_cp(const std::string& name, const Eigen::MatrixX2d& coordinates,
                                      const std::vector<double>& alphas, double n_panel = 200, double mach = 0.0,
                                      const std::optional<std::string>& exe_hint = std::nullopt,
                                      const SessionOptions& options = {});

// The session of a running case, held so that another thread can end its
// child at any moment.
class SessionSlot {
public:
    // Any thread; no effect when no session is held.
    void abort();

protected:
    // Runs `work` on a new session held while it runs, disposed of on every
    // way out. A stop that came before the session was held (the cancel test
    // already true) starts nothing and gives no value; one that comes later
    // aborts the held session.
    template <class Work>
    auto run_held(const std::string& exe_path, const SessionOptions& options, const CancelFn& is_cancelled,
                  Work&& work) -> std::optional<std::invoke_result_t<Work, XfoilSession&>> {
        auto session = std::make_shared<XfoilSession>(exe_path, std::nullopt, EchoFn{}, options);
        hold(session);
        struct Done {
            SessionSlot* slot;
            XfoilSession* session;
            ~Done() {
                slot->release();
                session->dispose();
            }
        } done{this, session.get()};
        if (is_cancelled && is_cancelled()) return std::nullopt;
        return work(*session);
    }

private:
    void hold(std::shared_ptr<XfoilSession> session);
    void release();

    std::mutex mutex_;
    std::shared_ptr<XfoilSession> session_;
};

// One viscous sweep whose child another thread may end at any moment with
// abort(). A caller that wants the stopped case back as an aborted result
// makes its cancel test true before it aborts; a cancel test already true
// when the session is set up starts no child.
class CancellableAnalysis : public SessionSlot {
public:
    explicit CancellableAnalysis(std::string exe_path, SessionOptions options = {})
        : exe_path(std::move(exe_path)), options_(options) {}

    std::pair<RunConfig, RunResult> run(const std::string& name, const Eigen::MatrixX2d& coordinates,
                                        const Json& settings, const ProgressFn& progress = {},
                                        const CancelFn& is_cancelled = {});

    const std::string exe_path;

private:
    SessionOptions options_;
};

// inviscid_cp on the executable `exe_path` (which must exist), whose child
// another thread may end with abort(); the run then fails with XfoilError.
// The cancel test is asked before each angle; a true answer ends the run
// with the angles solved so far.
class CancellableInviscidCp : public SessionSlot {
public:
    explicit CancellableInviscidCp(std::string exe_path, SessionOptions options = {})
        : exe_path(std::move(exe_path)), options_(options) {}

    OrderedMap<double, Table> run(const std::string& name, const Eigen::MatrixX2d& coordinates,
                                  const std::vector<double>& alphas, double n_panel = 200, double mach = 0.0,
                                  const CancelFn& is_cancelled = {});

    const std::string exe_path;

private:
    SessionOptions options_;
};

}  // namespace halvane::xfoil
