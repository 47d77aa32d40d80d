// A 17-point viscous sweep of NACA 0012 (200 panels, Re 1e6, Cp and boundary
// layer dumped) through the driver's session, against XFOIL fed the very same
// command lines from a file. The direct benchmark reports "overhead": the
// session's mean time over the direct mean time.
// The abort benchmark stops a long sweep from another thread once it has
// reported its fourth point and reports the time from abort() to the run's
// return ("abort_ms") and that time over the mean time of one sweep point
// before it ("abort_over_point").
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>

#include "airfoil/naca_coordinates.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil/xfoil_display.h"
#include "airfoil/xfoil_session.h"
#include "common/data_location.h"

using namespace halvane;
using namespace halvane::xfoil;

namespace {

struct Workload {
    ~Workload() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::string exe;
    std::filesystem::path folder;
    std::string input;
    RunConfig cfg;
    std::string commands;  // what the session sent, for the direct runs
};

Workload* workload() {
    static std::unique_ptr<Workload> holder;
    static Workload* w = [] () -> Workload* {
        const auto exe = find_xfoil_exe();
        if (!exe) return nullptr;
        holder = std::make_unique<Workload>();
        Workload* out = holder.get();
        out->exe = *exe;
        try {
            out->folder = make_temp_folder("halvane-bench-");
        } catch (const std::filesystem::filesystem_error&) {
            return nullptr;
        }
        out->input = (out->folder / "naca0012.dat").string();
        write_airfoil_dat(out->input, "NACA 0012", halvane::testing::naca4(0, 0, 12));
        out->cfg.source = "file";
        out->cfg.dat_path = out->input;
        out->cfg.n_panel = 200;
        out->cfg.airfoil_label = "NACA 0012";
        // One run through the session records the command lines.
        bool line_next = false;
        XfoilRunner(out->exe).run(out->cfg, {}, [&](const std::string& chunk) {
            if (line_next && !chunk.empty() && chunk.back() == '\n') out->commands += chunk;
            line_next = !chunk.empty() && chunk.back() == '>';
        });
        out->commands += "\n\n\nQUIT\n";
        return out;
    }();
    return w;
}

double session_seconds = 0.0;

void BM_SweepThroughSession(benchmark::State& state) {
    Workload* w = workload();
    if (w == nullptr) {
        halvane::bench::skip(state, "xfoil or Xvfb is not installed");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const RunResult r = XfoilRunner(w->exe).run(w->cfg);
        if (r.converged_points().size() != 17) state.SkipWithError("sweep did not converge");
    }
    session_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(state.iterations());
}

void BM_SweepDirect(benchmark::State& state) {
    Workload* w = workload();
    if (w == nullptr) {
        halvane::bench::skip(state, "xfoil or Xvfb is not installed");
        return;
    }
    const auto commands = w->folder / "commands.txt";
    std::ofstream(commands) << w->commands;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GFORTRAN_UNBUFFERED_ALL", "y");
    env.insert("DISPLAY", QString::fromStdString(private_display()));
    double direct_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = w->folder / "direct";
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        std::filesystem::copy_file(w->input, work / "source.dat");
        // The session hands XFOIL its own copy of the coordinates.
        write_airfoil_dat((work / "input.dat").string(), "NACA 0012", halvane::testing::naca4(0, 0, 12));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        QProcess xfoil;
        xfoil.setProgram(QString::fromStdString(w->exe));
        xfoil.setWorkingDirectory(QString::fromStdString(work.string()));
        xfoil.setProcessEnvironment(env);
        xfoil.setStandardInputFile(QString::fromStdString(commands.string()));
        xfoil.setStandardOutputFile(QProcess::nullDevice());
        xfoil.start();
        xfoil.waitForFinished(60000);
        direct_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    direct_seconds /= static_cast<double>(state.iterations());
    if (session_seconds > 0 && direct_seconds > 0) state.counters["overhead"] = session_seconds / direct_seconds;
}

void BM_AbortDuringSweep(benchmark::State& state) {
    Workload* w = workload();
    if (w == nullptr) {
        halvane::bench::skip(state, "xfoil or Xvfb is not installed");
        return;
    }
    const Json settings{{"n_panel", 200},        {"reynolds", 1e6},    {"mach", 0.0},       {"ncrit", 9.0},
                        {"xtr_top", 1.0},        {"xtr_bot", 1.0},     {"iter_limit", 200}, {"retries", 1},
                        {"alpha_start", -10.0}, {"alpha_end", 20.0}, {"alpha_step", 0.25}, {"want_cp", true},
                        {"want_bl", true}};
    constexpr int AT_POINT = 4;
    const Eigen::MatrixX2d coordinates = halvane::testing::naca4(0, 0, 12);
    double abort_s = 0.0, point_s = 0.0;
    for (auto _ : state) {
        CancellableAnalysis analysis(w->exe);
        std::atomic<int> reached{-1};
        std::atomic<bool> cancel{false}, ended{false};
        const auto t0 = std::chrono::steady_clock::now();
        std::thread worker([&] {
            try {
                (void)analysis.run(
                    "NACA 0012", coordinates, settings, [&](int i, int, const std::string&) { reached = i; },
                    [&] { return cancel.load(); });
            } catch (const std::exception&) {
            }
            ended = true;
        });
        while (reached.load() < AT_POINT && !ended.load()) std::this_thread::yield();
        const auto t1 = std::chrono::steady_clock::now();
        cancel = true;  // the stopped sweep comes back as an aborted result
        analysis.abort();
        worker.join();
        const auto t2 = std::chrono::steady_clock::now();
        if (reached.load() < AT_POINT) {
            state.SkipWithError("the sweep ended before its fourth point");
            return;
        }
        point_s += std::chrono::duration<double>(t1 - t0).count() / AT_POINT;
        abort_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["abort_ms"] = abort_s / n * 1e3;
    if (point_s > 0) state.counters["abort_over_point"] = abort_s / point_s;
}

BENCHMARK(BM_SweepThroughSession)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AbortDuringSweep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SweepDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
