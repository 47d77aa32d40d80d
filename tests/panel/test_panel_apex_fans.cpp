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

}  // namespace
}  // namespace halvane::suscap
