#include "common/field_range.h"

#include <cmath>
#include <limits>

#include "common/errors.h"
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
    if (!(r.high < NO_HIGH_END))
        return format_repr(r.low) + (r.low_open ? " より大きくしてください" : " 以上にしてください");
    return format_repr(r.low) + (r.low_open ? " より大きく " : " 以上 ") + format_repr(r.high) + " 以下にしてください";
}

namespace {

std::string refusal(std::string_view subject, const std::string& value, std::string_view why) {
    return std::string(subject) + " の値 " + value + " は使えません（" + std::string(why) + "）";
}

}  // namespace

std::string value_refusal(std::string_view subject, double value, std::string_view why) {
    return refusal(subject, format_repr(value), why);
}

std::string value_refusal(std::string_view subject, int value, std::string_view why) {
    return refusal(subject, std::to_string(value), why);
}

std::string value_refusal(std::string_view subject, const std::string& value_text, std::string_view why) {
    return refusal(subject, value_text, why);
}

void check_in_range(std::string_view subject, double value, const FieldRange& range) {
    const FieldRange ranges[] = {range};
    if (const auto problem = field_range_problem(ranges, range.name, value))
        throw InvalidValue(value_refusal(subject, value, *problem));
}

}  // namespace halvane
