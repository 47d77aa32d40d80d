#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "common/ordered_map.h"
#include "common/text.h"
#include "support/test_support.h"

using namespace halvane;

TEST(OrderedMap, KeepsInsertionOrderThroughAssignAndErase) {
    OrderedMap<std::string, int> m;
    m["blade_1"] = 1;
    m["blade_2"] = 2;
    m["spinner"] = 3;
    m["blade_1"] = 10;  // keeps its place
    m.insert_or_assign("backplate", 4);
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"blade_1", "blade_2", "spinner", "backplate"}));
    EXPECT_TRUE(m.erase("blade_2"));
    EXPECT_FALSE(m.erase("blade_2"));
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"blade_1", "spinner", "backplate"}));
    EXPECT_EQ(m.at("backplate"), 4);  // index stays right after the gap closed
    EXPECT_EQ(m.find("spinner")->second, 3);
    EXPECT_EQ(m.find("none"), m.end());
    EXPECT_THROW(m.at("none"), std::out_of_range);
}

TEST(Interp, ClampsAndTakesTheRightmostBracket) {
    VectorXd xp(4), fp(4);
    xp << 0.0, 1.0, 1.0, 2.0;
    fp << 0.0, 10.0, 20.0, 30.0;
    EXPECT_EXACT(interp(-5.0, xp, fp), 0.0);
    EXPECT_EXACT(interp(5.0, xp, fp), 30.0);
    EXPECT_EXACT(interp(0.5, xp, fp), 5.0);
    EXPECT_EXACT(interp(1.0, xp, fp), 20.0);  // right-most of the repeated abscissa
    EXPECT_EXACT(interp(1.5, xp, fp), 25.0);
    EXPECT_EXACT(interp(2.0, xp, fp), 30.0);
}

// A coordinate file's "nan" read as an abscissa at an end of the table: no
// value, where the search once stepped past the table's end.
TEST(Interp, ANaNAtAnEndOfTheAbscissaeGivesNoValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VectorXd fp(3);
    fp << 1.0, 2.0, 3.0;
    for (const int end : {0, 2}) {
        VectorXd xp(3);
        xp << 0.0, 0.5, 1.0;
        xp[end] = nan;
        for (const double x : {-1.0, 0.25, 0.75, 2.0}) EXPECT_TRUE(std::isnan(interp(x, xp, fp))) << end << " " << x;
    }
    VectorXd one(1), value(1);
    one << nan;
    value << 4.0;
    EXPECT_TRUE(std::isnan(interp(0.0, one, value)));
}

// Two abscissae a denormal apart (a table read from a file) make a slope
// beyond the range of a double: a point on either of them is its value, and
// a point between them is still a number.
TEST(Interp, AbscissaeCloserThanTheSlopeCanSpan) {
    const double tiny = 1e-320;
    VectorXd xp(3), fp(3);
    xp << 0.0, tiny, 1.0;
    fp << 1.0, 2.0, 3.0;
    EXPECT_EXACT(interp(0.0, xp, fp), 1.0);
    EXPECT_EXACT(interp(tiny, xp, fp), 2.0);
    EXPECT_TRUE(std::isfinite(interp(tiny / 2, xp, fp)));
    EXPECT_NEAR(interp(0.5, xp, fp), 2.5, 1e-12);
    // Equal values on both sides of the step keep that value.
    fp << 2.0, 2.0, 3.0;
    EXPECT_EXACT(interp(tiny / 2, xp, fp), 2.0);
    // Values whose difference is beyond a double: the point a quarter of the
    // way lies a quarter of the way.
    VectorXd wide_x(2), wide_f(2);
    wide_x << 0.0, 1.0;
    wide_f << -1e308, 1e308;
    EXPECT_NEAR(interp(0.25, wide_x, wide_f), -5e307, 1e293);
    EXPECT_NEAR(interp(0.5, wide_x, wide_f), 0.0, 1e293);
}

TEST(Linspace, LastValueExact) {
    VectorXd v = linspace(0.0, 0.3, 4);
    ASSERT_EQ(v.size(), 4);
    EXPECT_EXACT(v[1], 0.3 / 3);  // i*step + a, as computed, not the decimal 0.1
    EXPECT_EXACT(v[3], 0.3);
    EXPECT_EQ(linspace(2.0, 5.0, 1).size(), 1);
    EXPECT_EQ(linspace(2.0, 5.0, 0).size(), 0);
}

TEST(Trapz, ExactForLinesOverUnevenAbscissae) {
    VectorXd x(4), y(4);
    x << 0.0, 0.5, 2.0, 3.0;
    y = 2.0 * x.array() + 1.0;  // integral over [0, 3]: 9 + 3
    EXPECT_DOUBLE_EQ(trapz(y, x), 12.0);
    EXPECT_DOUBLE_EQ(trapz(y.reverse(), x.reverse()), -12.0);
    EXPECT_EXACT(trapz(VectorXd::Constant(1, 5.0), VectorXd::Zero(1)), 0.0);
    EXPECT_THROW(trapz(y, x.head(3)), std::invalid_argument);
}

TEST(ArrayHelpers, IscloseArgmaxPercentile) {
    EXPECT_TRUE(isclose(1.0, 1.0 + 1e-6));
    EXPECT_FALSE(isclose(0.0, 1e-7 + 1e-8));
    // Not symmetric: the tolerance scales with the second argument.
    EXPECT_TRUE(isclose(1e-3 + 1e-8, 1e-3));
    VectorXd v(5);
    v << 1, 3, 3, -2, -2;
    EXPECT_EQ(argmax(v), 1);
    EXPECT_EQ(argmin(v), 3);
    EXPECT_DOUBLE_EQ(percentile({1, 2, 3, 4}, 50), 2.5);
    EXPECT_DOUBLE_EQ(percentile({10, 0}, 25), 2.5);
}

TEST(ArrayHelpers, PercentileOutsideZeroToHundredOrOfNanIsNoReadPastTheValues) {
    // A rank outside the values was read from beyond the sorted copy, and a
    // NaN broke the ordering that the sort needs.
    const std::vector<double> values{4, 1, 3, 2};
    for (const double q : {-1.0, 100.5, 250.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(percentile(values, q), std::invalid_argument) << q;
    }
    EXPECT_DOUBLE_EQ(percentile(values, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(percentile(values, 100.0), 4.0);
    std::vector<double> with_nan(40, 1.0);
    with_nan[17] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(percentile(with_nan, 50.0)));
}

TEST(ArrayHelpers, EigenAndStandardVectorsCarryTheSameValues) {
    // A row of a column-major matrix is strided: its values, not its memory.
    Eigen::MatrixXd m(2, 3);
    m << 1.0, 2.0, 3.0, 4.0, 5.0, 6.0;
    EXPECT_EXACT(to_vector(m.row(1).transpose()), (std::vector<double>{4.0, 5.0, 6.0}));
    EXPECT_TRUE(to_vector(VectorXd()).empty());
    const std::vector<double> values{0.5, -1.0};
    const auto view = eigen_view(values);
    EXPECT_EQ(view.size(), 2);
    EXPECT_EQ(view.data(), values.data()) << "a view, not a copy";
    EXPECT_EXACT(to_vector(view), values);
}

TEST(Text, UnicodeWhiteSpaceAndLines) {
    EXPECT_EQ(strip("\u3000 abc\u00a0\x1f\n"), "abc");
    EXPECT_EQ(strip("\u2028"), "");
    EXPECT_EQ(split_whitespace(" a\u3000b\tc  "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split_lines("a\r\nb\rc\u2028d\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(utf8_length("翼abc"), 4u);
    // A prefix never ends inside a character: 翼 is three bytes.
    EXPECT_EQ(utf8_prefix("a翼b", 3), "a");
    EXPECT_EQ(utf8_prefix("a翼b", 4), "a翼");
    EXPECT_EQ(utf8_prefix("ab", 5), "ab");
    EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Text, LocalTimeInTheLocalZone) {
    const auto when = std::chrono::system_clock::from_time_t(1714571107);
    {
        halvane::testing::ScopedTimeZone utc("UTC");
        EXPECT_EQ(local_time_text(when), "2024-05-01 13:45:07");
    }
    halvane::testing::ScopedTimeZone japan("JST-9");
    EXPECT_EQ(local_time_text(when), "2024-05-01 22:45:07");
}

TEST(Errors, KindsSurviveRebuilding) {
    try {
        throw_error_of_kind("Cancelled", "計算を停止しました");
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.kind(), "Cancelled");
        EXPECT_STREQ(e.what(), "計算を停止しました");
    }
    EXPECT_THROW(throw_error_of_kind("InvalidValue", "x"), InvalidValue);
    EXPECT_THROW(throw_error_of_kind("Timeout", "x"), TimeoutError);
    EXPECT_THROW(throw_error_of_kind("FileNotFound", "x"), FileNotFound);
    EXPECT_THROW(throw_error_of_kind("Whatever", "x"), Error);
    EXPECT_EQ(std::string(Cancelled::for_method("Prandtl法").what()), "Prandtl法を停止しました");
    // A caller's stop carries no text and keeps its own kind across processes.
    try {
        throw_error_of_kind("CalculationCancelled", "");
    } catch (const CalculationCancelled& e) {
        EXPECT_STREQ(e.kind(), "CalculationCancelled");
        EXPECT_STREQ(e.what(), "");
    }
}
