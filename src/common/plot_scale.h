// Axis scales of the line charts: given limits with ticks at the multiples
// of a step of 1, 2, 2.5 or 5 times a power of ten inside them (`nice_step`,
// `multiples_within`, labels with `step_decimals` digits). The plots' own
// 1-2-5 ticks and labels are common/ui/plot_axes.h's `axis_ticks`.
#pragma once

#include <vector>

namespace halvane {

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

}  // namespace halvane
