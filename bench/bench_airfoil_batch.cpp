// The parallel batch of all airfoils on real catalogue airfoils: an XFOIL
// batch of those of the first 40 data files on which xfoil by hand converges
// at every angle x 2 Reynolds numbers x 10 angles at 1, 4 and 8 workers and
// the physical core count (none beyond it), each
// held against XFOIL driven by hand on the same cases right before it (each
// case one xfoil process fed its command lines, as many at a time as the
// batch has workers). Counters: "vs_hand", the by-hand time over the batch
// time at the same worker count, and "per_worker", the by-hand time at one
// worker over workers x the batch time (the goal is at least 0.8 up to the
// physical cores). BE5045FVNC2t.dat, on which XFOIL
// makes no progress at Re 2e5, is left out of those and run on its own
// ("per_case" seconds; the stalled case must be stored as failed). Then a pass over 1,600
// airfoils whose cases are all stored already (skip test only), and a
// Theodorsen batch over 1,600 airfoils in 8 worker processes, its results
// stored after the timed batch ("store_seconds", and "store_share" of the
// whole), and the same batch storing its results as it goes, as the user
// runs it, against the batch that stores nothing ("ratio_to_unstored").
#include <benchmark/benchmark.h>

#include "bench_run.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/xfoil_by_hand.h"
#include "airfoil/ui/parallel_batch.h"
#include "airfoil/xfoil_analysis.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "app/worker_pool.h"
#include "common/data_location.h"
#include "common/processors.h"

using namespace halvane;
using namespace halvane::airfoil_view;

namespace {

const std::filesystem::path DATA = bench::airfoil_data_folder();

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_airfoil_batch";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// The files of the XFOIL batch and of the large batches (fewer in the smoke run).
const int BATCH_FILES = bench::smoke_or(4, 40), LARGE_BATCH_FILES = bench::smoke_or(40, 1600);

// The data file on which XFOIL makes no progress (its drag goes infinite).
constexpr const char* STALLING = "BE5045FVNC2t.dat";

// A new folder under the temporary folder, removed with everything in it
// when the program ends.
std::filesystem::path folder_until_exit(const std::string& prefix) {
    struct Made {
        std::vector<std::filesystem::path> folders;
        ~Made() {
            for (const auto& folder : folders) {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
        }
    };
    static Made made;
    return made.folders.emplace_back(make_temp_folder(prefix));
}

// A catalogue of the first `count` files of the data folder (without the
// stalling file when `converging`, with only it when `stalling`), made once.
std::filesystem::path catalogue_of(int count, bool converging = false, bool stalling = false) {
    static std::map<std::tuple<int, bool, bool>, std::filesystem::path> made;
    const auto key = std::make_tuple(count, converging, stalling);
    if (auto it = made.find(key); it != made.end()) return it->second;
    const std::filesystem::path folder = folder_until_exit("halvane-bench-batch-");
    const auto files = folder / "files";
    std::filesystem::create_directories(files);
    std::vector<std::filesystem::path> all;
    for (const auto& e : std::filesystem::directory_iterator(DATA)) all.push_back(e.path());
    std::sort(all.begin(), all.end());
    for (int i = 0; i < count && i < static_cast<int>(all.size()); ++i) {
        const auto& file = all[static_cast<size_t>(i)];
        const bool is_stalling = file.filename() == STALLING;
        if ((converging && is_stalling) || (stalling && !is_stalling)) continue;
        std::filesystem::copy_file(file, files / file.filename());
    }
    const auto db = folder / "airfoils.sqlite3";
    database::import_directory(db, files, {}, false);
    return made[key] = db;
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

// Each case of a catalogue under the batch's settings as xfoil by hand: its
// command lines, in a folder of its own with the coordinates the driver hands
// XFOIL.
struct HandCase {
    std::filesystem::path folder;
    std::vector<std::string> lines;
};

std::vector<HandCase> hand_cases(const std::filesystem::path& db) {
    static std::map<std::filesystem::path, std::vector<HandCase>> made;
    if (auto it = made.find(db); it != made.end()) return it->second;
    const Json s = xfoil_settings();
    std::vector<HandCase> out;
    const std::filesystem::path root = folder_until_exit("halvane-bench-hand-");
    for (const auto& row : database::all_airfoils(db)) {
        const auto coords = database::get_airfoil(db, row.id).second;
        for (double re : s.at("reynolds_values")) {
            HandCase c;
            c.folder = root / std::to_string(out.size());
            std::filesystem::create_directories(c.folder);
            xfoil::write_airfoil_dat((c.folder / "input.dat").string(), row.name, coords);
            std::vector<std::string> sequence;
            for (double a = s.at("alpha_start").get<double>(); a <= s.at("alpha_end").get<double>() + 1e-9;
                 a += s.at("alpha_step").get<double>()) {
                sequence.push_back("ALFA " + format_g(a));
            }
            c.lines = halvane::testing::hand_polar_commands("input.dat", s.at("n_panel").get<int>(), re,
                                                            s.at("iter_limit").get<int>(), sequence);
            out.push_back(std::move(c));
        }
    }
    return made[db] = out;
}

// Runs xfoil by hand on every case, `workers` processes at a time; `each`
// (from several threads) gets each case's index and the polar it wrote.
// Returns the seconds taken.
double by_hand(const std::vector<HandCase>& cases, int workers,
               const std::function<void(size_t, const xfoil::PolarFile&)>& each = {}) {
    std::atomic<size_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (size_t i = next++; i < cases.size(); i = next++) {
                const auto polar = halvane::testing::xfoil_by_hand(cases[i].folder, cases[i].lines);
                if (each) each(i, polar);
            }
        });
    }
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The airfoils of catalogue_of(BATCH_FILES, true) on which xfoil by hand
// converges at every angle of both Reynolds numbers, as a catalogue of their
// own, made once (by hand, `workers` processes at a time). On them the batch
// does the work xfoil by hand does; elsewhere it solves a point that failed
// once more from a fresh boundary layer, which by hand does not.
std::filesystem::path converging_catalogue(int workers) {
    static std::optional<std::filesystem::path> made;
    if (made) return *made;
    const auto base = catalogue_of(BATCH_FILES, true);
    const auto cases = hand_cases(base);
    const Json s = xfoil_settings();
    const size_t angles = static_cast<size_t>(
        std::llround((s.at("alpha_end").get<double>() - s.at("alpha_start").get<double>()) / s.at("alpha_step").get<double>()) + 1);
    std::vector<char> converged(cases.size(), 0);
    by_hand(cases, workers, [&](size_t i, const xfoil::PolarFile& polar) {
        converged[i] = halvane::testing::polar_angles(polar).size() == angles ? 1 : 0;
    });
    const std::filesystem::path folder = folder_until_exit("halvane-bench-batch-");
    const auto files = folder / "files";
    std::filesystem::create_directories(files);
    const auto rows = database::all_airfoils(base);
    const size_t per_airfoil = s.at("reynolds_values").size();
    for (size_t r = 0; r < rows.size(); ++r) {
        bool all = true;
        for (size_t k = 0; k < per_airfoil; ++k) all = all && converged[r * per_airfoil + k] != 0;
        if (all) std::filesystem::copy_file(DATA / rows[r].filename, files / rows[r].filename);
    }
    const auto db = folder / "airfoils.sqlite3";
    database::import_directory(db, files, {}, false);
    return *(made = db);
}

// One XFOIL batch over a fresh copy of the catalogue `base` with `workers`
// workers: its seconds, its summary and the copy it stored into.
struct TimedBatch {
    double seconds = 0.0;
    BatchSummary summary;
    std::filesystem::path db;
};

TimedBatch timed_batch(benchmark::State& state, const std::filesystem::path& base, const std::string& exe,
                       int workers) {
    state.PauseTiming();
    TimedBatch out;
    out.db = fresh_copy(base);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    ParallelBatchRunner runner(BatchCatalogue::standard(), out.db, "xfoil", xfoil_settings(), exe, workers);
    out.summary = run_batch(runner);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

// The by-hand seconds at one worker, for "per_worker".
double& hand_seconds_one() {
    static double seconds = 0.0;
    return seconds;
}

// The batch and xfoil by hand on the same cases with the same number of
// processes at a time, one right after the other, so that the machine's load
// falls on both alike. "vs_hand" is the by-hand time over the batch time (the
// batch's efficiency per worker against by hand), "per_worker" the by-hand
// time at one process over workers x the batch time.
void BM_XfoilBatchAgainstHand(benchmark::State& state) {
    if (!std::filesystem::is_directory(DATA)) return halvane::bench::skip(state, "no airfoil data at " + DATA.string());
    app();
    const auto exe = xfoil::find_solver();
    if (!exe) {
        halvane::bench::skip(state, "xfoil is not installed");
        return;
    }
    const int workers = static_cast<int>(state.range(0));
    const auto base = converging_catalogue(physical_core_count().value_or(cpu_count()));
    const auto cases = hand_cases(base);
    double hand = 0.0, batch = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        hand += by_hand(cases, workers);
        state.ResumeTiming();
        const TimedBatch run = timed_batch(state, base, *exe, workers);
        batch += run.seconds;
        if (run.summary.done != static_cast<int>(cases.size())) state.SkipWithError("not every case ran");
    }
    hand /= static_cast<double>(state.iterations());
    batch /= static_cast<double>(state.iterations());
    if (workers == 1) hand_seconds_one() = hand;
    state.counters["hand_s"] = hand;
    state.counters["vs_hand"] = hand / batch;
    if (hand_seconds_one() > 0.0) state.counters["per_worker"] = hand_seconds_one() / (workers * batch);
    state.counters["cases"] = static_cast<double>(cases.size());
}

void worker_counts(benchmark::internal::Benchmark* b) {
    const int physical = physical_core_count().value_or(cpu_count());
    for (const int n : {1, 4, 8}) {
        if (n <= physical) b->Arg(n);
    }
    if (physical > 8) b->Arg(physical);
}
BENCHMARK(BM_XfoilBatchAgainstHand)->Apply(worker_counts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The stalling airfoil's two cases on one worker: each ends within seconds,
// not at the read time-out, and the one that stalls is stored with the
// angles it stalled on unconverged (or as failed, when none converged).
void BM_StallingXfoilCase(benchmark::State& state) {
    if (!std::filesystem::is_directory(DATA)) return halvane::bench::skip(state, "no airfoil data at " + DATA.string());
    app();
    const auto exe = xfoil::find_solver();
    if (!exe) {
        halvane::bench::skip(state, "xfoil is not installed");
        return;
    }
    const auto base = catalogue_of(40, false, true);
    double seconds = 0.0;
    for (auto _ : state) {
        const TimedBatch run = timed_batch(state, base, *exe, 1);
        seconds += run.seconds;
        int short_of_angles = 0;
        for (const auto& row : database::all_airfoils(run.db)) {
            for (const auto& stored : database::list_analysis_runs(run.db, row.id)) {
                short_of_angles +=
                    stored.status == database::STATUS_FAILED || stored.converged_count < stored.requested_count ? 1 : 0;
            }
        }
        if (run.summary.done != 2 || short_of_angles == 0)
            state.SkipWithError("the stalling case was stored with every angle converged");
    }
    state.counters["per_case"] = seconds / static_cast<double>(state.iterations()) / 2.0;
}
BENCHMARK(BM_StallingXfoilCase)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SkipOnlyPass1600(benchmark::State& state) {
    if (!std::filesystem::is_directory(DATA)) return halvane::bench::skip(state, "no airfoil data at " + DATA.string());
    app();
    const auto db = fresh_copy(catalogue_of(LARGE_BATCH_FILES));
    const Json settings = xfoil_settings();
    // One stored run per airfoil and Reynolds number, with the batch's conditions.
    for (const auto& row : database::all_airfoils(db)) {
        for (double re : {200000.0, 500000.0}) {
            RunSettings c{re, 0.0, 9.0, 1.0, 1.0, 100, 0.0, 9.0, 1.0, 160};
            TheoryResult result;
            TheoryPoint p(0.0);
            // A usable point, as every engine stores one: angle, lift and drag.
            p.values["alpha"] = 0.0;
            p.values["CL"] = 0.1;
            p.values["CD"] = 0.01;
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

// The Theodorsen batch of `db` in 8 worker processes through `catalogue`:
// its summary and its wall time.
std::pair<BatchSummary, double> theodorsen_batch(const std::filesystem::path& db, BatchCatalogue catalogue) {
    const QString program = QString::fromStdString((std::filesystem::path(HALVANE_BINARY_DIR) / "bin/halvane").string());
    catalogue.make_pool = [&](int n, const std::vector<std::string>& paths) -> std::unique_ptr<JobPool> {
        return std::make_unique<worker::WorkerPool>(n, airfoil_batch_worker::INIT_JOB, Json(paths), program,
                                                    worker::WorkerDeath::break_pool);
    };
    const Json settings{{"alpha_start", -4.0}, {"alpha_end", 10.0}, {"alpha_step", 1.0}, {"resolution", 512},
                        {"axis", "report"},    {"max_iter", 80},    {"tolerance", 1e-10}, {"want_cp", false}};
    const auto start = std::chrono::steady_clock::now();
    ParallelBatchRunner runner(catalogue, db, "theodorsen", settings, std::nullopt, 8);
    const BatchSummary s = run_batch(runner);
    return {s, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

void BM_TheodorsenBatch1600(benchmark::State& state) {
    if (!std::filesystem::is_directory(DATA)) return halvane::bench::skip(state, "no airfoil data at " + DATA.string());
    app();
    const auto base = catalogue_of(LARGE_BATCH_FILES);
    double store_seconds = 0.0, batch_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = fresh_copy(base);
        state.ResumeTiming();
        // The timed batch keeps what it would store; the stores are timed
        // afterwards, through the same save, so that the figure is the
        // theory's and the batch's and the store's share is told apart.
        BatchCatalogue catalogue = BatchCatalogue::standard();
        std::mutex m;
        std::vector<std::pair<int64_t, AnalysisOutcome>> kept;
        const auto save = catalogue.save_analysis;
        catalogue.save_analysis = [&](const Path&, int64_t id, const AnalysisOutcome& o) {
            std::lock_guard lock(m);
            kept.emplace_back(id, o);
        };
        catalogue.save_analyses = nullptr;  // every run through the keeping save_analysis
        const auto [s, seconds] = theodorsen_batch(db, catalogue);
        batch_seconds += seconds;
        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& [id, outcome] : kept) save(db, id, outcome);
        store_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
        state.counters["saved"] = s.saved;
        state.counters["errors"] = s.errors;
    }
    state.counters["store_seconds"] = store_seconds / static_cast<double>(state.iterations());
    if (batch_seconds > 0.0) state.counters["store_share"] = store_seconds / (batch_seconds + store_seconds);
}
BENCHMARK(BM_TheodorsenBatch1600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same batch as the user waits for it, the results stored in the
// catalogue as they come in (the check of the whole file before each write
// is what made a store cost more than its run). "ratio_to_unstored": its
// time over that of the same batch with nothing stored, measured right
// before it; "stored_runs" counts the runs the catalogue holds afterwards.
void BM_TheodorsenBatch1600Stored(benchmark::State& state) {
    if (!std::filesystem::is_directory(DATA)) return halvane::bench::skip(state, "no airfoil data at " + DATA.string());
    app();
    const auto base = catalogue_of(LARGE_BATCH_FILES);
    double stored_seconds = 0.0, unstored_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        BatchCatalogue unstored = BatchCatalogue::standard();
        unstored.save_analysis = [](const Path&, int64_t, const AnalysisOutcome&) {};
        unstored.save_analyses = nullptr;
        unstored_seconds += theodorsen_batch(fresh_copy(base), unstored).second;
        const auto db = fresh_copy(base);
        state.ResumeTiming();
        const auto [s, seconds] = theodorsen_batch(db, BatchCatalogue::standard());
        stored_seconds += seconds;
        state.counters["saved"] = s.saved;
        state.counters["errors"] = s.errors;
        state.counters["stored_runs"] = static_cast<double>(database::count_analysis_runs(db));
    }
    if (unstored_seconds > 0.0) state.counters["ratio_to_unstored"] = stored_seconds / unstored_seconds;
    state.counters["unstored_s"] = unstored_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TheodorsenBatch1600Stored)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
