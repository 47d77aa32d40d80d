#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/pcg64.h"

namespace halvane {
namespace {

// The published check output of the reference implementation for
// pcg64_srandom_r(42, 54).
TEST(Pcg64, ReferenceStream) {
    Pcg64 rng = Pcg64::reference(42, 54);
    const std::array<std::uint64_t, 6> expected{0x86b1da1d72062b68ULL, 0x1304aa46c9853d39ULL, 0xa3670e9e0dd50358ULL,
                                                0xf9090e529a7dae00ULL, 0xc85b9fd837996f2cULL, 0x606121f8e3919196ULL};
    for (std::uint64_t e : expected) EXPECT_EQ(rng.next_u64(), e);
}

TEST(Pcg64, SeedsGiveFixedDistinctStreams) {
    Pcg64 a(7), b(7), c(8);
    std::vector<std::uint64_t> sa, sb, sc;
    for (int i = 0; i < 8; ++i) {
        sa.push_back(a.next_u64());
        sb.push_back(b.next_u64());
        sc.push_back(c.next_u64());
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
}

// Every draw takes a fixed number of outputs, so draws of different kinds
// keep the stream in step (the layouts depend on the draw order only).
TEST(Pcg64, DrawsConsumeFixedOutputs) {
    Pcg64 a(3), b(3);
    a.uniform(2.0, 5.0);
    a.normal();
    b.next_u64();
    b.next_u64();
    b.next_u64();
    EXPECT_EQ(a.next_u64(), b.next_u64());
}

TEST(Pcg64, UniformRangeAndMoments) {
    Pcg64 rng(11);
    const int n = 200000;
    double sum = 0.0, lo = 1.0, hi = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = rng.uniform();
        sum += u;
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    EXPECT_GE(lo, 0.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_NEAR(sum / n, 0.5, 0.005);  // standard error 0.00065
    const double v = rng.uniform(-420.0, 420.0);
    EXPECT_GE(v, -420.0);
    EXPECT_LT(v, 420.0);
}

TEST(Pcg64, IntegersAreUniformAndInRange) {
    Pcg64 rng(5);
    std::array<int, 4> counts{};
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const std::int64_t k = rng.integer(0, 3);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 3);
        ++counts[static_cast<size_t>(k)];
    }
    for (int c : counts) EXPECT_NEAR(c, n / 4, 5 * std::sqrt(n * 0.25 * 0.75));
    EXPECT_EQ(rng.integer(9, 9), 9);
    EXPECT_EQ(rng.integer(9, 2), 9);
    const std::int64_t neg = rng.integer(-5, -3);
    EXPECT_TRUE(neg >= -5 && neg <= -3);
}

TEST(Pcg64, NormalMoments) {
    Pcg64 rng(13);
    const int n = 200000;
    double s1 = 0.0, s2 = 0.0;
    int beyond2 = 0;
    for (int i = 0; i < n; ++i) {
        const double z = rng.normal(430.0, 145.0);
        ASSERT_TRUE(std::isfinite(z));
        const double t = (z - 430.0) / 145.0;
        s1 += t;
        s2 += t * t;
        if (std::abs(t) > 2.0) ++beyond2;
    }
    EXPECT_NEAR(s1 / n, 0.0, 0.01);
    EXPECT_NEAR(s2 / n, 1.0, 0.015);
    EXPECT_NEAR(static_cast<double>(beyond2) / n, 0.0455, 0.003);  // two-sided 2-sigma tail
}

}  // namespace
}  // namespace halvane
