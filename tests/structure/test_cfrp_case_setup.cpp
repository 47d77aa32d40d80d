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
    EXPECT_EQ(g.nx, s.nx);
    EXPECT_EQ(g.ny_half, s.ny_half);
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
        std::string english = {};  // the message in English, where checked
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
         "CFRP空力弾性解析の VLM 半翼分割 の値 0 は使えません（1 以上 480 以下にしてください）"},
        {"wingbox", [](CFRPSettings& s) { s.nx = 100000; },
         "CFRP空力弾性解析の VLM コード分割 の値 100000 は使えません（1 以上 80 以下にしてください）"},
        // Each count within its own range, the lattice of both together
        // within what a pass can hold: the panel's largest and the largest
        // lattice pass, one more strip a half does not, nor both counts at
        // their own largest.
        {"wingbox", [](CFRPSettings& s) { s.nx = 8; s.ny_half = 48; }, ""},
        {"wingbox", [](CFRPSettings& s) { s.nx = 80; s.ny_half = 48; }, ""},
        {"wingbox", [](CFRPSettings& s) { s.nx = 8; s.ny_half = 480; }, ""},
        {"tube", [](CFRPSettings& s) { s.nx = 80; s.ny_half = 49; },
         "CFRP空力弾性解析の 格子パネル数（VLM コード分割 × VLM 半翼分割 × 2） の値 7840 は使えません（最大 7680）"},
        {"both", [](CFRPSettings& s) { s.nx = 80; s.ny_half = 480; },
         "CFRP空力弾性解析の 格子パネル数（VLM コード分割 × VLM 半翼分割 × 2） の値 76800 は使えません（最大 7680）",
         "CFRP aeroelastic analysis: Lattice panels (VLM chordwise panels × VLM panels per half wing × 2) value "
         "76800 cannot be used (at most 7680)"},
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
        if (!c.english.empty()) {
            EXPECT_EQ(halvane::english_form(got), c.english);
        }
    }
}
