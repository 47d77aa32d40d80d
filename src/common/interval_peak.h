// The largest value of a function inside an interval, for checks that must
// hold between the points where a quantity is tabulated (a stress between a
// beam's stations, a flow inside a spar's panel).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvane {

// Golden-section search of f on [a, b], at most `rounds` narrowings and down
// to `width`; every point it takes is handed to `seen(x, f(x))`, which ends
// the search by answering true.
template <class F, class Seen>
void golden_section(double a, double b, int rounds, double width, F f, Seen seen) {
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - g * (b - a), d = a + g * (b - a), fc = f(c), fd = f(d);
    if (seen(c, fc) || seen(d, fd)) return;
    for (int j = 0; j < rounds && b - a > width; ++j) {
        if (fc <= fd) {
            b = d, d = c, fd = fc, c = b - g * (b - a), fc = f(c);
            if (seen(c, fc)) return;
        } else {
            a = c, c = d, fc = fd, d = a + g * (b - a), fd = f(d);
            if (seen(d, fd)) return;
        }
    }
}

// The largest of ratio(f) inside the interval 0 < f < 1, at least 0:
// samples, then the largest refined by golden section between its
// neighbouring samples. The ends are the caller's to check. NaN as soon as
// a value taken is NaN: a ratio that is no number somewhere in the interval
// is never within its allowable, and no larger finite sample stands for it.
template <class F>
double interval_peak(F ratio) {
    constexpr int SAMPLES = 16;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    int best = 1;
    double worst = 0.0;
    for (int k = 1; k < SAMPLES; ++k) {
        const double value = ratio(static_cast<double>(k) / SAMPLES);
        if (std::isnan(value)) return NaN;
        if (value > worst) worst = value, best = k;
    }
    bool no_number = false;
    golden_section(static_cast<double>(best - 1) / SAMPLES, static_cast<double>(best + 1) / SAMPLES, 60, 1e-9,
                   [&](double f) { return -ratio(f); },
                   [&](double, double value) {
                       no_number = std::isnan(value);
                       worst = std::max(worst, -value);
                       return no_number;
                   });
    return no_number ? NaN : worst;
}

}  // namespace halvane
