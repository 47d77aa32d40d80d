#include "airfoil_theory/eppler_ftn.h"

#include <cstdlib>

#include "common/number_text.h"

namespace halvane::eppler {

IndexOutOfRange::IndexOutOfRange(long long index, long long last)
    : Error(cformat("配列の添字が範囲外です (添字 %lld, 範囲 0..%lld)", index, last)) {}

DivisionByZero::DivisionByZero() : Error("ゼロで除算しました") {}

DomainError::DomainError() : InvalidValue("数学関数の定義域外の値です") {}

void throw_index(long long index, long long last) { throw IndexOutOfRange(index, last); }

double fpow(double base, double exponent) {
    if (base == 0.0 && exponent < 0.0) throw DivisionByZero();
    if (base < 0.0 && std::trunc(exponent) != exponent) throw DomainError();
    return std::pow(base, exponent);
}

double fsin(double a) {
    if (!std::isfinite(a)) throw DomainError();
    return std::sin(a);
}

double fcos(double a) {
    if (!std::isfinite(a)) throw DomainError();
    return std::cos(a);
}

double cosg(double a) { return fcos(a * BOGEN); }

double sing(double a) { return fsin(a * BOGEN); }

double cslg(double a, double b) {
    double s = std::fabs(sing(a - b));
    if (s <= 0.0) return LOG_FLOOR;
    return std::log(s);
}

double aint(double x) {
    if (!std::isfinite(x)) throw DomainError();
    return std::trunc(x);
}

long long ifix(double x) {
    if (!std::isfinite(x)) throw DomainError();
    return trunc_to_int(x);
}

double rund(double a, double b) {
    double p = a * b;
    double h = sign(0.5, a);
    double t = aint(p + h);
    return fdiv(t, b);
}

double alog(double x) {
    if (x <= 0.0) return LOG_FLOOR;
    return std::log(x);
}

double sqrt(double x) {
    if (x > 0.0) return std::sqrt(x);
    return 0.0;
}

double atan2(double y, double x) {
    if (y == 0.0 && x == 0.0) return 0.0;
    return std::atan2(y, x);
}

double tandiff(double g) { return fdiv(fsin(g), fcos(g)); }

long long idiv_int(long long a, long long b) {
    if (b == 0) throw DivisionByZero();
    long long q = std::llabs(a) / std::llabs(b);
    if ((a < 0) != (b < 0)) q = -q;
    return q;
}

long long idiv_real(double a, double b) {
    if (b == 0.0) throw DivisionByZero();
    double q = std::floor(std::fabs(a) / std::fabs(b));
    if ((a < 0.0) != (b < 0.0)) q = -q;
    return ifix(q);
}

long long iabs(double a) { return std::llabs(ifix(a)); }

}  // namespace halvane::eppler
