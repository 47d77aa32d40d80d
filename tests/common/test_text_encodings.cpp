// Text taken in from outside: UTF-8 decoded and encoded again, and Japanese
// text in Shift-JIS turned into UTF-8 or refused as a whole.
#include <gtest/gtest.h>

#include <string>

#include "common/shift_jis.h"
#include "common/text.h"

namespace halvane {
namespace {

// Characters of every encoded length, the last beyond the basic plane,
// decode to their code points and encode back to the same bytes.
TEST(Utf8, EveryLengthOfSequenceRoundTrips) {
    const struct {
        char32_t c;
        const char* bytes;
    } cases[] = {{U'A', "A"},
                 {U'\u00E9', "\xC3\xA9"},
                 {U'\u7FFC', "\xE7\xBF\xBC"},
                 {U'\U0001F6E9', "\xF0\x9F\x9B\xA9"},
                 {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(utf8_encode(c.c), c.bytes);
        EXPECT_EQ(utf8_decode(c.bytes), std::u32string(1, c.c));
    }
    const std::string mixed = "a\xC3\xA9\xE7\xBF\xBC\xF0\x9F\x9B\xA9z";
    EXPECT_EQ(utf8_encode(utf8_decode(mixed)), mixed);
}

// A sequence that is overlong, a surrogate, beyond U+10FFFF, cut short or
// broken by a byte that does not continue it is one U+FFFD for its first
// byte; what follows is read on its own.
TEST(Utf8, ABadSequenceIsOneReplacementForItsFirstByte) {
    const struct {
        const char* bytes;
        std::u32string decoded;
    } cases[] = {{"\xC0\xAFx", U"\uFFFD\uFFFDx"},
                 {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
                 {"\xED\xA0\x80!", U"\uFFFD\uFFFD\uFFFD!"},
                 {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                 {"\xF0\x9F\x9B", U"\uFFFD\uFFFD\uFFFD"},
                 {"\xE7z\xBF", U"\uFFFDz\uFFFD"},
                 {"\xF8\x88\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(utf8_decode(c.bytes), c.decoded);
        EXPECT_FALSE(is_valid_utf8(c.bytes));
    }
}

TEST(ShiftJis, DoubleByteCharactersAndAsciiAreConverted) {
    // "翼型 NACA" with the IBM extension's small roman numeral one.
    EXPECT_EQ(shift_jis_to_utf8("\x97\x83\x8C\x5E NACA \xFA\x40"), "翼型 NACA \u2170");
    EXPECT_EQ(shift_jis_to_utf8("C:\\path"), "C:\\path");
    EXPECT_EQ(shift_jis_to_utf8(""), "");
}

// A lead byte at the end, a lead byte without its trail byte, a pair no
// character has, half-width katakana and a byte no character starts with
// refuse the whole text rather than giving part of it.
TEST(ShiftJis, TextThatIsNotShiftJisIsRefusedAsAWhole) {
    for (const char* bytes : {"\x82\xA0\x82", "\x82\x7F", "\x82\xA0\x85\x40", "\x82\xA0\x81\xAD", "\xB1\xB2",
                              "caf\xE9", "\xF0\x40", "\x80"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(shift_jis_to_utf8(bytes), std::nullopt);
    }
}

}  // namespace
}  // namespace halvane
