// The wing: dihedral, the section provider with its airfoil blending, the
// surface loft and wing halves, its end caps, and the station ring and point
// queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_source.h"
#include "common/errors.h"
#include "support/mesh_checks.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft;
using Eigen::Vector3d;

namespace {

constexpr double kPi = std::numbers::pi;
double tand(double deg) { return std::tan(deg * kPi / 180.0); }

Vector3d vertex(const Mesh& m, int i) { return m.vertices.row(i).transpose(); }

// A section source whose every point is the airfoil id, so that the
// provider's choice and blend can be read off the result.
SectionSource id_source(std::vector<AirfoilRef>* seen = nullptr) {
    return [seen](const AirfoilRef& ref, double, int n_pts, double, double) {
        if (seen) seen->push_back(ref);
        return SectionLoop(SectionLoop::Constant(2 * n_pts, 2, ref.airfoil_id));
    };
}

AircraftSpec three_station_wing(double blend) {
    AircraftSpec spec;
    spec.span_m = 10.0;
    spec.airfoil_blend_m = blend;
    spec.set_planform_sections({{0.0, 1.2, 5}, {0.5, 1.0, 7}, {1.0, 0.6, 7}});
    return spec;
}

// Area of the upper surface (points 0 .. n_chord - 1 of every ring) seen
// from above, by the shoelace rule on (x, z) of each quad.
double upper_projected_area(const Mesh& m, int n_chord) {
    const int N = 2 * n_chord;
    double area = 0.0;
    for (const Quad& q : m.quads) {
        // The corner beside the first along its own ring: the second on a right
        // half, the last on a left half (its faces run the other way round).
        const int i = q[0] % N;
        const int i2 = (q[1] / N == q[0] / N ? q[1] : q[3]) % N;
        if (!(i < n_chord - 1 && i2 == i + 1) && !(i2 < n_chord - 1 && i == i2 + 1)) continue;
        double twice = 0.0;
        for (int k = 0; k < 4; ++k) {
            Vector3d a = vertex(m, q[k]), b = vertex(m, q[(k + 1) % 4]);
            twice += a.x() * b.z() - b.x() * a.z();
        }
        area += 0.5 * std::fabs(twice);
    }
    return area;
}

// How a loft's end caps lie: the right wing half open at its root, the left
// half with its root capped too (its faces reversed), and a fin (a vertical
// loft with both ends capped, turned outward as the fin is).
struct LoftKind {
    const char* name;
    double side;
    bool vertical;
};
constexpr LoftKind LOFT_KINDS[] = {{"right half", 1.0, false}, {"left half", -1.0, false}, {"fin", 1.0, true}};

// A tapered, swept, twisted loft of two stations on the given unit-chord
// section (any point count), root chord 1, tip chord 0.5.
Mesh capped_loft(const LoftKind& kind, const SectionLoop& unit_section) {
    LoftOptions options;
    options.side = kind.side;
    options.vertical = kind.vertical;
    options.cap_root = kind.side < 0.0 || kind.vertical;
    options.n_span = 2;
    options.n_chord = static_cast<int>(unit_section.rows() / 2);
    options.section_at = [unit_section](double, double chord, int, double, double) {
        return SectionLoop(unit_section * chord);
    };
    Mesh mesh = loft_surface(1.0, 1.0, 0.5, 5.0, 10.0, -3.0, 0.1, 0.0, Vector3d(0.1, 0.2, 0.3), options);
    if (kind.vertical) reverse_faces(mesh);
    return mesh;
}

// The area enclosed by a section loop, by the shoelace rule.
double loop_area(const SectionLoop& loop) {
    double twice = 0.0;
    for (Eigen::Index k = 0; k < loop.rows(); ++k) {
        const Eigen::Index k2 = (k + 1) % loop.rows();
        twice += loop(k, 0) * loop(k2, 1) - loop(k2, 0) * loop(k, 1);
    }
    return 0.5 * std::fabs(twice);
}

// Why the caps of such a loft fail to cover their end sections once, facing
// outward along the span: the tip cap is the first ring's worth of
// triangles, the root cap (where there is one) the next. Empty when they do.
std::string cap_fault(const LoftKind& kind, const SectionLoop& unit_section) {
    const Mesh mesh = capped_loft(kind, unit_section);
    const size_t ring = static_cast<size_t>(unit_section.rows());
    const bool root_capped = kind.side < 0.0 || kind.vertical;
    if (mesh.tris.size() != (root_capped ? 2 : 1) * ring) return "triangle count " + std::to_string(mesh.tris.size());
    const Vector3d span = kind.vertical ? Vector3d::UnitY() : Vector3d(kind.side, 0.0, 0.0);
    const double section = loop_area(unit_section);
    for (int cap = 0; cap < (root_capped ? 2 : 1); ++cap) {
        const Vector3d outward = cap == 0 ? span : Vector3d(-span);
        const double chord = cap == 0 ? 0.5 : 1.0;
        double covered = 0.0, net = 0.0;
        int reversed = 0;
        for (size_t k = cap * ring; k < (cap + 1) * ring; ++k) {
            const Tri& t = mesh.tris[k];
            const Vector3d a = vertex(mesh, t[0]);
            const Vector3d n = 0.5 * (vertex(mesh, t[1]) - a).cross(vertex(mesh, t[2]) - a);
            // The end sections are plane and across the span, so a triangle
            // faces along it or against it.
            const double along = n.dot(outward);
            if (along < 0.0) ++reversed;
            covered += n.norm();
            net += along;
        }
        const char* which = cap == 0 ? "tip" : "root";
        if (reversed > 0) return std::string(which) + ": " + std::to_string(reversed) + " triangles face inward";
        const double expected = section * chord * chord;
        if (!(std::fabs(covered - net) <= 1e-9 * expected && std::fabs(net - expected) <= 1e-9 * expected)) {
            return std::string(which) + ": covers " + std::to_string(covered / expected) + " of the section, net " +
                   std::to_string(net / expected);
        }
    }
    const Mesh closed = root_capped ? mesh : halvane::testing::closed_over_boundary(mesh);
    if (!halvane::testing::closed_and_consistent(closed)) return "not closed";
    if (!(halvane::testing::enclosed_volume(closed) > 0.0)) return "faces inward";
    return {};
}

}  // namespace

TEST(Dihedral, OneAndTwoStages) {
    EXPECT_NEAR(dihedral_rise(2.0, 5.0, 4.0), 2.0 * tand(4.0), 1e-15);
    EXPECT_NEAR(dihedral_rise(2.0, 5.0, 4.0), 0.139854, 1e-6);
    EXPECT_NEAR(dihedral_rise(2.0, 5.0, 4.0, 10.0, 0.55), 2.0 * tand(4.0), 1e-15);
    EXPECT_NEAR(dihedral_rise(4.0, 5.0, 4.0, 10.0, 0.55), 0.412707, 1e-6);
    EXPECT_EXACT(dihedral_rise(4.0, 5.0, 4.0, 10.0, 1.0), dihedral_rise(4.0, 5.0, 4.0));
    EXPECT_NEAR(dihedral_rise(4.0, 5.0, 4.0, 10.0, 0.0), 4.0 * tand(10.0), 1e-15);
}

TEST(WingSections, BlendJustOutboardOfABreak) {
    AircraftSpec spec = three_station_wing(0.1);
    auto section = wing_section_at(spec, id_source());
    auto value = [&](double s) { return section(s, 1.0, 4, 0.12, 0.02)(0, 0); };
    EXPECT_EXACT(value(0.2), 5.0);
    EXPECT_EXACT(value(0.5), 5.0);  // on the break: the inner panel
    EXPECT_NEAR(value(0.51), 6.0, 1e-12);
    EXPECT_NEAR(value(0.505), 5.5, 1e-12);
    EXPECT_EXACT(value(0.52), 7.0);
    EXPECT_EXACT(value(0.9), 7.0);
    ASSERT_EQ(blend_edges(spec).size(), 1u);
    EXPECT_NEAR(blend_edges(spec)[0], 0.52, 1e-15);

    spec.airfoil_blend_m = 0.0;
    auto abrupt = wing_section_at(spec, id_source());
    EXPECT_EXACT(abrupt(0.5, 1.0, 4, 0.12, 0.02)(0, 0), 5.0);
    EXPECT_EXACT(abrupt(0.5000001, 1.0, 4, 0.12, 0.02)(0, 0), 7.0);
    EXPECT_TRUE(blend_edges(spec).empty());
    spec.airfoil_blend_m = -1.0;
    EXPECT_TRUE(blend_edges(spec).empty());
}

TEST(WingSections, BandsPanelsAndTheWingAirfoil) {
    // A band wider than its panel fills it; its edge is the next station.
    AircraftSpec wide;
    wide.span_m = 10.0;
    wide.airfoil_blend_m = 2.0;
    wide.set_planform_sections({{0.0, 1.0, 5}, {0.8, 1.0, 7}, {1.0, 0.5, 3}});
    ASSERT_EQ(blend_edges(wide).size(), 1u);
    EXPECT_NEAR(blend_edges(wide)[0], 1.0, 1e-15);
    auto section = wing_section_at(wide, id_source());
    EXPECT_NEAR(section(0.9, 1.0, 3, 0.1, 0.0)(0, 0), 6.0, 1e-12);

    // Neighbours with the same airfoil are not blended, but the edge is listed.
    AircraftSpec same = three_station_wing(0.1);
    same.set_planform_sections({{0.0, 1.2, 7}, {0.5, 1.0, 7}, {1.0, 0.6, 7}});
    EXPECT_EXACT(wing_section_at(same, id_source())(0.51, 1.0, 3, 0.1, 0.0)(0, 0), 7.0);
    EXPECT_EQ(blend_edges(same).size(), 1u);

    // Station id 0 takes the wing's airfoil and its scale flag.
    AircraftSpec plain;
    plain.wing_airfoil_id = 12;
    plain.airfoil_scale = true;
    std::vector<AirfoilRef> seen;
    wing_section_at(plain, id_source(&seen))(0.3, 1.0, 3, 0.1, 0.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].airfoil_id, 12);
    EXPECT_TRUE(seen[0].airfoil_scale);
    EXPECT_EQ(tail_airfoil(plain).airfoil_id, 0);
    EXPECT_EQ(wing_airfoil(plain).airfoil_id, 12);

    // Without a catalogue every id falls back to the built-in section.
    auto builtin = wing_section_at(three_station_wing(0.1));
    EXPECT_TRUE(builtin(0.51, 1.0, 16, 0.12, 0.02).isApprox(geometry::airfoil_section(1.0, 16, 0.12, 0.02)));
}

TEST(WingLoft, DefaultWingHalf) {
    AircraftSpec spec;
    Mesh right = build_wing(spec, 1.0);
    ASSERT_EQ(right.vertices.rows(), 609);
    EXPECT_EQ(right.quads.size(), 576u);
    EXPECT_EQ(right.tris.size(), 32u);
    // The tip cap's centre is the mean of the middle chord stations' points
    // (7 and 8 on the upper surface, 23 and 24 below them) of the tip ring.
    const Vector3d middle = (vertex(right, 18 * 32 + 7) + vertex(right, 18 * 32 + 8) + vertex(right, 18 * 32 + 23) +
                             vertex(right, 18 * 32 + 24)) / 4.0;
    EXPECT_TRUE(vertex(right, 608).isApprox(middle));
    // The root ring's quarter chord is the wing origin.
    const Vector3d origin = wing_origin(spec);
    EXPECT_NEAR(vertex(right, 0).x(), origin.x(), 1e-15);
    EXPECT_NEAR(vertex(right, 0).z(), origin.z() - 0.25 * spec.root_chord_m, 1e-12);
    // Seen from the tip, the loft's faces point out of the wing once the root is closed.
    Mesh closed = halvane::testing::closed_over_boundary(right);
    EXPECT_TRUE(halvane::testing::closed_and_consistent(closed));
    EXPECT_GT(halvane::testing::enclosed_volume(closed), 0.0);

    Mesh left = build_wing(spec, -1.0);
    ASSERT_EQ(left.vertices.rows(), right.vertices.rows());
    for (Eigen::Index i = 0; i < left.vertices.rows(); ++i) {
        EXPECT_NEAR(left.vertices(i, 0), 2.0 * origin.x() - right.vertices(i, 0), 1e-12);
        EXPECT_EXACT(left.vertices(i, 1), right.vertices(i, 1));
        EXPECT_EXACT(left.vertices(i, 2), right.vertices(i, 2));
    }
    // Reversed from the same first corner, so that a twisted (not planar)
    // quadrilateral is split along the mirror image of the right half's
    // diagonal and the left half is the right one's mirror image as a surface.
    for (size_t k = 0; k < left.quads.size(); ++k) {
        const Quad& q = right.quads[k];
        EXPECT_EQ(left.quads[k], (Quad{q[0], q[3], q[2], q[1]}));
    }
    EXPECT_EQ(left.tris[3], (Tri{right.tris[3][1], right.tris[3][0], right.tris[3][2]}));
    ASSERT_NE(spec.twist_deg, 0.0);
    const double right_volume = halvane::testing::enclosed_volume(closed);
    EXPECT_NEAR(halvane::testing::enclosed_volume(halvane::testing::closed_over_boundary(left)), right_volume,
                1e-12 * right_volume);
}

TEST(WingLoft, StationsAndTwist) {
    // n_span 2 with nothing to insert: two rings.
    LoftOptions two;
    two.n_span = 2;
    Mesh m = loft_surface(1.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.1, 0.0, Vector3d::Zero(), two);
    EXPECT_EQ(m.vertices.rows(), 65);
    EXPECT_EQ(m.quads.size(), 32u);
    EXPECT_EQ(m.tris.size(), 32u);

    // A break on an even station adds no ring; one a hair away adds one.
    LoftOptions breaks;
    breaks.n_span = 5;
    breaks.chord_breaks = {0.5};
    EXPECT_EQ(loft_surface(1.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.1, 0.0, Vector3d::Zero(), breaks).quads.size(), 4u * 32);
    breaks.chord_breaks = {0.5 + 1e-12};
    EXPECT_EQ(loft_surface(1.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.1, 0.0, Vector3d::Zero(), breaks).quads.size(), 5u * 32);
    // The dihedral break only counts with an outer angle.
    breaks.chord_breaks = {};
    breaks.dihedral_break = 0.3;
    EXPECT_EQ(loft_surface(1.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.1, 0.0, Vector3d::Zero(), breaks).quads.size(), 4u * 32);
    breaks.dihedral_outer_deg = 5.0;
    EXPECT_EQ(loft_surface(1.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.1, 0.0, Vector3d::Zero(), breaks).quads.size(), 5u * 32);

    // Cosine stations (1 − cos(πk/8))/2: a required station that falls
    // within a third of its neighbour's spacing replaces it; from a start
    // ratio the root strip is one and the rest are cosine-spaced.
    struct Case {
        std::vector<double> breaks;
        double start;
        std::vector<double> stations;
    };
    auto cosine = [](int k, int n) { return 0.5 * (1.0 - std::cos(kPi * k / n)); };
    for (const Case& c : {Case{{}, 0.0, {0, cosine(1, 8), cosine(2, 8), cosine(3, 8), 0.5, cosine(5, 8), cosine(6, 8),
                                          cosine(7, 8), 1}},
                          Case{{0.3}, 0.0, {0, cosine(1, 8), cosine(2, 8), 0.3, 0.5, cosine(5, 8), cosine(6, 8),
                                            cosine(7, 8), 1}},
                          Case{{}, 0.2, {0, 0.2, 0.2 + 0.8 * cosine(1, 7), 0.2 + 0.8 * cosine(2, 7), 0.2 + 0.8 * cosine(3, 7),
                                         0.2 + 0.8 * cosine(4, 7), 0.2 + 0.8 * cosine(5, 7), 0.2 + 0.8 * cosine(6, 7), 1}}}) {
        LoftOptions spaced;
        spaced.n_span = 9;
        spaced.cosine_span = true;
        spaced.cosine_start = c.start;
        spaced.chord_breaks = c.breaks;
        const Mesh mesh = loft_surface(2.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.1, 0.0, Vector3d::Zero(), spaced);
        ASSERT_EQ(mesh.quads.size(), (c.stations.size() - 1) * 32);
        for (size_t k = 0; k < c.stations.size(); ++k) {
            EXPECT_NEAR(vertex(mesh, static_cast<int>(k) * 32).x(), 2.0 * c.stations[k], 1e-12) << k;
        }
    }

    // The tip is turned nose down by the twist about its quarter chord.
    LoftOptions plain;
    plain.n_span = 3;
    plain.n_chord = 8;
    Mesh twisted = loft_surface(2.0, 1.0, 1.0, 0.0, 0.0, -4.0, 0.1, 0.0, Vector3d::Zero(), plain);
    const Vector3d le = vertex(twisted, 2 * 16);
    const Vector3d te = vertex(twisted, 2 * 16 + 7);
    EXPECT_NEAR(le.y(), -(-0.25) * std::sin(-4.0 * kPi / 180.0), 1e-12);
    EXPECT_LT(le.y(), 0.0);
    EXPECT_GT(te.y(), 0.0);

    // Standing on end: span up, thickness across, no dihedral or mirroring.
    LoftOptions fin;
    fin.vertical = true;
    fin.side = -1.0;
    fin.n_span = 3;
    fin.n_chord = 4;
    Mesh up = loft_surface(1.5, 1.0, 0.5, 30.0, 10.0, 0.0, 0.1, 0.0, Vector3d(0.1, 0.2, 0.3), fin);
    EXPECT_NEAR(vertex(up, 2 * 8).y(), 0.2 + 1.5, 1e-15);
    EXPECT_NEAR(vertex(up, 2 * 8).x(), 0.1, 1e-15);
    EXPECT_EQ(up.quads[0], (Quad{0, 1, 9, 8}));
}

// A loft that cannot be made is refused rather than drawn torn: sections
// whose point counts differ from station to station, and a resolution below
// three chordwise points or two spanwise sections.
TEST(WingLoft, ALoftThatCannotBeMadeIsRefused) {
    LoftOptions varying;
    varying.n_span = 3;
    varying.section_at = [](double s, double chord, int n_pts, double thickness, double camber) {
        return geometry::airfoil_section(chord, s < 0.5 ? n_pts : n_pts + 2, thickness, camber);
    };
    EXPECT_THROW(loft_surface(1.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.1, 0.0, Vector3d::Zero(), varying), InvalidValue);

    const AircraftSpec spec;
    for (const auto& [n_chord, n_span] : {std::pair{2, 18}, std::pair{16, 1}, std::pair{0, 0}}) {
        LoftResolution coarse;
        coarse.n_chord = n_chord;
        coarse.n_span = n_span;
        EXPECT_THROW(build_wing(spec, 1.0, coarse), InvalidValue) << n_chord << " x " << n_span;
    }
    LoftResolution least;
    least.n_chord = 3;
    least.n_span = 2;
    EXPECT_GT(build_wing(spec, 1.0, least).vertices.rows(), 0);
}

TEST(WingLoft, UntwistedUpperSurfaceCoversHalfTheWingArea) {
    AircraftSpec spec = glider_airframe();
    spec.twist_deg = 0.0;
    spec.set_planform_sections({{0.0, 1.4}, {0.3, 1.25, 3}, {0.75, 0.9}, {1.0, 0.45}});
    for (double side : {1.0, -1.0}) {
        Mesh half = build_wing(spec, side);
        EXPECT_NEAR(upper_projected_area(half, 16), spec.wing_area() / 2.0, 1e-10 * spec.wing_area());
    }
    AircraftSpec hpa = human_powered_airframe();
    hpa.twist_deg = 0.0;
    EXPECT_NEAR(upper_projected_area(build_wing(hpa), 16), hpa.wing_area() / 2.0, 1e-10 * hpa.wing_area());
    // With washout the projection is smaller.
    EXPECT_LT(upper_projected_area(build_wing(human_powered_airframe()), 16), hpa.wing_area() / 2.0);
}

TEST(WingLoft, ChordStepKeepsBothChordsAtItsStation) {
    // A repeated break point steps the chord; the loft keeps the inboard
    // chord up to the station and the outboard one from it, so the wing's
    // projection is the planform's trapezoids, as the area formula has it,
    // with or without airfoil blending, and no strip is a sliver.
    AircraftSpec spec = glider_airframe();
    spec.twist_deg = 0.0;
    spec.span_m = 10.0;
    spec.planform_json = "[[0, 1.0], [0.5, 0.8], [0.5, 0.6], [1, 0.4]]";
    const double closed_form = 10.0 * 0.5 * ((1.0 + 0.8) / 2.0 + (0.6 + 0.4) / 2.0);
    ASSERT_NEAR(spec.wing_area(), closed_form, 1e-12);
    for (double blend : {0.0, 0.1}) {
        spec.airfoil_blend_m = blend;
        for (double side : {1.0, -1.0}) {
            SCOPED_TRACE(::testing::Message() << "blend " << blend << " side " << side);
            const Mesh half = build_wing(spec, side);
            EXPECT_NEAR(upper_projected_area(half, 16), closed_form / 2.0, 1e-10 * closed_form);
            const Mesh closed = halvane::testing::closed_over_boundary(half);
            EXPECT_TRUE(halvane::testing::closed_and_consistent(closed));
            EXPECT_GT(halvane::testing::enclosed_volume(closed), 0.0);
            // Rings of 32 points, then the tip centre.
            const double step_x = wing_origin(spec).x() + side * 2.5;
            std::vector<double> step_chords;
            double previous_x = std::nan("");
            for (int r = 0; r * 32 < half.vertices.rows() - 1; ++r) {
                const double x = half.vertices(r * 32, 0);
                const double gap = std::fabs(x - previous_x);
                EXPECT_TRUE(gap == 0.0 || !(gap < 1e-3)) << "ring " << r << " only " << gap << " m from the last";
                previous_x = x;
                if (std::fabs(x - step_x) > 1e-12) continue;
                const auto z = half.vertices.middleRows(r * 32, 32).col(2);
                step_chords.push_back(z.maxCoeff() - z.minCoeff());
            }
            ASSERT_EQ(step_chords.size(), 2u);
            EXPECT_NEAR(step_chords[0], 0.8, 1e-12);
            EXPECT_NEAR(step_chords[1], 0.6, 1e-12);
        }
    }
}

// Every end cap faces outward along the span and covers its section once.
// A fan from the mean of the section's points folds over wherever that point
// does not see the whole outline: on the built-in section 6 % thick with 4 %
// camber, and on thinner and more cambered ones, it turned triangles inward
// and reached outside the outline. An odd ring is closed by the fan, which
// is sound on a section the mean sees whole.
TEST(WingCaps, ThinCamberedSectionsAreCoveredOnce) {
    struct Case {
        double thickness, camber;
        int points;  // per surface
    };
    const Case cases[] = {{0.16, 0.05, 16}, {0.06, 0.04, 16}, {0.01, 0.1, 16}, {0.02, -0.3, 16},
                          {0.06, 0.04, 3},  {0.06, 0.04, 32}, {0.12, 0.0, 2}};
    for (const Case& c : cases) {
        const SectionLoop section = geometry::airfoil_section(1.0, c.points, c.thickness, c.camber);
        for (const LoftKind& kind : LOFT_KINDS) {
            EXPECT_EQ(cap_fault(kind, section), "") << kind.name << ", " << c.thickness << " thick, " << c.camber
                                                    << " camber, " << c.points << " points";
        }
    }
    SectionLoop odd(5, 2);
    odd << 0.0, 0.0, 0.5, 0.06, 1.0, 0.0, 0.6, -0.03, 0.2, -0.04;
    for (const LoftKind& kind : LOFT_KINDS) EXPECT_EQ(cap_fault(kind, odd), "") << kind.name << ", odd ring";
}

// The same on every file of the catalogue, as read and scaled to the default
// wing's thickness and camber, at the display's 16 points per surface and
// the panel tabs' 32: the fan folded on 1,012 of the 2,174 files at 16
// points (on S1223 22 % of its area faced inward).
TEST(WingCaps, EveryCatalogueSectionIsCoveredOnce) {
    HALVANE_NEED_AIRFOIL_DATA("s1223.dat");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(halvane::testing::airfoil_data_dir())) {
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    const AircraftSpec spec;
    std::vector<std::string> faults;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        const Eigen::MatrixX2d points =
            airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(file), name).points;
        for (const int n_pts : {16, 32}) {
            for (const bool scaled : {false, true}) {
                const SectionLoop section =
                    scaled ? airfoil_source::section_from_points(points, 1.0, n_pts, spec.thickness, spec.camber)
                           : airfoil_source::section_from_points(points, 1.0, n_pts);
                for (const LoftKind& kind : LOFT_KINDS) {
                    const std::string fault = cap_fault(kind, section);
                    if (!fault.empty()) {
                        faults.push_back(name + " (" + kind.name + ", " + std::to_string(n_pts) + " points" +
                                         (scaled ? ", scaled" : "") + "): " + fault);
                    }
                }
            }
        }
    }
    EXPECT_GT(files.size(), 2000u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " lofts, the first " << faults.front();
}

TEST(WingStations, PointsAndNormals) {
    AircraftSpec spec;
    spec.sweep_deg = 0.0;
    spec.twist_deg = 0.0;
    const Vector3d o = wing_origin(spec);
    const double h = spec.span_m / 2.0;
    for (double s : {0.0, 0.3, 0.8}) {
        const double d = h * s;
        const double rise = dihedral_rise(d, h, 4.0, 10.0, 0.55);
        StationPoint right = wing_station_point(spec, s, 1.0, 0.25);
        EXPECT_TRUE(right.point.isApprox(Vector3d(o.x() + d, o.y() + rise, o.z()), 1e-14));
        StationPoint aft = wing_station_point(spec, s, 1.0, 0.75);
        EXPECT_NEAR(aft.point.z() - right.point.z(), 0.5 * spec.chord_at(s), 1e-12);
        StationPoint left = wing_station_point(spec, s, -1.0, 0.25);
        EXPECT_NEAR(left.point.x() - o.x(), -(right.point.x() - o.x()), 1e-12);
        EXPECT_EXACT(left.point.y(), right.point.y());
        EXPECT_EXACT(left.normal.x(), -right.normal.x());
        EXPECT_NEAR(right.normal.norm(), 1.0, 1e-15);
    }
    EXPECT_TRUE(wing_station_point(spec, -0.3).point.isApprox(o));
    EXPECT_EXACT(wing_station_point(spec, 1.7).point, wing_station_point(spec, 1.0).point);
    const double g4 = 4.0 * kPi / 180.0, g10 = 10.0 * kPi / 180.0;
    EXPECT_TRUE(wing_station_point(spec, 0.55).normal.isApprox(Vector3d(-std::sin(g4), std::cos(g4), 0.0)));
    EXPECT_TRUE(wing_station_point(spec, 0.56).normal.isApprox(Vector3d(-std::sin(g10), std::cos(g10), 0.0)));
    spec.dihedral_break = 1.0;
    EXPECT_TRUE(wing_station_point(spec, 0.9, -1.0).normal.isApprox(Vector3d(std::sin(g4), std::cos(g4), 0.0)));
}

TEST(WingStations, SectionRings) {
    AircraftSpec spec;
    auto ring = wing_section_ring(spec, 0.55);
    ASSERT_EQ(ring.rows(), 49);
    EXPECT_EXACT(ring.row(0), ring.row(48));
    EXPECT_TRUE(ring.row(47).isApprox(ring.row(0)));  // the outline ends at the leading edge too
    // The break ring lies in the plane of the wing mesh's section there.
    Mesh wing = build_wing(spec);
    bool found = false;
    for (Eigen::Index i = 0; i < wing.vertices.rows(); ++i) found |= std::fabs(wing.vertices(i, 0) - ring(0, 0)) < 1e-12;
    EXPECT_TRUE(found);
    EXPECT_TRUE((ring.col(0).array() == ring(0, 0)).all());
    // Side 0 is the right ring, -0.5 the left one.
    EXPECT_EXACT(wing_section_ring(spec, 0.55, 0.0), ring);
    EXPECT_NEAR(wing_section_ring(spec, 0.55, -0.5)(0, 0), 2 * wing_origin(spec).x() - ring(0, 0), 1e-12);

    // An offset lifts every point that far off the outline's mean.
    auto lifted = wing_section_ring(spec, 0.55, 1.0, 24, 0.001);
    Eigen::RowVector3d mean = ring.topRows(48).colwise().mean();
    for (Eigen::Index k = 0; k < 48; ++k) {
        EXPECT_NEAR((lifted.row(k) - mean).norm(), (ring.row(k) - mean).norm() + 0.001, 1e-12);
    }
    EXPECT_EXACT(wing_section_ring(spec, 0.55, 1.0, 24, -0.001), ring);

    // Washout turns the tip nose down about its quarter chord.
    spec.twist_deg = -4.0;
    auto twisted = wing_section_ring(spec, 1.0);
    spec.twist_deg = 0.0;
    auto flat = wing_section_ring(spec, 1.0);
    EXPECT_LT(twisted(0, 1), flat(0, 1));    // leading edge lower
    EXPECT_GT(twisted(23, 1), flat(23, 1));  // trailing edge higher
}
