#include <gtest/gtest.h>

#include "airfoil/theory_result.h"

using namespace halvane;

TEST(TheodorsenConfig, SweepValues) {
    struct Case { double start, end, step; std::vector<double> angles; };
    const Case cases[] = {
        {-4, 14, 0, {-4}},
        {3, 3, 1, {3}},
        {-4, 14, -2, {-4, -2, 0, 2, 4, 6, 8, 10, 12, 14}},
        {14, -4, 2, {14, 12, 10, 8, 6, 4, 2, 0, -2, -4}},
        {0, 1, 0.3, {0, 0.3, 0.6, 0.3 * 3}},
        {0, 1, 5, {0}},
    };
    for (const auto& c : cases) {
        TheodorsenConfig cfg;
        cfg.start = c.start;
        cfg.end = c.end;
        cfg.step = c.step;
        EXPECT_EXACT(cfg.sweep_values(), c.angles) << c.start << " " << c.end << " " << c.step;
    }
    TheodorsenConfig defaults;
    EXPECT_EQ(defaults.sweep_values().size(), 19u);
    TheodorsenConfig tenths;
    tenths.start = 0; tenths.end = 0.7; tenths.step = 0.1;
    auto v = tenths.sweep_values();
    ASSERT_EQ(v.size(), 8u);  // 0.7/0.1 is 6.999..., the slack keeps the last angle
    EXPECT_EXACT(v.back(), 7 * 0.1);
}

TEST(TheoryResult, ConvergedPointsKeepOrder) {
    TheoryResult r;
    EXPECT_TRUE(r.converged_points().empty());
    for (int i = 0; i < 4; ++i) {
        TheoryPoint p(i);
        p.converged = i % 2 == 1;
        r.points.push_back(p);
    }
    auto c = r.converged_points();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EXACT(c[0].request, 1);
    EXPECT_EXACT(c[1].request, 3);
    TheoryPoint fresh(2.0);
    EXPECT_TRUE(fresh.converged);
    EXPECT_TRUE(fresh.values.empty());
    EXPECT_FALSE(fresh.cp || fresh.bl || fresh.extra);
}
