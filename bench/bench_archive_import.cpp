// The all-data archive import at the size of a well-used installation:
// 1,000 airfoils of 160 points and 500 runs of 41 points with pressure
// tables, read into empty stores and into stores that already hold it all.
// The import into empty stores is set against a raw SQLite bulk insert of the
// same rows (the goal is at most 2 times); 2,000 aircraft rows merged
// against 2,000 stored ones should take under 5 s; the process's peak
// resident size is reported (the goal is < 300 MB).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "archive_catalogue.h"
#include "common/data_location.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using halvane::bench::peak_rss_mb;

namespace {

const int AIRCRAFT = bench::smoke_or(100, 2000);

class Fixture {
public:
    Fixture() : folder(make_temp_folder("halvane-bench-import-")) {
        const auto source = folder / "source.db";
        database::initialize(source);
        sqlite::Connection conn(source);
        bench::fill_archive_catalogue(conn, false);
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

const double RECORDS = bench::ARCHIVE_AIRFOILS + bench::ARCHIVE_RUNS;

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
        bench::fill_archive_catalogue(conn, false);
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

