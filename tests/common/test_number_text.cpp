#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "support/test_support.h"

using namespace halvane;

TEST(FormatRepr, MatchesStoredLayout) {
    struct Case { double value; const char* text; };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {15.0, "15.0"}, {0.1, "0.1"}, {-0.0, "-0.0"}, {0.0, "0.0"}, {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.5e-7, "1.5e-07"}, {1e16, "1e+16"},
        {1.5e16, "1.5e+16"}, {9999999999999998.0, "9999999999999998.0"}, {123456.789, "123456.789"},
        {-2.5, "-2.5"}, {1e100, "1e+100"}, {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {5e-324, "5e-324"}, {inf, "inf"}, {-inf, "-inf"}, {0.1 + 0.2, "0.30000000000000004"},
        {100.0, "100.0"}, {1e15, "1000000000000000.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_repr(c.value), c.text) << c.text;
    EXPECT_EQ(format_repr(std::nan("")), "nan");
}

TEST(RoundDecimals, HalfToEvenOnTheExactBinaryValue) {
    // 0.125 is exact in binary and a true tie: goes to even. 0.12345 is a
    // little above its decimal text, 2.675 a little below.
    EXPECT_EXACT(round_decimals(0.125, 2), 0.12);
    EXPECT_EXACT(round_decimals(0.375, 2), 0.38);
    EXPECT_EXACT(round_decimals(0.12345, 4), 0.1235);
    EXPECT_EXACT(round_decimals(2.675, 2), 2.67);
    EXPECT_EXACT(round_decimals(0.123456, 4), 0.1235);
    EXPECT_EXACT(round_decimals(-1.005, 2), -1.0);
    EXPECT_TRUE(std::signbit(round_decimals(-0.0001, 2)));
    // Negative counts round to tens, hundreds, ...: ties to even on the
    // exact value (14.6 is not first rounded to 15, 9.5e22 is a little
    // below its text, 2.5e22 exact).
    struct Case { double value; int decimals; double rounded; };
    const Case tens[] = {
        {1234.5, -1, 1230.0}, {-1234.5, -1, -1230.0}, {1250.0, -2, 1200.0}, {1350.0, -2, 1400.0},
        {1250.0000001, -2, 1300.0}, {14.6, -1, 10.0}, {15.0, -1, 20.0}, {25.0, -1, 20.0},
        {999.9, -3, 1000.0}, {5.0, -1, 0.0}, {1e300, -301, 0.0}, {9.5e22, -22, 9e22}, {2.5e22, -22, 2e22},
    };
    for (const Case& c : tens) EXPECT_DOUBLE_EQ(round_decimals(c.value, c.decimals), c.rounded) << c.value;
    EXPECT_TRUE(std::signbit(round_decimals(-0.4, -1)));
    EXPECT_TRUE(std::isinf(round_decimals(1.7976931348623157e308, -308)));
    EXPECT_EXACT(round_half_even(2.5), 2.0);
    EXPECT_EXACT(round_half_even(3.5), 4.0);
    EXPECT_EXACT(round_half_even(-2.5), -2.0);
}

TEST(FixedAndG, PrintfFormsInTheCLocale) {
    EXPECT_EQ(format_fixed(0.125, 2), "0.12");
    EXPECT_EQ(format_fixed(254.0 / 25.4, 1), "10.0");
    EXPECT_EQ(format_g(0.0001234567), "0.000123457");
    EXPECT_EQ(format_g(1234567.0), "1.23457e+06");
    EXPECT_EQ(cformat("%8.3f|%-5d|%s", 3.14159, 42, "x"), "   3.142|42   |x");
}

TEST(FixedAndG, RequiredSizesRoundUp) {
    struct Case {
        double value;
        int decimals;
        const char* shown;
    };
    const Case cases[] = {
        {1.21, 1, "1.3"},   {1.2, 1, "1.2"},   {1.2000000000004, 1, "1.2"}, {0.051, 2, "0.06"},
        {2.0, 0, "2"},      {2.01, 0, "3"},    {0.0, 2, "0.00"},            {-1.25, 1, "-1.2"},
        {99.99, 1, "100.0"}, {std::numeric_limits<double>::infinity(), 1, "inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_fixed_up(c.value, c.decimals), c.shown) << c.value;
    EXPECT_EQ(format_fixed_up(std::nan(""), 2), "nan");
}

TEST(FixedAndG, EveryNaNIsNanWithoutASign) {
    // An invalid operation on x86-64 gives the NaN with its sign bit set,
    // which printf writes as "-nan".
    const double nans[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0)};
    for (const double v : nans) {
        EXPECT_EQ(format_fixed(v, 3), "nan");
        EXPECT_EQ(format_g(v), "nan");
        EXPECT_EQ(format_g(v, 17), "nan");
    }
    EXPECT_EQ(format_fixed(-std::numeric_limits<double>::infinity(), 2), "-inf");
    EXPECT_EQ(format_g(std::numeric_limits<double>::infinity(), 9), "inf");
}

TEST(FixedAndG, RealsWithSignsExponentsAndNonFiniteValues) {
    EXPECT_EQ(format_real(0.125, 2), "0.12");
    EXPECT_EQ(format_real(0.0, 6, 'f', true), "+0.000000");
    EXPECT_EQ(format_real(-0.0012345, 6, 'f', true), "-0.001234");
    EXPECT_EQ(format_real(1.2345e-5, 3, 'e'), "1.234e-05");
    EXPECT_EQ(format_real(0.0, 3, 'e', true), "+0.000e+00");
    EXPECT_EQ(format_real(-std::nan(""), 4), "nan");
    EXPECT_EQ(format_real(std::copysign(std::nan(""), -1.0), 3, 'e'), "nan");
    EXPECT_EQ(format_real(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(format_real(-std::numeric_limits<double>::infinity(), 2, 'f', true), "-inf");
}

// A value that shows as zero at the precision asked for is written without a
// minus sign ("-0.00" reads as a negative); one that still shows a digit
// keeps it. The references are the decimal expansions of the doubles:
// -0.005 is -0.005000000000000000104..., beyond the half, so it shows -0.01.
TEST(FixedAndG, AZeroAtTheShownPrecisionHasNoMinusSign) {
    const double inf = std::numeric_limits<double>::infinity();
    const double smallest = std::numeric_limits<double>::denorm_min();
    struct Case {
        double value;
        int decimals;
        char conversion;
        bool sign;
        const char* shown;
    };
    const Case cases[] = {
        {-0.0, 2, 'f', false, "0.00"},
        {-0.004, 2, 'f', false, "0.00"},
        {-0.0049999, 2, 'f', false, "0.00"},
        {-0.005, 2, 'f', false, "-0.01"},
        {-0.004, 2, 'f', true, "+0.00"},
        {-0.0, 6, 'f', true, "+0.000000"},
        {-0.4, 0, 'f', false, "0"},
        {-0.5, 0, 'f', false, "0"},  // half to even
        {-1.5, 0, 'f', false, "-2"},
        {-1e-300, 4, 'f', false, "0.0000"},
        {-123.456, 1, 'f', false, "-123.5"},
        {-0.0, 3, 'e', false, "0.000e+00"},
        {-0.0, 2, 'e', true, "+0.00e+00"},
        {-1e-300, 2, 'e', false, "-1.00e-300"},
        {-smallest, 2, 'e', false, "-4.94e-324"},
        {-smallest, 2, 'f', false, "0.00"},
        {std::copysign(std::nan(""), -1.0), 2, 'f', false, "nan"},
        {-inf, 2, 'f', false, "-inf"},
        {-inf, 2, 'e', true, "-inf"},
        {inf, 2, 'f', true, "+inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cformat("%.17g to %d decimals, '%c'%s", c.value, c.decimals, c.conversion, c.sign ? " signed" : ""));
        EXPECT_EQ(format_real(c.value, c.decimals, c.conversion, c.sign), c.shown);
        if (c.conversion == 'f' && !c.sign) {
            EXPECT_EQ(format_fixed(c.value, c.decimals), c.shown);
        }
    }
    EXPECT_EQ(group_thousands(-0.0004, 3), "0.000");
    EXPECT_EQ(group_thousands(-1234.0004, 3), "-1,234.000");
}

// Aligned summary columns: printf's field width, the zero without its minus.
TEST(FixedAndG, AFieldIsPaddedOnTheLeftAndItsZeroHasNoMinusSign) {
    struct Case {
        double value;
        int width, decimals;
        const char* shown;
    };
    const Case cases[] = {
        {-0.0, 8, 5, " 0.00000"},     {-0.000004, 8, 5, " 0.00000"}, {-0.5, 8, 5, "-0.50000"},
        {12.5, 10, 2, "     12.50"},  {-1234.5678, 6, 2, "-1234.57"}, {std::nan(""), 5, 2, "    —"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cformat("%.17g in %d, %d decimals", c.value, c.width, c.decimals));
        EXPECT_EQ(format_real_field(c.value, c.width, c.decimals), c.shown);
    }
}

TEST(GroupThousands, CommasBetweenGroupsOfThree) {
    EXPECT_EQ(group_thousands(0), "0");
    EXPECT_EQ(group_thousands(999), "999");
    EXPECT_EQ(group_thousands(1234), "1,234");
    EXPECT_EQ(group_thousands(123456), "123,456");
    EXPECT_EQ(group_thousands(-1234567), "-1,234,567");
    EXPECT_EQ(group_thousands(std::numeric_limits<long long>::min()), "-9,223,372,036,854,775,808");
}

TEST(GroupThousands, RealsRoundFirstAndKeepTheirSign) {
    for (auto [v, text] : {std::pair{1234.56, "1,234.6"}, {-1234567.0, "-1,234,567.0"}, {999.96, "1,000.0"},
                           {-0.04, "0.0"}, {-0.06, "-0.1"}, {12.0, "12.0"}, {std::nan(""), "nan"}})
        EXPECT_EQ(group_thousands(v, 1), text) << v;
    EXPECT_EQ(group_thousands(-1234.5, 0), "-1,234");  // half to even, like printf
}

TEST(IntegerArithmetic, TruncatesAndFloorsLikeTheFormulas) {
    EXPECT_EQ(trunc_to_int(2.9), 2);
    EXPECT_EQ(trunc_to_int(-2.9), -2);
    EXPECT_THROW(trunc_to_int(std::nan("")), std::overflow_error);
    EXPECT_EQ(floor_div(-7, 2), -4);
    EXPECT_EQ(floor_div(7, -2), -4);
    EXPECT_EQ(floor_div(7, 2), 3);
    EXPECT_EQ(floor_mod(-1LL, 360LL), 359);
    EXPECT_EQ(floor_mod(1LL, -360LL), -359);
    // -(smallest long long) has no long long: refused, never wrapped.
    const long long smallest = std::numeric_limits<long long>::min();
    EXPECT_THROW(floor_div(smallest, -1), std::overflow_error);
    EXPECT_EQ(floor_div(smallest, 1), smallest);
    EXPECT_EQ(floor_mod(smallest, -1LL), 0);
    EXPECT_EQ(floor_mod(smallest, 3LL), 1);  // -2^63 = 3 * (-3074457345618258603) + 1
    EXPECT_DOUBLE_EQ(floor_mod(-1.0, 360.0), 359.0);
    EXPECT_DOUBLE_EQ(floor_mod(370.5, 360.0), 10.5);
}

TEST(ParseNumbers, WholeTokenOnly) {
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = {
        {"1.5", 1.5}, {"  -2e3\n", -2000.0}, {"+.5", 0.5}, {"5.", 5.0}, {"1_000.5", 1000.5},
        {"1.0x", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
        {"1,5", std::nullopt}, {"--1", std::nullopt}, {"1__0", std::nullopt}, {"_1", std::nullopt},
        {"1e400", std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) EXPECT_EXACT(parse_double(c.text), c.value) << "'" << c.text << "'";
    EXPECT_TRUE(std::isnan(*parse_double("NaN")));
    EXPECT_EXACT(*parse_double("-Infinity"), -std::numeric_limits<double>::infinity());

    EXPECT_EQ(parse_int(" 42 "), 42);
    EXPECT_EQ(parse_int("-7"), -7);
    EXPECT_EQ(parse_int("1.0"), std::nullopt);
    EXPECT_EQ(parse_int("12a"), std::nullopt);
    EXPECT_EQ(parse_int("99999999999999999999"), std::nullopt);
}

TEST(NumberText, IndependentOfTheDecimalCommaLocale) {
    halvane::testing::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    EXPECT_EQ(format_fixed(1.25, 2), "1.25");
    EXPECT_EQ(format_g(0.5), "0.5");
    EXPECT_EQ(cformat("%.3f", 2.5), "2.500");
    EXPECT_EQ(format_repr(2.5), "2.5");
    EXPECT_EXACT(round_decimals(0.12345, 4), 0.1235);
    EXPECT_EXACT(parse_double("2.5"), 2.5);
    EXPECT_EQ(parse_double("2,5"), std::nullopt);
    EXPECT_EXACT(parse_double("1.5e999"), std::numeric_limits<double>::infinity());
    EXPECT_EXACT(parse_double("-1.5e-999"), -0.0);
}
