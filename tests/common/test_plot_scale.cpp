// Axis ranges and tick labels of the line charts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/plot_scale.h"

namespace halvane {
namespace {

struct RangeCase {
    double lo, hi;
    double want_lo, want_hi, want_step;
};

TEST(NiceRange, TicksFallOnOneTwoFiveTimesAPowerOfTen) {
    const RangeCase cases[] = {
        {0, 7.3, 0, 8, 2},
        {-0.37, 1.2, -0.5, 1.5, 0.5},
        {-7.5, 7.5, -10, 10, 5},
        {0, 0, 0, 0.1, 0.02},          // empty span opened to 0.1
        {0, 0.45, 0, 0.5, 0.1},        // x from zero, data 0.1 .. 0.45
        {0, 3, 0, 3, 1},               // all y equal to 3, from zero
        {0, 65000, 0, 80000, 20000},
        {0, 5, 0, 5, 1},               // exact fit takes the smaller factor
        {-250, -250, -250, -225, 5},   // span opened by |lo| * 0.1
    };
    for (const auto& c : cases) {
        NiceRange r = nice_range(c.lo, c.hi);
        EXPECT_NEAR(r.lo, c.want_lo, 1e-12) << c.lo << " " << c.hi;
        EXPECT_NEAR(r.hi, c.want_hi, 1e-12) << c.lo << " " << c.hi;
        EXPECT_NEAR(r.step, c.want_step, 1e-15) << c.lo << " " << c.hi;
        EXPECT_GT(r.hi, r.lo);
    }
}

TEST(NiceRange, NonFiniteEndsFallBackToUnitRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (auto [lo, hi] : {std::pair{nan, 1.0}, {0.0, nan}, {-inf, 1.0}, {0.0, inf}}) {
        NiceRange r = nice_range(lo, hi);
        EXPECT_EXACT(r.lo, 0.0);
        EXPECT_EXACT(r.hi, 1.0);
        EXPECT_EXACT(r.step, 0.5);
    }
}

TEST(NiceRange, TicksRunFromTheLowerEndInWholeSteps) {
    const std::vector<double> ticks = range_ticks(nice_range(-0.37, 1.2));
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_NEAR(ticks.front(), -0.5, 1e-12);
    EXPECT_NEAR(ticks.back(), 1.5, 1e-12);
    // Values as computed from the lower end: -0.3 + 3 * 0.1 is not zero.
    EXPECT_EXACT(range_ticks({-0.3, 0.3, 0.1})[3], -0.3 + 3 * 0.1);
    // An undefined count gives the lower end alone; a huge one is capped.
    EXPECT_EQ(range_ticks({0.0, std::numeric_limits<double>::infinity(), 1.0}).size(), 1u);
    EXPECT_EQ(range_ticks({0.0, 1e9, 1.0}).size(), 1001u);
}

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

TEST(TickLabel, FixedWithTheStepsDecimalsOrExponent) {
    struct Case {
        double v, step;
        const char* text;
    } cases[] = {
        {0.0, 20000, "0"},          {20000, 20000, "2e+04"},   {80000, 20000, "8e+04"},
        {0.005, 0.001, "5e-03"},    {-0.005, 0.001, "-5e-03"}, {0.5, 0.5, "0.5"},
        {0.0, 0.5, "0.0"},          {1.0, 0.2, "1.0"},         {0.1, 0.05, "0.10"},
        {0.012, 0.002, "0.012"},    {3, 1, "3"},               {-10, 5, "-10"},
        {0.30000000000000004, 0.1, "0.3"}, {0.1, 0.02, "0.10"}, {9999, 2000, "9999"},
    };
    for (const auto& c : cases) EXPECT_EQ(tick_label(c.v, c.step), c.text) << c.v << " " << c.step;
}

}  // namespace
}  // namespace halvane
