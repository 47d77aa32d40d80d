// The aircraft adapter of the panel method: part and face selection, the
// frame change, the panel loft, buried panels and stencil links through other
// parts, trailing edges and wakes of the airframe's lofted parts, the model's
// reference values, and the analysis of the default glider.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "panel/katz_panel.h"
#include "panel/panel_method.h"
#include "support/test_support.h"

namespace halvane::panel_method {
namespace {
using halvane::testing::error_message;

// A lofted half in the modelling frame (X span, Y up, Z aft): `strips`
// strips of rings of `ring` points from the root at X = 0 towards sign·X.
// Point 0 of a ring is the leading edge, ring/2 points run along the upper
// side to the trailing edge, the rest back along the lower side.
PartMesh lofted_half(int ring, int strips, double sign, double x0 = 0.0) {
    PartMesh part;
    const int half = ring / 2;
    part.vertices.resize((strips + 1) * ring, 3);
    for (int s = 0; s <= strips; ++s) {
        for (int k = 0; k < ring; ++k) {
            const bool upper = k < half;
            const double t = upper ? double(k) / (half - 1) : double(ring - k) / half;
            const double chord = 1.0 - 0.05 * s;
            // The blunt trailing edge: upper and lower last points 0.004 apart.
            const double y = (upper ? 1.0 : -1.0) * (0.06 * std::sin(M_PI * std::min(t, 0.95)) + 0.002 * (t > 0.99));
            part.vertices.row(s * ring + k) << sign * (x0 + 0.5 * s), y, chord * t;
        }
    }
    for (int s = 0; s < strips; ++s) {
        for (int k = 0; k < ring; ++k) {
            const int a = s * ring + k, b = s * ring + (k + 1) % ring;
            part.quads.push_back(sign > 0 ? Quad{a, b, b + ring, a + ring} : Quad{a, a + ring, b + ring, b});
        }
    }
    part.tris.push_back(Tri{strips * ring, strips * ring + 1, strips * ring + 2});
    return part;
}

PartMeshMap wing_only(int ring = 36, int strips = 10) {
    PartMeshMap parts;
    parts.insert_or_assign("wing_right", lofted_half(ring, strips, 1.0));
    parts.insert_or_assign("wing_left", lofted_half(ring, strips, -1.0));
    return parts;
}

aircraft::AircraftSpec spec_with(double span, double fuselage) {
    aircraft::AircraftSpec s = aircraft::glider_airframe();
    s.span_m = span;
    s.fuselage_len_m = fuselage;
    return s;
}

TEST(Adapter, FrameChangeAndPartSelection) {
    MeshVertices v(1, 3);
    v << 1, 2, 3;
    EXPECT_EXACT(solver_coordinates(v).row(0), Eigen::RowVector3d(3, 1, 2));

    struct Case {
        std::string name;
        bool body, tail, canopy, fin, expected;
    };
    for (const Case& c : {Case{"prop_blade", true, true, true, true, false}, Case{"pilot_body", true, true, true, true, false},
                          Case{"fuselage", false, true, true, true, false}, Case{"fuselage", true, false, false, false, true},
                          Case{"canopy", true, true, false, true, false}, Case{"canopy", false, false, true, false, true},
                          Case{"fin", true, true, false, false, false}, Case{"fin", true, false, false, true, false},
                          Case{"fin", false, true, false, true, true}, Case{"tail_boom", true, false, false, false, false},
                          Case{"tail_left", false, true, false, false, true}, Case{"wing_left", false, false, false, false, true},
                          Case{"sail", false, false, false, false, true}}) {
        EXPECT_EQ(part_filter(c.body, c.tail, c.canopy, c.fin)(c.name), c.expected) << c.name;
    }
}

TEST(Adapter, TrailingEdgePanelsAndWakeAcrossHalves) {
    PartMeshMap parts = wing_only();
    const auto filter = aerodynamic_face_filter(parts);
    // Base quads (index mod 36 = 17) and the caps are left out.
    EXPECT_FALSE(filter("wing_right", "quad", 17, {}));
    EXPECT_FALSE(filter("wing_right", "quad", 53, {}));
    EXPECT_TRUE(filter("wing_right", "quad", 16, {}));
    EXPECT_FALSE(filter("wing_right", "triangle", 0, {}));
    EXPECT_TRUE(filter("fuselage", "triangle", 0, {}));

    const aircraft::SurfacePanels surface = aircraft::quadrilateral_surface(parts, {}, filter);
    const FaceLookup lookup = face_lookup(surface);
    EXPECT_EQ(lookup.count({"wing_right", "quad", 17}), 0u);
    const auto te = trailing_edge(parts, "wing_right", lookup);
    ASSERT_TRUE(te);
    EXPECT_EQ(te->nodes.rows(), 11);
    EXPECT_EQ(te->upper[0], lookup.at({"wing_right", "quad", 16}));
    EXPECT_EQ(te->upper[1], lookup.at({"wing_right", "quad", 52}));
    EXPECT_EQ(te->lower[2], lookup.at({"wing_right", "quad", 90}));
    // Trailing-edge nodes: mid base, in the solver frame (x aft = Z).
    EXPECT_NEAR(te->nodes(0, 0), 1.0, 1e-12);
    EXPECT_NEAR(te->nodes(0, 2), 0.0, 1e-12);
    EXPECT_NEAR(te->nodes(10, 1), 5.0, 1e-12);

    const auto wakes = wake_from_halves(parts, "wing_left", "wing_right", lookup, 30.0, 8, "main_wing_wake");
    ASSERT_EQ(wakes.size(), 1u);
    const Wake* w = &wakes[0];
    EXPECT_EQ(w->n_lines(), 21);
    EXPECT_EQ(w->n_strips(), 20);
    EXPECT_EQ(w->lines.n_nodes(), 9);
    EXPECT_NEAR(w->lines(0, 0, 1), -5.0, 1e-12);
    EXPECT_NEAR(w->lines(20, 0, 1), 5.0, 1e-12);
    EXPECT_EQ(w->upper[10], te->upper[0]);
    EXPECT_EQ(w->upper[9], lookup.at({"wing_left", "quad", 16}));
    EXPECT_NEAR(w->lines(3, 8, 0) - w->lines(3, 0, 0), 30.0, 1e-12);
    EXPECT_EXACT(w->lines(3, 8, 2), w->lines(3, 0, 2));

    // Rings of six points have no trailing edge.
    PartMeshMap small = wing_only(6, 4);
    const auto small_surface = aircraft::quadrilateral_surface(small, {}, aerodynamic_face_filter(small));
    EXPECT_FALSE(trailing_edge(small, "wing_right", face_lookup(small_surface)));
    // A missing part is named.
    try {
        trailing_edge(parts, "tail_left", lookup);
        ADD_FAILURE();
    } catch (const InvalidValue& e) {
        EXPECT_NE(std::string(e.what()).find("tail_left"), std::string::npos);
    }
}

// A strip whose upper or lower trailing panel is buried sheds no wake: the
// trailing edge breaks into one wake per run of open strips, each on its own
// nodes and panels, and an edge buried throughout sheds none.
TEST(Adapter, BuriedTrailingStripsBreakTheWake) {
    TrailingEdge edge;
    edge.nodes.resize(7, 3);
    for (Eigen::Index k = 0; k < 7; ++k) edge.nodes.row(k) << 1.0, static_cast<double>(k), 0.1 * static_cast<double>(k);
    edge.upper.resize(6);
    edge.lower.resize(6);
    edge.upper << -1, 10, 11, 12, 13, 14;
    edge.lower << -1, 20, 21, -1, 23, 24;
    const std::vector<Wake> wakes = make_wakes(edge, 30.0, 8, "w");
    ASSERT_EQ(wakes.size(), 2u);
    struct Expected {
        std::vector<Eigen::Index> upper, lower;
        double first_y;
    };
    const Expected expected[] = {{{10, 11}, {20, 21}, 1.0}, {{13, 14}, {23, 24}, 4.0}};
    for (std::size_t k = 0; k < wakes.size(); ++k) {
        const Wake& w = wakes[k];
        const Expected& e = expected[k];
        ASSERT_EQ(w.n_strips(), static_cast<Eigen::Index>(e.upper.size())) << k;
        ASSERT_EQ(w.n_lines(), w.n_strips() + 1) << k;
        EXPECT_EQ(w.name, "w");
        for (Eigen::Index s = 0; s < w.n_strips(); ++s) {
            EXPECT_EQ(w.upper[s], e.upper[static_cast<size_t>(s)]) << k << ' ' << s;
            EXPECT_EQ(w.lower[s], e.lower[static_cast<size_t>(s)]) << k << ' ' << s;
        }
        for (Eigen::Index i = 0; i < w.n_lines(); ++i) {
            const double y = e.first_y + static_cast<double>(i);
            EXPECT_NEAR(w.lines(i, 0, 0), 1.0, 1e-12);
            EXPECT_NEAR(w.lines(i, 0, 1), y, 1e-12);
            EXPECT_NEAR(w.lines(i, 0, 2), 0.1 * y, 1e-12);
            EXPECT_NEAR(w.lines(i, 8, 0) - w.lines(i, 0, 0), 30.0, 1e-12);
        }
    }
    edge.lower.setConstant(-1);
    EXPECT_TRUE(make_wakes(edge, 30.0, 8, "w").empty());
}

// A sheet that stops at the fuselage's sides is told: the root strips of a
// wing through the body shed nothing (buried) while the outer ones do. A
// buried strip further out, a wing buried whole or a part without a root
// (the fin) is no such break.
TEST(Adapter, AWakeThatBreaksAtTheRootIsTold) {
    struct Case {
        std::vector<Eigen::Index> upper;
        Eigen::Index root;
        bool breaks;
    };
    const Case cases[] = {
        {{10, 11, -1, -1, 14, 15}, 3, true},   // both root strips buried
        {{10, 11, 12, -1, 14, 15}, 3, true},   // one side's
        {{10, -1, 12, 13, -1, 15}, 3, false},  // buried further out
        {{-1, -1, -1, -1, -1, -1}, 3, false},  // no sheet at all
        {{10, 11, -1, -1, 14, 15}, -1, false}, // one part, no root
    };
    for (const Case& c : cases) {
        TrailingEdge edge;
        edge.nodes = Points::Zero(7, 3);
        edge.upper = Eigen::Map<const IndexArray>(c.upper.data(), 6);
        edge.lower = edge.upper;
        edge.root = c.root;
        EXPECT_EQ(wake_breaks_at_root(edge), c.breaks) << c.upper[2] << c.upper[3] << ' ' << c.root;
    }
    // The airframes: the human-powered preset's wing passes through its
    // fuselage, the glider's sits on its pod; without the body nothing buries.
    struct Airframe {
        aircraft::AircraftSpec spec;
        bool body, breaks;
    };
    for (const Airframe& a : {Airframe{aircraft::human_powered_airframe(), true, true},
                              Airframe{aircraft::human_powered_airframe(), false, false},
                              Airframe{aircraft::glider_airframe(), true, false}}) {
        const PartMeshMap parts = panel_loft(aircraft::build_aircraft(a.spec), a.spec, PanelLoft{16, 9});
        const PartSwitches sw{a.body, false, false, false};
        EXPECT_EQ(build_model(parts, a.spec, sw).wing_wake_breaks, a.breaks) << a.spec.label << a.body;
        EXPECT_EQ(katz::build_model(parts, a.spec, a.body, false, false, false).wing_wake_breaks, a.breaks)
            << a.spec.label << a.body;
    }
}

// Both panel methods take their moments about the main wing's root quarter
// chord where the wing stands: 0.55 fuselage radii over the fuselage spine at
// the wing's station, raised by the wing's own offset. A wing lifted with
// its fuselage's spine or by its offset keeps its pitching moment (a lone
// wing raised by 0.3 m changed Cm from -0.0629 to -0.0777 about a point that
// stayed 0.55 radii over the frame's origin).
TEST(Adapter, MomentsAboutTheWingRootQuarterChord) {
    struct Case {
        double spine_height, wing_offset, radius;
    };
    const PartMeshMap parts = wing_only();
    for (const Case& c : {Case{0.0, 0.0, 0.4}, Case{0.2, 0.0, 0.4}, Case{0.0, 0.3, 0.4}, Case{-0.1, 0.25, 0.3}}) {
        aircraft::AircraftSpec spec = spec_with(15.0, 7.0);
        spec.set_fuselage_spine_stations({{0.0, 0.0, c.spine_height}, {1.0, 0.0, c.spine_height}});
        spec.wing_y_offset_m = c.wing_offset;
        spec.fuselage_radius_m = c.radius;
        const suscap::Vec3 expected(spec.wing_z_m, 0.0, c.spine_height + 0.55 * c.radius + c.wing_offset);
        const BuiltModel suscap_model = build_model(parts, spec, PartSwitches{false, false, false, false});
        const katz::KatzModel katz_model = katz::build_model(parts, spec, false, false, false, false);
        for (const suscap::Vec3& x_ref : {suscap_model.model.x_ref, katz_model.x_ref}) {
            EXPECT_NEAR(x_ref.x(), expected.x(), 1e-12);
            EXPECT_NEAR(x_ref.y(), expected.y(), 1e-12);
            EXPECT_NEAR(x_ref.z(), expected.z(), 1e-12) << c.spine_height << " " << c.wing_offset;
        }
    }
}

TEST(Adapter, BuildModelWakesExclusionsAndReferences) {
    PartMeshMap parts = wing_only();
    parts.insert_or_assign("pilot_body", lofted_half(8, 1, 1.0, 3.0));
    parts.insert_or_assign("prop_blade", lofted_half(8, 1, 1.0, 5.0));
    const aircraft::AircraftSpec spec = spec_with(15.0, 7.0);
    const BuiltModel b = build_model(parts, spec, PartSwitches{true, false, false, false});
    EXPECT_EQ(b.model.surface.patch_names(), (std::vector<std::string>{"wing_right", "wing_left"}));
    EXPECT_EQ(b.excluded, (std::vector<std::string>{"pilot_body", "prop_blade"}));
    ASSERT_EQ(b.model.wakes.size(), 1u);
    EXPECT_EQ(b.model.wakes[0].name, "main_wing_wake");
    EXPECT_NEAR(b.model.wakes[0].lines(0, 8, 0) - b.model.wakes[0].lines(0, 0, 0), 45.0, 1e-12);
    EXPECT_EXACT(b.model.s_ref, spec.wing_area());
    EXPECT_EXACT(b.model.b_ref, 15.0);
    EXPECT_NEAR(b.model.l_ref, std::max(spec.wing_area() / 15.0, 0.05), 1e-15);
    const Eigen::Vector3d root_quarter_chord = aircraft::wing_origin(spec);
    EXPECT_EXACT(b.model.x_ref, suscap::Vec3(spec.wing_z_m, 0.0, root_quarter_chord.y()));
    EXPECT_EQ(b.model.name, spec.label);
    EXPECT_EQ(b.model.n_panels(), 2 * 10 * 35);

    // With the tail on, the tail wake needs the tail halves.
    try {
        build_model(parts, spec);
        ADD_FAILURE();
    } catch (const InvalidValue& e) {
        EXPECT_NE(std::string(e.what()).find("tail_left"), std::string::npos);
    }
    // Tail halves and a fin behind the wing: three wakes, three spans long
    // (more than five fuselage lengths here), the tail ones 0.65 as long.
    // The tail set 0.3 m above the wing's plane, clear of its wake.
    auto aft = [](PartMesh part, double z, double up = 0.0) {
        part.vertices.col(2).array() += z;
        part.vertices.col(1).array() += up;
        return part;
    };
    parts.insert_or_assign("tail_right", aft(lofted_half(12, 3, 1.0), 3.0, 0.3));
    parts.insert_or_assign("tail_left", aft(lofted_half(12, 3, -1.0), 3.0, 0.3));
    parts.insert_or_assign("fin", aft(lofted_half(12, 2, 1.0), 6.0));
    const BuiltModel all = build_model(parts, spec_with(8.0, 4.0), PartSwitches{true, true, false, true}, 4);
    ASSERT_EQ(all.model.wakes.size(), 3u);
    EXPECT_NEAR(all.model.wakes[0].lines(0, 4, 0) - all.model.wakes[0].lines(0, 0, 0), 24.0, 1e-12);
    EXPECT_NEAR(all.model.wakes[1].lines(0, 4, 0) - all.model.wakes[1].lines(0, 0, 0), 15.6, 1e-12);
    EXPECT_EQ(all.model.wakes[2].name, "vertical_tail_wake");
    // One half without a trailing edge: no main wake, the model still builds.
    PartMeshMap broken = wing_only();
    broken.insert_or_assign("wing_left", lofted_half(6, 10, -1.0));
    EXPECT_TRUE(build_model(broken, spec, PartSwitches{true, false, false, false}).model.wakes.empty());

    aircraft::AircraftSpec flat = spec;
    flat.span_m = 0.0;
    ASSERT_EXACT(flat.wing_area(), 0.0);
    EXPECT_THROW(build_model(parts, flat), InvalidValue);
    PartMeshMap nothing;
    nothing.insert_or_assign("prop_blade", lofted_half(8, 1, 1.0));
    EXPECT_THROW(build_model(nothing, spec, PartSwitches{true, false, false, false}), InvalidValue);
}

// A tail or fin of no size lofts into panels of no area, which the surface
// leaves out: the model cannot have that part, and the refusal says which
// size of the airframe is 0, both in the preview's build and in the run of
// each method; without the part the airframe is analysed.
TEST(BuildModel, ATailOrFinOfNoSizeIsRefusedByNamingTheSize) {
    struct Case {
        double aircraft::AircraftSpec::*size;
        bool fin;
        const char* message;
    };
    const Case cases[] = {
        {&aircraft::AircraftSpec::tail_chord_m, false,
         "水平尾翼コードが 0 以下のため水平尾翼をパネルモデルに入れられません (解析部品の「水平尾翼」を外すと尾翼なしで解析できます)"},
        {&aircraft::AircraftSpec::tail_span_m, false,
         "水平尾翼スパンが 0 以下のため水平尾翼をパネルモデルに入れられません (解析部品の「水平尾翼」を外すと尾翼なしで解析できます)"},
        {&aircraft::AircraftSpec::fin_chord_m, true,
         "垂直尾翼コードが 0 以下のため垂直尾翼をパネルモデルに入れられません (解析部品の「垂直尾翼」を外すと垂直尾翼なしで解析できます)"},
        {&aircraft::AircraftSpec::fin_height_m, true,
         "垂直尾翼高さが 0 以下のため垂直尾翼をパネルモデルに入れられません (解析部品の「垂直尾翼」を外すと垂直尾翼なしで解析できます)"},
    };
    for (const Case& c : cases) {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        spec.*(c.size) = 0.0;
        const PartMeshMap parts = aircraft::build_aircraft(spec);
        const PartSwitches with{true, true, false, c.fin};
        EXPECT_EQ(error_message([&] { build_model(parts, spec, with); }), c.message);
        EXPECT_EQ(error_message([&] { katz::build_model(parts, spec, true, true, false, c.fin); }), c.message);
        PanelAnalysisSettings s;
        s.parts = with;
        EXPECT_EQ(error_message([&] { analyze(parts, spec, s); }), c.message);
        katz::KatzSettings k;
        k.include_fin = c.fin;
        EXPECT_EQ(error_message([&] { katz::analyze(parts, spec, k); }), c.message);
        // Without the part the model builds, the wing's wake in it.
        const PartSwitches without{true, c.fin, false, false};
        EXPECT_FALSE(build_model(parts, spec, without).model.wakes.empty()) << c.message;
        EXPECT_FALSE(katz::build_model(parts, spec, true, c.fin, false, false).strip_part.empty()) << c.message;
    }
}

// ---------------------------------------------------------------- the default glider

struct Glider {
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    PartMeshMap parts = aircraft::build_aircraft(spec);
};

// The strips of a lofted part (quads per strip = its ring).
long strips_of(const PartMesh& part, long ring) { return static_cast<long>(part.quads.size()) / ring; }

// A flight condition that is no number or out of range is refused by
// naming the method and the field before any model is built; a wake count
// that is no number before it becomes a whole number.
TEST(Analyze, AFlightConditionOutOfRangeIsRefusedByName) {
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    const double nan = std::nan("");
    struct Case {
        double alpha, sideslip, speed, rho, mach;
        const char* field;  // in the message after the method's name
    };
    const Case cases[] = {
        {nan, 0.0, 12.0, 1.225, 0.035, "迎角 の値 nan は使えません（有限の数値にしてください）"},
        {4.0, -91.0, 12.0, 1.225, 0.035, "横滑り角 の値 -91.0 は使えません（-90.0 以上 90.0 以下にしてください）"},
        {4.0, 0.0, 0.0, 1.225, 0.035, "速度 の値 0.0 は使えません（0.0 より大きくしてください）"},
        {4.0, 0.0, 12.0, -1.0, 0.035, "空気密度 の値 -1.0 は使えません（0.0 より大きくしてください）"},
    };
    for (const Case& c : cases) {
        PanelAnalysisSettings s;
        s.alpha_deg = c.alpha;
        s.sideslip_deg = c.sideslip;
        s.speed = c.speed;
        s.rho = c.rho;
        s.mach = c.mach;
        EXPECT_EQ(error_message([&] { analyze(parts, spec, s); }), std::string("パネル法の ") + c.field);
        katz::KatzSettings k;
        k.alpha_deg = c.alpha;
        k.sideslip_deg = c.sideslip;
        k.speed = c.speed;
        k.rho = c.rho;
        const std::string katz_message = error_message([&] { katz::analyze(parts, spec, k); });
        EXPECT_EQ(katz_message, std::string("パネル法(Katz)の ") + c.field);
        EXPECT_FALSE(contains_japanese(english_form(katz_message))) << english_form(katz_message);
    }
    PanelAnalysisSettings s;
    s.mach = -0.1;
    EXPECT_EQ(error_message([&] { analyze(parts, spec, s); }),
              "パネル法の Mach数 の値 -0.1 は使えません（0.0 以上にしてください）");
    EXPECT_EQ(error_message([&] { katz::build_model(parts, spec, true, true, false, false, nan); }),
              "パネル法(Katz)の 後流ステーション数 の値 nan は使えません（有限の数値にしてください）");
    EXPECT_EQ(error_message([&] { katz::build_model(parts, spec, true, true, false, false, 1e12); }),
              "パネル法(Katz)の 後流ステーション数 の値 1000000000000.0 は使えません（-1000000.0 以上 1000000.0 以下にしてください）");
}

TEST(PanelLoft, ResolutionClosedTrailingEdgesAndTheBodySide) {
    const Glider g;
    const PanelLoft loft{24, 10};
    const PartMeshMap lofted = panel_loft(g.parts, g.spec, loft);
    ASSERT_EQ(lofted.size(), g.parts.size());
    const long ring = 2 * loft.chord_points;
    for (const std::string& name : lifting_parts()) {
        const PartMesh& part = lofted.at(name);
        EXPECT_EXACT(part.color, g.parts.at(name).color) << name;
        ASSERT_EQ(part.quads.size() % static_cast<size_t>(ring), 0u) << name;
        const long strips = strips_of(part, ring);
        EXPECT_GE(strips, name.starts_with("wing") ? loft.span_panels : 4) << name;
        // Every ring's two trailing-edge points are one point (the same
        // value assigned to both).
        for (long i = 0; i <= strips; ++i) {
            EXPECT_EXACT(part.vertices.row(i * ring + ring / 2 - 1), part.vertices.row(i * ring + ring / 2)) << name;
        }
    }
    // The wing's own count, and one more for each station it must have: the
    // dihedral break, and the second body side (its upper and lower surfaces
    // leave the fuselage at different stations).
    const long wing_strips = strips_of(lofted.at("wing_right"), ring);
    EXPECT_GE(wing_strips, loft.span_panels);
    EXPECT_LE(wing_strips, loft.span_panels + 2);
    // Parts that are not lifting surfaces stay as they are.
    EXPECT_EXACT(lofted.at("fuselage").vertices, g.parts.at("fuselage").vertices);

    // The stations are cosine-spaced: the tip strip is narrower than any
    // strip between a fifth and four fifths of the span.
    const PartMesh& wing = lofted.at("wing_right");
    std::vector<double> x;
    for (long i = 0; i <= wing_strips; ++i) x.push_back(wing.vertices(i * ring, 0) / (0.5 * g.spec.span_m));
    const double tip = x[x.size() - 1] - x[x.size() - 2];
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] > 0.2 && x[i] < 0.8) {
            EXPECT_GT(x[i] - x[i - 1], 1.5 * tip) << i;
        }
    }
    // The root strips reach the fuselage's side, no further: with the body
    // part of the first strip is buried, nothing outboard of a tenth of the
    // span is (the fuselage's half width is a seventeenth).
    const AnalysisSurface with_body = analysis_surface(lofted, PartSwitches{true, false, false, false});
    long buried_root = 0;
    for (long s = 0; s < wing_strips; ++s) {
        for (long k = 0; k < ring; ++k) {
            if (k == ring / 2 - 1 || k == ring - 1) continue;  // the closed trailing edge, the leading-edge seam
            const bool gone = with_body.lookup.at({"wing_right", "quad", s * ring + k}) < 0;
            if (s == 0) buried_root += gone;
            if (x[static_cast<size_t>(s)] > 0.1) {
                EXPECT_FALSE(gone) << s << " " << k;
            }
        }
    }
    EXPECT_GT(buried_root, ring / 4);

    // The section keeps its thickness: closing moves a point at most by its
    // chord fraction times the trailing edge's half thickness.
    // (The root ring: upper point k over its lower partner r − 1 − k.)
    auto thickness = [&](const PartMeshMap& parts, long r) {
        const PartMesh& p = parts.at("wing_right");
        double most = 0.0;
        for (long k = 0; k < r / 2; ++k) most = std::max(most, p.vertices(k, 1) - p.vertices(r - 1 - k, 1));
        return most;
    };
    EXPECT_NEAR(thickness(lofted, ring), thickness(g.parts, 32), 0.02 * thickness(g.parts, 32));

    // A wing of five centimetres: the tail and fin, far wider than it, take
    // no more strips than the wing (the tail took 74,048 panels a side).
    aircraft::AircraftSpec tiny = g.spec;
    tiny.span_m = 0.05;
    const PartMeshMap small = panel_loft(aircraft::build_aircraft(tiny), tiny, loft);
    for (const std::string& name : lifting_parts()) {
        if (!small.contains(name)) continue;
        EXPECT_LE(strips_of(small.at(name), ring), loft.span_panels + 2) << name;
    }

    const aircraft::AircraftSpec hang = aircraft::hang_glider_airframe();
    const PartMeshMap sail = aircraft::build_hang_glider(hang);
    const PartMeshMap same = panel_loft(sail, hang, loft);
    for (const auto& [name, part] : sail) EXPECT_EXACT(same.at(name).vertices, part.vertices) << name;
    EXPECT_THROW(panel_loft(g.parts, g.spec, PanelLoft{2, 10}), InvalidValue);
    EXPECT_THROW(panel_loft(g.parts, g.spec, PanelLoft{16, 0}), InvalidValue);
}

// The main wing's straight wake crosses the default glider's fin: at the
// tabs' loft and twice it a fin station lies where the sheet leaves the
// wing's root trailing edge (a strip across the sheet unloaded the fin in
// sideslip), between the fin's first station and its tip.
TEST(PanelLoft, TheFinHasAStationWhereTheWingsWakeCrossesIt) {
    const Glider g;
    for (const PanelLoft& loft : {default_loft(), PanelLoft{64, 34}}) {
        const PartMeshMap lofted = panel_loft(g.parts, g.spec, loft);
        const long ring = 2L * loft.chord_points;
        // Trailing-edge node height of station i, as the wakes take it.
        auto edge_height = [ring](const PartMesh& part, long i) {
            return 0.5 * (part.vertices(i * ring + ring / 2 - 1, 1) + part.vertices(i * ring + ring / 2, 1));
        };
        const double sheet = edge_height(lofted.at("wing_right"), 0);
        const PartMesh& fin = lofted.at("fin");
        const long stations = strips_of(fin, ring) + 1;
        ASSERT_GT(sheet, edge_height(fin, 0));
        ASSERT_LT(sheet, edge_height(fin, stations - 1));
        double nearest = std::numeric_limits<double>::infinity();
        for (long i = 0; i < stations; ++i) nearest = std::min(nearest, std::fabs(edge_height(fin, i) - sheet));
        EXPECT_LT(nearest, 1e-9 * g.spec.fin_height_m) << loft.chord_points << " × " << loft.span_panels;
    }
}

TEST(Analyze, AFinAtNoSideslipLoadsNeitherItselfNorTheBoom) {
    // A fin in the plane of symmetry at no sideslip carries no load: the
    // pitching moment of its own pressures is small, and where its root
    // meets the boom the boom's pressures change little. Only the tails see
    // it, through the flow its thickness displaces over their upper skin
    // alone: more lift behind the centre of gravity, nose down by a few
    // thousandths (a vortex lattice, without thickness, gives exactly 0).
    // The fin is 0.2 m high, about as thick as the boom it stands on, over a
    // tail whose upper skin lies under the boom: a crevice beside the boom.
    // A fin point set down in it made the first strip rise through the
    // boom, and the boom's panel trimmed beside it took Cp −115 with the
    // fin's eight strips (Katz −139), the boom's share of Cm +0.014; with
    // four strips (−53, +0.0058) it cancelled the tails' −0.0023 and the
    // fin's own −0.0013 in the total, which then hid the fault (+0.0014).
    // The wing's straight wake, shed along the body axis 0.301 m up from
    // the root's trailing edge, crosses the fin's top 6 mm (the tip 0.307 m
    // up); a stencil link across it left uncut gave Cp −818 there. The
    // sheet runs through the fin's inside, which the fin's tip panels
    // still feel (Cp −9.7, the fin's own Cm −0.0025 against −0.0008 with
    // four strips).
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    spec.fin_height_m = 0.2;
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    auto run = [&](bool fin) {
        PanelAnalysisSettings s;
        s.alpha_deg = 4.0;
        s.parts = PartSwitches{true, true, false, fin};
        s.loft = PanelLoft{16, 8};
        return analyze(parts, spec, s);
    };
    const PanelAnalysisResult with = run(true), without = run(false);
    auto share = [](const PanelAnalysisResult& r, const char* part) {
        const auto it = r.result.patch_forces.find(part);
        return it == r.result.patch_forces.end() ? 0.0 : it->second.cm[1];
    };
    ASSERT_TRUE(with.result.patch_forces.contains("fin"));
    ASSERT_TRUE(with.result.patch_forces.contains("tail_boom"));
    EXPECT_NEAR(share(with, "fin"), 0.0, 0.003);
    EXPECT_NEAR(share(with, "tail_boom"), share(without, "tail_boom"), 0.001);
    const double tails = share(with, "tail_right") + share(with, "tail_left") - share(without, "tail_right") -
                         share(without, "tail_left");
    EXPECT_LT(tails, 0.0);
    EXPECT_GT(tails, -0.006);
    // The boom is a body of revolution at a few degrees: Cp of order one.
    const suscap::PanelSet& panels = with.model.surface;
    const auto& names = panels.patch_names();
    double largest = 0.0;
    for (Eigen::Index i = 0; i < panels.n(); ++i) {
        if (names[static_cast<std::size_t>(panels.patch()[i])] == "tail_boom")
            largest = std::max(largest, std::fabs(with.result.cp[i]));
    }
    EXPECT_LT(largest, 10.0);
}

// A link between two panels' centres that passes through a wake sheet is
// left out of both panels' surface-gradient stencils, whichever of the two
// lists the other: a tip panel also takes the panels that share a corner
// with it, and they need not take it in turn. With only the links listed by
// the lower-numbered panel checked, the leading-edge panel of a 0.2 m fin's
// strip just above the wing's wake (eight strips at loft 16/8) kept a corner
// neighbour below the sheet: Cp −818 there, Cm −0.012 off at no sideslip.
// Fins of 0.24 m and 0.2 m: the sheet along the lower edge of the tip strip
// (a station where it crosses) and inside it.
TEST(Adapter, StencilLinksThroughAWakeAreCutFromEitherSide) {
    for (const double height : {0.24, 0.2}) {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        spec.fin_height_m = height;
        const PartMeshMap lofted = panel_loft(aircraft::build_aircraft(spec), spec, PanelLoft{16, 8});
        const BuiltModel built = build_model(lofted, spec, PartSwitches{true, true, false, true}, 4);
        const suscap::PanelSet& panels = built.model.surface;
        std::set<std::pair<Eigen::Index, Eigen::Index>> cut;
        for (const auto& [a, b] : built.model.cut_pairs) cut.emplace(std::min(a, b), std::max(a, b));
        std::vector<std::array<Eigen::Vector3d, 4>> sheets;
        for (const suscap::Wake& w : built.model.wakes) {
            const suscap::Corners c = w.quads().first;
            for (Eigen::Index q = 0; q < c.rows(); ++q) {
                std::array<Eigen::Vector3d, 4> quad;
                for (int k = 0; k < 4; ++k) quad[static_cast<size_t>(k)] = c.block<1, 3>(q, 3 * k).transpose();
                sheets.push_back(quad);
            }
        }
        // Whether the segment from a to b passes through the triangle (u, v, w).
        auto through = [](const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& u,
                          const Eigen::Vector3d& v, const Eigen::Vector3d& w) {
            const Eigen::Vector3d n = (v - u).cross(w - u);
            const double da = (a - u).dot(n), db = (b - u).dot(n);
            if (!(da * db < 0.0)) return false;
            const Eigen::Vector3d x = a + da / (da - db) * (b - a);
            const double s1 = (v - u).cross(x - u).dot(n), s2 = (w - v).cross(x - v).dot(n),
                         s3 = (u - w).cross(x - w).dot(n);
            return (s1 >= 0.0 && s2 >= 0.0 && s3 >= 0.0) || (s1 <= 0.0 && s2 <= 0.0 && s3 <= 0.0);
        };
        long crossing = 0;
        for (Eigen::Index i = 0; i < panels.n(); ++i) {
            const IndexArray& list = panels.neighbors()[static_cast<size_t>(i)];
            for (Eigen::Index m = 0; m < list.size(); ++m) {
                const Eigen::Index j = list[m];
                const Eigen::Vector3d a = panels.centroid().row(i).transpose();
                const Eigen::Vector3d b = panels.centroid().row(j).transpose();
                bool crosses = false;
                for (const auto& q : sheets) {
                    crosses = crosses || through(a, b, q[0], q[1], q[2]) || through(a, b, q[0], q[2], q[3]);
                }
                if (!crosses) continue;
                ++crossing;
                EXPECT_EQ(cut.count({std::min(i, j), std::max(i, j)}), 1u) << height << " m: " << i << " – " << j;
            }
        }
        EXPECT_GT(crossing, 0) << height;
    }
}

// Whether the point lies inside the closed meshes (an odd number of crossings
// of a fixed ray with the faces of one of them).
bool inside_any(const Eigen::Vector3d& p, const std::vector<const PartMesh*>& meshes) {
    const Eigen::Vector3d d = Eigen::Vector3d(0.3129, 0.5701, 0.7601).normalized();
    auto crosses = [&](const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c) {
        const Eigen::Vector3d e1 = b - a, e2 = c - a, h = d.cross(e2);
        const double det = e1.dot(h);
        if (std::fabs(det) < 1e-300) return false;
        const Eigen::Vector3d q = p - a;
        const double u = q.dot(h) / det, v = d.dot(q.cross(e1)) / det;
        return u >= 0.0 && v >= 0.0 && u + v <= 1.0 && e2.dot(q.cross(e1)) / det > 0.0;
    };
    for (const PartMesh* m : meshes) {
        auto at = [&](int i) { return Eigen::Vector3d(m->vertices.row(i).transpose()); };
        long n = 0;
        for (const Quad& f : m->quads) n += crosses(at(f[0]), at(f[1]), at(f[2])) + crosses(at(f[0]), at(f[2]), at(f[3]));
        for (const Tri& f : m->tris) n += crosses(at(f[0]), at(f[1]), at(f[2]));
        if (n % 2 == 1) return true;
    }
    return false;
}

TEST(PanelLoft, APartStandingOnAnotherStartsOnItsSkinAtEveryChordPoint) {
    // The fin on the boom and the tail, the tails on the boom: along each
    // chord point's span line the first station outside the part's hosts
    // lies on their skin (just below it is inside).
    // The stations were set where the surface leaves the host at its highest
    // point along the chord; elsewhere the first kept strip stood clear of
    // the skin, an open slot under it (17 mm under the fin's middle at loft
    // 64/34, the boom tapering and round across the fin's thickness; 66 of
    // the chord points at this loft).
    const Glider g;
    const PanelLoft loft{16, 8};
    const PartMeshMap lofted = panel_loft(g.parts, g.spec, loft);
    const long ring = 2 * loft.chord_points;
    const PartMesh* fuselage = &lofted.at("fuselage");
    const PartMesh* boom = &lofted.at("tail_boom");
    const struct {
        const char* name;
        std::vector<const PartMesh*> hosts;
    } cases[] = {
        {"fin", {fuselage, boom, &lofted.at("tail_right"), &lofted.at("tail_left")}},
        {"tail_right", {fuselage, boom}},
        {"tail_left", {fuselage, boom}},
    };
    for (const auto& c : cases) {
        const PartMesh& part = lofted.at(c.name);
        const long rings = static_cast<long>(part.vertices.rows()) / ring;
        auto point = [&](long i) { return Eigen::Vector3d(part.vertices.row(i).transpose()); };
        long checked = 0;
        for (long k = 0; k < ring; ++k) {
            const Eigen::Vector3d root = point(k);
            if (!inside_any(root, c.hosts)) continue;
            for (long i = 1; i < rings; ++i) {
                const Eigen::Vector3d at = point(i * ring + k);
                if (inside_any(at, c.hosts)) continue;
                // 0.5 % of the way back to the root is inside the hosts.
                EXPECT_TRUE(inside_any(at + 0.005 * (root - at), c.hosts)) << c.name << " point " << k << " ring " << i;
                ++checked;
                break;
            }
        }
        EXPECT_GE(checked, ring / 4) << c.name;
    }
}

TEST(AnalysisSurface, BuriedPanelsOfBothHalvesAndLinksThroughOtherParts) {
    // A small closed box just left of the root of two wing halves, inside
    // the left half's section: each half alone is open at the root (a ray
    // from the box leaves the left half there), together they are closed, so
    // every face of the box is buried.
    PartMeshMap parts = wing_only();
    PartMesh box;
    box.vertices.resize(8, 3);
    box.vertices << -0.02, -0.02, 0.3, -0.005, -0.02, 0.3, -0.005, 0.02, 0.3, -0.02, 0.02, 0.3,  //
        -0.02, -0.02, 0.6, -0.005, -0.02, 0.6, -0.005, 0.02, 0.6, -0.02, 0.02, 0.6;
    box.quads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    parts.insert_or_assign("fuselage", box);
    const AnalysisSurface a = analysis_surface(parts, PartSwitches{true, false, false, false});
    for (long k = 0; k < 6; ++k) EXPECT_EQ(a.lookup.at({"fuselage", "quad", k}), -1) << k;
    EXPECT_EQ(a.buried, 6);

    // Links between panels of one solid are cut where the segment between
    // their centres passes through a wall of another solid, buried or not.
    Points v(4, 3);
    v << 0, -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1;  // a wall in the plane x = 0
    suscap::Quads wall(1, 4);
    wall << 0, 1, 2, 3;
    Points centres(4, 3);
    centres << -0.5, 0, 0, 0.5, 0, 0, -0.5, 2, 0, 0.5, 2, 0;
    IndexArray own(4), wall_solid(1), other(1);
    own << 0, 0, 0, 0;
    wall_solid << 1;
    other << 0;
    const std::vector<std::pair<Index, Index>> links{{0, 1}, {2, 3}, {0, 2}};
    EXPECT_EQ(links_through_other_parts(v, wall, wall_solid, centres, own, links), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(links_through_other_parts(v, wall, other, centres, own, links), (std::vector<bool>{false, false, false}));
}

TEST(AnalysisSurface, TheDefaultGliderWithItsFinIsMirrorSymmetric) {
    // The fin and the tail pass through the centre of the boom's rear end
    // cap, a fan of triangles round one corner. Moved to one side of the fin
    // for all of them, that corner left the cap's other half reaching across
    // the fin (a panel centre 3 mm from its mirror image's place): the
    // surface solved was lopsided. Every kept panel must have its mirror
    // image, and the cap keeps as many panels on each side of the fin.
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = panel_loft(aircraft::build_aircraft(spec), spec, default_loft());
    const AnalysisSurface a = analysis_surface(parts, PartSwitches{true, true, false, true});
    const aircraft::SurfacePanels& s = a.surface;
    const Index n = s.quads.rows();
    std::vector<Eigen::Vector3d> centre(static_cast<size_t>(n));
    for (Index i = 0; i < n; ++i) {
        std::array<Eigen::Vector3d, 4> c;
        for (int k = 0; k < 4; ++k) c[static_cast<size_t>(k)] = s.vertices.row(s.quads(i, k)).transpose();
        centre[static_cast<size_t>(i)] = aircraft::panel_properties(c).centroid;
    }
    double worst = 0.0;
    long cap_left = 0, cap_right = 0;
    for (Index i = 0; i < n; ++i) {
        const Eigen::Vector3d& c = centre[static_cast<size_t>(i)];
        const Eigen::Vector3d m(-c.x(), c.y(), c.z());
        double nearest = std::numeric_limits<double>::infinity();
        for (const Eigen::Vector3d& d : centre) nearest = std::min(nearest, (d - m).norm());
        worst = std::max(worst, nearest);
        if (s.patch_names[static_cast<size_t>(s.patch[i])] == "tail_boom" && std::fabs(c.z() - spec.tail_z()) < 1e-9) {
            ++(c.x() < 0.0 ? cap_left : cap_right);
        }
    }
    // Rounding in the trims where the wing grazes the fuselage leaves 2e-5 m.
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(cap_left, 4);
    EXPECT_EQ(cap_left, cap_right);
}

PanelAnalysisSettings wing_only_settings(double alpha, double mach = 0.035, long iterations = 0) {
    PanelAnalysisSettings s;
    s.alpha_deg = alpha;
    s.mach = mach;
    s.wake_iterations = iterations;
    s.parts = PartSwitches{false, false, false, false};
    return s;
}

TEST(Analyze, DefaultGliderLiftDragAndSigns) {
    const Glider g;
    const PartMeshMap before = g.parts;
    const aircraft::AircraftSpec spec_before = g.spec;
    const PanelAnalysisResult up = analyze(g.parts, g.spec, wing_only_settings(4.0, 0.0, 1));
    auto sig = [](const aircraft::AircraftSpec& s) {
        aircraft::AirframeSignature v = aircraft::airframe_signature(s);
        v.instance = 0;
        return v;
    };
    EXPECT_EQ(sig(g.spec), sig(spec_before));
    ASSERT_EQ(g.parts.size(), before.size());
    for (const auto& [name, part] : before) EXPECT_EXACT(g.parts.at(name).vertices, part.vertices) << name;

    EXPECT_NEAR(up.dynamic_pressure, 88.2, 1e-12);
    EXPECT_EQ(up.source_panels, up.model.n_panels());
    ASSERT_EQ(up.model.wakes.size(), 1u);
    EXPECT_EQ(up.wake_panels, up.model.wakes[0].n_strips() * 8);
    EXPECT_GT(up.pressure_lift, 0.2);
    EXPECT_GT(up.circulation_lift, 0.0);
    EXPECT_NEAR(up.circulation_lift, up.pressure_lift, 0.1 * up.pressure_lift);
    EXPECT_NEAR(up.lift_newton, 88.2 * up.model.s_ref * up.circulation_lift, 1e-9 * up.lift_newton);
    EXPECT_GT(up.induced_drag, 0.0);
    const double A = g.spec.aspect_ratio();
    const double e = up.circulation_lift * up.circulation_lift / (M_PI * A * up.induced_drag);
    EXPECT_GT(e, 0.8);
    EXPECT_LT(e, 1.05);
    EXPECT_EXACT(up.alpha_deg, 4.0);
    EXPECT_EQ(up.excluded_parts.front(), "fuselage");

    const PanelAnalysisResult down = analyze(g.parts, g.spec, wing_only_settings(-8.0));
    EXPECT_LT(down.pressure_lift, 0.0);
    EXPECT_LT(down.circulation_lift, 0.0);
    EXPECT_LT(down.lift_newton, 0.0);
}

TEST(Analyze, EveryPartAtACoarseAndAFineSpanwiseLoft) {
    // Where parts cross (the wing through the fuselage, the tail through the
    // boom) the panels inside another part, strips across a body's wall and
    // stencils across a crossing part spoil the pressure lift (it was 0.14
    // against a circulation lift of 0.87): at any spanwise loft both methods'
    // pressure lift now agrees with their wake circulation.
    const Glider g;
    for (const int span : {12, 26}) {
        PanelAnalysisSettings s;
        s.alpha_deg = 5.0;
        s.parts = PartSwitches{true, true, true, true};
        s.loft = PanelLoft{16, span};
        const PanelAnalysisResult r = analyze(g.parts, g.spec, s);
        EXPECT_GT(r.buried_panels, 0);
        EXPECT_NEAR(r.pressure_lift, r.circulation_lift, 0.05 * r.circulation_lift) << span;
        katz::KatzSettings k;
        k.alpha_deg = 5.0;
        k.include_canopy = k.include_fin = true;
        k.loft = s.loft;
        const katz::KatzPanelResult kr = katz::analyze(g.parts, g.spec, k).result;
        EXPECT_NEAR(kr.CL, kr.CL_circulation, 0.05 * kr.CL_circulation) << span;
    }
}

TEST(Analyze, AWakeThroughAnotherPartKeepsThePressureLift) {
    // The default glider with its wing 0.3 m lower: the wing's straight wake
    // runs through the boom and tail, where the surface potential jumps by
    // the strip's circulation across the line the sheet cuts. SUSCAP's
    // stencils reached across that line and read the jump as a surface speed
    // (pressure CL 0.645 against the Katz method's 0.752, CD 0.040 against
    // 0.020); the Katz stencils were already cut there.
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    spec.wing_y_offset_m = -0.3;
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    PanelAnalysisSettings s;
    s.alpha_deg = 6.0;
    s.parts = PartSwitches{true, true, false, false};
    const suscap::Result r = analyze(parts, spec, s).result;
    katz::KatzSettings k;
    k.alpha_deg = 6.0;
    const katz::KatzPanelResult kr = katz::analyze(parts, spec, k).result;
    EXPECT_NEAR(r.CL, kr.CL, 0.02 * kr.CL);
    EXPECT_NEAR(r.CD, kr.CD, 0.05 * kr.CD);
    EXPECT_NEAR(kr.CL, kr.CL_circulation, 0.05 * kr.CL_circulation);
}

TEST(Analyze, NoSideForceRollOrYawWithoutSideslip) {
    // A mirror-symmetric airframe at zero sideslip: no side force, rolling or
    // yawing moment. The fuselage and boom caps are triangle fans, stored as
    // quadrilaterals that repeat their last corner, and collocated at the mean
    // of the four: turned outward with their first corner kept, a cap repeated
    // a rim point in one half and the centre in the other, and mirror panels
    // stood off each other's image (SUSCAP CY 1.5e-5 on the glider, 5.6e-3 on
    // the sheared third case). Panels sheared where the root strip
    // leaves the body lost an edge neighbour of the Katz stencils on one half
    // only (Cp 7.6 apart between mirror panels, Cl 3.8e-3 at CL 1.25); a
    // residue of 3e-5 of CL stays there.
    // The two small wings' wakes run through the default tail, which both
    // methods refuse (WING_WAKE_THROUGH_TAIL): their mirror symmetry is held
    // there on the wing and the body.
    struct Case {
        double span, root_chord, tip_chord, dihedral, outer, sweep, twist, alpha;
        bool tail;
    };
    for (const Case& c : {Case{13.4, 1.35, 0.55, 4.0, 10.0, 2.0, -2.5, 5.0, true},
                          Case{3.13, 0.336, 0.328, -12.0, 23.1, -14.5, -10.0, 16.4, false},
                          Case{3.83, 1.44, 1.41, -14.7, 43.5, 39.7, 19.1, 19.7, false}}) {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        spec.span_m = c.span;
        spec.root_chord_m = c.root_chord;
        spec.tip_chord_m = c.tip_chord;
        spec.dihedral_deg = c.dihedral;
        spec.dihedral_outer_deg = c.outer;
        spec.sweep_deg = c.sweep;
        spec.twist_deg = c.twist;
        const PartMeshMap parts = aircraft::build_aircraft(spec);
        PanelAnalysisSettings s;
        s.alpha_deg = c.alpha;
        s.parts = PartSwitches{true, c.tail, false, c.tail};
        s.loft = PanelLoft{20, 8};
        const suscap::Result r = analyze(parts, spec, s).result;
        const double scale = std::max(1.0, std::fabs(r.CL));
        for (const double v : {r.CY, r.cm[0], r.cm[2]}) EXPECT_LT(std::fabs(v), 1e-9 * scale) << "SUSCAP " << c.span;
        katz::KatzSettings k;
        k.alpha_deg = c.alpha;
        k.include_tail = k.include_fin = c.tail;
        k.loft = s.loft;
        const katz::KatzPanelResult kr = katz::analyze(parts, spec, k).result;
        const double kscale = std::max(1.0, std::fabs(kr.CL));
        for (const double v : {kr.CY, kr.Cl, kr.Cn}) EXPECT_LT(std::fabs(v), 1e-4 * kscale) << "Katz " << c.span;
    }
}

// Anhedral lowers the main wing's straight wake onto the horizontal tail,
// and the model with it has no consistent answer (SUSCAP gave the default
// glider at 8° CL 3.25 and a pressure drag of −13, where 0.59 is right, and
// a finer loft only moved the failure): the tail is refused, and the wing
// without it, a wake clear of the tail and one across the fin are solved.
TEST(BuildModel, AWingWakeThroughTheTailIsRefused) {
    const struct {
        double dihedral;  // inner and outer; NaN keeps the default glider's
        PartSwitches parts;
        bool refused;
    } cases[] = {
        {-8.0, {true, true, false, false}, true},
        {-8.0, {true, false, false, false}, false},
        {-4.0, {true, true, false, false}, false},
        {std::nan(""), {true, true, false, true}, false},
    };
    for (const auto& c : cases) {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        if (!std::isnan(c.dihedral)) spec.dihedral_deg = spec.dihedral_outer_deg = c.dihedral;
        const PartMeshMap parts = panel_loft(aircraft::build_aircraft(spec), spec, default_loft());
        const std::string label = format_g(c.dihedral) + (c.parts.include_tail ? " with the tail" : " without it");
        try {
            build_model(parts, spec, c.parts, 8);
            EXPECT_FALSE(c.refused) << label;
        } catch (const InvalidValue& e) {
            EXPECT_TRUE(c.refused) << label << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), WING_WAKE_THROUGH_TAIL) << label;
        }
    }
}

// A relaxed wake that settles leaves a mirror-symmetric airframe at no
// sideslip symmetric. On the competition glider with its fin at 8° the
// relaxed wing sheet passed across the fin and broke the symmetry (CY 0.42,
// then 0.36, a pressure drag of −0.23, Cp at the vacuum floor) while CL
// changed by 0.1 % over the last pass, and the run was called converged.
TEST(Analyze, ARelaxedWakeCalledSettledKeepsTheAirframeSymmetric) {
    const aircraft::AircraftSpec spec = aircraft::tessaro_glider_airframe();
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    for (const double alpha : {5.0, 8.0}) {
        PanelAnalysisSettings s;
        s.alpha_deg = alpha;
        s.wake_iterations = 3;
        s.parts = PartSwitches{true, true, false, true};
        const suscap::Result r = analyze(parts, spec, s).result;
        ASSERT_TRUE(r.wake_convergence.has_value());
        SCOPED_TRACE(::testing::Message() << "α " << alpha << ": " << r.wake_convergence->message());
        if (alpha < 6.0) {
            EXPECT_TRUE(r.wake_convergence->converged());  // it settles there
        }
        if (r.wake_convergence->converged()) {
            for (const double v : {r.CY, r.cm[0], r.cm[2]}) EXPECT_LT(std::fabs(v), 1e-6 * std::fabs(r.CL));
        }
    }
}

// One relaxation pass lifts the main wing's sheet across the fin, away from
// the station set where the straight sheet crossed it. With the stencil
// links cut for the straight sheet only, those across the moved one read its
// jump in potential as a surface speed: at no sideslip the fin, a thin
// symmetric section, took a pressure drag of 0.026 (the whole airframe's is
// 0.014 with the straight sheet; Cp −308 on the fin), and in 5° of sideslip
// its side force fell from 0.0160 with the straight sheet to 0.0041. The
// sheet moves by centimetres there: the side force holds within a tenth, the
// drag stays a fraction of the airframe's. At no sideslip the pass settles;
// in sideslip it moves the airframe's rolling moment by a ninth of itself
// (−0.0137 to −0.0122, the next pass takes Cn from 0.0027 to 0.0113) and
// says it has not settled.
TEST(Analyze, AWingSheetRelaxedAcrossTheFinLeavesTheFinsLoads) {
    const Glider g;
    for (const double beta : {0.0, 5.0}) {
        PanelAnalysisSettings s;
        s.alpha_deg = 5.0;
        s.sideslip_deg = beta;
        s.parts = PartSwitches{true, true, true, true};
        const suscap::PatchForces straight = analyze(g.parts, g.spec, s).result.patch_forces.at("fin");
        s.wake_iterations = 1;
        const suscap::Result relaxed = analyze(g.parts, g.spec, s).result;
        const suscap::PatchForces fin = relaxed.patch_forces.at("fin");
        SCOPED_TRACE(::testing::Message() << "β " << beta);
        ASSERT_TRUE(relaxed.wake_convergence.has_value());
        EXPECT_EQ(relaxed.wake_convergence->converged(), beta == 0.0) << relaxed.wake_convergence->message();
        EXPECT_LT(std::fabs(fin.cf[0]), 0.004);
        if (beta > 0.0) {
            EXPECT_NEAR(fin.cf[1], straight.cf[1], 0.1 * std::fabs(straight.cf[1]));
        }
    }
}

// The fin's station, where the main wing's sheet crosses it, follows the
// sheet as a relaxation moves it. Left at the straight sheet's height, the
// default glider's fin at α 5° had the moved sheet, 0.23 m higher, through
// the centres of a strip's panels near its trailing edge: Cp −26 there, a
// fin pressure drag of 0.002 (the airframe's CD 0.0160 on 8 wake stations
// against 0.0142 on 16 and 32), the run read settled; without the canopy the
// airframe lost its mirror symmetry (CY −0.53, CD 0.35) and the run read not
// settled. One pass on 8, 16 and 32 stations, with and without the canopy:
// settled, symmetric, the fin's pressures near those of the straight sheet
// (its lowest Cp −1.52), the drag the same on every count of stations.
TEST(Analyze, TheFinsStationFollowsTheRelaxedWingSheet) {
    const Glider g;
    for (const bool canopy : {true, false}) {
        std::vector<double> drag;
        for (const long stations : {8L, 16L, 32L}) {
            PanelAnalysisSettings s;
            s.alpha_deg = 5.0;
            s.parts = PartSwitches{true, true, canopy, true};
            s.wake_iterations = 1;
            s.wake_station_count = stations;
            const PanelAnalysisResult out = analyze(g.parts, g.spec, s);
            const suscap::Result& r = out.result;
            SCOPED_TRACE(::testing::Message() << "canopy " << canopy << ", " << stations << " stations");
            ASSERT_TRUE(r.wake_convergence.has_value());
            EXPECT_TRUE(r.wake_convergence->converged()) << r.wake_convergence->message();
            EXPECT_EQ(r.wake_iter, 1);
            EXPECT_LT(std::fabs(r.CY), 1e-6);
            EXPECT_LT(std::fabs(r.cm[0]), 1e-6);
            EXPECT_LT(std::fabs(r.cm[2]), 1e-6);
            const std::vector<bool> fin = out.model.surface.mask("fin");
            double lowest = 0.0;
            for (Eigen::Index i = 0; i < r.cp.size(); ++i) {
                if (fin[static_cast<size_t>(i)]) lowest = std::min(lowest, r.cp[i]);
            }
            EXPECT_GT(lowest, -2.0);
            EXPECT_LT(std::fabs(r.patch_forces.at("fin").cf[0]), 5e-4);
            drag.push_back(r.CD);
        }
        const auto [low, high] = std::minmax_element(drag.begin(), drag.end());
        EXPECT_LT(*high - *low, 0.02 * *low) << "canopy " << canopy;
    }
}

TEST(Analyze, SideslipBothWaysOnTheDefaultGliderWithItsFin) {
    // The airframe is mirror-symmetric, so at β = ±5° the side force, the
    // rolling and the yawing moment change sign and lift and drag stay. With
    // the boom's rear cap lopsided the Katz method gave CD 0.0101 against
    // 0.0122 and Cn +0.00028 against −0.00055, SUSCAP CD 0.0101 against
    // 0.0112 and Cn −0.00158 against +0.00129.
    const Glider g;
    auto close = [](double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance * std::fabs(a); };
    std::array<std::array<double, 5>, 2> katz_run{}, suscap_run{};
    for (const int side : {0, 1}) {
        const double beta = side == 0 ? 5.0 : -5.0;
        katz::KatzSettings k;
        k.include_fin = true;
        k.sideslip_deg = beta;
        const katz::KatzPanelResult kr = katz::analyze(g.parts, g.spec, k).result;
        katz_run[static_cast<size_t>(side)] = {kr.CL, kr.CD, kr.CY, kr.Cl, kr.Cn};
        PanelAnalysisSettings s;
        s.parts = PartSwitches{true, true, false, true};
        s.sideslip_deg = beta;
        const PanelAnalysisResult sr = analyze(g.parts, g.spec, s);
        suscap_run[static_cast<size_t>(side)] = {sr.result.CL, sr.result.CD, sr.result.CY, sr.result.cm[0],
                                                 sr.result.cm[2]};
    }
    for (const auto* run : {&katz_run, &suscap_run}) {
        const auto& [plus, minus] = *run;
        const char* method = run == &katz_run ? "Katz" : "SUSCAP";
        EXPECT_TRUE(close(plus[0], minus[0], 0.01)) << method << " CL " << plus[0] << " " << minus[0];
        EXPECT_TRUE(close(plus[1], minus[1], 0.05)) << method << " CD " << plus[1] << " " << minus[1];
        for (const size_t c : {2u, 3u, 4u}) {
            EXPECT_TRUE(close(plus[c], -minus[c], 0.05)) << method << " " << c << ": " << plus[c] << " " << minus[c];
        }
        EXPECT_GT(plus[2], 0.0) << method;
    }
}

TEST(Analyze, AWingWhoseUpperSurfaceGrazesTheFuselageTop) {
    // 6 % thick, the default glider's wing root runs its upper surface just
    // under the fuselage's top: coarse fuselage panels lie half inside the
    // wing and wing panels half inside the fuselage. Untrimmed, the pressure
    // lift came out 80 % above the circulation lift.
    Glider g;
    g.spec.thickness = 0.06;
    g.parts = aircraft::build_aircraft(g.spec);
    PanelAnalysisSettings s;
    s.alpha_deg = 5.0;
    s.parts = PartSwitches{true, false, false, false};
    s.loft = PanelLoft{16, 8};
    const PanelAnalysisResult r = analyze(g.parts, g.spec, s);
    EXPECT_NEAR(r.pressure_lift, r.circulation_lift, 0.04 * r.circulation_lift);
    katz::KatzSettings k;
    k.alpha_deg = 5.0;
    k.include_tail = false;
    k.include_fin = false;
    k.loft = s.loft;
    const katz::KatzPanelResult kr = katz::analyze(g.parts, g.spec, k).result;
    EXPECT_NEAR(kr.CL, kr.CL_circulation, 0.04 * kr.CL_circulation);
}

TEST(Analyze, CompressibleRelaxedWakesComeBackToTheRealBody) {
    // Relaxed at M 0.5 the wake lives in wind axes, stretched; mapped back it
    // must lie near the wake relaxed without compressibility (both follow the
    // free stream, which rises 40 m · tan 6° over the wake, less the downwash),
    // starting on the trailing edge.
    const Glider g;
    const BuiltModel initial =
        build_model(panel_loft(g.parts, g.spec, default_loft()), g.spec, PartSwitches{false, false, false, false});
    const PanelAnalysisResult inc = analyze(g.parts, g.spec, wing_only_settings(6.0, 0.0, 1));
    const PanelAnalysisResult com = analyze(g.parts, g.spec, wing_only_settings(6.0, 0.5, 1));
    const Wake& w0 = initial.model.wakes[0];
    const Wake& wi = inc.model.wakes[0];
    const Wake& wc = com.model.wakes[0];
    for (suscap::Index i = 0; i < w0.n_lines(); ++i) {
        EXPECT_TRUE(wc.lines.node(i, 0).isApprox(w0.lines.node(i, 0), 1e-9)) << i;
        EXPECT_GT(wi.lines(i, 8, 2) - w0.lines(i, 8, 2), 0.5) << i;
        EXPECT_NEAR(wc.lines(i, 8, 2), wi.lines(i, 8, 2), 0.5) << i;
        EXPECT_NEAR(wc.lines(i, 8, 1), wi.lines(i, 8, 1), 0.5) << i;
    }
}

// The default glider's airframe with every length times k.
aircraft::AircraftSpec scaled_glider(double k) {
    aircraft::AircraftSpec s = aircraft::glider_airframe();
    for (double* v : {&s.span_m, &s.root_chord_m, &s.tip_chord_m, &s.wing_z_m, &s.wing_y_offset_m, &s.fuselage_len_m,
                      &s.fuselage_radius_m, &s.tail_span_m, &s.tail_chord_m, &s.fin_height_m, &s.fin_chord_m,
                      &s.prop_diameter_m, &s.airfoil_blend_m, &s.boom_radius_m, &s.boom_y_offset_m}) {
        *v *= k;
    }
    return s;
}

TEST(Analyze, CoefficientsDoNotDependOnTheModelsSize) {
    // The default glider's lofted wing, and copies of it 1:50 and 30:1 (a
    // span of 27 cm and of 402 m), solved as given with a relaxed wake. The
    // pitching moment's chord was held at 5 cm at least (Cm of the small
    // copy 0.38 times the full size's); the relaxed wake's far ends, which
    // its 30 m length at least puts 110 spans downstream of the small copy,
    // gave its induced drag 0.0055 against 0.0096.
    const aircraft::AircraftSpec full = scaled_glider(1.0);
    const PartMeshMap lofted = panel_loft(aircraft::build_aircraft(full), full, PanelLoft{16, 8});
    auto run = [&](double k) {
        PartMeshMap parts = lofted;
        for (auto& [name, part] : parts) part.vertices *= k;
        const aircraft::AircraftSpec spec = scaled_glider(k);
        PanelAnalysisSettings s = wing_only_settings(5.0, 0.035, 1);
        s.sideslip_deg = 3.0;
        s.loft.reset();
        const PanelAnalysisResult r = analyze(parts, spec, s);
        katz::KatzSettings ks;
        ks.alpha_deg = 5.0;
        ks.sideslip_deg = 3.0;
        ks.include_body = ks.include_tail = false;
        ks.loft.reset();
        const katz::KatzPanelResult kr = katz::analyze(parts, spec, ks).result;
        return std::array<double, 8>{r.result.CL, r.result.cm[0], r.result.cm[1], r.result.cm[2],
                                     r.circulation_lift, r.induced_drag, kr.Cm, kr.CDi};
    };
    const std::array<double, 8> reference = run(1.0);
    const char* names[] = {"CL", "Cl", "Cm", "Cn", "CL circulation", "CDi", "Katz Cm", "Katz CDi"};
    for (const double k : {0.02, 30.0}) {
        const std::array<double, 8> scaled = run(k);
        for (size_t c = 0; c < scaled.size(); ++c) {
            EXPECT_NEAR(scaled[c], reference[c], 0.02 * std::fabs(reference[c])) << names[c] << " at " << k;
        }
    }
}

TEST(Analyze, AScaledCopyOfTheWholeAirframeHasTheSameCoefficients) {
    // Dimensional analysis: an airframe built from the default glider's
    // description with every length times k (1:50, 1:100), wing, body, boom,
    // tail and fin lofted by the builder itself, must have the full size's
    // coefficients in sideslip. The tails stood 0.1 m above the spine at
    // every size, three tail spans above the boom of the 1:100 copy, and the
    // boom and the spine's arch had least sizes in metres: CY 0.0258 against
    // 0.0090, Cn +0.0040 against −0.0014, Cm −0.335 against −0.275 at 1:50.
    // The wake's least length of 30 m kept 0.1 % in CL.
    auto run = [](double k) {
        const aircraft::AircraftSpec spec = scaled_glider(k);
        const PartMeshMap parts = aircraft::build_aircraft(spec);
        PanelAnalysisSettings s;
        s.alpha_deg = 4.0;
        s.sideslip_deg = 5.0;
        s.parts = PartSwitches{true, true, false, true};
        s.loft = PanelLoft{16, 8};
        const suscap::Result r = analyze(parts, spec, s).result;
        katz::KatzSettings ks;
        ks.alpha_deg = 4.0;
        ks.sideslip_deg = 5.0;
        ks.include_body = ks.include_tail = ks.include_fin = true;
        ks.loft = s.loft;
        const katz::KatzPanelResult kr = katz::analyze(parts, spec, ks).result;
        return std::array<double, 10>{r.CL, r.CY, r.cm[0], r.cm[1], r.cm[2], kr.CL, kr.CY, kr.Cl, kr.Cm, kr.Cn};
    };
    const char* names[] = {"CL", "CY", "Cl", "Cm", "Cn", "Katz CL", "Katz CY", "Katz Cl", "Katz Cm", "Katz Cn"};
    const std::array<double, 10> full = run(1.0);
    // The sideslip's own coefficients are not near zero here.
    for (size_t c : {1u, 2u, 4u, 6u, 7u, 9u}) ASSERT_GT(std::fabs(full[c]), 1e-3) << names[c];
    for (const double k : {0.02, 0.01}) {
        const std::array<double, 10> scaled = run(k);
        for (size_t c = 0; c < scaled.size(); ++c) {
            EXPECT_NEAR(scaled[c], full[c], 0.005 * std::fabs(full[c]) + 1e-5) << names[c] << " at 1:" << 1.0 / k;
        }
    }
}

TEST(Analyze, ATailRootAcrossTheBoomsBottomSkinGivesASmoothSweep) {
    // The Tessaro glider's tails sit with their roots across the bottom skin
    // of its boom (tail at 0.085 m over the spine, boom bottom at about 0.082
    // m). Raising the tails in steps of 5 mm (0.9 % of the tail chord) must
    // move the coefficients smoothly: each point lies within 5 % (Cm) and
    // 1 % (CL) of the mean of its neighbours. The boom's panels, 0.82 m long,
    // were crossed in their middle by the tail's skin, kept whole beside it
    // or buried whole, and the fin's root strip ran through the boom: Cm
    // −0.020, −0.234, −0.102, −0.247, CL 0.662, 0.706, 0.679, 0.709 at this
    // loft; the fine loft swung between −0.26 and −0.04.
    const aircraft::AircraftSpec base = aircraft::tessaro_glider_airframe();
    std::vector<double> cm, cl;
    for (const double lift : {-0.010, -0.005, 0.0, 0.005}) {
        // The spine aft of the pod raised: the tail and the fin go up, the
        // boom (on its own axis) and the pod stay.
        aircraft::AircraftSpec spec = base;
        std::vector<aircraft::SpinePoint> spine = spec.fuselage_spine_stations();
        for (aircraft::SpinePoint& p : spine) p.vertical += p.t >= 0.8 ? lift : 0.0;
        spec.set_fuselage_spine_stations(spine);
        PanelAnalysisSettings s;
        s.alpha_deg = 4.0;
        s.parts = PartSwitches{true, true, false, true};
        s.loft = PanelLoft{12, 6};
        const PanelAnalysisResult r = analyze(aircraft::build_aircraft(spec), spec, s);
        cm.push_back(r.result.cm[1]);
        cl.push_back(r.result.CL);
    }
    for (size_t i = 1; i + 1 < cm.size(); ++i) {
        const double cm_mean = 0.5 * (cm[i - 1] + cm[i + 1]), cl_mean = 0.5 * (cl[i - 1] + cl[i + 1]);
        EXPECT_NEAR(cm[i], cm_mean, 0.05 * std::fabs(cm_mean)) << "step " << i;
        EXPECT_NEAR(cl[i], cl_mean, 0.01 * std::fabs(cl_mean)) << "step " << i;
    }
}

// A tail surface that meets the main wing is refused before the solve, by
// both methods and in the preview's build; a tail below the wing's chord
// that stays clear of it, and the airframe without the crossing part, pass.
TEST(BuildModel, ATailThatMeetsTheWingIsRefused) {
    struct Case {
        double fuselage_len_m;
        double wing_y_offset_m;
        bool fin;
        const char* message;  // nothing: the model builds
    };
    // A fuselage of 1.2 m is shorter than the 1.35 m root chord: the fin
    // stands up through the wing; the tail lies under the wing's rear part
    // (inside the wing's box) without touching it, and goes through it when
    // the wing sits 10 cm lower.
    const Case cases[] = {
        {1.2, 0.0, true, FIN_CROSSES_WING},
        {1.2, 0.0, false, nullptr},
        {1.2, -0.1, false, TAIL_CROSSES_WING},
        {1.2, -0.1, true, TAIL_CROSSES_WING},
        {7.8, -0.1, true, nullptr},
    };
    for (const Case& c : cases) {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        spec.fuselage_len_m = c.fuselage_len_m;
        spec.wing_y_offset_m = c.wing_y_offset_m;
        const PartMeshMap parts = panel_loft(aircraft::build_aircraft(spec), spec, PanelLoft{12, 6});
        const PartSwitches with{true, true, false, c.fin};
        const std::string label = std::to_string(c.fuselage_len_m) + " m, " + std::to_string(c.wing_y_offset_m) +
                                  " m, fin " + std::to_string(c.fin);
        if (!c.message) {
            EXPECT_NO_THROW(build_model(parts, spec, with)) << label;
            EXPECT_NO_THROW(katz::build_model(parts, spec, true, true, false, c.fin)) << label;
            continue;
        }
        EXPECT_EQ(error_message([&] { build_model(parts, spec, with); }), c.message) << label;
        EXPECT_EQ(error_message([&] { katz::build_model(parts, spec, true, true, false, c.fin); }), c.message) << label;
        PanelAnalysisSettings s;
        s.parts = with;
        s.loft = PanelLoft{12, 6};
        EXPECT_EQ(error_message([&] { analyze(parts, spec, s); }), c.message) << label;
        katz::KatzSettings k;
        k.include_fin = c.fin;
        k.loft = s.loft;
        EXPECT_EQ(error_message([&] { katz::analyze(parts, spec, k); }), c.message) << label;
        // Without the tails the wing and body build.
        EXPECT_NO_THROW(build_model(parts, spec, PartSwitches{true, false, false, false})) << label;
        // The window shows the refusal in English too.
        EXPECT_FALSE(contains_japanese(english_form(c.message))) << english_form(c.message);
    }
}

TEST(Analyze, TrefftzPlaneAcrossTheStream) {
    // A planar wing of aspect ratio 10 (2 m span, untwisted, no camber): its
    // span efficiency stays below Munk's bound of 1 and at that of the
    // straight wake whatever the wake relaxation; taken on the relaxed
    // sheet's far ends it came out at 1.47 to 1.69.
    aircraft::AircraftSpec planar = aircraft::glider_airframe();
    planar.dihedral_deg = planar.dihedral_outer_deg = planar.sweep_deg = planar.twist_deg = planar.camber = 0.0;
    planar.span_m = 2.0;
    planar.root_chord_m = planar.tip_chord_m = 0.2;
    const PartMeshMap planar_parts = aircraft::build_aircraft(planar);
    auto efficiency = [&](long stations, long passes) {
        PanelAnalysisSettings s = wing_only_settings(6.0, 0.035, passes);
        s.loft = PanelLoft{16, 12};
        s.wake_station_count = stations;
        const PanelAnalysisResult r = analyze(planar_parts, planar, s);
        return r.circulation_lift * r.circulation_lift / (M_PI * 10.0 * r.induced_drag);
    };
    const double straight = efficiency(8, 0);
    EXPECT_LT(straight, 1.0);
    struct Case {
        long stations, passes;
    };
    for (const Case& c : {Case{4, 1}, Case{8, 3}, Case{16, 3}}) {
        const double e = efficiency(c.stations, c.passes);
        EXPECT_LT(e, 1.0) << c.stations << " stations, " << c.passes << " passes";
        EXPECT_NEAR(e, straight, 0.005) << c.stations << " stations, " << c.passes << " passes";
    }

    // The wing and tail of the default glider at 10°: the tail's wake is
    // shorter than the wing's, and the plane across the stream must cut both
    // where they are; the induced drag is continuous in the Mach number at 0
    // (it was 2.8 % apart between M 0 and 1e-6, the ends of the two wakes
    // read across the stream above 0 and across the body below).
    const Glider g;
    auto drag = [&](double mach) {
        PanelAnalysisSettings s = wing_only_settings(10.0, mach);
        s.parts.include_tail = true;
        s.loft = PanelLoft{16, 8};
        return analyze(g.parts, g.spec, s).induced_drag;
    };
    const double at_zero = drag(0.0);
    EXPECT_NEAR(drag(1e-6), at_zero, 1e-4 * at_zero);
}

TEST(Analyze, BadInputGivesAClearMessage) {
    const Glider g;
    PanelAnalysisSettings s = wing_only_settings(4.0, 1.0);
    EXPECT_EQ(error_message([&] { analyze(g.parts, g.spec, s); }), "Prandtl-Glauert 変換は M_inf < 1 でのみ有効");

    const aircraft::AircraftSpec hang = aircraft::hang_glider_airframe();
    const std::string msg = error_message([&] { analyze(aircraft::build_hang_glider(hang), hang, wing_only_settings(4.0)); });
    EXPECT_NE(msg.find("wing_"), std::string::npos) << msg;

    suscap::SuscapOptions tiny;
    tiny.memory_limit_bytes = 1024;
    EXPECT_THROW(analyze(g.parts, g.spec, wing_only_settings(4.0), {}, tiny), suscap::ModelTooLarge);

    // Asked from the assembly's threads at once.
    std::atomic<int> asked{0};
    const std::string stop = error_message([&] {
        analyze(g.parts, g.spec, wing_only_settings(4.0), [&] { return ++asked > 2; });
    });
    EXPECT_EQ(stop, "パネル法解析を停止しました");
}

}  // namespace
}  // namespace halvane::panel_method
