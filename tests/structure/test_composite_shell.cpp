#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/language.h"
#include "structure/composite_shell.h"
#include "structure/tube_spar.h"
#include "support/laminate_materials.h"
#include "support/strip_plate_wing.h"

using namespace halvane::structure;
using halvane::testing::isotropic_without_poisson;
namespace fs = std::filesystem;

namespace {

ElementCoordinates quad(const std::array<Vector3d, 4>& c) {
    ElementCoordinates xyz;
    for (int k = 0; k < 4; ++k) {
        xyz.row(2 * k) = c[k];
        xyz.row(2 * k + 1) = 0.5 * (c[k] + c[(k + 1) % 4]);
    }
    return xyz;
}

ElementCoordinates rectangle(double a, double b) {
    return quad({Vector3d(0, 0, 0), Vector3d(a, 0, 0), Vector3d(a, b, 0), Vector3d(0, b, 0)});
}

const Laminate& qi() {
    static const Laminate lam = quasi_isotropic_laminate(reference_carbon());
    return lam;
}

// 2 × 2 patch of straight-sided elements with a moved interior corner.
ShellMesh patch(const Vector3d& centre, const Laminate& lam) {
    // Corner grid 3 × 3; rows along y.
    Vector3d g[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g[i][j] = Vector3d(1.0 * j, 0.8 * i, 0.0);
    g[1][1] = centre;
    std::vector<Vector3d> pts;
    auto add = [&](const Vector3d& p) {
        for (std::size_t n = 0; n < pts.size(); ++n)
            if ((pts[n] - p).norm() < 1e-12) return int(n);
        pts.push_back(p);
        return int(pts.size()) - 1;
    };
    std::vector<ShellElement> els;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const ElementCoordinates xyz = quad({g[i][j], g[i][j + 1], g[i + 1][j + 1], g[i + 1][j]});
            ShellElement el;
            for (int a = 0; a < 8; ++a) el.nodes[a] = add(xyz.row(a));
            el.laminate_id = "lam";
            els.push_back(el);
        }
    NodeCoordinates nodes(Eigen::Index(pts.size()), 3);
    for (std::size_t n = 0; n < pts.size(); ++n) nodes.row(Eigen::Index(n)) = pts[n];
    return ShellMesh(nodes, els, {{"lam", lam}});
}

bool on_boundary(const Vector3d& p) {
    return std::abs(p.x()) < 1e-12 || std::abs(p.x() - 2.0) < 1e-12 || std::abs(p.y()) < 1e-12 ||
           std::abs(p.y() - 1.6) < 1e-12;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("halvane_shell_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(CompositeShellElement, FrameOfRectangleAndOfReversedOrder) {
    const ElementFrame f = element_frame(rectangle(2.0, 1.0));
    EXPECT_TRUE(f.R.isApprox(Matrix3::Identity()));
    EXPECT_TRUE(f.origin.isApprox(Vector3d(1.0, 0.5, 0.0)));
    const ElementCoordinates rev = quad({Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(2, 1, 0), Vector3d(2, 0, 0)});
    const ElementFrame r = element_frame(rev);
    EXPECT_TRUE(r.R.row(0).isApprox(Eigen::RowVector3d(0, 1, 0)));
    EXPECT_TRUE(r.R.row(2).isApprox(Eigen::RowVector3d(0, 0, -1)));
    EXPECT_NO_THROW(shell_element_stiffness(rev, qi()));

    ElementCoordinates folded = rectangle(2.0, 2.0);
    folded.row(1) = Vector3d(1.0, 2.5, 0.0);
    try {
        shell_element_stiffness(folded, qi());
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "Invalid/inverted Q8 element.");
    }
}

TEST(CompositeShellElement, SixZeroEnergyModesOnDistortedElement) {
    // A distorted plane element with a curved edge, tilted in space.
    ElementCoordinates xyz = quad({Vector3d(0, 0, 0), Vector3d(1.1, 0.1, 0), Vector3d(1.3, 0.9, 0),
                                   Vector3d(-0.1, 0.7, 0)});
    xyz.row(3) += Vector3d(0.05, 0.0, 0.0);
    const Matrix3 tilt = (Eigen::AngleAxisd(0.4, Vector3d(1, 2, 0.5).normalized())).toRotationMatrix();
    xyz = (xyz * tilt.transpose()).eval();
    const ElementStiffness e = shell_element_stiffness(xyz, qi());
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 40, 40>> eig(e.K);
    const auto ev = eig.eigenvalues();
    const double top = ev.maxCoeff();
    for (int i = 0; i < 6; ++i) EXPECT_LT(std::abs(ev[i]), 1e-12 * top) << i;
    EXPECT_GT(ev[6], 1e-10 * top);

    // In global freedoms with the drilling penalty: all six rigid motions free of energy.
    const auto kg = element_global_stiffness(xyz, qi());
    const Vector3d c = xyz.colwise().mean();
    for (int mode = 0; mode < 6; ++mode) {
        Eigen::Matrix<double, 48, 1> d = Eigen::Matrix<double, 48, 1>::Zero();
        for (int a = 0; a < 8; ++a) {
            Vector3d t = Vector3d::Zero(), w = Vector3d::Zero();
            if (mode < 3) t[mode] = 1.0;
            else {
                w[mode - 3] = 1.0;
                t = w.cross(Vector3d(xyz.row(a).transpose()) - c);
            }
            d.segment<3>(6 * a) = t;
            d.segment<3>(6 * a + 3) = w;
        }
        EXPECT_LT((kg * d).norm(), 1e-12 * kg.norm() * d.norm()) << mode;
    }
}

TEST(CompositeShellElement, MembranePatchTestOnDistortedPatch) {
    const ShellMesh mesh = patch(Vector3d(1.23, 0.67, 0.0), qi());
    const SparseMatrix K = mesh.assemble();
    const double ex = 2e-4, ey = -1e-4, gxy = 3e-4;
    VectorXd d = VectorXd::Zero(mesh.ndof);
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n) {
        const double x = mesh.nodes(n, 0), y = mesh.nodes(n, 1);
        d[6 * n] = 1e-3 + ex * x + gxy * y;
        d[6 * n + 1] = -2e-3 + ey * y;
        d[6 * n + 5] = -0.5 * gxy;  // rigid in-plane rotation of the field
    }
    const VectorXd r = K * d;
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
        if (!on_boundary(mesh.nodes.row(n).transpose())) {
            EXPECT_LT(r.segment<6>(6 * n).norm(), 1e-9 * r.cwiseAbs().maxCoeff()) << n;
        }
    Eigen::Matrix2d E;
    E << ex, 0.5 * gxy, 0.5 * gxy, ey;
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        // Strains are reported in each element's own in-plane axes.
        const Eigen::Matrix2d R = element_frame(mesh.element_coordinates(mesh.elements[e])).R.topLeftCorner<2, 2>();
        const Eigen::Matrix2d El = R * E * R.transpose();
        for (const PlySideRecord& rec : recover_element(mesh, e, d)) {
            EXPECT_NEAR(rec.strain_xy[0], El(0, 0), 1e-15);
            EXPECT_NEAR(rec.strain_xy[1], El(1, 1), 1e-15);
            EXPECT_NEAR(rec.strain_xy[2], 2 * El(0, 1), 1e-15);
        }
    }
}

TEST(CompositeShellElement, ConstantCurvatureExactOnParallelograms) {
    // Two parallelograms sharing an edge; local axes coincide with global ones.
    const std::array<Vector3d, 4> a = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1.4, 0.8, 0), Vector3d(0.4, 0.8, 0)};
    const std::array<Vector3d, 4> b = {Vector3d(1, 0, 0), Vector3d(2, 0, 0), Vector3d(2.4, 0.8, 0), Vector3d(1.4, 0.8, 0)};
    const ElementCoordinates xa = quad(a), xb = quad(b);
    NodeCoordinates nodes(13, 3);
    for (int k = 0; k < 8; ++k) nodes.row(k) = xa.row(k);
    // Element b reuses a's edge 2–4 (nodes 2, 3, 4).
    nodes.row(8) = xb.row(1);
    nodes.row(9) = xb.row(2);
    nodes.row(10) = xb.row(3);
    nodes.row(11) = xb.row(4);
    nodes.row(12) = xb.row(5);
    ShellElement ea{{0, 1, 2, 3, 4, 5, 6, 7}, "lam", "skin"};
    ShellElement eb{{2, 8, 9, 10, 11, 12, 4, 3}, "lam", "skin"};
    const ShellMesh mesh(nodes, {ea, eb}, {{"lam", qi()}});
    const double kx = 0.02, ky = -0.01, kxy = 0.015;
    VectorXd d = VectorXd::Zero(mesh.ndof);
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n) {
        const double x = nodes(n, 0), y = nodes(n, 1);
        const double tx = kx * x + 0.5 * kxy * y, ty = ky * y + 0.5 * kxy * x;
        d[6 * n + 2] = -(0.5 * kx * x * x + 0.5 * ky * y * y + 0.5 * kxy * x * y);
        d[6 * n + 3] = -ty;  // rotation vector: θx_loc = ωy, θy_loc = −ωx
        d[6 * n + 4] = tx;
    }
    for (std::size_t e = 0; e < 2; ++e)
        for (const PlySideRecord& r : recover_element(mesh, e, d)) {
            EXPECT_NEAR(r.strain_xy[0], r.z * kx, 1e-16);
            EXPECT_NEAR(r.strain_xy[1], r.z * ky, 1e-16);
            EXPECT_NEAR(r.strain_xy[2], r.z * kxy, 1e-16);
            EXPECT_NEAR(r.shear_strain.norm(), 0.0, 1e-15);
        }
}

// A strip bent in its own plane (a box's web, a tube's wall along the span):
// 1 m long and 0.1 m wide, four elements along, clamped at y = 0, a force P
// across it at the tip (corner and mid-side shares 1/6, 2/3, 1/6). Beam
// theory: tip deflection PL³/3EI + PL/(⅚·G·A), and at every row of Gauss
// points the strains carry the moment P·(L − y) and the shear force P.
TEST(CompositeShellElement, InPlaneBendingCarriesTheBeamsForces) {
    const OrthotropicLamina iso = isotropic_without_poisson();
    const double L = 1.0, c = 0.1, t = 2e-3, P = 100.0;
    const Laminate lam({{iso, 0.0, t}});
    const ShellMesh mesh = make_half_wing_skin(L, c, c, 4, 1, lam, "skin");
    VectorXd F = VectorXd::Zero(mesh.ndof);
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
        if (std::abs(mesh.nodes(n, 1) - L) < 1e-12)
            F[6 * n] = P * (std::abs(mesh.nodes(n, 0) - c / 2) < 1e-12 ? 2.0 / 3.0 : 1.0 / 6.0);
    const VectorXd U = solve_static(mesh, F, root_nodes(mesh)).U;
    const double EI = iso.E1 * t * c * c * c / 12, GA = iso.G12 * t * c;
    double tip = 0.0;
    for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
        if (std::abs(mesh.nodes(n, 1) - L) < 1e-12) tip += U[6 * n] / 3.0;
    EXPECT_NEAR(tip, P * L * L * L / (3 * EI) + P * L / (5.0 / 6.0 * GA), 0.01 * P * L * L * L / (3 * EI));

    // Local x runs across, y along the span: (Nx, Ny, Nxy) = E·t·(εx, εy, γxy)
    // with ν = 0; a row of Gauss points shares its η.
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        const ElementCoordinates xyz = mesh.element_coordinates(mesh.elements[e]);
        const std::vector<PlySideRecord> records = recover_element(mesh, e, U);
        ASSERT_EQ(records.size(), 18u);
        for (int row = 0; row < 3; ++row) {
            double moment = 0.0, shear = 0.0, y = 0.0;
            for (int k = 0; k < 3; ++k) {
                const PlySideRecord& r = records[std::size_t(2 * (3 * k + row))];
                const auto N = q8_shape(r.xi, r.eta);
                Vector3d p = Vector3d::Zero();
                for (int a = 0; a < 8; ++a) p += N[std::size_t(a)] * xyz.row(a).transpose();
                y = p.y();
                const double ds = GAUSS3_WEIGHTS[std::size_t(k)] * c / 2;
                moment -= iso.E1 * t * r.strain_xy[1] * (p.x() - c / 2) * ds;
                shear += iso.G12 * t * r.strain_xy[2] * ds;
            }
            EXPECT_NEAR(moment, P * (L - y), 0.01 * P * (L - y)) << "element " << e << ", row " << row;
            EXPECT_NEAR(std::abs(shear), P, 0.01 * P) << "element " << e << ", row " << row;
        }
    }
}

TEST(CompositeShellElement, UniformPressureConsistentLoads) {
    const double p = 1.0;
    const ElementLoad load = pressure_element_load(rectangle(2.0, 1.0), constant_pressure(p));
    const double S = 2.0;
    for (int a = 0; a < 8; ++a) {
        EXPECT_NEAR(load.f(5 * a + 2), a % 2 == 0 ? -p * S / 12 : p * S / 3, 1e-14) << a;
        for (int k : {0, 1, 3, 4}) EXPECT_EXACT(load.f(5 * a + k), 0.0);
    }
    // A reversed element pushes the other way once in global axes.
    ShellElement el{{0, 1, 2, 3, 4, 5, 6, 7}, "lam", "skin"};
    const ElementCoordinates rev = quad({Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(2, 1, 0), Vector3d(2, 0, 0)});
    const ShellMesh fwd(rectangle(2.0, 1.0), {el}, {{"lam", qi()}});
    const ShellMesh back(rev, {el}, {{"lam", qi()}});
    double fz = 0, bz = 0;
    const VectorXd F1 = fwd.pressure_load({{"skin", constant_pressure(p)}});
    const VectorXd F2 = back.pressure_load({{"skin", constant_pressure(p)}});
    for (int n = 0; n < 8; ++n) {
        fz += translation(F1, n).z();
        bz += translation(F2, n).z();
    }
    EXPECT_NEAR(fz, p * S, 1e-13);
    EXPECT_NEAR(bz, -p * S, 1e-13);
    EXPECT_EXACT(fwd.pressure_load({{"spar", constant_pressure(p)}}).norm(), 0.0);
}

TEST(CompositeShellMesh, SkinNumberingAndErrors) {
    const ShellMesh m = make_half_wing_skin(1.0, 1.0, 1.0, 2, 2, qi());
    EXPECT_EQ(m.node_count(), 21);
    EXPECT_EQ(m.ndof, 126);
    const std::array<std::array<int, 8>, 4> expected = {{{0, 1, 2, 3, 4, 5, 6, 7},
                                                          {2, 8, 9, 10, 11, 12, 4, 3},
                                                          {6, 5, 4, 13, 14, 15, 16, 17},
                                                          {4, 12, 11, 18, 19, 20, 14, 13}}};
    for (int e = 0; e < 4; ++e) EXPECT_EQ(m.elements[e].nodes, expected[e]);
    EXPECT_EQ(root_nodes(m), (std::vector<int>{0, 1, 2, 8, 9}));
    const ShellMesh swept = make_half_wing_skin(2.0, 1.0, 0.5, 1, 1, qi(), "skin", 30.0);
    EXPECT_NEAR(swept.nodes(6, 0), std::tan(M_PI / 6) * 2.0, 1e-14);
    EXPECT_NEAR(swept.nodes(4, 0), std::tan(M_PI / 6) * 2.0 + 0.5, 1e-14);
    try {
        make_half_wing_skin(1, 1, 1, 1, 1, std::nullopt);
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "laminate is required");
    }
    const PressureFunction p = elliptical_pressure_factory(100.0, 0.5, 1.0, 3.0);
    EXPECT_NEAR(p(0, 1.5, 0), 50.0 * std::sqrt(0.75), 1e-12);
    EXPECT_EXACT(p(0, -1, 0), 50.0);
    EXPECT_EXACT(p(0, 6, 0), 0.0);
}

TEST(CompositeShellMesh, SparseSolveMatchesDenseAndBalancesReactions) {
    const ShellExample ex = example();
    EXPECT_EQ(ex.mesh.node_count(), 37);
    const std::vector<int> root = root_nodes(ex.mesh);
    ASSERT_EQ(root.size(), 5u);
    const VectorXd F = ex.mesh.pressure_load(
        {{"skin", elliptical_pressure_factory(382.8125, 0.5, 1.2, 3.0)}});

    // Reactions: zero at free entries, balancing force and moment at the root.
    Vector3d force = Vector3d::Zero(), moment = Vector3d::Zero();
    Vector3d applied = Vector3d::Zero(), applied_moment = Vector3d::Zero();
    for (Eigen::Index n = 0; n < ex.mesh.node_count(); ++n) {
        const Vector3d p = ex.mesh.nodes.row(n).transpose();
        const bool fixed = std::find(root.begin(), root.end(), int(n)) != root.end();
        if (!fixed) {
            EXPECT_LT(ex.reactions.segment<6>(6 * n).norm(), 1e-8 * F.norm());
        }
        force += translation(ex.reactions, n);
        moment += p.cross(translation(ex.reactions, n)) + rotation(ex.reactions, n);
        applied += translation(F, n);
        applied_moment += p.cross(translation(F, n)) + rotation(F, n);
    }
    EXPECT_LT((force + applied).norm(), 1e-9 * applied.norm());
    EXPECT_LT((moment + applied_moment).norm(), 1e-8 * applied_moment.norm());
    EXPECT_GT(applied.z(), 0.0);
    for (int n : root) EXPECT_EXACT(translation(ex.U, n).norm() + rotation(ex.U, n).norm(), 0.0);

    // Repeated fixed nodes change nothing; the example is reproducible.
    std::vector<int> twice = root;
    twice.insert(twice.end(), root.begin(), root.end());
    EXPECT_EXACT(solve_static(ex.mesh, F, twice).U, ex.U);
    EXPECT_EXACT(example().U, ex.U);
}

TEST(CompositeShellMesh, SparseSolveMatchesDenseLu) {
    // A stubby, thick skin keeps the condition number low enough for a 1e-10 comparison.
    const ShellMesh m = make_half_wing_skin(0.6, 0.3, 0.2, 3, 2, quasi_isotropic_laminate(reference_carbon(), 1e-3),
                                           "skin", 10.0, [](double xsi, double, double c) { return 0.06 * c * xsi * (1 - xsi); });
    const std::vector<int> root = root_nodes(m);
    const VectorXd F = m.pressure_load({{"skin", [](double x, double y, double) { return 1e3 * (1 + x - y); }}});
    const StaticSolution s = solve_static(m, F, root);
    const MatrixXd K = MatrixXd(m.assemble());
    std::vector<Eigen::Index> free;
    for (Eigen::Index i = 0; i < m.ndof; ++i)
        if (std::find(root.begin(), root.end(), int(i / 6)) == root.end()) free.push_back(i);
    const Eigen::Index nf = Eigen::Index(free.size());
    MatrixXd Kff(nf, nf);
    VectorXd Ff(nf);
    for (Eigen::Index i = 0; i < nf; ++i) {
        Ff[i] = F[free[i]];
        for (Eigen::Index j = 0; j < nf; ++j) Kff(i, j) = K(free[i], free[j]);
    }
    const VectorXd x = halvane::solve_copy(Kff, Ff);
    // Translations agree to 1e-10 of their largest value. The rotations feel
    // the conditioning of the weak drilling penalty (1e-6 of the rotational
    // stiffness) most: bending rotations to 1e-8, drilling ones to 1e-4.
    double largest[3] = {0, 0, 0};
    auto kind = [](Eigen::Index dof) { return dof % 6 < 3 ? 0 : dof % 6 < 5 ? 1 : 2; };
    for (Eigen::Index i = 0; i < nf; ++i) largest[kind(free[i])] = std::max(largest[kind(free[i])], std::abs(x[i]));
    const double tol[3] = {1e-10, 1e-8, 1e-4};
    for (Eigen::Index i = 0; i < nf; ++i) {
        const int k = kind(free[i]);
        EXPECT_NEAR(s.U[free[i]], x[i], tol[k] * largest[k]) << free[i];
    }
}

TEST(CompositeShellMesh, UnrestrainedModelNamesAFreeNode) {
    const ShellMesh m = make_half_wing_skin(1.0, 1.0, 1.0, 1, 1, qi());
    const std::string free_part = "支持のない部分が剛体として動けるため解けません（節点 ";
    try {
        ShellStaticSolver solver(m, {});
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()).rfind(free_part, 0), 0u) << e.what();
        EXPECT_EQ(halvane::english_form(e.what()).rfind("A part without supports can move as a rigid body", 0), 0u)
            << halvane::english_form(e.what());
    }
    // One clamped node restrains every rigid motion.
    EXPECT_NO_THROW(ShellStaticSolver(m, {0}));
    // A node that no element uses.
    NodeCoordinates nodes(9, 3);
    nodes.topRows(8) = m.nodes;
    nodes.row(8) = Vector3d(5, 5, 5);
    const ShellMesh loose(nodes, m.elements, m.laminates);
    try {
        ShellStaticSolver solver(loose, root_nodes(loose));
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_EQ(std::string(e.what()).rfind(free_part + "8）", 0), 0u) << e.what();
    }
}

// A clamped tube of 5 mm outer radius, 10 m long, in elements 0.83 m by
// 1.6 mm: held at its root, but its stiffness matrix too ill-conditioned for
// the solver's pivot test. The refusal says so and what to change, not that a
// rigid-body motion is free; four elements around pass the same test.
TEST(CompositeShellMesh, ASlenderTubeIsRefusedAsIllConditionedNotFree) {
    const VLMGeometry g{6.0, 1.0, 1.0};
    const Laminate wall = ply_stack(reference_carbon(), {0, 45, -45, 90, 90, -45, 45, 0}, 0.00035);
    const auto tube = [&](int around) { return make_cfrp_tube_spar({10.0, 0.005, 0.005, 0.35, 12, around}, g, wall); };
    const ShellMesh slender = tube(20);
    try {
        ShellStaticSolver solver(slender, root_nodes(slender));
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("剛性行列の条件が悪すぎて変位を求められません（節点 ", 0), 0u) << m;
        EXPECT_NE(m.find("円筒桁なら翼根・翼端半径を大きくするか、円周分割を減らしてください"),
                  std::string::npos) << m;
        const std::string english = halvane::english_form(m);
        EXPECT_EQ(english.rfind("The stiffness matrix is too ill-conditioned to give the displacements (node ", 0), 0u)
            << english;
        EXPECT_FALSE(halvane::contains_japanese(english)) << english;
    }
    const ShellMesh fewer = tube(4);
    EXPECT_NO_THROW(ShellStaticSolver(fewer, root_nodes(fewer)));
}

// Node numbers outside the mesh and a load of the wrong length are refused
// by name instead of reading past the node table.
TEST(CompositeShellMesh, NumbersOutsideTheMeshAreRefused) {
    const ShellMesh m = make_half_wing_skin(1.0, 1.0, 1.0, 1, 1, qi());
    const auto message_of = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const halvane::InvalidValue& e) {
            return std::string(e.what());
        }
        return std::string("no refusal");
    };
    for (const int bad : {-1, int(m.node_count())}) {
        std::vector<ShellElement> elements = m.elements;
        elements[0].nodes[5] = bad;
        const ShellMesh broken(m.nodes, elements, m.laminates);
        EXPECT_EQ(message_of([&] { broken.assemble(); }),
                  "Element node index " + std::to_string(bad) + " is outside the mesh.");
        EXPECT_EQ(message_of([&] { ShellStaticSolver(m, {0, bad}); }),
                  "Fixed node " + std::to_string(bad) + " is outside the mesh.");
    }
    const ShellStaticSolver solver(m, root_nodes(m));
    EXPECT_EQ(message_of([&] { solver.solve(VectorXd::Zero(m.ndof - 6)); }),
              "Load vector has " + std::to_string(m.ndof - 6) + " entries, the model " + std::to_string(m.ndof) + ".");
    EXPECT_NO_THROW(solver.solve(VectorXd::Zero(m.ndof)));
}

TEST(CompositeShellFailure, IndicesAtStrengths) {
    const OrthotropicLamina c = reference_carbon();
    struct Case {
        Vector3d sig;
        double tsai;
        std::string fibre_mode, matrix_mode;
        double fibre, matrix;
    };
    const double F11 = 1 / (c.Xt * c.Xc), F22 = 1 / (c.Yt * c.Yc);
    const Case cases[] = {
        {{c.Xt, 0, 0}, 1.0, "fiber_tension", "matrix_tension", 1.0, 0.0},
        {{-c.Xc, 0, 0}, 1.0, "fiber_compression", "matrix_tension", 1.0, 0.0},
        {{0, 0, c.S12}, 1.0, "fiber_tension", "matrix_tension", 1.0, 1.0},
        {{0, c.Yt, 0}, 1.0, "fiber_tension", "matrix_tension", 0.0, 1.0},
        {{0, -c.Yc, 0}, 1.0, "fiber_tension", "matrix_compression", 0.0, 1.0},
        {{c.Xt, c.Yt, 0}, 2.0 - std::sqrt(F11 * F22) * c.Xt * c.Yt, "fiber_tension", "matrix_tension", 1.0, 1.0},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(tsai_wu(k.sig, c), k.tsai, 1e-12);
        const HashinModes h = hashin_indices(k.sig, c);
        EXPECT_EQ(h.fibre_mode, k.fibre_mode);
        EXPECT_EQ(h.matrix_mode, k.matrix_mode);
        EXPECT_NEAR(h.fibre, k.fibre, 1e-12);
        EXPECT_NEAR(h.matrix, k.matrix, 1e-12);
    }
    const Vector3d s(3.0, -2.0, 1.5);
    EXPECT_TRUE(global_to_material_stress(s, 0.0).isApprox(s));
    EXPECT_TRUE(global_to_material_stress(s, 90.0).isApprox(Vector3d(-2.0, 3.0, -1.5), 1e-12));

    // Zero displacements: every index zero, maxima at the first record.
    const ShellMesh m = make_half_wing_skin(1.0, 1.0, 1.0, 1, 1, qi());
    const auto recs = recover_element(m, 0, VectorXd::Zero(m.ndof));
    EXPECT_EQ(recs.size(), 9u * 8u * 2u);
    EXPECT_EQ(recs.back().side, "top");
    EXPECT_EQ(recs.back().ply, 7);
    const FailureSummary f = max_failure_indices(m, VectorXd::Zero(m.ndof));
    EXPECT_EXACT(f.max_tsai_wu, 0.0);
    ASSERT_TRUE(f.hashin_location);
    EXPECT_EQ(f.hashin_location->side, "bot");
    const FailureSummary none = max_failure_indices(ShellMesh({}, {}, {}), VectorXd());
    EXPECT_FALSE(none.tsai_wu_location);
    EXPECT_EXACT(none.max_hashin, -std::numeric_limits<double>::infinity());
    // Displacements that are no numbers (a diverged state) give no index
    // that reads as safe.
    VectorXd diverged = VectorXd::Zero(m.ndof);
    diverged[m.ndof / 2] = std::numeric_limits<double>::quiet_NaN();
    const FailureSummary lost = max_failure_indices(m, diverged);
    EXPECT_TRUE(std::isnan(lost.max_tsai_wu)) << lost.max_tsai_wu;
    EXPECT_TRUE(std::isnan(lost.max_hashin)) << lost.max_hashin;
    EXPECT_TRUE(lost.tsai_wu_location && lost.hashin_location);
}

TEST(CompositeShellFailure, HeldEdgesReadTheSupportReactions) {
    // An unloaded clamped element reads zero; reactions that are no numbers
    // read as no index; reactions or supports that do not fit the mesh are
    // refused.
    const ShellMesh m = make_half_wing_skin(1.0, 1.0, 1.0, 1, 1, qi());
    const std::vector<int> root = root_nodes(m);
    const VectorXd zero = VectorXd::Zero(m.ndof);
    EXPECT_EXACT(max_failure_indices(m, zero, root, zero).max_tsai_wu, 0.0);
    VectorXd lost = zero;
    lost[DOFS_PER_NODE * root[1] + 4] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(max_failure_indices(m, zero, root, lost).max_tsai_wu));
    EXPECT_THROW(max_failure_indices(m, zero, root, VectorXd::Zero(m.ndof - 1)), halvane::InvalidValue);
    EXPECT_THROW(max_failure_indices(m, zero, {int(m.node_count())}, zero), halvane::InvalidValue);
}

TEST(CompositeShellFailure, ClampedRootIsReadAtItsEdge) {
    // A strip clamped at y = 0 under a uniform pressure p carries its largest
    // moment at the root: σ = 6M/(b·t²) = 3·p·L²/t², and with equal
    // strengths X and ν = 0 the Tsai–Wu index there is (σ/X)². The largest
    // index found must close on it as the mesh is refined at second order,
    // not stop at the Gauss points 0.11 of an element out from the root.
    const OrthotropicLamina iso = isotropic_without_poisson();
    const double L = 1.0, b = 0.1, t = 2e-3, p = 1000.0;
    const double root = std::pow(3.0 * p * L * L / (t * t) / iso.Xt, 2);
    std::vector<double> errors;
    for (int n : {4, 8}) {
        const ShellMesh mesh = make_half_wing_skin(L, b, b, n, 1, Laminate({{iso, 0.0, t}}), "skin");
        const StaticSolution sol =
            solve_static(mesh, mesh.pressure_load({{"skin", constant_pressure(p)}}), root_nodes(mesh));
        const FailureSummary f = max_failure_indices(mesh, sol.U);
        errors.push_back(std::fabs(f.max_tsai_wu / root - 1.0));
        EXPECT_LT(errors.back(), 0.025) << n << " elements: " << f.max_tsai_wu << " against " << root;
        EXPECT_NEAR(f.max_hashin, f.max_tsai_wu, 1e-6 * root) << n;  // both are (σ/X)² here
        ASSERT_TRUE(f.tsai_wu_location);
        const ShellElement& worst = mesh.elements[f.tsai_wu_location->element];
        EXPECT_NEAR(mesh.nodes(worst.nodes[0], 1), 0.0, 1e-12) << n << ": the worst ply is at the root";
    }
    // Closing at second order, or already on it within the solution's
    // round-off (the fits over the elements next to the root follow its
    // quadratic moment).
    EXPECT_LE(errors[1], std::max(errors[0] * std::pow(2.0, -1.8), 1e-6)) << errors[0] << ", " << errors[1];
}

TEST(CompositeShellFailure, MidSpanUnderAUniformLoadIsNotUnderRead) {
    // A strip clamped at y = 0 under a uniform pressure p, its tip pulled
    // back by half the load, p·b·L/2: no moment at the root, none at the
    // tip, the largest at mid-span, where the shear vanishes: m = p·L²/8
    // per width, σ = 6m/t², and with equal strengths X and ν = 0 the
    // Tsai–Wu index there is (σ/X)². Inside an element the strain is linear,
    // the moment quadratic: where mid-span falls inside an element, the
    // element strains read it low at its Gauss points and its nodes alike
    // (the index 7 % on three elements, 3 % on five).
    const OrthotropicLamina iso = isotropic_without_poisson();
    const double L = 1.0, b = 0.1, t = 2e-3, p = 1000.0;
    const double mid = std::pow(6.0 * p * L * L / 8.0 / (t * t) / iso.Xt, 2);
    for (int n : {2, 3, 4, 5}) {
        const ShellMesh mesh = make_half_wing_skin(L, b, b, n, 1, Laminate({{iso, 0.0, t}}), "skin");
        VectorXd F = mesh.pressure_load({{"skin", constant_pressure(p)}});
        double total = 0.0;
        for (Eigen::Index k = 0; k < mesh.node_count(); ++k) total += F[DOFS_PER_NODE * k + 2];
        for (const ShellElement& el : mesh.elements)
            for (int a = 0; a < 8; ++a) {
                const int k = el.nodes[std::size_t(a)];
                if (std::fabs(mesh.nodes(k, 1) - L) > 1e-12) continue;
                // The quadratic edge's shares: 1/6 at its corners, 2/3 at its middle.
                F[DOFS_PER_NODE * k + 2] -= 0.5 * total * (a % 2 == 1 ? 2.0 / 3.0 : 1.0 / 6.0);
            }
        const std::vector<int> root = root_nodes(mesh);
        const StaticSolution sol = solve_static(mesh, F, root);
        const FailureSummary f = max_failure_indices(mesh, sol.U, root, sol.reactions);
        EXPECT_GE(f.max_tsai_wu, mid * (1.0 - 1e-6)) << n << " elements: " << f.max_tsai_wu / mid;
    }
}

TEST(CompositeShellVtk, WritesQuadraticCellsAndRefusesBadInput) {
    TempDir dir;
    const ShellMesh m = make_half_wing_skin(1.0, 1.0, 1.0, 1, 1, qi());
    const fs::path file = dir.path / "skin.vtk";
    export_vtk(file, m);
    EXPECT_EQ(read_file(file),
              "# vtk DataFile Version 3.0\nCFRP wing shell FEM\nASCII\nDATASET UNSTRUCTURED_GRID\n"
              "POINTS 8 float\n0.0 0.0 0.0\n0.5 0.0 0.0\n1.0 0.0 0.0\n1.0 0.5 0.0\n1.0 1.0 0.0\n"
              "0.5 1.0 0.0\n0.0 1.0 0.0\n0.0 0.5 0.0\nCELLS 1 9\n8 0 2 4 6 1 3 5 7\nCELL_TYPES 1\n23\n");
    VectorXd U = VectorXd::Zero(m.ndof);
    U[6 * 4 + 2] = 0.002;
    export_vtk(file, m, U, 10.0);
    const std::string text = read_file(file);
    EXPECT_NE(text.find("\n1.0 1.0 0.02\n"), std::string::npos);
    EXPECT_NE(text.find("POINT_DATA 8\nVECTORS displacement float\n0.0 0.0 0.0\n"), std::string::npos);
    EXPECT_NE(text.find("\n0.0 0.0 0.002\n"), std::string::npos);

    const fs::path bad = dir.path / "bad.vtk";
    VectorXd nan_u = U;
    nan_u[3 * 6] = std::nan("");
    ShellMesh nan_mesh = m;
    nan_mesh.nodes(2, 1) = std::numeric_limits<double>::infinity();
    EXPECT_THROW(export_vtk(bad, m, nan_u), halvane::InvalidValue);
    EXPECT_THROW(export_vtk(bad, m, VectorXd::Zero(5)), halvane::InvalidValue);
    EXPECT_THROW(export_vtk(bad, nan_mesh), halvane::InvalidValue);
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(CompositeShellTwist, RigidTwistAndRelaxation) {
    const ShellMesh m = make_half_wing_skin(3.0, 1.2, 0.7, 4, 2, qi(), "skin", 5.0);
    VectorXd U = VectorXd::Zero(m.ndof);
    for (Eigen::Index n = 0; n < m.node_count(); ++n) U[6 * n + 2] = 0.01 * m.nodes(n, 1) * (m.nodes(n, 0) - 0.3);
    const TwistTable t = nodal_twist_estimate(m, U);
    ASSERT_EQ(t.y.size(), 9u);
    for (std::size_t i = 0; i < t.y.size(); ++i) EXPECT_NEAR(t.twist[i], std::atan(0.01 * t.y[i]), 1e-14);

    // Nodes of one station sharing one x tell no twist: their heave is none,
    // wherever the station lies along x.
    NodeCoordinates two(2, 3);
    two << 0.5, 1.0, 0.0, 0.5, 1.0, 0.1;
    VectorXd u2 = VectorXd::Zero(12);
    u2[2] = 0.2;
    u2[8] = 0.4;
    EXPECT_NEAR(nodal_twist_estimate(ShellMesh(two, {}, {}), u2).twist[0], 0.0, 1e-14);

    const auto root = root_nodes(m);
    const AeroelasticResult zero =
        static_aeroelastic(m, [](const ShellMesh& mm, auto&, auto&) { return VectorXd(VectorXd::Zero(mm.ndof)); }, root);
    EXPECT_TRUE(zero.converged);
    EXPECT_EQ(zero.iterations, 1);
    EXPECT_EXACT(zero.history, std::vector<double>{0.0});

    // A load independent of the twist: the change falls by (1 − r) each pass.
    const VectorXd F = m.pressure_load({{"skin", [](double x, double, double) { return 500.0 * (0.5 - x); }}});
    const AeroelasticResult r = static_aeroelastic(m, [&](const ShellMesh&, auto&, auto&) { return F; }, root, 0.3, 1e-9, 6);
    EXPECT_FALSE(r.converged);
    ASSERT_EQ(r.history.size(), 6u);
    for (std::size_t k = 1; k < r.history.size(); ++k) EXPECT_NEAR(r.history[k] / r.history[k - 1], 0.7, 1e-9);
    EXPECT_GT(r.history[0], 1e-6);
}

TEST(CompositeShellTwist, PastTorsionalDivergenceNoBalanceIsReported) {
    // The strip-theory plate wing (strip_plate_wing.h); the clamped root
    // stiffens its twist by about a tenth. Below divergence the loop settles;
    // at three times it the arctangent twist met the load at 78° whatever α0,
    // and the loop called that converged.
    const halvane::testing::StripPlateWing wing;
    const double q_D = wing.q_divergence();
    for (const double alpha0 : {1.0, 0.01}) {
        for (const double ratio : {0.5, 3.0}) {
            const AeroelasticResult r = wing.run(ratio * q_D, alpha0 * std::numbers::pi / 180.0);
            SCOPED_TRACE(::testing::Message() << "q/q_D " << ratio << ", alpha0 " << alpha0);
            if (ratio < 1.0) {
                EXPECT_TRUE(r.converged) << r.convergence.message();
                // Strip theory's tip twist α0·(sec λL − 1), λL = (π/2)·√(q/q_D), less
                // what the clamped root holds back.
                const double strip = alpha0 * std::numbers::pi / 180.0 *
                                     (1.0 / std::cos(0.5 * std::numbers::pi * std::sqrt(ratio)) - 1.0);
                EXPECT_GT(-r.twist.back(), 0.75 * strip);
                EXPECT_LT(-r.twist.back(), strip);
            } else {
                EXPECT_FALSE(r.converged);
                EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
                const std::string english = halvane::english_form(r.convergence.reason());
                EXPECT_EQ(english.rfind("torsional divergence", 0), 0u) << english;
                EXPECT_FALSE(halvane::contains_japanese(english)) << english;
            }
        }
    }
}

TEST(CompositeShellTwist, ANaNIsNeverConverged) {
    // A load that is not a number: the first pass diverges the record and
    // ends the loop (a NaN twist change would pass std::max unseen).
    const ShellMesh m = make_half_wing_skin(3.0, 1.2, 0.7, 4, 2, qi(), "skin", 5.0);
    const AeroelasticResult r = static_aeroelastic(
        m, [](const ShellMesh& mm, auto&, auto&) { return VectorXd(VectorXd::Constant(mm.ndof, NAN)); }, root_nodes(m));
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_EQ(r.iterations, 1);

    // A relaxation that is no number would relax every twist to NaN and pass
    // the next change as zero: refused.
    const VectorXd F = m.pressure_load({{"skin", [](double x, double, double) { return 500.0 * (0.5 - x); }}});
    for (double relaxation : {double(NAN), double(INFINITY)})
        EXPECT_THROW(static_aeroelastic(m, [&](const ShellMesh&, auto&, auto&) { return F; }, root_nodes(m), relaxation),
                     halvane::InvalidValue)
            << relaxation;
}
