// The plots' one tick routine: steps of 1, 2 or 5 times a power of ten, at
// least three ticks inside the range, labels that read back as their values
// and do not overlap, on ordinary, negative, tiny, huge and empty spans.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/ui/plot_axes.h"

namespace halvane {
namespace {

// Labels of a fixed width per character, as a monospaced font would give.
double chars(const QString& s) { return 7.0 * s.size(); }

// The checks every axis must pass: a 1-2-5 step, three ticks or more in
// order inside the shown range at whole steps, and labels that are distinct
// and read back as their values.
void expect_readable(const AxisTicks& t, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_GT(t.step, 0.0);
    const double mantissa = t.step / std::pow(10.0, std::floor(std::log10(t.step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
        << "step " << t.step;
    ASSERT_GE(t.values.size(), 3u);
    ASSERT_EQ(t.labels.size(), t.values.size());
    EXPECT_LT(t.lo, t.hi);
    for (size_t i = 0; i < t.values.size(); ++i) {
        EXPECT_GE(t.values[i], t.lo - 1e-9 * t.step);
        EXPECT_LE(t.values[i], t.hi + 1e-9 * t.step);
        // Whole steps up to the rounding of values far from zero.
        const double k = t.values[i] / t.step;
        EXPECT_NEAR(k, std::round(k), 1e-6 + 1e-15 * std::fabs(k)) << t.values[i];
        bool ok = false;
        const double read = t.labels[i].toDouble(&ok);
        EXPECT_TRUE(ok) << t.labels[i].toStdString();
        EXPECT_NEAR(read, t.values[i], 1e-6 * t.step) << t.labels[i].toStdString();
        if (i > 0) {
            EXPECT_NEAR(t.values[i] - t.values[i - 1], t.step, 1e-9 * t.step + 1e-15 * std::fabs(t.values[i]));
            EXPECT_NE(t.labels[i], t.labels[i - 1]);
        }
    }
}

TEST(PlotAxes, OrdinaryNegativeTinyAndHugeSpansGiveReadableTicks) {
    struct Case {
        const char* what;
        double lo, hi;
    };
    const Case cases[] = {
        {"unit span", 0.0, 1.0},
        {"span of a wing", 0.0, 13.4},
        {"negative Cp", -6.2, 1.1},
        {"wholly negative", -37.0, -2.0},
        {"reversed ends", 10.0, -10.0},
        {"tiny span far from zero", 1.0, 1.0 + 3e-9},
        {"tiny values", 2e-7, 9e-7},
        {"huge values", 0.0, 3.2e9},
        {"huge span offset", 1.25e6, 1.75e6},
        {"angles", -4.0, 12.0},
    };
    for (const Case& c : cases) {
        const AxisTicks t = axis_ticks(c.lo, c.hi, 400.0, chars);
        expect_readable(t, c.what);
        EXPECT_EXACT(t.lo, std::min(c.lo, c.hi)) << c.what;  // the range is kept as given
        EXPECT_EXACT(t.hi, std::max(c.lo, c.hi)) << c.what;
    }
}

TEST(PlotAxes, StepsAreTheOnesAReaderExpects) {
    // Span and room for many short labels: the finest step of at most ten
    // intervals.
    EXPECT_NEAR(axis_ticks(0.0, 1.0, 1000.0, chars).step, 0.1, 1e-15);
    EXPECT_NEAR(axis_ticks(0.0, 13.4, 1000.0, chars).step, 2.0, 1e-15);
    EXPECT_NEAR(axis_ticks(-6.2, 1.1, 1000.0, chars).step, 1.0, 1e-15);
    // Zero is labelled "0", never "-0" or a rounding residue.
    const AxisTicks t = axis_ticks(-0.3, 0.3, 1000.0, chars);
    const auto has = [&](const char* label) {
        return std::find(t.labels.begin(), t.labels.end(), QString::fromLatin1(label)) != t.labels.end();
    };
    EXPECT_TRUE(has("0"));
    EXPECT_TRUE(has("-0.3"));
    EXPECT_TRUE(has("0.1"));
}

TEST(PlotAxes, LabelsDoNotOverlapWhenThreeTicksAllowIt) {
    for (double length : {90.0, 160.0, 300.0, 900.0}) {
        const AxisTicks t = axis_ticks(1234.0, 98765.0, length, chars, RangeRule::Given, 8.0);
        expect_readable(t, "long labels");
        // From 300 px on, a step with three ticks whose labels fit exists.
        if (length < 300.0) continue;
        const double pitch = t.step / (t.hi - t.lo) * length;
        for (size_t i = 1; i < t.labels.size(); ++i) {
            EXPECT_GE(pitch, (chars(t.labels[i - 1]) + chars(t.labels[i])) / 2.0 + 8.0) << "length " << length;
        }
    }
    // A longer axis never gets fewer ticks.
    EXPECT_LE(axis_ticks(0, 50, 150.0, chars).values.size(), axis_ticks(0, 50, 800.0, chars).values.size());
}

TEST(PlotAxes, EmptyAndUndefinedSpansOpenToAReadableRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const AxisTicks at_five = axis_ticks(5.0, 5.0, 300.0, chars);
    expect_readable(at_five, "zero span at 5");
    EXPECT_NEAR(at_five.lo, 4.5, 1e-12);
    EXPECT_NEAR(at_five.hi, 5.5, 1e-12);
    const AxisTicks at_zero = axis_ticks(0.0, 0.0, 300.0, chars);
    expect_readable(at_zero, "zero span at 0");
    EXPECT_EXACT(at_zero.lo, -1.0);
    EXPECT_EXACT(at_zero.hi, 1.0);
    // Ends whose span overflows, and a span below any step: still three ticks.
    expect_readable(axis_ticks(-1e308, 1e308, 300.0, chars), "overflowing span");
    expect_readable(axis_ticks(0.0, 1e-320, 300.0, chars), "denormal span");
    for (const auto& [lo, hi] : {std::pair{nan, 1.0}, std::pair{0.0, inf}, std::pair{-inf, inf}}) {
        const AxisTicks t = axis_ticks(lo, hi, 300.0, chars);
        expect_readable(t, "undefined end");
        EXPECT_EXACT(t.lo, 0.0);
        EXPECT_EXACT(t.hi, 1.0);
    }
}

TEST(PlotAxes, WidenedRangeEndsOnTicksAndHoldsTheData) {
    const AxisTicks t = axis_ticks(-0.37, 1.62, 300.0, chars, RangeRule::Widened);
    expect_readable(t, "widened");
    EXPECT_LE(t.lo, -0.37);
    EXPECT_GE(t.hi, 1.62);
    EXPECT_NEAR(t.values.front(), t.lo, 1e-12);
    EXPECT_NEAR(t.values.back(), t.hi, 1e-12);
}

TEST(PlotAxes, ExponentLabelsKeepTheDigitsTheStepNeeds) {
    EXPECT_EQ(tick_text(1.5e6, 1e5, 1.75e6).toStdString(), "1.5e+06");
    EXPECT_EQ(tick_text(2e-5, 1e-5, 9e-5).toStdString(), "2e-05");
    EXPECT_EQ(tick_text(0.25, 0.05, 1.0).toStdString(), "0.25");
    EXPECT_EQ(tick_text(1e-17, 0.1, 1.0).toStdString(), "0");
    EXPECT_EQ(tick_text(-40, 20, 60).toStdString(), "-40");
}

}  // namespace
}  // namespace halvane
