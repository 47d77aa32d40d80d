// Axis ranges and tick labels of the line charts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/plot_scale.h"

namespace halvane {
namespace {

TEST(NiceStep, NearestOfOneTwoTwoAndAHalfFive) {
    const std::pair<double, double> cases[] = {
        {6.0, 1.0}, {8.4, 1.0}, {9.0, 2.0}, {13.4, 2.0}, {13.5, 2.5}, {20.0, 2.5},
        {21.0, 5.0}, {44.9, 5.0}, {45.0, 10.0}, {0.06, 0.01}, {1.2e5, 2e4},
    };
    for (const auto& [span, step] : cases) EXPECT_NEAR(nice_step(span), step, 1e-12 * step) << span;
    EXPECT_EXACT(nice_step(0.0), 1.0);
    EXPECT_EXACT(nice_step(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_NEAR(nice_step(2.0, 2), 1.0, 1e-12);
}

TEST(NiceStep, MultiplesInsideTheLimitsWithAnExactZero) {
    EXPECT_EXACT(multiples_within(-0.05, 1.05, 0.2),
              (std::vector<double>{0.0, 0.2, 0.4, 0.6000000000000001, 0.8, 1.0}));
    // Either order; a tick on the limit counts; zero is exactly zero.
    const std::vector<double> t = multiples_within(0.3, -0.3, 0.1);
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EXACT(t[3], 0.0);
    EXPECT_TRUE(multiples_within(0, 1, 0.0).empty());
    EXPECT_TRUE(multiples_within(0, 1, std::numeric_limits<double>::infinity()).empty());
    EXPECT_EQ(multiples_within(0, 1e9, 1.0).size(), 1000u);
}

TEST(TickLabel, DecimalsTheStepNeeds) {
    const std::pair<double, int> cases[] = {
        {20000, 0}, {1, 0}, {2.5, 1}, {0.5, 1}, {0.2, 1}, {0.25, 2}, {0.05, 2},
        {0.002, 3}, {0.1 * 3, 1}, {0.0, 0}, {-1.0, 0},
    };
    for (const auto& [step, decimals] : cases) EXPECT_EQ(step_decimals(step), decimals) << step;
    EXPECT_EQ(step_decimals(std::numeric_limits<double>::quiet_NaN()), 0);
}


}  // namespace
}  // namespace halvane
