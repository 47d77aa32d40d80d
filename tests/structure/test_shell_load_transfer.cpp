#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>

#include "common/errors.h"
#include "structure/shell_load_transfer.h"
#include "structure/wing_box.h"

using namespace halvane::structure;

namespace {

const ShellMesh& wingbox() {
    static const ShellMesh m = [] {
        WingBoxDefinition d;
        d.span_half = 3.0;
        d.chord_root = 1.2;
        d.chord_tip = 0.7;
        d.n_span = 4;
        const Laminate lam = quasi_isotropic_laminate(reference_carbon());
        return make_closed_wingbox(d, lam, lam, lam, lam, lam);
    }();
    return m;
}

AeroPanel panel(const Vector3d& c0, double dx, double dy) {
    AeroPanel p;
    p.corners.row(0) = c0;
    p.corners.row(1) = c0 + Vector3d(dx, 0, 0);
    p.corners.row(2) = c0 + Vector3d(dx, dy, 0);
    p.corners.row(3) = c0 + Vector3d(0, dy, 0);
    return p;
}

}  // namespace

TEST(ShellLoadTransfer, PanelGeometryAndWeights) {
    const AeroPanel flat = panel(Vector3d::Zero(), 1, 2);
    EXPECT_DOUBLE_EQ(flat.area(), 2.0);
    EXPECT_TRUE(flat.center().isApprox(Vector3d(0.5, 1, 0)));
    AeroPanel warped = panel(Vector3d::Zero(), 1, 1);
    warped.corners(2, 2) = 1.0;
    EXPECT_NEAR(warped.area(), 0.5 + 0.5 * std::sqrt(3.0), 1e-15);
    const VectorXd w = idw_weights({Vector3d(1, 0, 0), Vector3d(0, 2, 0)}, Vector3d::Zero());
    EXPECT_NEAR(w[0], 0.8, 1e-15);
    EXPECT_NEAR(w[1], 0.2, 1e-15);
    EXPECT_EXACT(idw_weights({Vector3d(1, 0, 0), Vector3d(0, 0, 0)}, Vector3d::Zero()), Eigen::Vector2d(0, 1));
}

TEST(ShellLoadTransfer, LoadsKeepForceAndMomentAndDeformationIsTheTranspose) {
    const ShellMesh& m = wingbox();
    std::vector<AeroPanel> panels;
    for (int i = 0; i < 6; ++i) {
        AeroPanel p = panel(Vector3d(0.05 + 0.15 * i, 0.2 + 0.45 * i, 0.01), 0.12, 0.3);
        p.force = Vector3d(1.0 - i, 2.0, 30.0 + 5 * i);
        if (i % 2) p.moment = Vector3d(0.5, -2.0 + i, 0.1);
        if (i == 3) p.force_point = Vector3d(0.1, 1.5, 0.0);  // ahead of the front spar
        panels.push_back(p);
    }
    AeroPanel left = panel(Vector3d(0.3, -1.0, 0.0), 0.1, 0.1);
    left.force = Vector3d(0, 0, 100);
    panels.push_back(left);  // the left half's own load

    const VectorXd F = map_aero_panels_to_structure(m, panels);
    Vector3d force = Vector3d::Zero(), moment = Vector3d::Zero(), f_ref = Vector3d::Zero(), m_ref = Vector3d::Zero();
    for (Eigen::Index n = 0; n < m.node_count(); ++n) {
        force += translation(F, n);
        moment += Vector3d(m.nodes.row(n).transpose()).cross(translation(F, n));
        EXPECT_EXACT(rotation(F, n).norm(), 0.0);
    }
    for (std::size_t i = 0; i + 1 < panels.size(); ++i) {
        f_ref += panels[i].force;
        m_ref += panels[i].application_point().cross(panels[i].force) + panels[i].moment.value_or(Vector3d::Zero());
    }
    EXPECT_LT((force - f_ref).norm(), 1e-11 * f_ref.norm());
    EXPECT_LT((moment - m_ref).norm(), 1e-11 * m_ref.norm());

    // A rigid field maps exactly, ahead of the spar and at a mirrored point.
    const Vector3d t(0.01, -0.02, 0.03), th(0.002, -0.004, 0.001);
    VectorXd U = VectorXd::Zero(m.ndof);
    for (Eigen::Index n = 0; n < m.node_count(); ++n) {
        U.segment<3>(6 * n) = t + th.cross(Vector3d(m.nodes.row(n).transpose()));
        U.segment<3>(6 * n + 3) = th;
    }
    const std::vector<Vector3d> pts = {Vector3d(0.0, 1.0, 0.0), Vector3d(-0.1, 2.9, 0.02), Vector3d(1.1, 0.4, -0.03)};
    const MappedDeformation d = map_structural_deformation_to_aero(m, U, pts);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_LT((d.displacements[i] - (t + th.cross(pts[i]))).norm(), 1e-12) << i;
        EXPECT_LT((d.points[i] - pts[i] - d.displacements[i]).norm(), 1e-15);
    }
    VectorXd lift = VectorXd::Zero(m.ndof);
    for (Eigen::Index n = 0; n < m.node_count(); ++n) {
        lift[6 * n + 1] = 0.01;
        lift[6 * n + 2] = 0.02;
    }
    const Vector3d l = map_structural_deformation_to_aero(m, lift, {Vector3d(0.4, -1.2, 0.0)}).displacements[0];
    EXPECT_TRUE(l.isApprox(Vector3d(0, -0.01, 0.02), 1e-12));

    // Work of the mapped loads equals the work of the panel loads on the
    // mapped deformation, for any displacement field.
    VectorXd Ug = VectorXd::Zero(m.ndof);
    for (Eigen::Index n = 0; n < m.node_count(); ++n) {
        const double x = m.nodes(n, 0), y = m.nodes(n, 1);
        Ug.segment<3>(6 * n) = Vector3d(1e-3 * y * y, 2e-4 * x, 1e-2 * y * y - 3e-3 * x * y);
    }
    double panel_work = 0;
    for (std::size_t i = 0; i + 1 < panels.size(); ++i) {
        const Vector3d p = panels[i].application_point();
        const Vector3d u = map_structural_deformation_to_aero(m, Ug, {p}).displacements[0];
        panel_work += panels[i].force.dot(u);
    }
    std::vector<AeroPanel> plain;
    for (std::size_t i = 0; i + 1 < panels.size(); ++i) {
        AeroPanel p = panels[i];
        p.moment.reset();
        plain.push_back(p);
    }
    EXPECT_NEAR(map_aero_panels_to_structure(m, plain).dot(Ug), panel_work, 1e-12 * std::abs(panel_work) + 1e-15);

    EXPECT_EXACT(map_aero_panels_to_structure(m, {}).norm(), 0.0);
    EXPECT_THROW(map_aero_panels_to_structure(m, panels, {"upper_skin"}, 0), halvane::InvalidValue);
}

TEST(ShellLoadTransfer, CirculationGivesKuttaJoukowskiForce) {
    const ShellMesh& m = wingbox();
    const AeroPanel p = panel(Vector3d(0.4, 1.0, 0.0), 1, 1);
    const VectorXd F = map_vlm_gamma_to_shell(m, {p.corners}, {2.0}, 1.2, Vector3d(10, 0, 0));
    Vector3d total = Vector3d::Zero();
    for (Eigen::Index n = 0; n < m.node_count(); ++n) total += translation(F, n);
    EXPECT_TRUE(total.isApprox(Vector3d(0, 0, 24), 1e-12));
    EXPECT_EXACT(map_vlm_gamma_to_shell(m, {p.corners}, {0.0}, 1.2, Vector3d(10, 0, 0)).norm(), 0.0);
}
