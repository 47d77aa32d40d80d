#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "structure/angles.h"
#include "structure/cfrp_case_setup.h"
#include "structure/composite_laminate.h"
#include "structure/composite_shell.h"
#include "support/test_support.h"

using namespace halvane::structure;
using halvane::aircraft::AircraftSpec;

TEST(CfrpCaseSetup, MaterialAndPlanformFromTheSettings) {
    const CFRPSettings s;
    const OrthotropicLamina m = cfrp_material(s);
    EXPECT_EXACT(m.E1, 1.35e11);
    EXPECT_EXACT(m.Xt, 1.5e9);
    EXPECT_EXACT(*m.G13, 5e9);
    EXPECT_DOUBLE_EQ(*m.G23, 3.8e9);

    AircraftSpec a;
    a.span_m = 10.0;
    a.root_chord_m = 1.4;
    a.tip_chord_m = 0.6;
    a.sweep_deg = 3.0;
    a.twist_deg = -2.5;
    const VLMGeometry g = cfrp_vlm_geometry(a, s);
    EXPECT_EXACT(g.twist_root_deg, 0.0);
    EXPECT_EXACT(g.twist_tip_deg, -2.5);
    EXPECT_EQ(g.nx, 4);
    EXPECT_EQ(g.ny_half, 6);
    // The quarter-chord line of the lattice runs at the airframe's sweep.
    const double y = 5.0;
    EXPECT_NEAR(g.xle(y) + 0.25 * g.chord(y) - 0.25 * g.chord(0.0), std::tan(3.0 * RAD) * y, 1e-12);
}

TEST(CfrpCaseSetup, StructuresAndTheirRoots) {
    CFRPSettings s;
    AircraftSpec a;
    const VLMGeometry g = cfrp_vlm_geometry(a, s);
    const OrthotropicLamina m = cfrp_material(s);
    struct Case {
        std::string model;
        double thickness, depth_ratio;
    };
    std::vector<double> depth;
    for (const Case& c : {Case{"wingbox", 0.01, 0.02}, Case{"wingbox", 0.15, 0.15}}) {
        a.thickness = c.thickness;
        const auto [mesh, fixed] = cfrp_structure(c.model, a, g, m, s);
        double zmax = 0.0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            if (mesh.nodes(n, 1) == 0.0) zmax = std::max(zmax, mesh.nodes(n, 2));
        zmax += 0.5 * mesh.laminates.at("upper").h;  // the upper skin's outer face
        depth.push_back(zmax / c.depth_ratio);
        EXPECT_NEAR(mesh.laminates.at("front_spar").h, 8 * 1.25 * 0.00035, 1e-15);
        EXPECT_NEAR(mesh.laminates.at("rib").h, 8 * 0.85 * 0.00035, 1e-15);
        for (int n : fixed) EXPECT_EXACT(mesh.nodes(n, 1), 0.0);
    }
    // The box depth follows the thickness, never below 0.02.
    EXPECT_NEAR(depth[0], depth[1], 1e-12);
    // Any other type is the tube, two elements longer than the box setting.
    const auto [tube, root] = cfrp_structure("both", a, g, m, s);
    EXPECT_EQ(tube.elements.size(), std::size_t((s.structure_span + 2) * s.tube_circ));
    EXPECT_EQ(root.size(), std::size_t(2 * s.tube_circ));
    EXPECT_NEAR(tube.laminates.at("tube").h, 0.0028, 1e-15);
}

// A tube narrowing outward carries its largest stress near the tip under a
// load or a moment there: the thin-walled section's N = M/(π·r²) per width
// along the span (r the wall's mid radius), its plies by lamination theory,
// Tsai–Wu. At the panel's fewest elements (structure_span 2, four along) the
// shell read a tip moment on a 4:1 tube 4 % under that, a tip load on a 17:1
// tube 12 % under; the tube the settings build must not read below it.
TEST(CfrpCaseSetup, ATaperedTubeIsNotReadBelowItsThinWalledSection) {
    const double kPi = 3.14159265358979323846;
    struct Case {
        double root_mm, tip_mm;
        bool moment;  // a tip moment, else a tip load
    };
    for (const Case& c : {Case{85.0, 21.25, true}, Case{85.0, 5.0, false}}) {
        CFRPSettings s;
        s.structure_span = 2;
        s.tube_root_mm = c.root_mm;
        s.tube_tip_mm = c.tip_mm;
        AircraftSpec a;
        a.span_m = 6.0;
        a.root_chord_m = a.tip_chord_m = 1.0;
        a.sweep_deg = 0.0;
        const double L = 3.0, root = c.root_mm * 0.001, tip = c.tip_mm * 0.001, load = 300.0;
        const OrthotropicLamina m = cfrp_material(s);
        const auto [mesh, fixed] = cfrp_structure("tube", a, cfrp_vlm_geometry(a, s), m, s);
        const Laminate& wall = mesh.laminates.at("tube");

        // The tip ring's nodes take the load as the quadratic edges do:
        // corners 1/3, mid-sides 2/3 of an element's share.
        std::vector<Eigen::Index> ring;
        double xc = 0.0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            if (std::abs(mesh.nodes(n, 1) - L) < 1e-9) ring.push_back(n), xc += mesh.nodes(n, 0);
        ASSERT_EQ(ring.size(), std::size_t(2 * s.tube_circ));
        xc /= double(ring.size());
        std::vector<double> share;
        double second = 0.0;
        for (Eigen::Index n : ring) {
            const double angle = std::atan2(mesh.nodes(n, 2), mesh.nodes(n, 0) - xc);
            const long k = std::lround(angle / (kPi / s.tube_circ));
            share.push_back((k % 2 == 0 ? 1.0 : 2.0) / (3.0 * s.tube_circ));
            second += share.back() * mesh.nodes(n, 2) * mesh.nodes(n, 2);
        }
        VectorXd F = VectorXd::Zero(mesh.ndof);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Eigen::Index n = ring[i];
            if (c.moment)  // spanwise forces as z: a moment of `load` about x
                F[DOFS_PER_NODE * n + 1] = load * mesh.nodes(n, 2) * share[i] / second;
            else
                F[DOFS_PER_NODE * n + 2] = load * share[i];
        }
        const StaticSolution solved = solve_static(mesh, F, fixed);
        const double reported = max_failure_indices(mesh, solved.U, fixed, solved.reactions).max_tsai_wu;

        const Eigen::Matrix3d compliance = wall.matrices().A.inverse();
        const double F1 = 1 / m.Xt - 1 / m.Xc, F2 = 1 / m.Yt - 1 / m.Yc, F11 = 1 / (m.Xt * m.Xc),
                     F22 = 1 / (m.Yt * m.Yc), F66 = 1 / (m.S12 * m.S12), F12 = -0.5 * std::sqrt(F11 * F22);
        double section = 0.0;
        for (int i = 0; i <= 600; ++i) {
            const double y = L * i / 600.0, r = root + (tip - root) * y / L - 0.5 * wall.h;
            const double N = (c.moment ? load : load * (L - y)) / (kPi * r * r);
            for (double sign : {1.0, -1.0})
                for (const Ply& ply : wall.plies) {
                    const Eigen::Vector3d strain = compliance * Eigen::Vector3d(sign * N, 0.0, 0.0);
                    const Vector3d t = global_to_material_stress(transformed_Q(m, ply.angle_deg) * strain, ply.angle_deg);
                    section = std::max(section, F1 * t[0] + F2 * t[1] + F11 * t[0] * t[0] + F22 * t[1] * t[1] +
                                                    2 * F12 * t[0] * t[1] + F66 * t[2] * t[2]);
                }
        }
        EXPECT_GE(reported, section) << c.root_mm << " / " << c.tip_mm << " mm";
    }
    // A tube of mild taper keeps the elements it is given.
    CFRPSettings s;
    s.structure_span = 2;
    const AircraftSpec a;
    EXPECT_EQ(cfrp_structure("tube", a, cfrp_vlm_geometry(a, s), cfrp_material(s), s).first.elements.size(),
              std::size_t(4 * s.tube_circ));
}

// A wing box narrowing outward (its depth and width both follow the chord)
// carries its largest bending stress near the tip under a load or a moment
// there. The thin-walled box: the skins' and webs' mid-surfaces, each wall
// of the laminate's membrane stiffness 1/a11 along the span, the moment of
// the applied forces outboard of a station over the modulus-weighted I, the
// plies by lamination theory, Tsai–Wu. At the panel's fewest elements
// (structure_span 2) the shell read a tip moment 5 % under that at the
// default taper, 58 % under at 10:1 and a tip load 50 % under at 30:1; the
// box the settings build must not read below it.
TEST(CfrpCaseSetup, ATaperedWingBoxIsNotReadBelowItsThinWalledSection) {
    struct Case {
        double root_m, tip_m;
        bool moment;  // a tip moment, else a tip load
    };
    for (const Case& c : {Case{1.35, 0.55, true}, Case{1.5, 0.15, true}, Case{3.0, 0.1, false}}) {
        CFRPSettings s;
        s.structure_span = 2;
        AircraftSpec a;
        a.span_m = 13.4;
        a.root_chord_m = c.root_m;
        a.tip_chord_m = c.tip_m;
        a.thickness = 0.12;
        // A straight leading edge: the section at a station is the box's own.
        a.sweep_deg = std::atan(-(c.root_m - c.tip_m) / (2.0 * a.span_m)) * DEG;
        const double L = 0.5 * a.span_m, load = 200.0;
        const OrthotropicLamina m = cfrp_material(s);
        const auto [mesh, fixed] = cfrp_structure("wingbox", a, cfrp_vlm_geometry(a, s), m, s);

        // The walls of the section at η: (z, length, wall) of short pieces of
        // the mid-surfaces; wall 0 upper skin, 1 lower skin, 2 the webs.
        const Laminate* walls[3] = {&mesh.laminates.at("upper"), &mesh.laminates.at("lower"),
                                    &mesh.laminates.at("front_spar")};
        double stiffness[3];
        for (int k = 0; k < 3; ++k) stiffness[k] = 1.0 / walls[k]->matrices().A.inverse()(0, 0);
        struct Piece {
            double z, length;
            int wall;
        };
        const auto section = [&](double eta) {
            const double chord = c.root_m + (c.tip_m - c.root_m) * eta;
            const auto outer = [&](double xsi) { return 0.06 * chord * std::sin(3.14159265358979323846 * xsi); };
            std::vector<Piece> pieces;
            const int n = 200;
            for (int upper = 0; upper < 2; ++upper) {
                const double sign = upper ? 1.0 : -1.0, h = walls[upper ? 0 : 1]->h;
                const auto z = [&](double xsi) { return sign * (outer(xsi) - 0.5 * h); };
                for (int i = 0; i < n; ++i) {
                    const double x0 = s.front_spar + (s.rear_spar - s.front_spar) * i / n,
                                 x1 = s.front_spar + (s.rear_spar - s.front_spar) * (i + 1) / n;
                    pieces.push_back({z(0.5 * (x0 + x1)), std::hypot((x1 - x0) * chord, z(x1) - z(x0)), upper ? 0 : 1});
                }
            }
            for (double xsi : {s.front_spar, s.rear_spar}) {
                const double top = outer(xsi) - 0.5 * walls[0]->h, bottom = -(outer(xsi) - 0.5 * walls[1]->h);
                for (int i = 0; i <= n; ++i)
                    pieces.push_back({bottom + (top - bottom) * i / n, i == n ? 0.0 : (top - bottom) / n, 2});
            }
            return pieces;
        };
        const auto centroid = [&](const std::vector<Piece>& pieces) {
            double area = 0.0, first = 0.0;
            for (const Piece& p : pieces) area += stiffness[p.wall] * p.length, first += stiffness[p.wall] * p.length * p.z;
            return first / area;
        };

        // The load on the tip edges, as the quadratic edges carry a traction:
        // a vertical one on the webs, or a spanwise one following the
        // thin-walled stress of a moment on every wall.
        const double tip_centroid = centroid(section(1.0));
        VectorXd F = VectorXd::Zero(mesh.ndof);
        const int edges[4][3] = {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 0}};
        for (const ShellElement& el : mesh.elements) {
            const bool web = el.region == "front_spar" || el.region == "rear_spar";
            if (el.region == "rib" || (!c.moment && !web)) continue;
            const double wall = stiffness[web ? 2 : el.region == "upper_skin" ? 0 : 1];
            for (const auto& edge : edges) {
                bool tip = true;
                for (int k : edge) tip = tip && std::abs(mesh.nodes(el.nodes[k], 1) - L) < 1e-9;
                if (!tip) continue;
                for (int g = 0; g < 3; ++g) {
                    const double t = GAUSS3[g];
                    const double N[3] = {0.5 * t * (t - 1.0), 1.0 - t * t, 0.5 * t * (t + 1.0)};
                    const double dN[3] = {t - 0.5, -2.0 * t, t + 0.5};
                    Vector3d point = Vector3d::Zero(), tangent = Vector3d::Zero();
                    for (int k = 0; k < 3; ++k) {
                        point += N[k] * mesh.nodes.row(el.nodes[edge[k]]).transpose();
                        tangent += dN[k] * mesh.nodes.row(el.nodes[edge[k]]).transpose();
                    }
                    const double w = GAUSS3_WEIGHTS[g] * tangent.norm();
                    for (int k = 0; k < 3; ++k) {
                        const Eigen::Index n = el.nodes[edge[k]];
                        if (c.moment)
                            F[DOFS_PER_NODE * n + 1] += N[k] * w * wall * (point.z() - tip_centroid);
                        else
                            F[DOFS_PER_NODE * n + 2] += N[k] * w;
                    }
                }
            }
        }
        double applied = 0.0;
        for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
            applied += c.moment ? F[DOFS_PER_NODE * n + 1] * (mesh.nodes(n, 2) - tip_centroid) : F[DOFS_PER_NODE * n + 2];
        F *= load / applied;
        const StaticSolution solved = solve_static(mesh, F, fixed);
        const double reported = max_failure_indices(mesh, solved.U, fixed, solved.reactions).max_tsai_wu;

        const double F1 = 1 / m.Xt - 1 / m.Xc, F2 = 1 / m.Yt - 1 / m.Yc, F11 = 1 / (m.Xt * m.Xc),
                     F22 = 1 / (m.Yt * m.Yc), F66 = 1 / (m.S12 * m.S12), F12 = -0.5 * std::sqrt(F11 * F22);
        double thin_walled = 0.0;
        for (int i = 0; i < 200; ++i) {
            const double eta = i / 200.0, y = eta * L;
            const std::vector<Piece> pieces = section(eta);
            const double zc = centroid(pieces);
            double I = 0.0, M = 0.0;
            for (const Piece& p : pieces) I += stiffness[p.wall] * p.length * (p.z - zc) * (p.z - zc);
            for (Eigen::Index n = 0; n < mesh.node_count(); ++n)
                if (mesh.nodes(n, 1) > y + 1e-12)
                    M += F[DOFS_PER_NODE * n + 2] * (mesh.nodes(n, 1) - y) -
                         F[DOFS_PER_NODE * n + 1] * (mesh.nodes(n, 2) - zc);
            for (const Piece& p : pieces) {
                const Laminate& lam = *walls[p.wall];
                const Eigen::Vector3d strain =
                    lam.matrices().A.inverse() * Eigen::Vector3d(-stiffness[p.wall] * M * (p.z - zc) / I, 0.0, 0.0);
                for (const Ply& ply : lam.plies) {
                    const Vector3d t = global_to_material_stress(transformed_Q(m, ply.angle_deg) * strain, ply.angle_deg);
                    thin_walled = std::max(thin_walled, F1 * t[0] + F2 * t[1] + F11 * t[0] * t[0] + F22 * t[1] * t[1] +
                                                            2 * F12 * t[0] * t[1] + F66 * t[2] * t[2]);
                }
            }
        }
        EXPECT_GE(reported, thin_walled) << c.root_m << " / " << c.tip_m << " m";
        // Nor far above it: the finer mesh of a narrowing box has short
        // elements side by side across its span, whose strains fitted round
        // a node must stay the section's (the 30:1 box's tip load read a
        // Tsai–Wu index of 5.9 from a fit that had nothing to spare).
        EXPECT_LE(reported, 1.5 * thin_walled) << c.root_m << " / " << c.tip_m << " m";
    }
    // A box of mild taper keeps the elements it is given: four along, each
    // with four skin elements on either side and the two webs, and the three
    // ribs between them.
    CFRPSettings s;
    const AircraftSpec a;
    EXPECT_EQ(cfrp_structure("wingbox", a, cfrp_vlm_geometry(a, s), cfrp_material(s), s).first.elements.size(),
              std::size_t(4 * (2 * 4 + 2) + 3 * 4));
}

TEST(CfrpCaseSetup, ATubeNoWiderThanItsWallIsRefused) {
    // Eight plies make the wall: 2.8 mm of 0.35 mm plies, 40 mm of 5 mm
    // ones. An outer radius at or under the wall leaves the tube no bore.
    const AircraftSpec a;
    struct Case {
        double root_mm, tip_mm, ply_mm;
        bool refused;
    };
    for (const Case& c : {Case{85.0, 2.0, 0.35, true}, Case{85.0, 2.8, 0.35, true}, Case{2.0, 50.0, 0.35, true},
                          Case{85.0, 10.0, 5.0, true}, Case{85.0, std::nan(""), 0.35, true},
                          Case{85.0, 3.0, 0.35, false}, Case{85.0, 50.0, 0.35, false}}) {
        CFRPSettings s;
        s.tube_root_mm = c.root_mm;
        s.tube_tip_mm = c.tip_mm;
        s.ply_mm = c.ply_mm;
        const VLMGeometry g = cfrp_vlm_geometry(a, s);
        const auto build = [&] { cfrp_structure("tube", a, g, cfrp_material(s), s); };
        if (c.refused)
            EXPECT_EQ(halvane::testing::error_message<halvane::InvalidValue>(build),
                      "円筒桁の外半径が壁の積層厚 (1層の厚さ × 8層) 以下の断面があります")
                << c.root_mm << " " << c.tip_mm << " " << c.ply_mm;
        else
            EXPECT_NO_THROW(build()) << c.tip_mm;
    }
}

TEST(CfrpCaseSetup, SettingsOutsideWhatARunTakesAreRefusedByName) {
    using halvane::testing::error_message;
    const double nan = std::nan("");
    struct Case {
        const char* model;
        std::function<void(CFRPSettings&)> set;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {"wingbox", [](CFRPSettings&) {}, ""},
        {"both", [](CFRPSettings&) {}, ""},
        {"wingbox", [nan](CFRPSettings& s) { s.speed = nan; },
         "CFRP空力弾性解析の 速度 の値 nan は使えません（有限の数値にしてください）"},
        {"wingbox", [](CFRPSettings& s) { s.rho = 0.0; },
         "CFRP空力弾性解析の 空気密度 の値 0.0 は使えません（0.0 より大きくしてください）"},
        {"tube", [](CFRPSettings& s) { s.alpha_deg = 91.0; },
         "CFRP空力弾性解析の 迎角 の値 91.0 は使えません（-90.0 以上 90.0 以下にしてください）"},
        {"tube", [](CFRPSettings& s) { s.e2_gpa = -1.0; },
         "CFRP空力弾性解析の E2 の値 -1.0 は使えません（0.0 より大きくしてください）"},
        {"wingbox", [](CFRPSettings& s) { s.ny_half = 0; },
         "CFRP空力弾性解析の VLM 半翼分割 の値 0 は使えません（1 以上 160 以下にしてください）"},
        {"wingbox", [](CFRPSettings& s) { s.nx = 100000; },
         "CFRP空力弾性解析の VLM コード分割 の値 100000 は使えません（1 以上 80 以下にしてください）"},
        // The box's spars, which the tube does not read, and the tube's own
        // fields, which the box does not.
        {"wingbox", [](CFRPSettings& s) { s.rear_spar = 1.5; },
         "CFRP空力弾性解析の 後桁位置 の値 1.5 は使えません（0.0 より大きく 1.0 以下にしてください）"},
        {"both", [](CFRPSettings& s) { s.front_spar = 0.8; }, "後桁は前桁より後ろに設定してください"},
        {"tube", [](CFRPSettings& s) { s.front_spar = 0.8; }, ""},
        {"wingbox", [](CFRPSettings& s) { s.tube_circ = 1; }, ""},
        {"both", [](CFRPSettings& s) { s.tube_circ = 1; },
         "CFRP空力弾性解析の 円周分割 の値 1 は使えません（4 以上 200 以下にしてください）"},
        {"tube", [](CFRPSettings& s) { s.tube_circ = 2; },
         "CFRP空力弾性解析の 円周分割 の値 2 は使えません（4 以上 200 以下にしてください）"},
        {"tube", [](CFRPSettings& s) { s.tube_circ = 4; }, ""},
        {"tube", [nan](CFRPSettings& s) { s.tube_xc = nan; },
         "CFRP空力弾性解析の 円筒桁位置 の値 nan は使えません（有限の数値にしてください）"},
    };
    for (const Case& c : cases) {
        CFRPSettings s;
        c.set(s);
        const std::string got = error_message<halvane::InvalidValue>([&] { check_cfrp_settings(c.model, s); });
        EXPECT_EQ(got, c.message.empty() ? "(accepted)" : c.message) << c.model;
        EXPECT_FALSE(halvane::contains_japanese(halvane::english_form(got))) << halvane::english_form(got);
    }
}
