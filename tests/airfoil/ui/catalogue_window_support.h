// Stored runs for the tests of the catalogue window and its result pages:
// points with lift, drag and moment, and optionally a pressure distribution
// along the airfoil's own outline and boundary-layer rows with a wake.
#pragma once

#include <Eigen/Core>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "airfoil/database.h"

namespace halvane::testing {

struct StoredRun {
    std::string solver = "XFOIL";
    std::string version = "6.99";
    std::vector<double> alphas = {-2.0, 0.0, 2.0, 4.0};
    bool cp = true;
    bool bl = false;
    double reynolds = 200000.0;
    double mach = 0.0;
    int panel_count = 160;
    int unconverged = 0;          // further requests that did not converge
    std::optional<Json> extra;    // solver data of every point
};

// A pressure distribution over the outline: suction on the upper surface
// growing with the angle, a stagnation point at the leading edge.
inline Table pressure_rows(const Eigen::MatrixX2d& outline, double alpha) {
    Table t(outline.rows(), 3);
    for (Eigen::Index i = 0; i < outline.rows(); ++i) {
        const double x = outline(i, 0), y = outline(i, 1);
        const double side = y >= 0.0 ? 1.0 : -1.0;
        t(i, 0) = x;
        t(i, 1) = y;
        t(i, 2) = 1.0 - 1.6 * std::sqrt(std::max(x, 0.0)) * (1.0 + side * 0.1 * alpha) * (1.0 - 0.5 * x);
    }
    return t;
}

// Boundary-layer rows over the outline (arc length rising) and five wake
// rows behind the trailing edge.
inline Table layer_rows(const Eigen::MatrixX2d& outline) {
    const Eigen::Index n = outline.rows();
    Table t = Table::Zero(n + 5, 8);
    double s = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (i > 0) s += (outline.row(i) - outline.row(i - 1)).norm();
        t(i, 0) = s;
        t(i, 1) = outline(i, 0);
        t(i, 2) = outline(i, 1);
        t(i, 4) = 0.004 + 0.01 * outline(i, 0);
    }
    for (int k = 0; k < 5; ++k) {
        t(n + k, 0) = 0.1 * k;
        t(n + k, 1) = 1.0 + 0.1 * k;
        t(n + k, 4) = 0.03;
    }
    return t;
}

inline int64_t store_run(const std::filesystem::path& db, int64_t airfoil_id, const Eigen::MatrixX2d& outline,
                         const StoredRun& r) {
    TheoryResult result;
    for (double a : r.alphas) {
        TheoryPoint p(a);
        p.values["alpha"] = a;
        p.values["CL"] = 0.1 * (a + 2.0);
        p.values["CD"] = 0.008 + 0.0005 * a * a;
        p.values["CM"] = -0.02;
        if (r.cp) p.cp = pressure_rows(outline, a);
        if (r.bl) p.bl = layer_rows(outline);
        if (r.extra) p.extra = *r.extra;
        result.points.push_back(p);
    }
    for (int i = 0; i < r.unconverged; ++i) {
        TheoryPoint p(20.0 + i);
        p.converged = false;
        result.points.push_back(p);
    }
    RunSettings cfg{r.reynolds, r.mach, 9.0, 1.0, 1.0, 100, r.alphas.front(), r.alphas.back(), 2.0, r.panel_count};
    return database::save_analysis(db, airfoil_id, cfg, &result, "/x/" + r.solver, "", r.solver, r.version);
}

}  // namespace halvane::testing
