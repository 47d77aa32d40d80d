// Japanese text written in Shift-JIS, as Japanese Windows writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvane {

// Whether `lead` is a lead byte and `next` a trail byte of a Shift-JIS
// double-byte character (the structure only; the user-defined area 0xF0..0xF9
// has no agreed characters and is no lead here).
bool is_shift_jis_pair(unsigned char lead, unsigned char next);

// Bytes read as Shift-JIS (the Windows code page 932 with its NEC and IBM
// extensions), in UTF-8; nothing when they are not that. Only ASCII and
// double-byte characters are accepted: a lead byte must be followed by a
// trail byte and the pair must name a character. Half-width katakana
// (0xA1..0xDF) and the bytes no character starts with refuse the whole text,
// so a single-byte Latin text with its accented capitals is not taken for one.
// ASCII bytes stay as they are (no yen sign for the backslash).
std::optional<std::string> shift_jis_to_utf8(std::string_view bytes);

}  // namespace halvane
