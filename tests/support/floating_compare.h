// Compares of floating-point values in the tests. Forced into every test
// program ahead of its own includes (tests/support/CMakeLists.txt), so that
// EXPECT_EQ / ASSERT_EQ and gmock's Eq matchers refuse to compile on
// floating-point values: the last bits of transcendental functions, of the
// dense solver's kernels and of threaded sums depend on the CPU, so an exact
// compare of computed doubles passes on one x86-64 machine and fails on the
// next. Computed results are checked with EXPECT_NEAR, or EXPECT_ALL_NEAR for
// arrays, with a tolerance that the computation justifies; a value that is
// exact by construction (stored and read back, copied, set and not computed,
// a small integer held in a double, the same computation run again on other
// threads or from a cache) with EXPECT_EXACT, which says so.
#pragma once

#include <gtest/gtest-assertion-result.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <optional>
#include <ranges>
#include <sstream>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class QVector2D;
class QVector3D;
class QVector4D;
class QMatrix4x4;
class QQuaternion;

namespace halvane::testing {

template <typename T>
struct holds_floating_t;

// True for a floating-point type and for anything that holds one: Eigen
// matrices, ranges, pairs, tuples, optionals, variants, complex numbers and
// Qt's vector types (whose == is exact; QPointF's is already fuzzy).
template <typename T>
inline constexpr bool holds_floating = holds_floating_t<std::remove_cvref_t<T>>::value;

template <typename T>
struct holds_floating_t {
    static constexpr bool element_floating() {
        if constexpr (std::is_floating_point_v<T>) {
            return true;
        } else if constexpr (requires { typename T::Scalar; }) {
            return holds_floating<typename T::Scalar>;
        } else if constexpr (std::ranges::range<T>) {
            // A range whose elements are of its own type (a path, a JSON
            // value) holds nothing else.
            using value = std::remove_cvref_t<std::ranges::range_value_t<T>>;
            if constexpr (std::is_same_v<value, T>) {
                return false;
            } else {
                return holds_floating<value>;
            }
        } else {
            return false;
        }
    }
    static constexpr bool value = element_floating();
};
template <typename T>
struct holds_floating_t<std::complex<T>> : std::true_type {};
template <typename T>
struct holds_floating_t<std::optional<T>> : std::bool_constant<holds_floating<T>> {};
template <typename... T>
struct holds_floating_t<std::pair<T...>> : std::bool_constant<(holds_floating<T> || ...)> {};
template <typename... T>
struct holds_floating_t<std::tuple<T...>> : std::bool_constant<(holds_floating<T> || ...)> {};
template <typename... T>
struct holds_floating_t<std::variant<T...>> : std::bool_constant<(holds_floating<T> || ...)> {};
template <>
struct holds_floating_t<QVector2D> : std::true_type {};
template <>
struct holds_floating_t<QVector3D> : std::true_type {};
template <>
struct holds_floating_t<QVector4D> : std::true_type {};
template <>
struct holds_floating_t<QMatrix4x4> : std::true_type {};
template <>
struct holds_floating_t<QQuaternion> : std::true_type {};

// An empty optional is the same on every CPU.
template <typename T1, typename T2>
inline constexpr bool exact_compare_refused =
    (holds_floating<T1> || holds_floating<T2>) && !std::is_same_v<T1, std::nullopt_t> &&
    !std::is_same_v<T2, std::nullopt_t>;

}  // namespace halvane::testing

#include <gtest/gtest.h>

namespace halvane::testing {

// EXPECT_EQ and ASSERT_EQ go through these two: the call that holds
// floating-point values picks the deleted one, named at the line of the test.
template <typename T1, typename T2>
::testing::AssertionResult equal_format(const char* a_text, const char* b_text, const T1& a, const T2& b) {
    return ::testing::internal::EqHelper::Compare(a_text, b_text, a, b);
}
template <typename T1, typename T2>
    requires(exact_compare_refused<T1, T2>)
::testing::AssertionResult equal_format(const char*, const char*, const T1&, const T2&) = delete;

}  // namespace halvane::testing

#undef EXPECT_EQ
#undef ASSERT_EQ
#define EXPECT_EQ(a, b) EXPECT_PRED_FORMAT2(::halvane::testing::equal_format, a, b)
#define ASSERT_EQ(a, b) ASSERT_PRED_FORMAT2(::halvane::testing::equal_format, a, b)

// gmock's Eq(value), and ElementsAre(1.0, ...) through it, compare with one
// member template: its floating specialisations are deleted.
namespace testing::internal {
#define HALVANE_NO_EXACT_EQ(A, B) \
    template <>                   \
    bool AnyEq::operator()<A, B>(const A&, const B&) const = delete;
HALVANE_NO_EXACT_EQ(double, double)
HALVANE_NO_EXACT_EQ(float, float)
HALVANE_NO_EXACT_EQ(double, float)
HALVANE_NO_EXACT_EQ(float, double)
HALVANE_NO_EXACT_EQ(double, int)
HALVANE_NO_EXACT_EQ(int, double)
HALVANE_NO_EXACT_EQ(float, int)
HALVANE_NO_EXACT_EQ(int, float)
#undef HALVANE_NO_EXACT_EQ
}  // namespace testing::internal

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
