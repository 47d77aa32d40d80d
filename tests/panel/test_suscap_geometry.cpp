// Panel sets, wakes, models, wind axes and the Prandtl-Glauert transformation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/pcg64.h"
#include "panel/suscap_geometry.h"
#include "panel/suscap_test_bodies.h"

namespace halvane::suscap {
namespace {

Points pts(std::initializer_list<std::array<double, 3>> rows) {
    Points p(static_cast<Index>(rows.size()), 3);
    Index i = 0;
    for (const auto& r : rows) p.row(i++) << r[0], r[1], r[2];
    return p;
}

Quads quads(std::initializer_list<std::array<std::int64_t, 4>> rows) {
    Quads q(static_cast<Index>(rows.size()), 4);
    Index i = 0;
    for (const auto& r : rows) q.row(i++) << r[0], r[1], r[2], r[3];
    return q;
}

Vec3 row(const Points& p, Index i) { return p.row(i).transpose(); }

std::vector<std::int64_t> list(const IndexArray& a) { return std::vector<std::int64_t>(a.data(), a.data() + a.size()); }

// A plane n × n sheet in z = 0 on a shared (n+1) × (n+1) node grid.
PanelSet grid_sheet(int n) {
    Points nodes((n + 1) * (n + 1), 3);
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) nodes.row(i * (n + 1) + j) << j, i, 0.0;
    }
    Quads q(n * n, 4);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int a = i * (n + 1) + j;
            q.row(i * n + j) << a, a + 1, a + n + 2, a + n + 1;
        }
    }
    return PanelSet(nodes, q);
}

TEST(PanelSet, UnitSquareFrame) {
    const PanelSet s(pts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), quads({{0, 1, 2, 3}}));
    EXPECT_EQ(s.n(), 1);
    EXPECT_TRUE(row(s.normal(), 0).isApprox(Vec3(0, 0, 1)));
    EXPECT_DOUBLE_EQ(s.area()[0], 1.0);
    EXPECT_TRUE(row(s.centroid(), 0).isApprox(Vec3(0.5, 0.5, 0)));
    EXPECT_TRUE(row(s.lvec(), 0).isApprox(Vec3(1, 0, 0)));
    EXPECT_TRUE(row(s.mvec(), 0).isApprox(Vec3(0, 1, 0)));
    EXPECT_TRUE(s.xl().row(0).isApprox(Eigen::RowVector4d(-0.5, 0.5, 0.5, -0.5)));
    EXPECT_TRUE(s.yl().row(0).isApprox(Eigen::RowVector4d(-0.5, -0.5, 0.5, 0.5)));
    EXPECT_TRUE(s.flat_corners().isApprox(s.corners()));
    EXPECT_EQ(s.patch_names(), std::vector<std::string>{"body"});
    EXPECT_EQ(s.patch()[0], 0);

    const PanelSet r(pts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), quads({{3, 2, 1, 0}}));
    EXPECT_TRUE(row(r.normal(), 0).isApprox(Vec3(0, 0, -1)));
}

TEST(PanelSet, TriangleAndDegeneratePanels) {
    const Vec3 a(0, 0, 0), b(2, 0, 0), c(0, 1, 0);
    const PanelSet t(pts({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}), quads({{0, 1, 2, 2}}));
    EXPECT_DOUBLE_EQ(t.area()[0], 1.0);
    EXPECT_TRUE(row(t.centroid(), 0).isApprox((a + b + 2 * c) / 4));
    EXPECT_TRUE(row(t.lvec(), 0).isApprox(Vec3(1, 0, 0)));

    const PanelSet d(pts({{1, 2, 3}}), quads({{0, 0, 0, 0}}));
    EXPECT_DOUBLE_EQ(d.area()[0], 1e-14);
    EXPECT_EXACT(row(d.normal(), 0), Vec3::Zero());
    EXPECT_EXACT(row(d.lvec(), 0), Vec3::Zero());
    EXPECT_EXACT(row(d.mvec(), 0), Vec3::Zero());
    EXPECT_EXACT(d.xl().row(0).norm(), 0.0);
    for (int k = 0; k < 4; ++k) EXPECT_EXACT(corner_of(d.flat_corners(), 0, k), Vec3(1, 2, 3));

    EXPECT_THROW(PanelSet(pts({{0, 0, 0}}), quads({{0, 0, 1, 0}})), InvalidValue);
}

TEST(PanelSet, WarpedPanelIsFlattened) {
    const PanelSet s(pts({{0, 0, 0}, {1, 0, 0.1}, {1, 1, 0}, {0, 1, 0.1}}), quads({{0, 1, 2, 3}}));
    const Vec3 n = row(s.normal(), 0), c = row(s.centroid(), 0);
    for (int k = 0; k < 4; ++k) {
        const Vec3 f = corner_of(s.flat_corners(), 0, k);
        EXPECT_NEAR((f - c).dot(n), 0.0, 1e-15);
    }
    EXPECT_NEAR(row(s.lvec(), 0).dot(n), 0.0, 1e-15);
    EXPECT_NEAR(row(s.mvec(), 0).cross(row(s.lvec(), 0)).dot(n), -1.0, 1e-15);
}

TEST(PanelSet, NeighboursOfSheetCubeAndTriangle) {
    const PanelSet g = grid_sheet(3);
    const auto& nb = g.neighbors();
    EXPECT_EQ(list(nb[4]), (std::vector<std::int64_t>{1, 3, 5, 7}));
    EXPECT_EQ(list(nb[1]), (std::vector<std::int64_t>{0, 2, 4}));
    EXPECT_EQ(list(nb[0]), (std::vector<std::int64_t>{1, 3, 4}));
    EXPECT_EQ(&g.neighbors(), &nb);  // cached

    // A closed cube of six faces on eight nodes.
    const PanelSet cube(pts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}),
                        quads({{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}}));
    for (Index i = 0; i < 6; ++i) {
        EXPECT_EQ(cube.neighbors()[static_cast<size_t>(i)].size(), 4);
        EXPECT_TRUE(row(cube.normal(), i).dot(row(cube.centroid(), i) - Vec3(0.5, 0.5, 0.5)) > 0);
    }
    // The collapsed side of a triangle takes part in no relation.
    const PanelSet t(pts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}), quads({{0, 1, 2, 2}, {1, 3, 2, 2}}));
    EXPECT_EQ(list(t.neighbors()[0]), std::vector<std::int64_t>{1});
}

TEST(PanelSet, TransformedMergedAndPatches) {
    const PanelSet s = grid_sheet(2);
    const PanelSet same = s.transformed();
    EXPECT_EXACT(same.nodes(), s.nodes());
    Mat3 Rz;
    Rz << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    const PanelSet moved = s.transformed(Vec3(2, 1, 1), Rz);
    EXPECT_TRUE(row(moved.nodes(), 1).isApprox(Vec3(0, 1, 0)));   // (1,0,0) → (0,1,0) → (0,1,0)
    EXPECT_TRUE(row(moved.nodes(), 3).isApprox(Vec3(-2, 0, 0)));  // (0,1,0) → (−1,0,0) → (−2,0,0)
    const PanelSet mirrored = s.transformed(Vec3(1, -1, 1));
    EXPECT_TRUE(row(mirrored.normal(), 0).isApprox(Vec3(0, 0, -1)));

    const PanelSet two_patches(s.nodes(), s.quads(), IndexArray::LinSpaced(4, 0, 1) , std::vector<std::string>{"p", "q"});
    const PanelSet m = PanelSet::merge({{"wing", &s}, {"tail", &two_patches}, {std::nullopt, &s}});
    EXPECT_EQ(m.patch_names(), (std::vector<std::string>{"wing", "tail.p", "tail.q", "body"}));
    EXPECT_EQ(m.n(), 12);
    EXPECT_EQ(m.patch()[0], 0);
    EXPECT_EQ(m.patch()[4], 1 + two_patches.patch()[0]);
    EXPECT_EQ(m.patch()[8], 3);
    EXPECT_EQ(m.quads()(4, 0), s.quads()(0, 0) + s.nodes().rows());
    // Nodes are not welded: no neighbour crosses between the items.
    for (Index i = 0; i < 4; ++i) {
        for (std::int64_t j : list(m.neighbors()[static_cast<size_t>(i)])) EXPECT_LT(j, 4);
    }
    const PanelSet bare = PanelSet::merge({{std::nullopt, &s}, {std::nullopt, &s}});
    EXPECT_EQ(bare.patch_names(), (std::vector<std::string>{"body", "body"}));
    EXPECT_EQ(bare.patch_index("body"), 0);
    const std::vector<bool> mk = bare.mask("body");
    EXPECT_EQ(std::count(mk.begin(), mk.end(), true), 4);
    EXPECT_TRUE(mk[0] && !mk[4]);
    EXPECT_THROW(bare.mask("fin"), InvalidValue);
    EXPECT_THROW(PanelSet::merge({}), InvalidValue);
}

Wake flat_wake(bool reversed) {
    // Three filaments at y = 0, 1, 2 (or reversed), two segments along +x.
    Lines lines(3, 3);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) lines.set_node(i, j, Vec3(1.0 + j, reversed ? 2 - i : i, 0.0));
    }
    IndexArray up(2), lo(2);
    up << 0, 0;
    lo << 0, 0;
    return Wake(lines, up, lo);
}

TEST(Wake, PanelsSignsAndCopies) {
    Wake w = flat_wake(false);
    EXPECT_EQ(w.n_lines(), 3);
    EXPECT_EQ(w.n_stations(), 2);
    EXPECT_EQ(w.n_strips(), 2);
    EXPECT_EXACT(w.sign, VectorXd::Ones(2));
    const auto [q, sid] = w.quads();
    ASSERT_EQ(q.rows(), 4);
    EXPECT_EQ(list(sid), (std::vector<std::int64_t>{0, 0, 1, 1}));
    EXPECT_EXACT(corner_of(q, 0, 0), w.lines.node(0, 0));
    EXPECT_EXACT(corner_of(q, 0, 1), w.lines.node(0, 1));
    EXPECT_EXACT(corner_of(q, 0, 2), w.lines.node(1, 1));
    EXPECT_EXACT(corner_of(q, 0, 3), w.lines.node(1, 0));

    // Upper trailing-edge panel facing +z: signs follow the filament order.
    const PanelSet up(pts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), quads({{0, 1, 2, 3}}));
    EXPECT_EXACT(w.orient_to(up).sign, VectorXd::Ones(2));
    Wake r = flat_wake(true);
    EXPECT_EXACT(r.orient_to(up).sign, -VectorXd::Ones(2));

    // A degenerate first panel keeps +1 whatever was given.
    Lines pinch(2, 2);
    IndexArray one(1);
    one << 0;
    Wake d(pinch, one, one, VectorXd::Constant(1, -1.0));
    EXPECT_EXACT(d.sign[0], -1.0);
    EXPECT_EXACT(d.orient_to(up).sign[0], 1.0);
    IndexArray far(1);
    far << 5;
    Wake bad(pinch, far, one);
    EXPECT_THROW(bad.orient_to(up), InvalidValue);

    Mat3 Rz;
    Rz << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    Wake s = w.scaled(Vec3(2, 1, 1), Rz);
    EXPECT_TRUE(s.lines.node(1, 0).isApprox(Vec3(-2, 1, 0)));  // (1,1,0) → (−1,1,0) → (−2,1,0)
    s.lines(0, 0, 0) = 99.0;
    EXPECT_EXACT(w.lines(0, 0, 0), 1.0);
    EXPECT_EQ(w.scaled().lines, w.lines);

    EXPECT_EQ(Wake(Lines(1, 3), IndexArray(0), IndexArray(0)).quads().first.rows(), 0);
    EXPECT_EQ(Wake(Lines(5, 11), IndexArray(4), IndexArray(4)).n_stations(), 10);
}

TEST(Model, CountsSummaryAndReference) {
    const PanelSet s = grid_sheet(20);
    std::vector<Wake> wakes;
    Lines lines(21, 11);
    wakes.emplace_back(lines, IndexArray::Zero(20), IndexArray::Zero(20));
    Model m(s, wakes);
    m.name = "wing";
    EXPECT_EQ(m.n_panels(), 400);
    EXPECT_EQ(m.n_wake_panels(), 200);
    EXPECT_EQ(m.summary(),
              "model : wing\n  body panels  : 400\n  wake panels  : 200\n  patches      : body\n"
              "  S_ref=1  l_ref=1  b_ref=1  x_ref=[0 0 0]");
    Model bare(s);
    EXPECT_EQ(bare.n_wake_panels(), 0);
    EXPECT_EXACT(bare.x_ref, Vec3::Zero());
    bare.cut_pairs.emplace_back(0, 1);
    EXPECT_TRUE(Model(s).cut_pairs.empty());
}

TEST(WindAxes, RotationMatrices) {
    Mat3 a;
    a << 0, 0, 1, 0, 1, 0, -1, 0, 0;
    EXPECT_TRUE(wind_axes_rotation(90, 0).isApprox(a, 1e-15));
    Mat3 b;
    b << 0, 1, 0, -1, 0, 0, 0, 0, 1;
    EXPECT_TRUE(wind_axes_rotation(0, 90).isApprox(b, 1e-15));
    const double al = 10 * M_PI / 180, be = 5 * M_PI / 180;
    const Mat3 R = wind_axes_rotation(10, 5);
    const Vec3 u(std::cos(al) * std::cos(be), std::sin(be), std::sin(al) * std::cos(be));
    EXPECT_TRUE((R * u).isApprox(Vec3(1, 0, 0), 1e-15));
    EXPECT_TRUE((R * R.transpose()).isApprox(Mat3::Identity(), 1e-15));
}

TEST(PrandtlGlauert, TransformsOnlyBelowMachOne) {
    Model m(grid_sheet(2), {flat_wake(false)}, 2.0, 3.0, 4.0, Vec3(0.25, 0, 0), "wing");
    for (std::optional<double> mach : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-0.2)}) {
        const ComputationalModel cm = prandtl_glauert(m, mach, 7.0, 3.0);
        EXPECT_FALSE(cm.transformed.has_value());
        EXPECT_EXACT(cm.beta, 1.0);
        EXPECT_FALSE(cm.R.has_value());
    }
    try {
        prandtl_glauert(m, 1.0);
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "Prandtl-Glauert 変換は M_inf < 1 でのみ有効");
    }
    EXPECT_NEAR(prandtl_glauert(m, 0.9999).beta, 0.014142, 1e-6);

    const ComputationalModel half = prandtl_glauert(m, 0.5);
    ASSERT_TRUE(half.transformed.has_value());
    EXPECT_DOUBLE_EQ(half.beta, 0.8660254037844386);
    EXPECT_TRUE(half.R->isIdentity());
    EXPECT_EQ(half.transformed->name, "wing_PG");
    // Node (1, 0, 0) of the sheet stretches to (1/β, 0, 0).
    EXPECT_DOUBLE_EQ(half.transformed->surface.nodes()(1, 0), 1.0 / 0.8660254037844386);
    EXPECT_EQ(half.transformed->wakes.size(), 1u);
    EXPECT_TRUE(half.transformed->cut_pairs.empty());

    const ComputationalModel f = prandtl_glauert(m, 0.8);
    EXPECT_NEAR(f.transformed->x_ref[0], 0.25 / 0.6, 1e-15);
    EXPECT_EXACT(f.transformed->s_ref, 2.0);
    EXPECT_EXACT(f.transformed->l_ref, 3.0);
    EXPECT_EXACT(f.transformed->b_ref, 4.0);
    // Two transformations are independent of each other and of the caller.
    ComputationalModel g = prandtl_glauert(m, 0.8);
    g.transformed->wakes[0].lines(0, 0, 1) = 42.0;
    EXPECT_NE(f.transformed->wakes[0].lines(0, 0, 1), 42.0);
    EXPECT_NE(m.wakes[0].lines(0, 0, 1), 42.0);
}

TEST(Shapes, TestBodiesFaceOutward) {
    // The generators of the other tests: every normal points away from the
    // body's inside.
    const PanelSet s = testing::sphere(6, 12);
    for (Index i = 0; i < s.n(); ++i) EXPECT_GT(row(s.normal(), i).dot(row(s.centroid(), i)), 0.5) << i;
    const PanelSet b = testing::box(2, 2.0, 1.0, 0.5);
    for (Index i = 0; i < b.n(); ++i) {
        EXPECT_GT(row(b.normal(), i).dot(row(b.centroid(), i) - Vec3(1.0, 0.5, 0.25)), 0.0) << i;
    }
    const auto wing = testing::rectangular_wing(4.0, 6, 4);
    const PanelSet& w = wing.surface;
    for (Index i = 0; i < w.n(); ++i) {
        const Vec3 c = row(w.centroid(), i), n = row(w.normal(), i);
        const Vec3 inside(std::clamp(c[0], 0.3, 0.7), std::clamp(c[1], -1.9, 1.9), 0.0);
        EXPECT_GT(n.dot(c - inside), 0.0) << i;
    }
}

// Panel 0 at the origin of the plane z = 0 and its neighbours at `offsets`,
// every panel's axes x and y: the frames of the surface-gradient fits.
struct PlaneStencil {
    explicit PlaneStencil(const std::vector<std::array<double, 2>>& offsets)
        : centre(Points::Zero(static_cast<Index>(offsets.size()) + 1, 3)),
          l(Points::Zero(centre.rows(), 3)),
          m(Points::Zero(centre.rows(), 3)),
          normal(Points::Zero(centre.rows(), 3)) {
        for (size_t k = 0; k < offsets.size(); ++k) {
            centre(static_cast<Index>(k) + 1, 0) = offsets[k][0];
            centre(static_cast<Index>(k) + 1, 1) = offsets[k][1];
        }
        l.col(0).setOnes();
        m.col(1).setOnes();
        normal.col(2).setOnes();
        stencils.assign(static_cast<size_t>(centre.rows()), IndexArray());
        stencils[0] = IndexArray::LinSpaced(centre.rows() - 1, 1, centre.rows() - 1);
    }
    GradientFrames frames() const { return {centre, l, m, normal}; }
    Points centre, l, m, normal;
    std::vector<IndexArray> stencils;
};

// The fits of a panel's surface gradient against the minimum-norm least
// squares of the service (dgelsd) over the same rows and the same cut-off:
// the differences to the neighbours weighted by their inverse offsets
// (relative cut-off 0.1, so two offsets within about 6° of one line fix the
// gradient along that line alone), and the quadratic over an apex fan's
// stencil (relative cut-off 1e-8, a rank below six keeping the gradient).
TEST(SurfaceGradientFit, MatchesTheMinimumNormLeastSquaresOfItsStencil) {
    const double deg = M_PI / 180.0;
    const auto at = [](double angle, double r) {
        return std::array<double, 2>{r * std::cos(angle), r * std::sin(angle)};
    };
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> offsets;
    };
    const std::vector<Case> cases{
        {"four around", {{1, 0}, {-0.8, 0}, {0, 1.3}, {0, -0.7}}},
        {"two 15° apart: both directions", {at(0, 1.0), at(15 * deg, 0.6)}},
        {"two 8° apart: one direction", {at(0, 1.0), at(8 * deg, 0.6)}},
        {"either side, nearly in line", {{1, 0}, {-1, 0.05}}},
        {"one", {{0.3, 0.4}}},
        {"one at no offset", {{0, 0}, {1, 0}, {0, 1}}},
        {"eight about", {at(10 * deg, 1), at(50 * deg, 0.9), at(95 * deg, 1.2), at(140 * deg, 0.8),
                         at(190 * deg, 1.1), at(230 * deg, 0.7), at(280 * deg, 1.3), at(330 * deg, 1.0)}},
    };
    Pcg64 random(11);
    for (const Case& c : cases) {
        const PlaneStencil plane(c.offsets);
        VectorXd value(plane.centre.rows());
        for (Index i = 0; i < value.size(); ++i) value[i] = random.uniform(-1.0, 1.0);
        const Points g = fitted_surface_gradient(plane.frames(), plane.stencils,
                                                 [](Index, Index) { return std::optional<Vec3>(); }, value, 1);
        // A neighbour at no offset fixes no direction and is left out here:
        // its difference, weighted by the inverse of the offset's floor
        // (1e12), would only add its rounding to the others' fit.
        std::vector<Index> with_offset;
        for (Index r = 0; r < static_cast<Index>(c.offsets.size()); ++r) {
            const auto& o = c.offsets[static_cast<size_t>(r)];
            if (std::hypot(o[0], o[1]) > 0.0) with_offset.push_back(r);
        }
        const Index k = static_cast<Index>(with_offset.size());
        Eigen::MatrixXd A(k, 2);
        VectorXd rhs(k);
        for (Index r = 0; r < k; ++r) {
            const Index n = with_offset[static_cast<size_t>(r)];
            const double x = c.offsets[static_cast<size_t>(n)][0], y = c.offsets[static_cast<size_t>(n)][1];
            const double w = 1.0 / std::hypot(x, y);
            A.row(r) << w * x, w * y;
            rhs[r] = w * (value[n + 1] - value[0]);
        }
        const VectorXd want = least_squares(A, rhs, 0.1).x.col(0);
        const double size = std::max(want.norm(), 1.0);
        EXPECT_NEAR(g(0, 0), want[0], 1e-13 * size) << c.name;
        EXPECT_NEAR(g(0, 1), want[1], 1e-13 * size) << c.name;
        EXPECT_TRUE(g(0, 2) == 0.0) << c.name;  // no normal part, exactly
    }
    // The quadratic over a wide stencil: scattered, then all on one line.
    for (const bool in_line : {false, true}) {
        std::vector<std::array<double, 2>> offsets;
        for (int p = 0; p < 17; ++p) {
            const double x = random.uniform(-1.0, 1.0);
            offsets.push_back({x, in_line ? 0.5 * x : random.uniform(-1.0, 1.0)});
        }
        const PlaneStencil plane(offsets);
        std::vector<IndexArray> wide(plane.stencils.size());
        wide[0] = IndexArray::LinSpaced(plane.centre.rows(), 0, plane.centre.rows() - 1);
        VectorXd value(plane.centre.rows());
        for (Index i = 0; i < value.size(); ++i) value[i] = random.uniform(-1.0, 1.0);
        Points g = Points::Constant(plane.centre.rows(), 3, 7.0);
        refit_on_apex_fans(plane.frames(), wide, value, g);
        double scale = 0.0;
        for (const auto& o : offsets) scale = std::max(scale, std::hypot(o[0], o[1]));
        Eigen::MatrixXd A(plane.centre.rows(), 6);
        for (Index r = 0; r < A.rows(); ++r) {
            const double x = plane.centre(r, 0) / scale, y = plane.centre(r, 1) / scale;
            A.row(r) << 1.0, x, y, x * x, x * y, y * y;
        }
        const LeastSquares fit = least_squares(A, value, 1e-8);
        ASSERT_EQ(fit.rank < 6, in_line);
        const Eigen::Vector2d want =
            in_line ? Eigen::Vector2d(7.0, 7.0) : Eigen::Vector2d(fit.x.col(0).segment(1, 2) / scale);
        const double size = std::max(want.norm(), 1.0);
        EXPECT_NEAR(g(0, 0), want[0], 1e-12 * size) << (in_line ? "in line" : "scattered");
        EXPECT_NEAR(g(0, 1), want[1], 1e-12 * size) << (in_line ? "in line" : "scattered");
        EXPECT_TRUE(g(1, 0) == 7.0) << "a panel without a wide stencil keeps its gradient";
    }
    // A value that is not finite is refused, as the dense solver refuses it.
    const PlaneStencil plane({{1, 0}, {0, 1}});
    const VectorXd bad = (VectorXd(3) << 0.0, std::numeric_limits<double>::quiet_NaN(), 1.0).finished();
    EXPECT_THROW(fitted_surface_gradient(plane.frames(), plane.stencils,
                                         [](Index, Index) { return std::optional<Vec3>(); }, bad, 1),
                 InvalidValue);
}

}  // namespace
}  // namespace halvane::suscap
