// Interface language of the whole process and the translation of window texts.
//
// Window texts are written in Japanese. While English is selected, `tr` turns
// such a text into English with four tables: whole texts, phrases, single
// words and particles (endings and separators). In Japanese mode `tr` gives
// every text back unchanged (less the marks of item gaps, ITEM_GAP_MARK), so
// the Japanese interface is the authored one.
// Texts that widgets hold are switched by the language manager; texts that
// are painted or composed at run time go through `tr` each time they are
// shown.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvane {

inline constexpr std::string_view LANG_JA = "ja";
inline constexpr std::string_view LANG_EN = "en";

// True while English is selected.
bool is_english();

// "ja" or "en".
std::string_view current_language();

// Selects English for exactly "en" and Japanese for any other code. Only the
// language manager calls this (and tests).
void set_current_language(std::string_view code);

// Hiragana and katakana (U+3040..U+30FF), CJK ideographs with extension A
// (U+3400..U+9FFF), and 々 〆. Ideographic space and punctuation, full-width
// forms and ideographs outside these ranges are not Japanese here.
bool is_japanese_char(char32_t c);

// Whether any character of the UTF-8 text is Japanese; false for "".
bool contains_japanese(std::string_view text);

// The English form of a text in English mode, the text itself otherwise
// (less its item gap marks, see ITEM_GAP_MARK). A text without Japanese
// and without those marks always comes back unchanged. Corner brackets that
// no table entry takes (「NACA 4412」) become English double quotes.
std::string tr(std::string_view text);
std::string tr(const char* text);
std::string tr(const std::string& text);
// An absent text comes back absent.
std::optional<std::string> tr(const std::optional<std::string>& text);

// The brackets of a text composed of pieces translated one by one, around a
// figure or a path, in the language on show: "（" and "）" in Japanese, " ("
// and ")" in English (tr gives a lone bracket back as it is, having no
// Japanese in it).
std::string_view opening_bracket();
std::string_view closing_bracket();

// The English form that `tr` gives in English mode, whatever the current
// language. The language manager uses it to recognise a translation that it
// wrote earlier.
std::string english_form(std::string_view text);

// Whether the whole text is a key of the table of whole texts: the program's
// own wording (a default name, a stored example's note), not the user's.
bool is_whole_text_entry(std::string_view text);

// The marks around a part of a composed text that the user typed (a name of
// a stored airframe or flight record): private-use characters, which no
// table holds and none of the program's fixed texts contains. The language
// manager composes such a text for a window: the fixed texts translated, the
// marked parts as typed, the marks removed.
inline constexpr char32_t USER_PART_OPEN = 0xE000;
inline constexpr char32_t USER_PART_CLOSE = 0xE001;
// The user's text between the marks (any marks within it removed), for model
// code that composes texts without Qt.
std::string user_part(std::string_view user);

// The gap between two items of one line of a summary ("直径: 254.0 mm",
// "ピッチ: 127.0 mm"): a private-use mark followed by the gap's blanks. The
// mark tells the gap from blanks that a phrase holds or that only align
// figures: `tr` keeps the blanks of a marked gap in both languages, where
// English otherwise folds every run of blanks into one space, and translates
// the items on either side of it each on its own, keeping the blanks an item
// starts or ends with (a label's closing blank before a figure's padding)
// and setting a length off its number in an item without Japanese as in one
// with ("D=254mm" reads "D=254 mm"). The mark itself is never
// shown: `tr` takes it out in Japanese too, so a composer's marked text is
// shown through `tr` (or the language manager's compose) in either language.
inline constexpr char32_t ITEM_GAP_MARK = 0xE002;
// The mark and `blanks` spaces.
std::string item_gap(int blanks = 3);
// The text with every gap mark taken out, the gaps' blanks kept.
std::string without_gap_marks(std::string_view text);

// One entry of a translation table: a Japanese key and its English value.
struct TranslationEntry {
    std::string_view key;
    std::string_view value;
};

// The tables in their own order (ties between keys of equal length go to the
// earlier entry).
std::span<const TranslationEntry> exact_table();
std::span<const TranslationEntry> phrase_table();
std::span<const TranslationEntry> word_table();
std::span<const TranslationEntry> particle_table();

}  // namespace halvane
