// One-based arrays and numeric primitives of the Eppler program.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "airfoil_theory/eppler_ftn.h"

namespace ep = halvane::eppler;

TEST(EpplerArrays, MakersAreZeroFilledWithALeadingElement) {
    ep::RealArray a = ep::z(3);
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a.last(), 3);
    for (long long i = 0; i <= 3; ++i) EXPECT_EXACT(a(i), 0.0);

    ep::IntArray n = ep::zi(5);
    EXPECT_EQ(n.size(), 6);
    static_assert(std::is_same_v<std::remove_reference_t<decltype(n(1))>, std::int64_t>);

    ep::RealArray2 m = ep::z2(2, 3);
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.cols(), 4);

    ep::RealArray3 c = ep::z3(5, 2, 14);
    EXPECT_EQ(c.extent(0), 6);
    EXPECT_EQ(c.extent(1), 3);
    EXPECT_EQ(c.extent(2), 15);
    c(5, 2, 14) = 7.0;
    c(1, 1, 1) = 3.0;
    EXPECT_EXACT(c(5, 2, 14), 7.0);
    EXPECT_EXACT(c(1, 1, 1), 3.0);
    EXPECT_EXACT(c(5, 2, 13), 0.0);
}

TEST(EpplerArrays, IndicesAreOneBasedAndDistinct) {
    ep::RealArray2 m = ep::z2(2, 3);
    m(1, 1) = 11;
    m(2, 3) = 23;
    m(1, 3) = 13;
    EXPECT_EXACT(m(1, 1), 11);
    EXPECT_EXACT(m(2, 3), 23);
    EXPECT_EXACT(m(1, 3), 13);
    EXPECT_EXACT(m(0, 0), 0);
    ep::RealArray a = ep::z(4);
    ep::RealArray b = a;  // arrays are values: a copy never shares storage
    b(2) = 5.0;
    EXPECT_EXACT(a(2), 0.0);
    EXPECT_EQ(a.slice(1, 4).size(), 4);
    EXPECT_EXACT(b.slice(2, 2)(0), 5.0);
}

TEST(EpplerArrays, CheckedAccessRaisesIndexOutOfRange) {
    ep::RealArray a = ep::z(260);
    EXPECT_NO_THROW(a.at(260));
    EXPECT_THROW(a.at(261), ep::IndexOutOfRange);
    EXPECT_THROW(a.at(-1), ep::IndexOutOfRange);
    ep::RealArray2 m = ep::z2(2, 2);
    EXPECT_THROW(m.at(3, 1), ep::IndexOutOfRange);
    EXPECT_THROW(m.at(1, 3), ep::IndexOutOfRange);
    if constexpr (ep::kBoundsCheck) {
        // The test build checks plain element access as well.
        EXPECT_THROW(a(261), ep::IndexOutOfRange);
        EXPECT_THROW(m(0, 3), ep::IndexOutOfRange);
        ep::RealArray3 c = ep::z3(1, 1, 1);
        EXPECT_THROW(c(2, 0, 0), ep::IndexOutOfRange);
    }
    try {
        a.at(300);
        FAIL();
    } catch (const halvane::Error& e) {
        EXPECT_NE(std::string(e.what()).find("300"), std::string::npos);
    }
}

TEST(EpplerConstants, LiteralValues) {
    EXPECT_EXACT(ep::PI, 3.141592654);
    EXPECT_NEAR(ep::PI - M_PI, 4.10e-10, 1e-12);
    EXPECT_EXACT(ep::BOGEN, 0.0174532925199);
    EXPECT_NE(ep::BOGEN, ep::PI / 180.0);
    EXPECT_EXACT(180.0 * ep::BOGEN, 3.1415926535820002);
    EXPECT_EXACT(ep::LOG_FLOOR, -1e30);
}

TEST(EpplerPrimitives, DegreeTrigonometryUsesBogen) {
    EXPECT_NEAR(ep::cosg(90.0), 3.8965e-12, 1e-15);
    EXPECT_NEAR(ep::sing(180.0), 7.793e-12, 1e-15);
    EXPECT_NEAR(ep::cosg(60.0), 0.5, 1e-11);
    EXPECT_EXACT(ep::cslg(30.0, 30.0), -1e30);
    EXPECT_NEAR(ep::cslg(210.0, 30.0), -25.578, 1e-3);
    EXPECT_NEAR(ep::cslg(120.0, 30.0), 0.0, 1e-12);
    EXPECT_THROW(ep::cosg(std::numeric_limits<double>::infinity()), ep::DomainError);
    EXPECT_THROW(ep::sing(-std::numeric_limits<double>::infinity()), halvane::InvalidValue);
    EXPECT_THROW(ep::tandiff(std::numeric_limits<double>::infinity()), ep::DomainError);
    EXPECT_NEAR(ep::tandiff(0.25), std::tan(0.25), 1e-15);
}

TEST(EpplerPrimitives, TruncationRoundingAndSign) {
    EXPECT_EXACT(ep::aint(-2.7), -2.0);
    EXPECT_EXACT(ep::aint(2.7), 2.0);
    EXPECT_EQ(ep::iabs(-2.7), 2);
    static_assert(std::is_same_v<decltype(ep::iabs(-2.7)), long long>);
    EXPECT_THROW(ep::aint(std::nan("")), ep::DomainError);
    EXPECT_THROW(ep::iabs(std::numeric_limits<double>::infinity()), ep::DomainError);

    struct Case {
        double a, b, expected;
    };
    for (const Case& c : {Case{2.5, 1, 3.0}, Case{-2.5, 1, -3.0}, Case{0.0, 10, 0.0},
                          Case{-0.0005, 1000, -0.001}, Case{1.23456, 1000, 1.235}}) {
        EXPECT_DOUBLE_EQ(ep::rund(c.a, c.b), c.expected) << c.a << " " << c.b;
    }
    EXPECT_THROW(ep::rund(1.0, 0.0), ep::DivisionByZero);

    EXPECT_EQ(ep::sign(3, 0.0), 3);
    EXPECT_EQ(ep::sign(3, -0.0), 3);
    EXPECT_EQ(ep::sign(-3, 2.0), 3);
    EXPECT_EQ(ep::sign(3, -1e-300), -3);
    EXPECT_EQ(ep::sign(3, std::nan("")), -3);
    EXPECT_EXACT(ep::sign(2.0, -5.0), -2.0);
    static_assert(std::is_same_v<decltype(ep::sign(3, 0.0)), int>);
    static_assert(std::is_same_v<decltype(ep::sign(2.0, 1.0)), double>);
}

TEST(EpplerPrimitives, IntegerDivisionTruncatesTowardZero) {
    EXPECT_EQ(ep::idiv(7, 2), 3);
    EXPECT_EQ(ep::idiv(-7, 2), -3);
    EXPECT_EQ(ep::idiv(7, -2), -3);
    EXPECT_EQ(ep::idiv(-7, -2), 3);
    EXPECT_EQ(ep::idiv(0, -5), 0);
    EXPECT_EQ(ep::idiv(-7.5, 2.0), -3);
    EXPECT_THROW(ep::idiv(1, 0), ep::DivisionByZero);
    EXPECT_THROW(ep::idiv(1.0, 0.0), ep::DivisionByZero);
}

TEST(EpplerPrimitives, SafeLogSqrtAtan2AndExtremes) {
    EXPECT_EXACT(ep::alog(0.0), -1e30);
    EXPECT_EXACT(ep::alog(-1.0), -1e30);
    EXPECT_EXACT(ep::alog(1.0), 0.0);
    EXPECT_EXACT(ep::sqrt(-1e-18), 0.0);
    EXPECT_EXACT(ep::sqrt(-4.0), 0.0);
    EXPECT_EXACT(ep::sqrt(4.0), 2.0);
    EXPECT_EXACT(ep::atan2(0.0, 0.0), 0.0);
    EXPECT_EXACT(ep::atan2(-0.0, -0.0), 0.0);
    EXPECT_EXACT(ep::atan2(0.0, -1.0), 3.141592653589793);
    EXPECT_EXACT(ep::atan2(1.0, 0.0), 1.5707963267948966);

    EXPECT_EXACT(ep::amax1(1.0), 1.0);
    EXPECT_EQ(ep::amax1(3, 7, 5), 7);
    EXPECT_EQ(ep::amin1(3, 7, 5), 3);
    EXPECT_EXACT(ep::amax1(2.0, 1, 2.0), 2.0);
}

TEST(EpplerPrimitives, CheckedDivisionAndPower) {
    EXPECT_EXACT(ep::fdiv(1.0, 4.0), 0.25);
    EXPECT_THROW(ep::fdiv(1.0, 0.0), ep::DivisionByZero);
    EXPECT_THROW(ep::fdiv(0.0, -0.0), ep::DivisionByZero);
    EXPECT_EXACT(ep::fpow(8.0, 1.0 / 3.0), std::pow(8.0, 1.0 / 3.0));
    EXPECT_EXACT(ep::fpow(-2.0, 3.0), -8.0);
    EXPECT_THROW(ep::fpow(-2.0, 3.5), ep::DomainError);
    EXPECT_THROW(ep::fpow(0.0, -1.0), ep::DivisionByZero);
}
