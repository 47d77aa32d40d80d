#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "structure/composite_laminate.h"
#include "structure/tube_spar.h"
#include "support/test_support.h"

using namespace halvane::structure;
namespace fs = std::filesystem;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(TubeSpar, DefaultMeshAndModelChoice) {
    const VLMGeometry g{6.0, 1.2, 0.7, 5.0, 0.0, 0.0, -1.0, 4, 6};
    const auto [mesh, fixed] = build_structural_model("tube", g, reference_carbon());
    EXPECT_EQ(mesh.node_count(), 160);
    EXPECT_EQ(mesh.elements.size(), 48u);
    EXPECT_EQ(fixed.size(), 16u);
    // The 85 mm root radius is the outer one: the nodes lie on the mid-surface
    // of the 3.2 mm wall, 83.4 mm from the axis.
    EXPECT_NEAR(mesh.nodes(0, 0), 0.42 + 0.0834, 1e-15);
    EXPECT_EXACT(mesh.nodes(0, 1), 0.0);
    for (const ShellElement& el : mesh.elements) EXPECT_EQ(el.region, "tube_spar");
    // The first element runs (0,0) (1,0) (2,0) (2,1) (2,2) (1,2) (0,2) (0,1):
    // ring 0 holds 16 nodes, ring 1 eight, ring 2 sixteen.
    const std::array<int, 8> first{0, 16, 24, 25, 26, 17, 2, 1};
    EXPECT_EQ(mesh.elements[0].nodes, first);
    EXPECT_EQ(mesh.elements[7].nodes[6], 0);  // the ring closes

    EXPECT_THROW(build_structural_model("Tube", g, reference_carbon()), halvane::InvalidValue);
    const Laminate wall = ply_stack(reference_carbon(), {0, 90}, 0.001);
    EXPECT_THROW(make_cfrp_tube_spar({3.0, 0.1, 0.1, 0.35, 0}, g, wall), halvane::InvalidValue);
    // A pointed tip merges into one node.
    const ShellMesh cone = make_cfrp_tube_spar({3.0, 0.1, 0.0, 0.35, 2, 4}, g, wall);
    EXPECT_EQ(cone.node_count(), 4 * (3 * 2 + 2) - 8 + 1);
}

// A straight tube of constant outer radius ro and wall h, clamped at the
// root, against beam theory with the laminate's engineering moduli: E_x =
// 1/(h·a11), G_xy = 1/(h·a66), a = A⁻¹, and the annulus between ro and
// ri = ro − h: I = π(ro⁴ − ri⁴)/4, J = π(ro⁴ − ri⁴)/2. A thin
// wall (h/ro = 2.7 %) and a thick one (6.4 %, the coupled analysis's own
// laminate on a 50 mm tube), where the outer radius taken for the mid one
// overstates the stiffnesses by 4 and 10 %.
TEST(TubeSpar, ConstantTubeMatchesBeamTheory) {
    struct Variant {
        double ro, ply;
    };
    for (const Variant& v : {Variant{0.06, 0.0002}, Variant{0.05, 0.0004}}) {
        const VLMGeometry g{6.0, 1.0, 1.0};
        const double L = 2.0, ro = v.ro;
        const Laminate wall = ply_stack(reference_carbon(), {0, 45, -45, 90, 90, -45, 45, 0}, v.ply);
        const ShellMesh mesh = make_cfrp_tube_spar({L, ro, ro, 0.35, 16, 32}, g, wall);
        const auto fixed = root_nodes(mesh);
        const Eigen::Matrix3d a = wall.matrices().A.inverse();
        const double h = wall.h, Ex = 1.0 / (h * a(0, 0)), Gxy = 1.0 / (h * a(2, 2));
        const double ri = ro - h;
        const double I = kPi * (std::pow(ro, 4) - std::pow(ri, 4)) / 4.0, J = 2.0 * I;
        const double xc = 0.35;

        // Tip loads spread as the quadratic edges take them (corners 1/3,
        // mid-sides 2/3); the response read on the mid-span ring.
        std::vector<Eigen::Index> tip, mid;
        std::vector<double> share;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n) {
            if (std::abs(mesh.nodes(n, 1) - L) < 1e-9) tip.push_back(n);
            if (std::abs(mesh.nodes(n, 1) - L / 2) < 1e-9) mid.push_back(n);
        }
        ASSERT_EQ(tip.size(), 64u);
        ASSERT_EQ(mid.size(), 64u);
        for (std::size_t k = 0; k < tip.size(); ++k) share.push_back(k % 2 == 0 ? 1.0 / 96.0 : 2.0 / 96.0);
        const double P = 100.0, T = 50.0;
        VectorXd Fb = VectorXd::Zero(mesh.ndof), Ft = VectorXd::Zero(mesh.ndof);
        for (std::size_t k = 0; k < tip.size(); ++k) {
            const Eigen::Index n = tip[k];
            Fb(DOFS_PER_NODE * n + 2) = P * share[k];
            const double dx = mesh.nodes(n, 0) - xc, dz = mesh.nodes(n, 2), rr = dx * dx + dz * dz;
            // Tangential force for a torque about +y: (z, 0, −x)·T/ρ², ρ the
            // node's own distance from the axis.
            Ft(DOFS_PER_NODE * n + 0) = T * share[k] * dz / rr;
            Ft(DOFS_PER_NODE * n + 2) = -T * share[k] * dx / rr;
        }
        const VectorXd Ub = solve_static(mesh, Fb, fixed).U;
        const VectorXd Ut = solve_static(mesh, Ft, fixed).U;
        double w = 0.0, phi = 0.0;
        for (Eigen::Index n : mid) {
            w += Ub(DOFS_PER_NODE * n + 2) / double(mid.size());
            const double dx = mesh.nodes(n, 0) - xc, dz = mesh.nodes(n, 2), rr = dx * dx + dz * dz;
            phi += (Ut(DOFS_PER_NODE * n + 0) * dz - Ut(DOFS_PER_NODE * n + 2) * dx) / (rr * double(mid.size()));
        }
        const double y = L / 2;
        const double w_beam = P * y * y * (3 * L - y) / (6.0 * Ex * I), phi_beam = T * y / (Gxy * J);
        // The shell also shears (beam theory leaves that out): 1.2 to 1.6 %
        // more deflection at 32 elements round, 0.6 % more twist.
        EXPECT_NEAR(w, w_beam, 0.03 * w_beam) << ro;
        EXPECT_NEAR(phi, phi_beam, 0.015 * phi_beam) << ro;
    }
}

TEST(TubeSpar, ComparisonWritesBothModels) {
    halvane::testing::TempDir dir;
    const auto rows = compare_wingbox_and_tube(dir.path());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].model, "wingbox");
    EXPECT_EQ(rows[1].model, "tube");
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(r.delta_CL, r.CL_flexible - r.CL_rigid);
        EXPECT_GT(r.CL_flexible, r.CL_rigid);
        EXPECT_TRUE(fs::exists(dir / r.model / "summary.csv"));
        EXPECT_TRUE(fs::exists(dir / r.model / (r.model + "_deformed.vtk")));
    }
    std::ifstream in(dir / "comparison.csv", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    EXPECT_EQ(text.rfind("model,nodes,elements,CL_rigid,", 0), 0u);
    EXPECT_NE(text.find("\r\nwingbox,"), std::string::npos);
    EXPECT_NE(text.find("\r\ntube,160,48,"), std::string::npos);
}
