// One-based arrays and the numeric primitives of the Eppler airfoil program.
//
// Every array of the program is addressed from index 1: an array that holds
// A(1..n) has n+1 elements, element 0 exists, is zero when the array is made
// and carries no data. The routines use the index ranges of the original
// program (2..NQ-1 and the like) unchanged, so the arrays keep their leading
// element instead of shifting indices through the code.
//
// Element access with operator() is checked in the test build
// (HALVANE_BOUNDS_CHECK=1) and raises IndexOutOfRange; at() is checked in
// every build and serves where an index beyond the capacity is a reachable
// outcome of user input (a contour that would grow past its arrays).
//
// The primitives keep the names of the Fortran intrinsics they stand for
// (AINT, IFIX, SIGN, AMAX1, AMIN1, ALOG); cosg, sing and cslg take degrees,
// fdiv, fpow, fsin and fcos are division, power, sine and cosine that raise
// instead of giving an infinity or NaN.
#pragma once

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/errors.h"

namespace halvane::eppler {

// ---------------------------------------------------------------------------
// Errors

// An index beyond an array.
class IndexOutOfRange : public Error {
public:
    IndexOutOfRange(long long index, long long last);
    const char* kind() const noexcept override { return "IndexError"; }
};

// A division whose divisor is exactly zero.
class DivisionByZero : public Error {
public:
    DivisionByZero();
    const char* kind() const noexcept override { return "ZeroDivisionError"; }
};

// An argument outside a function's domain (the sine of an infinite angle, a
// negative base raised to a fractional power, the integer part of NaN).
class DomainError : public InvalidValue {
public:
    DomainError();
    const char* kind() const noexcept override { return "InvalidValue"; }
};

[[noreturn]] void throw_index(long long index, long long last);

#if defined(HALVANE_BOUNDS_CHECK) && HALVANE_BOUNDS_CHECK
inline constexpr bool kBoundsCheck = true;
#else
inline constexpr bool kBoundsCheck = false;
#endif

// ---------------------------------------------------------------------------
// One-based arrays

// One dimension: A(0..n), made zero-filled; A(1..n) carries the data.
template <class T>
class Array1 {
public:
    using Storage = Eigen::Array<T, Eigen::Dynamic, 1>;

    Array1() : d_(Storage::Zero(1)) {}
    explicit Array1(long long n) : d_(Storage::Zero(n + 1)) {}

    T& operator()(long long i) {
        if constexpr (kBoundsCheck) check(i);
        return d_[i];
    }
    const T& operator()(long long i) const {
        if constexpr (kBoundsCheck) check(i);
        return d_[i];
    }
    // Checked in every build.
    T& at(long long i) {
        check(i);
        return d_[i];
    }
    const T& at(long long i) const {
        check(i);
        return d_[i];
    }

    // Number of elements, element 0 included (n + 1).
    long long size() const { return d_.size(); }
    // Highest valid index (n).
    long long last() const { return d_.size() - 1; }
    void fill(T value) { d_.setConstant(value); }

    // The elements first..last as a zero-based Eigen vector (a copy).
    Eigen::Matrix<T, Eigen::Dynamic, 1> slice(long long first, long long last_index) const {
        if (last_index < first) return Eigen::Matrix<T, Eigen::Dynamic, 1>(0);
        check(first);
        check(last_index);
        return d_.segment(first, last_index - first + 1).matrix();
    }

    Storage& storage() { return d_; }
    const Storage& storage() const { return d_; }

private:
    void check(long long i) const {
        if (i < 0 || i >= d_.size()) throw_index(i, d_.size() - 1);
    }
    Storage d_;
};

using RealArray = Array1<double>;
using IntArray = Array1<std::int64_t>;

// Two dimensions: A(0..m, 0..n), made zero-filled.
class RealArray2 {
public:
    using Storage = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

    RealArray2() : d_(Storage::Zero(1, 1)) {}
    RealArray2(long long m, long long n) : d_(Storage::Zero(m + 1, n + 1)) {}

    double& operator()(long long i, long long j) {
        if constexpr (kBoundsCheck) check(i, j);
        return d_(i, j);
    }
    double operator()(long long i, long long j) const {
        if constexpr (kBoundsCheck) check(i, j);
        return d_(i, j);
    }
    double& at(long long i, long long j) {
        check(i, j);
        return d_(i, j);
    }
    double at(long long i, long long j) const {
        check(i, j);
        return d_(i, j);
    }

    // Extents, element 0 included: (m + 1) x (n + 1).
    long long rows() const { return d_.rows(); }
    long long cols() const { return d_.cols(); }
    void fill(double value) { d_.setConstant(value); }

    Storage& storage() { return d_; }
    const Storage& storage() const { return d_; }

private:
    void check(long long i, long long j) const {
        if (i < 0 || i >= d_.rows()) throw_index(i, d_.rows() - 1);
        if (j < 0 || j >= d_.cols()) throw_index(j, d_.cols() - 1);
    }
    Storage d_;
};

// Three dimensions: A(0..l, 0..m, 0..n), made zero-filled.
class RealArray3 {
public:
    RealArray3() : RealArray3(0, 0, 0) {}
    RealArray3(long long l, long long m, long long n)
        : n1_(l + 1), n2_(m + 1), n3_(n + 1), d_(static_cast<size_t>(n1_ * n2_ * n3_), 0.0) {}

    double& operator()(long long i, long long j, long long k) {
        if constexpr (kBoundsCheck) check(i, j, k);
        return d_[static_cast<size_t>((i * n2_ + j) * n3_ + k)];
    }
    double operator()(long long i, long long j, long long k) const {
        if constexpr (kBoundsCheck) check(i, j, k);
        return d_[static_cast<size_t>((i * n2_ + j) * n3_ + k)];
    }
    double& at(long long i, long long j, long long k) {
        check(i, j, k);
        return d_[static_cast<size_t>((i * n2_ + j) * n3_ + k)];
    }

    // Extent of dimension d (0, 1 or 2), element 0 included.
    long long extent(int d) const { return d == 0 ? n1_ : d == 1 ? n2_ : n3_; }
    void fill(double value) { std::fill(d_.begin(), d_.end(), value); }

private:
    void check(long long i, long long j, long long k) const {
        if (i < 0 || i >= n1_) throw_index(i, n1_ - 1);
        if (j < 0 || j >= n2_) throw_index(j, n2_ - 1);
        if (k < 0 || k >= n3_) throw_index(k, n3_ - 1);
    }
    long long n1_, n2_, n3_;
    std::vector<double> d_;
};

// The makers: zero-filled arrays holding A(1..n), A(1..m, 1..n), A(1..l, 1..m, 1..n).
inline RealArray z(long long n) { return RealArray(n); }
inline IntArray zi(long long n) { return IntArray(n); }
inline RealArray2 z2(long long m, long long n) { return RealArray2(m, n); }
inline RealArray3 z3(long long l, long long m, long long n) { return RealArray3(l, m, n); }

// ---------------------------------------------------------------------------
// Constants

// Ten-digit pi of the program (4.1e-10 above the full-precision value).
inline constexpr double PI = 3.141592654;
// Degree-to-radian factor (4.33e-14 below pi/180; not PI/180).
inline constexpr double BOGEN = 0.0174532925199;
// What alog and cslg return for a non-positive argument.
inline constexpr double LOG_FLOOR = -1e30;

// ---------------------------------------------------------------------------
// Primitives

// a / b, raising DivisionByZero for b exactly zero instead of giving an
// infinity or NaN.
inline double fdiv(double a, double b) {
    if (b == 0.0) throw DivisionByZero();
    return a / b;
}

// base raised to a real power; a negative base with a fractional exponent
// raises DomainError, zero to a negative power DivisionByZero.
double fpow(double base, double exponent);

// Sine and cosine of radians; an infinite or NaN angle raises DomainError.
double fsin(double a);
double fcos(double a);

// cos(a*BOGEN), sin(a*BOGEN) for a in degrees.
double cosg(double a);
double sing(double a);
// ln|sing(a - b)|, LOG_FLOOR where that sine is zero.
double cslg(double a, double b);

// x truncated toward zero, as a double (-2.7 -> -2.0); fails for inf and NaN.
double aint(double x);
// x truncated toward zero, as an integer (-2.7 -> -2); fails (DomainError)
// for inf and NaN.
long long ifix(double x);

// |a| if b >= 0 (0 and -0.0 count as non-negative), else -|a|; NaN b counts
// as negative. The result has the type of a.
template <class T>
T sign(T a, double b) {
    static_assert(std::is_arithmetic_v<T>);
    T m = a < 0 ? static_cast<T>(-a) : a;
    return b >= 0.0 ? m : static_cast<T>(-m);
}

// a rounded to the nearest multiple of 1/b, halves away from zero.
double rund(double a, double b);

// The first largest / smallest argument.
template <class T, class... R>
std::common_type_t<T, R...> amax1(T first, R... rest) {
    std::common_type_t<T, R...> best = first;
    ((best = rest > best ? static_cast<std::common_type_t<T, R...>>(rest) : best), ...);
    return best;
}
template <class T, class... R>
std::common_type_t<T, R...> amin1(T first, R... rest) {
    std::common_type_t<T, R...> best = first;
    ((best = rest < best ? static_cast<std::common_type_t<T, R...>>(rest) : best), ...);
    return best;
}

// ln x, LOG_FLOOR for x <= 0.
double alog(double x);
// Square root of x for x > 0, 0.0 otherwise (never NaN).
double sqrt(double x);
// Four-quadrant arctangent of y/x; 0.0 when both are zero of either sign.
double atan2(double y, double x);
// sin(g)/cos(g); DivisionByZero where the cosine is exactly zero.
double tandiff(double g);
// Integer quotient truncated toward zero; DivisionByZero for b = 0. Double
// arguments give the same truncated quotient as an integer.
long long idiv_int(long long a, long long b);
long long idiv_real(double a, double b);
template <class A, class B>
long long idiv(A a, B b) {
    static_assert(std::is_arithmetic_v<A> && std::is_arithmetic_v<B>);
    if constexpr (std::is_integral_v<A> && std::is_integral_v<B>) {
        return idiv_int(static_cast<long long>(a), static_cast<long long>(b));
    } else {
        return idiv_real(static_cast<double>(a), static_cast<double>(b));
    }
}
// |int(a)| with int truncating toward zero (-2.7 -> 2).
long long iabs(double a);

}  // namespace halvane::eppler
