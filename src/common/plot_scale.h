// Axis scales of the line charts: ranges widened to tick steps of 1, 2 or 5
// times a power of ten, and the tick label texts.
#pragma once

#include <string>

namespace halvane {

struct NiceRange {
    double lo;
    double hi;
    double step;
};

// The range [lo, hi] widened to whole multiples of a step near
// (hi - lo) / target. Non-finite ends give (0, 1, 0.5); a span below 1e-12
// is first opened to max(|lo|, 1) * 0.1.
NiceRange nice_range(double lo, double hi, int target = 5);

// Tick label of v on an axis with the given step: exponent form ("2e+04",
// "5e-03") from 10000 up and below 0.01 (zero excepted), otherwise fixed
// with as many decimals as the step needs.
std::string tick_label(double v, double step);

}  // namespace halvane
