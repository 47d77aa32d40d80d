// The catalogue window's costs the user feels: one keystroke in the search
// field over 2,000 airfoils with 10 stored runs each (search and table
// refill; it should stay well under 100 ms), and one repaint of the Cp plot
// with both overlays.
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/cp_plot.h"
#include "common/data_location.h"
#include "common/number_text.h"

using namespace halvane;

namespace {

constexpr int AIRFOILS = 2000;
constexpr int RUNS_PER_AIRFOIL = 10;

QApplication& app() { return halvane::bench::offscreen_app(); }

// A catalogue of generated airfoils, each with its runs, removed at exit.
class Catalogue {
public:
    Catalogue() {
        path = make_temp_folder("halvane-bench-");
        const auto foils = path / "foils";
        std::filesystem::create_directories(foils);
        for (int i = 0; i < AIRFOILS; ++i) {
            const auto p = halvane::testing::naca4(i % 7, 2 + i % 5, 6 + i % 15, 40);
            std::string text = "NACA " + std::to_string(i % 7) + std::to_string(2 + i % 5) +
                               std::to_string(6 + i % 15) + " #" + std::to_string(i) + "\n";
            for (Eigen::Index r = 0; r < p.rows(); ++r) text += cformat(" %.6f  %.6f\n", p(r, 0), p(r, 1));
            std::ofstream(foils / ("foil" + std::to_string(i) + ".dat")) << text;
        }
        db = path / "airfoils.sqlite3";
        database::set_auto_repair(db, false);
        database::import_directory(db, foils);
        // The runs go in with one transaction: only their volume matters here.
        database::Connection conn = database::connect(db);
        conn.exec("INSERT INTO solvers(name, version) VALUES ('XFOIL', '6.99')");
        sqlite::Transaction tx(conn);
        auto run = conn.prepare(
            "INSERT INTO analysis_runs(airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count) "
            "SELECT id, 1, 'completed', ?, 0, 9, 1, 1, 200, -4, 14, 1, 200, 19, 19 FROM airfoils");
        for (int k = 0; k < RUNS_PER_AIRFOIL; ++k) {
            run.reset();
            run.bind(1, 5e4 * (k + 1)).run();
        }
        conn.exec(
            "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cm) "
            "SELECT r.id, s.n, s.n - 4, 1, s.n - 4, 0.1 * s.n, 0.01, -0.05 FROM analysis_runs r, "
            "(WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < 18) SELECT n FROM seq) s");
        tx.commit();
    }
    ~Catalogue() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
    std::filesystem::path db;
};

Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

void BM_FilterKeystroke(benchmark::State& state) {
    app();
    airfoil_database_main::MainWindow window(catalogue().db);
    window.resize(1280, 800);
    const QString queries[] = {QStringLiteral("naca 2"), QStringLiteral("naca 24"), QStringLiteral("naca 2"),
                               QString()};
    size_t i = 0;
    for (auto _ : state) {
        window.filters->query->setText(queries[i++ % 4]);
        benchmark::DoNotOptimize(window.results->model()->rowCount());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_CpPlotRepaint(benchmark::State& state) {
    app();
    const Eigen::MatrixX2d outline = halvane::testing::naca4(2, 4, 12, 100);
    Table rows(outline.rows(), 3), inviscid(outline.rows(), 3), bl = Table::Zero(outline.rows() + 30, 8);
    double s = 0.0;
    for (Eigen::Index i = 0; i < outline.rows(); ++i) {
        const double x = outline(i, 0), y = outline(i, 1);
        rows.row(i) << x, y, 1.0 - 2.0 * std::sqrt(std::max(x, 0.0)) * (y > 0 ? 1.2 : 0.6);
        inviscid.row(i) << x, y, rows(i, 2) - 0.1;
        if (i > 0) s += (outline.row(i) - outline.row(i - 1)).norm();
        bl.row(i) << s, x, y, 1.0, 0.002 + 0.01 * x, 0.001, 0.003, 2.0;
    }
    for (int k = 0; k < 30; ++k) bl.row(outline.rows() + k) << 0.05 * k, 1.0 + 0.05 * k, 0.0, 1.0, 0.02, 0, 0, 1;
    cp_plot::CpPlot plot;
    plot.resize(900, 520);
    cp_plot::CpPlotInfo info;
    info.title = "NACA 2412";
    info.solver = "XFOIL 6.99";
    info.re = 1e6;
    info.alpha = 4.0;
    info.cl = 0.68;
    info.cd = 0.0075;
    plot.set_data(info, rows, inviscid, bl);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        plot.render(&image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CpPlotRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
