// The all-data archive import at the size of a well-used installation:
// 1,000 airfoils of 160 points and 500 runs of 41 points with pressure
// tables, read into empty stores and into stores that already hold it all.
// The import into empty stores is set against a raw SQLite bulk insert of the
// same rows (the goal is at most 2 times); 2,000 aircraft rows merged
// against 2,000 stored ones should take under 5 s; the process's peak
// resident size is reported (the goal is < 300 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "common/data_location.h"

using namespace halvane;
using namespace halvane::analysis_archive;

namespace {

constexpr int AIRFOILS = 1000, COORDS = 160, RUNS = 500, POINTS = 41, AIRCRAFT = 2000;

std::string table_json(int rows, int cols) {
    std::string s = "[";
    for (int i = 0; i < rows; ++i) {
        s += i ? ", [" : "[";
        for (int j = 0; j < cols; ++j) s += (j ? ", " : "") + std::to_string(0.001 * (i * cols + j) + 0.123456789);
        s += "]";
    }
    return s + "]";
}

// Fills a fresh catalogue with the rows; `conn` has no open transaction.
void fill_catalogue(sqlite::Connection& conn) {
    conn.exec("BEGIN");
    auto airfoil = conn.prepare("INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) "
                                "VALUES (?, ?, ?, 'own', 160, ?)");
    auto coord = conn.prepare("INSERT INTO coordinates VALUES (?, ?, ?, ?)");
    for (int a = 1; a <= AIRFOILS; ++a) {
        airfoil.reset();
        airfoil.bind_all(a, "A" + std::to_string(a), "a" + std::to_string(a) + ".dat", "raw " + std::to_string(a)).run();
        for (int k = 0; k < COORDS; ++k) {
            coord.reset();
            coord.bind_all(a, k, k / 160.0, 0.01 * k / 160.0).run();
        }
    }
    conn.exec("INSERT OR IGNORE INTO solvers(name, version) VALUES ('XFOIL', '6.99')");
    auto run = conn.prepare(
        "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
        "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, created_at) VALUES (?, ?, "
        "(SELECT id FROM solvers WHERE name='XFOIL'), 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, -5.0, 15.0, "
        "0.5, 160, '2024-01-01 00:00:00')");
    auto point = conn.prepare(
        "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cm, cp_json) "
        "VALUES (?, ?, ?, 1, ?, 0.5, 0.01, -0.05, ?)");
    const std::string cp = table_json(160, 3);
    for (int r = 1; r <= RUNS; ++r) {
        run.reset();
        run.bind_all(r, r).run();
        for (int p = 0; p < POINTS; ++p) {
            point.reset();
            point.bind_all(r, p, -5.0 + 0.5 * p, -5.0 + 0.5 * p, cp).run();
        }
    }
    conn.commit();
}

class Fixture {
public:
    Fixture() : folder(make_temp_folder("halvane-bench-import-")) {
        const auto source = folder / "source.db";
        database::initialize(source);
        sqlite::Connection conn(source);
        fill_catalogue(conn);
        export_archive({source, archive(), true, true, {"analyses"}}, {});
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path archive() const { return folder / "all.b2c"; }
    // A fresh, empty catalogue.
    std::filesystem::path empty_target(const std::string& name) const {
        const auto path = folder / name;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path.string() + suffix);
        database::initialize(path);
        return path;
    }
    std::filesystem::path folder;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

constexpr double RECORDS = AIRFOILS + RUNS;

void BM_ImportIntoEmptyStores(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const auto target = f.empty_target("empty.db");
        state.ResumeTiming();
        const auto r = import_archive(target, f.archive(), {});
        benchmark::DoNotOptimize(r.counts.of("runs_added"));
    }
    state.counters["records_per_s"] = benchmark::Counter(RECORDS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ImportIntoEmptyStores)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportIntoFullStores(benchmark::State& state) {
    Fixture& f = fixture();
    const auto target = f.empty_target("full.db");
    import_archive(target, f.archive(), {});
    for (auto _ : state) {
        const auto r = import_archive(target, f.archive(), {});
        benchmark::DoNotOptimize(r.counts.of("runs_skipped"));
    }
    state.counters["records_per_s"] = benchmark::Counter(RECORDS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ImportIntoFullStores)->Unit(benchmark::kMillisecond)->Iterations(2);

// The yardstick: the same rows by prepared statements in one transaction.
void BM_RawSqliteBulkInsert(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const auto target = f.empty_target("raw.db");
        sqlite::Connection conn(target);
        state.ResumeTiming();
        fill_catalogue(conn);
    }
    state.counters["records_per_s"] = benchmark::Counter(RECORDS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawSqliteBulkInsert)->Unit(benchmark::kMillisecond)->Iterations(2);

// 2,000 archive aircraft against 2,000 stored ones, none the same.
void BM_AircraftAgainstStored(benchmark::State& state) {
    Fixture& f = fixture();
    const auto path = f.folder / "aircraft.db";
    std::vector<Json> rows;
    for (int i = 0; i < AIRCRAFT; ++i)
        rows.push_back(Json{{"id", i + 1}, {"name", "new " + std::to_string(i)}, {"span", 10.0 + i},
                            {"spec_json", R"({"span": )" + std::to_string(10.0 + i) + R"(, "area": 15.2})"}});
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        sqlite::Connection conn(path);
        conn.exec("CREATE TABLE aircraft(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, span REAL,"
                  " spec_json TEXT); BEGIN");
        auto add = conn.prepare("INSERT INTO aircraft(name, span, spec_json) VALUES (?, ?, ?)");
        for (int i = 0; i < AIRCRAFT; ++i) {
            add.reset();
            add.bind_all("old " + std::to_string(i), -1.0 - i, R"({"span": -1})").run();
        }
        state.ResumeTiming();
        const RowMerge r = import_rows(conn, "", "aircraft", rows, {"id", "name"}, "name", {}, {});
        conn.commit();
        benchmark::DoNotOptimize(r.added);
    }
}
BENCHMARK(BM_AircraftAgainstStored)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
