// Number text for stored and exported formats, and strict number parsing.
// Everything here is independent of the C library's locale: a decimal comma
// never reaches a file, a JSON text, a database or an external program.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace halvane {

// Shortest text that reads back to the same double, in the layout of stored
// files: "15.0", "0.1", "-0.0", an exponent only below 1e-4 or from 1e16
// ("1e-05", "1.5e+16"), and "nan", "inf", "-inf".
std::string format_repr(double value);

// Fixed-point text with `decimals` digits after the point, rounded half to
// even on the exact binary value (0.125 -> "0.12"), like printf "%.*f" in the
// C locale but a zero shows no minus sign (format_real); every NaN is "nan"
// (printf: "-nan" for the NaN an invalid operation gives on x86-64).
std::string format_fixed(double value, int decimals);

// format_fixed of the least number with `decimals` digits that is not below
// `value` (a relative 1e-9 above it is taken as round-off): a required size
// shown so that a part built to the figure meets it (1.21 mm -> "1.3").
std::string format_fixed_up(double value, int decimals);

// A real in printf's fixed ('f') or exponent ('e') form with `decimals` digits
// (an explicit sign with `sign`), C locale: "1.234e-05", "+0.012345". What shows
// as zero has no minus: -0.004 or -0.0 are "0.00" ("+0.00"), "0.00e+00"; where a
// layout keeps a zero's sign, use cformat. NaN "nan", "inf", "-inf" ("+inf").
std::string format_real(double value, int decimals, char conversion = 'f', bool sign = false);

// What a window shows for a value that is no number (a ratio of nothing to
// nothing): a dash.
inline constexpr const char* NO_NUMBER_TEXT = "—";

// format_real in fixed form for a window: NO_NUMBER_TEXT for NaN.
std::string format_real_shown(double value, int decimals);

// format_real_shown that shows the dash for an infinity too: for a figure
// whose infinity means no answer to show (the best glide ratio of a wing
// without zero-lift drag, the glide it gives).
std::string format_finite_shown(double value, int decimals);

// format_real_shown right-aligned in a field of `width` characters, for
// the aligned columns of a summary shown to the user: printf "%*.*f" with a
// zero that shows no minus ("%8.5f" of -0.0 is "-0.00000", here " 0.00000")
// and a NaN a dash at the field's right end.
std::string format_real_field(double value, int width, int decimals);

// Whole number with "," between groups of three digits ("1,234", "-1,234,567").
std::string group_thousands(long long value);
// A real in fixed-point form with `decimals` digits and "," between groups
// of three whole digits ("1,234.6", "-1,234,567.0"); "nan", "inf", "-inf".
std::string group_thousands(double value, int decimals);

// printf "%.*g" in the C locale; every NaN is "nan", as in format_fixed.
std::string format_g(double value, int precision = 6);

// The share done of total in percent with one decimal, cut down rather than
// rounded (total taken as at least 1): "100.0" only once everything is done
// (6,521 of 6,522 would round up to it).
std::string progress_percent_text(long long done, long long total);

// printf-style formatting in the C locale, whatever locale the program runs
// under. Use for fixed-width report lines and any other printf layout.
std::string cformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vcformat(const char* format, va_list args);

// Rounds to `decimals` decimal places, to the nearest decimal value of the
// exact double with ties to even (0.125 -> 0.12, 0.12345 -> 0.1235).
double round_decimals(double value, int decimals);

// Nearest integer with halves to even (2.5 -> 2, 3.5 -> 4).
double round_half_even(double value);

// Integer part toward zero (2.9 -> 2, -2.9 -> -2). Fails for NaN and values
// outside the range of long long.
long long trunc_to_int(double value);

// Division and remainder rounding toward minus infinity (-7 div 2 = -4, -1 mod 360 =
// 359; the smallest long long div -1 fails): the remainder takes the divisor's sign.
long long floor_div(long long a, long long b);
long long floor_mod(long long a, long long b);
double floor_mod(double a, double b);

// A whole token as a number: optional surrounding white space, an optional
// sign, decimal digits with an optional point and exponent, or nan / inf /
// infinity in any case. Digits may be grouped by single underscores. Text
// with anything else ("1.0x", "0x10", "") gives nothing.
std::optional<double> parse_double(std::string_view text);

// A whole token as a decimal integer (surrounding white space and a sign
// allowed, digits may be grouped by single underscores).
std::optional<long long> parse_int(std::string_view text);

}  // namespace halvane
