// Helpers shared by the catalogue and XFOIL tests.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/xfoil_analysis.h"

namespace halvane::testing {

// The single integer a query gives (a COUNT and the like).
inline int64_t query_int(const std::filesystem::path& db, const std::string& sql) {
    database::Connection conn = database::connect(db);
    auto stmt = conn.prepare(sql);
    stmt.step();
    return stmt.get_int(0);
}

// Processes started by this program that still run, `except` aside.
inline std::vector<long> running_children(long except = 0) {
    std::vector<long> out;
    const long self = ::getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        const long id = std::stol(pid);
        if (ppid == self && state != 'Z' && id != except) out.push_back(id);
    }
    return out;
}

// Points TMPDIR at `folder` (created) while it lives, so that the temporary
// folders of sessions and adapter calls can be checked for leftovers.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        std::filesystem::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (previous_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", previous_.c_str(), 1);
        }
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::string previous_;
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

// Runs `analysis` on another thread and, once the sweep reports the point
// `at_point`, aborts it from this thread (after making the cancel test true
// when `cancel_first`).
struct AbortOutcome {
    std::pair<xfoil::RunConfig, xfoil::RunResult> run;
    std::string error;                      // what() of an exception from run()
    std::chrono::duration<double> latency;  // from abort() to run()'s return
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
    const auto t0 = std::chrono::steady_clock::now();
    analysis.abort();
    worker.join();
    outcome.latency = std::chrono::steady_clock::now() - t0;
    return outcome;
}

}  // namespace halvane::testing
