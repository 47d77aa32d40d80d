#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/errors.h"
#include "structure/wing_box.h"
#include "support/test_support.h"

using namespace halvane::structure;

namespace {

const Laminate& qi() {
    static const Laminate lam = quasi_isotropic_laminate(reference_carbon());
    return lam;
}

// Two skin elements between the spars keep the counts below small.
WingBoxDefinition definition(double span_half, double chord_root, double chord_tip) {
    WingBoxDefinition d;
    d.span_half = span_half;
    d.chord_root = chord_root;
    d.chord_tip = chord_tip;
    d.n_chord_skin = 2;
    return d;
}

ShellMesh box(const WingBoxDefinition& d) { return make_closed_wingbox(d, qi(), qi(), qi(), qi(), qi()); }

std::size_t count_region(const ShellMesh& m, const std::string& r) {
    return std::size_t(std::count_if(m.elements.begin(), m.elements.end(), [&](auto& e) { return e.region == r; }));
}

// Rectangular isotropic box, width b (x), depth d (z), length L (y), wall
// thickness t, ribs at every element boundary and at the tip.
struct RectBox {
    double L = 2.0, b = 0.4, d = 0.1, t = 2e-3, E = 70e9, nu = 0.3;
    int ns = 16, nb = 4, nd = 1;
    ShellMesh mesh;
    RectBox() {
        OrthotropicLamina m;
        m.E1 = m.E2 = E;
        m.nu12 = nu;
        m.G12 = E / (2 * (1 + nu));
        m.Xt = m.Xc = m.Yt = m.Yc = m.S12 = 1e9;
        const Laminate lam({{m, 0.0, t}});
        std::vector<Vector3d> nodes;
        std::vector<ShellElement> els;
        auto wall = [&](auto f, int nv) { q8_surface_patch(nodes, els, f, ns, nv, "wall", "wall"); };
        wall([&](double u, double v) { return Vector3d(v * b, u * L, d / 2); }, nb);
        wall([&](double u, double v) { return Vector3d(v * b, u * L, -d / 2); }, nb);
        wall([&](double u, double v) { return Vector3d(0, u * L, -d / 2 + v * d); }, nd);
        wall([&](double u, double v) { return Vector3d(b, u * L, -d / 2 + v * d); }, nd);
        for (int k = 1; k <= ns; ++k)
            q8_surface_patch(nodes, els, [&](double u, double v) { return Vector3d(u * b, L * k / ns, -d / 2 + v * d); },
                             nb, nd, "wall", "rib");
        NodeCoordinates xyz(Eigen::Index(nodes.size()), 3);
        for (std::size_t n = 0; n < nodes.size(); ++n) xyz.row(Eigen::Index(n)) = nodes[n];
        mesh = ShellMesh(xyz, els, {{"wall", lam}});
    }
    double G() const { return E / (2 * (1 + nu)); }
    // Consistent nodal forces of a line load along the tip outline: each
    // quadratic edge of a tip wall takes (1/6, 2/3, 1/6) of its share.
    VectorXd tip_edge_load(const std::function<Vector3d(const Vector3d& a, const Vector3d& b)>& per_edge) const {
        VectorXd F = VectorXd::Zero(mesh.ndof);
        for (const ShellElement& el : mesh.elements) {
            if (el.region == "rib") continue;
            // Tip edge of a wall element: local nodes 2, 3, 4 (u = 1 side).
            const Vector3d a = mesh.nodes.row(el.nodes[2]), c = mesh.nodes.row(el.nodes[4]);
            if (std::abs(a.y() - L) > 1e-12) continue;
            const Vector3d f = per_edge(a, c);
            F.segment<3>(6 * el.nodes[2]) += f / 6;
            F.segment<3>(6 * el.nodes[3]) += 2 * f / 3;
            F.segment<3>(6 * el.nodes[4]) += f / 6;
        }
        return F;
    }
};

}  // namespace

TEST(WingBoxMesh, CountsNumberingAndRibStations) {
    WingBoxDefinition d = definition(3.0, 1.2, 0.7);
    const ShellMesh m = box(d);
    EXPECT_EQ(m.node_count(), 125);
    EXPECT_EQ(m.elements.size(), 46u);
    EXPECT_EQ(count_region(m, "upper_skin"), 12u);
    EXPECT_EQ(count_region(m, "rib"), 10u);
    EXPECT_EQ(root_nodes(m).size(), 12u);
    EXPECT_EQ(m.elements[0].nodes, (std::array<int, 8>{0, 5, 8, 9, 10, 6, 2, 1}));
    EXPECT_EQ(m.laminates.size(), 5u);

    WingBoxDefinition ex = definition(3.0, 1.2, 0.7);
    ex.n_span = 4;
    ex.sweep_deg = 5;
    ex.rib_stations = {0.25, 0.5, 0.75};
    const ShellMesh me = box(ex);
    EXPECT_EQ(me.node_count(), 87);
    EXPECT_EQ(me.elements.size(), 30u);
    EXPECT_EQ(root_nodes(me).size(), 12u);

    d.rib_stations = {0.1, 0.5, 1.0, 0.0};
    const ShellMesh mr = box(d);
    EXPECT_EQ(mr.node_count(), 134);
    EXPECT_EQ(mr.elements.size(), 40u);

    EXPECT_NEAR(d.zsurf(0.5, 1.0), 0.5 * 0.12 * 0.7, 1e-15);
    EXPECT_EXACT(d.zsurf(-0.5, 0.3, false), d.zsurf(0.0, 0.3, false));
    WingBoxDefinition none = definition(3.0, 1.2, 0.7);
    none.n_span = 0;
    EXPECT_THROW(box(none), halvane::InvalidValue);
    // The skins lie inside the section: a box shallower at a spar than its
    // two skins are thick has no room for them.
    WingBoxDefinition flat = definition(3.0, 1.2, 0.7);
    flat.thickness_ratio = 2.0 * qi().h / (0.7 * std::sin(std::numbers::pi * flat.front_spar)) * 0.999;
    EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>([&] { box(flat); }),
              "翼厚が上下スキンの積層厚の和より薄い断面があります");
    flat.thickness_ratio /= 0.998;
    EXPECT_NO_THROW(box(flat));
}

TEST(WingBoxMesh, RectangularBoxMatchesBeamAndBredt) {
    const RectBox r;
    const std::vector<int> root = root_nodes(r.mesh);
    const ShellStaticSolver solver(r.mesh, root);

    // Tip shear P carried by the two webs.
    const double P = 1000.0;
    const VectorXd Fb = r.tip_edge_load([&](const Vector3d& a, const Vector3d& c) {
        return std::abs(a.x() - c.x()) < 1e-12 ? Vector3d(0, 0, P / 2 * (c.z() - a.z()) / r.d) : Vector3d::Zero();
    });
    const StaticSolution sb = solver.solve(Fb);
    const double I = 2 * r.b * r.t * std::pow(r.d / 2, 2) + 2 * r.t * std::pow(r.d, 3) / 12;
    const double w_ref = P * std::pow(r.L, 3) / (3 * r.E * I) + P * r.L / (r.G() * 2 * r.d * r.t);
    double w_tip = 0;
    int n_tip = 0;
    for (Eigen::Index n = 0; n < r.mesh.node_count(); ++n)
        if (std::abs(r.mesh.nodes(n, 1) - r.L) < 1e-12) {
            w_tip += sb.U[6 * n + 2];
            ++n_tip;
        }
    w_tip /= n_tip;
    EXPECT_NEAR(w_tip / w_ref, 1.0, 0.03) << w_tip << " " << w_ref;

    // Reactions balance force and moment of the load.
    Vector3d f = Vector3d::Zero(), mo = Vector3d::Zero();
    for (Eigen::Index n = 0; n < r.mesh.node_count(); ++n) {
        const Vector3d p = r.mesh.nodes.row(n).transpose();
        f += translation(sb.reactions, n) + translation(Fb, n);
        mo += p.cross(translation(sb.reactions, n) + translation(Fb, n)) + rotation(sb.reactions, n);
    }
    EXPECT_LT(f.norm(), 1e-8 * P);
    EXPECT_LT(mo.norm(), 1e-8 * P * r.L);

    // Tip torque T as the Bredt shear flow T/(2A) around the outline.
    const double T = 100.0, A = r.b * r.d, q = T / (2 * A);
    const Vector3d centre(r.b / 2, r.L, 0);
    const VectorXd Ft = r.tip_edge_load([&](const Vector3d& a, const Vector3d& c) {
        // Counter-clockwise about +y seen from the tip: the direction of ey × (p − centre).
        Vector3d dir = (c - a);
        if (Vector3d::UnitY().cross(a - centre).dot(dir) < 0) dir = -dir;
        return Vector3d(q * dir);
    });
    const StaticSolution st = solver.solve(Ft);
    const double J = 4 * A * A * r.t / (2 * (r.b + r.d));
    const double twist_ref = T * r.L / (r.G() * J);
    // Tip twist from the vertical displacement of the two webs.
    double wf = 0, wr = 0;
    int nf = 0, nr = 0;
    for (Eigen::Index n = 0; n < r.mesh.node_count(); ++n) {
        if (std::abs(r.mesh.nodes(n, 1) - r.L) > 1e-12) continue;
        if (std::abs(r.mesh.nodes(n, 0)) < 1e-12) { wf += st.U[6 * n + 2]; ++nf; }
        if (std::abs(r.mesh.nodes(n, 0) - r.b) < 1e-12) { wr += st.U[6 * n + 2]; ++nr; }
    }
    const double twist = std::abs(wr / nr - wf / nf) / r.b;
    EXPECT_NEAR(twist / twist_ref, 1.0, 0.02) << twist << " " << twist_ref;

    // Rigid motions of the whole box are free of energy.
    const SparseMatrix K = r.mesh.assemble();
    const double scale = MatrixXd(K).cwiseAbs().maxCoeff();
    for (int axis = 0; axis < 3; ++axis) {
        VectorXd d = VectorXd::Zero(r.mesh.ndof);
        Vector3d w = Vector3d::Zero();
        w[axis] = 1.0;
        for (Eigen::Index n = 0; n < r.mesh.node_count(); ++n) {
            d.segment<3>(6 * n) = w.cross(Vector3d(r.mesh.nodes.row(n).transpose()));
            d.segment<3>(6 * n + 3) = w;
        }
        EXPECT_LT((K * d).cwiseAbs().maxCoeff(), 1e-10 * scale * d.cwiseAbs().maxCoeff()) << axis;
    }
}
