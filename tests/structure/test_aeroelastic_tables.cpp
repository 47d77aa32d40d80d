#include <gtest/gtest.h>

#include <cmath>

#include "structure/aeroelastic_tables.h"
#include "structure/composite_laminate.h"

using namespace halvane::structure;

namespace {

// One flat element, 1 m square in the x-y plane, four-ply laminate.
ShellMesh square_element() {
    NodeCoordinates nodes(8, 3);
    nodes << 0, 0, 0, 0.5, 0, 0, 1, 0, 0, 1, 0.5, 0, 1, 1, 0, 0.5, 1, 0, 0, 1, 0, 0, 0.5, 0;
    ShellElement el;
    for (int k = 0; k < 8; ++k) el.nodes[k] = k;
    el.laminate_id = "lam";
    el.region = "upper_skin";
    return ShellMesh(nodes, {el}, {{"lam", ply_stack(reference_carbon(), {0, 90, 90, 0}, 0.0002)}});
}

}  // namespace

TEST(AeroelasticTables, StationsTwistAndExtremes) {
    const ShellMesh mesh = square_element();
    // A pitch about x0 = 0.3 plus a sinking: every station twists by atan(φ).
    const double phi = 0.01;
    VectorXd U = VectorXd::Zero(mesh.ndof);
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
        U(DOFS_PER_NODE * n + 2) = phi * (mesh.nodes(n, 0) - 0.3) - 0.05;
    const auto t = spanwise_structural_distribution(mesh, U);
    ASSERT_EQ(t.rows(), 3);
    EXPECT_DOUBLE_EQ(t(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(t(2, 0), 1.0);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(t(r, 3), std::atan(phi), 1e-12);
    // Station y = 0.5 holds the nodes at x = 0 and x = 1: both negative.
    EXPECT_NEAR(t(1, 2), phi * (0.0 - 0.3) - 0.05, 1e-15);
    EXPECT_NEAR(t(1, 1), phi * (0.5 - 0.3) - 0.05, 1e-15);

    // A station of one x has no twist.
    VectorXd T = VectorXd::Zero(mesh.ndof);
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n) T(DOFS_PER_NODE * n + 2) = mesh.nodes(n, 1);
    ShellMesh line = mesh;
    line.nodes.col(0).setConstant(0.2);
    EXPECT_EXACT(spanwise_structural_distribution(line, T).col(3).cwiseAbs().maxCoeff(), 0.0);
}

TEST(AeroelasticTables, PlyTableOrderAndHashinModes) {
    const ShellMesh mesh = square_element();
    VectorXd U = VectorXd::Zero(mesh.ndof);
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n) {
        U(DOFS_PER_NODE * n + 0) = -1e-4 * mesh.nodes(n, 0);  // compression along x
        U(DOFS_PER_NODE * n + 1) = 1e-4 * mesh.nodes(n, 1);  // stretch along y
    }
    const auto table = ply_failure_table(mesh, U);
    ASSERT_EQ(table.size(), 72u);
    const double g = std::sqrt(0.6);
    EXPECT_NEAR(table.front().xi, -g, 1e-15);
    EXPECT_NEAR(table.front().eta, -g, 1e-15);
    EXPECT_EQ(table.front().ply, 0);
    EXPECT_EQ(table.front().side, "bot");
    EXPECT_NEAR(table.back().xi, g, 1e-15);
    EXPECT_EQ(table.back().ply, 3);
    EXPECT_EQ(table.back().side, "top");
    EXPECT_EQ(table.front().region, "upper_skin");
    // Ply 0 (fibres along x): fibre compression, matrix tension active.
    const PlyFailureRecord& r = table.front();
    EXPECT_LT(r.stress_12.x(), 0.0);
    EXPECT_GT(r.stress_12.y(), 0.0);
    EXPECT_EXACT(r.hashin_fiber_tension, 0.0);
    EXPECT_EXACT(r.hashin_matrix_compression, 0.0);
    EXPECT_GT(r.hashin_fiber_compression, 0.0);
    EXPECT_DOUBLE_EQ(r.hashin_max, std::max(r.hashin_fiber_compression, r.hashin_matrix_tension));
    EXPECT_NEAR(r.hashin_fiber_compression, std::pow(r.stress_12.x() / 1200e6, 2), 1e-15);
}
