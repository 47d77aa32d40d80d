#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "structure/shell_coupling.h"

using namespace halvane::structure;

TEST(ShellCoupling, WingBoxExampleCarriesTheEllipticLoad) {
    const WingBoxExample ex = closed_wingbox_example();
    EXPECT_EQ(ex.mesh.node_count(), 149);
    EXPECT_EQ(ex.mesh.elements.size(), 52u);
    ASSERT_EQ(ex.panels.size(), 16u);
    double lift = 0, reaction = 0, load = 0;
    for (const AeroPanel& p : ex.panels) lift += p.force.z();
    // 800·√(1 − η²) Pa over the upper skin between the spars (the sine
    // profile's arc, 0.2 to 0.7 of the chord, 1.2 m to 0.7 m over 3 m): the
    // panels take the pressure at their centres, four along the span.
    double exact = 0.0, arc = 0.0;
    const int m = 20000;
    for (int i = 0; i < m; ++i) {
        const double xi = 0.2 + 0.5 * (i + 0.5) / m, slope = 0.06 * std::numbers::pi * std::cos(std::numbers::pi * xi);
        arc += std::sqrt(1.0 + slope * slope) * 0.5 / m;
    }
    for (int i = 0; i < m; ++i) {
        const double eta = (i + 0.5) / m;
        exact += 800.0 * std::sqrt(1.0 - eta * eta) * (1.2 - 0.5 * eta) * arc * 3.0 / m;
    }
    EXPECT_NEAR(lift, exact, 0.01 * exact);
    const VectorXd F = map_aero_panels_to_structure(ex.mesh, ex.panels);
    for (Eigen::Index n = 0; n < ex.mesh.node_count(); ++n) {
        load += translation(F, n).z();
        reaction += translation(ex.reactions, n).z();
    }
    EXPECT_NEAR(load, lift, 1e-10 * lift);
    EXPECT_NEAR(reaction, -lift, 1e-8 * lift);
    EXPECT_GT(ex.failure.max_tsai_wu, 0.0);
    // Every tip node rises.
    for (Eigen::Index n = 0; n < ex.mesh.node_count(); ++n)
        if (std::abs(ex.mesh.nodes(n, 1) - 3.0) < 1e-9) {
            EXPECT_GT(translation(ex.U, n).z(), 0.0) << n;
        }
}

TEST(ShellCoupling, RelaxationOfATwistFreeLoad) {
    const WingBoxExample ex = closed_wingbox_example();
    const std::vector<int> root = root_nodes(ex.mesh);
    const std::vector<Vector3d> ref = {Vector3d(0.3, 1.0, 0.0), Vector3d(0.6, 2.9, 0.0), Vector3d(0.2, -1.5, 0.0)};
    const LatticeCallback fixed_panels = [&](const std::vector<Vector3d>&) { return LatticeLoads(ex.panels); };

    // Points that never move never reach the deformed shape.
    const CoupledResult still = coupled_vlm_shell(ex.mesh, root, fixed_panels, ref, 0.0);
    EXPECT_EQ(still.iterations, 40);
    EXPECT_FALSE(still.converged);
    EXPECT_EXACT(still.aero_points, ref);
    EXPECT_LT((still.U - ex.U).norm(), 1e-12 * ex.U.norm());

    const CoupledResult r = coupled_vlm_shell(ex.mesh, root, fixed_panels, ref, 0.25, 0.0, 5);
    EXPECT_FALSE(r.converged);
    ASSERT_EQ(r.history.size(), 5u);
    for (std::size_t k = 1; k < 5; ++k) EXPECT_NEAR(r.history[k] / r.history[k - 1], 0.75, 1e-9);
    // The mirrored left point follows the right wing's vertical motion.
    EXPECT_GT(r.aero_points[2].z(), 0.0);

    const VectorXd zero = VectorXd::Zero(ex.mesh.ndof);
    const CoupledResult z = coupled_vlm_shell(ex.mesh, root, [&](auto&) { return LatticeLoads(zero); }, ref);
    EXPECT_EXACT(z.history, std::vector<double>{0.0});
    EXPECT_THROW(coupled_vlm_shell(ex.mesh, root, fixed_panels, ref, 0.25, 1e-5, 0), halvane::InvalidValue);
}

TEST(ShellCoupling, ANaNIsNeverConverged) {
    const WingBoxExample ex = closed_wingbox_example();
    const LatticeCallback no_number = [&](const std::vector<Vector3d>&) {
        return LatticeLoads(VectorXd(VectorXd::Constant(ex.mesh.ndof, NAN)));
    };
    const CoupledResult r = coupled_vlm_shell(ex.mesh, root_nodes(ex.mesh), no_number, {Vector3d(0.3, 1.0, 0.0)});
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_EQ(r.iterations, 1);
}

// Under a load that ignores the shape the displaced reference points T are
// fixed and the points close on them by (1 − relaxation) a pass. A loop
// that says it has settled must have its points within tol of T; a small
// relaxation makes a small step, not a settled shape.
TEST(ShellCoupling, SettledMeansWithinToleranceOfTheDeformedShape) {
    const WingBoxExample ex = closed_wingbox_example();
    const std::vector<int> root = root_nodes(ex.mesh);
    const std::vector<Vector3d> ref = {Vector3d(0.3, 1.0, 0.0), Vector3d(0.6, 2.9, 0.0)};
    const LatticeCallback fixed_panels = [&](const std::vector<Vector3d>&) { return LatticeLoads(ex.panels); };
    const std::vector<Vector3d> T = map_structural_deformation_to_aero(ex.mesh, ex.U, ref).points;
    double D = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) D = std::max(D, (T[i] - ref[i]).norm());
    ASSERT_GT(D, 1e-3);
    struct Case {
        double relaxation;
        bool settles;
    };
    for (const Case c : {Case{0.02, false}, Case{0.5, true}, Case{1.0, true}}) {
        const double tol = 0.05 * D;
        const CoupledResult r = coupled_vlm_shell(ex.mesh, root, fixed_panels, ref, c.relaxation, tol, 40);
        double gap = 0.0;
        for (std::size_t i = 0; i < ref.size(); ++i) gap = std::max(gap, (T[i] - r.aero_points[i]).norm());
        EXPECT_EQ(r.converged, c.settles) << c.relaxation << " after " << r.iterations;
        if (r.converged) {
            EXPECT_LE(gap, tol) << c.relaxation;
        } else {
            EXPECT_EQ(r.iterations, 40);
            EXPECT_GT(gap, tol) << c.relaxation;
        }
    }
}
