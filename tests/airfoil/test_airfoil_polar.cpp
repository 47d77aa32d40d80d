// Stored runs as polar curves, the polar sets of propeller design, the
// section fits, and their caches.
#include <gtest/gtest.h>

#include <cmath>

#include "airfoil/airfoil_polar.h"
#include "catalogue_fixture.h"
#include "common/errors.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::airfoil_polar;
using halvane::testing::linear_polar;
using halvane::testing::PolarRow;
using halvane::testing::ScopedCatalogue;
using Eigen::VectorXd;

namespace halvane::airfoil_polar {
class RadialPolarSetTestAccess {
public:
    static Eigen::MatrixXd weights(const RadialPolarSet& s, std::vector<double> x) {
        return s._weights(Eigen::Map<VectorXd>(x.data(), static_cast<Eigen::Index>(x.size())));
    }
    static VectorXd grid(const RadialPolarSet& s, Eigen::Index n) { return s._x_grid(n); }
};
}  // namespace halvane::airfoil_polar

namespace {

VectorXd vec(std::initializer_list<double> v) {
    VectorXd out(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double x : v) out[i++] = x;
    return out;
}

class PolarCatalogue : public ::testing::Test {
protected:
    int64_t airfoil(const std::string& name) { return cat.add_airfoil(name, halvane::testing::naca4(0, 0, 12, 6)); }
    ScopedCatalogue cat;
};

}  // namespace

TEST_F(PolarCatalogue, RunsAreCompletedOnesByReynoldsNumberAndCached) {
    const int64_t a = airfoil("A");
    EXPECT_TRUE(runs(0)->empty());
    cat.add_run(a, 3e5, linear_polar(-2, 4));
    cat.add_run(a, 1e5, linear_polar(-2, 4));
    cat.add_run(a, 2e5, linear_polar(-2, 4), "failed");
    cat.add_run(a, 2e5, {}, "", "XFOIL", 3);  // nothing converged
    const auto first = runs(a);
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EXACT((*first)[0].reynolds, 1e5);
    EXPECT_EXACT((*first)[1].reynolds, 3e5);
    EXPECT_EQ((*first)[0].converged_count, 7);
    EXPECT_EQ((*first)[0].solver, "XFOIL");

    cat.add_run(a, 2e5, linear_polar(-2, 4));
    EXPECT_EQ(runs(a).get(), first.get());
    clear_cache();
    EXPECT_EQ(runs(a)->size(), 3u);

    // A run whose solver row is gone is still listed.
    {
        auto conn = database::connect(cat.path);
        conn.exec("PRAGMA foreign_keys = OFF");
        conn.exec("UPDATE analysis_runs SET solver_id = 999 WHERE reynolds = 200000.0");
    }
    clear_cache(a);
    const auto rows = runs(a);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_FALSE((*rows)[1].solver);
}

TEST_F(PolarCatalogue, ClearingOneAirfoilLeavesTheOthers) {
    const int64_t a = airfoil("A"), b = airfoil("B");
    cat.add_run(a, 1e5, linear_polar(-2, 4));
    cat.add_run(b, 1e5, linear_polar(-2, 4));
    const auto ra = runs(a), rb = runs(b);
    const auto ca = curves(a), cb = curves(b);
    const auto fa = section_params(a, 1e5), fa2 = section_params(a), fb = section_params(b);
    ASSERT_TRUE(fa && fa2 && fb);
    clear_cache(a);
    EXPECT_NE(runs(a).get(), ra.get());
    EXPECT_NE(curves(a).get(), ca.get());
    EXPECT_NE(section_params(a, 1e5).get(), fa.get());
    EXPECT_NE(section_params(a).get(), fa2.get());
    EXPECT_EQ(runs(b).get(), rb.get());
    EXPECT_EQ(curves(b).get(), cb.get());
    EXPECT_EQ(section_params(b).get(), fb.get());
}

TEST_F(PolarCatalogue, CurvesKeepTheRichestRunPerReynoldsNumberCutAtStall) {
    const int64_t a = airfoil("A");
    cat.add_run(a, 2e5, linear_polar(-2, 27));                  // 30 points
    const int64_t rich = cat.add_run(a, 2e5, linear_polar(-4, 40));  // 45 points
    // A lift curve that rises to 1.2 and falls after stall.
    cat.add_run(a, 4e5, {{0, 0.2, 0.01}, {4, 0.6, 0.011}, {8, 1.0, 0.012}, {10, 1.2, 0.015}, {12, 1.1, 0.03},
                         {14, 0.9, 0.06}});
    cat.add_run(a, 0.0, linear_polar(-2, 4));
    const auto c = curves(a);
    ASSERT_EQ(c->re_list.size(), 2);
    EXPECT_EXACT(c->re_list, vec({2e5, 4e5}));
    EXPECT_EQ(c->polars[0].cl.size(), 45);
    EXPECT_EXACT(c->polars[1].alpha_deg, vec({0, 4, 8, 10}));
    EXPECT_TRUE(has_polar(a));
    (void)rich;

    // Equal counts: the first one listed.
    const int64_t b = airfoil("B");
    cat.add_run(b, 2e5, linear_polar(-2, 4, 0.1));
    cat.add_run(b, 2e5, linear_polar(-2, 4, 0.2));
    EXPECT_DOUBLE_EQ(curves(b)->polars[0].cl[1], 0.1 * (-1 + 2));
}

TEST_F(PolarCatalogue, RisingPartComparesWithTheLastKeptPoint) {
    // cl 0.3, 0.2, 0.25, 0.6: 0.2 and 0.25 stay below the kept 0.3.
    const auto m = detail::monotonic(vec({0.3, 0.2, 0.25, 0.6}), vec({1, 2, 3, 4}), vec({0, 1, 2, 3}));
    ASSERT_TRUE(m);
    EXPECT_EXACT(m->cl, vec({0.3, 0.6}));
    EXPECT_EXACT(m->cd, vec({1, 4}));
    EXPECT_FALSE(detail::monotonic(vec({0.5, 0.4, 0.3}), vec({1, 2, 3}), vec({0, 1, 2})));
    EXPECT_FALSE(detail::monotonic(VectorXd(), VectorXd(), VectorXd()));
}

// XFOIL polars (Ncrit 9, 160 panels) of catalogue airfoils, thinned: the
// curve is the attached branch from the negative stall, read off each polar,
// up to maximum lift, and the wiggles on the way do not cut it short.
TEST(RisingPart, IsTheAttachedBranchOfRealPolars) {
    struct Case {
        const char* what;
        std::vector<double> alpha, cl, kept_alpha;
    };
    const std::vector<Case> cases = {
        {"SD7037 Re 70,370: stalled points scattered below the minimum at -6 degrees",
         {-12, -11, -10, -9, -8, -7, -6, -5.5, -4, -3, -2, -1, -0.5, 0, 2, 6, 11.5, 12},
         {-0.4170, -0.4225, -0.3930, -0.3822, -0.3975, -0.3966, -0.4230, -0.4140, -0.3071, -0.2067, -0.1140,
          -0.0330, 0.0571, 0.1526, 0.5141, 0.9834, 1.3145, 1.2891},
         {-6, -5.5, -4, -3, -2, -1, -0.5, 0, 2, 6, 11.5}},
        {"MH32 Re 60,000, negative leg: the stalled lift drifts below the minimum at -5.5 degrees",
         {-9, -8.5, -8, -7.5, -7, -6.5, -6, -5.5, -5, -4.5, -4, -3.5, -3},
         {-0.4408, -0.4311, -0.4306, -0.4390, -0.4176, -0.4251, -0.4279, -0.4376, -0.4081, -0.3741, -0.3334,
          -0.2857, -0.2389},
         {-5.5, -5, -4.5, -4, -3.5, -3}},
        {"NACA 0012 Re 60,000: a wiggle of 0.03 about zero lift",
         {-10, -9.5, -9, -8.5, -8, -6, -4, -2, -1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2, 3},
         {-0.8504, -0.8851, -0.8949, -0.8711, -0.8443, -0.6895, -0.5420, -0.3161, -0.1536, 0.0020, 0.0302,
          0.0000, -0.0302, -0.0021, 0.1535, 0.3160, 0.4623},
         {-9, -8.5, -8, -6, -4, -2, -1.5, -1, -0.5, 1.5, 2, 3}},
        {"E387 Re 60,000: a bubble dip of 0.04 over 1.5 degrees below maximum lift",
         {-5, -4.5, -3.5, -2, 0, 3, 6, 7, 8, 8.5, 9, 9.5, 10, 11, 11.5, 12},
         {-0.4085, -0.4127, -0.2399, 0.0121, 0.2810, 0.5887, 0.8793, 1.0500, 1.1819, 1.1808, 1.1507, 1.1430,
          1.2400, 1.3093, 1.3014, 1.2540},
         {-4.5, -3.5, -2, 0, 3, 6, 7, 8, 10, 11}},
        {"RG15 Re 60,000, negative leg: one-point kinks at -2.5 and -1.5 degrees",
         {-8, -7.5, -7, -6.5, -5.5, -5, -4.5, -4, -3.5, -3, -2.5, -2, -1.5, -1, -0.5, 0},
         {-0.4833, -0.4760, -0.4861, -0.4699, -0.4697, -0.4310, -0.3890, -0.3410, -0.2949, -0.2525, -0.2568,
          -0.1120, -0.1135, -0.0842, -0.0471, -0.0092},
         {-7, -6.5, -5.5, -5, -4.5, -4, -3.5, -3, -2, -1, -0.5, 0}},
        {"E61 Re 150,000: a sweep whose negative angles did not converge starts lifting",
         {-1, -0.5, 0, 0.5, 6, 6.5, 7, 7.5, 8, 10, 10.5},
         {0.4933, 0.5710, 0.6557, 0.7273, 1.4570, 1.4631, 1.4587, 1.4570, 1.4696, 1.6088, 1.5930},
         {-1, -0.5, 0, 0.5, 6, 6.5, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<Eigen::Index>(c.alpha.size());
        ASSERT_EQ(static_cast<Eigen::Index>(c.cl.size()), n);
        const VectorXd index = VectorXd::LinSpaced(n, 0.0, static_cast<double>(n - 1));
        const auto m = detail::monotonic(Eigen::Map<const VectorXd>(c.cl.data(), n), index,
                                         Eigen::Map<const VectorXd>(c.alpha.data(), n));
        ASSERT_TRUE(m);
        ASSERT_EQ(m->alpha_deg.size(), static_cast<Eigen::Index>(c.kept_alpha.size()));
        for (Eigen::Index k = 0; k < m->alpha_deg.size(); ++k) {
            EXPECT_NEAR(m->alpha_deg[k], c.kept_alpha[static_cast<size_t>(k)], 1e-12) << "point " << k;
            // The three arrays stay together: cd carries the input index here.
            const auto i = static_cast<size_t>(std::lround(m->cd[k]));
            EXPECT_NEAR(m->alpha_deg[k], c.alpha[i], 1e-12);
            EXPECT_NEAR(m->cl[k], c.cl[i], 1e-12);
        }
    }
}

// The polar set and its lift reach on the SD7037 run above: at cl -0.35 the
// attached branch between XFOIL's points at -4 and -5.5 degrees, not a line
// across the stalled ones.
TEST_F(PolarCatalogue, PolarSetReadsTheAttachedBranchOfAStalledPolar) {
    const int64_t a = airfoil("SD7037");
    cat.add_run(a, 70370, {{-12, -0.4170, 0.14291}, {-11, -0.4225, 0.13549}, {-10, -0.3930, 0.12038},
                           {-9, -0.3822, 0.10819},  {-8, -0.3975, 0.09837},  {-7, -0.3966, 0.08630},
                           {-6, -0.4230, 0.07650},  {-5.5, -0.4140, 0.07102}, {-4, -0.3071, 0.03665},
                           {-3, -0.2067, 0.02681},  {-2, -0.1140, 0.02195},  {-1, -0.0330, 0.01768},
                           {-0.5, 0.0571, 0.01927}, {0, 0.1526, 0.02065},    {2, 0.5141, 0.02202},
                           {6, 0.9834, 0.02192},    {11.5, 1.3145, 0.05444}, {12, 1.2891, 0.06115}});
    const PolarSet set(a);
    const double t = (-0.35 - -0.3071) / (-0.4140 - -0.3071);
    const auto [cd, alpha] = set.coefficients(70370, -0.35);
    EXPECT_NEAR(alpha, -4 + t * (-5.5 - -4), 1e-9);
    EXPECT_NEAR(cd, 0.03665 + t * (0.07102 - 0.03665), 1e-9);
    const auto [least, largest] = set.lift_reach(VectorXd::Constant(1, 70370), 1);
    EXPECT_NEAR(least[0], -0.4230, 1e-12);
    EXPECT_NEAR(largest[0], 1.3145, 1e-12);
}

TEST_F(PolarCatalogue, PointsWithoutAnAngleStayOutOfTheCurvesAndFits) {
    // cl = 0.1 (alpha + 2) from -4 to 8 degrees, and one converged point whose
    // angle was not stored (cl 0.5, as an imported archive may carry it).
    const int64_t a = airfoil("A");
    const int64_t run = cat.add_run(a, 2e5, linear_polar(-4, 8));
    {
        sqlite::Connection conn = airfoil_source::read_connection();
        conn.exec("UPDATE polar_points SET alpha = NULL, cl = 0.5 WHERE run_id = " + std::to_string(run) +
                  " AND sequence = 12");
    }
    clear_cache();
    const auto c = curves(a);
    ASSERT_EQ(c->polars.size(), 1u);
    EXPECT_TRUE(c->polars[0].alpha_deg.allFinite());
    EXPECT_EQ(c->polars[0].cl.size(), 12);  // -4 ... 7 degrees
    // Angle and drag at cl 0 and 0.35 on the line: -2 and 1.5 degrees.
    const auto [cd, alpha] = PolarSet(a).coefficients(vec({2e5, 2e5}), vec({0.0, 0.35}));
    EXPECT_NEAR(alpha[0], -2.0, 1e-9);
    EXPECT_NEAR(alpha[1], 1.5, 1e-9);
    EXPECT_NEAR(cd[0], 0.008, 1e-9);
    const auto line = lift_line(a);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->first, 0.1 * 180.0 / M_PI, 1e-9);
    EXPECT_NEAR(line->second, -2.0, 1e-9);
}

TEST_F(PolarCatalogue, AirfoilWithoutUsablePolars) {
    const int64_t a = airfoil("NACA 0012");
    cat.add_run(a, 2e5, {{0, 0.0, 0.01}, {2, 0.2, 0.011}});
    EXPECT_TRUE(curves(a)->polars.empty());
    EXPECT_FALSE(has_polar(a));
    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { PolarSet set(a); }),
              "翼型「NACA 0012」には解析結果(ポーラ)がありません。\nairfoil 解析モードで先に解析してください。");
    EXPECT_EQ(summary(a), "NACA 0012: 解析結果なし(airfoil 解析モードで解析してください)");
    EXPECT_FALSE(section_params(a));
    EXPECT_FALSE(lift_line(a));
    EXPECT_EQ(summary(0), "翼型が指定されていません");
    EXPECT_EQ(summary(a + 100), ": 解析結果なし(airfoil 解析モードで解析してください)");
}

TEST_F(PolarCatalogue, PolarSetInterpolatesInLiftThenLinearlyInReynolds) {
    const int64_t a = airfoil("A");
    // 40 and 45 usable points; drag differs by a constant between the two.
    cat.add_run(a, 1e5, linear_polar(-8, 31, 0.03, -2.0, 0.012));
    cat.add_run(a, 3e5, linear_polar(-8, 36, 0.03, -3.0, 0.008));
    PolarSet set(a);
    EXPECT_EQ(set.name(), "A");
    EXPECT_TRUE(set.needs_iteration());
    EXPECT_EQ(summary(a), "A: Re 100000〜300000 の 2 ポーラ / 計 85 点");
    EXPECT_EQ(set.describe(), "翼型DB  A   Re = 100000 〜 300000 (2点)");
    EXPECT_NEAR(set.initial_re(3)[2], std::sqrt(1e5 * 3e5), 1e-6);

    const auto [cd, alpha] = set.coefficients(vec({2e5, 5e4, 9e5}), vec({0.5, 0.5, 0.5}));
    // cl 0.5: alpha -2 + 0.5/0.03 on the first, -3 + 0.5/0.03 on the second.
    EXPECT_NEAR(alpha[0], 0.5 * ((-2 + 0.5 / 0.03) + (-3 + 0.5 / 0.03)), 1e-9);
    EXPECT_NEAR(alpha[1], -2 + 0.5 / 0.03, 1e-9);
    EXPECT_NEAR(alpha[2], -3 + 0.5 / 0.03, 1e-9);
    EXPECT_NEAR(cd[0], 0.5 * (0.012 + 0.008) + 0.01 * 0.25, 1e-5);

    // Beyond the curve's lift range: the values at its ends.
    const auto [cd_hi, alpha_hi] = set.coefficients(1e5, 5.0);
    EXPECT_DOUBLE_EQ(alpha_hi, 31.0);
    EXPECT_DOUBLE_EQ(cd_hi, set.polars()[0].cd[set.polars()[0].cd.size() - 1]);
    EXPECT_DOUBLE_EQ(set.coefficients(1e5, -9.0).second, -8.0);

    // A longer re is accepted, a shorter one is not; empty cl gives empty results.
    EXPECT_EQ(set.coefficients(vec({1e5, 2e5, 3e5}), vec({0.1})).first.size(), 1);
    EXPECT_THROW(set.coefficients(vec({1e5}), vec({0.1, 0.2})), InvalidValue);
    EXPECT_EQ(set.coefficients(VectorXd(), VectorXd()).first.size(), 0);

    // A snapshot: clearing the caches later changes nothing in the set.
    cat.add_run(a, 2e5, linear_polar(-8, 20));
    clear_cache();
    EXPECT_EQ(set.re_list().size(), 2);
    EXPECT_EQ(PolarSet(a, "given").re_list().size(), 3);
}

TEST_F(PolarCatalogue, OneReynoldsNumberServesEveryStation) {
    const int64_t a = airfoil("A");
    cat.add_run(a, 2e5, linear_polar(-4, 10));
    PolarSet set(a);
    EXPECT_TRUE(set.initial_re(3).isApprox(VectorXd::Constant(3, 2e5), 1e-14));
    EXPECT_EQ(set.describe(), "翼型DB  A   Re = 200000 〜 200000 (1点)");
    EXPECT_EXACT(set.coefficients(1e4, 0.3), set.coefficients(1e7, 0.3));
}

// ------------------------------------------------------------ radial set

class RadialSet : public PolarCatalogue {
protected:
    void SetUp() override {
        // Four airfoils whose angle at cl 0.5 tells them apart: 10, 20, 30, 40.
        for (int i = 0; i < 4; ++i) {
            ids[i] = airfoil(std::string(1, static_cast<char>('A' + i)));
            cat.add_run(ids[i], 2e5, linear_polar(-20, 60, 0.05, 10.0 * (i + 1) - 10.0));
        }
    }
    double angle(const RadialPolarSet& s, Eigen::Index n, Eigen::Index station) {
        return s.coefficients(VectorXd::Constant(n, 2e5), VectorXd::Constant(n, 0.5)).second[station];
    }
    int64_t ids[4] = {};
};

TEST_F(RadialSet, BlendsOutboardOfEachChangeOfAirfoil) {
    const auto [A, B, C, D] = ids;
    RadialPolarSet s({{0.25, A}, {0.5, B}, {0.75, C}, {1.0, D}});
    const Eigen::MatrixXd w =
        RadialPolarSetTestAccess::weights(s, {0.26, 0.5, 0.51, 0.53, 0.55, 0.75, 0.76, 0.99, 1.0, 1.2});
    auto column = [&](int j) { return std::vector<double>(w.col(j).data(), w.col(j).data() + 4); };
    EXPECT_EXACT(column(0), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EXACT(column(1), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_NEAR(w(0, 2), 0.8, 1e-12);
    EXPECT_NEAR(w(1, 2), 0.2, 1e-12);
    EXPECT_NEAR(w(0, 3), 0.4, 1e-12);
    EXPECT_NEAR(w(1, 3), 0.6, 1e-12);
    EXPECT_EXACT(column(4), (std::vector<double>{0, 1, 0, 0}));
    EXPECT_EXACT(column(5), (std::vector<double>{0, 1, 0, 0}));
    EXPECT_NEAR(w(1, 6), 0.8, 1e-12);
    for (int j = 7; j < 10; ++j) EXPECT_EXACT(column(j), (std::vector<double>{0, 0, 1, 0}));

    // Seven design stations from r/R 0.25: none inside a blend zone.
    RadialPolarSet rooted({{0.25, A}, {0.5, B}, {0.75, C}, {1.0, D}}, 0.25);
    EXPECT_TRUE(RadialPolarSetTestAccess::grid(rooted, 7).isApprox(vec({0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0})));
    const auto angles = rooted.coefficients(VectorXd::Constant(7, 2e5), VectorXd::Constant(7, 0.5)).second;
    EXPECT_TRUE(angles.isApprox(vec({10, 10, 10, 20, 20, 30, 30}), 1e-9));
    EXPECT_EQ(rooted.describe(), "翼型DB(半径方向)  r/R 0.25: A / r/R 0.50: B / r/R 0.75: C / r/R 1.00: D");
    // D never contributes, but counts in the starting Reynolds numbers.
    EXPECT_TRUE(rooted.initial_re(2).isApprox(VectorXd::Constant(2, 2e5)));
}

TEST_F(RadialSet, ShortIntervalsNarrowTheirZoneAndGapsAreFilled) {
    const auto [A, B, C, D] = ids;
    RadialPolarSet s({{0.52, C}, {1.0, C}, {0.2, A}, {0.5, B}});  // any order
    const Eigen::MatrixXd w = RadialPolarSetTestAccess::weights(s, {0.51, 0.52, 0.53, 0.55});
    EXPECT_NEAR(w(0, 0), 0.5, 1e-12);
    EXPECT_NEAR(w(1, 0), 0.5, 1e-12);
    EXPECT_NEAR(w(1, 1), 1.0, 1e-12);
    EXPECT_NEAR(w(1, 2), 0.8, 1e-12);
    EXPECT_NEAR(w(2, 2), 0.2, 1e-12);
    EXPECT_NEAR(w(2, 3), 0.6, 1e-12);

    RadialPolarSet gaps({{0.1, 0}, {0.3, A}, {0.7, 0}, {1.0, B}});
    std::vector<int64_t> held;
    for (const auto& st : gaps.stations()) held.push_back(st.second);
    EXPECT_EQ(held, (std::vector<int64_t>{A, A, A, B}));
    (void)D;

    RadialPolarSet step({{0.25, A}, {0.5, B}, {1.0, C}}, 0.0, nullptr, -1.0);
    EXPECT_EXACT(step.blend(), 0.0);
    const Eigen::MatrixXd ws = RadialPolarSetTestAccess::weights(step, {0.5, 0.5000001});
    EXPECT_EXACT(ws(0, 0), 1.0);
    EXPECT_EXACT(ws(1, 1), 1.0);
}

TEST_F(RadialSet, AirfoilsWithoutPolarsAndTheFallback) {
    const auto [A, B, C, D] = ids;
    const int64_t bare = airfoil("bare");
    RadialPolarSet s({{0.3, B}, {0.6, bare}, {1.0, C}});
    EXPECT_EQ(s.missing(), (std::vector<std::string>{"bare"}));
    EXPECT_EQ(s.stations()[1].second, B);
    RadialPolarSet ahead({{0.3, bare}, {0.6, A}, {1.0, C}});
    EXPECT_EQ(ahead.stations()[0].second, A);

    EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { RadialPolarSet none({{0.5, bare}, {1.0, 0}}); }),
              "解析結果のある翼型が 1 つも指定されていません。");
    EXPECT_THROW(RadialPolarSet({}), InvalidValue);

    auto fallback = std::make_shared<PolarSet>(D);
    RadialPolarSet fb({{0.5, bare}, {1.0, 0}}, 0.0, fallback);
    EXPECT_NEAR(angle(fb, 3, 1), 40.0, 1e-9);
    EXPECT_TRUE(fb.initial_re(4).isApprox(fallback->initial_re(4)));
    EXPECT_EQ(fb.describe(), "翼型DB(半径方向)  r/R 0.50: — / r/R 1.00: —");

    // One station serves everything; two stations give the first's airfoil.
    EXPECT_NEAR(angle(RadialPolarSet({{0.7, C}}), 4, 3), 30.0, 1e-9);
    EXPECT_NEAR(angle(RadialPolarSet({{0.3, A}, {1.0, B}}), 4, 3), 10.0, 1e-9);
    EXPECT_EQ(RadialPolarSet({{0.3, A}}).coefficients(VectorXd(), VectorXd()).first.size(), 0);
}

// ------------------------------------------------------------ section fits

TEST(SectionFits, LiftLine) {
    const auto [a0, slope] = detail::linear_lift_fit(vec({0.1, 0.5, 0.8}), vec({-2.0, 2.0, 5.0}));
    EXPECT_GT(slope, 0.0);
    // cl = 0.1 alpha + 0.2 with points outside the window that do not count.
    const auto [z, s] =
        detail::linear_lift_fit(vec({-0.6, -0.3, 0.0, 0.2, 0.4, 0.9, 1.3}), vec({-8, -5, -2, 0, 2, 15, 20}));
    EXPECT_NEAR(z, -2.0, 1e-9);
    EXPECT_NEAR(s, 0.1 * 180.0 / M_PI, 1e-9);
    // Only two points inside the window: all points are fitted.
    const auto [z2, s2] = detail::linear_lift_fit(vec({-1.0, 0.0, 0.5, 1.5}), vec({-10, 0, 5, 15}));
    EXPECT_NEAR(z2, 0.0, 1e-9);
    EXPECT_NEAR(s2, 0.1 * 180.0 / M_PI, 1e-9);
    EXPECT_EXACT(detail::linear_lift_fit(vec({0.3, 0.3, 0.3}), vec({0, 1, 2})), std::make_pair(0.0, 6.28));
    // A point without an angle takes no part in the line.
    const auto [z3, s3] = detail::linear_lift_fit(vec({0.0, 0.2, 0.4, 0.5, 0.6}), vec({-2, 0, 2, NAN, 4}));
    EXPECT_NEAR(z3, -2.0, 1e-9);
    EXPECT_NEAR(s3, 0.1 * 180.0 / M_PI, 1e-9);
}

TEST(SectionFits, DragParabolaAndItsFallback) {
    const VectorXd cl = vec({0.0, 0.2, 0.4, 0.6, 0.8});
    const VectorXd cd = (0.01 * (cl.array() - 0.4).square() + 0.008).matrix();
    const auto [cd0, cl0, k] = detail::drag_polar_fit(cl, cd);
    EXPECT_NEAR(cd0, 0.008, 1e-12);
    EXPECT_NEAR(cl0, 0.4, 1e-9);
    EXPECT_NEAR(k, 0.01, 1e-9);

    // Opening downward.
    EXPECT_EXACT(detail::drag_polar_fit(cl, vec({0.007, 0.009, 0.0095, 0.009, 0.0075})),
              std::make_tuple(0.007, 0.0, 0.004));
    // Vertex far outside the lift range.
    EXPECT_EXACT(detail::drag_polar_fit(vec({0.0, 0.2, 0.4}), vec({0.0072, 0.007, 0.00685})),
              std::make_tuple(0.00685, 0.4, 0.004));
    // Too few points.
    EXPECT_EXACT(detail::drag_polar_fit(vec({0.1, 0.2}), vec({0.007, 0.0071})), std::make_tuple(0.007, 0.1, 0.004));
    // Points of nearly one lift: their parabola's curvature was the drag's
    // rounding over the spread squared (a drag rise of 5e10).
    EXPECT_EXACT(detail::drag_polar_fit(vec({0.5, 0.5000001, 0.5000002}), vec({0.00801, 0.008, 0.00801})),
                 std::make_tuple(0.008, 0.5000001, 0.004));
}

TEST(SectionFits, ReynoldsExponent) {
    EXPECT_EXACT(detail::re_exponent(vec({2e5}), vec({0.01})), -0.4);
    EXPECT_NEAR(detail::re_exponent(vec({1e5, 4e5}), vec({0.01, 0.01 * std::pow(4.0, -0.5)})), -0.5, 1e-12);
    EXPECT_EXACT(detail::re_exponent(vec({1e5, 4e5}), vec({0.01, 0.02})), 0.0);
    EXPECT_EXACT(detail::re_exponent(vec({1e5, 2e5}), vec({0.01, 0.001})), -1.2);
}

TEST_F(PolarCatalogue, SectionParametersOfTheNearestPolarInLogarithm) {
    const int64_t a = airfoil("A");
    cat.add_run(a, 1e5, linear_polar(-6, 10, 0.1, -2.0, 0.012));
    cat.add_run(a, 3e5, linear_polar(-6, 10, 0.1, -3.0, 0.008));
    const auto p = section_params(a, 180000.0);
    ASSERT_TRUE(p);
    EXPECT_EXACT(p->re_ref, 3e5);
    EXPECT_NEAR(p->zero_lift_deg, -3.0, 1e-9);
    EXPECT_NEAR(p->dcl_dalpha, 0.1 * 180.0 / M_PI, 1e-9);
    EXPECT_NEAR(p->min_cd, 0.008, 1e-9);
    EXPECT_NEAR(p->cl_at_min_cd, 0.0, 1e-9);
    EXPECT_NEAR(p->dcd_dcl2, 0.01, 1e-9);
    EXPECT_NEAR(p->re_exp, std::log(0.008 / 0.012) / std::log(3.0), 1e-9);
    EXPECT_NEAR(p->max_cl, 1.3, 1e-12);
    EXPECT_NEAR(p->min_cl, -0.3, 1e-12);
    EXPECT_EQ(p->name, "A");
    EXPECT_EQ(p->source, "A  Re = 300000 のポーラ 17 点から同定 (Re は 2 通り)");
    // Same whole number: one entry; no re: the upper middle polar.
    EXPECT_EQ(section_params(a, 180000.4).get(), p.get());
    EXPECT_EXACT(section_params(a)->re_ref, 3e5);
    EXPECT_EXACT(section_params(a, 0.0)->re_ref, 1e5);
    // Between the stored polars every coefficient is linear in ln Re: half
    // way at the geometric mean; beyond them the nearest polar's fit.
    const auto mid = section_params_at(a, std::sqrt(1e5 * 3e5));
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->zero_lift_deg, -2.5, 1e-9);
    EXPECT_NEAR(mid->min_cd, 0.010, 1e-9);
    EXPECT_NEAR(mid->max_cl, 0.5 * (1.3 + section_params(a, 1e5)->max_cl), 1e-12);
    EXPECT_NEAR(mid->re_ref, std::sqrt(1e5 * 3e5), 1e-6);
    EXPECT_EXACT(section_params_at(a, 1e6)->re_ref, 3e5);
    EXPECT_NEAR(section_params_at(a, 1e3)->zero_lift_deg, -2.0, 1e-9);
    EXPECT_FALSE(section_params_at(airfoil("B"), 1e5));
    const auto line = lift_line(a, 180000.0);
    ASSERT_TRUE(line);
    EXPECT_EXACT(line->first, p->dcl_dalpha);
    EXPECT_EXACT(line->second, p->zero_lift_deg);
}

TEST_F(PolarCatalogue, ANonFiniteReynoldsNumberNamesNoPolarAndLeavesTheCacheAlone) {
    const int64_t a = airfoil("A");
    cat.add_run(a, 1e5, linear_polar(-6, 10, 0.1, -2.0, 0.012));
    cat.add_run(a, 3e5, linear_polar(-6, 10, 0.1, -3.0, 0.008));
    for (const double re : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(re);
        EXPECT_FALSE(section_params(a, re));
        EXPECT_FALSE(lift_line(a, re));
        // The fits asked for afterwards are those of their own polars.
        EXPECT_NEAR(section_params(a, 3e5)->zero_lift_deg, -3.0, 1e-9);
        EXPECT_NEAR(section_params(a, 1e5)->zero_lift_deg, -2.0, 1e-9);
        EXPECT_EXACT(section_params(a, 3e5)->re_ref, 3e5);
    }
}

TEST_F(PolarCatalogue, ARunOfADamagedStoreWithAnInfiniteReynoldsNumberGivesNoCurve) {
    // 9e999 in the store reads back as an infinity: that run belongs to no
    // Reynolds number, and the 1e5 polar alone serves every station.
    const int64_t a = airfoil("A");
    cat.add_run(a, 1e5, linear_polar(-6, 10, 0.1, -2.0, 0.012));
    const int64_t damaged = cat.add_run(a, 4e5, linear_polar(-6, 10, 0.1, -3.0, 0.008));
    {
        sqlite::Connection conn = airfoil_source::read_connection();
        conn.exec("UPDATE analysis_runs SET reynolds = 9e999 WHERE id = " + std::to_string(damaged));
    }
    clear_cache();
    const auto c = curves(a);
    EXPECT_EXACT(c->re_list, vec({1e5}));
    const PolarSet set(a);
    EXPECT_DOUBLE_EQ(set.initial_re(2)[1], 1e5);
    EXPECT_EQ(set.describe(), "翼型DB  A   Re = 100000 〜 100000 (1点)");
    // cl 0.5 on the 1e5 line: 3 degrees, cd 0.012 + 0.01 * 0.25.
    const auto [cd, alpha] = set.coefficients(vec({3e5}), vec({0.5}));
    EXPECT_NEAR(alpha[0], 3.0, 1e-9);
    EXPECT_NEAR(cd[0], 0.0145, 1e-12);
    const auto fit = section_params_at(a, 2e5);
    ASSERT_TRUE(fit);
    EXPECT_EXACT(fit->re_ref, 1e5);
    EXPECT_NEAR(fit->zero_lift_deg, -2.0, 1e-9);
}
