// The values a numeric field of a stored model may take, and the check that
// the stores, imports and setters share.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvane {

// The high end of a range that has none: the largest double.
inline constexpr double NO_HIGH_END = std::numeric_limits<double>::max();

// Low to high, the low end itself allowed or not.
struct FieldRange {
    std::string_view name;
    double low;
    double high;
    bool low_open;
};

// Why `value` cannot be the field `name` ("有限の数値にしてください" or
// "<low> より大きく <high> 以下にしてください"; "<low> 以上にしてください" for a
// field whose high end is the largest double), nothing when it can. A field
// not in `ranges` takes any number within a million either way.
std::optional<std::string> field_range_problem(std::span<const FieldRange> ranges, std::string_view name, double value);

// "<subject> の値 <value> は使えません（<why>）": the words of every refusal
// of a typed or stored number, `subject` naming its owner and field.
std::string value_refusal(std::string_view subject, double value, std::string_view why);
// The same of a whole number.
std::string value_refusal(std::string_view subject, int value, std::string_view why);
// The same of a value already written as text (a computed figure, rounded).
std::string value_refusal(std::string_view subject, const std::string& value_text, std::string_view why);

// Throws InvalidValue(value_refusal(subject, value, why)) for a value
// outside `range`, `why` as field_range_problem gives it.
void check_in_range(std::string_view subject, double value, const FieldRange& range);

}  // namespace halvane
