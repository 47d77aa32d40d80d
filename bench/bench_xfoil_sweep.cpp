// A 17-point viscous sweep of NACA 0012 (200 panels, Re 1e6, Cp and boundary
// layer dumped) through the driver's session, against XFOIL fed the very same
// command lines from a file. The direct benchmark reports "overhead": the
// session's mean time over the direct mean time.
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "airfoil/naca_coordinates.h"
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

BENCHMARK(BM_SweepThroughSession)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SweepDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
