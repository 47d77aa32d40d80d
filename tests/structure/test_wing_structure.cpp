// The wing beam: construction and its checks, mirroring a half wing, and the
// solution against closed-form cantilever results and an independent r × F.
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "structure/wing_structure.h"

using namespace halvane;
using namespace halvane::structure;
using Eigen::VectorXd;

namespace {

VectorXd vec(std::initializer_list<double> values) {
    VectorXd v(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (double x : values) v[i++] = x;
    return v;
}

template <class F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const InvalidValue& e) {
        return e.what();
    }
    return "(no error)";
}

// A cantilever half wing of length L with n_half stations, mirrored.
WingStructure uniform_beam(double L, int n_half, double EI, double GJ) {
    const VectorXd y = VectorXd::LinSpaced(n_half, 0.0, L);
    return WingStructure::from_half_wing(y, VectorXd::Constant(n_half, EI), VectorXd::Constant(n_half, GJ));
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Half-wing heights from the root outward, mirrored tip to tip.
VectorXd mirrored_heights(std::initializer_list<double> half) {
    const VectorXd h = vec(half);
    const Eigen::Index m = h.size();
    VectorXd out(2 * m - 1);
    for (Eigen::Index k = 0; k < m; ++k) out[m - 1 + k] = out[m - 1 - k] = h[k];
    return out;
}

}  // namespace

TEST(WingStructure, MirrorsAHalfWing) {
    WingStructure s = WingStructure::from_half_wing(vec({0, 1, 2}), vec({3, 2, 1}), vec({6, 5, 4}));
    EXPECT_EXACT(s.y, vec({-2, -1, 0, 1, 2}));
    EXPECT_EXACT(s.z, VectorXd::Zero(5));
    EXPECT_EXACT(s.EI, vec({1, 2, 3, 2, 1}));
    EXPECT_EXACT(s.GJ, vec({4, 5, 6, 5, 4}));
    EXPECT_EQ(s.root(), 2);
    EXPECT_EXACT(s.y_cp(), vec({-1.5, -0.5, 0.5, 1.5}));
    EXPECT_EXACT(s.dihedral_deg(), VectorXd::Zero(4));

    // Per-station dihedral 0, 2, 4 degrees: segment angles 1 and 3 degrees.
    WingStructure d = WingStructure::from_half_wing(vec({0, 1, 2}), vec({1, 1, 1}), vec({1, 1, 1}), std::nullopt,
                                                    vec({0, 2, 4}));
    EXPECT_NEAR(d.z[1], 0.017455064928217585, 1e-17);
    EXPECT_NEAR(d.z[0], 0.0698628442112588, 1e-17);
    EXPECT_EXACT(d.z[0], d.z[4]);
    EXPECT_EXACT(d.z[2], 0.0);

    // Constant 5 degrees per segment: +5 on the right half, -5 on the left;
    // the derived values follow a later change of z.
    WingStructure f = WingStructure::from_half_wing(vec({0, 1, 2, 3}), VectorXd::Ones(4), VectorXd::Ones(4),
                                                    std::nullopt, vec({5, 5, 5}));
    const VectorXd g = f.dihedral_deg();
    ASSERT_EQ(g.size(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(g[i], -5.0, 1e-12);
        EXPECT_NEAR(g[i + 3], 5.0, 1e-12);
    }
    f.z.setZero();
    EXPECT_EXACT(f.dihedral_deg(), VectorXd::Zero(6));
    EXPECT_EXACT(f.z_cp(), VectorXd::Zero(6));

    // A root coordinate within 1e-12 is kept as it is.
    EXPECT_EXACT(WingStructure::from_half_wing(vec({1e-12, 1}), vec({1, 1}), vec({1, 1})).y[1], 1e-12);
    // z_half wins over a dihedral list of any length.
    EXPECT_EXACT(WingStructure::from_half_wing(vec({0, 1}), vec({1, 1}), vec({1, 1}), vec({0, 0.5}), vec({1, 2, 3, 4})).z,
              vec({0.5, 0, 0.5}));
}

TEST(WingStructure, RefusesMalformedBeams) {
    struct Case {
        const char* what;
        std::function<void()> build;
        const char* message;
    };
    const VectorXd one3 = VectorXd::Ones(3), one5 = VectorXd::Ones(5);
    const std::vector<Case> cases = {
        {"even and short z", [&] { WingStructure(VectorXd::LinSpaced(4, 0, 3), one3, VectorXd::Ones(4), VectorXd::Ones(4)); },
         "主翼ステーションは奇数個にしてください"},
        {"one station", [] { WingStructure::from_half_wing(vec({0}), vec({1}), vec({1}), std::nullopt, vec({1})); },
         "主翼ステーションは奇数個にしてください"},
        {"GJ length", [&] { WingStructure(vec({-1, 0, 1}), one3, one3, one5); }, "y・z・EI・GJの要素数を一致させてください"},
        {"z_half length", [] { WingStructure::from_half_wing(vec({0, 1}), vec({1, 1}), vec({1, 1}), vec({0, 0, 0})); },
         "y・z・EI・GJの要素数を一致させてください"},
        {"decreasing y", [&] { WingStructure(vec({-2, -1, 0, -0.5, 2}), one5, one5, one5); },
         "翼幅座標yは左から右へ増加させてください"},
        {"zero GJ", [&] { WingStructure(vec({-1, 0, 1}), one3, one3, vec({1, 0, 1})); }, "EIとGJは正の値にしてください"},
        {"zero EI at the half-wing tip", [] { WingStructure::from_half_wing(vec({0, 1}), vec({1, 0}), vec({1, 1})); },
         "EIとGJは正の値にしてください"},
        {"NaN in y", [&] { WingStructure(vec({-1, NaN, 1}), one3, one3, one3); }, "y・z・EI・GJには有限の数値を入れてください"},
        {"NaN in z", [&] { WingStructure(vec({-1, 0, 1}), vec({0, NaN, 0}), one3, one3); },
         "y・z・EI・GJには有限の数値を入れてください"},
        {"infinite EI", [&] { WingStructure(vec({-1, 0, 1}), one3, vec({1, INFINITY, 1}), one3); },
         "y・z・EI・GJには有限の数値を入れてください"},
        {"NaN in GJ", [&] { WingStructure(vec({-1, 0, 1}), one3, one3, vec({NaN, 1, 1})); },
         "y・z・EI・GJには有限の数値を入れてください"},
        {"root off zero", [] { WingStructure::from_half_wing(vec({2e-12, 1}), vec({1, 1}), vec({1, 1})); },
         "半翼座標は翼根0から翼端へ増加させてください"},
        {"repeated half-wing station", [&] { WingStructure::from_half_wing(vec({0, 1, 1}), one3, one3); },
         "半翼座標は翼根0から翼端へ増加させてください"},
        {"NaN root", [] { WingStructure::from_half_wing(vec({NaN, 1}), vec({1, 1}), vec({1, 1})); },
         "半翼座標は翼根0から翼端へ増加させてください"},
        {"empty half wing", [] { WingStructure::from_half_wing(VectorXd(), VectorXd(), VectorXd()); },
         "半翼座標は翼根0から翼端へ増加させてください"},
        {"stiffness length", [] { WingStructure::from_half_wing(vec({0, 1}), vec({1}), vec({1, 1})); },
         "剛性配列の長さが翼幅座標と一致しません"},
        {"dihedral m+1", [] { WingStructure::from_half_wing(vec({0, 1}), vec({1, 1}), vec({1, 1}), std::nullopt, vec({1, 2, 3})); },
         "上反角配列の長さが不正です"},
        {"dihedral m-2", [&] { WingStructure::from_half_wing(vec({0, 1, 2}), one3, one3, std::nullopt, vec({1})); },
         "上反角配列の長さが不正です"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(c.build), c.message) << c.what;
}

TEST(SolveStructure, WorkedExamples) {
    const VectorXd stiff_ei = VectorXd::Constant(3, 1000.0), stiff_gj = VectorXd::Constant(3, 500.0);
    WingStructure flat(vec({-1, 0, 1}), VectorXd::Zero(3), stiff_ei, stiff_gj);
    StructureResult r = solve_structure(flat, {vec({10, 10})});
    EXPECT_EXACT(r.shear, vec({0, 10, 0}));
    EXPECT_EXACT(r.bending_moment, vec({0, 5, 0}));
    EXPECT_EXACT(r.torque, VectorXd::Zero(3));
    EXPECT_EXACT(r.twist_deg, VectorXd::Zero(3));
    EXPECT_NEAR(r.deflection[0], 0.00125, 1e-15);
    EXPECT_NEAR(r.deflection[2], 0.00125, 1e-15);
    EXPECT_NEAR(r.bend_angle_deg[2], 0.1432394, 1e-7);
    EXPECT_EXACT(r.root_shear_left, 10.0);
    EXPECT_EXACT(r.root_shear_right, 10.0);
    EXPECT_EXACT(r.root_bending_moment_right, 5.0);
    EXPECT_EXACT(r.tip_deflection_left, r.deflection[0]);
    EXPECT_EXACT(r.tip_twist_deg_right, r.twist_deg[2]);

    // Unequal halves: the root entries are the left half's, and each half
    // bends from its own root moment (0.00125 m and 0.0025 m at the tips).
    StructureResult u = solve_structure(flat, {vec({10, 20})});
    EXPECT_EXACT(u.shear, vec({0, 10, 0}));
    EXPECT_EXACT(u.bending_moment, vec({0, 5, 0}));
    EXPECT_EXACT(u.root_shear_right, 20.0);
    EXPECT_EXACT(u.root_bending_moment_left, 5.0);
    EXPECT_EXACT(u.root_bending_moment_right, 10.0);
    EXPECT_NEAR(u.tip_deflection_left, 0.00125, 1e-15);
    EXPECT_NEAR(u.tip_deflection_right, 0.0025, 1e-15);

    // Dihedral with every kind of load. Each half is straight, so the
    // chordwise force, acting on the beam's axis, twists nothing: the root
    // torque is the pitching moment alone, and the tip twists by
    // ½·Q·Δs/GJ = ½·(−1 N·m)·(1.0049876 m)/GJ.
    WingStructure bent(vec({-1, 0, 1}), vec({0.1, 0, 0.1}), stiff_ei, stiff_gj);
    StructureResult b = solve_structure(bent, {vec({10, 10}), vec({4, 4}), vec({-1, -1}), vec({2, 2})});
    for (double shear : {b.root_shear_left, b.root_shear_right}) EXPECT_NEAR(shear, 7.9503719, 1e-7);
    for (double moment : {b.root_bending_moment_left, b.root_bending_moment_right}) EXPECT_NEAR(moment, 4.0249378, 1e-7);
    for (double torque : {b.root_torque_left, b.root_torque_right}) EXPECT_NEAR(torque, -1.0, 1e-12);
    for (double tip : {b.tip_deflection_left, b.tip_deflection_right}) EXPECT_NEAR(tip, 0.0010163, 1e-7);
    EXPECT_NEAR(b.bend_angle_deg[2], 0.1158811, 1e-7);
    for (double tip : {b.tip_twist_deg_left, b.tip_twist_deg_right})
        EXPECT_NEAR(tip, -0.5 * std::hypot(1.0, 0.1) / stiff_gj[1] * DEG, 1e-12);
}

TEST(SolveStructure, CantileverClosedForms) {
    const double L = 3.0, EI = 2.0e4, GJ = 5.0e3;
    const WingStructure beam = uniform_beam(L, 51, EI, GJ);
    const VectorXd yc = beam.y_cp();
    const VectorXd dy = beam.y.tail(100) - beam.y.head(100);

    // Uniform load w: tip deflection wL^4/8EI, exact at the stations.
    const double w = 12.0;
    StructureResult uniform = solve_structure(beam, {w * dy});
    const double uniform_tip = w * std::pow(L, 4) / (8.0 * EI);
    EXPECT_NEAR(uniform.tip_deflection_right, uniform_tip, 1e-12 * uniform_tip);
    EXPECT_NEAR(uniform.tip_deflection_left, uniform_tip, 1e-12 * uniform_tip);
    EXPECT_NEAR(uniform.root_bending_moment_right, w * L * L / 2.0, 1e-10);
    // The slope carries the trapezoidal rule's error on a parabola, h²L·w/12EI.
    const double h = L / 50.0;
    EXPECT_NEAR(uniform.bend_angle_deg[100], (w * std::pow(L, 3) / (6.0 * EI) + h * h * L * w / (12.0 * EI)) * DEG, 1e-12);

    // Triangular load q(1 - |y|/L): qL^4/30EI within 0.05 %.
    const double q = 30.0;
    const VectorXd tri = q * (1.0 - yc.array().abs() / L) * dy.array();
    const double tri_tip = q * std::pow(L, 4) / (30.0 * EI);
    EXPECT_NEAR(solve_structure(beam, {tri}).tip_deflection_right, tri_tip, 5e-4 * tri_tip);

    // Uniform torque t: tip twist tL^2/2GJ; the normal force alone twists nothing.
    const double t = 4.0;
    StructureResult twisted = solve_structure(beam, {VectorXd::Zero(100), std::nullopt, t * dy});
    EXPECT_NEAR(twisted.tip_twist_deg_right, t * L * L / (2.0 * GJ) * DEG, 1e-12);
    EXPECT_NEAR(twisted.tip_twist_deg_left, t * L * L / (2.0 * GJ) * DEG, 1e-12);
    EXPECT_EXACT(uniform.twist_deg, VectorXd::Zero(101));

    // Clamped root, free tips.
    for (const StructureResult* r : {&uniform, &twisted}) {
        EXPECT_EXACT(r->deflection[50], 0.0);
        EXPECT_EXACT(r->bend_angle_deg[50], 0.0);
        EXPECT_EXACT(r->twist_deg[50], 0.0);
        for (Eigen::Index tip : {0, 100}) {
            EXPECT_EXACT(r->shear[tip], 0.0);
            EXPECT_EXACT(r->bending_moment[tip], 0.0);
            EXPECT_EXACT(r->torque[tip], 0.0);
        }
    }
}

TEST(SolveStructure, RootSumsEqualAnIndependentMomentOfTheForces) {
    // A two-stage dihedral wing under arbitrary loads.
    const VectorXd y_half = vec({0, 0.8, 1.5, 2.5, 3.0});
    WingStructure beam = WingStructure::from_half_wing(y_half, VectorXd::Constant(5, 1e4), VectorXd::Constant(5, 1e4),
                                                       std::nullopt, vec({3, 3, 9, 9}));
    const VectorXd N = vec({5, 7, 11, 13, 17, 19, 23, 29});
    const VectorXd T = vec({1, -2, 3, -4, 5, -6, 7, -8});
    const VectorXd P = vec({0.5, 0.25, -0.5, 1, 2, -1, 0.1, 0.3});
    const VectorXd W = vec({2, 1, 3, 2, 1, 4, 2, 3});
    StructureResult r = solve_structure(beam, {N, T, P, W});

    // The beam's geometry as it stands when read.
    VectorXd yc, zc, gamma;
    const auto read_geometry = [&] {
        yc = beam.y_cp();
        zc = beam.z_cp();
        gamma = beam.dihedral_deg() * RAD;
    };
    read_geometry();
    // Segment j's axis towards increasing y; each pitching moment is about
    // its own segment's axis, nose-up positive.
    auto axis = [&](Eigen::Index j) { return Eigen::Vector3d(0.0, std::cos(gamma[j]), std::sin(gamma[j])); };
    // Force and moment about station `at`, axes (x chordwise, y, z).
    auto half = [&](int first, int last, Eigen::Index at = 4) {
        const Eigen::Vector3d root(0.0, beam.y[at], beam.z[at]);
        Eigen::Vector3d force = Eigen::Vector3d::Zero(), moment = Eigen::Vector3d::Zero();
        for (int j = first; j < last; ++j) {
            // The normal force is perpendicular to the segment, the weight
            // points down and the tangential force runs chordwise.
            const Eigen::Vector3d f = N[j] * Eigen::Vector3d(0.0, -std::sin(gamma[j]), std::cos(gamma[j])) +
                                      W[j] * Eigen::Vector3d(0.0, 0.0, -1.0) + T[j] * Eigen::Vector3d(1.0, 0.0, 0.0);
            const Eigen::Vector3d arm = Eigen::Vector3d(0.0, yc[j], zc[j]) - root;
            force += f;
            moment += arm.cross(f) + P[j] * axis(j);
        }
        return std::pair{force, moment};
    };
    const auto [left_force, left_moment] = half(0, 4);
    const auto [right_force, right_moment] = half(4, 8);
    EXPECT_NEAR(r.root_shear_left, left_force.z(), 1e-12);
    EXPECT_NEAR(r.root_shear_right, right_force.z(), 1e-12);
    // Bending moments positive upward on both halves: the left half's moment
    // about the x axis has the opposite sign.
    EXPECT_NEAR(r.root_bending_moment_right, right_moment.x(), 1e-12);
    EXPECT_NEAR(r.root_bending_moment_left, -left_moment.x(), 1e-12);
    // The torque is the moment along the axis of the station's outboard
    // segment.
    EXPECT_NEAR(r.root_torque_right, right_moment.dot(axis(4)), 1e-12);
    EXPECT_NEAR(r.root_torque_left, left_moment.dot(axis(3)), 1e-12);
    // Every other station: the loads of its outboard segments.
    for (int s = 1; s < 4; ++s) {
        const auto [f, m] = half(0, s, s);
        EXPECT_NEAR(r.shear[s], f.z(), 1e-12);
        EXPECT_NEAR(r.bending_moment[s], -m.x(), 1e-12);
        EXPECT_NEAR(r.torque[s], m.dot(axis(s - 1)), 1e-12);
    }
    for (int s = 5; s < 8; ++s) {
        const auto [f, m] = half(s, 8, s);
        EXPECT_NEAR(r.shear[s], f.z(), 1e-12);
        EXPECT_NEAR(r.bending_moment[s], m.x(), 1e-12);
        EXPECT_NEAR(r.torque[s], m.dot(axis(s)), 1e-12);
    }

    // A gull wing, its heights not monotone: a panel running down has its
    // normal force tilted outboard, and a panel above a lower station has a
    // height arm of the other sign; the moment is still that of the forces.
    beam.z = mirrored_heights({0, 0.1, 0.05, -0.1, 0.2});
    read_geometry();
    const StructureResult g = solve_structure(beam, {N, T, P, W});
    for (int s = 0; s < 9; ++s) {
        if (s == 4) continue;  // the root: each side's own sum below
        const bool left = s < 4;
        const auto [f, m] = left ? half(0, s, s) : half(s, 8, s);
        EXPECT_NEAR(g.bending_moment[s], left ? -m.x() : m.x(), 1e-12) << s;
    }
    for (const auto& [side, moment] : {std::pair{g.root_bending_moment_left, -half(0, 4).second.x()},
                                       std::pair{g.root_bending_moment_right, half(4, 8).second.x()}}) {
        EXPECT_NEAR(side, moment, 1e-12);
    }
}

TEST(SolveStructure, SymmetryAndAnhedral) {
    VectorXd y_half = VectorXd::LinSpaced(11, 0.0, 5.0);
    VectorXd ei = (1e5 - 8e3 * y_half.array()).matrix(), gj = (4e4 - 3e3 * y_half.array()).matrix();
    VectorXd z_half = 0.05 * y_half.array().square();
    WingStructure dihedral = WingStructure::from_half_wing(y_half, ei, gj, z_half);
    WingStructure anhedral = WingStructure::from_half_wing(y_half, ei, gj, VectorXd(-z_half));
    const VectorXd yc = dihedral.y_cp();
    const VectorXd N = (40.0 - 3.0 * yc.array().square()).matrix();
    const VectorXd T = VectorXd::Constant(20, 2.0), P = VectorXd::Constant(20, -0.7), W = VectorXd::Constant(20, 1.5);
    const StructureResult up = solve_structure(dihedral, {N, T, P, W});
    const StructureResult down = solve_structure(anhedral, {N, T, P, W});

    EXPECT_TRUE(up.deflection.isApprox(up.deflection.reverse(), 1e-14));
    EXPECT_TRUE(up.twist_deg.isApprox(up.twist_deg.reverse(), 1e-14));
    EXPECT_NEAR(up.root_bending_moment_left, up.root_bending_moment_right, 1e-12);
    EXPECT_NEAR(up.root_torque_left, up.root_torque_right, 1e-12);

    EXPECT_TRUE(up.shear.isApprox(down.shear, 1e-14));
    EXPECT_TRUE(up.bending_moment.isApprox(down.bending_moment, 1e-14));
    EXPECT_TRUE(up.deflection.isApprox(down.deflection, 1e-14));
    EXPECT_TRUE(up.bend_angle_deg.isApprox(down.bend_angle_deg, 1e-14));
    // Only the tangential force's torque changes sign; the pitching moments'
    // share is each about its own segment's axis, cos(Γj − Γroot) of it
    // along the root's.
    const VectorXd gamma = dihedral.dihedral_deg() * RAD;
    double pitching = 0.0;
    for (Eigen::Index j = 10; j < 20; ++j) pitching += P[j] * std::cos(gamma[j] - gamma[10]);
    EXPECT_NEAR(up.root_torque_right - pitching, -(down.root_torque_right - pitching), 1e-12);
    EXPECT_GT(std::fabs(up.root_torque_right - pitching), 0.1);
}

TEST(SolveStructure, RefusesLoadsOfTheWrongLength) {
    WingStructure beam(vec({-1, 0, 1}), VectorXd::Zero(3), VectorXd::Ones(3), VectorXd::Ones(3));
    EXPECT_EQ(message_of([&] { solve_structure(beam, {vec({1}), std::nullopt, vec({1})}); }),
              "法線荷重は梁区間ごとに1個必要です");
    EXPECT_EQ(message_of([&] { solve_structure(beam, {vec({1, 1}), std::nullopt, vec({1})}); }),
              "荷重配列の長さが梁区間数と一致しません");
    EXPECT_EQ(message_of([&] { solve_structure(beam, {vec({1, 1}), vec({1, 1}), vec({1, 1}), vec({1, 1, 1})}); }),
              "荷重配列の長さが梁区間数と一致しません");
    const DistributedLoads short_offset(vec({1, 1}), std::nullopt, std::nullopt, std::nullopt, vec({1}));
    EXPECT_EQ(message_of([&] { solve_structure(beam, short_offset); }), "荷重配列の長さが梁区間数と一致しません");
}

// A normal load rising linearly along each outer segment of unit length,
// q(s) = 6s: the force 3 N at s = 2/3, its offset moment 3 · 1/6 = 0.5 N·m.
// Inside the segment the moment is ∫ q(s)(s − t) ds from t to 1 = 2 − 3t + t³,
// at the root 3 · 5/3 = 5 N·m, on both halves.
TEST(SolveStructure, AnOffsetNormalForceActsAtItsCentroid) {
    const WingStructure beam = uniform_beam(2.0, 3, 1e4, 1e4);
    const DistributedLoads loads(vec({3, 0, 0, 3}), std::nullopt, std::nullopt, std::nullopt, vec({0.5, 0, 0, 0.5}));
    const StructureResult r = solve_structure(beam, loads);
    EXPECT_NEAR(r.root_bending_moment_right, 5.0, 1e-12);
    EXPECT_NEAR(r.root_bending_moment_left, 5.0, 1e-12);
    EXPECT_NEAR(r.bending_moment[3], 2.0, 1e-12);
    EXPECT_NEAR(r.bending_moment[1], 2.0, 1e-12);
    EXPECT_NEAR(r.root_shear_right, 3.0, 1e-12);
    const BendingAlongBeam along(beam, loads);
    for (const double t : {0.0, 0.25, 0.5, 0.9}) {
        const double expected = 2.0 - 3.0 * t + t * t * t;
        EXPECT_NEAR(along.at(3, t), expected, 1e-12) << t;
        EXPECT_NEAR(along.at(0, t), expected, 1e-12) << t;
        // The inner segments carry the outer load's whole moment at its lever.
        EXPECT_NEAR(along.at(2, t), 5.0 - 3.0 * t, 1e-12) << t;
    }
}
