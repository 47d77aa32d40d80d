// The propeller meshes: sizes and names of the part mesh map, closed parts
// with outward faces, blade placement, and the bodies of revolution.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include <Eigen/Geometry>

#include "common/errors.h"
#include "common/number_text.h"
#include "geometry3d/part_geometry.h"
#include "propeller/geometry.h"
#include "support/mesh_checks.h"

using namespace halvane;
using namespace halvane::geometry;
using Eigen::Vector3d;
using Eigen::VectorXd;

namespace {

using halvane::testing::closed_and_consistent;
using halvane::testing::directed_edges;

constexpr double kPi = std::numbers::pi;

Vector3d vertex(const Mesh& m, int i) { return m.vertices.row(i).transpose(); }

// Triangles of a mesh in its index order, quads split along (a, c).
std::vector<Tri> triangles(const Mesh& m) {
    std::vector<Tri> out = m.tris;
    for (const Quad& q : m.quads) {
        out.push_back({q[0], q[1], q[2]});
        out.push_back({q[0], q[2], q[3]});
    }
    return out;
}

// Volume enclosed by the faces (divergence theorem): positive when a closed
// surface faces outward.
double signed_volume(const Mesh& m) {
    double v = 0.0;
    for (const Tri& t : triangles(m)) v += vertex(m, t[0]).dot(vertex(m, t[1]).cross(vertex(m, t[2]))) / 6.0;
    return v;
}

Vector3d face_normal(const Mesh& m, const Tri& t) {
    return (vertex(m, t[1]) - vertex(m, t[0])).cross(vertex(m, t[2]) - vertex(m, t[0]));
}

// Joins two meshes into one, merging vertices of b that coincide exactly
// with vertices of a.
Mesh weld(const Mesh& a, const Mesh& b) {
    std::vector<int> map(static_cast<size_t>(b.vertices.rows()));
    std::vector<Vector3d> extra;
    int next = static_cast<int>(a.vertices.rows());
    for (int i = 0; i < b.vertices.rows(); ++i) {
        int found = -1;
        for (int j = 0; j < a.vertices.rows() && found < 0; ++j) {
            if (a.vertices.row(j) == b.vertices.row(i)) found = j;
        }
        if (found < 0) {
            found = next++;
            extra.push_back(vertex(b, i));
        }
        map[static_cast<size_t>(i)] = found;
    }
    Mesh out;
    out.vertices.resize(next, 3);
    out.vertices.topRows(a.vertices.rows()) = a.vertices;
    for (size_t k = 0; k < extra.size(); ++k) out.vertices.row(a.vertices.rows() + static_cast<int>(k)) = extra[k];
    out.quads = a.quads;
    out.tris = a.tris;
    for (Quad q : b.quads) {
        for (int& i : q) i = map[static_cast<size_t>(i)];
        out.quads.push_back(q);
    }
    for (Tri t : b.tris) {
        for (int& i : t) i = map[static_cast<size_t>(i)];
        out.tris.push_back(t);
    }
    return out;
}

// Volume of a stack of frustums whose sections are regular n-gons of the
// given circumradii (similar, aligned polygons).
double polygon_frustum_volume(const VectorXd& xs, const VectorXd& radii, int n) {
    double k = 0.5 * n * std::sin(2.0 * kPi / n);
    double v = 0.0;
    for (int i = 0; i + 1 < xs.size(); ++i) {
        double a1 = k * radii[i] * radii[i], a2 = k * radii[i + 1] * radii[i + 1];
        v += (xs[i + 1] - xs[i]) / 3.0 * (a1 + a2 + std::sqrt(a1 * a2));
    }
    return v;
}

}  // namespace

TEST(BuildPropeller, DefaultPartsSizesAndColours) {
    PartMeshMap parts = build_propeller();
    ASSERT_EQ(parts.keys(), (std::vector<std::string>{"blade_1", "blade_2", "spinner", "backplate"}));
    struct Size {
        const char* name;
        long verts;
        size_t quads, tris;
        Rgb color;
    };
    for (const Size& s : {Size{"blade_1", 1226, 1188, 72, BLADE_COLOR}, Size{"blade_2", 1226, 1188, 72, BLADE_COLOR},
                          Size{"spinner", 505, 476, 28, SPINNER_COLOR},
                          Size{"backplate", 141, 112, 28, BACKPLATE_COLOR}}) {
        const PartMesh& part = parts.at(s.name);
        EXPECT_EQ(part.vertices.rows(), s.verts) << s.name;
        EXPECT_EQ(part.quads.size(), s.quads) << s.name;
        EXPECT_EQ(part.tris.size(), s.tris) << s.name;
        EXPECT_EXACT(part.color, s.color) << s.name;
        for (const Quad& q : part.quads)
            for (int i : q) ASSERT_TRUE(i >= 0 && i < part.vertices.rows()) << s.name;
        for (const Tri& t : part.tris)
            for (int i : t) ASSERT_TRUE(i >= 0 && i < part.vertices.rows()) << s.name;
    }
    EXPECT_EQ(parts.at("blade_1").quads, parts.at("blade_2").quads);
    EXPECT_EQ(parts.at("blade_1").tris, parts.at("blade_2").tris);
}

TEST(BuildPropeller, BladeIsClosedAndFacesOutward) {
    PropellerSpec spec;
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 1) seed_blade_table(spec);
        if (variant == 2) {
            spec.rake_deg = -8.0;
            spec.skew_deg = 35.0;
            spec.pitch_offset_deg = 10.0;
        }
        Mesh blade = build_blade(spec, 12, 10);
        EXPECT_TRUE(closed_and_consistent(blade)) << variant;
        double volume = signed_volume(blade);
        EXPECT_GT(volume, 0.0) << variant;
        // About chord * thickness * 0.69 (section area factor) over the span.
        EXPECT_GT(volume, 1e-7) << variant;
        EXPECT_LT(volume, 1e-5) << variant;
    }
    // The caps face along the span: the tip cap away from the hub (+Y), the
    // root cap towards it (-Y).
    PropellerSpec straight;
    straight.skew_deg = 0.0;
    Mesh blade = build_blade(straight, 5, 6);
    Vector3d tip(0, 0, 0), root(0, 0, 0);
    for (size_t k = 0; k < 12; ++k) tip += face_normal(blade, blade.tris[k]);
    for (size_t k = 12; k < 24; ++k) root += face_normal(blade, blade.tris[k]);
    EXPECT_GT(tip.normalized().y(), 0.99);
    EXPECT_LT(root.normalized().y(), -0.99);
}

TEST(BuildBlade, CapsOfThinCamberedSectionsDoNotFold) {
    // Every cap triangle faces along the span, and together they cover the
    // end section once: a fan from the mean of a thin cambered section's
    // points turned some inward and reached outside the outline.
    struct Case {
        double thickness, camber;
    };
    for (const Case c : {Case{0.16, 0.05}, Case{0.06, 0.04}, Case{0.01, 0.1}, Case{0.02, -0.3}}) {
        PropellerSpec spec;
        spec.skew_deg = 0.0;
        spec.thickness_root = spec.thickness_tip = c.thickness;
        spec.camber_root = spec.camber_tip = c.camber;
        const Mesh blade = build_blade(spec, 4, 18);
        ASSERT_EQ(blade.tris.size(), 72u);
        EXPECT_TRUE(closed_and_consistent(blade));
        for (size_t cap = 0; cap < 2; ++cap) {
            const double along = cap == 0 ? 1.0 : -1.0;  // the tip cap, then the root cap
            double covered = 0.0, net = 0.0;
            for (size_t k = 36 * cap; k < 36 * (cap + 1); ++k) {
                const Vector3d n = face_normal(blade, blade.tris[k]) / 2.0;
                EXPECT_GE(along * n.y(), 0.0) << c.thickness << " " << c.camber << " triangle " << k;
                covered += n.norm();
                net += along * n.y();
            }
            EXPECT_NEAR(covered, net, 1e-9 * net) << c.thickness << " " << c.camber << " cap " << cap;
        }
    }
}

TEST(BuildRevolution, ClosedBodyFacesOutwardWithTheRightVolume) {
    VectorXd xs(4), radii(4);
    xs << -0.02, 0.0, 0.01, 0.03;
    radii << 0.004, 0.01, 0.012, 0.006;
    for (int n_seg : {3, 8, 28}) {
        Mesh body = build_revolution(xs, radii, n_seg);
        EXPECT_TRUE(closed_and_consistent(body)) << n_seg;
        EXPECT_NEAR(signed_volume(body), polygon_frustum_volume(xs, radii, n_seg), 1e-15) << n_seg;
        // Front cap towards -X, back cap towards +X.
        EXPECT_LT(face_normal(body, body.tris.front()).x(), 0.0);
        EXPECT_GT(face_normal(body, body.tris.back()).x(), 0.0);
        EXPECT_EQ(body.tris.size(), static_cast<size_t>(2 * n_seg));
    }
    Mesh open = build_revolution(xs, radii, 8, false, false);
    EXPECT_EQ(open.vertices.rows(), 32);
    EXPECT_TRUE(open.tris.empty());
    EXPECT_THROW(build_revolution(xs, VectorXd(2), 8), InvalidValue);
}

TEST(BuildPropeller, SpinnerAndBackplateCloseTheHubFacingOutward) {
    PropellerSpec spec;
    Mesh spinner = build_spinner(spec);
    Mesh backplate = build_backplate(spec);
    // The spinner's last ring is the back plate's first, point for point.
    EXPECT_EXACT(spinner.vertices.middleRows(17 * 28, 28), backplate.vertices.topRows(28));
    Mesh hub = weld(spinner, backplate);
    EXPECT_EQ(hub.vertices.rows(), 505 + 141 - 28);
    EXPECT_TRUE(closed_and_consistent(hub));
    // Each part on its own: consistent, open only at the shared ring.
    for (const Mesh* part : {&spinner, &backplate}) {
        for (const auto& [edge, count] : directed_edges(*part)) EXPECT_EQ(count, 1);
    }
    double volume = signed_volume(hub);
    VectorXd xs(5), radii(5);
    xs << 0.0, 0.0066, 0.012, 0.0126, 0.0228;
    radii << 0.015, 0.0147, 0.012, 0.0063, 0.0057;
    double plate = polygon_frustum_volume(xs, radii, 28);
    // The dome lies between a cone and the cylinder on the same base.
    double base = 0.5 * 28 * std::sin(2 * kPi / 28) * 0.015 * 0.015;
    EXPECT_GT(volume - plate, base * 0.048 / 3.0);
    EXPECT_LT(volume - plate, base * 0.048);
}

TEST(BuildPropeller, SpinnerAndBackplateShapes) {
    PropellerSpec spec;
    Mesh spinner = build_spinner(spec);
    EXPECT_NEAR(spinner.vertices(0, 0), -0.048, 1e-15);
    EXPECT_NEAR(spinner.vertices.row(0).tail<2>().norm(), 0.0001, 1e-15);
    EXPECT_EXACT(spinner.vertices(17 * 28, 0), 0.0);
    EXPECT_NEAR(spinner.vertices.row(17 * 28).tail<2>().norm(), 0.015, 1e-15);
    // Ring k: Rh (1 - (x/L)^2)^0.425.
    double x5 = spinner.vertices(5 * 28, 0);
    EXPECT_NEAR(spinner.vertices.row(5 * 28).tail<2>().norm(),
                0.015 * std::pow(1.0 - (x5 / 0.048) * (x5 / 0.048), 0.425), 1e-15);
    EXPECT_EXACT(spinner.vertices.row(504), Eigen::RowVector3d(-0.048, 0, 0));

    Mesh plate = build_backplate(spec);
    EXPECT_NEAR(plate.vertices(4 * 28, 0), 0.0228, 1e-15);
    EXPECT_NEAR(plate.vertices.row(4 * 28).tail<2>().norm(), 0.0057, 1e-15);
    EXPECT_NEAR(plate.vertices(140, 0), 0.0228, 1e-15);

    EXPECT_THROW(build_spinner(spec, 28, 1), InvalidValue);
}

TEST(BuildPropeller, BladeKIsBladeOneTurned) {
    PropellerSpec spec;
    spec.n_blades = 3;
    PartMeshMap parts = build_propeller(spec, 6, 5);
    ASSERT_EQ(parts.keys(), (std::vector<std::string>{"blade_1", "blade_2", "blade_3", "spinner", "backplate"}));
    const MeshVertices& first = parts.at("blade_1").vertices;
    EXPECT_EXACT(first, build_blade(spec, 6, 5).vertices);
    for (int k = 1; k < 3; ++k) {
        double a = 2.0 * kPi * k / 3.0;
        Eigen::Matrix3d turn;
        turn << 1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a);
        MeshVertices expected = first * turn.transpose();
        const PartMesh& blade = parts.at("blade_" + std::to_string(k + 1));
        EXPECT_TRUE(blade.vertices.isApprox(expected, 1e-14)) << k;
        EXPECT_EQ(blade.quads, parts.at("blade_1").quads);
        EXPECT_TRUE(closed_and_consistent(blade));
        EXPECT_NEAR(signed_volume(blade), signed_volume(parts.at("blade_1")), 1e-18);
    }
    // Two blades: the second is (x, -y, -z) of the first.
    PartMeshMap two = build_propeller(PropellerSpec{}, 4, 4);
    MeshVertices mirrored = two.at("blade_1").vertices;
    mirrored.col(1) *= -1.0;
    mirrored.col(2) *= -1.0;
    EXPECT_LT((two.at("blade_2").vertices - mirrored).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(BuildPropeller, BladeNormalsTurnWithTheBlade) {
    // The vertex normals the views shade with are blade 1's turned, the
    // leading edge's too, where the zero-width strip that closes each section
    // loop has no direction of its own.
    for (int n : {2, 3, 5}) {
        PropellerSpec spec;
        spec.n_blades = n;
        const PreparedGeometry prepared = prepare_part_geometry(build_propeller(spec, 8, 6));
        const MeshVertices& first = prepared.normals.at("blade_1");
        for (int k = 1; k < n; ++k) {
            double a = 2.0 * kPi * k / n;
            Eigen::Matrix3d turn;
            turn << 1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a);
            const MeshVertices expected = first * turn.transpose();
            const MeshVertices& normals = prepared.normals.at("blade_" + std::to_string(k + 1));
            EXPECT_LT((normals - expected).cwiseAbs().maxCoeff(), 1e-9) << n << " blades, blade " << k + 1;
        }
    }
}

TEST(BuildPropeller, BladeCountAndSpanLimits) {
    for (int n : {0, -2}) {
        PropellerSpec spec;
        spec.n_blades = n;
        EXPECT_EQ(build_propeller(spec, 3, 3).keys(), (std::vector<std::string>{"blade_1", "spinner", "backplate"}));
        EXPECT_EQ(blade_part_names(spec), std::vector<std::string>{"blade_1"});
    }
    PropellerSpec four;
    four.n_blades = 4;
    EXPECT_EQ(blade_part_names(four), (std::vector<std::string>{"blade_1", "blade_2", "blade_3", "blade_4"}));
    for (int n_span : {0, 1, 2, 3}) EXPECT_EQ(build_blade(PropellerSpec{}, n_span, 18).vertices.rows(), 3 * 36 + 2);
    EXPECT_EQ(build_blade(PropellerSpec{}, 34, 18).vertices.rows(), 1226);
}

TEST(BuildBlade, SectionsSitOnTheirStations) {
    PropellerSpec spec;
    spec.rake_deg = 0.0;
    spec.skew_deg = 0.0;
    const int n_sec = 5, n_prof = 12;
    Mesh blade = build_blade(spec, n_sec, n_prof / 2);
    BladeStations st = blade_stations(spec, VectorXd::LinSpaced(n_sec, 0.0, 1.0));
    for (int k = 0; k < n_sec; ++k) {
        for (int j = 0; j < n_prof; ++j) EXPECT_NEAR(blade.vertices(k * n_prof + j, 1), st.r[k], 1e-15);
        // Leading edge a quarter chord ahead of the Y axis along the chord
        // line, which stands at the blade angle to the plane of rotation:
        // the blade turns from +Y towards +Z (the view's spin), so the
        // leading edge runs first, on the +Z side, and upstream (-X) of the
        // trailing edge.
        Vector3d le = vertex(blade, k * n_prof), te = vertex(blade, k * n_prof + n_prof / 2 - 1);
        double c = st.chord[k], b = st.beta[k];
        EXPECT_NEAR(le.x(), -0.25 * c * std::sin(b), 1e-15);
        EXPECT_NEAR(le.z(), 0.25 * c * std::cos(b), 1e-15);
        EXPECT_GT(le.z(), te.z());
        EXPECT_LT(le.x(), te.x());
    }
    // The upper (cambered) side faces forward, towards -X.
    Vector3d mid_upper = vertex(blade, 2 * n_prof + 3), mid_lower = vertex(blade, 2 * n_prof + n_prof - 1 - 3);
    EXPECT_LT(mid_upper.x(), mid_lower.x());

    // Rake moves sections aft in proportion to the radius; skew turns them
    // back against the rotation (towards -Z) by skew * s^2 and leaves the
    // root alone.
    PropellerSpec raked = spec;
    raked.rake_deg = 5.0;
    raked.skew_deg = 20.0;
    Mesh moved = build_blade(raked, n_sec, n_prof / 2);
    for (int k = 0; k < n_sec; ++k) {
        double s = k / 4.0, sigma = -20.0 * kPi / 180.0 * s * s;
        for (int j = 0; j < n_prof; j += 5) {
            Vector3d p = vertex(blade, k * n_prof + j), q = vertex(moved, k * n_prof + j);
            EXPECT_NEAR(q.x(), p.x() + st.r[k] * std::tan(5.0 * kPi / 180.0), 1e-15);
            EXPECT_NEAR(q.y(), p.y() * std::cos(sigma) - p.z() * std::sin(sigma), 1e-15);
            EXPECT_NEAR(q.z(), p.y() * std::sin(sigma) + p.z() * std::cos(sigma), 1e-15);
        }
    }
    EXPECT_EXACT(moved.vertices.row(0).tail<2>(), blade.vertices.row(0).tail<2>());
}

TEST(RotateAboutX, TurnsYTowardsZAndCopies) {
    Mesh m;
    m.vertices.resize(2, 3);
    m.vertices << 1, 1, 0, 2, 0, 1;
    m.tris = {{0, 1, 0}};
    Mesh turned = rotate_about_x(m, 90.0);
    EXPECT_NEAR(turned.vertices(0, 1), 0.0, 1e-15);
    EXPECT_NEAR(turned.vertices(0, 2), 1.0, 1e-15);
    EXPECT_NEAR(turned.vertices(1, 1), -1.0, 1e-15);
    EXPECT_EXACT(turned.vertices(1, 0), 2.0);
    EXPECT_EQ(turned.tris, m.tris);
    EXPECT_EXACT(m.vertices(0, 1), 1.0);
}

TEST(TipSpeed, RadiusTimesAngularSpeed) {
    PropellerSpec spec;
    EXPECT_NEAR(tip_speed_mps(spec, 6000.0), 0.127 * 2.0 * kPi * 100.0, 1e-12);
    EXPECT_NEAR(tip_speed_mps(spec, 6000.0), 79.8, 0.05);
    EXPECT_EXACT(tip_speed_mps(spec, 0.0), 0.0);
    EXPECT_LT(tip_speed_mps(spec, -100.0), 0.0);
}

// A rotor moving edgewise meets the air at its advancing tip at Omega R + V,
// whichever way it turns: a 0.5 m rotor at 6000 rpm (Omega R = 314.16 m/s)
// at 40 m/s has 354.2 m/s there, past the speed of sound though
// sqrt((Omega R)^2 + V^2) is 316.7 m/s; at 20 m/s (334.2 m/s) it is below.
TEST(TipSpeed, AnEdgewiseRotorsAdvancingTipAddsTheFlightSpeed) {
    struct Case {
        double rpm, velocity;
        bool past;
    };
    for (const Case& c : {Case{6000.0, 40.0, true}, Case{-6000.0, 40.0, true}, Case{6000.0, 20.0, false},
                          Case{-6000.0, 20.0, false}, Case{0.0, 400.0, true}}) {
        SCOPED_TRACE(std::to_string(c.rpm) + " rpm, " + std::to_string(c.velocity) + " m/s");
        const double advancing = 0.5 * std::abs(c.rpm) * kPi / 30.0 + c.velocity;
        const std::optional<std::string> said = advancing_tip_past_sound(0.5, c.rpm, c.velocity);
        ASSERT_EQ(said.has_value(), c.past);
        if (!said) continue;
        EXPECT_EQ(said->rfind("翼端の対気速度 " + format_fixed(advancing, 1) + " m/s", 0), 0U) << *said;
        EXPECT_NE(said->find(TIP_PAST_SOUND), std::string::npos) << *said;
    }
    EXPECT_FALSE(tip_past_sound(0.5, 6000.0, 40.0));
}
