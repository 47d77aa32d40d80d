// Axis ranges and tick labels of the line charts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        EXPECT_EQ(r.lo, 0.0);
        EXPECT_EQ(r.hi, 1.0);
        EXPECT_EQ(r.step, 0.5);
    }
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
