// The source–doublet panel method's geometry (frames, outward turning of
// parts) and its panel influence (the SUSCAP kernels), checked against the
// solid angle, far-field limits and Katz and Plotkin's own closed form of the
// flat panel written here; the far-field form against the closed forms per
// entry and in whole solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "aircraft/aircraft_geometry.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/pcg64.h"
#include "panel/katz_panel.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_shapes.h"
#include "panel/suscap_solver.h"
#include "panel/suscap_test_bodies.h"

namespace halvane::katz {
namespace {

Corners quads(std::initializer_list<std::array<Vec3, 4>> list) {
    Corners c(static_cast<Index>(list.size()), 12);
    Index p = 0;
    for (const auto& q : list) {
        for (int k = 0; k < 4; ++k) c.block(p, 3 * k, 1, 3) = q[static_cast<size_t>(k)].transpose();
        ++p;
    }
    return c;
}

Vec3 row(const Points& p, Index i) { return Vec3(p(i, 0), p(i, 1), p(i, 2)); }

// The panels of a SUSCAP panel set as corner rows.
Corners corners_of(const suscap::PanelSet& s) {
    Corners c(s.n(), 12);
    for (Index p = 0; p < s.n(); ++p) {
        for (int k = 0; k < 4; ++k) c.block(p, 3 * k, 1, 3) = s.nodes().row(s.quads()(p, k));
    }
    return c;
}

TEST(KatzGeometry, FramesOfSquaresAndDegeneratePanels) {
    const PanelFrames f = panel_frames(quads({{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)},
                                              {Vec3(0, 1, 0), Vec3(1, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, 0)},
                                              {Vec3(2, 2, 2), Vec3(2, 2, 2), Vec3(2, 2, 2), Vec3(2, 2, 2)},
                                              {Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 0)}}));
    EXPECT_EXACT(row(f.c_hat, 0), Vec3(1, 0, 0));
    EXPECT_EXACT(row(f.t_hat, 0), Vec3(0, 1, 0));
    EXPECT_EXACT(row(f.n_hat, 0), Vec3(0, 0, 1));
    EXPECT_EXACT(f.area[0], 1.0);
    EXPECT_EXACT(row(f.collocation, 0), Vec3(0.5, 0.5, 0));
    EXPECT_EXACT(row(f.c_hat, 1), Vec3(1, 0, 0));
    EXPECT_EXACT(row(f.t_hat, 1), Vec3(0, -1, 0));
    EXPECT_EXACT(row(f.n_hat, 1), Vec3(0, 0, -1));
    for (Index p : {2, 3}) {
        EXPECT_EXACT(row(f.n_hat, p), Vec3(0, 0, 1)) << p;
        EXPECT_EXACT(row(f.c_hat, p), Vec3(1, 0, 0)) << p;
        EXPECT_EXACT(row(f.t_hat, p), Vec3(0, 1, 0)) << p;
    }
    EXPECT_EXACT(f.area[2], 0.0);
    EXPECT_EQ(make_geometry(Corners(0, 12)).size(), 0);
    EXPECT_EQ(orient_outward(Corners(0, 12), IndexArray(0)).second, 0);
}

// A panel's area is that of its vector area, half the cross product of its
// diagonals: a twisted panel takes the same area listed from any corner,
// either way round, and as its mirror image (y → −y, listed the other way
// round, as a mirror-symmetric mesh lists it), and the panels of a closed
// box with twisted faces push nothing under a constant pressure (the vector
// areas of a closed surface sum to zero). Split into two triangles along the
// first corner's diagonal the listings differed by 0.28 % and the box's
// pressure force was 0.019 of its largest face's area.
TEST(KatzGeometry, TwistedPanelsTakeTheirVectorArea) {
    const std::array<Vec3, 4> twisted{Vec3(0, 0, 0), Vec3(1, 0, 0.1), Vec3(1.2, 0.9, 0.5), Vec3(-0.1, 1, 0)};
    Corners listings(16, 12);
    for (int start = 0; start < 4; ++start) {
        for (int k = 0; k < 4; ++k) {
            const Vec3 forward = twisted[static_cast<size_t>((start + k) % 4)];
            const Vec3 backward = twisted[static_cast<size_t>((start + 4 - k) % 4)];
            listings.block(4 * start, 3 * k, 1, 3) = forward.transpose();
            listings.block(4 * start + 1, 3 * k, 1, 3) = backward.transpose();
            listings.block(4 * start + 2, 3 * k, 1, 3) = Vec3(forward[0], -forward[1], forward[2]).transpose();
            listings.block(4 * start + 3, 3 * k, 1, 3) = Vec3(backward[0], -backward[1], backward[2]).transpose();
        }
    }
    const PanelFrames f = panel_frames(listings);
    for (Index p = 1; p < listings.rows(); ++p) EXPECT_NEAR(f.area[p], f.area[0], 1e-14 * f.area[0]) << "listing " << p;

    // A unit cube with every corner moved off it: six twisted faces.
    std::array<Vec3, 8> v;
    for (int i = 0; i < 8; ++i) {
        const Vec3 jiggle(0.13 * std::sin(1.7 * i + 0.3), 0.11 * std::cos(2.3 * i), 0.17 * std::sin(0.9 * i + 1.1));
        v[static_cast<size_t>(i)] = Vec3(i & 1, (i >> 1) & 1, (i >> 2) & 1) + jiggle;
    }
    const std::array<std::array<int, 4>, 6> faces{{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    Corners box(6, 12);
    for (Index p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k) {
            box.block(p, 3 * k, 1, 3) = v[static_cast<size_t>(faces[static_cast<size_t>(p)][static_cast<size_t>(k)])].transpose();
        }
    }
    const PanelFrames b = panel_frames(box);
    Vec3 push = Vec3::Zero();
    for (Index p = 0; p < 6; ++p) push += b.area[p] * row(b.n_hat, p);
    EXPECT_LT(push.norm(), 1e-14 * b.area.maxCoeff()) << push.transpose();
}

TEST(KatzGeometry, WholePartsTurnOutward) {
    // Part 0: a sphere facing inward, away from the origin; part 1: a closed
    // cylinder facing outward.
    const Corners sphere = corners_of(suscap::sphere(1.0, 8, 6));
    Corners inward = sphere;
    for (Index p = 0; p < sphere.rows(); ++p) {
        for (int k = 0; k < 4; ++k) inward.block(p, 3 * k, 1, 3) = sphere.block(p, 3 * (3 - k), 1, 3);
    }
    const Corners tube = corners_of(suscap::circular_cylinder(0.5, 2.0, 8, 2));
    Corners both(inward.rows() + tube.rows(), 12);
    both << tube, inward;
    IndexArray patch(both.rows());
    patch.head(tube.rows()).setConstant(1);
    patch.tail(inward.rows()).setConstant(0);
    // The sphere away from the origin: the test must not depend on it.
    for (Index p = tube.rows(); p < both.rows(); ++p) {
        for (int k = 0; k < 4; ++k) both(p, 3 * k) += 10.0;
    }
    const auto [turned_corners, turned] = orient_outward(both, patch);
    EXPECT_EQ(turned, inward.rows());
    EXPECT_EXACT(turned_corners.topRows(tube.rows()), tube);
    const PanelGeometry g = make_geometry(both, patch, {"sphere", "cylinder"}, true);
    for (Index p = tube.rows(); p < g.size(); ++p) {
        EXPECT_GT((row(g.collocation, p) - Vec3(10, 0, 0)).dot(row(g.n_hat, p)), 0.0);
    }
    EXPECT_EQ(orient_outward(g.corners, patch).second, 0);
    // Without `outward` the corners stay; without parts every panel is part 0.
    const PanelGeometry raw = make_geometry(inward);
    EXPECT_EXACT(raw.corners, inward);
    EXPECT_TRUE((raw.patch.array() == 0).all());
    EXPECT_TRUE(raw.patch_names.empty());
}

// The unit square about the origin in the x-y plane, normal +z.
PanelGeometry unit_square() {
    return make_geometry(quads({{Vec3(-0.5, -0.5, 0), Vec3(0.5, -0.5, 0), Vec3(0.5, 0.5, 0), Vec3(-0.5, 0.5, 0)}}));
}

TEST(KatzInfluence, SquarePanelValues) {
    const PanelGeometry sq = unit_square();
    Points t(7, 3);
    t << 0, 0, 0, 0, 0, 1e-6, 0, 0, -1e-6, 0.5, 0.5, 0.2, 7, -3, 5, 3, 0, 0, 0.5, 0.5, 0;
    const auto [A, B] = influence_of_panel(sq, 0, t);
    // In the panel's plane, its own centre included, the principal value.
    EXPECT_NEAR(A[0], 0.0, 1e-15);
    EXPECT_NEAR(B[0], std::log(1 + std::sqrt(2.0)) / M_PI, 1e-12);
    EXPECT_NEAR(A[1], 0.4999991, 1e-7);
    EXPECT_NEAR(B[1], 0.2805494, 1e-7);
    EXPECT_NEAR(A[2], -0.4999991, 1e-7);
    EXPECT_NEAR(B[2], 0.2805494, 1e-7);
    EXPECT_NEAR(A[3], std::atan(1.0 / (0.2 * std::sqrt(2.04))) / (4 * M_PI), 1e-12);
    EXPECT_NEAR(A[4], 5.2737e-04, 1e-8);
    EXPECT_NEAR(B[4], 8.7352e-03, 1e-7);
    EXPECT_EXACT(A[5], 0.0);
    EXPECT_NEAR(B[5], 0.0266474, 1e-7);
    EXPECT_TRUE(std::isfinite(A[6]) && std::isfinite(B[6]));

    // Far field: area·z/(4πR³) and area/(4πR).
    Points far(1, 3);
    far << 300, -200, 400;
    const double R = far.row(0).norm();
    const auto [Af, Bf] = influence_of_panel(sq, 0, far);
    EXPECT_NEAR(Af[0], 400 / (4 * M_PI * R * R * R), 1e-6 * Af[0]);
    EXPECT_NEAR(Bf[0], 1 / (4 * M_PI * R), 1e-6 * Bf[0]);

    // A panel of tiny edges (area 1e-14) has next to no influence.
    const PanelGeometry tiny = make_geometry(quads({{Vec3(0, 0, 0), Vec3(1e-7, 0, 0), Vec3(1e-7, 1e-7, 0), Vec3(0, 1e-7, 0)}}));
    const auto [At, Bt] = influence_of_panel(tiny, 0, t);
    EXPECT_LT(At.cwiseAbs().maxCoeff(), 1e-14);
    EXPECT_LT(Bt.cwiseAbs().maxCoeff(), 1e-14);
}

// Katz and Plotkin's closed form of a flat constant-strength quadrilateral
// (PROGRAM No.14): the doublet potential (the signed solid angle over 4π)
// and the source potential at `target`, the panel flattened into the plane
// through the mean of its corners, normal along the cross product of its
// diagonals. An independent reference for the kernels the method takes.
std::pair<double, double> katz_plotkin_potentials(const std::array<Vec3, 4>& q, const Vec3& target) {
    const Vec3 centre = (q[0] + q[1] + q[2] + q[3]) / 4.0;
    const Vec3 n = (q[2] - q[0]).cross(q[3] - q[1]).normalized();
    Vec3 c = 0.5 * ((q[1] - q[0]) + (q[2] - q[3]));
    c = (c - c.dot(n) * n).normalized();
    const Vec3 t = n.cross(c);
    double px[4], py[4];
    for (int k = 0; k < 4; ++k) {
        px[k] = (q[static_cast<size_t>(k)] - centre).dot(c);
        py[k] = (q[static_cast<size_t>(k)] - centre).dot(t);
    }
    const Vec3 d = target - centre;
    const double x = d.dot(c), y = d.dot(t), z = d.dot(n), zz = z * z;
    double r[4];
    for (int k = 0; k < 4; ++k) r[k] = std::sqrt((x - px[k]) * (x - px[k]) + (y - py[k]) * (y - py[k]) + zz);
    double doublet = 0.0, source = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int k1 = (k + 1) % 4;
        const double dx = px[k1] - px[k], dy = py[k1] - py[k], len = std::hypot(dx, dy);
        if (len < 1e-06) continue;
        const double e1 = (x - px[k]) * (x - px[k]) + zz, e2 = (x - px[k1]) * (x - px[k1]) + zz;
        const double h1 = (x - px[k]) * (y - py[k]), h2 = (x - px[k1]) * (y - py[k1]);
        const double F1 = dy * e1 - dx * h1, F2 = dy * e2 - dx * h2;
        doublet += std::atan2(z * dx * (F1 * r[k1] - F2 * r[k]), zz * dx * dx * r[k] * r[k1] + F1 * F2);
        const double ratio = std::log((r[k] + r[k1] + len) / (r[k] + r[k1] - len));
        source += ((x - px[k]) * dy - (y - py[k]) * dx) / len * ratio;
    }
    const double A = -doublet / (4.0 * M_PI);
    return {A, -source / (4.0 * M_PI) - z * A};
}

TEST(KatzInfluence, AgreesWithTheKatzPlotkinClosedForm) {
    // Random planar quadrilaterals and triangles, targets at random and just
    // off the panels' planes (not in them, where the closed form's side is
    // a matter of the sign of a zero).
    Pcg64 rng(20261218);
    auto u = [&](double a, double b) { return rng.uniform(a, b); };
    for (int trial = 0; trial < 20; ++trial) {
        const Vec3 o(u(-1, 1), u(-1, 1), u(-1, 1));
        Vec3 e1(u(-1, 1), u(-1, 1), u(-1, 1)), e2(u(-1, 1), u(-1, 1), u(-1, 1));
        e1.normalize();
        e2 = (e2 - e2.dot(e1) * e1).normalized();
        const double a = u(0.2, 1.5), b = u(0.2, 1.5), s = u(-0.3, 0.3);
        std::array<Vec3, 4> q{o, o + a * e1, o + (a + s) * e1 + b * e2, o + s * e1 + b * e2};
        if (trial % 4 == 3) q[3] = q[2];  // a triangle
        const PanelGeometry g = make_geometry(quads({q}));
        Points targets(12, 3);
        const Vec3 n = row(g.n_hat, 0), c = row(g.collocation, 0);
        for (int i = 0; i < 12; ++i) {
            const double off = u(1e-7, 1e-6) * (i % 2 == 0 ? 1.0 : -1.0);
            const Vec3 p = i < 6 ? Vec3(u(-3, 3), u(-3, 3), u(-3, 3))
                                 : Vec3(c + u(-0.4, 0.4) * e1 + u(-0.4, 0.4) * e2 + off * n);
            targets.row(i) = p.transpose();
        }
        const auto [A, B] = influence_of_panel(g, 0, targets);
        for (int i = 0; i < 12; ++i) {
            const auto [Ar, Br] = katz_plotkin_potentials(q, row(targets, i));
            EXPECT_NEAR(A[i], Ar, 1e-12) << trial << " " << i;
            EXPECT_NEAR(B[i], Br, 1e-12) << trial << " " << i;
        }
    }
}

// The far-field form on this method's panels against Katz and Plotkin's
// closed form, at the switching distance R = 8d from the area centroid
// (d the panel's diameter) over shapes and 200 directions: each error
// relative to the monopole term of the same potential there (area/(4πR²)
// for A, area/(4πR) for B). The kernels' rule gives 4.1e-5 and 1.8e-5 at
// most (triangles and tapers); the monopole alone would be 2e-3.
TEST(KatzFarField, EachEntryAgainstTheClosedFormAtTheSwitch) {
    Pcg64 rng(93);
    double worst_a = 0.0, worst_b = 0.0;
    for (const suscap::testing::PanelShape& sh : suscap::testing::far_field_shapes()) {
        SCOPED_TRACE(sh.name);
        const PanelGeometry g = make_geometry(quads({sh.corners}));
        // Area centroid and diameter of the flattened panel (the kernels'
        // own figures: the shoelace sums in the panel's frame).
        const Vec3 o = row(g.collocation, 0), c = row(g.c_hat, 0), t = row(g.t_hat, 0);
        double x[4], y[4], a2 = 0.0, sx = 0.0, sy = 0.0, diam = 0.0;
        for (int k = 0; k < 4; ++k) {
            x[k] = (sh.corners[static_cast<size_t>(k)] - o).dot(c);
            y[k] = (sh.corners[static_cast<size_t>(k)] - o).dot(t);
        }
        for (int k = 0; k < 4; ++k) {
            const int k1 = (k + 1) % 4;
            const double cr = x[k] * y[k1] - x[k1] * y[k];
            a2 += cr;
            sx += (x[k] + x[k1]) * cr;
            sy += (y[k] + y[k1]) * cr;
            for (int j = k + 1; j < 4; ++j) diam = std::max(diam, std::hypot(x[j] - x[k], y[j] - y[k]));
        }
        const double area = 0.5 * a2;
        const Vec3 centroid = o + sx / (3.0 * a2) * c + sy / (3.0 * a2) * t;
        // Just outside the switch, so that every direction takes the far form.
        const double R = 8.0 * 1.0001 * diam;
        Points targets(200, 3);
        for (Index i = 0; i < targets.rows(); ++i) {
            const Vec3 dir = Vec3(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)).normalized();
            targets.row(i) = (centroid + R * dir).transpose();
        }
        const auto [A, B] = influence_of_panel(g, 0, targets, suscap::FAR_FIELD_RATIO);
        double ea = 0.0, eb = 0.0;
        for (Index i = 0; i < targets.rows(); ++i) {
            const auto [Ar, Br] = katz_plotkin_potentials(sh.corners, row(targets, i));
            ea = std::max(ea, std::abs(A[i] - Ar) / (area / (4 * M_PI * R * R)));
            eb = std::max(eb, std::abs(B[i] - Br) / (area / (4 * M_PI * R)));
        }
        RecordProperty(sh.name, cformat("A %.1e, B %.1e", ea, eb));
        EXPECT_LT(ea, 6e-5);
        EXPECT_LT(eb, 3e-5);
        // The far form is a form of its own: not the closed form by accident.
        EXPECT_GT(ea + eb, 1e-9);
        worst_a = std::max(worst_a, ea);
        worst_b = std::max(worst_b, eb);
    }
    RecordProperty("worst", cformat("A %.1e, B %.1e", worst_a, worst_b));
}

// ---------------------------------------------------------------- buried panels

// Parts joined into one mesh (vertices stacked, not welded), part k = k.
struct Mesh {
    Points vertices;
    suscap::Quads quads;
    IndexArray patch;
};
Mesh join(const std::vector<suscap::PanelSet>& parts) {
    std::vector<suscap::PanelSet::Part> list;
    for (const auto& p : parts) list.push_back({std::nullopt, &p});
    const suscap::PanelSet m = suscap::PanelSet::merge(list);
    return Mesh{m.nodes(), m.quads(), m.patch()};
}

TEST(BuriedPanels, BodyInBodyAndAFinThroughABoom) {
    const Mesh nested = join({suscap::sphere(2.0, 12, 8), suscap::sphere(0.5, 8, 6, Vec3(0.3, -0.2, 0.1))});
    const Index big = suscap::sphere(2.0, 12, 8).n();
    for (const Index chunk : {Index{1}, Index{128}, Index{100000}}) {
        const std::vector<bool> marks = buried_panels(nested.vertices, nested.quads, nested.patch, chunk);
        for (Index i = 0; i < nested.quads.rows(); ++i) EXPECT_EQ(marks[static_cast<size_t>(i)], i >= big) << chunk << " " << i;
    }
    EXPECT_THROW(buried_panels(nested.vertices, nested.quads, nested.patch, 0), InvalidValue);
    const Mesh apart = join({suscap::sphere(1.0, 8, 6), suscap::sphere(1.0, 8, 6, Vec3(3, 0, 0))});
    for (bool m : buried_panels(apart.vertices, apart.quads, apart.patch)) EXPECT_FALSE(m);
    const Mesh one = join({suscap::sphere(1.0, 8, 6)});
    for (bool m : buried_panels(one.vertices, one.quads, one.patch)) EXPECT_FALSE(m);

    // A closed, thin fin from z = 0 (inside a boom of radius 0.3 along x) up
    // to z = 1; no boom panel centre lies inside the fin.
    suscap::RigidTransform up;
    up.R << 1, 0, 0, 0, 0, -1, 0, 1, 0;
    const suscap::Component fin = suscap::lifting_surface({{Vec3(-0.5, 0.0, 0), 1.0, 0.06, 0.0}, {Vec3(-0.5, 1.0, 0), 1.0, 0.06, 0.0}},
                                                          12, 10, "fin", true, true, up, "even");
    const Mesh boom_fin = join({suscap::circular_cylinder(0.3, 4.0, 16, 8), fin.panels});
    const std::vector<bool> marks = buried_panels(boom_fin.vertices, boom_fin.quads, boom_fin.patch);
    const Index boom = suscap::circular_cylinder(0.3, 4.0, 16, 8).n();
    int inside = 0;
    for (Index i = 0; i < boom_fin.quads.rows(); ++i) {
        if (i < boom) {
            EXPECT_FALSE(marks[static_cast<size_t>(i)]);
            continue;
        }
        Vec3 c = Vec3::Zero();
        for (int k = 0; k < 4; ++k) c += row(boom_fin.vertices, boom_fin.quads(i, k)) / 4.0;
        const double r = std::hypot(c[1], c[2]);
        if (r < 0.3 * std::cos(M_PI / 16) - 1e-9) {
            EXPECT_TRUE(marks[static_cast<size_t>(i)]) << i;
        }
        if (r > 0.3 + 1e-9) {
            EXPECT_FALSE(marks[static_cast<size_t>(i)]) << i;
        }
        inside += marks[static_cast<size_t>(i)];
    }
    EXPECT_GT(inside, 10);
}

// ---------------------------------------------------------------- neighbours

// A flat grid of ni × nj unit panels in z = 0 (i along x, j along y).
Mesh sheet(int ni, int nj) {
    Points P((ni + 1) * (nj + 1), 3);
    for (int i = 0; i <= ni; ++i) {
        for (int j = 0; j <= nj; ++j) P.row(i * (nj + 1) + j) << i, j, 0;
    }
    const suscap::PanelSet s = suscap::structured_surface(P, ni + 1, nj + 1);
    return Mesh{s.nodes(), s.quads(), IndexArray::Zero(s.n())};
}

Corners corners_from(const Mesh& m) {
    Corners c(m.quads.rows(), 12);
    for (Index p = 0; p < m.quads.rows(); ++p) {
        for (int k = 0; k < 4; ++k) c.block(p, 3 * k, 1, 3) = m.vertices.row(m.quads(p, k));
    }
    return c;
}

TEST(Neighbours, SidesNonManifoldEdgesAndReversedParts) {
    const Mesh two = sheet(2, 1);
    const PanelGeometry g = make_geometry(corners_from(two));
    const NeighbourTables t = panel_neighbours(two.quads, g);
    EXPECT_EQ(t[1][0], 1);  // back of the front panel
    EXPECT_EQ(t[0][1], 0);  // front of the rear panel
    EXPECT_EQ(t[0][0], -1);
    EXPECT_EQ(t[1][1], -1);
    for (int s : {2, 3}) EXPECT_TRUE((t[static_cast<size_t>(s)].array() == -1).all());

    // A third panel on the shared edge: that edge links nobody.
    Mesh three = two;
    three.vertices.conservativeResize(two.vertices.rows() + 2, 3);
    three.vertices.bottomRows(2) << 1, 0, 1, 1, 1, 1;
    three.quads.conservativeResize(3, 4);
    const std::int64_t e0 = two.quads(0, 1), e1 = two.quads(0, 2);
    three.quads.row(2) << e0, e1, two.vertices.rows() + 1, two.vertices.rows();
    const NeighbourTables t3 = panel_neighbours(three.quads, make_geometry(corners_from(three)));
    for (const auto& table : t3) EXPECT_TRUE((table.array() == -1).all());

    // A 3 × 3 sheet; turning its corner order swaps inner and outer only.
    const Mesh grid = sheet(3, 3);
    const Corners c = corners_from(grid);
    const NeighbourTables a = panel_neighbours(grid.quads, make_geometry(c));
    EXPECT_EQ(a[1][4], 7);
    EXPECT_EQ(a[0][4], 1);
    EXPECT_EQ(a[3][4], 5);
    EXPECT_EQ(a[2][4], 3);
    Corners r = c;
    suscap::Quads rq = grid.quads;
    for (Index p = 0; p < c.rows(); ++p) {
        for (int k = 0; k < 4; ++k) {
            r.block(p, 3 * k, 1, 3) = c.block(p, 3 * (3 - k), 1, 3);
            rq(p, k) = grid.quads(p, 3 - k);
        }
    }
    const NeighbourTables b = panel_neighbours(rq, make_geometry(r));
    EXPECT_EQ(b[0], a[0]);
    EXPECT_EQ(b[1], a[1]);
    EXPECT_EQ(b[2], a[3]);
    EXPECT_EQ(b[3], a[2]);
}

TEST(Neighbours, WakeCuts) {
    const Mesh row3 = sheet(3, 1);  // centres at x = 0.5, 1.5, 2.5, y = 0.5
    const PanelGeometry g = make_geometry(corners_from(row3));
    const NeighbourTables t = panel_neighbours(row3.quads, g);
    EXPECT_TRUE(cut_by_wake(g, nullptr, t) == t);
    const PanelGeometry empty = make_geometry(Corners(0, 12));
    EXPECT_TRUE(cut_by_wake(g, &empty, t) == t);
    // A vertical wake panel in the plane x = x0 over y0 ≤ y ≤ y1.
    auto wake = [](double x0, double y0, double y1, bool reverse) {
        std::array<Vec3, 4> q{Vec3(x0, y0, -1), Vec3(x0, y1, -1), Vec3(x0, y1, 1), Vec3(x0, y0, 1)};
        if (reverse) std::reverse(q.begin(), q.end());
        return make_geometry(quads({q}));
    };
    for (bool reverse : {false, true}) {
        const PanelGeometry w = wake(1.0, -1.0, 2.0, reverse);
        const NeighbourTables cut = cut_by_wake(g, &w, t);
        EXPECT_EQ(cut[1][0], -1) << reverse;
        EXPECT_EQ(cut[0][1], -1) << reverse;
        EXPECT_EQ(cut[1][1], 2) << reverse;
        EXPECT_EQ(t[1][0], 1);  // the tables passed in stay
    }
    const PanelGeometry beside = wake(1.0, 5.0, 6.0, false);
    EXPECT_EQ(cut_by_wake(g, &beside, t)[1][0], 1);
    const PanelGeometry on_edge = wake(1.0, 0.5, 2.0, false);
    EXPECT_EQ(cut_by_wake(g, &on_edge, t)[1][0], -1);
    const PanelGeometry through_centre = wake(1.5, -1.0, 2.0, false);
    EXPECT_EQ(cut_by_wake(g, &through_centre, t)[1][0], 1);
}

// ---------------------------------------------------------------- model

TEST(KatzModel, DefaultGliderSurfaceWakesAndReferences) {
    aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    const PartMeshMap before = parts;

    // Wing only: every trailing-edge segment makes a strip.
    const KatzModel w = build_model(parts, spec, false, false, false, false, 4);
    EXPECT_EQ(w.buried, 0);
    const long strips = static_cast<long>(w.strip_part.size());
    EXPECT_GT(strips, 10);
    EXPECT_EQ(static_cast<long>(w.wake_lines.size()), strips + 1);
    ASSERT_TRUE(w.wake);
    EXPECT_EQ(w.wake->size(), 4 * strips);
    EXPECT_EQ(w.wake_upper.size(), 4 * strips);
    EXPECT_EQ(w.wake_lines[0].rows(), 5);
    EXPECT_LT(w.wake_lines.front()(0, 1), w.wake_lines.back()(0, 1));  // left tip to right tip
    const double L = std::max(3.0 * spec.span_m, 5.0 * spec.fuselage_len_m);
    EXPECT_NEAR(w.wake_lines[0](4, 0) - w.wake_lines[0](0, 0), L, 1e-9);
    for (Index k = 0; k < w.wake->size(); ++k) {
        EXPECT_GE(row(w.wake->n_hat, k).dot(row(w.surface.n_hat, w.wake_upper[k])), 0.0) << k;
    }
    EXPECT_EXACT(w.x_ref, Vec3(spec.wing_z_m, 0.0, aircraft::wing_origin(spec).y()));
    EXPECT_EXACT(w.c_ref, std::max(spec.wing_area() / spec.span_m, 0.05));
    EXPECT_EXACT(w.s_ref, spec.wing_area());
    EXPECT_EQ(w.label, spec.label);
    // The surface faces outward part by part; a surface link never crosses
    // the wake.
    EXPECT_EQ(orient_outward(w.surface.corners, w.surface.patch).second, 0);

    // Station counts: 0 gives one panel per strip, 2.7 counts as 2.
    EXPECT_EQ(build_model(parts, spec, false, false, false, false, 0).wake->size(), strips);
    EXPECT_EQ(build_model(parts, spec, false, false, false, false, 2.7).wake_lines[0].rows(), 3);

    // All parts: panels inside the fuselage are buried (a trailing-edge
    // segment with a buried panel would make no strip); three sheets.
    const KatzModel all = build_model(parts, spec, true, true, true, true, 4);
    EXPECT_GT(all.buried, 0);
    long wing_strips = 0;
    for (const auto& p : all.strip_part) wing_strips += p == "wing";
    EXPECT_LE(wing_strips, strips);
    EXPECT_NE(std::find(all.strip_part.begin(), all.strip_part.end(), "fin"), all.strip_part.end());
    EXPECT_NE(std::find(all.strip_part.begin(), all.strip_part.end(), "tail"), all.strip_part.end());
    for (Index k = 0; k < all.wake_upper.size(); ++k) EXPECT_GE(all.wake_upper[k], 0);
    // Default switches: canopy and fin are left out.
    const KatzModel def = build_model(parts, spec);
    EXPECT_NE(std::find(def.excluded.begin(), def.excluded.end(), "fin"), def.excluded.end());
    EXPECT_EQ(std::find(def.strip_part.begin(), def.strip_part.end(), "fin"), def.strip_part.end());
    // The caller's parts are unchanged.
    for (const auto& [name, part] : before) EXPECT_EXACT(parts.at(name).vertices, part.vertices);

    // A hang glider has no wing halves: the message names the part.
    const aircraft::AircraftSpec hang = aircraft::hang_glider_airframe();
    try {
        build_model(aircraft::build_hang_glider(hang), hang);
        ADD_FAILURE();
    } catch (const InvalidValue& e) {
        EXPECT_NE(std::string(e.what()).find("wing_left"), std::string::npos);
    }
}

TEST(KatzModel, AWingWakeThroughTheTailIsRefused) {
    // Anhedral lowers the main wing's straight wake onto the horizontal tail.
    // Before this refusal, 8° on the tabs' loft solved to CL 3.25 with a
    // pressure drag of −13 (0.59 and 0.007 with the wake clear of the tail),
    // and 7° went as wrong once the loft was refined. A wake across the fin
    // is solved: the default glider's crosses it.
    const struct {
        double dihedral;  // inner and outer; NaN keeps the default glider's
        bool tail, fin;
        panel_method::PanelLoft loft;
        bool refused;
    } cases[] = {
        {-8.0, true, false, panel_method::default_loft(), true},
        {-7.0, true, false, {32, 34}, true},
        {-8.0, false, false, panel_method::default_loft(), false},
        {-4.0, true, false, panel_method::default_loft(), false},
        {std::nan(""), true, true, panel_method::default_loft(), false},
    };
    for (const auto& c : cases) {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        if (!std::isnan(c.dihedral)) spec.dihedral_deg = spec.dihedral_outer_deg = c.dihedral;
        const PartMeshMap parts = panel_method::panel_loft(aircraft::build_aircraft(spec), spec, c.loft);
        const std::string label = format_g(c.dihedral) + (c.tail ? " with the tail" : " without the tail");
        try {
            build_model(parts, spec, true, c.tail, false, c.fin, 4);
            EXPECT_FALSE(c.refused) << label;
        } catch (const InvalidValue& e) {
            EXPECT_TRUE(c.refused) << label << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), panel_method::WING_WAKE_THROUGH_TAIL) << label;
        }
    }
}

// ---------------------------------------------------------------- solution

// A closed body without wakes.
KatzModel body_model(const suscap::PanelSet& s) { return model_from_suscap(suscap::Model(s)); }

// Largest |μ − U x/2| and |Cp − (1 − 9/4 sin²ψ)| on the unit sphere in a
// stream U = 1 along +x.
std::pair<double, double> sphere_errors(int n_theta, int n_phi, const KatzSolveOptions& options = {}) {
    const KatzModel m = body_model(suscap::sphere(1.0, n_theta, n_phi));
    const KatzPanelResult r = solve(m, 1.0, 0.0, 0.0, 1.225, {}, {}, options);
    double emu = 0.0, ecp = 0.0;
    for (Index i = 0; i < m.surface.size(); ++i) {
        const Vec3 d = row(m.surface.collocation, i).normalized();
        emu = std::max(emu, std::abs(r.mu[i] - d[0] / 2.0));
        ecp = std::max(ecp, std::abs(r.cp[i] - (1.0 - 2.25 * (1.0 - d[0] * d[0]))));
    }
    return {emu, ecp};
}

TEST(KatzSolve, SphereAndSpheroidAgainstThePotentialFlow) {
    const auto coarse = sphere_errors(12, 8), fine = sphere_errors(24, 16);
    EXPECT_LT(fine.first, 0.7 * coarse.first);
    EXPECT_LT(fine.second, 0.7 * coarse.second);
    EXPECT_LT(fine.first, 0.02);
    EXPECT_LT(fine.second, 0.15);
    // 6:1 prolate spheroid in axial flow: Cp_min = 1 − (1 + k1)², k1 = 0.0452.
    const int nx = 40;
    VectorXd x = suscap::cosine_spacing(nx + 1, -3.0, 3.0), r(nx + 1);
    for (int i = 0; i <= nx; ++i) r[i] = 0.5 * std::sqrt(std::max(0.0, 1.0 - x[i] * x[i] / 9.0));
    r[0] = r[nx] = 0.0;
    EXPECT_NEAR(solve(body_model(suscap::body_of_revolution(x, r, 16)), 1.0, 0.0, 0.0).cp.minCoeff(),
                1.0 - std::pow(1.0452, 2), 0.01);

    // Closed body: the doublet rows (self term −½) sum to −1.
    const KatzModel m = body_model(suscap::sphere(1.0, 12, 8));
    VectorXd sums = VectorXd::Zero(m.surface.size());
    for (Index j = 0; j < m.surface.size(); ++j) {
        VectorXd a = influence_of_panel(m.surface, j, m.surface.collocation).first;
        a[j] = -0.5;
        sums += a;
    }
    EXPECT_LT((sums.array() + 1.0).abs().maxCoeff(), 1e-9);
}

// The surface velocity of μ = a·x + b·y on a flat sheet of sheared panels
// (a swept wing's planform grid): the differences are exact for a linear μ,
// so every panel, one-sided edges included, has the velocity (a, b, 0). Taken
// as the components along c and t, the spanwise pair's difference, whose
// centres lie a shear apart along the chord, held a·sin Λ of the chordwise
// gradient: 0.5 of a unit gradient at Λ = 30°.
TEST(KatzSolve, SurfaceVelocityOnShearedPanels) {
    struct Case {
        double sweep_deg;
        double a, b;
    };
    for (const Case& k : {Case{0.0, 1.0, 0.0}, Case{30.0, 1.0, 0.0}, Case{30.0, 0.0, 1.0}, Case{40.0, 0.6, -0.8},
                          Case{-35.0, 2.0, 0.5}}) {
        const int ni = 5, nj = 4;
        const double shear = std::tan(k.sweep_deg * M_PI / 180.0);
        Points P((ni + 1) * (nj + 1), 3);
        for (int i = 0; i <= ni; ++i) {
            for (int j = 0; j <= nj; ++j) P.row(i * (nj + 1) + j) << 0.4 * i + 0.7 * j * shear, 0.7 * j, 0.0;
        }
        const suscap::PanelSet sheet_set = suscap::structured_surface(P, ni + 1, nj + 1);
        KatzModel m;
        Corners c(sheet_set.n(), 12);
        for (Index p = 0; p < sheet_set.n(); ++p) {
            for (int q = 0; q < 4; ++q) c.block(p, 3 * q, 1, 3) = sheet_set.nodes().row(sheet_set.quads()(p, q));
        }
        m.surface = make_geometry(c);
        m.neighbours = panel_neighbours(sheet_set.quads(), m.surface);
        VectorXd mu(m.surface.size());
        for (Index i = 0; i < mu.size(); ++i) mu[i] = k.a * m.surface.collocation(i, 0) + k.b * m.surface.collocation(i, 1);
        const Points v = tangential_speed(m, mu, Vec3::Zero());
        const double error = (v.rowwise() - Eigen::RowVector3d(k.a, k.b, 0.0)).cwiseAbs().maxCoeff();
        EXPECT_LT(error, 1e-12) << "sweep " << k.sweep_deg << "°, gradient (" << k.a << ", " << k.b << ")";
    }
}

// Largest |Cp − (1 − 9/4 sin²ψ)| on the unit sphere in a stream along +x,
// each ring of panels turned half a panel on from the one before (panels
// sheared by about 30° at the equator).
double sheared_sphere_error(int n_theta, int n_phi) {
    Points P((n_phi + 1) * n_theta, 3);
    for (int i = 0; i <= n_phi; ++i) {
        const double ph = M_PI * i / n_phi;
        for (int j = 0; j < n_theta; ++j) {
            const double th = 2.0 * M_PI * (j + 0.5 * i) / n_theta;
            P.row(i * n_theta + j) << std::cos(ph), std::sin(ph) * std::cos(th), std::sin(ph) * std::sin(th);
        }
    }
    const suscap::PanelSet sphere =
        suscap::ensure_outward(suscap::weld(suscap::structured_surface(P, n_phi + 1, n_theta, false, true)));
    const KatzModel m = body_model(sphere);
    const KatzPanelResult r = solve(m, 1.0, 0.0, 0.0, 1.225);
    double ecp = 0.0;
    for (Index i = 0; i < m.surface.size(); ++i) {
        const Vec3 d = row(m.surface.collocation, i).normalized();
        ecp = std::max(ecp, std::abs(r.cp[i] - (1.0 - 2.25 * (1.0 - d[0] * d[0]))));
    }
    return ecp;
}

// The sheared sphere against the potential flow converges as the plain one
// does (measured 0.096 at 12 × 8 panels, 0.032 at 24 × 16, 0.011 at
// 48 × 32; the plain sphere 0.074, 0.018, 0.004). Its meridian neighbours
// lie a shear apart across the stream, and with their difference taken as
// the component along t the speed came out short: 0.37 at 24 × 16.
TEST(KatzSolve, ShearedSphereAgainstThePotentialFlow) {
    const double coarse = sheared_sphere_error(12, 8), fine = sheared_sphere_error(24, 16);
    EXPECT_LT(fine, 0.5 * coarse);
    EXPECT_LT(fine, 0.05);
}

TEST(KatzSolve, SolverPathsProgressAndStops) {
    const KatzModel m = body_model(suscap::sphere(1.0, 8, 6));
    std::vector<std::pair<int, std::string>> reports;
    const KatzPanelResult r = solve(m, 12.0, 4.0, 0.0, 1.225, [&](int p, const std::string& t) { reports.emplace_back(p, t); });
    EXPECT_EQ(reports.front(), (std::pair<int, std::string>{5, "影響係数行列を作っています（48 パネル）…"}));
    EXPECT_EQ(reports[1], (std::pair<int, std::string>{5, "影響係数 0/48"}));
    EXPECT_EQ(reports.back(), (std::pair<int, std::string>{100, "パネル法(Katz)の計算が終わりました"}));
    EXPECT_EQ(r.wake_panels, 0);
    EXPECT_TRUE(std::isnan(r.CL_circulation) && std::isnan(r.CDi));
    EXPECT_EQ(r.circulation.size(), 0);
    EXPECT_LT(r.residual, 1e-9);

    // A stop at the first column: nothing computed after the start report.
    reports.clear();
    try {
        solve(m, 12.0, 4.0, 0.0, 1.225, [&](int p, const std::string& t) { reports.emplace_back(p, t); }, [] { return true; });
        ADD_FAILURE();
    } catch (const Cancelled& e) {
        EXPECT_EQ(std::string(e.what()), "パネル法(Katz)を停止しました");
    }
    EXPECT_EQ(reports.size(), 1u);

    // Zero speed: Cp 1 everywhere and NaN coefficients.
    const KatzPanelResult still = solve(m, 0.0);
    EXPECT_TRUE((still.cp.array() == 1.0).all());
    EXPECT_TRUE(std::isnan(still.CL));

    // A unit cube with one face duplicated in the opposite winding: the two
    // columns are opposite (exact coordinates, so the centres coincide
    // exactly) and the system is singular: an error, not a minimum-norm
    // answer that would pass for a result.
    Points cube_nodes(8, 3);
    cube_nodes << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1;
    suscap::Quads cq(7, 4);
    cq << 0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 1, 2, 6, 5, 0, 4, 7, 3, 7, 6, 5, 4;
    const KatzModel dup = body_model(suscap::PanelSet(cube_nodes, cq));
    EXPECT_THROW(solve(dup, 1.0, 0.0, 0.0), SingularSystem);
    // A stream of no finite speed leaves no finite solution: an error too.
    EXPECT_THROW(solve(m, std::numeric_limits<double>::quiet_NaN()), SingularSystem);

    // The same numbers on one thread as on many.
    KatzSolveOptions single;
    single.workers = 1;
    const KatzPanelResult one = solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, single);
    EXPECT_EXACT(one.mu, r.mu);
}

TEST(KatzSolve, DefaultGliderWing) {
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const KatzModel m = build_model(aircraft::build_aircraft(spec), spec, false, false, false, false, 4);
    const KatzPanelResult r = solve(m);
    const double A = spec.aspect_ratio();
    EXPECT_GT(r.CL_circulation, 0.2);
    EXPECT_NEAR(r.CL, r.CL_circulation, 0.15 * r.CL_circulation);
    const double e = r.CL_circulation * r.CL_circulation / (M_PI * A * r.CDi);
    EXPECT_GT(e, 0.8);
    EXPECT_LT(e, 1.1);
    EXPECT_LT(std::abs(r.Cl), 1e-3);
    const KatzPanelResult down = solve(m, 12.0, -8.0);
    EXPECT_LT(down.CL_circulation, 0.0);
}

TEST(KatzSolve, SameSystemAsTheSuscapCore) {
    // The default glider's wing (nothing buried or turned), its Katz wake
    // given to the SUSCAP core as filaments: the same potential problem.
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    const KatzAnalysis k = analyze(parts, spec, KatzSettings{4.0, 0.0, 12.0, 1.225, false, false, false, false, 4});
    const KatzModel& km = k.model;
    ASSERT_EQ(km.buried, 0);
    const Index n = km.surface.size();
    suscap::Points nodes(4 * n, 3);
    suscap::Quads q(n, 4);
    for (Index p = 0; p < n; ++p) {
        for (int c = 0; c < 4; ++c) {
            nodes.row(4 * p + c) = km.surface.corners.block(p, 3 * c, 1, 3);
            q(p, c) = 4 * p + c;
        }
    }
    const Index S = static_cast<Index>(km.strip_part.size());
    const Index stations = km.wake_lines[0].rows();
    suscap::Lines lines(S + 1, stations);
    for (Index i = 0; i <= S; ++i) {
        for (Index j = 0; j < stations; ++j) lines.set_node(i, j, row(km.wake_lines[static_cast<size_t>(i)], j));
    }
    // Shared nodes again, for the core's surface-gradient stencils.
    const suscap::Welded welded = suscap::weld_with_map(suscap::PanelSet(nodes, q));
    ASSERT_EQ(welded.map.size(), n);
    suscap::Model sm(welded.panels, {suscap::Wake(lines, km.strip_upper, km.strip_lower)}, km.s_ref, km.c_ref, km.b_ref,
                     km.x_ref);
    // Both take the one kernel with its far-field form at the same ratio.
    suscap::Suscap core(sm, suscap::Freestream{4.0, 0.0, 0.0, 12.0}, "gradient", false);
    const suscap::Result cr = *core.run();
    const double scale = k.result.mu.cwiseAbs().maxCoeff();
    EXPECT_LT((k.result.mu - cr.phi).cwiseAbs().maxCoeff(), 1e-8 * scale);
    EXPECT_NEAR(k.result.CL_circulation, core.lift_from_circulation(), 1e-8);
    EXPECT_NEAR(k.result.CDi, core.induced_drag_trefftz(), 0.02 * k.result.CDi);
    EXPECT_NEAR(k.result.CL, cr.CL, 0.05 * cr.CL);
}

TEST(KatzSolve, RectangularWingOpenAndCappedTips) {
    // AR 6: lift slope, the same circulation lift with open and closed tips,
    // and e below the elliptic optimum (lifting-line theory: 0.96 to 0.98).
    const double A = 6.0, alpha = 4.0;
    const KatzModel capped = model_from_suscap(suscap::rectangular_wing());
    const KatzPanelResult r = solve(capped, 1.0, alpha, 0.0, 1.0);
    const double slope = r.CL_circulation / (alpha * M_PI / 180.0);
    EXPECT_GT(slope, 4.25);
    EXPECT_LT(slope, 4.55);
    // The upper and lower trailing-edge panels share an edge here: across it
    // μ jumps by the circulation, so the surface velocity must not difference
    // over it, and the pressure lift then agrees with the circulation lift.
    EXPECT_NEAR(r.CL, r.CL_circulation, 0.05 * r.CL_circulation);
    for (Index s = 0; s < capped.strip_upper.size(); ++s) {
        for (const IndexArray& table : capped.neighbours) {
            EXPECT_NE(table[capped.strip_upper[s]], capped.strip_lower[s]) << s;
            EXPECT_NE(table[capped.strip_lower[s]], capped.strip_upper[s]) << s;
        }
    }

    std::vector<suscap::Section> sections{{Vec3(0, -3, 0), 1.0, 0.09, 0.0}, {Vec3(0, 3, 0), 1.0, 0.09, 0.0}};
    std::vector<suscap::Component> open{suscap::lifting_surface(sections, 20, 10, "wing", false, false)};
    const suscap::Model open_model = suscap::assemble(open, {{"wing", Vec3::UnitX(), suscap::wake_stations(40.0, 12),
                                                              Vec3::Zero(), std::nullopt}},
                                                      6.0, 1.0, 6.0, Vec3(0.25, 0, 0));
    const KatzPanelResult ro = solve(model_from_suscap(open_model), 1.0, alpha, 0.0, 1.0);
    EXPECT_NEAR(ro.CL_circulation, r.CL_circulation, 0.005 * r.CL_circulation);

    const double e = r.CL_circulation * r.CL_circulation / (M_PI * A * r.CDi);
    EXPECT_GE(e, 0.94);
    EXPECT_LE(e, 1.0);
}

TEST(KatzSolve, ThinTipCapsKeepAFinitePressure) {
    // A tip cap's two spanwise neighbours, the upper and the lower tip
    // panel, lie straight across the cap from one another, as close as the
    // section is thick there: Δμ over that line made Cp of −6.6e5 at 0.1 %
    // thick, −2e9 at 0.01 % and −1205 near the trailing edge at 9 %. Over
    // the path along the surface the caps' Cp is −0.16 to −0.46, and the
    // least Cp anywhere is the leading edge's suction (−1.0 to −1.7; −3.8 on
    // the first panel of the 0.01 % plate).
    struct Case {
        double thickness;
        int chord_points, span_panels;
    };
    for (const Case c : {Case{1e-3, 8, 6}, Case{1e-4, 20, 6}, Case{0.09, 20, 10}}) {
        SCOPED_TRACE(cformat("t %g, %d × %d", c.thickness, c.chord_points, c.span_panels));
        const KatzModel m =
            model_from_suscap(suscap::rectangular_wing(6.0, 1.0, c.thickness, c.chord_points, c.span_panels));
        const KatzPanelResult r = solve(m, 1.0, 5.0, 0.0, 1.0);
        ASSERT_TRUE(r.cp.allFinite());
        EXPECT_GT(r.cp.minCoeff(), -10.0);
    }
}

TEST(KatzSolve, ThinSectionsPressureLiftUnderRefinement) {
    // The pressure lift of rectangular wings (aspect ratio 6, α 5°) on 8 and
    // 20 points along the chord against the same wing's on 40. At the edges
    // of a thin section on a coarse chord the surface turns by 40° to 90°
    // from one panel to the next, and μ differenced over the straight line
    // between the two neighbours' centres, which cuts across the nose, put
    // the pressure lift on 8 points 20 % (9 % thick) and 16 % (1 % and
    // 0.01 %) above the refined one. The bound, 3 %, is about half the 9 %
    // section's own change in circulation lift from 8 to 40 points (5.2 %),
    // which no surface velocity enters.
    for (const double t : {0.09, 1e-2, 1e-4}) {
        const double fine = solve(model_from_suscap(suscap::rectangular_wing(6.0, 1.0, t, 40, 10)), 1.0, 5.0, 0.0, 1.0).CL;
        for (const int points : {8, 20}) {
            SCOPED_TRACE(cformat("t %g, %d points", t, points));
            const KatzPanelResult r =
                solve(model_from_suscap(suscap::rectangular_wing(6.0, 1.0, t, points, 10)), 1.0, 5.0, 0.0, 1.0);
            EXPECT_NEAR(r.CL, fine, 0.03 * fine);
        }
    }
}

TEST(KatzSolve, ATipOfNoThicknessKeepsItsPressureLift) {
    // A 9 % root tapering in thickness to a tip of none: beside the tip the
    // upper and the lower panel share three corners, and the path between
    // their centres runs over one of their shared sides, not over the
    // diagonal two of the corners span (CL 1.61 and Cp −538 on 8 strips).
    // The pressure lift is the limit of ever thinner tips.
    auto solved = [](double tip_thickness) {
        const std::vector<suscap::Section> sections{{Vec3(0, 0, 0), 1.0, 0.09, 0.0},
                                                    {Vec3(0, 3, 0), 1.0, tip_thickness, 0.0}};
        const suscap::Model m = suscap::assemble(
            {suscap::lifting_surface(sections, 12, 8)},
            {suscap::WakeSpec{"wing", Vec3::UnitX(), suscap::wake_stations(40.0, 12), Vec3::Zero(), std::nullopt}}, 3.0,
            1.0, 3.0);
        return solve(model_from_suscap(m), 1.0, 4.0, 0.0, 1.0);
    };
    const KatzPanelResult sharp = solved(0.0);
    EXPECT_NEAR(sharp.CL, solved(1e-5).CL, 0.01 * sharp.CL);
    EXPECT_GT(sharp.cp.minCoeff(), -5.0);
}

// Strips [first, first + count) of a wake, in the same or the opposite
// filament order.
suscap::Wake sub_wake(const suscap::Wake& w, Index first, Index count, bool reverse, const std::string& name) {
    suscap::Lines lines(count + 1, w.lines.n_nodes());
    IndexArray upper(count), lower(count);
    for (Index k = 0; k <= count; ++k) {
        const Index line = reverse ? first + count - k : first + k;
        for (Index j = 0; j < w.lines.n_nodes(); ++j) lines.set_node(k, j, w.lines.node(line, j));
    }
    for (Index k = 0; k < count; ++k) {
        const Index strip = reverse ? first + count - 1 - k : first + k;
        upper[k] = w.upper[strip];
        lower[k] = w.lower[strip];
    }
    return suscap::Wake(lines, upper, lower, std::nullopt, name);
}

TEST(KatzSolve, FinStripsKeepTheirSignInSideslip) {
    // The default glider, every lifting part, in sideslip: the fin's
    // trailing edge runs from its root up, its upper panels on +y. Its
    // strips' Kutta–Joukowski force ρΓ(Δs × V) must push the fin the way its
    // pressures do, and the Trefftz drag and circulation lift must be
    // SUSCAP's on the same airframe (one kernel, the same straight wakes, its
    // own reading of the sheets). Read root to tip, the fin's circulation
    // entered with the wrong sign: at 8° its strips pushed against its
    // pressures and CDi came out 45 % above SUSCAP's.
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = aircraft::build_aircraft(spec);
    const panel_method::PanelLoft loft{16, 9};
    for (const double beta : {8.0, -8.0}) {
        KatzSettings s;
        s.sideslip_deg = beta;
        s.include_fin = true;
        s.loft = loft;
        const KatzAnalysis k = analyze(parts, spec, s);
        const double a = s.alpha_deg * M_PI / 180.0, b = beta * M_PI / 180.0;
        const Vec3 V = s.speed * Vec3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
        double strips_side = 0.0, pressure_side = 0.0;
        for (size_t j = 0; j < k.model.strip_part.size(); ++j) {
            if (k.model.strip_part[j] != "fin") continue;
            const Vec3 d = k.model.strip_nodes[j][1] - k.model.strip_nodes[j][0];
            strips_side += s.rho * k.result.circulation[static_cast<Index>(j)] * d.cross(V).y();
        }
        for (Index i = 0; i < k.result.force.rows(); ++i) {
            if (k.result.patch_names[static_cast<size_t>(k.result.patch[i])] == "fin") pressure_side += k.result.force(i, 1);
        }
        ASSERT_GT(std::abs(pressure_side), 5.0) << beta;
        EXPECT_NEAR(strips_side, pressure_side, 0.3 * std::abs(pressure_side)) << beta;

        panel_method::PanelAnalysisSettings ps;
        ps.sideslip_deg = beta;
        ps.parts = panel_method::PartSwitches{true, true, false, true};
        ps.wake_station_count = 4;
        ps.loft = loft;
        const panel_method::PanelAnalysisResult su = panel_method::analyze(parts, spec, ps);
        EXPECT_NEAR(k.result.CDi, su.induced_drag, 0.02 * su.induced_drag) << beta;
        EXPECT_NEAR(k.result.CL_circulation, su.circulation_lift, 0.002) << beta;
    }
}

TEST(KatzSolve, WakeLoadsDoNotDependOnTheFilamentOrder) {
    // A SUSCAP model may number a wake's filaments either way (the shapes'
    // left halves run from the root towards −y). The potential is the same,
    // so the Kutta–Joukowski lift and the Trefftz drag must be too. Read in
    // filament order, a wake numbered right to left gave CL −0.318 against
    // +0.318, and the two halves of one wing, each numbered root to tip,
    // cancelled to CL 0.
    const suscap::Model base = suscap::rectangular_wing(6.0, 1.0, 0.09, 16, 10, 40.0, 8);
    const suscap::Wake& w = base.wakes.front();
    const Index n = w.n_strips(), half = n / 2;
    ASSERT_EQ(n % 2, 0);
    auto with_wakes = [&](std::vector<suscap::Wake> wakes) {
        suscap::Model m = base;
        m.wakes = std::move(wakes);
        return solve(model_from_suscap(m), 1.0, 4.0, 0.0, 1.0);
    };
    const KatzPanelResult ref = with_wakes({w});
    // The same two half-wakes numbered left to right: the reference of the
    // split sheet's drag, which ends at the root on both sides.
    const KatzPanelResult split_ref =
        with_wakes({sub_wake(w, 0, half, false, "left"), sub_wake(w, half, half, false, "right")});
    ASSERT_GT(ref.CL_circulation, 0.2);
    struct Case {
        const char* what;
        std::vector<suscap::Wake> wakes;
        const KatzPanelResult* same_as;
    };
    const std::vector<Case> cases{
        {"right to left", {sub_wake(w, 0, n, true, "wake")}, &ref},
        {"halves root to tip", {sub_wake(w, 0, half, true, "left"), sub_wake(w, half, half, false, "right")}, &split_ref},
        {"halves tip to root", {sub_wake(w, 0, half, false, "left"), sub_wake(w, half, half, true, "right")}, &split_ref},
    };
    for (const Case& c : cases) {
        const KatzPanelResult r = with_wakes(c.wakes);
        EXPECT_NEAR(r.CL_circulation, ref.CL_circulation, 1e-9 * ref.CL_circulation) << c.what;
        EXPECT_NEAR(r.CDi, c.same_as->CDi, 1e-9 * c.same_as->CDi) << c.what;
        EXPECT_NEAR(r.CL, ref.CL, 1e-9 * ref.CL) << c.what;
    }
}

TEST(KatzSolve, TooLargeAModelIsRefused) {
    const KatzModel m = body_model(suscap::sphere(1.0, 8, 6));
    KatzSolveOptions small;
    small.memory_limit = 1024;
    EXPECT_THROW(solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, small), suscap::ModelTooLarge);
}

// A panel number past the surface, in the SUSCAP model it is taken from or
// in the model itself, or a table of the wrong length, is refused with a
// message (in both languages), never read.
TEST(KatzModel, PanelNumbersPastTheSurfaceAreRefused) {
    const suscap::Model wing = suscap::rectangular_wing(6.0, 1.0, 0.09, 4, 2, 10.0, 2);
    const Index n = wing.surface.n();
    auto refused = [](const std::function<void()>& act, const std::string& what) {
        try {
            act();
            ADD_FAILURE() << what << ": no error";
        } catch (const InvalidValue& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("パネル法(Katz)のモデルの", 0), 0u) << what << ": " << text;
            set_current_language("en");
            EXPECT_FALSE(contains_japanese(tr(text))) << what << ": " << tr(text);
            set_current_language("ja");
        }
    };
    for (const bool upper : {true, false}) {
        suscap::Model bad = wing;
        (upper ? bad.wakes[0].upper : bad.wakes[0].lower)[0] = n;
        refused([&] { model_from_suscap(bad); }, upper ? "SUSCAP upper" : "SUSCAP lower");
    }
    const KatzModel good = model_from_suscap(wing);
    ASSERT_GT(good.wake_upper.size(), 0);
    ASSERT_GT(good.strip_upper.size(), 0);
    const std::vector<std::pair<const char*, std::function<void(KatzModel&)>>> cases = {
        {"wake upper", [n](KatzModel& m) { m.wake_upper[m.wake_upper.size() - 1] = n; }},
        {"wake lower", [n](KatzModel& m) { m.wake_lower[0] = n + 5; }},
        {"strip upper", [](KatzModel& m) { m.strip_upper[0] = -1; }},
        {"strip lower", [n](KatzModel& m) { m.strip_lower[0] = n; }},
        {"neighbour", [n](KatzModel& m) { m.neighbours[2][0] = n; }},
        {"neighbour below -1", [](KatzModel& m) { m.neighbours[0][1] = -2; }},
        {"short wake table", [](KatzModel& m) { m.wake_lower.conservativeResize(m.wake_lower.size() - 1); }},
        {"short neighbour table", [](KatzModel& m) { m.neighbours[3].conservativeResize(0); }},
        {"a part name short", [](KatzModel& m) { m.strip_part.pop_back(); }},
    };
    for (const auto& [what, spoil] : cases) {
        KatzModel m = good;
        spoil(m);
        refused([&] { solve(m, 1.0, 4.0, 0.0, 1.0); }, what);
    }
    // The model as made still solves.
    EXPECT_GT(solve(good, 1.0, 4.0, 0.0, 1.0).CL_circulation, 0.0);
}

// ---------------------------------------------------------------- past the dense limit

KatzSolveOptions stored_gmres() {
    KatzSolveOptions o;
    o.krylov_min_panels = 1;
    o.storage = suscap::InfluenceStorage::stored;
    return o;
}

KatzSolveOptions on_the_fly() {
    KatzSolveOptions o;
    o.storage = suscap::InfluenceStorage::on_the_fly;
    return o;
}

// A closed sphere of nt × np panels, a lifting wing with its wake and the
// default glider with every lifting part lofted at `loft`.
std::vector<std::pair<std::string, KatzModel>> sphere_wing_glider(int nt, int np, panel_method::PanelLoft loft) {
    const aircraft::AircraftSpec spec = aircraft::glider_airframe();
    const PartMeshMap parts = panel_method::panel_loft(aircraft::build_aircraft(spec), spec, loft);
    std::vector<std::pair<std::string, KatzModel>> cases;
    cases.emplace_back("sphere", body_model(suscap::sphere(1.0, nt, np)));
    cases.emplace_back("wing", model_from_suscap(suscap::rectangular_wing()));
    cases.emplace_back("glider", build_model(parts, spec, true, true, false, true, 4));
    return cases;
}

// Without a stored matrix every product evaluates the same kernel the stored
// assembly does: GMRES then takes the same steps to rounding (the counts
// within one), and the answers agree to rounding, on a closed body, a
// lifting wing with its wake and the default glider with every lifting part.
TEST(KatzOnTheFly, SameAnswerAsTheStoredMatrix) {
    for (const auto& [name, m] : sphere_wing_glider(24, 16, panel_method::PanelLoft{10, 6})) {
        SCOPED_TRACE(name + " of " + std::to_string(m.surface.size()) + " panels");
        const KatzPanelResult stored = solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, stored_gmres());
        const KatzPanelResult fly = solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, on_the_fly());
        ASSERT_TRUE(stored.linear.iterative && stored.linear.record);
        ASSERT_TRUE(fly.linear.iterative && fly.linear.record);
        EXPECT_FALSE(stored.linear.on_the_fly);
        EXPECT_TRUE(fly.linear.on_the_fly);
        EXPECT_TRUE(stored.linear.record->converged()) << stored.linear.record->message();
        EXPECT_TRUE(fly.linear.record->converged()) << fly.linear.record->message();
        // The stored matrix's entries and the kernels' sums round apart in
        // the last bits, which can move the last iteration across the aim.
        EXPECT_LE(std::abs(fly.linear.record->iterations() - stored.linear.record->iterations()), 1);
        EXPECT_TRUE(std::isnan(fly.condition_number));
        EXPECT_LT(fly.residual, 1e-8 * fly.sigma.norm());
        const double mu_scale = stored.mu.cwiseAbs().maxCoeff();
        RecordProperty(name + "_agreement",
                       cformat("%ld panels, %d iterations: mu %.1e relative, Cp %.1e, CL %.1e", static_cast<long>(m.surface.size()),
                               fly.linear.record->iterations(), (fly.mu - stored.mu).cwiseAbs().maxCoeff() / mu_scale,
                               (fly.cp - stored.cp).cwiseAbs().maxCoeff(), std::fabs(fly.CL - stored.CL)));
        EXPECT_LT((fly.mu - stored.mu).cwiseAbs().maxCoeff(), 1e-8 * mu_scale);
        EXPECT_LT((fly.cp - stored.cp).cwiseAbs().maxCoeff(), 1e-8);
        EXPECT_NEAR(fly.CL, stored.CL, 1e-9);
        if (m.wake) {
            EXPECT_NEAR(fly.CL_circulation, stored.CL_circulation, 1e-9);
        }
        // The lofted glider's strips do not close round the leading edge:
        // blocks of their chordwise runs take 20 iterations (25 while the
        // fin's blocks ran up its span), the trailing-edge pairs alone took 36.
        if (name == "glider") {
            EXPECT_LE(fly.linear.record->iterations(), 22);
        }
        EXPECT_NE(fly.linear.summary().find("その場で計算"), std::string::npos) << fly.linear.summary();
    }
}

// The strip blocks follow the chord whichever way a part's corners run: a
// wing whose every panel starts one corner on (its front and back
// neighbours then lie along the span, as on the fin, lofted spanwise and
// stood on end) has the same system and takes the same iterations. Walked
// through the front and back slots regardless, each block held the two
// trailing-edge panels of its strip alone and GMRES needed about twice the
// iterations (47 against 13 here); on the default glider at the finest loft
// the fin's strips stalled it.
TEST(KatzOnTheFly, StripBlocksFollowTheChordWhicheverWayTheCornersRun) {
    const suscap::Model wing = suscap::rectangular_wing(6.0, 1.0, 0.09, 20, 10);
    suscap::Quads turned = wing.surface.quads();
    for (Index p = 0; p < turned.rows(); ++p) {
        for (int k = 0; k < 4; ++k) turned(p, k) = wing.surface.quads()(p, (k + 1) % 4);
    }
    const suscap::Model quarter(suscap::PanelSet(wing.surface.nodes(), turned, wing.surface.patch(),
                                                 wing.surface.patch_names()),
                                wing.wakes, wing.s_ref, wing.l_ref, wing.b_ref, wing.x_ref, wing.name);
    const KatzModel m = model_from_suscap(wing), mq = model_from_suscap(quarter);
    // The turned frames: the chordwise axis now lies along the span.
    ASSERT_GT(std::fabs(row(mq.surface.c_hat, mq.strip_lower[0])[1]), 0.9);
    const KatzPanelResult r = solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, on_the_fly());
    const KatzPanelResult rq = solve(mq, 12.0, 4.0, 0.0, 1.225, {}, {}, on_the_fly());
    ASSERT_TRUE(r.linear.record && rq.linear.record);
    ASSERT_TRUE(r.linear.record->converged() && rq.linear.record->converged()) << rq.linear.record->message();
    RecordProperty("iterations", cformat("%d as lofted, %d turned", r.linear.record->iterations(),
                                         rq.linear.record->iterations()));
    EXPECT_LE(std::abs(rq.linear.record->iterations() - r.linear.record->iterations()), 1);
    // The same system (each kernel flattens a panel by its diagonals) solved
    // to the GMRES tolerance.
    EXPECT_LT((rq.mu - r.mu).cwiseAbs().maxCoeff(), 1e-7 * r.mu.cwiseAbs().maxCoeff());
    EXPECT_NEAR(rq.CL_circulation, r.CL_circulation, 1e-7 * std::fabs(r.CL_circulation));
}

// Millimetre panels metres from the origin (a sphere with panels the size of
// the default glider's wing-tip panels, where its tips are): each centre lies
// in its own panel's plane only to the rounding of its coordinates. The
// stored and the on-the-fly solve still have the diagonal −½ and match the
// potential flow μ = U (x − x0)/2. When the kernel took the rounding for a
// side, 63 of the 384 centres got its one-sided ±1 on their own panels, the
// products' diagonal was 0 or −1 there, and μ came out 7 off.
TEST(KatzOnTheFly, SmallPanelsFarFromTheOriginKeepTheirDiagonal) {
    const double radius = 0.02;
    const Vec3 centre(0.3, 6.7, 1.0);
    const KatzModel m = body_model(suscap::sphere(radius, 24, 16, centre));
    const KatzPanelResult stored = solve(m, 1.0, 0.0, 0.0, 1.225, {}, {}, stored_gmres());
    const KatzPanelResult fly = solve(m, 1.0, 0.0, 0.0, 1.225, {}, {}, on_the_fly());
    ASSERT_TRUE(stored.linear.record && fly.linear.record);
    ASSERT_TRUE(fly.linear.record->converged()) << fly.linear.record->message();
    EXPECT_LT((fly.mu - stored.mu).cwiseAbs().maxCoeff(), 1e-8 * radius);
    // The unit sphere's error at this resolution, scaled to the radius.
    double worst = 0.0;
    for (Index i = 0; i < m.surface.size(); ++i) {
        worst = std::max(worst, std::fabs(fly.mu[i] - 0.5 * (m.surface.collocation(i, 0) - centre[0])));
    }
    EXPECT_LT(worst, 0.02 * radius);
}

// The far-field form against the closed forms everywhere in whole
// solutions: a sphere, a lifting wing with its wake and the default glider
// with every lifting part move by far less than their discretisation error
// (CL within 1e-6, Cp within 1e-4; measured 3e-9 and 8.6e-6 at most).
TEST(KatzFarField, WholeSolutionsAgainstTheClosedForms) {
    for (const auto& [name, m] : sphere_wing_glider(32, 24, panel_method::PanelLoft{12, 8})) {
        SCOPED_TRACE(name + " of " + std::to_string(m.surface.size()) + " panels");
        KatzSolveOptions exact = stored_gmres(), far = stored_gmres();
        exact.far_field_ratio = suscap::NO_FAR_FIELD;
        const KatzPanelResult re = solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, exact);
        const KatzPanelResult rf = solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, far);
        const double dcp = (rf.cp - re.cp).cwiseAbs().maxCoeff();
        RecordProperty(name + "_far_field", cformat("%ld panels: Cp %.1e, CL %.1e", static_cast<long>(m.surface.size()), dcp,
                                                    std::fabs(rf.CL - re.CL)));
        EXPECT_LT(dcp, 1e-4);
        EXPECT_NEAR(rf.CL, re.CL, 1e-6);
        if (m.wake) {
            EXPECT_NEAR(rf.CL_circulation, re.CL_circulation, 1e-6);
        }
        // The far form does change the numbers (the test is not vacuous).
        EXPECT_GT(dcp, 1e-12);
    }
}

// `m` at α solved each way (stored LU, stored GMRES, on the fly) is refused
// as singular; `check` reads each refusal's text.
void expect_singular_on_every_path(const KatzModel& m, double alpha, const std::function<void(const std::string&)>& check) {
    KatzSolveOptions lu;
    lu.storage = suscap::InfluenceStorage::stored;
    for (const auto& [name, options] :
         {std::pair{"LU", lu}, std::pair{"GMRES", stored_gmres()}, std::pair{"on the fly", on_the_fly()}}) {
        SCOPED_TRACE(name);
        try {
            solve(m, 12.0, alpha, 0.0, 1.225, {}, {}, options);
            ADD_FAILURE() << "no error";
        } catch (const SingularSystem& e) {
            check(e.what());
        }
    }
}

// A wake panel reaching out to 1e200 overflows the kernel: its coefficients
// are not finite. The stored solve (LU or GMRES) and the solve on the fly
// refuse the system alike, with the one text, before any number is shown.
TEST(KatzOnTheFly, ANonFiniteWakeCoefficientIsRefusedAsSingular) {
    KatzModel m = model_from_suscap(suscap::rectangular_wing());
    ASSERT_TRUE(m.wake);
    Corners far = m.wake->corners;
    far.block(0, 6, 1, 6) *= 1e200;
    m.wake = make_geometry(far);
    expect_singular_on_every_path(m, 4.0, [](const std::string& text) {
        EXPECT_EQ(text, "連立方程式の係数に有限でない値があります: パネルの形状を確かめてください");
    });
}

TEST(KatzSolve, AWingOfNoThicknessIsRefusedOnEveryPath) {
    // Its two faces lie on one another: no interior for the internal
    // condition, whichever way the system is solved.
    const KatzModel m = model_from_suscap(suscap::rectangular_wing(6.0, 1.0, 0.0, 8, 6));
    expect_singular_on_every_path(m, 5.0, [](const std::string& text) {
        EXPECT_NE(text.find("重なったパネルがあります (パネル "), std::string::npos) << text;
    });
}

// The sphere refined on the fly against the potential flow μ = U x/2,
// Cp = 1 − 9/4 sin²ψ: closer than the stored solve of a quarter the panels.
TEST(KatzOnTheFly, RefinedSphereAgainstThePotentialFlow) {
    const auto coarse = sphere_errors(24, 16), fine = sphere_errors(48, 32, on_the_fly());
    RecordProperty("mu_error", cformat("%.4f → %.4f", coarse.first, fine.first));
    RecordProperty("cp_error", cformat("%.4f → %.4f", coarse.second, fine.second));
    EXPECT_LT(fine.first, 0.7 * coarse.first);
    EXPECT_LT(fine.second, 0.7 * coarse.second);
}

// No LU to fall back on: a solve that does not converge is refused with its
// reason, a cancel is heard during the products, and the memory rule still
// refuses a model past the limit.
TEST(KatzOnTheFly, NoConvergenceCancelAndMemoryAreRefused) {
    const KatzModel m = model_from_suscap(suscap::rectangular_wing());
    KatzSolveOptions starved = on_the_fly();
    starved.krylov = SolverControl{2, 1e-8};
    try {
        solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, starved);
        FAIL() << "no error";
    } catch (const suscap::SolveNotConverged& e) {
        EXPECT_NE(std::string(e.what()).find("LU 分解に切り替えられません"), std::string::npos) << e.what();
    }

    // Stop once GMRES has begun: the reports reach the solve and no further.
    int last = 0;
    bool solving = false;
    try {
        solve(m, 12.0, 4.0, 0.0, 1.225, [&](int p, const std::string&) { solving = (last = p) >= 80; }, [&] { return solving; },
              on_the_fly());
        FAIL() << "no error";
    } catch (const Cancelled& e) {
        EXPECT_EQ(std::string(e.what()), "パネル法(Katz)を停止しました");
    }
    EXPECT_GE(last, 80);
    EXPECT_LT(last, 88);

    KatzSolveOptions small = on_the_fly();
    small.memory_limit = 1024;
    EXPECT_THROW(solve(m, 12.0, 4.0, 0.0, 1.225, {}, {}, small), suscap::ModelTooLarge);
}

}  // namespace
}  // namespace halvane::katz
