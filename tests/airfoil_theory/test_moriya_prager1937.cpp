// The 1937 vortex-sheet method: contour discretisation, and the surface
// speed of circle and ellipse against the closed form of potential flow with
// the rear stagnation point at the largest x.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "airfoil_theory/naca4.h"
#include "common/errors.h"

using namespace halvane;
using namespace halvane::moriya_airfoil;

namespace {

constexpr double kPi = std::numbers::pi;

Contour ellipse(double a, double b, int n, double x0 = 0.0) {
    Array x(n), y(n);
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n;
        x[i] = x0 + a * std::cos(t), y[i] = b * std::sin(t);
    }
    return {x, y};
}

// Largest error of cp against the exact ellipse flow with the stagnation
// point at (a, 0): v = V (a + b) |sin(phi - alpha) + sin alpha| / sqrt(a^2 sin^2 + b^2 cos^2).
double ellipse_cp_error(double a, double b, int n, double alpha_deg) {
    const PragerMoriyaResult r = solve_prager_moriya_1937(ellipse(a, b, 4096), {.alpha_deg = alpha_deg, .n_points = n});
    const double al = alpha_deg * kPi / 180;
    double err = 0;
    for (int i = 0; i < n; ++i) {
        const double phi = std::atan2(r.contours[0].points(i, 1) / b, r.contours[0].points(i, 0) / a);
        const double v = (a + b) * std::abs(std::sin(phi - al) + std::sin(al)) /
                         std::hypot(a * std::sin(phi), b * std::cos(phi));
        err = std::max(err, std::abs(r.cp[i] - (1 - v * v)));
    }
    return err;
}

}  // namespace

TEST(MoriyaContour, UnitSquareWorkedExample) {
    Points sq(4, 2);
    sq << 0, 0, 1, 0, 1, 1, 0, 1;
    const Points p = detail::resample_closed_contour(sq, 8);
    Points expected(8, 2);
    expected << 0, 0, 0.5, 0, 1, 0, 1, 0.5, 1, 1, 0.5, 1, 0, 1, 0, 0.5;
    EXPECT_TRUE(p.isApprox(expected, 1e-15));
    const ContourDiscretization c = detail::contour_geometry(p, 3);
    EXPECT_TRUE((c.ds - 0.5).abs().maxCoeff() < 1e-15);
    EXPECT_NEAR(c.tangent(1, 0), 1.0, 1e-15);
    EXPECT_NEAR(c.inward_normal(1, 1), 1.0, 1e-15);
    EXPECT_TRUE(std::isinf(c.curvature_radius[1]));
    EXPECT_NEAR(c.tangent(2, 0), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(c.inward_normal(2, 0), -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(c.inward_normal(2, 1), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(c.curvature_radius[2], std::sqrt(2.0) / 4, 1e-15);
    EXPECT_EQ(c.stagnation_index, 2);
    EXPECT_EQ(c.source_contour, 3);
    // Drawn clockwise, the normals still point inside.
    const ContourDiscretization cw = detail::contour_geometry(p.colwise().reverse(), 0);
    EXPECT_NEAR(cw.inward_normal(6, 1), 1.0, 1e-15);  // (0.5, 0), now point 6
}

TEST(MoriyaContour, RejectsDegenerateContours) {
    struct Case {
        Points p;
        std::string message;
    };
    Points two(2, 2), aab(3, 2), twice(5, 2);
    two << 0, 0, 1, 0;
    aab << 0, 0, 0, 0, 1, 0;
    twice << 0, 0, 1, 0, 1, 1, 0, 0, 0, 0;
    for (const auto& c : {Case{two, "輪郭には3点以上必要です。"}, Case{aab, "重複点除去後の輪郭点が不足しています。"},
                          Case{twice, "輪郭にゼロ長さ線分があります。"}}) {
        try {
            detail::resample_closed_contour(c.p, 10);
            ADD_FAILURE() << c.message;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(MoriyaPrager1937, CircleAndEllipseConvergeToTheExactFlow) {
    for (double alpha : {0.0, 6.0}) {
        EXPECT_LT(ellipse_cp_error(0.5, 0.5, 120, alpha), 0.02) << alpha;
        EXPECT_LT(ellipse_cp_error(0.5, 0.5, 480, alpha), 0.005) << alpha;
        const double e1 = ellipse_cp_error(0.5, 0.12, 120, alpha), e2 = ellipse_cp_error(0.5, 0.12, 480, alpha);
        EXPECT_LT(e2, 0.5 * e1) << alpha;
        EXPECT_LT(e2, 0.03) << alpha;
    }
    // The circulation with the rear stagnation point, 2 pi (a + b) V sin(alpha)
    // (clockwise): on the circle the Kutta condition half a step either side
    // of that point misses it by 1 - cos(pi / n), second order, and on the
    // ellipse of thickness 0.24 the error falls faster than 1/n.
    const double alpha = 6.0, al = alpha * kPi / 180;
    const auto gamma_error = [&](double b, int n) {
        const PragerMoriyaResult r = solve_prager_moriya_1937(ellipse(0.5, b, 4096), {.alpha_deg = alpha, .n_points = n});
        return std::abs(-r.circulation_by_contour()[0] - 2 * kPi * (0.5 + b) * std::sin(al));
    };
    const double circle = 2 * kPi * std::sin(al);
    for (const int n : {40, 80}) EXPECT_NEAR(gamma_error(0.5, n), circle * (1 - std::cos(kPi / n)), 0.1 * circle / (n * n)) << n;
    const double g1 = gamma_error(0.12, 240), g2 = gamma_error(0.12, 480);
    EXPECT_LT(g2, 0.35 * g1);
}

// Where the surfaces meet at a cusp (Joukowski, 12 %) or at 2° (Kármán–
// Trefftz), the points beside the edge lie far closer to the opposite surface
// than the step. Each of their kernel columns still sums to 1 (no net flux of
// a vortex element through its own contour), and the lift by circulation
// settles on the exact lift of the map as the points are doubled.
TEST(MoriyaPrager1937, LiftConvergesOnAThinOrCuspedTrailingEdge) {
    struct Case {
        const char* name;
        halvane::testing::MappedCircle map;
    };
    const Case cases[] = {{"cusp", halvane::testing::MappedCircle::cambered_joukowski()},
                          {"2 degree edge", halvane::testing::MappedCircle::karman_trefftz(1.98, {-0.08, 0.04})}};
    for (const Case& c : cases) {
        Array x, y;
        c.map.contour(4000, x, y);
        const double chord = x.maxCoeff() - x.minCoeff();
        for (const int n : {150, 300, 600}) {
            const PragerMoriyaSystem sheet({Contour{x, y}}, {.n_points = n});
            for (const double alpha : {0.0, 4.0}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " points, alpha " + std::to_string(alpha));
                const PragerMoriyaResult r = sheet.solve(alpha);
                const double cl = 2.0 * std::abs(r.circulation_by_contour()[0]) / chord;
                const double miss = std::abs(cl / c.map.cl(alpha * kPi / 180) - 1);
                EXPECT_LT(miss, 0.02);
                if (n == 600) {
                    EXPECT_LT(miss, 0.01);
                }
            }
            const int after = sheet.contours().front().stagnation_index;
            const PragerMoriyaResult r = sheet.solve(0.0);
            for (const int k : {after, (after + n - 1) % n, (after + 1) % n})
                EXPECT_NEAR(r.matrix.col(k).head(n).sum(), 0.0, 1e-9) << c.name << ", column " << k;
        }
    }
}

TEST(MoriyaPrager1937, StagnationRowsSlicesAndOneFactorisationPerSweep) {
    const Contour c = ellipse(1.0, 0.3, 200);
    const PragerMoriyaResult one = solve_prager_moriya_1937(c, {.alpha_deg = 5.0, .n_points = 100});
    const PragerMoriyaResult list = solve_prager_moriya_1937(std::vector<Contour>{c}, {.alpha_deg = 5.0, .n_points = 100});
    EXPECT_TRUE((one.velocity == list.velocity).all());
    // The edge (1, 0), the first given point, lies midway between the last
    // point and the first; below the 100 equations, the Kutta row.
    const int k = one.contours[0].stagnation_index;
    EXPECT_EQ(k, 0);
    EXPECT_NEAR(one.contours[0].points(0, 1), -one.contours[0].points(99, 1), 1e-12);
    EXPECT_GT(one.contours[0].points(0, 1), 0.0);
    ASSERT_EQ(one.matrix.rows(), 101);
    ASSERT_EQ(one.rhs.size(), 101);
    EXPECT_EXACT(one.matrix.row(100).sum(), 2.0);
    EXPECT_EXACT(one.matrix(100, 0), 1.0);
    EXPECT_EXACT(one.matrix(100, 99), 1.0);
    EXPECT_EXACT(one.rhs[100], 0.0);
    EXPECT_NEAR(one.velocity[0] + one.velocity[99], 0.0, 1e-3 * std::abs(one.velocity[0]));
    EXPECT_LT(one.residual_norm, 1e-3);
    EXPECT_GT(one.condition_number, 1.0);
    // Lift of a counter-clockwise contour is -rho V Gamma.
    EXPECT_LT(one.circulation_by_contour()[0], 0.0);

    const PragerMoriyaSystem system({c, ellipse(0.2, 0.2, 60, 3.0)}, {.n_points_per_contour = {100, 50},
                                                                 .stagnation_indices = std::vector<int>{-1, 50}});
    const PragerMoriyaResult two = system.solve(5.0);
    ASSERT_EQ(two.contour_slices.size(), 2u);
    EXPECT_EQ(two.contour_slices[1], std::make_pair(100, 150));
    EXPECT_EQ(two.velocities_by_contour()[1].size(), 50);
    EXPECT_EQ(two.contours[0].stagnation_index, 99);
    EXPECT_EQ(two.contours[1].stagnation_index, 0);
    ASSERT_EQ(two.matrix.rows(), 152);
    EXPECT_EXACT(two.matrix(150, 98), 1.0);
    EXPECT_EXACT(two.matrix(150, 99), 1.0);
    EXPECT_EXACT(two.matrix(151, 149), 1.0);
    EXPECT_EXACT(two.matrix(151, 100), 1.0);
    EXPECT_NEAR(two.velocity[98] + two.velocity[99], 0.0, 1e-3 * std::abs(two.velocity[99]));
    EXPECT_NEAR(two.velocity[149] + two.velocity[100], 0.0, 1e-3 * std::abs(two.velocity[100]));
    for (double alpha : {-2.0, 9.0}) {
        const PragerMoriyaResult fresh = solve_prager_moriya_1937(
            std::vector<Contour>{c, ellipse(0.2, 0.2, 60, 3.0)},
            {.alpha_deg = alpha, .n_points_per_contour = {100, 50}, .stagnation_indices = std::vector<int>{-1, 50}});
        EXPECT_LT((system.solve(alpha).velocity - fresh.velocity).abs().maxCoeff(), 1e-13);
    }
}

TEST(MoriyaPrager1937, RejectsBadInputInOrder) {
    const Contour c = ellipse(1.0, 0.3, 40);
    const Contour bad{Array::Zero(5), Array::Zero(4)};
    struct Case {
        std::vector<Contour> contours;
        PragerMoriyaOptions options;
        std::string message;
    };
    const Case cases[] = {
        {{}, {}, "少なくとも1つの輪郭が必要です。"},
        {{bad}, {.n_points_per_contour = {10, 10}}, "n_points の長さは輪郭数と一致させてください。"},
        {{c, bad}, {}, "各輪郭の x,y の長さが一致しません。"},
        {{c}, {.stagnation_indices = std::vector<int>{0, 1}}, "stagnation_indices は輪郭ごとに1個指定してください。"},
        {{c}, {.n_points = 2}, "n_points は3以上にしてください。"},
    };
    for (const auto& t : cases) {
        try {
            solve_prager_moriya_1937(t.contours, t.options);
            ADD_FAILURE() << t.message;
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), t.message);
        }
    }
}
