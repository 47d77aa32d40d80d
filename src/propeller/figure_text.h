// The figures the propeller windows and result texts show: thrust, power,
// torque and the like over the whole range of the propellers drawn here,
// from a model propeller of a tenth of a watt to a human-powered aircraft's.
// A fixed number of decimals turns a small figure into 0 or into one digit
// ("0.02 N" for 0.0169 N) and reads a target and a result that differ as the
// same ("0.1 W / 0.1 W"); these keep enough significant figures instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/number_text.h"

namespace halvane::propeller {

// The most decimals a fixed figure takes; smaller magnitudes go to the
// exponent form.
inline constexpr int MAX_FIGURE_DECIMALS = 6;

// The decimals that show `value` with at least `significant` significant
// figures, and never fewer than `decimals` (the layout of the larger
// figures: "26.00 N", "250.0 W" stay as they are). A zero or a value that
// is no finite number keeps `decimals`.
inline int figure_decimals(double value, int decimals, int significant = 3) {
    const double size = std::abs(value);
    if (!(size > 0.0) || !std::isfinite(size)) return decimals;
    const int leading = static_cast<int>(std::floor(std::log10(size)));
    return std::max(decimals, significant - 1 - leading);
}

// `value` fixed with `shown_decimals` decimals, or in the exponent form with
// `significant` (at least) digits where that takes more than
// MAX_FIGURE_DECIMALS; a zero shows no minus sign, NaN is NO_NUMBER_TEXT.
inline std::string figure_in(double value, int shown_decimals, int significant) {
    if (std::isnan(value)) return NO_NUMBER_TEXT;
    if (shown_decimals <= MAX_FIGURE_DECIMALS) return format_real(value, std::max(shown_decimals, 0));
    const double size = std::abs(value);
    const int leading = size > 0.0 && std::isfinite(size) ? static_cast<int>(std::floor(std::log10(size))) : 0;
    // As many digits after the leading one as the fixed form would show.
    return format_real(value, std::max(significant - 1, shown_decimals + leading), 'e');
}

// A figure for a window: `decimals` decimals as the layout has them, more
// for a value too small to keep `significant` figures in them ("0.0169" for
// 0.0169 at 2 decimals), the exponent form below about 1e-4.
inline std::string figure_text(double value, int decimals, int significant = 3) {
    return figure_in(value, figure_decimals(value, decimals, significant), significant);
}

// Two figures shown side by side, a target and what was reached: both with
// the decimals that either needs as figure_text, and with more until they
// read differently when they differ by more than `tolerance`. Where either
// needs the exponent form (a figure below about 1e-4), each keeps its own
// decimals: shared, a target of 250 W beside a power of 1e-10 W was written
// with fourteen decimals ("2.50000000000000e+02").
inline std::pair<std::string, std::string> figure_pair(double target, double reached, int decimals,
                                                       double tolerance = 0.0, int significant = 3) {
    int d_target = figure_decimals(target, decimals, significant);
    int d_reached = figure_decimals(reached, decimals, significant);
    if (std::max(d_target, d_reached) <= MAX_FIGURE_DECIMALS) d_target = d_reached = std::max(d_target, d_reached);
    std::pair<std::string, std::string> out{figure_in(target, d_target, significant),
                                            figure_in(reached, d_reached, significant)};
    const bool apart = std::abs(target - reached) > tolerance;  // false for NaN
    for (int more = 0; apart && out.first == out.second && more < 17; ++more) {
        out = {figure_in(target, ++d_target, significant), figure_in(reached, ++d_reached, significant)};
    }
    return out;
}

}  // namespace halvane::propeller
