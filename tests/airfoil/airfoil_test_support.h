// Helpers shared by the catalogue and XFOIL tests.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_display.h"
#include "support/test_support.h"

namespace halvane::testing {

// The single integer a query gives (a COUNT and the like).
inline int64_t query_int(const std::filesystem::path& db, const std::string& sql) {
    database::Connection conn = database::connect(db);
    auto stmt = conn.prepare(sql);
    stmt.step();
    return stmt.get_int(0);
}

// A process started by this program that it has not waited for yet.
struct ChildProcess {
    long pid = 0;
    char state = 0;       // as /proc shows it: 'Z' once ended and not waited for
    std::string command;  // its command line, arguments apart by spaces
};

// Every child of this program, those ended but not waited for (zombies)
// included.
inline std::vector<ChildProcess> child_processes() {
    std::vector<ChildProcess> out;
    const long self = ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid != self) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::replace(command.begin(), command.end(), '\0', ' ');
        out.push_back(ChildProcess{std::stol(pid), state, command});
    }
    return out;
}

// The children that `before` (an earlier child_processes()) did not hold:
// what a test started, whatever earlier tests of the same program left
// running (the display server of a drawing test, when the whole program runs
// in one process).
inline std::vector<ChildProcess> children_since(const std::vector<ChildProcess>& before) {
    std::vector<ChildProcess> out;
    for (const ChildProcess& c : child_processes()) {
        if (std::none_of(before.begin(), before.end(), [&](const ChildProcess& b) { return b.pid == c.pid; }))
            out.push_back(c);
    }
    return out;
}

// "pid state command" of each, one a line: what a failed check shows.
inline std::string describe(const std::vector<ChildProcess>& children) {
    std::string text;
    for (const ChildProcess& c : children) {
        text += std::to_string(c.pid) + ' ' + c.state + ' ' + c.command + '\n';
    }
    return text;
}

// Processes started by this program that still run, `except` aside.
inline std::vector<long> running_children(long except = 0) {
    std::vector<long> out;
    for (const ChildProcess& c : child_processes()) {
        if (c.state != 'Z' && c.pid != except) out.push_back(c.pid);
    }
    return out;
}

// Stops the private X server when it goes out of scope. The application keeps
// that server for its whole life, so a test that runs XFOIL on it holds one
// in scope: the tests after it in the same program, which count this
// program's children, find no server left over, even when a check ended the
// test early.
struct PrivateDisplayStop {
    PrivateDisplayStop() = default;
    PrivateDisplayStop(const PrivateDisplayStop&) = delete;
    PrivateDisplayStop& operator=(const PrivateDisplayStop&) = delete;
    ~PrivateDisplayStop() { xfoil::stop_private_display(); }
};

// The sweep of transcripts/sweep_naca0012.json: a coordinate file
// repanelled to 100 panels, viscous Re 1e6, alpha -2..2 step 2, dumps on.
inline xfoil::RunConfig captured_sweep(const std::string& dat_path) {
    xfoil::RunConfig cfg;
    cfg.source = "file";
    cfg.dat_path = dat_path;
    cfg.n_panel = 100;
    cfg.start = -2.0;
    cfg.end = 2.0;
    cfg.step = 2.0;
    cfg.airfoil_label = "NACA 0012";
    return cfg;
}

// The catalogue settings of that sweep.
inline Json captured_settings() {
    return Json{{"n_panel", 100},  {"reynolds", 1e6},     {"mach", 0.0},        {"ncrit", 9.0},
                {"xtr_top", 1.0},  {"xtr_bot", 1.0},      {"iter_limit", 200},  {"retries", 1},
                {"alpha_start", -2.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0}, {"want_cp", true},
                {"want_bl", true}};
}

// Number of the received line (from 1) at which the transcript (a file of
// fake_xfoil) expects `line`; -1 when it expects no such line.
inline long input_number(const std::string& transcript_path, const std::string& line) {
    std::ifstream in(transcript_path);
    std::stringstream text;
    text << in.rdbuf();
    long n = 0;
    const Json doc = parse_json(text.str());
    for (const auto& step : doc.at("steps")) {
        if (!step.contains("in")) continue;
        ++n;
        if (step.at("in") == line) return n;
    }
    return -1;
}

// Runs `analysis` on another thread and, once the sweep reports the point
// `at_point`, aborts it from this thread (after making the cancel test true
// when `cancel_first`).
struct AbortOutcome {
    std::pair<xfoil::RunConfig, xfoil::RunResult> run;
    std::string error;  // what() of an exception from run()
};

inline AbortOutcome run_then_abort(xfoil::CancellableAnalysis& analysis, const Eigen::MatrixX2d& coordinates,
                                   const Json& settings, int at_point, bool cancel_first) {
    AbortOutcome outcome;
    std::atomic<int> reached{-1};
    std::atomic<bool> cancel{false};
    std::thread worker([&] {
        try {
            outcome.run = analysis.run(
                "NACA 0012", coordinates, settings, [&](int i, int, const std::string&) { reached = i; },
                [&] { return cancel.load(); });
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
    });
    while (reached.load() < at_point) std::this_thread::yield();
    cancel = cancel_first;
    analysis.abort();
    worker.join();
    return outcome;
}

}  // namespace halvane::testing
