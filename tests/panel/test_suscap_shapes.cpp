// The shape generator: structured surfaces, welding and orientation, the
// analytic bodies and lifting surfaces (topology and closed-form volumes), the
// assembly of models, and the generated models through the solver against
// classical flows (sphere, 6:1 spheroid, cross-flow cylinder, AR 6 wing).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "common/errors.h"
#include "panel/suscap_shapes.h"
#include "panel/suscap_solver.h"
#include "panel/suscap_test_bodies.h"
#include "support/test_support.h"

namespace halvane::suscap {
namespace {

Vec3 row(const Points& p, Index i) { return p.row(i).transpose(); }

// A grid of ni × nj points (i, j, 0).
Points flat_grid(Index ni, Index nj) {
    Points P(ni * nj, 3);
    for (Index i = 0; i < ni; ++i) {
        for (Index j = 0; j < nj; ++j) P.row(i * nj + j) << double(i), double(j), 0.0;
    }
    return P;
}

// Closed, consistently oriented surface: V − E + F = 2 over the used nodes,
// every directed edge once and its reverse once.
void expect_closed_manifold(const PanelSet& ps) {
    std::map<std::pair<std::int64_t, std::int64_t>, int> edges;
    std::set<std::int64_t> used;
    for (Index p = 0; p < ps.n(); ++p) {
        std::vector<std::int64_t> ring;
        for (int k = 0; k < 4; ++k) {
            const std::int64_t v = ps.quads()(p, k);
            if (ring.empty() || ring.back() != v) ring.push_back(v);
        }
        if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
        for (size_t k = 0; k < ring.size(); ++k) {
            used.insert(ring[k]);
            ++edges[{ring[k], ring[(k + 1) % ring.size()]}];
        }
    }
    for (const auto& [e, count] : edges) {
        ASSERT_EQ(count, 1) << e.first << "-" << e.second;
        ASSERT_EQ(edges.count({e.second, e.first}), 1u) << e.first << "-" << e.second;
    }
    const long V = static_cast<long>(used.size()), E = static_cast<long>(edges.size()) / 2, F = ps.n();
    EXPECT_EQ(V - E + F, 2);
}

bool is_triangle(const PanelSet& ps, Index p) {
    std::set<std::int64_t> s;
    for (int k = 0; k < 4; ++k) s.insert(ps.quads()(p, k));
    return s.size() == 3;
}

// ---------------------------------------------------------------- surfaces

TEST(StructuredSurface, NumberingWrapsAndFlip) {
    const Points P = flat_grid(3, 4);
    const PanelSet plain = structured_surface(P, 3, 4);
    ASSERT_EQ(plain.n(), 6);
    EXPECT_EQ(plain.quads().row(0), (Eigen::Matrix<std::int64_t, 1, 4>() << 0, 4, 5, 1).finished());
    EXPECT_EQ(structured_surface(P, 3, 4, false, false, true).quads().row(0),
              (Eigen::Matrix<std::int64_t, 1, 4>() << 1, 5, 4, 0).finished());
    const PanelSet wj = structured_surface(P, 3, 4, false, true);
    ASSERT_EQ(wj.n(), 8);
    EXPECT_EQ(wj.quads().row(3), (Eigen::Matrix<std::int64_t, 1, 4>() << 3, 7, 4, 0).finished());
    EXPECT_EQ(structured_surface(P, 3, 4, true, true).n(), 12);
    EXPECT_EQ(plain.patch_names(), std::vector<std::string>{"body"});
    EXPECT_THROW(structured_surface(P, 3, 5), InvalidValue);
}

TEST(Weld, PolesDuplicatesCollinearAndKeyRange) {
    // Row 0 is one point repeated (a pole): the first row becomes triangles.
    Points P = flat_grid(3, 4);
    for (Index j = 0; j < 4; ++j) P.row(j) << 0.0, 1.5, 0.0;
    const Welded pole = weld_with_map(structured_surface(P, 3, 4));
    EXPECT_EQ(pole.panels.n(), 6);
    for (Index p = 0; p < 3; ++p) {
        EXPECT_TRUE(is_triangle(pole.panels, p));
        EXPECT_EQ(pole.panels.quads()(p, 0), pole.panels.quads()(p, 3));
    }
    EXPECT_EQ(pole.panels.nodes().rows(), 9);

    // Two identical rows: their panels collapse and are dropped.
    Points D = flat_grid(4, 3);
    D.middleRows(3, 3) = D.middleRows(0, 3);
    const Welded dup = weld_with_map(structured_surface(D, 4, 3));
    EXPECT_EQ(dup.map, (IndexArray(4) << 2, 3, 4, 5).finished());

    // Without coincident points every panel stays; nodes in key order.
    const Welded same = weld_with_map(structured_surface(flat_grid(3, 3), 3, 3));
    EXPECT_EQ(same.map, (IndexArray(4) << 0, 1, 2, 3).finished());
    EXPECT_EQ(same.panels.nodes().rows(), 9);

    // Three distinct collinear nodes: area 1e-14, dropped by the area test.
    Points L(4, 3);
    L << 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 1, 0;
    Quads q(2, 4);
    q << 0, 1, 2, 2, 0, 1, 3, 3;
    const Welded line = weld_with_map(PanelSet(L, q));
    EXPECT_EQ(line.map, (IndexArray(1) << 1).finished());

    // Keys that do not fit a 64-bit integer are refused.
    Points big = flat_grid(2, 2);
    big(0, 0) = 1e12;
    EXPECT_THROW(weld(structured_surface(big, 2, 2)), InvalidValue);
}

TEST(Orientation, VolumeAndOutwardTurning) {
    // Unit cube of six outward squares.
    Points n(8, 3);
    n << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1;
    Quads q(6, 4);
    q << 0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 1, 2, 6, 5, 0, 4, 7, 3;
    const PanelSet cube(n, q);
    EXPECT_NEAR(enclosed_volume(cube), 1.0, 1e-14);
    expect_closed_manifold(cube);
    Quads r = q.rowwise().reverse();
    const PanelSet inward(n, r);
    const PanelSet fixed = ensure_outward(inward);
    EXPECT_NEAR(enclosed_volume(fixed), -enclosed_volume(inward), 1e-14);
    EXPECT_EQ(ensure_outward(fixed).quads(), fixed.quads());
    // A flat sheet through the origin has volume 0 and stays as it is.
    const PanelSet sheet = structured_surface(flat_grid(3, 3), 3, 3, false, false, true);
    EXPECT_EXACT(enclosed_volume(sheet), 0.0);
    EXPECT_EQ(ensure_outward(sheet).quads(), sheet.quads());
}

// ---------------------------------------------------------------- analytic bodies

TEST(Sections, CosineThicknessAndLoop) {
    const VectorXd c = cosine_spacing(5);
    EXPECT_NEAR(c[1], 0.5 * (1 - std::sqrt(0.5)), 1e-15);
    EXPECT_EXACT(c[0], 0.0);
    EXPECT_EXACT(c[4], 1.0);
    EXPECT_ALL_NEAR(cosine_spacing(3, 2.0, 4.0), (VectorXd(3) << 2, 3, 4).finished(), 1e-15);
    EXPECT_EXACT(cosine_spacing(1, 7.0)[0], 7.0);

    EXPECT_EXACT(naca_thickness(0.0, 0.12), 0.0);
    EXPECT_NEAR(naca_thickness(1.0, 0.12), 0.0, 1e-16);
    EXPECT_NEAR(naca_thickness(0.3, 0.12), 0.060007, 1e-6);
    EXPECT_NEAR(naca_thickness(0.5, 0.09), 0.039646, 1e-6);
    EXPECT_EXACT(naca_thickness(-1.0, 0.12), 0.0);
    EXPECT_EXACT(naca_thickness(2.0, 0.12), naca_thickness(1.0, 0.12));

    const Loop2 l = airfoil_loop(4);
    EXPECT_NEAR(l(0, 0), 1.0, 1e-15);
    EXPECT_NEAR(l(1, 1), -0.039646, 1e-6);
    EXPECT_EXACT(l(2, 0), 0.0);
    EXPECT_NEAR(l(3, 1), 0.039646, 1e-6);
    EXPECT_THROW(airfoil_loop(5), InvalidValue);
    const Loop2 c2 = airfoil_loop(8, 0.09, [](double) { return 0.02; });
    const Loop2 c0 = airfoil_loop(8, 0.09);
    EXPECT_TRUE((c2.col(1).array() - c0.col(1).array() - 0.02).abs().maxCoeff() < 1e-15);
    EXPECT_EXACT(c2.col(0), c0.col(0));
}

TEST(AnalyticBodies, ClosedWeldedOutwardWithKnownVolumes) {
    const PanelSet s = sphere();
    EXPECT_EQ(s.n(), 384);
    int tri = 0;
    for (Index p = 0; p < s.n(); ++p) tri += is_triangle(s, p);
    EXPECT_EQ(tri, 48);
    EXPECT_EQ(s.nodes().rows(), 362);
    // The volume of the inscribed polyhedron: bands of 24-gon frusta.
    double v = 0.0;
    for (int i = 0; i < 16; ++i) {
        const double x0 = std::cos(M_PI * i / 16), x1 = std::cos(M_PI * (i + 1) / 16);
        const double r0 = std::sin(M_PI * i / 16), r1 = std::sin(M_PI * (i + 1) / 16);
        // A frustum of regular polygons: area k·r², k = n/2·sin(2π/n).
        const double k = 12.0 * std::sin(2 * M_PI / 24);
        v += (x0 - x1) / 3.0 * k * (r0 * r0 + r0 * r1 + r1 * r1);
    }
    EXPECT_NEAR(enclosed_volume(s), v, 1e-9);
    EXPECT_NEAR(enclosed_volume(s), 4.1013, 1e-4);
    expect_closed_manifold(s);
    for (Index p = 0; p < s.n(); ++p) EXPECT_GT(row(s.centroid(), p).dot(row(s.normal(), p)), 0.0);
    const PanelSet moved = sphere(1.0, 24, 16, Vec3(1, 2, 3));
    EXPECT_TRUE((moved.nodes().rowwise() - Eigen::RowVector3d(1, 2, 3)).isApprox(s.nodes(), 1e-12));

    const PanelSet c = circular_cylinder();
    EXPECT_EQ(c.n(), 1408);
    EXPECT_EQ(c.nodes().rows(), 1378);
    EXPECT_NEAR(enclosed_volume(c), 20.0 * 16.0 * std::sin(2 * M_PI / 32), 1e-9);
    EXPECT_NEAR(enclosed_volume(c), 62.43, 0.005);
    expect_closed_manifold(c);
    for (Index p = 0; p < c.n(); ++p) {
        const double x = c.centroid()(p, 0);
        if (std::abs(std::abs(x) - 10.0) < 1e-12) {
            EXPECT_NEAR(c.normal()(p, 0), x > 0 ? 1.0 : -1.0, 1e-12);
        }
    }
    const PanelSet tube = circular_cylinder(1.0, 20.0, 32, 40, false);
    EXPECT_EQ(tube.n(), 1280);
    for (Index p = 0; p < tube.n(); ++p) {
        EXPECT_GT(tube.centroid()(p, 1) * tube.normal()(p, 1) + tube.centroid()(p, 2) * tube.normal()(p, 2), 0.0);
    }
}

TEST(AnalyticBodies, PointedEndsCapsAndRoll) {
    const VectorXd x = (VectorXd(4) << 0.0, 1.0, 2.0, 3.0).finished();
    const VectorXd r = (VectorXd(4) << 0.0, 0.5, 0.5, 0.5).finished();
    // No cap at a zero radius: a fan of triangles around one node.
    const PanelSet b = body_of_revolution(x, r, 16, true, false, true, true);
    EXPECT_EQ(b.n(), 16 * 3 + 32);
    for (Index p = 0; p < 16; ++p) EXPECT_TRUE(is_triangle(b, p));
    expect_closed_manifold(b);
    EXPECT_GT(enclosed_volume(b), 0.0);
    // Descending stations face inward first and are turned as a whole.
    const PanelSet back = body_of_revolution(x.reverse(), r.reverse(), 16, false, true, true, true);
    EXPECT_NEAR(enclosed_volume(back), enclosed_volume(b), 1e-12);
    // The roll puts no node in the plane z = 0.
    const PanelSet rolled = body_of_revolution(x, r, 16, true, false, false, true, M_PI / 16);
    for (Index i = 0; i < rolled.nodes().rows(); ++i) {
        if (rolled.nodes()(i, 1) != 0.0 || rolled.nodes()(i, 2) != 0.0) {
            EXPECT_GT(std::abs(rolled.nodes()(i, 2)), 1e-3);
        }
    }
}

// ---------------------------------------------------------------- lifting surfaces

std::vector<Section> straight(double y0, double y1) {
    return {{Vec3(0, y0, 0), 1.0, 0.09, 0.0}, {Vec3(0, y1, 0), 1.0, 0.09, 0.0}};
}

TEST(LiftingSurface, StationsCountsCutsAndTrailingEdge) {
    const Component one = lifting_surface(straight(0, 2), 16);
    EXPECT_EQ(one.te_nodes->rows(), 2);
    EXPECT_EQ(one.te_upper->size(), 1);
    // Station fractions appear as the trailing-edge y values.
    struct Case {
        std::string dist;
        std::vector<double> y;
    };
    for (const Case& c : {Case{"cosine", {0, 0.146447, 0.5, 0.853553, 1}}, Case{"tip", {0, 0.382683, 0.707107, 0.923880, 1}},
                          Case{"even", {0, 0.25, 0.5, 0.75, 1}}}) {
        const Component w = lifting_surface(straight(0, 1), 16, 4, "w", true, false, std::nullopt, c.dist);
        ASSERT_EQ(w.te_nodes->rows(), 5);
        for (int j = 0; j < 5; ++j) EXPECT_NEAR((*w.te_nodes)(j, 1), c.y[j], 1e-6) << c.dist;
    }
    std::vector<Section> three = straight(0, 1);
    three.push_back({Vec3(0, 2, 0), 1.0, 0.09, 0.0});
    const Component t = lifting_surface(three, 16, std::vector<int>{2, 3});
    EXPECT_TRUE(t.te_nodes->col(1).isApprox((VectorXd(6) << 0, 0.5, 1, 1.25, 1.75, 2).finished(), 1e-14));
    EXPECT_THROW(lifting_surface(three, 16, std::vector<int>{2}), InvalidValue);

    const Component both = lifting_surface(straight(-3, 3), 16, 4, "w", true, true);
    EXPECT_EQ(both.panels.n(), 16 * 4 + 16);
    EXPECT_EQ(both.cut_pairs->size(), 32u);
    EXPECT_EQ(both.panels.patch_names(), std::vector<std::string>{"w"});
    expect_closed_manifold(both.panels);
    for (Index p = 64; p < 72; ++p) EXPECT_NEAR(both.panels.normal()(p, 1), 1.0, 1e-9);   // tip at +3
    for (Index p = 72; p < 80; ++p) EXPECT_NEAR(both.panels.normal()(p, 1), -1.0, 1e-9);  // root at −3
    EXPECT_TRUE(lifting_surface(straight(0, 1), 16, 1, "w", false, false).cut_pairs->empty());
    for (Index j = 0; j < 4; ++j) {
        EXPECT_GT(both.panels.centroid()((*both.te_upper)[j], 2), 0.0);
        EXPECT_LT(both.panels.centroid()((*both.te_lower)[j], 2), 0.0);
    }
    EXPECT_THROW(lifting_surface(straight(0, 0), 16), InvalidValue);  // the trailing panels vanish
}

TEST(LiftingSurface, LeftHalfTwistAndTransform) {
    const Component right = lifting_surface(straight(0.5, 2.5), 12, 3, "R", true, true);
    const Component left = lifting_surface(straight(-0.5, -2.5), 12, 3, "L", true, true);
    EXPECT_GT(enclosed_volume(left.panels), 0.0);
    EXPECT_NEAR(enclosed_volume(left.panels), enclosed_volume(right.panels), 1e-12);
    for (Index j = 0; j < 3; ++j) EXPECT_GT(left.panels.centroid()((*left.te_upper)[j], 2), 0.0);

    std::vector<Section> tw = straight(0, 1);
    for (auto& s : tw) s.twist = 5.0;
    const Component twisted = lifting_surface(tw, 12);
    EXPECT_NEAR((*twisted.te_nodes)(0, 2), -std::sin(5 * M_PI / 180), 1e-12);
    EXPECT_NEAR((*twisted.te_nodes)(0, 0), std::cos(5 * M_PI / 180), 1e-12);
    for (auto& s : tw) s.twist = 1e-12;
    EXPECT_EXACT(lifting_surface(tw, 12).panels.nodes(), lifting_surface(straight(0, 1), 12).panels.nodes());

    RigidTransform id;
    EXPECT_EXACT(lifting_surface(straight(0, 1), 12, 2, "w", true, false, id).panels.nodes(),
              lifting_surface(straight(0, 1), 12, 2).panels.nodes());
    RigidTransform up;
    up.R << 1, 0, 0, 0, 0, -1, 0, 1, 0;
    const Component fin = lifting_surface(straight(0, 1), 12, 2, "fin", true, false, up);
    EXPECT_NEAR((*fin.te_nodes)(2, 2), 1.0, 1e-12);
    EXPECT_GT(enclosed_volume(fin.panels), 0.0);
}

// ---------------------------------------------------------------- assembly

TEST(Assemble, OffsetsCutsDirectionsAndNames) {
    Component a = lifting_surface(straight(0, 1), 8, 2, "A", true, false);
    Component b = lifting_surface(straight(2, 3), 8, 2, "B", true, false);
    a.cut_pairs = CutPairs{{5, 3}};
    b.cut_pairs = CutPairs{{4, 7}};
    const Index na = a.panels.n();
    const VectorXd st = (VectorXd(2) << 1.0, 2.0).finished();
    const Model m = assemble({a, b},
                             {{"B", Vec3(2, 0, 0.1), st, Vec3(0, 0, 0.1), std::nullopt},
                              {"A", Vec3(0, 0, 2), st, Vec3::Zero(), std::string("down")}},
                             2.0, 1.0, 3.0, Vec3(0, 0, 0), "m");
    EXPECT_EQ(m.n_panels(), na + b.panels.n());
    EXPECT_EQ(m.cut_pairs, (CutPairs{{5, 3}, {4 + na, 7 + na}}));
    EXPECT_EQ(m.surface.patch_names(), (std::vector<std::string>{"A", "B"}));
    const Wake& wb = m.wakes[0];
    EXPECT_EQ(wb.name, "B_wake");
    EXPECT_EQ(wb.upper, (b.te_upper->array() + na).matrix());
    EXPECT_EXACT(wb.lines.node(0, 0), row(*b.te_nodes, 0));
    EXPECT_TRUE(wb.lines.node(0, 1).isApprox(row(*b.te_nodes, 0) + Vec3(1, 0, 0.05) + Vec3(0, 0, 0.1), 1e-14));
    const Wake& wa = m.wakes[1];
    EXPECT_EQ(wa.name, "down");
    EXPECT_EQ(wa.upper, *a.te_upper);
    EXPECT_TRUE(wa.lines.node(0, 2).isApprox(row(*a.te_nodes, 0) + Vec3(0, 0, 2), 1e-14));
    EXPECT_TRUE(assemble({a}, {}).wakes.empty());
    EXPECT_THROW(assemble({a}, {{"Z", Vec3::UnitX(), st, Vec3::Zero(), std::nullopt}}), InvalidValue);
    Component body{"body", sphere(), {}, {}, {}, {}};
    EXPECT_THROW(assemble({body}, {{"body", Vec3::UnitX(), st, Vec3::Zero(), std::nullopt}}), InvalidValue);
}

TEST(RectangularWing, DefaultModel) {
    const Model m = rectangular_wing();
    EXPECT_EQ(m.name, "rectangular_wing");
    EXPECT_EXACT(m.s_ref, 6.0);
    EXPECT_EXACT(m.l_ref, 1.0);
    EXPECT_EXACT(m.b_ref, 6.0);
    EXPECT_EXACT(m.x_ref, Vec3(0.25, 0, 0));
    EXPECT_EQ(m.n_panels(), 220);
    EXPECT_EQ(m.surface.patch_names(), std::vector<std::string>{"wing"});
    EXPECT_EQ(m.cut_pairs.size(), 40u);
    ASSERT_EQ(m.wakes.size(), 1u);
    const Wake& w = m.wakes[0];
    EXPECT_EQ(w.name, "wing_wake");
    ASSERT_EQ(w.n_lines(), 11);
    ASSERT_EQ(w.lines.n_nodes(), 13);
    const double ys[] = {-3.0, -2.8532, -2.4271, -1.7634, -0.9271, 0.0, 0.9271, 1.7634, 2.4271, 2.8532, 3.0};
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(w.lines(i, 0, 1), ys[i], 1e-4);
        EXPECT_NEAR(w.lines(i, 0, 0), 1.0, 1e-12);
        EXPECT_NEAR(w.lines(i, 0, 2), 0.0, 1e-15);
    }
    EXPECT_NEAR(w.lines(0, 1, 0) - 1.0, 0.7379, 1e-4);
    EXPECT_NEAR(w.lines(0, 12, 0) - 1.0, 40.0, 1e-12);
    expect_closed_manifold(m.surface);
}

TEST(WakeStations, GeometricStretching) {
    const VectorXd s = wake_stations(30.0, 8);
    const double expected[] = {1.5120, 3.4019, 5.7643, 8.7174, 12.4087, 17.0228, 22.7904, 30.0};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(s[k], expected[k], 1e-4);
    EXPECT_NEAR(s[7], 30.0, 1e-12);
    EXPECT_EXACT(wake_stations(30.0, 1), (VectorXd(1) << 30.0).finished());
    EXPECT_EXACT(wake_stations(10.0, 4, 1.25, 0.5), (VectorXd(4) << 0.5, 1.125, 1.90625, 2.8828125).finished());
    EXPECT_THROW(wake_stations(30.0, 0), InvalidValue);
    EXPECT_THROW(wake_stations(30.0, 4, 1.0), InvalidValue);
}

// ---------------------------------------------------------------- validation models

TEST(WingBodyTail, TableComponentsAndWakes) {
    const Model m = wing_body_tail();
    EXPECT_EQ(m.name, "wing_body_tail");
    EXPECT_NEAR(m.s_ref, 4.3, 1e-12);
    EXPECT_NEAR(m.b_ref, 4.3, 1e-12);
    EXPECT_EXACT(m.l_ref, 1.0);
    EXPECT_NEAR(m.x_ref[0], 2.95, 1e-12);
    EXPECT_EQ(m.surface.patch_names(),
              (std::vector<std::string>{"body", "wing_R", "wing_L", "htail_R", "htail_L", "vtail"}));
    const char* names[] = {"wing_R_wake", "wing_L_wake", "htail_R_wake", "htail_L_wake", "vtail_wake"};
    const double te[] = {3.7, 3.7, 5.95, 5.95, 5.95};
    ASSERT_EQ(m.wakes.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(m.wakes[k].name, names[k]);
        EXPECT_NEAR(m.wakes[k].lines(0, 0, 0), te[k], 1e-12);
        EXPECT_NEAR(m.wakes[k].lines(0, m.wakes[k].n_stations(), 0) - te[k], 40.0, 1e-9);
    }
    // The fin stands in y = 0 from z = R up to R + 0.9.
    const Wake& fin = m.wakes[4];
    EXPECT_NEAR(fin.lines(0, 0, 2), 0.4, 1e-12);
    EXPECT_NEAR(fin.lines(fin.n_lines() - 1, 0, 2), 1.3, 1e-12);
    EXPECT_NEAR(fin.lines(0, 0, 1), 0.0, 1e-12);
    EXPECT_NEAR(m.wakes[0].lines(0, 1, 0) - 3.7, 1.203, 1e-3);
    for (Index p = 0; p < m.n_panels(); ++p) EXPECT_GT(m.surface.area()[p], 1e-10);

    const Model wider = wing_body_tail({{"wing_semispan", 2.0}, {"no_such_key", 1.0}});
    EXPECT_NEAR(wider.s_ref, 4.8, 1e-12);
    EXPECT_NEAR(wider.b_ref, 4.8, 1e-12);
    EXPECT_NEAR(wing_body_tail().s_ref, 4.3, 1e-12);
    const Model up = wing_body_tail({}, 12, 16, 6, 4, {7, 9, 6}, 40.0, 10, 5.0);
    const Wake& w = up.wakes[0];
    EXPECT_NEAR((w.lines(0, 3, 2) - w.lines(0, 0, 2)) / (w.lines(0, 3, 0) - w.lines(0, 0, 0)), std::tan(5 * M_PI / 180),
                1e-12);

    // The ogive profile: pointed at both ends, cylinder radius R.
    const PanelSet body = ogive_body(7.0, 0.8, 1.75, 0.9, 7, 9, 6, 12);
    expect_closed_manifold(body);
    double rmax = 0.0, xmin = 1e9, xmax = -1e9;
    for (Index i = 0; i < body.nodes().rows(); ++i) {
        rmax = std::max(rmax, std::hypot(body.nodes()(i, 1), body.nodes()(i, 2)));
        xmin = std::min(xmin, body.nodes()(i, 0));
        xmax = std::max(xmax, body.nodes()(i, 0));
    }
    EXPECT_NEAR(rmax, 0.4, 1e-12);
    EXPECT_EXACT(xmin, 0.0);
    EXPECT_NEAR(xmax, 7.0, 1e-12);
}

TEST(CruciformMissile, NamesReferencesOffsetsAndDirections) {
    const Model m = cruciform_missile();
    EXPECT_EQ(m.name, "cruciform_missile_d4_withtail");
    EXPECT_EQ(cruciform_missile(0.0, false, {}, 8, 8, 2, 4, 4).name, "cruciform_missile_d0_notail");
    EXPECT_EQ(cruciform_missile(-2.5, true, {}, 8, 8, 2, 4, 4).name, "cruciform_missile_d-2.5_withtail");
    EXPECT_NEAR(m.s_ref, 2551.76, 0.01);
    EXPECT_EXACT(m.l_ref, 57.0);
    EXPECT_NEAR(m.x_ref[0], 507.9, 1e-12);
    ASSERT_EQ(m.wakes.size(), 8u);
    EXPECT_EQ(m.wakes[0].name, "canard_R_wake");
    EXPECT_EQ(m.wakes[7].name, "tail_D_wake");
    EXPECT_EQ(cruciform_missile(4.0, false, {}, 8, 8, 2, 4, 4).wakes.size(), 4u);
    EXPECT_EQ(cruciform_missile(4.0, false, {}, 8, 8, 2, 4, 4).surface.patch_names().size(), 5u);

    // Offsets of the wake rows beyond the trailing edge (δ = 4: only the
    // vertical pair), and the chord-line directions of the deflected pair.
    auto shift = [](const Wake& w) { return Vec3(w.lines.node(0, 1) - w.lines.node(0, 0)); };
    const double d = 4.0 * M_PI / 180;
    const double s1 = wake_stations(6000.0, 6)[0];
    EXPECT_NEAR(s1, 532.917, 1e-3);
    EXPECT_TRUE(shift(m.wakes[0]).isApprox(s1 / std::cos(d) * Vec3(std::cos(d), 0, -std::sin(d)), 1e-9));
    EXPECT_TRUE(shift(m.wakes[1]).isApprox(s1 / std::cos(d) * Vec3(std::cos(d), 0, std::sin(d)), 1e-9));
    EXPECT_TRUE(shift(m.wakes[2]).isApprox(Vec3(s1, 10, 0), 1e-9));
    EXPECT_TRUE(shift(m.wakes[3]).isApprox(Vec3(s1, -10, 0), 1e-9));
    const Model zero = cruciform_missile(0.0, true, {}, 8, 8, 2, 4, 4);
    EXPECT_TRUE(shift(zero.wakes[0]).isApprox(Vec3(s1, 0, -10), 1e-9));
    EXPECT_TRUE(shift(zero.wakes[1]).isApprox(Vec3(s1, 0, 10), 1e-9));
    EXPECT_NEAR(shift(cruciform_missile(2.0, false, {}, 8, 8, 2, 4, 4).wakes[0])[2], -s1 * std::tan(2.0 * M_PI / 180), 1e-9);
    EXPECT_NEAR(shift(cruciform_missile(1.5, false, {}, 8, 8, 2, 4, 4).wakes[0])[2],
                s1 * -std::tan(1.5 * M_PI / 180) - 10 * std::cos(1.5 * M_PI / 180), 1e-9);
    // Tail fins end in the base plane.
    EXPECT_NEAR(m.wakes[4].lines(0, 0, 0), 1015.8, 1e-9);

    EXPECT_TRUE(fin_wake_direction(0, 0).isApprox(Vec3(1, 0, 0)));
    EXPECT_TRUE(fin_wake_direction(90, 10).isApprox(Vec3(std::cos(0.1745329251994), std::sin(0.1745329251994), 0), 1e-12));
    // Without a hinge the fin turns about mid root chord; no deflection, no effect.
    EXPECT_EXACT(fin("f", 0, 2, 1, 0.5, 2, 0.04, 0, 0, 1.7).panels.nodes(), fin("f", 0, 2, 1, 0.5, 2, 0.04, 0).panels.nodes());
}

// ---------------------------------------------------------------- through the solver

// Largest |φ − x/2| and |Cp − (1 − 9/4 sin²ψ)| over the generated unit sphere.
std::pair<double, double> sphere_errors(int n_theta, int n_phi) {
    Model m(sphere(1.0, n_theta, n_phi));
    Suscap s(m, Freestream{0, 0, 0, 1.0}, "gradient", false);
    const Result r = *s.run();
    double ephi = 0.0, ecp = 0.0;
    for (Index i = 0; i < m.n_panels(); ++i) {
        const Vec3 d = row(m.surface.centroid(), i).normalized();
        ephi = std::max(ephi, std::abs(r.phi[i] - d[0] / 2.0));
        ecp = std::max(ecp, std::abs(r.cp[i] - (1.0 - 2.25 * (1.0 - d[0] * d[0]))));
    }
    return {ephi, ecp};
}

TEST(GeneratedBodies, SphereConvergesToThePotentialFlow) {
    const auto coarse = sphere_errors(12, 8);
    const auto fine = sphere_errors(24, 16);
    EXPECT_LT(fine.first, 0.7 * coarse.first);
    EXPECT_LT(fine.second, 0.7 * coarse.second);
    EXPECT_LT(fine.first, 0.02);
    EXPECT_LT(fine.second, 0.1);
    // A closed body's doublet row sums are −1 (the solid angle).
    Model m(sphere(1.0, 12, 8));
    Suscap s(m, Freestream{}, "gradient", false);
    s.assemble_body();
    for (Index i = 0; i < m.n_panels(); ++i) EXPECT_NEAR(s.C()->row(i).sum(), -1.0, 1e-9);
}

TEST(GeneratedBodies, SpheroidMinimumPressure) {
    // 6:1 prolate spheroid in axial flow: surface speed (1 + k1) U, k1 = 0.0452
    // (Lamb), so Cp_min = 1 − 1.0452² = −0.0924.
    const int nx = 40;
    VectorXd x = cosine_spacing(nx + 1, -3.0, 3.0), r(nx + 1);
    for (int i = 0; i <= nx; ++i) r[i] = 0.5 * std::sqrt(std::max(0.0, 1.0 - x[i] * x[i] / 9.0));
    r[0] = r[nx] = 0.0;
    Model m(body_of_revolution(x, r, 16));
    Suscap s(m, Freestream{0, 0, 0, 1.0}, "gradient", false);
    const Result res = *s.run();
    EXPECT_NEAR(res.cp.minCoeff(), 1.0 - std::pow(1.0452, 2), 0.01);
}

TEST(GeneratedBodies, CrossFlowCylinderMidSection) {
    // Flow along +z across a cylinder of length 20 radii: at the middle the
    // two-dimensional Cp = 1 − 4 sin²θ, θ from the stagnation line.
    auto mid_error = [](int n_theta, int n_x) {
        Model m(circular_cylinder(1.0, 20.0, n_theta, n_x));
        Suscap s(m, Freestream{90.0, 0, 0, 1.0}, "gradient", false);
        const Result r = *s.run();
        double e = 0.0;
        const double dx = 20.0 / n_x;
        for (Index i = 0; i < m.n_panels(); ++i) {
            const Vec3 c = row(m.surface.centroid(), i);
            if (std::abs(c[0]) > dx || std::abs(std::abs(c[0]) - 10.0) < 1e-9) continue;
            const double ct = -c[2] / std::hypot(c[1], c[2]);  // stagnation at −z
            e = std::max(e, std::abs(r.cp[i] - (1.0 - 4.0 * (1.0 - ct * ct))));
        }
        return e;
    };
    const double coarse = mid_error(12, 20), fine = mid_error(24, 40);
    EXPECT_LT(fine, 0.15);
    EXPECT_LT(fine, coarse);
}

TEST(GeneratedWing, LiftSlopeEfficiencyAndCompressibility) {
    // The surface-gradient pressures need a fine chordwise panelling near the
    // leading edge: 20 panels per side (at 10 the pressure lift is 19 % high
    // while the circulation lift is already within 2 %).
    const double A = 6.0, alpha = 4.0;
    Model m = rectangular_wing(6.0, 1.0, 0.09, 40, 20);
    Suscap s(m, Freestream{alpha, 0, 0, 1.0}, "gradient", false);
    const Result r = *s.run();
    const double slope = r.CL / (alpha * M_PI / 180.0);
    EXPECT_GT(slope, 4.25);
    EXPECT_LT(slope, 4.55);
    const double cl = s.lift_from_circulation();
    EXPECT_NEAR(cl, r.CL, 0.05 * std::abs(r.CL));
    // The span efficiency of a rectangular planform lies below the elliptic
    // optimum 1 (lifting-line theory: about 0.96 to 0.98 at aspect ratio 6).
    const double e = cl * cl / (M_PI * A * s.induced_drag_trefftz());
    EXPECT_GE(e, 0.94);
    EXPECT_LE(e, 1.0);

    Model mc = rectangular_wing(6.0, 1.0, 0.09, 40, 20);
    Suscap c(mc, Freestream{alpha, 0, 0.5, 1.0}, "gradient", false);
    c.run();
    const double beta = std::sqrt(0.75);
    const double gain = (2 + std::sqrt(A * A + 4)) / (2 + std::sqrt(A * A * beta * beta + 4));
    EXPECT_NEAR(c.lift_from_circulation() / cl, gain, 0.03 * gain);
}

TEST(GeneratedModels, SymmetryAndRollControl) {
    // Wakes along the free stream, clear of the tail.
    Model wbt = wing_body_tail({}, 8, 10, 4, 2, {4, 5, 3}, 40.0, 6, 4.0);
    Suscap s(wbt, Freestream{4.0, 0, 0, 1.0}, "gradient", false);
    const Result r = *s.run();
    EXPECT_GT(r.CL, 0.1);
    EXPECT_GT(s.lift_from_circulation(), 0.1);
    EXPECT_LT(std::abs(r.CY), 1e-3 * r.CL);
    EXPECT_LT(std::abs(r.cm[0]), 1e-3 * r.CL);
    EXPECT_LT(std::abs(r.cm[2]), 1e-3 * r.CL);

    auto roll = [](double delta) {
        Model m = cruciform_missile(delta, false, {}, 8, 8, 2, 4, 6, 6000.0, 4);
        Suscap s(m, Freestream{0, 0, 0, 1.0}, "gradient", false);
        return s.run()->cm[0];
    };
    const double plus = roll(4.0), minus = roll(-4.0);
    EXPECT_GT(std::abs(plus), 1e-4);
    EXPECT_NEAR(plus, -minus, 0.05 * std::abs(plus));
}

}  // namespace
}  // namespace halvane::suscap
