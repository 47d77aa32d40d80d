// The surface speed on the fan of triangles that closes a body at its apex,
// where the stream crosses it: which panels take the wide quadratic fit, and
// the speed there on a sphere in cross flow against the closed form, in
// SUSCAP and in the source–doublet method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel/katz_panel.h"
#include "panel/suscap_shapes.h"
#include "panel/suscap_solver.h"

namespace halvane::suscap {
namespace {

// How many panels have a wide stencil of each size.
std::map<Index, int> wide_sizes(const PanelSet& s) {
    std::map<Index, int> count;
    for (const IndexArray& w : apex_fan_stencils(s.corners(), s.normal(), s.area(), s.patch()))
        if (w.size() > 0) ++count[w.size()];
    return count;
}

// The same stencils for the same panels.
bool same_stencils(const std::vector<IndexArray>& a, const std::vector<IndexArray>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const IndexArray& x, const IndexArray& y) { return x.size() == y.size() && x == y; });
}

TEST(ApexFans, WideStencilsOnlyWhereASmoothBodyClosesInAFan) {
    const auto cone = [] {
        VectorXd x(3), r(3);
        x << 0.0, 1.0, 2.0;
        r << 0.0, 0.3, 0.6;
        return body_of_revolution(x, r, 24);
    };
    const auto plate = [] {
        Points nodes(16, 3);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) nodes.row(4 * i + j) << j, i, 0.0;
        Quads q(9, 4);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) q.row(3 * i + j) << 4 * i + j, 4 * i + j + 1, 4 * i + j + 5, 4 * i + j + 4;
        return PanelSet(nodes, q);
    };
    struct Row {
        std::string name;
        std::function<PanelSet()> body;
        std::map<Index, int> expected;
    };
    const std::vector<Row> rows{
        // 24 triangles round each pole fit over the fan and two bands (72
        // panels), the first band over the fan and three bands (96).
        {"sphere, 24 bands", [] { return sphere(1.0, 24, 24); }, {{72, 48}, {96, 48}}},
        // Bands of 15°: the third turns more than 60° from the triangles
        // across the pole, so the first band keeps its own stencils.
        {"sphere, 12 bands", [] { return sphere(1.0, 24, 12); }, {{72, 48}}},
        // A pointed end: the triangles across the tip face apart.
        {"cone of half angle 17°", cone, {}},
        {"plane sheet of quadrilaterals", plate, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wide_sizes(row.body()), row.expected);
    }
}

// A unit sphere of 48 bands, 48 panels round, in a unit stream along z,
// across its poles at x = ±1: Cp = 1 − (9/4)(1 − n_z²). Over the pole
// triangles and the first band the speed from the panels' own stencils was
// 0.0145 off at the triangles (first order: 0.020 at 24 bands, 0.0084 at 96)
// and 0.0048 at the first band; the rest of the sphere is within 0.0062.
TEST(ApexFans, SphereInCrossFlowAtItsPoles) {
    Model model(sphere(1.0, 48, 48));
    Suscap s(model, Freestream{90.0, 0.0, 0.0, 1.0}, "gradient", false);
    const Result r = *s.run();
    const katz::KatzModel km = katz::model_from_suscap(model);
    const katz::KatzPanelResult kr = katz::solve(km, 1.0, 90.0, 0.0, 1.0);
    const double first_band = std::cos(2.0 * M_PI / 48.0);
    const auto worst = [&](const Points& centres, const VectorXd& cp) {
        double e = 0.0;
        for (Index i = 0; i < centres.rows(); ++i) {
            const Vec3 n = row3(centres, i).normalized();
            if (std::abs(n.x()) > first_band) e = std::max(e, std::abs(cp[i] - (1.0 - 2.25 * (1.0 - n.z() * n.z()))));
        }
        return e;
    };
    EXPECT_LT(worst(model.surface.centroid(), r.cp), 0.003);
    EXPECT_LT(worst(km.surface.collocation, kr.cp), 0.003);
}

// The source–doublet method's wide stencils of a sphere of 24 bands, 24
// panels round (its poles on x closed by fans of 24 triangles): found once
// and kept while the surface and the neighbour tables stay as they were,
// found again for a copy whose surface has changed, the original keeping its
// own.
TEST(ApexFans, SourceDoubletKeepsItsStencilsUntilTheSurfaceChanges) {
    katz::KatzModel km = katz::model_from_suscap(Model(sphere(1.0, 24, 24)));
    const katz::PanelGeometry& g = km.surface;
    const auto fans = [](const std::vector<IndexArray>& wide) {
        return std::count_if(wide.begin(), wide.end(), [](const IndexArray& w) { return w.size() > 0; });
    };
    const auto first = katz::apex_stencils(km);
    ASSERT_TRUE(first);
    EXPECT_TRUE(same_stencils(*first, apex_fan_stencils(g.corners, g.n_hat, g.area, g.patch)));
    EXPECT_EQ(fans(*first), 96);
    const VectorXd mu = km.surface.collocation.col(1);
    const Points speed = katz::tangential_speed(km, mu, Vec3::Zero());
    EXPECT_EQ(katz::apex_stencils(km).get(), first.get());
    // The same fit of the same values: equal to the last bit.
    EXPECT_TRUE(katz::tangential_speed(km, mu, Vec3::Zero()) == speed);
    // One pole drawn out to a point three radii off: its fan faces apart
    // and keeps nothing.
    katz::KatzModel pointed = km;
    EXPECT_EQ(katz::apex_stencils(pointed).get(), first.get());
    Corners c = g.corners;
    for (Index p = 0; p < c.rows(); ++p)
        for (int k = 0; k < 4; ++k)
            if (corner_of(c, p, k) == Vec3(1.0, 0.0, 0.0)) c(p, 3 * k) = 3.0;
    pointed.surface = katz::make_geometry(c, g.patch, g.patch_names);
    const auto refound = katz::apex_stencils(pointed);
    const katz::PanelGeometry& h = pointed.surface;
    EXPECT_TRUE(same_stencils(*refound, apex_fan_stencils(h.corners, h.n_hat, h.area, h.patch)));
    EXPECT_EQ(fans(*refound), 48);
    EXPECT_EQ(katz::apex_stencils(km).get(), first.get());
}

// The same sphere, its stencils found, then cut along z = 0 by hand (every
// link between panels on the two sides gone from the neighbour tables, as a
// sheet through both apexes would cut them), carrying μ = y with a jump of 1 across the cut: each fan
// straddles the cut, keeps no wide stencil, and its panels' speed is the
// surface gradient of y (that of 1·ŷ less its part along the normal), as
// their own stencils on their own side find it (within 0.005). Fitted over
// the whole fan, the quadratic read the jump as a speed: 2.6 off.
TEST(ApexFans, SourceDoubletFitsNoFanAcrossACut) {
    katz::KatzModel km = katz::model_from_suscap(Model(sphere(1.0, 24, 24)));
    const katz::PanelGeometry& g = km.surface;
    const std::vector<IndexArray> whole = apex_fan_stencils(g.corners, g.n_hat, g.area, g.patch);
    EXPECT_TRUE(same_stencils(*katz::apex_stencils(km), whole));
    const auto side = [&g](std::int64_t p) { return g.collocation(p, 2) > 0.0; };
    for (IndexArray& table : km.neighbours)
        for (Index i = 0; i < table.size(); ++i)
            if (table[i] >= 0 && side(i) != side(table[i])) table[i] = -1;
    VectorXd mu = g.collocation.col(1);
    for (Index i = 0; i < g.size(); ++i) mu[i] += side(i) ? 1.0 : 0.0;
    const auto kept = katz::apex_stencils(km);
    const Points speed = katz::tangential_speed(km, mu, Vec3::Zero());
    const auto worst = [&](const Points& v) {
        double e = 0.0;
        for (Index i = 0; i < g.size(); ++i) {
            if (whole[static_cast<size_t>(i)].size() == 0) continue;
            const Vec3 n = row3(g.n_hat, i);
            const Vec3 exact = Vec3::UnitY() - n.y() * n;
            e = std::max(e, (row3(v, i) - exact).norm());
        }
        return e;
    };
    long fan_panels = 0, still_wide = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        fan_panels += whole[i].size() > 0 ? 1 : 0;
        still_wide += (*kept)[i].size() > 0 ? 1 : 0;
    }
    EXPECT_EQ(fan_panels, 96);
    EXPECT_EQ(still_wide, 0);
    EXPECT_LT(worst(speed), 0.02);
    // The fit over the whole fan, as it ran without the check.
    const GradientFrames frames{g.collocation, g.c_hat, g.t_hat, g.n_hat};
    Points across = speed;
    refit_on_apex_fans(frames, whole, mu, across);
    EXPECT_GT(worst(across), 1.0);
}

}  // namespace
}  // namespace halvane::suscap
