// The part mesh map of an airframe: part order of every preset, closed parts
// facing outward, the tails, the nose propeller, tubes and ellipsoids against
// their closed-form volumes, the hang glider, degenerate stored airframes,
// and the seam lines where the solids meet.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "aircraft/aircraft_geometry.h"
#include "support/mesh_checks.h"

using namespace halvane;
using namespace halvane::aircraft;
namespace checks = halvane::testing;
using Eigen::Vector3d;

namespace {

constexpr double kPi = std::numbers::pi;
double tand(double deg) { return std::tan(deg * kPi / 180.0); }

Vector3d vertex(const Mesh& m, int i) { return m.vertices.row(i).transpose(); }

std::vector<std::string> names(const PartMeshMap& parts) { return parts.keys(); }

const std::vector<std::string> kConventional{"wing_right", "wing_left", "fuselage", "canopy",
                                             "tail_right", "tail_left", "fin"};

// Distance from p to the segment from s to e.
double point_segment_distance(const Vector3d& p, const Vector3d& s, const Vector3d& e) {
    const Vector3d d = e - s;
    const double t = d.squaredNorm() > 0.0 ? std::clamp((p - s).dot(d) / d.squaredNorm(), 0.0, 1.0) : 0.0;
    return (p - (s + t * d)).norm();
}

// Distance from p to the triangle abc.
double point_triangle_distance(const Vector3d& p, const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    const Vector3d n = (b - a).cross(c - a);
    const double nn = n.squaredNorm();
    if (nn > 0.0) {
        const Vector3d q = p - n * ((p - a).dot(n) / nn);
        const double u = (b - q).cross(c - q).dot(n) / nn;
        const double v = (c - q).cross(a - q).dot(n) / nn;
        if (u >= 0.0 && v >= 0.0 && u + v <= 1.0) return (p - q).norm();
    }
    return std::min({point_segment_distance(p, a, b), point_segment_distance(p, b, c), point_segment_distance(p, c, a)});
}

double distance_to_mesh(const Vector3d& p, const Mesh& m) {
    double best = std::numeric_limits<double>::infinity();
    for (const Triangle& t : part_triangles(m)) best = std::min(best, point_triangle_distance(p, t[0], t[1], t[2]));
    return best;
}

}  // namespace

// ------------------------------------------------------------ assembly

TEST(Assembly, PartOrderOfEveryPreset) {
    EXPECT_EQ(names(build_aircraft(AircraftSpec{})), kConventional);
    EXPECT_EQ(names(build_aircraft(glider_airframe())),
              (std::vector<std::string>{"wing_right", "wing_left", "fuselage", "tail_boom", "canopy", "tail_right",
                                        "tail_left", "fin"}));
    EXPECT_EQ(names(build_aircraft(tessaro_glider_airframe())),
              (std::vector<std::string>{"wing_right", "wing_left", "fuselage", "tail_boom", "tail_right", "tail_left",
                                        "fin"}));
    std::vector<std::string> hpa = kConventional;
    for (const char* name : {"prop_blade_1", "prop_blade_2", "prop_spinner", "prop_backplate"}) hpa.push_back(name);
    const PartMeshMap hpa_parts = build_aircraft(human_powered_airframe());
    EXPECT_EQ(names(hpa_parts), hpa);
    EXPECT_EQ(propeller_part_names(hpa_parts),
              (std::vector<std::string>{"prop_blade_1", "prop_blade_2", "prop_spinner", "prop_backplate"}));
    EXPECT_TRUE(propeller_part_names(build_aircraft(glider_airframe())).empty());

    geometry::PropellerSpec three;
    three.n_blades = 3;
    auto three_names = names(build_aircraft(human_powered_airframe(), &three));
    EXPECT_EQ(std::vector<std::string>(three_names.begin() + 7, three_names.end()),
              (std::vector<std::string>{"prop_blade_1", "prop_blade_2", "prop_blade_3", "prop_spinner",
                                        "prop_backplate"}));

    AircraftSpec negative;
    negative.boom_start_ratio = -0.2;
    EXPECT_EQ(names(build_aircraft(negative)), kConventional);

    AircraftSpec hang = hang_glider_airframe();
    hang.has_propeller = true;
    const PartMeshMap hang_parts = build_aircraft(hang);
    EXPECT_TRUE(propeller_part_names(hang_parts).empty());
    EXPECT_EQ(hang_parts.keys().back(), "pilot_body");
    EXPECT_EXACT(hang_parts.at("pilot_body").color, (Rgb{0.18, 0.34, 0.62}));

    const PartMeshMap glider = build_aircraft(glider_airframe());
    EXPECT_EXACT(glider.at("wing_left").color, WING_COLOR);
    EXPECT_EXACT(glider.at("fuselage").color, FUSELAGE_COLOR);
    EXPECT_EXACT(glider.at("tail_boom").color, BOOM_COLOR);
    EXPECT_EXACT(glider.at("canopy").color, CANOPY_COLOR);
    EXPECT_EXACT(glider.at("fin").color, FIN_COLOR);
}

TEST(Assembly, EveryPartFacesOutward) {
    // Closed parts enclose a positive volume; lifting surfaces (open at the
    // root, where they meet their mirror half) do so once the root is closed.
    // The sail strips of a hang glider are open where they meet each other;
    // the sail as a whole is closed (the STL export tests check it).
    const std::vector<std::string> closed_parts{"fuselage", "tail_boom", "canopy", "fin"};
    for (const AircraftSpec& spec : {AircraftSpec{}, glider_airframe(), human_powered_airframe(),
                                     tessaro_glider_airframe(), hang_glider_airframe()}) {
        SCOPED_TRACE(spec.label);
        for (const auto& [name, part] : build_aircraft(spec)) {
            SCOPED_TRACE(name);
            if (name.rfind("prop_", 0) == 0 || name.rfind("sail_", 0) == 0) continue;
            const bool closed = spec.is_hang_glider() ||
                                std::find(closed_parts.begin(), closed_parts.end(), name) != closed_parts.end();
            const Mesh mesh = closed ? static_cast<const Mesh&>(part) : checks::closed_over_boundary(part);
            EXPECT_TRUE(checks::closed_and_consistent(mesh));
            EXPECT_GT(checks::enclosed_volume(mesh), 0.0);
            EXPECT_NEAR(signed_volume(mesh), checks::enclosed_volume(mesh), 1e-9);
        }
    }
}

TEST(Assembly, AbsurdStoredTablesStillGiveOutwardParts) {
    // Stored tables whose lengths lie far beyond any airframe are read as
    // their defaults, so the parts stay finite and face outward.
    AircraftSpec spec;
    spec.planform_json = "[[0.0, 1e300], [1.0, 0.5]]";
    spec.fuselage_spine_json = "[[0.0, 0.0, 1e300], [1.0, 0.0, -1e300]]";
    EXPECT_TRUE(std::isfinite(spec.wing_area()));
    const std::vector<std::string> closed_parts{"fuselage", "canopy", "fin"};
    for (const auto& [name, part] : build_aircraft(spec)) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(part.vertices.allFinite());
        const bool closed = std::find(closed_parts.begin(), closed_parts.end(), name) != closed_parts.end();
        const Mesh mesh = closed ? static_cast<const Mesh&>(part) : checks::closed_over_boundary(part);
        EXPECT_GT(checks::enclosed_volume(mesh), 0.0);
    }
}

// --------------------------------------------------------------- tails

TEST(Tails, HorizontalHalves) {
    AircraftSpec spec = glider_airframe();
    Mesh right = build_h_tail(spec, 1.0);
    Mesh left = build_h_tail(spec, -1.0);
    EXPECT_EQ(right.vertices.rows(), 193);
    EXPECT_EQ(right.quads.size(), 168u);
    EXPECT_EQ(right.tris.size(), 24u);
    const double c = spec.tail_chord_m;
    const auto [lateral, vertical] = spec.spine_offset_at((spec.tail_z() - 0.6 * c - spec.nose_z()) / spec.fuselage_len_m);
    const Vector3d o(lateral, vertical + 0.1, spec.tail_z() - 0.6 * c);
    EXPECT_NEAR(vertex(right, 0).z(), spec.tail_z() - 0.85 * c, 1e-12);      // root leading edge
    EXPECT_NEAR(vertex(right, 11).z(), spec.tail_z() + 0.15 * c, 1e-12);     // root trailing edge
    EXPECT_TRUE(vertex(right, 0).isApprox(Vector3d(o.x(), o.y(), o.z() - 0.25 * c), 1e-14));
    const double h = 0.5 * spec.tail_span_m;
    EXPECT_NEAR(vertex(right, 7 * 24).y(), o.y() + h * tand(2.0), 1e-12);
    EXPECT_NEAR(vertex(right, 7 * 24).z(), o.z() + h * tand(6.0) - 0.25 * 0.72 * c, 1e-12);
    for (Eigen::Index i = 0; i < right.vertices.rows(); ++i) {
        EXPECT_NEAR(left.vertices(i, 0), 2 * o.x() - right.vertices(i, 0), 1e-12);
        EXPECT_EXACT(left.vertices(i, 2), right.vertices(i, 2));
    }
    // Wound the other way from the same first corner: the same diagonal.
    const Quad& q = right.quads[5];
    EXPECT_EQ(left.quads[5], (Quad{q[0], q[3], q[2], q[1]}));
}

TEST(Tails, FinStandsOnTheSpine) {
    AircraftSpec spec = glider_airframe();
    Mesh fin = build_fin(spec);
    // Closed at the tip and, standing alone, at the root too.
    EXPECT_EQ(fin.vertices.rows(), 194);
    EXPECT_EQ(fin.quads.size(), 168u);
    EXPECT_EQ(fin.tris.size(), 48u);
    EXPECT_TRUE(checks::closed_and_consistent(fin));
    const double c = spec.fin_chord_m;
    EXPECT_NEAR(vertex(fin, 0).z(), spec.tail_z() - 0.95 * c, 1e-12);
    EXPECT_NEAR(vertex(fin, 11).z(), spec.tail_z() + 0.05 * c, 1e-12);
    EXPECT_NEAR(vertex(fin, 7 * 24).y() - vertex(fin, 0).y(), spec.fin_height_m, 1e-12);
    EXPECT_NEAR(vertex(fin, 7 * 24).z() - vertex(fin, 0).z(), spec.fin_height_m * tand(22.0) - 0.25 * 0.55 * c + 0.25 * c,
                1e-12);
    // The upper section surface lies on +X, and its faces point that way.
    EXPECT_GT(vertex(fin, 5).x(), vertex(fin, 0).x());
    const Quad& q = fin.quads[3];
    const Vector3d n = (vertex(fin, q[1]) - vertex(fin, q[0])).cross(vertex(fin, q[3]) - vertex(fin, q[0]));
    EXPECT_GT(n.x(), 0.0);
}

// The planforms the flight engines take are those of the lofted tails.
TEST(Tails, PlanformsAreTheLoftedOnes) {
    for (const AircraftSpec& spec : {glider_airframe(), human_powered_airframe()}) {
        const double tail = checks::lofted_planform_area(build_h_tail(spec, 1.0), 24, 0) +
                            checks::lofted_planform_area(build_h_tail(spec, -1.0), 24, 0);
        EXPECT_NEAR(h_tail_planform(spec).area_m2(), tail, 1e-12) << spec.label;
        EXPECT_NEAR(fin_planform(spec).area_m2(), checks::lofted_planform_area(build_fin(spec), 24, 1), 1e-12)
            << spec.label;
    }
}

TEST(Tails, ZeroSizesKeepTheirCounts) {
    AircraftSpec spec;
    spec.tail_span_m = 0.0;
    spec.fin_height_m = 0.0;
    Mesh tail = build_h_tail(spec);
    EXPECT_EQ(tail.vertices.rows(), 193);
    EXPECT_EQ(tail.quads.size(), 168u);
    EXPECT_TRUE(tail.vertices.allFinite());
    EXPECT_NEAR(tail.vertices.col(0).maxCoeff() - tail.vertices.col(0).minCoeff(), 0.0, 1e-15);
    EXPECT_EQ(build_fin(spec).quads.size(), 168u);
    // A stored airframe with no tail and no fuselage length still assembles.
    spec.tail_chord_m = 0.0;
    spec.fin_chord_m = 0.0;
    spec.fuselage_len_m = 0.0;
    const PartMeshMap parts = build_aircraft(spec);
    EXPECT_EQ(names(parts), kConventional);
    for (const auto& [name, part] : parts) EXPECT_TRUE(part.vertices.allFinite()) << name;
    EXPECT_NO_THROW(aircraft_solid_seam_lines(spec, &parts));
}

// ----------------------------------------------------- nose propeller

TEST(NosePropeller, MountedOnTheZAxis) {
    const geometry::PropellerSpec prop;
    const PartMeshMap own = geometry::build_propeller(prop);
    const PartMeshMap mounted = propeller_parts(nullptr, 3.0, -3.6);
    EXPECT_EQ(mounted.keys(), (std::vector<std::string>{"prop_blade_1", "prop_blade_2", "prop_spinner", "prop_backplate"}));
    const double k = 3.0 / 0.254;
    for (const auto& [name, part] : own) {
        const PartMesh& m = mounted.at("prop_" + name);
        EXPECT_EQ(m.quads, part.quads);
        EXPECT_EQ(m.tris, part.tris);
        EXPECT_EXACT(m.color, part.color);
        for (Eigen::Index i = 0; i < part.vertices.rows(); ++i) {
            const Vector3d v = part.vertices.row(i).transpose();
            EXPECT_TRUE(Vector3d(m.vertices.row(i)).isApprox(Vector3d(-k * v.z(), k * v.y(), k * v.x() - 3.6), 1e-12));
        }
    }
    // The blade tip radius becomes half the mounted diameter.
    double tip = 0.0;
    for (const auto& [name, part] : own) {
        if (name.rfind("blade_", 0) != 0) continue;
        for (Eigen::Index i = 0; i < part.vertices.rows(); ++i) tip = std::max(tip, part.vertices.row(i).tail<2>().norm());
    }
    double mounted_tip = 0.0;
    for (const auto& [name, part] : mounted) {
        if (name.rfind("prop_blade_", 0) != 0) continue;
        for (Eigen::Index i = 0; i < part.vertices.rows(); ++i) mounted_tip = std::max(mounted_tip, part.vertices.row(i).head<2>().norm());
    }
    EXPECT_NEAR(mounted_tip, k * tip, 1e-12);

    EXPECT_EQ(propeller_parts(nullptr, 3.0, 0.0, "").keys(), own.keys());
    geometry::PropellerSpec none;
    none.n_blades = 0;
    EXPECT_EQ(propeller_parts(&none).keys().front(), "prop_blade_1");
    EXPECT_EQ(propeller_parts(&none).size(), 3u);
    // The human-powered aircraft's hub plane lies 5 cm ahead of the nose.
    const AircraftSpec hpa = human_powered_airframe();
    const PartMeshMap hpa_parts = build_aircraft(hpa);
    for (const auto& [name, part] : propeller_parts(nullptr, hpa.prop_diameter_m, hpa.nose_z() - 0.05))
        EXPECT_EXACT(hpa_parts.at(name).vertices, part.vertices) << name;
}

// ---------------------------------------------------------- primitives

TEST(Primitives, TubesFaceOutwardWithThePrismVolume) {
    Mesh tube = tube_between(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1);
    EXPECT_EQ(tube.vertices.rows(), 22);
    EXPECT_EQ(tube.quads.size(), 10u);
    EXPECT_EQ(tube.tris.size(), 20u);
    EXPECT_TRUE(vertex(tube, 0).isApprox(Vector3d(0, 0, 0.1)));
    EXPECT_TRUE(vertex(tube, 10).isApprox(Vector3d(1, 0, 0.1)));
    EXPECT_TRUE(checks::closed_and_consistent(tube));
    EXPECT_NEAR(checks::enclosed_volume(tube), 0.5 * 10 * 0.01 * std::sin(2 * kPi / 10) * 1.0, 1e-15);

    const Vector3d a(0.3, -1.2, 2.0), b(-0.7, 0.4, 1.1);
    Mesh slanted = tube_between(a, b, 0.04, 6);
    EXPECT_EQ(slanted.vertices.rows(), 14);
    EXPECT_EQ(slanted.quads.size(), 6u);
    EXPECT_EQ(slanted.tris.size(), 12u);
    EXPECT_NEAR(checks::enclosed_volume(slanted), 0.5 * 6 * 0.0016 * std::sin(2 * kPi / 6) * (b - a).norm(), 1e-14);

    EXPECT_EQ(tube_between(a, a).vertices.rows(), 0);
    EXPECT_TRUE(tube_between(a, a).quads.empty());

    // The reference direction: X near the Y axis (within about 23 degrees), else Y.
    auto first_ring_point = [](double tilt_deg) {
        const double t = tilt_deg * kPi / 180.0;
        return vertex(tube_between(Vector3d::Zero(), Vector3d(std::sin(t), std::cos(t), 0.0), 1.0), 0);
    };
    // Near Y the reference is X and the ring starts at -Z; farther off it is Y and the ring starts at +Z.
    EXPECT_NEAR(first_ring_point(0.0).z(), -1.0, 1e-12);
    EXPECT_NEAR(first_ring_point(20.0).z(), -1.0, 1e-12);
    EXPECT_NEAR(first_ring_point(25.0).z(), 1.0, 1e-12);
}

TEST(Primitives, EllipsoidLayoutAndVolume) {
    Mesh e = ellipsoid(Vector3d::Zero(), Vector3d(1, 2, 3), 2, 4);
    ASSERT_EQ(e.vertices.rows(), 12);
    EXPECT_TRUE(e.tris.empty());
    EXPECT_NEAR((vertex(e, 4) - Vector3d(1, 0, 0)).norm(), 0.0, 1e-15);
    EXPECT_NEAR((vertex(e, 5) - Vector3d(0, 0, 3)).norm(), 0.0, 1e-15);
    EXPECT_NEAR((vertex(e, 6) - Vector3d(-1, 0, 0)).norm(), 0.0, 1e-15);
    EXPECT_NEAR((vertex(e, 7) - Vector3d(0, 0, -3)).norm(), 0.0, 1e-15);
    EXPECT_NEAR((vertex(e, 0) - Vector3d(0, -2, 0)).norm(), 0.0, 1e-15);
    EXPECT_NEAR((vertex(e, 11) - Vector3d(0, 2, 0)).norm(), 0.0, 1e-15);
    Mesh d = ellipsoid(Vector3d(1, 1, 1), Vector3d(0.5, 0.5, 0.5));
    EXPECT_EQ(d.vertices.rows(), 108);
    EXPECT_EQ(d.quads.size(), 96u);
    // Facing inward; the volume converges on 4/3 pi abc from below.
    const double exact = 4.0 / 3.0 * kPi * 0.3 * 0.5 * 0.7;
    double previous = 1.0;
    for (int n : {8, 32, 128}) {
        const double error = exact + checks::enclosed_volume(ellipsoid(Vector3d(2, -1, 0), Vector3d(0.3, 0.5, 0.7), n, 2 * n));
        EXPECT_GT(error, 0.0);
        EXPECT_LT(error, previous / 10.0);
        previous = error;
    }
    EXPECT_LT(previous / exact, 1e-3);
}

// --------------------------------------------------------- hang glider

TEST(HangGlider, PartsNamesAndColours) {
    const AircraftSpec spec = hang_glider_airframe();
    const PartMeshMap parts = build_hang_glider(spec);
    std::vector<std::string> expected;
    for (const char* side : {"right", "left"})
        for (int i = 1; i <= 9; ++i) expected.push_back(std::string("sail_") + side + "_" + std::to_string(i));
    for (const char* name : {"leading_right", "leading_left", "keel", "crossbar_right", "crossbar_left", "a_frame_right",
                             "a_frame_left", "control_bar", "wire_right", "wire_left", "wire_lower_right",
                             "wire_lower_left", "pilot_body"})
        expected.push_back(name);
    EXPECT_EQ(names(parts), expected);
    EXPECT_EXACT(parts.at("sail_right_1").color, (Rgb{1.0, 0.52, 0.05}));
    EXPECT_EXACT(parts.at("sail_left_2").color, (Rgb{1.0, 0.84, 0.08}));
    EXPECT_EXACT(parts.at("keel").color, (Rgb{0.62, 0.68, 0.72}));
    EXPECT_EXACT(parts.at("wire_left").color, (Rgb{0.22, 0.25, 0.28}));
    EXPECT_EQ(parts.at("keel").vertices.rows(), 22);
    EXPECT_EQ(parts.at("wire_lower_left").vertices.rows(), 14);
    // The seventh strip runs from 0.7 to 5/7 of the semispan.
    const Mesh& narrow = parts.at("sail_right_7");
    EXPECT_NEAR(narrow.vertices(3, 0) - narrow.vertices(0, 0), 4.8 * (5.0 / 7.0 - 0.7), 1e-12);
    // Tip points of the sail: the leading edge stands a quarter of the
    // chord it lost ahead of the quarter-chord line swept by 39°.
    const Mesh& tip = parts.at("sail_right_9");
    EXPECT_NEAR(tip.vertices(3, 2), -2.2 + tand(39.0) * 4.8 + (3.45 - 0.3) / 4.0, 1e-12);
    EXPECT_NEAR(tip.vertices(3, 2), 2.474, 1e-3);
    EXPECT_NEAR(tip.vertices(3, 1), 0.062, 1e-12);
    EXPECT_NEAR(tip.vertices(2, 1), -0.0744, 1e-12);
    EXPECT_NEAR(tip.vertices(2, 2) - tip.vertices(3, 2), 0.3, 1e-12);
    // Mirror strips: the same points across X = 0.
    const Mesh& left = parts.at("sail_left_4");
    const Mesh& right = parts.at("sail_right_4");
    for (Eigen::Index i = 0; i < 8; ++i) {
        EXPECT_EXACT(left.vertices(i, 0), -right.vertices(i, 0));
        EXPECT_EXACT(left.vertices(i, 2), right.vertices(i, 2));
    }
}

TEST(HangGlider, WhatTheSpanMoves) {
    AircraftSpec a = hang_glider_airframe();
    AircraftSpec b = a;
    b.span_m = 11.0;
    b.dihedral_deg = 7.0;
    b.twist_deg = 3.0;
    b.fuselage_len_m = 9.0;
    const PartMeshMap pa = build_hang_glider(a), pb = build_hang_glider(b);
    for (const char* fixed : {"keel", "a_frame_right", "control_bar", "wire_lower_left", "pilot_body"})
        EXPECT_EXACT(pa.at(fixed).vertices, pb.at(fixed).vertices) << fixed;
    for (const char* moving : {"leading_right", "crossbar_left", "wire_right", "sail_right_3"})
        EXPECT_NE(pa.at(moving).vertices, pb.at(moving).vertices) << moving;
    // A plain taper gives the seven even strips per side.
    AircraftSpec plain = a;
    plain.planform_json.clear();
    EXPECT_EQ(build_hang_glider(plain).size(), 14u + 13u);
}

// The drawn sail's quarter-chord line has the airframe's sweep, which is the
// quarter-chord sweep every analysis reads: each strip end's quarter-chord
// point lies on the straight line from the root's, 2.2 m + c_root / 4 ahead
// of the origin, swept by sweep_deg. The frame holds that sail: its leading
// edge lies inside the leading-edge tubes, the cross-bars and upper wires
// end on those tubes, and the sail's root rests on the keel (within a sail
// thickness of the tube). The preset and a plain taper of another sweep and
// span; the preset with a chord step, where the leading edge steps too and
// so leaves the straight tube, for the quarter-chord line alone.
TEST(HangGlider, SailQuarterChordHasTheSweepAndTheFrameHoldsTheSail) {
    struct Case {
        const char* label;
        double span, sweep, root_chord;
        std::string planform;  // empty: the preset's; "-": the plain taper
        bool straight_leading_edge;
    } cases[] = {
        {"preset", 9.6, 39.0, 3.45, "", true},
        {"plain taper", 10.0, 30.0, 3.0, "-", true},
        {"stepped", 9.6, 39.0, 3.45, "[[0.0, 3.45, 0], [0.34, 2.4, 0], [0.34, 2.0, 0], [0.7, 1.25, 0], [1.0, 0.3, 0]]",
         false},
    };
    constexpr double SAIL_THICKNESS = 0.035;
    for (const Case& c : cases) {
        AircraftSpec spec = hang_glider_airframe();
        spec.span_m = c.span;
        spec.sweep_deg = c.sweep;
        if (c.planform == "-") {
            spec.planform_json.clear();
            spec.root_chord_m = c.root_chord;
            spec.tip_chord_m = 0.6;
        } else if (!c.planform.empty()) {
            spec.planform_json = c.planform;
        }
        const PartMeshMap parts = build_hang_glider(spec);
        struct Axis {
            Vector3d start, end;
            double radius;
        };
        auto axis = [&](const char* name) {
            const Mesh& m = parts.at(name);
            const Eigen::Index n = m.vertices.rows();
            return Axis{vertex(m, static_cast<int>(n - 2)), vertex(m, static_cast<int>(n - 1)),
                        (vertex(m, 0) - vertex(m, static_cast<int>(n - 2))).norm()};
        };
        const double qc_root = -2.2 + c.root_chord / 4.0;
        int ends = 0;
        for (const char* word : {"right", "left"}) {
            const Axis leading = axis(word == std::string("right") ? "leading_right" : "leading_left");
            for (int i = 1; parts.contains(std::string("sail_") + word + "_" + std::to_string(i)); ++i) {
                const std::string name = std::string("sail_") + word + "_" + std::to_string(i);
                const Mesh& strip = parts.at(name);
                // (leading, trailing) upper points at s0 and at s1.
                for (auto [lead, trail] : {std::pair{0, 1}, std::pair{3, 2}}) {
                    const Vector3d le = vertex(strip, lead), te = vertex(strip, trail);
                    const double quarter = le.z() + (te.z() - le.z()) / 4.0;
                    EXPECT_NEAR(quarter, qc_root + tand(c.sweep) * std::abs(le.x()), 1e-12) << c.label << " " << name;
                    if (c.straight_leading_edge) {
                        EXPECT_LT(point_segment_distance(le, leading.start, leading.end), leading.radius)
                            << c.label << " " << name;
                    }
                    ++ends;
                }
            }
        }
        EXPECT_GE(ends, 28) << c.label;
        for (const char* side : {"right", "left"}) {
            const Axis leading = axis(side == std::string("right") ? "leading_right" : "leading_left");
            for (const std::string& tube : {std::string("crossbar_") + side, std::string("wire_") + side}) {
                EXPECT_LT(point_segment_distance(axis(tube.c_str()).end, leading.start, leading.end), leading.radius)
                    << c.label << " " << tube;
            }
        }
        const Axis keel = axis("keel");
        const Mesh& root = parts.at("sail_right_1");
        for (int underside : {4, 5}) {
            EXPECT_LT(point_segment_distance(vertex(root, underside), keel.start, keel.end), keel.radius + SAIL_THICKNESS)
                << c.label << " " << underside;
        }
    }
}

// The sail's planform area (its upper faces seen from above) against the
// planform integrated by hand, trapezoid by trapezoid: the preset, and the
// preset with its chord stepping from 2.4 m down to 2.0 m at 0.34 of the
// semispan, where the sail outboard of the step must start at 2.0 m.
TEST(HangGlider, SailAreaIsThePlanformArea) {
    const double b = 4.8;  // semispan of the preset
    struct Case {
        const char* label;
        std::string planform;
        double area;
    } cases[] = {
        {"preset", "", 2.0 * b * ((3.45 + 2.4) / 2 * 0.34 + (2.4 + 1.25) / 2 * 0.36 + (1.25 + 0.3) / 2 * 0.3)},
        {"stepped", "[[0.0, 3.45, 0], [0.34, 2.4, 0], [0.34, 2.0, 0], [0.7, 1.25, 0], [1.0, 0.3, 0]]",
         2.0 * b * ((3.45 + 2.4) / 2 * 0.34 + (2.0 + 1.25) / 2 * 0.36 + (1.25 + 0.3) / 2 * 0.3)},
    };
    for (const Case& c : cases) {
        AircraftSpec spec = hang_glider_airframe();
        if (!c.planform.empty()) spec.planform_json = c.planform;
        EXPECT_NEAR(spec.wing_area(), c.area, 1e-9) << c.label;
        double area = 0.0;
        for (const auto& [name, part] : build_hang_glider(spec)) {
            if (name.rfind("sail_", 0) != 0) continue;
            const Mesh& m = part;
            // Upper face 0-1-2-3 projected on the X-Z plane (shoelace).
            double twice = 0.0;
            for (int k = 0; k < 4; ++k) {
                const int n = (k + 1) % 4;
                twice += m.vertices(k, 0) * m.vertices(n, 2) - m.vertices(n, 0) * m.vertices(k, 2);
            }
            area += 0.5 * std::abs(twice);
            const Mesh closed = checks::closed_over_boundary(m);
            EXPECT_TRUE(checks::closed_and_consistent(closed)) << c.label << " " << name;
            EXPECT_GT(checks::enclosed_volume(closed), 0.0) << c.label << " " << name;
        }
        EXPECT_NEAR(area, c.area, 1e-9) << c.label;
    }
}

// The sail is a slab of its thickness: lowered 0.035 m in Y from its upper
// face, it encloses its planform area times 0.035 m, however far its upper
// faces are from planar. The preset; a span of 40 m, where the trailing edge
// drops 0.7 m more than the leading edge across a strip; the preset with its
// chord stepping from 2.4 m to 2.0 m at 0.34 of the semispan, where each
// strip closes its own end. The strips' open ends meet their neighbours', so
// their faces together close the sail.
TEST(HangGlider, SailEnclosesItsAreaTimesItsThickness) {
    constexpr double SAIL_THICKNESS = 0.035;
    struct Case {
        const char* label;
        double span;
        std::string planform;  // empty: the preset's
        double chord_sum;      // half the planform area per metre of semispan, by hand
    } cases[] = {
        {"preset", 9.6, "", (3.45 + 2.4) / 2 * 0.34 + (2.4 + 1.25) / 2 * 0.36 + (1.25 + 0.3) / 2 * 0.3},
        {"40 m span", 40.0, "", (3.45 + 2.4) / 2 * 0.34 + (2.4 + 1.25) / 2 * 0.36 + (1.25 + 0.3) / 2 * 0.3},
        {"stepped", 9.6, "[[0.0, 3.45, 0], [0.34, 2.4, 0], [0.34, 2.0, 0], [0.7, 1.25, 0], [1.0, 0.3, 0]]",
         (3.45 + 2.4) / 2 * 0.34 + (2.0 + 1.25) / 2 * 0.36 + (1.25 + 0.3) / 2 * 0.3},
    };
    for (const Case& c : cases) {
        AircraftSpec spec = hang_glider_airframe();
        spec.span_m = c.span;
        if (!c.planform.empty()) spec.planform_json = c.planform;
        double volume = 0.0;
        for (const auto& [name, part] : build_hang_glider(spec)) {
            if (name.rfind("sail_", 0) != 0) continue;
            volume += checks::enclosed_volume(part);
        }
        EXPECT_NEAR(volume, c.span * c.chord_sum * SAIL_THICKNESS, 1e-9 * c.span) << c.label;
    }
}

// ------------------------------------------------------------- seams

TEST(SeamLines, LieOnBothSurfaces) {
    const AircraftSpec spec = glider_airframe();
    const PartMeshMap parts = build_aircraft(spec);
    const auto lines = aircraft_solid_seam_lines(spec, &parts);
    const double offset = 13.4 * 2e-05;
    std::map<std::string, int> counts;
    std::string previous_kind;
    std::vector<std::string> order;
    for (const SeamLine& line : lines) {
        ++counts[line.kind];
        if (line.kind != previous_kind) order.push_back(line.kind);
        previous_kind = line.kind;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"wing_fuselage", "canopy_fuselage", "tail_boom_fuselage",
                                               "horizontal_vertical_tail", "horizontal_tail_boom",
                                               "vertical_tail_boom", "dihedral_break"}));
    EXPECT_EQ(counts["dihedral_break"], 2);
    for (const auto& [kind, count] : counts) EXPECT_GT(count, 0) << kind;

    struct Pair {
        const char* kind;
        std::vector<std::string> first, second;
    };
    const std::vector<Pair> pairs{
        {"wing_fuselage", {"wing_right", "wing_left"}, {"fuselage"}},
        {"canopy_fuselage", {"canopy"}, {"fuselage"}},
        {"tail_boom_fuselage", {"tail_boom"}, {"fuselage"}},
        {"horizontal_vertical_tail", {"tail_right", "tail_left"}, {"fin"}},
        {"horizontal_tail_boom", {"tail_right", "tail_left"}, {"tail_boom"}},
        {"vertical_tail_boom", {"fin"}, {"tail_boom"}},
    };
    auto nearest = [&](const Vector3d& p, const std::vector<std::string>& candidates) {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& name : candidates) best = std::min(best, distance_to_mesh(p, parts.at(name)));
        return best;
    };
    for (const Pair& pair : pairs) {
        int checked = 0;
        for (const SeamLine& line : lines) {
            if (line.kind != pair.kind || checked >= 12) continue;
            ++checked;
            ASSERT_EQ(line.points.rows(), 2);
            for (int k = 0; k < 2; ++k) {
                const Vector3d p = line.points.row(k).transpose();
                // Lifted off the second part by the line offset, and on the first part to within it.
                EXPECT_NEAR(nearest(p, pair.second), offset, 0.05 * offset) << pair.kind;
                EXPECT_LE(nearest(p, pair.first), offset + 1e-6) << pair.kind;
            }
        }
    }
    // The break rings are closed wing outlines at the break.
    for (const SeamLine& line : lines) {
        if (line.kind != "dihedral_break") continue;
        EXPECT_EQ(line.points.rows(), 49);
        EXPECT_EXACT(line.points.row(0), line.points.row(48));
    }
}

TEST(SeamLines, WhichRowsRun) {
    const AircraftSpec spec = glider_airframe();
    EXPECT_TRUE(aircraft_solid_seam_lines(hang_glider_airframe()).empty());
    for (const SeamLine& line : aircraft_solid_seam_lines(spec)) {
        EXPECT_TRUE(line.kind == "wing_fuselage" || line.kind == "dihedral_break") << line.kind;
    }
    PartMeshMap parts = build_aircraft(spec);
    parts.erase("fuselage");
    std::set<std::string> kinds;
    for (const SeamLine& line : aircraft_solid_seam_lines(spec, &parts)) kinds.insert(line.kind);
    EXPECT_EQ(kinds, (std::set<std::string>{"horizontal_vertical_tail", "horizontal_tail_boom", "vertical_tail_boom",
                                            "dihedral_break"}));
    AircraftSpec straight = spec;
    straight.dihedral_outer_deg = straight.dihedral_deg;
    for (double brk : {0.0, 1.0}) {
        AircraftSpec at = spec;
        at.dihedral_break = brk;
        for (const SeamLine& line : aircraft_solid_seam_lines(at, &parts)) EXPECT_NE(line.kind, "dihedral_break");
    }
    for (const SeamLine& line : aircraft_solid_seam_lines(straight, &parts)) EXPECT_NE(line.kind, "dihedral_break");
}

TEST(SeamLines, TriangleIntersections) {
    const double tol = 1e-8;
    const Triangle flat{Vector3d(-1, -1, 0), Vector3d(2, -1, 0), Vector3d(-1, 2, 0)};
    const Triangle upright{Vector3d(0, 0, -1), Vector3d(0.5, 0, 1), Vector3d(0, 0, 1)};
    auto hit = triangle_intersection_segment(upright, flat, tol);
    ASSERT_TRUE(hit.has_value());
    const double length = (hit->segment[0] - hit->segment[1]).norm();
    EXPECT_NEAR(length, 0.25, 1e-12);  // from (0, 0, 0) to (0.25, 0, 0)
    EXPECT_NEAR(std::fabs(hit->normal.z()), 1.0, 1e-15);
    for (const Vector3d& p : hit->segment) EXPECT_NEAR(p.z(), 0.0, 1e-15);

    // Coplanar or parallel triangles never give a segment, even overlapping.
    const Triangle shifted{Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)};
    EXPECT_FALSE(triangle_intersection_segment(shifted, flat, tol));
    const Triangle above{Vector3d(0, 0, 1e-3), Vector3d(1, 0, 1e-3), Vector3d(0, 1, 1e-3)};
    EXPECT_FALSE(triangle_intersection_segment(above, flat, tol));
    // Touching at one point gives nothing.
    const Triangle touching{Vector3d(0, 0, 0), Vector3d(0.5, 0, 1), Vector3d(0, 0.5, 1)};
    EXPECT_FALSE(triangle_intersection_segment(touching, flat, tol));
    // A degenerate triangle gives nothing.
    const Triangle line{Vector3d(0, 0, -1), Vector3d(0, 0, 0), Vector3d(0, 0, 1)};
    EXPECT_FALSE(triangle_intersection_segment(line, flat, tol));

    EXPECT_TRUE(point_in_triangle(Vector3d(0.2, 0.2, 0), shifted, tol));
    EXPECT_TRUE(point_in_triangle(Vector3d(0.5, 0.5, 0), shifted, tol));
    EXPECT_FALSE(point_in_triangle(Vector3d(0.6, 0.6, 0), shifted, tol));

    // Two parts: a plate pierced by a post. The plate is split into two
    // triangles crossed by the post's two faces; every segment is lifted off
    // the plate, away from its centre.
    Mesh plate;
    plate.vertices.resize(4, 3);
    plate.vertices << -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0;
    plate.quads = {{0, 1, 2, 3}};
    Mesh post;
    post.vertices.resize(4, 3);
    post.vertices << -0.5, 0.1, -1, 0.5, 0.1, -1, 0.5, 0.1, 1, -0.5, 0.1, 1;
    post.quads = {{0, 1, 2, 3}};
    auto segments = mesh_intersection_segments(post, plate, 1.0, Vector3d(0, 0, -5));
    ASSERT_FALSE(segments.empty());
    double total = 0.0;
    for (const Segment& s : segments) {
        total += (s[0] - s[1]).norm();
        EXPECT_NEAR(s[0].z(), 2e-05, 1e-15);
        EXPECT_NEAR(s[0].y(), 0.1, 1e-12);
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_TRUE(mesh_intersection_segments(Mesh{}, plate, 1.0).empty());
}
