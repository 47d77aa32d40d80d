// The made-up catalogue of the archive benchmarks: 1,000 airfoils of 160
// points (each its own raw text), 500 XFOIL runs of 41 points with a
// pressure table (and a boundary-layer table when asked), and the peak
// resident memory of the benchmark.
#pragma once

#include <sys/resource.h>

#include <string>

#include "bench_run.h"
#include "common/sqlite_db.h"

namespace halvane::bench {

// The smoke run (bench_run.h) fills a twentieth of it.
inline const int ARCHIVE_AIRFOILS = smoke_or(50, 1000), ARCHIVE_RUNS = smoke_or(25, 500);
inline constexpr int ARCHIVE_COORDS = 160, ARCHIVE_POINTS = 41;

// A JSON table of rows × cols made-up numbers.
inline std::string table_json(int rows, int cols) {
    std::string s = "[";
    for (int i = 0; i < rows; ++i) {
        s += i ? ", [" : "[";
        for (int j = 0; j < cols; ++j) s += (j ? ", " : "") + std::to_string(0.001 * (i * cols + j) + 0.123456789);
        s += "]";
    }
    return s + "]";
}

// Fills a fresh catalogue; `conn` has no open transaction.
inline void fill_archive_catalogue(sqlite::Connection& conn, bool boundary_layer) {
    conn.exec("BEGIN");
    auto airfoil = conn.prepare("INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) "
                                "VALUES (?, ?, ?, 'own', 160, ?)");
    auto coord = conn.prepare("INSERT INTO coordinates VALUES (?, ?, ?, ?)");
    for (int a = 1; a <= ARCHIVE_AIRFOILS; ++a) {
        airfoil.reset();
        airfoil.bind_all(a, "A" + std::to_string(a), "a" + std::to_string(a) + ".dat", "raw " + std::to_string(a)).run();
        for (int k = 0; k < ARCHIVE_COORDS; ++k) {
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
        "INSERT INTO polar_points(run_id, sequence, request_alpha, converged, alpha, cl, cd, cm, cp_json, bl_json) "
        "VALUES (?, ?, ?, 1, ?, 0.5, 0.01, -0.05, ?, ?)");
    const std::string cp = table_json(160, 3);
    const std::string bl = boundary_layer ? table_json(190, 8) : std::string();
    for (int r = 1; r <= ARCHIVE_RUNS; ++r) {
        run.reset();
        run.bind_all(r, r).run();
        for (int p = 0; p < ARCHIVE_POINTS; ++p) {
            point.reset();
            point.bind_all(r, p, -5.0 + 0.5 * p, -5.0 + 0.5 * p, cp);
            if (boundary_layer) point.bind(6, bl);
            point.run();
        }
    }
    conn.commit();
}

inline double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace halvane::bench
