// Coordinate repair of airfoil loops: the one entry point through which the
// catalogue import and the stored-airfoil repair reach it.
//
// The repair itself (cleaning, normalisation, de-rotation, re-panelling) is
// not written yet: repair() hands the points back unchanged with an empty
// report, so the automatic-repair switch of the catalogue has no effect on
// the stored points for now.
#pragma once

#include <Eigen/Core>
#include <string>
#include <utility>
#include <vector>

namespace halvane {

struct RepairOptions {
    bool normalize = true;
    bool derotate = true;
    bool repanel = true;
    int n_panel = 160;
    double cvpar = 1.0;
    double cterat = 0.15;
    double ctrrat = 0.2;
    std::pair<double, double> xsref{1.0, 1.0};
    std::pair<double, double> xpref{1.0, 1.0};
    bool force_place = false;
};

struct RepairReport {
    std::vector<std::string> notes;  // one entry per change or finding, in step order
    // The notes joined by " / "; empty when there are none.
    std::string one_line() const;
};

// The repaired loop (N x 2, Selig order) and what was done. The caller's
// points are not changed.
std::pair<Eigen::MatrixX2d, RepairReport> repair(const Eigen::MatrixX2d& points,
                                                 const RepairOptions& options = {});

// Selig coordinate-file text: the trimmed name (or "airfoil") on the first
// line, then x and y right-aligned in fields of decimals + 4 characters with
// `decimals` digits, one blank between; lines end in a line feed.
std::string format_dat(const std::string& name, const Eigen::MatrixX2d& points, int decimals = 7);

}  // namespace halvane
