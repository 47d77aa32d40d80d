// UTF-8 text helpers. White space here is every character that counts as
// white space in stored texts: ASCII blanks and line ends, U+001C..U+001F,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace halvane {

bool is_space(char32_t c);
// Whether c ends a line: the breaks of split_lines.
bool is_line_break(char32_t c);

// The code point at text[i], advancing i past it; an invalid sequence gives
// U+FFFD and advances one byte.
char32_t utf8_next(std::string_view text, size_t& i);

// The value 0..9 of a decimal digit of any script (general category Nd),
// -1 for any other character.
int decimal_digit_value(char32_t c);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Decodes UTF-8; invalid bytes decode as U+FFFD.
std::u32string utf8_decode(std::string_view text);
std::string utf8_encode(std::u32string_view text);
std::string utf8_encode(char32_t c);

// Number of code points.
size_t utf8_length(std::string_view text);

// The longest prefix of at most `limit` bytes that ends on a whole character.
std::string_view utf8_prefix(std::string_view text, size_t limit);

// Without leading and trailing white space.
std::string strip(std::string_view text);
std::string_view strip_view(std::string_view text);

// Pieces between runs of white space, none empty.
std::vector<std::string> split_whitespace(std::string_view text);

// Pieces between separators (empty pieces kept).
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Lines split at \n, \r\n, \r and the other line boundaries of stored texts
// (\v, \f, U+001C..U+001E, U+0085, U+2028, U+2029), without the breaks.
std::vector<std::string> split_lines(std::string_view text);

std::string to_lower_ascii(std::string_view text);

// Bytes read as Latin-1 characters (each byte one character), in UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// The text left-aligned in a field of `width` characters (code points),
// filled with blanks; a longer text is returned whole.
std::string pad_right(std::string_view text, size_t width);

// The local date and time of `when` as "2024-05-01 13:45:07"
// ("%Y-%m-%d %H:%M:%S" in the local time zone).
std::string local_time_text(std::chrono::system_clock::time_point when);

}  // namespace halvane
