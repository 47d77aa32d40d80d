// A temporary airfoil catalogue that the catalogue lookups of the process use
// while it lives, with helpers that store airfoils and analysis runs in it.
#pragma once

#include <Eigen/Core>
#include <string>
#include <tuple>
#include <vector>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_interface.h"
#include "support/test_support.h"

namespace halvane::testing {

// One stored point: angle, lift and drag coefficient.
using PolarRow = std::tuple<double, double, double>;

class ScopedCatalogue {
public:
    ScopedCatalogue() : previous_(airfoil_source::catalogue_file()) {
        database::initialize(path);
        airfoil_source::set_catalogue_file(path);
    }
    ~ScopedCatalogue() { airfoil_source::set_catalogue_file(previous_); }
    ScopedCatalogue(const ScopedCatalogue&) = delete;
    ScopedCatalogue& operator=(const ScopedCatalogue&) = delete;

    int64_t add_airfoil(const std::string& name, const Eigen::MatrixX2d& points) {
        return database::save_airfoil(path, name, name + ".dat", points, "test");
    }

    // A run of converged points (plus `unconverged` requests that did not
    // converge) with the preparation's settings at the given Reynolds number.
    int64_t add_run(int64_t airfoil_id, double reynolds, const std::vector<PolarRow>& rows,
                    const std::string& error_message = "", const std::string& solver = "XFOIL", int unconverged = 0,
                    bool aborted = false, double mach = 0.0, double alpha_start = -4.0, double alpha_end = 8.0,
                    double alpha_step = 1.0) {
        xfoil::RunConfig cfg;
        cfg.reynolds = reynolds;
        cfg.mach = mach;
        cfg.ncrit = 9.0;
        cfg.xtr_top = 1.0;
        cfg.xtr_bot = 1.0;
        cfg.iter_limit = 200;
        cfg.n_panel = 160;
        cfg.start = alpha_start;
        cfg.end = alpha_end;
        cfg.step = alpha_step;
        xfoil::RunResult result("test", cfg);
        result.aborted = aborted;
        for (const auto& [a, cl, cd] : rows) {
            xfoil::OperPoint p(a);
            p.converged = true;
            p.values["alpha"] = a;
            p.values["CL"] = cl;
            p.values["CD"] = cd;
            result.points.push_back(p);
        }
        for (int i = 0; i < unconverged; ++i) result.points.emplace_back(100.0 + i);
        return database::save_analysis(path, airfoil_id, cfg, &result, "xfoil", error_message, solver, "6.99");
    }

    TempDir dir;
    const std::filesystem::path path = dir / "airfoils.sqlite3";

private:
    std::filesystem::path previous_;
};

// Rows of a polar cl = slope * (alpha - alpha0) with a parabolic drag,
// alpha from `from` to `to` in steps of 1 degree.
inline std::vector<PolarRow> linear_polar(double from, double to, double slope = 0.1, double alpha0 = -2.0,
                                          double cd0 = 0.008) {
    std::vector<PolarRow> rows;
    for (double a = from; a <= to + 1e-9; a += 1.0) {
        const double cl = slope * (a - alpha0);
        rows.emplace_back(a, cl, cd0 + 0.01 * cl * cl);
    }
    return rows;
}

}  // namespace halvane::testing
