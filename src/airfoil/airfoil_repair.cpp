#include "airfoil/airfoil_repair.h"

#include "common/number_text.h"
#include "common/text.h"

namespace halvane {

std::string RepairReport::one_line() const {
    std::string out;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) out += " / ";
        out += notes[i];
    }
    return out;
}

std::pair<Eigen::MatrixX2d, RepairReport> repair(const Eigen::MatrixX2d& points, const RepairOptions&) {
    return {points, RepairReport{}};
}

std::string format_dat(const std::string& name, const Eigen::MatrixX2d& points, int decimals) {
    std::string title = strip(name);
    if (title.empty()) title = "airfoil";
    std::string out = title + "\n";
    const int width = decimals + 4;
    for (Eigen::Index i = 0; i < points.rows(); ++i) {
        out += cformat("%*.*f %*.*f\n", width, decimals, points(i, 0), width, decimals, points(i, 1));
    }
    return out;
}

}  // namespace halvane
