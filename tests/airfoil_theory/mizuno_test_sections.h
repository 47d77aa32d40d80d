// Sections with exact flows for the boundary-element tests: a flat plate
// turned by -10 degrees and a symmetric Kármán–Trefftz section as a closed
// Selig loop with its exact lift.
#pragma once

#include <Eigen/Core>
#include <complex>
#include <numbers>
#include <vector>

#include "mapped_circle_flows.h"

namespace halvane::testing {

// A flat plate of the given chord from the leading edge to the trailing
// edge, turned by -angle about its middle, in n equal elements.
inline std::vector<std::complex<double>> turned_plate(double chord, double angle_deg, int n) {
    const std::complex<double> r = std::polar(1.0, -angle_deg * std::numbers::pi / 180.0);
    std::vector<std::complex<double>> z;
    for (int k = 0; k <= n; ++k) z.push_back(std::complex<double>(chord * (static_cast<double>(k) / n - 0.5), 0.0) * r);
    return z;
}

// The symmetric Kármán–Trefftz section of trailing-edge exponent 1.95 about
// the circle centred at -0.15 (about 18 % thick), `count` points from the
// trailing edge over the upper surface, the trailing edge repeated at the end.
struct KarmanTrefftzLoop {
    MappedCircle circle = MappedCircle::karman_trefftz(1.95, {-0.15, 0.0});
    Eigen::MatrixXd coordinates;
    double chord = 0.0;

    explicit KarmanTrefftzLoop(int count) {
        Eigen::ArrayXd x, y;
        circle.contour(count, x, y);
        coordinates.resize(count + 1, 2);
        coordinates.col(0).head(count) = x.matrix();
        coordinates.col(1).head(count) = y.matrix();
        coordinates.row(count) = coordinates.row(0);
        chord = circle.chord();
    }
    double thickness() const { return 2.0 * coordinates.col(1).maxCoeff() / chord; }
    double cl(double alpha_rad) const { return circle.cl(alpha_rad); }
};

}  // namespace halvane::testing
