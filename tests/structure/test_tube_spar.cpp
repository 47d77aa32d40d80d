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

// A sharply tapered tube (outer radius 85 to 25 mm over 3 m, the coupled
// analysis's wall) under a tip load: M = P·(L − y) over a thin wall of mid
// radius r, σ = M·r/I with I = π·r³·h, so the wall carries N = M/(π·r²)
// per width along the span, hoop free; its plies by lamination theory
// (ε = A⁻¹·N, Q̄ rotated into each ply) peak at about 0.6 of the span, not at
// the root. The largest index the model reports must not fall below that
// peak at the panel's coarsest (4 × 4), default (6 × 8) and finest round
// (4 × 20) meshes.
TEST(TubeSpar, TaperedTubeIsReadAtItsMostStressedSection) {
    const OrthotropicLamina m = reference_carbon();
    const std::vector<double> angles{0, 45, -45, 90, 90, -45, 45, 0};
    const Laminate wall = ply_stack(m, angles, 0.0004);
    const double L = 3.0, root = 0.085, tip = 0.025, P = 300.0;

    // Lamination theory written out: Q of the ply, Q̄ = Tσ⁻¹·Q·Tε summed
    // into A, strains ε = A⁻¹·(N, 0, 0), stresses in ply axes, Tsai–Wu.
    Eigen::Matrix3d Q = Eigen::Matrix3d::Zero();
    const double nu21 = m.nu12 * m.E2 / m.E1, d = 1.0 - m.nu12 * nu21;
    Q << m.E1 / d, m.nu12 * m.E2 / d, 0.0, m.nu12 * m.E2 / d, m.E2 / d, 0.0, 0.0, 0.0, m.G12;
    const auto to_ply = [](double deg) {  // stress from laminate to ply axes
        const double c = std::cos(deg * kPi / 180.0), s = std::sin(deg * kPi / 180.0);
        Eigen::Matrix3d T;
        T << c * c, s * s, 2 * c * s, s * s, c * c, -2 * c * s, -c * s, c * s, c * c - s * s;
        return T;
    };
    const auto strain_to_ply = [](double deg) {
        const double c = std::cos(deg * kPi / 180.0), s = std::sin(deg * kPi / 180.0);
        Eigen::Matrix3d T;
        T << c * c, s * s, c * s, s * s, c * c, -c * s, -2 * c * s, 2 * c * s, c * c - s * s;
        return T;
    };
    Eigen::Matrix3d A = Eigen::Matrix3d::Zero();
    for (double a : angles) A += to_ply(a).inverse() * Q * strain_to_ply(a) * 0.0004;
    const double F1 = 1 / m.Xt - 1 / m.Xc, F2 = 1 / m.Yt - 1 / m.Yc, F11 = 1 / (m.Xt * m.Xc),
                 F22 = 1 / (m.Yt * m.Yc), F66 = 1 / (m.S12 * m.S12), F12 = -0.5 * std::sqrt(F11 * F22);
    const auto index = [&](double y) {
        const double r = root + (tip - root) * y / L - 0.5 * wall.h, N = P * (L - y) / (kPi * r * r);
        double worst = 0.0;
        for (double sign : {1.0, -1.0})
            for (double a : angles) {
                const Eigen::Vector3d s = Q * strain_to_ply(a) * (A.inverse() * Eigen::Vector3d(sign * N, 0.0, 0.0));
                worst = std::max(worst, F1 * s[0] + F2 * s[1] + F11 * s[0] * s[0] + F22 * s[1] * s[1] +
                                            2 * F12 * s[0] * s[1] + F66 * s[2] * s[2]);
            }
        return worst;
    };
    double peak = 0.0, at = 0.0;
    for (int i = 0; i <= 600; ++i)
        if (const double y = L * i / 600.0; index(y) > peak) peak = index(y), at = y;
    ASSERT_GT(at, 0.5 * L);
    ASSERT_GT(peak, 1.1 * index(0.0));

    struct Mesh {
        int along, around;
    };
    for (const Mesh& k : {Mesh{4, 4}, Mesh{6, 8}, Mesh{4, 20}}) {
        ShellMesh mesh = make_cfrp_tube_spar({L, root, tip, 0.35, k.along, k.around}, VLMGeometry{6.0, 1.0, 1.0}, wall);
        VectorXd F = VectorXd::Zero(mesh.ndof);
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            if (std::abs(mesh.nodes(n, 1) - L) < 1e-9) F[DOFS_PER_NODE * n + 2] = P / (2.0 * k.around);
        const ShellExample solved = solve_clamped_root(std::move(mesh), F);
        EXPECT_GE(solved.failure.max_tsai_wu, 0.99 * peak) << k.along << " × " << k.around;
    }
}
