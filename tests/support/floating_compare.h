// Compares of floating-point values in the tests, in every test program
// (forced in ahead of its own includes, tests/support/CMakeLists.txt): the last
// bits of transcendental functions, of the dense solver's kernels and of
// threaded sums depend on the CPU, so computed results are checked with
// EXPECT_NEAR, or EXPECT_ALL_NEAR for arrays, with a tolerance that the
// computation justifies; a value that is exact by construction (stored and
// read back, copied, set and not computed, a small integer held in a double,
// the same computation run again on other threads or from a cache) with
// EXPECT_EXACT, which says so.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <sstream>
#include <vector>

namespace halvane::testing {

// == on values that are exact by construction; Eigen operands of different
// shapes are unequal (Eigen's own == requires the same shape).
template <typename A, typename B>
bool exactly_equal(const A& a, const B& b) {
    if constexpr (requires { a.rows(); a.cols(); b.rows(); b.cols(); a.array(); }) {
        return a.rows() == b.rows() && a.cols() == b.cols() && (a.array() == b.array()).all();
    } else {
        return static_cast<bool>(a == b);
    }
}

template <typename A, typename B>
::testing::AssertionResult exact_format(const char* a_text, const char* b_text, const A& a, const B& b) {
    if (exactly_equal(a, b)) return ::testing::AssertionSuccess();
    return ::testing::internal::CmpHelperEQFailure(a_text, b_text, a, b);
}

// The values of `v` in order (Eigen matrices column by column, nested ranges
// flattened), for EXPECT_ALL_NEAR.
template <typename T>
void append_values(std::vector<std::complex<double>>& out, const T& v) {
    if constexpr (std::is_arithmetic_v<T>) {
        out.emplace_back(static_cast<double>(v));
    } else if constexpr (requires { v.real(); v.imag(); std::complex<double>(v); }) {
        out.emplace_back(v);
    } else if constexpr (requires { v.eval(); v.rows(); v.cols(); }) {
        const auto e = v.eval();
        for (decltype(e.cols()) c = 0; c < e.cols(); ++c)
            for (decltype(e.rows()) r = 0; r < e.rows(); ++r) append_values(out, e(r, c));
    } else {
        for (const auto& x : v) append_values(out, x);
    }
}

template <typename A, typename B>
::testing::AssertionResult all_near_format(const char* a_text, const char* b_text, const char* tol_text, const A& a,
                                           const B& b, double tolerance) {
    std::vector<std::complex<double>> x, y;
    append_values(x, a);
    append_values(y, b);
    if (x.size() != y.size())
        return ::testing::AssertionFailure() << a_text << " holds " << x.size() << " values, " << b_text << " "
                                             << y.size();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = std::abs(x[i] - y[i]);
        if (!(d <= tolerance)) {
            std::ostringstream text;
            text.precision(17);
            auto put = [&](std::complex<double> z) {
                if (z.imag() == 0.0) {
                    text << z.real();
                } else {
                    text << z;
                }
            };
            text << "value " << i << " of " << a_text << " and " << b_text << " differ by " << d << " (";
            put(x[i]);
            text << " against ";
            put(y[i]);
            text << "), more than " << tol_text << " = " << tolerance;
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace halvane::testing

// The two values are the same: only for values that are exact by construction
// (see the top of this file).
#define EXPECT_EXACT(a, b) EXPECT_PRED_FORMAT2(::halvane::testing::exact_format, a, b)
#define ASSERT_EXACT(a, b) ASSERT_PRED_FORMAT2(::halvane::testing::exact_format, a, b)
// Every value of `a` within `tolerance` of the one at the same place in `b`
// (Eigen matrices, ranges of numbers, nested ranges; same count of values).
#define EXPECT_ALL_NEAR(a, b, tolerance) EXPECT_PRED_FORMAT3(::halvane::testing::all_near_format, a, b, tolerance)
#define ASSERT_ALL_NEAR(a, b, tolerance) ASSERT_PRED_FORMAT3(::halvane::testing::all_near_format, a, b, tolerance)
