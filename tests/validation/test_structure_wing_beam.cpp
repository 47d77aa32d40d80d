// The wing beam (the whole wing clamped at its root) against cantilever
// closed forms: a uniform load and torque, exact, and a load falling
// linearly to the tip, approached at second order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure/wing_structure.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::structure;
using Eigen::VectorXd;

namespace {

constexpr double L = 5.0, EI = 2e5, GJ = 5e4;  // m, N·m², N·m²

WingStructure flat_beam(int segments_per_half) {
    const int m = segments_per_half + 1;
    VectorXd y(m);
    for (int i = 0; i < m; ++i) y[i] = L * i / segments_per_half;
    return WingStructure::from_half_wing(y, VectorXd::Constant(m, EI), VectorXd::Constant(m, GJ));
}

// Segment loads of a line load q·f(|y|/L) per metre (and torque t·f),
// exact segment integrals of a linear f lumped at the segment centres.
StructureResult loaded(const WingStructure& beam, double q, double t, bool falling) {
    const VectorXd yc = beam.y_cp();
    const Eigen::Index n = yc.size();
    VectorXd normal(n), pitching(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const double width = beam.y[k + 1] - beam.y[k];
        const double share = falling ? width * (1.0 - std::fabs(yc[k]) / L) : width;
        normal[k] = q * share;
        pitching[k] = t * share;
    }
    return solve_structure(beam, DistributedLoads(normal, std::nullopt, pitching));
}

}  // namespace

TEST(StructureWingBeam, UniformLoadIsExact) {
    const double q = 100.0, t = 10.0;
    const StructureResult r = loaded(flat_beam(20), q, t, false);
    const hv::Case c{"structure", "wing beam", "uniform load and torque, 20 segments per half"};
    VALIDATE_RELATIVE(c, "root shear [N]", r.root_shear_right, hv::ref(q * L, "qL"), 1e-12);
    VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.root_bending_moment_right, hv::ref(q * L * L / 2, "qL²/2"), 1e-12);
    VALIDATE_RELATIVE(c, "tip deflection [m]", r.tip_deflection_right, hv::ref(q * std::pow(L, 4) / (8 * EI), "qL⁴/8EI"),
                      1e-12);
    VALIDATE_RELATIVE(c, "tip twist [°]", r.tip_twist_deg_right, hv::ref(t * L * L / (2 * GJ) * DEG, "tL²/2GJ"), 1e-12);
    VALIDATE_RELATIVE(c, "left tip deflection [m]", r.tip_deflection_left,
                      hv::ref(q * std::pow(L, 4) / (8 * EI), "qL⁴/8EI, mirror half"), 1e-12);
}

TEST(StructureWingBeam, TriangularLoadConvergesAtSecondOrder) {
    const double q = 100.0, t = 10.0;
    std::vector<double> errors;
    for (int segments : {20, 40}) {
        const StructureResult r = loaded(flat_beam(segments), q, t, true);
        const hv::Case c{"structure", "wing beam",
                         "load and torque falling linearly to the tip, " + std::to_string(segments) + " segments per half"};
        // Each segment's load acts at its centre, not at its centroid.
        VALIDATE_RELATIVE(c, "root bending moment [N·m]", r.root_bending_moment_right, hv::ref(q * L * L / 6, "qL²/6"),
                          0.01);
        VALIDATE_RELATIVE(c, "tip deflection [m]", r.tip_deflection_right,
                          hv::ref(q * std::pow(L, 4) / (30 * EI), "qL⁴/30EI"), 0.01);
        VALIDATE_RELATIVE(c, "tip twist [°]", r.tip_twist_deg_right, hv::ref(t * L * L / (6 * GJ) * DEG, "tL²/6GJ"), 0.01);
        errors.push_back(std::fabs(r.tip_deflection_right / (q * std::pow(L, 4) / (30 * EI)) - 1.0));
    }
    const hv::Case c{"structure", "wing beam", "load falling linearly to the tip, 20 → 40 segments per half"};
    VALIDATE_AT_LEAST(c, "observed order of the tip deflection", std::log2(errors[0] / errors[1]),
                      hv::ref(1.8, "trapezoidal rule: 2"));
}
