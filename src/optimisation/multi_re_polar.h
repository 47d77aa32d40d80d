// Section polars of one airfoil at several Reynolds numbers, laid on one
// common grid of angles of attack and looked up per strip by angle and by the
// natural logarithm of the Reynolds number (held at the table's ends). Made
// once before a glide from stored single-Reynolds polars; plain data that
// never changes afterwards, so copies may travel to worker processes.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvane::wing {
struct XfoilPolar;
}

namespace halvane::optimisation {

struct MultiRePolar {
    static constexpr int GRID_POINTS = 61;
    static constexpr double MIN_COMMON_RANGE_DEG = 2.0;

    int64_t airfoil_id = 0;     // of the lowest-Reynolds source polar
    std::string name;           // likewise
    Eigen::VectorXd reynolds;   // n rows, ascending
    Eigen::VectorXd alpha_deg;  // 61 evenly spaced angles, ascending
    Eigen::MatrixXd cl;         // n x 61
    Eigen::MatrixXd cd;         // n x 61

    // Sorts the polars by Reynolds number (stable; equal numbers stay separate
    // rows) and resamples each over the common angle range. Throws
    // InvalidValue for an empty list, a polar without angles or with a
    // Reynolds number that is not finite, or a common range narrower than 2
    // degrees.
    static MultiRePolar from_polars(const std::vector<wing::XfoilPolar>& polars);

    // (cl, cd) per strip: linear in angle (held beyond the grid) and in
    // ln Re between the bracketing rows (held beyond the table; Re <= 1
    // counts as 1). One row ignores the Reynolds numbers.
    std::pair<Eigen::ArrayXd, Eigen::ArrayXd> coefficients(const Eigen::ArrayXd& alpha_deg,
                                                           const Eigen::ArrayXd& reynolds) const;
    // The same for one strip (what the glide's strip loop calls: no array is made).
    std::pair<double, double> coefficients_at(double alpha_deg, double reynolds) const;
};

}  // namespace halvane::optimisation
