#include "common/field_range.h"

#include <cmath>
#include <limits>

#include "common/number_text.h"

namespace halvane {

std::optional<std::string> field_range_problem(std::span<const FieldRange> ranges, std::string_view name, double value) {
    if (!std::isfinite(value)) return "有限の数値にしてください";
    FieldRange r{name, -1e6, 1e6, false};
    for (const FieldRange& range : ranges) {
        if (range.name == name) r = range;
    }
    const bool above_low = r.low_open ? value > r.low : value >= r.low;
    if (above_low && value <= r.high) return std::nullopt;
    // A field without an upper end (the largest double) names its lower one alone.
    if (!(r.high < std::numeric_limits<double>::max()))
        return format_repr(r.low) + (r.low_open ? " より大きくしてください" : " 以上にしてください");
    return format_repr(r.low) + (r.low_open ? " より大きく " : " 以上 ") + format_repr(r.high) + " 以下にしてください";
}

}  // namespace halvane
