// Axis scales of the line charts. Two tick rules share the step arithmetic:
// - ranges widened to whole steps of 1, 2 or 5 times a power of ten, ticks
//   from the lower end on (`nice_range`, `range_ticks`, labels `tick_label`);
// - given limits with ticks at the multiples of a step of 1, 2, 2.5 or 5
//   times a power of ten inside them (`nice_step`, `multiples_within`, labels
//   with `step_decimals` digits).
#pragma once

#include <string>
#include <vector>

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

// The ticks of a widened range: lo + i * step for i = 0 up to the number of
// whole steps in the range (at most 1000; one tick when that is undefined).
std::vector<double> range_ticks(const NiceRange& r);

// A step of 1, 2, 2.5, 5 or 10 times a power of ten, the one nearest to
// span / target; 1 for an empty or undefined span.
double nice_step(double span, int target = 6);

// The whole multiples of `step` from lo to hi (either order), at most 1000;
// values within a rounding error of zero are exactly zero.
std::vector<double> multiples_within(double lo, double hi, double step);

// Digits after the point that labels on an axis of this step need: none for
// steps of 1 and above, -floor(log10(step)) below, one more when the step
// has a further digit (0.25, 2.5).
int step_decimals(double step);

// Tick label of v on an axis with the given step: exponent form ("2e+04",
// "5e-03") from 10000 up and below 0.01 (zero excepted), otherwise fixed
// with step_decimals(step) digits.
std::string tick_label(double v, double step);

}  // namespace halvane
