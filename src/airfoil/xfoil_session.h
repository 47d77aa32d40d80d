// One XFOIL process kept running as a child and steered line by line through
// its menu prompts, the commands built on that conversation, and the polar
// sweep runner.
//
// XFOIL runs without a shell, with its standard output and error merged, in a
// working folder of its own (removed by dispose()), with
// GFORTRAN_UNBUFFERED_ALL=y and the DISPLAY of the application's private X
// server (this XFOIL build computes nothing with its graphics off). Every read
// has a time-out; abort() may be called from any other thread and ends the
// child within a few tens of milliseconds, as does a stop test of the
// options answering true. The child never outlives the thread that started
// it (a parent-death signal), so a session is used from one thread. The child
// leads a process group of its own, and ending it ends the whole group: a
// wrapper script configured as the program and the XFOIL it started go
// together.
#pragma once

#include <Eigen/Core>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/theory_result.h"
#include "airfoil/xfoil_interface.h"

class QProcess;

namespace halvane::xfoil {

// Menus, named by the command that enters them.
inline constexpr const char* MENU_TOP = "TOP";
inline constexpr const char* MENU_OPER = "OPER";
inline constexpr const char* MENU_GDES = "GDES";
inline constexpr const char* MENU_MDES = "MDES";
inline constexpr const char* MENU_QDES = "QDES";
inline constexpr const char* MENU_VPAR = "VPAR";
inline constexpr const char* MENU_CAMB = "CAMB";
inline constexpr const char* MENU_PPAR = "PPAR";
inline constexpr const char* MENU_PLOP = "PLOP";
inline constexpr const char* MENU_UNKNOWN = "?";

using EchoFn = std::function<void(const std::string&)>;

struct SessionOptions {
    // Longest wait for one answer of XFOIL (from the command to its prompt).
    std::chrono::milliseconds read_timeout{60000};
    // Longest silence within one answer: XFOIL prints every iteration of a
    // point within milliseconds, so a longer pause means it is stuck (a
    // diverged boundary layer can grind on for minutes without a line).
    std::chrono::milliseconds quiet_timeout{5000};
    // false: the child gets no DISPLAY at all; only for stand-ins of XFOIL
    // that draw nothing.
    bool private_display = true;
    // Asked on the session's own thread while it waits for XFOIL (at least
    // every 20 ms of a read or a write): once it answers true the session is
    // aborted as by abort(), so that a stop does not wait for a child that
    // has gone quiet until the time-outs above. None by default.
    std::function<bool()> stop_test = {};
};

// XFOIL's current settings as its settings file (WDEF) gives them.
struct XfoilState {
    int npan = 160;
    double cvpar = 1.0;
    double cterat = 0.15;
    double ctrrat = 0.2;
    double xsref1 = 1.0;
    double xsref2 = 1.0;
    double xpref1 = 1.0;
    double xpref2 = 1.0;
    int matyp = 1;
    double mach = 0.0;
    double vaccel = 0.01;
    int retyp = 1;
    double reynolds = 0.0;
    double ncrit = 9.0;
    double xtr_top = 1.0;
    double xtr_bot = 1.0;
    std::string name;
    bool viscous = false;
    int n_current = 0;
    int n_buffer = 0;

    // "<name>   Re=1,000,000  Ncrit=9   パネル 200"
    std::string summary() const;
};

// Panelling changes sent through PPAR; absent values are left as they are.
struct PanelSettings {
    std::optional<int> npan = std::nullopt;
    std::optional<double> cvpar = std::nullopt;
    std::optional<double> cterat = std::nullopt;
    std::optional<double> ctrrat = std::nullopt;
    std::optional<std::pair<double, double>> xtop = std::nullopt;
    std::optional<std::pair<double, double>> xbot = std::nullopt;
};

class XfoilSession {
public:
    // exe_path must name an existing file (XfoilError otherwise; no folder is
    // made). workdir: a folder made for the session (deleted by dispose), or
    // a new temporary folder "xfoilgui_<pid>-*".
    explicit XfoilSession(const std::string& exe_path, const std::optional<std::string>& workdir = std::nullopt,
                          EchoFn echo = {}, SessionOptions options = {});
    // Ends the child and removes the working folder.
    ~XfoilSession();
    XfoilSession(const XfoilSession&) = delete;
    XfoilSession& operator=(const XfoilSession&) = delete;

    const std::string& exe_path() const { return exe_path_; }
    const std::string& workdir() const { return workdir_; }
    const std::string& prompt_label() const { return prompt_label_; }
    const std::string& prompt_kind() const { return prompt_kind_; }
    const std::string& last_output() const { return last_output_; }
    void set_read_timeout(std::chrono::milliseconds timeout) { options_.read_timeout = timeout; }

    // A child exists and has not exited.
    bool alive();
    // The menu of the last prompt (MENU_UNKNOWN for a value prompt).
    std::string menu() const;
    // XFOIL waits for a value rather than a command.
    bool awaiting_value() const { return prompt_kind_ != "c"; }
    // Process id of the child, 0 when there is none.
    long child_pid() const { return child_pid_.load(); }

    // Starts XFOIL and returns its opening text up to the first prompt; ""
    // when it is already running.
    std::string start();
    // Any thread: the running command fails with "中断されました" and the child
    // is ended; a session aborted before start() never starts one.
    void abort();
    // Asks XFOIL to quit, waits up to 3 s, then ends it.
    void close();
    // close(), then deletes the working folder.
    void dispose();

    // Every line sent and every text read, in order.
    std::string log() const;
    // The log as a run keeps it (detail::record_log).
    std::string record_log() const;

    // Sends one line; returns XFOIL's answer up to and including its next prompt.
    std::string cmd(const std::string& line = "");
    std::string cmds(const std::vector<std::string>& lines);
    // Blank lines until the top prompt (at most `limit`).
    void to_top(int limit = 10);
    void enter(const std::string& menu);
    std::string run_in(const std::string& menu, const std::vector<std::string>& lines);

    // Working files: names relative to workdir.
    std::string path(const std::string& name) const;
    // prefix + 4-digit counter (one counter per session) + "." + ext.
    std::string temp_name(const std::string& prefix, const std::string& ext);
    // The file's full path with any old file of that name deleted.
    std::string fresh(const std::string& name);

    // ---------------------------------------------------------- commands
    XfoilState read_state();
    // The current airfoil's name and panel nodes; ("", absent) when XFOIL
    // cannot save them.
    std::pair<std::string, std::optional<Eigen::MatrixX2d>> read_geometry();
    XfoilState read_status();
    std::string load_naca(const std::string& digits);
    std::string load_file(const std::string& dat_path);
    std::string repanel(const PanelSettings& settings = {});
    // Ends the child and starts a new one that holds the same airfoil: the
    // loads and panellings made through this session so far are sent again
    // (geometry edits typed through cmd() are not). Flow and polar are not.
    void restart();
    // In OPER: viscous mode (".OPERv...") and polar accumulation ("...a").
    bool viscous() const;
    bool accumulating() const;
    std::string setup_flow(bool viscous, double reynolds, double mach, double ncrit, double xtr_top, double xtr_bot,
                           int iter_limit, int flow_type = 1, std::optional<double> vaccel = std::nullopt);
    std::string polar_begin(const std::string& filename = "polar.txt");
    std::string polar_end();
    // (added to the stored polar, answer text); mode "alpha", "cl" or "cli"
    // (std::out_of_range for any other).
    // A read that sees a non-finite drag in XFOIL's iteration report, or
    // nothing for longer than the quiet time-out, ends the child and throws
    // XfoilStalled.
    std::pair<bool, std::string> solve_point(const std::string& mode, double value, int retries = 1);
    // In OPER: the next point starts from a fresh boundary layer instead of
    // the last solution (XFOIL's INIT, which toggles that choice, sent again
    // when the toggle went the wrong way).
    void restart_boundary_layer();
    std::optional<Table> dump_cp();
    std::optional<Table> dump_bl();
    PolarFile read_polar_file(const std::string& filename = "polar.txt") const;

private:
    std::string read_until_prompt();
    void log_text(const std::string& text);
    void write_line(const std::string& line);
    void end_child();
    bool prompt_stands();
    // abort() was called, or the options' stop test answers true now (which
    // then counts as an abort).
    bool stopping();

    std::string exe_path_;
    std::string workdir_;
    EchoFn echo_;
    SessionOptions options_;
    std::unique_ptr<QProcess> proc_;
    std::atomic<long> child_pid_{0};
    std::string prompt_label_;
    std::string prompt_kind_ = "c";
    std::string last_output_;
    std::atomic<bool> aborted_{false};
    int counter_ = 0;
    std::vector<std::string> log_chunks_;
    std::optional<Eigen::MatrixX2d> nodes_;  // panel nodes last read back
    // The command lines that made the current airfoil, for restart().
    std::vector<std::vector<std::string>> airfoil_steps_;
};

// ------------------------------------------------------------ sweep runner

// One sweep on a started session that holds the airfoil: flow set-up, a saved
// polar, every value solved and dumped when it converged, the polar read back
// and each converged point given its own row. A viscous sweep goes out from
// the value nearest zero, first towards the end, then (from a fresh boundary
// layer) towards the start, as one sweeps by hand; a point that does not
// converge is retried `retries` times from where it stopped and once more
// from a fresh boundary layer (unless it started from one), and the point
// after a failed one starts fresh. The points stay in sweep order. A child
// found gone before a point (it died while it waited between points) is
// replaced before that point is sent, which then counts as a new child's
// first. A point on which XFOIL stalls, times out or dies (also a child found
// dead when the point's first line is sent, or lost while the point is
// dumped) is left unconverged, or keeps its solution without the dumps, and
// the next point gets a new child (restart()); a third stall or death
// running on a leg (none of its points converged in between), or a new child
// that dies on its first point, ends that leg (past the stall XFOIL mostly
// diverges at every further value), its values not tried kept as unconverged
// points, and the sweep goes on with the other leg. A sweep in which no child answered a point and one died ends
// with the last death's text in `failure`, one in which no child answered and
// none died with EVERY_POINT_STALLED; any other XfoilError (a new child that
// cannot be given the airfoil and flow) ends the sweep with the points solved
// so far and its text in `failure`, or, when the cancel test is true by then,
// marks the result aborted.
RunResult run_sweep(XfoilSession& session, const RunConfig& cfg, const ProgressFn& progress = {},
                    const CancelFn& is_cancelled = {});

// Runs one configuration on a fresh session that is disposed of in every case.
class XfoilRunner {
public:
    explicit XfoilRunner(std::string exe_path, std::optional<std::string> workdir = std::nullopt,
                         SessionOptions options = {})
        : exe_path(std::move(exe_path)), workdir(std::move(workdir)), options(options) {}

    // The result carries the session's log as a run keeps it (record_log).
    // A cancel test (none by default) stops the sweep between points.
    RunResult run(const RunConfig& cfg, const ProgressFn& progress = {}, const EchoFn& echo = {},
                  const CancelFn& is_cancelled = {}) const;

    std::string exe_path;
    std::optional<std::string> workdir;
    SessionOptions options;
};

namespace detail {
// The order in which a sweep solves its values: the index of the value
// nearest zero (the first of equals) up to the last, then the ones before it
// down to the first. Viscous sweeps only; others go in sweep order.
std::vector<size_t> solve_order(const std::vector<double>& values);

// XFOIL's OPER command that solves for a value of the mode: "ALFA" for
// "alpha", "CL" for "cl", "CLI" for "cli"; std::out_of_range otherwise.
std::string oper_command(const std::string& mode);

// A session log (its chunks: the lines sent and the answers read) as a run
// keeps it with its result. A chunk longer than 12 KiB keeps its first lines
// (about 4 KiB: the first iteration reports of a point) and its last lines
// (about 8 KiB: the last reports, XFOIL's verdict and the prompt), a note of
// the lines and bytes left out between them; when the whole still passes
// 1 MiB, the chunks in the middle of the session give way to one such note,
// its first quarter (the airfoil and flow set-up) and its end kept. Cuts fall
// between lines, or between characters of a line longer than the part kept.
std::string record_log(const std::vector<std::string>& chunks);

// Gives each converged point the polar row of its own solution: rows are taken
// in solve order and, where the mode allows, checked against the requested
// value; a point without a row of its own is marked not converged.
void attach_polar_rows(RunResult& result, const RunConfig& cfg);
}  // namespace detail

}  // namespace halvane::xfoil
