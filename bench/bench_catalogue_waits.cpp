// The waits of the airfoil catalogue over the real airfoil files (2,174 of
// them): importing the folder into an empty store, opening the window on
// that store and showing it, a search by name and by a thickness range, the
// rows selected one after another (outline, coordinates, runs), and one
// airfoil with many stored runs. Each figure is given beside a reference of
// the same run (counter "ratio_to_*"): the machine is shared and its times
// wander, the ratio less.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_panels.h"
#include "bench_run.h"
#include "common/data_location.h"
#include "common/sqlite_db.h"
#include "offscreen_app.h"

using namespace halvane;

namespace {

double ms_since(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// Shown and its first events served (the first frame painted).
void show_and_settle(QWidget& window) {
    window.resize(1280, 800);
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The real airfoil files (all of them, or the first 200 in the smoke run)
// and a store holding them, removed at exit.
class RealCatalogue {
public:
    RealCatalogue() {
        path = make_temp_folder("halvane-bench-waits-");
        const auto source = halvane::bench::airfoil_data_folder();
        std::error_code ec;
        if (!std::filesystem::is_directory(source, ec)) return;
        std::vector<std::filesystem::path> all;
        for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
            if (entry.path().extension() == ".dat") all.push_back(entry.path());
        }
        std::sort(all.begin(), all.end());
        if (halvane::bench::smoke_run() && all.size() > 200) all.resize(200);
        folder = path / "foils";
        std::filesystem::create_directories(folder);
        for (const auto& file : all) std::filesystem::copy_file(file, folder / file.filename());
        files = static_cast<int>(all.size());
        db = path / "airfoils.sqlite3";
        database::set_auto_repair(db, false);
        database::import_directory(db, folder);
        // One airfoil with many runs: 200 XFOIL polars of 37 angles each.
        database::Connection conn = database::connect(db);
        conn.exec("INSERT INTO solvers(name, version) VALUES ('XFOIL', '6.99')");
        sqlite::Transaction tx(conn);
        conn.exec(
            "INSERT INTO analysis_runs(airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count) "
            "SELECT (SELECT MIN(id) FROM airfoils), 1, 'completed', 2e4 * s.n, 0, 9, 1, 1, 200, -4, 14, 0.5, 200, "
            "37, 37 FROM (WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < " +
            std::to_string(RUNS) + ") SELECT n FROM seq) s");
        conn.exec(
            "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cm) "
            "SELECT r.id, s.n, 0.5 * s.n - 4, 1, 0.5 * s.n - 4, 0.05 * s.n, 0.01, -0.05 FROM analysis_runs r, "
            "(WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < 36) SELECT n FROM seq) s");
        tx.commit();
        auto first = conn.prepare("SELECT MIN(id) FROM airfoils");
        if (first.step()) many_runs_id = first.get_int(0);
    }
    ~RealCatalogue() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    static constexpr int RUNS = 200;
    std::filesystem::path path;
    std::filesystem::path folder;
    std::filesystem::path db;
    int files = 0;
    int64_t many_runs_id = 0;
};

RealCatalogue& real() {
    static RealCatalogue c;
    return c;
}

bool skipped_without_files(benchmark::State& state) {
    if (real().files > 0) return false;
    halvane::bench::skip(state, "the real airfoil files are not here (HALVANE_DATA_DIR)");
    return true;
}

// The reference of the import: every file read whole and its text stored as
// one row in one transaction of a bare SQLite file.
double bare_store_ms() {
    QElapsedTimer clock;
    clock.start();
    const auto db = real().path / "bare.sqlite3";
    std::filesystem::remove(db);
    {
        sqlite::Connection conn(db);
        conn.exec("CREATE TABLE files(name TEXT, body TEXT)");
        sqlite::Transaction tx(conn);
        auto insert = conn.prepare("INSERT INTO files VALUES(?, ?)");
        for (const auto& entry : std::filesystem::directory_iterator(real().folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            insert.reset();
            insert.bind_all(entry.path().filename().string(), body).run();
        }
        tx.commit();
    }
    return ms_since(clock);
}

void BM_ImportRealFolder(benchmark::State& state) {
    if (skipped_without_files(state)) return;
    const auto db = real().path / "import.sqlite3";
    double import_ms = 0.0;
    double bare_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(db);
        database::set_auto_repair(db, state.range(0) == 1);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const auto result = database::import_directory(db, real().folder);
        import_ms += ms_since(clock);
        benchmark::DoNotOptimize(result.imported);
        state.PauseTiming();
        bare_ms += bare_store_ms();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 1 ? "automatic repair on" : "automatic repair off");
    state.counters["files"] = real().files;
    state.counters["ratio_to_bare_store"] = bare_ms > 0.0 ? import_ms / bare_ms : 0.0;
}
BENCHMARK(BM_ImportRealFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference of the window: a bare main window with a table of as many
// rows of five columns, shown the same way.
double bare_table_window_ms(int rows) {
    QElapsedTimer clock;
    clock.start();
    {
        QMainWindow window;
        auto* model = new QStandardItemModel(rows, 5, &window);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 5; ++c) model->setItem(r, c, new QStandardItem(QString::number(r * 5 + c)));
        }
        auto* table = new QTableView;
        table->setModel(model);
        window.setCentralWidget(table);
        show_and_settle(window);
    }
    QCoreApplication::processEvents();
    return ms_since(clock);
}

void BM_OpenCatalogueWindow(benchmark::State& state) {
    if (skipped_without_files(state)) return;
    halvane::bench::offscreen_app();
    double window_ms = 0.0;
    double bare_ms = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        {
            airfoil_database_main::MainWindow window(real().db);
            show_and_settle(window);
            window_ms += ms_since(clock);
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        bare_ms += bare_table_window_ms(real().files);
        state.ResumeTiming();
    }
    state.counters["ratio_to_bare_table"] = bare_ms > 0.0 ? window_ms / bare_ms : 0.0;
}
BENCHMARK(BM_OpenCatalogueWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The searches a user types, then the fields emptied again: a name, and a
// thickness range of 10 % to 14 %.
void BM_CatalogueSearch(benchmark::State& state) {
    if (skipped_without_files(state)) return;
    halvane::bench::offscreen_app();
    airfoil_database_main::MainWindow window(real().db);
    show_and_settle(window);
    double search_ms = 0.0;
    double bare_ms = 0.0;
    const bool by_thickness = state.range(0) == 1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (by_thickness) {
            window.filters->tmin->setValue(10.0);
            window.filters->tmax->setValue(14.0);
            QCoreApplication::processEvents();
            window.filters->tmin->setValue(0.0);
            window.filters->tmax->setValue(100.0);
        } else {
            window.filters->query->setText(QStringLiteral("naca"));
            QCoreApplication::processEvents();
            window.filters->query->clear();
        }
        QCoreApplication::processEvents();
        search_ms += ms_since(clock);
        state.PauseTiming();
        clock.restart();
        benchmark::DoNotOptimize(database::search(real().db, by_thickness ? "" : "naca"));
        benchmark::DoNotOptimize(database::search(real().db));
        bare_ms += ms_since(clock);
        state.ResumeTiming();
    }
    state.SetLabel(by_thickness ? "thickness range" : "name");
    state.counters["ratio_to_store_search"] = bare_ms > 0.0 ? search_ms / bare_ms : 0.0;
}
BENCHMARK(BM_CatalogueSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The rows selected one after another (the down-arrow key held): each shows
// the airfoil's outline, description, coordinates and runs.
void BM_SelectRowsInTurn(benchmark::State& state) {
    if (skipped_without_files(state)) return;
    halvane::bench::offscreen_app();
    airfoil_database_main::MainWindow window(real().db);
    show_and_settle(window);
    const int rows = window.results->model()->rowCount();
    int row = 1;
    double select_ms = 0.0;
    double read_ms = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window.results->selectRow(row);
        QCoreApplication::processEvents();
        select_ms += ms_since(clock);
        state.PauseTiming();
        const int64_t id = window.results->model()->index(row, 0).data(Qt::UserRole).toLongLong();
        clock.restart();
        benchmark::DoNotOptimize(database::get_airfoil(real().db, id));
        benchmark::DoNotOptimize(database::list_analysis_runs(real().db, id));
        read_ms += ms_since(clock);
        row = 1 + row % (rows - 1);
        state.ResumeTiming();
    }
    state.counters["ratio_to_store_reads"] = read_ms > 0.0 ? select_ms / read_ms : 0.0;
}
BENCHMARK(BM_SelectRowsInTurn)->Unit(benchmark::kMillisecond);

// The airfoil with many runs selected (after another one): its runs table
// and the polar page of its first run.
void BM_SelectAirfoilWithManyRuns(benchmark::State& state) {
    if (skipped_without_files(state)) return;
    halvane::bench::offscreen_app();
    airfoil_database_main::MainWindow window(real().db);
    show_and_settle(window);
    const int many = window.results_model->row_of(real().many_runs_id).value_or(0);
    double select_ms = 0.0;
    double read_ms = 0.0;
    for (auto _ : state) {
        window.results->selectRow(many == 0 ? 1 : 0);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window.results->selectRow(many);
        QCoreApplication::processEvents();
        select_ms += ms_since(clock);
        state.PauseTiming();
        clock.restart();
        const auto runs = database::list_analysis_runs(real().db, real().many_runs_id);
        benchmark::DoNotOptimize(database::get_analysis_run_summary(real().db, runs.front().id));
        read_ms += ms_since(clock);
        state.ResumeTiming();
    }
    state.counters["runs"] = RealCatalogue::RUNS;
    state.counters["ratio_to_store_reads"] = read_ms > 0.0 ? select_ms / read_ms : 0.0;
}
BENCHMARK(BM_SelectAirfoilWithManyRuns)->Unit(benchmark::kMillisecond);

}  // namespace
