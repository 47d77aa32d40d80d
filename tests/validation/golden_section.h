// The largest value of a function of one variable that rises to one peak
// and falls beyond it on [a, b]: the golden-section search, written for the
// references of the validation cases (independent of the methods' own
// minimisers).
#pragma once

#include <cmath>

namespace halvane::validation {

// Where f is largest on [a, b], to within `tolerance` of the interval.
template <class F>
double golden_section_argmax(const F& f, double a, double b, double tolerance = 1e-12) {
    const double r = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - r * (b - a), d = a + r * (b - a);
    while (b - a > tolerance) {
        if (f(c) > f(d)) {
            b = d;
            d = c;
            c = b - r * (b - a);
        } else {
            a = c;
            c = d;
            d = a + r * (b - a);
        }
    }
    return 0.5 * (a + b);
}

}  // namespace halvane::validation
