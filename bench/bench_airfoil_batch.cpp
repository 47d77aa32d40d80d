// The parallel batch of all airfoils on real catalogue airfoils: an XFOIL
// batch of 40 airfoils x 2 Reynolds numbers x 10 angles at 1, 4, 8 and 16
// workers (the counter "speedup" is the time at one worker over the time
// here; the goal is about 0.8 x workers up to the physical cores), a pass
// over 1,600 airfoils whose cases are all stored already (skip test only),
// and a Theodorsen batch over 1,600 airfoils in 8 worker processes with the
// share of its time spent storing ("store_share").
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "airfoil/database.h"
#include "airfoil/ui/parallel_batch.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "app/worker_pool.h"
#include "common/data_location.h"

using namespace halvane;
using namespace halvane::airfoil_view;

namespace {

const std::filesystem::path DATA = std::filesystem::path(HALVANE_DATA_DIR) / "airfoils";

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_airfoil_batch";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A catalogue of the first `count` files of the data folder, made once.
std::filesystem::path catalogue_of(int count) {
    static std::map<int, std::filesystem::path> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const std::filesystem::path folder = make_temp_folder("halvane-bench-batch-");
    const auto files = folder / "files";
    std::filesystem::create_directories(files);
    std::vector<std::filesystem::path> all;
    for (const auto& e : std::filesystem::directory_iterator(DATA)) all.push_back(e.path());
    std::sort(all.begin(), all.end());
    for (int i = 0; i < count && i < static_cast<int>(all.size()); ++i) {
        std::filesystem::copy_file(all[static_cast<size_t>(i)], files / all[static_cast<size_t>(i)].filename());
    }
    const auto db = folder / "airfoils.sqlite3";
    database::import_directory(db, files, {}, false);
    return made[count] = db;
}

// A copy of a catalogue, so that every pass starts without runs.
std::filesystem::path fresh_copy(const std::filesystem::path& db) {
    const auto copy = db.parent_path() / "pass.sqlite3";
    std::filesystem::copy_file(db, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

BatchSummary run_batch(ParallelBatchRunner& runner) {
    std::optional<BatchSummary> summary;
    QObject::connect(&runner, &ParallelBatchRunner::finished, [&](const BatchSummary& s) { summary = s; });
    runner.start();
    while (!summary || runner.running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    runner.wait();
    return *summary;
}

Json xfoil_settings() {
    return Json{{"reynolds_values", {200000.0, 500000.0}},
                {"mach", 0.0},
                {"ncrit", 9.0},
                {"xtr_top", 1.0},
                {"xtr_bot", 1.0},
                {"alpha_start", 0.0},
                {"alpha_end", 9.0},
                {"alpha_step", 1.0},
                {"n_panel", 160},
                {"iter_limit", 100},
                {"retries", 0},
                {"want_cp", false},
                {"want_bl", false}};
}

void BM_ParallelXfoilBatch(benchmark::State& state) {
    app();
    const auto exe = xfoil::find_solver();
    if (!exe) {
        state.SkipWithError("xfoil is not installed");
        return;
    }
    static double one_worker_seconds = 0.0;
    const int workers = static_cast<int>(state.range(0));
    const auto base = catalogue_of(40);
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = fresh_copy(base);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ParallelBatchRunner runner(BatchCatalogue::standard(), db, "xfoil", xfoil_settings(), exe, workers);
        const BatchSummary s = run_batch(runner);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s.done != 80) state.SkipWithError("not every case ran");
    }
    seconds /= static_cast<double>(state.iterations());
    if (workers == 1) one_worker_seconds = seconds;
    if (one_worker_seconds > 0.0) state.counters["speedup"] = one_worker_seconds / seconds;
    state.counters["cases"] = 80;
}
BENCHMARK(BM_ParallelXfoilBatch)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SkipOnlyPass1600(benchmark::State& state) {
    app();
    const auto db = fresh_copy(catalogue_of(1600));
    const Json settings = xfoil_settings();
    // One stored run per airfoil and Reynolds number, with the batch's conditions.
    for (const auto& row : database::all_airfoils(db)) {
        for (double re : {200000.0, 500000.0}) {
            RunSettings c{re, 0.0, 9.0, 1.0, 1.0, 100, 0.0, 9.0, 1.0, 160};
            TheoryResult result;
            TheoryPoint p(0.0);
            p.values["CL"] = 0.1;
            result.points.push_back(p);
            database::save_analysis(db, row.id, c, &result, "xfoil");
        }
    }
    for (auto _ : state) {
        ParallelBatchRunner runner(BatchCatalogue::standard(), db, "xfoil", settings, std::string("xfoil"), 8);
        const BatchSummary s = run_batch(runner);
        if (s.skipped != s.total) state.SkipWithError("a case was not skipped");
        state.counters["cases"] = s.total;
    }
}
BENCHMARK(BM_SkipOnlyPass1600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_TheodorsenBatch1600(benchmark::State& state) {
    app();
    const auto base = catalogue_of(1600);
    const QString program = QString::fromStdString((std::filesystem::path(HALVANE_BINARY_DIR) / "bin/halvane").string());
    double store_seconds = 0.0, total_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = fresh_copy(base);
        state.ResumeTiming();
        BatchCatalogue catalogue = BatchCatalogue::standard();
        std::mutex m;
        const auto save = catalogue.save_analysis;
        catalogue.save_analysis = [&](const Path& path, int64_t id, const AnalysisOutcome& o) {
            const auto t0 = std::chrono::steady_clock::now();
            save(path, id, o);
            std::lock_guard lock(m);
            store_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        catalogue.make_pool = [&](int n, const std::vector<std::string>& paths) -> std::unique_ptr<JobPool> {
            return std::make_unique<worker::WorkerPool>(n, airfoil_batch_worker::INIT_JOB, Json(paths), program,
                                                        worker::WorkerDeath::break_pool);
        };
        const Json settings{{"alpha_start", -4.0}, {"alpha_end", 10.0}, {"alpha_step", 1.0}, {"resolution", 512},
                            {"axis", "report"},    {"max_iter", 80},    {"tolerance", 1e-10}, {"want_cp", false}};
        const auto start = std::chrono::steady_clock::now();
        ParallelBatchRunner runner(catalogue, db, "theodorsen", settings, std::nullopt, 8);
        const BatchSummary s = run_batch(runner);
        total_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["saved"] = s.saved;
        state.counters["errors"] = s.errors;
    }
    if (total_seconds > 0.0) state.counters["store_share"] = store_seconds / total_seconds;
}
BENCHMARK(BM_TheodorsenBatch1600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
