// The source–doublet panel method's geometry (frames, outward turning of
// parts) and its closed-form panel influence, checked against the solid
// angle, far-field limits and the SUSCAP kernel (an independent closed form).
#include <gtest/gtest.h>

#include <cmath>

#include "common/pcg64.h"
#include "panel/katz_panel.h"
#include "panel/suscap_influence.h"
#include "panel/suscap_shapes.h"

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
    EXPECT_EQ(row(f.c_hat, 0), Vec3(1, 0, 0));
    EXPECT_EQ(row(f.t_hat, 0), Vec3(0, 1, 0));
    EXPECT_EQ(row(f.n_hat, 0), Vec3(0, 0, 1));
    EXPECT_EQ(f.area[0], 1.0);
    EXPECT_EQ(row(f.collocation, 0), Vec3(0.5, 0.5, 0));
    EXPECT_EQ(row(f.c_hat, 1), Vec3(1, 0, 0));
    EXPECT_EQ(row(f.t_hat, 1), Vec3(0, -1, 0));
    EXPECT_EQ(row(f.n_hat, 1), Vec3(0, 0, -1));
    for (Index p : {2, 3}) {
        EXPECT_EQ(row(f.n_hat, p), Vec3(0, 0, 1)) << p;
        EXPECT_EQ(row(f.c_hat, p), Vec3(1, 0, 0)) << p;
        EXPECT_EQ(row(f.t_hat, p), Vec3(0, 1, 0)) << p;
    }
    EXPECT_EQ(f.area[2], 0.0);
    EXPECT_EQ(make_geometry(Corners(0, 12)).size(), 0);
    EXPECT_EQ(orient_outward(Corners(0, 12), IndexArray(0)).second, 0);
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
    EXPECT_EQ(turned_corners.topRows(tube.rows()), tube);
    const PanelGeometry g = make_geometry(both, patch, {"sphere", "cylinder"}, true);
    for (Index p = tube.rows(); p < g.size(); ++p) {
        EXPECT_GT((row(g.collocation, p) - Vec3(10, 0, 0)).dot(row(g.n_hat, p)), 0.0);
    }
    EXPECT_EQ(orient_outward(g.corners, patch).second, 0);
    // Without `outward` the corners stay; without parts every panel is part 0.
    const PanelGeometry raw = make_geometry(inward);
    EXPECT_EQ(raw.corners, inward);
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
    EXPECT_NEAR(A[0], 0.5, 1e-15);
    EXPECT_NEAR(B[0], std::log(1 + std::sqrt(2.0)) / M_PI, 1e-12);
    EXPECT_NEAR(A[1], 0.4999991, 1e-7);
    EXPECT_NEAR(B[1], 0.2805494, 1e-7);
    EXPECT_NEAR(A[2], -0.4999991, 1e-7);
    EXPECT_NEAR(B[2], 0.2805494, 1e-7);
    EXPECT_NEAR(A[3], std::atan(1.0 / (0.2 * std::sqrt(2.04))) / (4 * M_PI), 1e-12);
    EXPECT_NEAR(A[4], 5.2737e-04, 1e-8);
    EXPECT_NEAR(B[4], 8.7352e-03, 1e-7);
    EXPECT_EQ(A[5], 0.0);
    EXPECT_NEAR(B[5], 0.0266474, 1e-7);
    EXPECT_TRUE(std::isfinite(A[6]) && std::isfinite(B[6]));

    // Far field: area·z/(4πR³) and area/(4πR).
    Points far(1, 3);
    far << 300, -200, 400;
    const double R = far.row(0).norm();
    const auto [Af, Bf] = influence_of_panel(sq, 0, far);
    EXPECT_NEAR(Af[0], 400 / (4 * M_PI * R * R * R), 1e-6 * Af[0]);
    EXPECT_NEAR(Bf[0], 1 / (4 * M_PI * R), 1e-6 * Bf[0]);

    // A panel of tiny edges has no influence.
    const PanelGeometry tiny = make_geometry(quads({{Vec3(0, 0, 0), Vec3(1e-7, 0, 0), Vec3(1e-7, 1e-7, 0), Vec3(0, 1e-7, 0)}}));
    const auto [At, Bt] = influence_of_panel(tiny, 0, t);
    EXPECT_EQ(At.cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ(Bt.cwiseAbs().maxCoeff(), 0.0);
}

TEST(KatzInfluence, AgreesWithTheSuscapKernel) {
    // Random planar quadrilaterals and triangles, targets at random and just
    // off the panels' planes: A = c/2 and B = b/2 of the SUSCAP kernel.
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
        suscap::Points nodes(4, 3);
        for (int k = 0; k < 4; ++k) nodes.row(k) = q[static_cast<size_t>(k)].transpose();
        suscap::Quads qi(1, 4);
        qi << 0, 1, 2, trial % 4 == 3 ? 2 : 3;
        const suscap::PanelSet ps(nodes, qi);
        Points targets(12, 3);
        const Vec3 n = row(g.n_hat, 0), c = row(g.collocation, 0);
        for (int i = 0; i < 12; ++i) {
            const Vec3 p = i < 6 ? Vec3(u(-3, 3), u(-3, 3), u(-3, 3))
                                 : Vec3(c + u(-0.4, 0.4) * e1 + u(-0.4, 0.4) * e2 + u(-1e-6, 1e-6) * n);
            targets.row(i) = p.transpose();
        }
        const auto [A, B] = influence_of_panel(g, 0, targets);
        const suscap::InfluenceMatrices ref = suscap::panel_influence(targets, ps, false);
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(A[i], 0.5 * ref.c(i, 0), 1e-12) << trial << " " << i;
            EXPECT_NEAR(B[i], 0.5 * (*ref.b)(i, 0), 1e-12) << trial << " " << i;
        }
    }
}

}  // namespace
}  // namespace halvane::katz
