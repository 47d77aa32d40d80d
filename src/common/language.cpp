#include "common/language.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/translation_order.h"

namespace halvane {

namespace {

std::atomic<bool> g_english{false};

// Endings, particles and separators, applied after the phrase and word
// passes. Several of them become one space or " / "; some vanish.
constexpr TranslationEntry PARTICLES[] = {
    {"してください", "please"},
    {"できません", "cannot be completed"},
    {"できます", "is available"},
    {"しました", ""},
    {"します", ""},
    {"です", ""},
    {"ください", "please"},
    {"について", "About"},
    {"のとき", "when"},
    {"のある", "with"},
    {"のない", "without"},
    {"から", "from"},
    {"まで", "to"},
    {"として", "as"},
    {"にある", "in"},
    {"にする", "set"},
    {"にして", "set"},
    {"を使う", "use"},
    {"を選ぶ", "select"},
    {"を開く", "open"},
    {"へ", "to"},
    {"で", ""},
    {"を", " "},
    {"の", " "},
    {"が", " "},
    {"は", " "},
    {"に", " "},
    {"と", " / "},
    {"や", " / "},
    {"・", " / "},
    // Japanese spacing and punctuation left between the translated pieces
    // (around figures, after a phrase) in their English forms.
    {"　", " "},
    {"、", ", "},
    {"。", ". "},
    {"（", " ("},
    {"）", ")"},
    {"：", ": "},
    {"，", ", "},
    {"【", "["},
    {"】", "]"},
    // A range's wave dash: an en dash.
    {"〜", "–"},
    {"～", "–"},
};

// Counters that Japanese writes after a number and English before it:
// "3 行目" is "line 3", "31段目の翼型" is "Panel 31 Airfoil", "第12世代 5/24"
// (a search's progress; the ordinal's "第" goes with the words) is
// "Generation 12: 5/24". Applied before
// the phrase pass, so that no shorter number's phrase takes the end of a
// longer number. A counter followed by its `unless` text is left to the
// phrases ("3 段目の翼型を …" is a sentence about the third panel).
struct Counter {
    std::string_view key;
    std::string_view before;
    std::string_view after;
    std::string_view unless;
};
constexpr Counter COUNTERS[] = {
    {" 行目", "line ", "", ""},
    {"行目", "line ", "", ""},
    {" 段目の翼型", "Panel ", " Airfoil", "を"},
    {"段目の翼型", "Panel ", " Airfoil", "を"},
    {"世代 ", "Generation ", ": ", ""},
};

// Each run of ASCII digits directly followed by a counter's key becomes the
// counter's English around the digits.
void move_counters(std::string& text) {
    for (const auto& e : COUNTERS) {
        for (size_t pos = text.find(e.key); pos != std::string::npos; pos = text.find(e.key, pos)) {
            size_t start = pos;
            while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
            const size_t end = pos + e.key.size();
            if (start == pos || (!e.unless.empty() && std::string_view(text).substr(end).starts_with(e.unless))) {
                pos = end;
                continue;
            }
            const std::string moved = std::string(e.before) + text.substr(start, pos - start) + std::string(e.after);
            text.replace(start, end - start, moved);
            pos = start + moved.size();
        }
    }
}

// Words that come before their number in both languages, glued to it in
// Japanese ("試技3", an attempt's name; "主翼2.0° 尾翼-1.5° 上反角2.8/8.0°",
// the angles of a searched design): set off by a space in English. The
// number may carry its minus sign. A word marked `alone` is taken only where
// no Japanese stands right before it ("水平尾翼" is another word).
struct NumberedWord {
    std::string_view key;
    std::string_view value;
    bool alone;
};
constexpr NumberedWord NUMBERED[] = {
    {"試技", "Attempt ", false},
    {"主翼", "main wing ", true},
    {"尾翼", "tail ", true},
    {"上反角", "dihedral ", true},
    // A planform's break point in the airframe's summary ("点2: セミスパン").
    {"点", "Point ", true},
};

bool is_digit_at(const std::string& text, size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// Whether the character that ends right before `pos` is Japanese (three
// bytes in UTF-8).
bool japanese_before(const std::string& text, size_t pos) {
    return pos >= 3 && contains_japanese(std::string_view(text).substr(pos - 3, 3));
}

void space_numbered_words(std::string& text) {
    for (const auto& e : NUMBERED) {
        for (size_t pos = text.find(e.key); pos != std::string::npos; pos = text.find(e.key, pos)) {
            const size_t after = pos + e.key.size();
            const bool signed_number = after < text.size() && text[after] == '-' && is_digit_at(text, after + 1);
            if ((!is_digit_at(text, after) && !signed_number) || (e.alone && japanese_before(text, pos))) {
                pos = after;
                continue;
            }
            text.replace(pos, e.key.size(), e.value);
            pos += e.value.size();
        }
    }
}

// A panel's ordinal ("31 段目", "2段目の翼型を …"), where the number is read
// whole: "31st Panel". A label of a panel's airfoil has gone to the counters
// before ("31段目の翼型" is "Panel 31 Airfoil"); what is left is the panel
// itself, ahead of the phrases that say what was done to it.
constexpr std::string_view PANEL_ORDINAL = "段目";

std::string ordinal_suffix(std::string_view digits) {
    const char ones = digits.back();
    const bool teen = digits.size() >= 2 && digits[digits.size() - 2] == '1';
    if (teen) return "th";
    return ones == '1' ? "st" : ones == '2' ? "nd" : ones == '3' ? "rd" : "th";
}

void panel_ordinals(std::string& text) {
    for (size_t pos = text.find(PANEL_ORDINAL); pos != std::string::npos; pos = text.find(PANEL_ORDINAL, pos)) {
        const size_t end = pos + PANEL_ORDINAL.size();
        size_t digits_end = pos;
        if (digits_end > 0 && text[digits_end - 1] == ' ') --digits_end;
        size_t start = digits_end;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
        if (start == digits_end || (start > 0 && text[start - 1] == '.')) {
            pos = end;
            continue;
        }
        const std::string digits = text.substr(start, digits_end - start);
        const std::string moved = digits + ordinal_suffix(digits) + " Panel";
        text.replace(start, end - start, moved);
        pos = start + moved.size();
    }
}

// A length that a Japanese row writes right after its number ("コード
// 20.0mm", "D=254mm", the stations "0.00m:1.00m"), which English sets off by
// a space: millimetres after any number, metres after one with decimals (a
// whole number before "m" may be a formula's symbol, "(= 2m)"). The number
// stands on its own, not inside a name ("E387mm") or a path ("/data/10mm/"),
// and the unit ends there ("2.5min" is no length, "12mm.dat" a file).
bool is_word_byte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool joins_a_name(char c) { return is_word_byte(c) || c == '.' || c == '/' || c == '\\'; }

void spaced_lengths(std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const bool starts = is_digit_at(text, i) && (i == 0 || !joins_a_name(text[i - 1]));
        if (!starts) {
            out.push_back(text[i++]);
            continue;
        }
        size_t j = i;
        while (is_digit_at(text, j)) ++j;
        const bool decimals = j + 1 < text.size() && text[j] == '.' && is_digit_at(text, j + 1);
        if (decimals) {
            ++j;
            while (is_digit_at(text, j)) ++j;
        }
        const std::string_view rest = std::string_view(text).substr(j);
        const size_t unit = rest.starts_with("mm") ? 2 : (decimals && rest.starts_with("m")) ? 1 : 0;
        out.append(text, i, j - i);
        if (unit > 0 && !(unit < rest.size() && (joins_a_name(rest[unit]) || rest[unit] == '-'))) out.push_back(' ');
        i = j;
    }
    text = std::move(out);
}

// A figure between the two halves of a Japanese phrase, which English says
// around it in its own order: "ほか 3 件" closing a list is "and 3 more" (the
// rest of the list counted), "半スパンの 4.9%" a share of the semi-span,
// "4.9% of the semi-span". The figure is digits with group separators and
// decimals.
struct NumberBetween {
    std::string_view open;
    std::string_view close;
    std::string_view before;
    std::string_view after;
};
constexpr NumberBetween NUMBERS_BETWEEN[] = {
    {"ほか ", " 件", "and ", " more"},
    {"半スパンの ", "%", "", "% of the semi-span"},
    // A flight record's place in the ranking.
    {"第", "位", "Rank ", ""},
};

void numbers_between(std::string& text) {
    for (const NumberBetween& e : NUMBERS_BETWEEN) {
        for (size_t pos = text.find(e.open); pos != std::string::npos; pos = text.find(e.open, pos)) {
            const size_t digits = pos + e.open.size();
            size_t end = digits;
            while (end < text.size() && std::string_view("0123456789,.").find(text[end]) != std::string_view::npos) ++end;
            if (end == digits || !is_digit_at(text, digits) || std::string_view(text).substr(end, e.close.size()) != e.close) {
                pos = digits;
                continue;
            }
            const std::string english =
                std::string(e.before) + text.substr(digits, end - digits) + std::string(e.after);
            text.replace(pos, end + e.close.size() - pos, english);
            pos += english.size();
        }
    }
}

// Phrases after a count that English says in the singular for one: "候補 1
// 翼型を…" is "1 candidate airfoil", where the phrase table's plural is for
// every other count. A longer key comes before a shorter one it begins with.
constexpr TranslationEntry SINGULARS[] = {
    {" 翼型を XFOIL で事前解析します…", " candidate airfoil with XFOIL…"},
    {" 翼型を解析します。\n", " airfoil.\n"},
    {" 翼型:\n  #", " candidate airfoil:\n  #"},
    {" 翼型:\n  ✗ ", " airfoil:\n  ✗ "},
    {" 翼型\n  #", " airfoil\n  #"},
    {" 翼型 / 除外 ", " airfoil / left out "},
    {" 翼型 × ", " airfoil × "},
    {" 件(1件あたり最大 ", " run (each stopped after at most "},
    {" 翼型", " airfoil"},
    {" 件すべてに、XFOIL の NORM/DERO/PANE 相当の修正を掛けます。", " stored airfoil is repaired like XFOIL's NORM/DERO/PANE."},
    {"件を取り込みました。", " airfoil imported."},
    {" 件を処理しました。", " airfoil processed."},
    {"種類の翼型 / '", " airfoil / '"},
    {"段・翼型", " panel, airfoils "},
    {"段   AR ", " panel   AR "},
    {" 段(段の翼型 ", " panel (panel airfoils "},
    {" 段): ", " panel): "},
    {" 段 / 上反角 ", " panel / dihedral "},
    {" 段\n上反角 ", " panel\nDihedral "},
    {" 段  翼型: ", " panel  Airfoil: "},
    {" 段  混合幅 ", " panel, blend width "},
    {"種", " kind"},
    {" 断面で整形しました", " section"},
    {" 断面)", " section)"},
    {" 断面の係数を翼型DBの解析結果から作りました", " section: coefficients made from the airfoil DB's analysis results"},
    {" 断面", " section"},
    {"枚    翼型: ", " blade    Airfoil: "},
    {"枚\n翼型: 内蔵翼型", " blade\nAirfoil: built-in"},
    {"枚\n翼型: ", " blade\nAirfoil: "},
    {" 枚   ハブ半径: ", " blade   Hub radius: "},
    {"枚 / 定義点 ", " blade / "},
    {"枚)", " blade)"},
    {" 枚  ", " blade  "},
    {" 枚 / ", " blade / "},
    {" 枚\n", " blade\n"},
    {"枚  ", " blade  "},
    {"区間の翼型を更新しました", " section: airfoil updated"},
    {"回で定まりませんでした (設計パワー ", " iteration (the design power of "},
    {"回で収束しませんでした (目標 ", " iteration (target "},
    // An iterative solve stopped after one pass (common/convergence.h), and
    // the count of passes a solve took.
    {" 回、残差 ", " iteration, residual "},
    {" 回、許容値 ", " iteration, tolerance "},
    {" 回)", " iteration)"},
};

// Each singular key right after a lone "1" (not the end of "11", "0.1" or
// "2,001") becomes its English singular.
void singular_counts(std::string& text) {
    for (const auto& e : SINGULARS) {
        for (size_t pos = text.find(e.key); pos != std::string::npos; pos = text.find(e.key, pos)) {
            const bool one = pos >= 1 && text[pos - 1] == '1' &&
                             (pos == 1 || std::string_view("0123456789.,").find(text[pos - 2]) == std::string_view::npos);
            if (!one) {
                pos += e.key.size();
                continue;
            }
            text.replace(pos, e.key.size(), e.value);
            pos += e.value.size();
        }
    }
}

// Counters that close a text right after their count ("平面形 3段" at the
// end of a target line), where no phrase can follow them: the count is set
// off by a space from its English word, singular for a lone "1".
struct TrailingCounter {
    std::string_view key;
    std::string_view plural;
    std::string_view singular;
};
constexpr TrailingCounter TRAILING_COUNTERS[] = {
    {"段", " panels", " panel"},
    // A planform's count of panels closing a line ("平面形 3 段").
    {" 段", " panels", " panel"},
    // A propeller's blades closing an item of a summary ("ブレード: 2枚",
    // "ブレード枚数: 1 枚").
    {" 枚", " blades", " blade"},
    {"枚", " blades", " blade"},
};

void trailing_counts(std::string& text) {
    for (const auto& e : TRAILING_COUNTERS) {
        if (!text.ends_with(e.key)) continue;
        const size_t end = text.size() - e.key.size();
        size_t start = end;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
        if (start == end || (start > 0 && std::string_view("0123456789.,").find(text[start - 1]) != std::string_view::npos))
            continue;
        const bool one = end - start == 1 && text[start] == '1';
        text.replace(end, e.key.size(), one ? e.singular : e.plural);
        return;
    }
}

// An entry with the first character of its key, for a quick test whether
// the key can occur in a text at all.
struct PassEntry {
    std::string_view key;
    std::string_view value;
    char32_t first;
};
using Pass = std::vector<PassEntry>;

char32_t first_char(std::string_view text) {
    std::u32string one = utf8_decode(text.substr(0, std::min<size_t>(4, text.size())));
    return one.empty() ? 0 : one.front();
}

// The characters that a text may hold (a superset: characters are added,
// never removed), by their low 16 bits.
class CharSet {
public:
    void add(std::string_view text) {
        for (char32_t c : utf8_decode(text)) bits_.set(c & 0xFFFF);
    }
    bool may_hold(char32_t c) const { return bits_.test(c & 0xFFFF); }

private:
    std::bitset<65536> bits_;
};

// Longest key first (counted in code points); equal lengths keep table order.
Pass longest_first(const std::vector<TranslationEntry>& table) {
    const std::vector<TranslationEntry> entries = longest_key_first(table);
    Pass pass;
    pass.reserve(entries.size());
    for (const auto& e : entries) pass.push_back({e.key, e.value, first_char(e.key)});
    return pass;
}

struct Passes {
    Pass phrases;  // EXACT then the PHRASES entries that are not EXACT keys
    Pass words;
    Pass particles;
    std::unordered_map<std::string_view, std::string_view> exact;
};

const Passes& passes() {
    static const Passes p = [] {
        Passes out;
        std::vector<TranslationEntry> merged;
        std::unordered_map<std::string_view, size_t> position;
        for (const auto& e : exact_table()) {
            position.emplace(e.key, merged.size());
            merged.push_back(e);
            out.exact.emplace(e.key, e.value);
        }
        for (const auto& e : phrase_table()) {
            auto it = position.find(e.key);
            if (it != position.end()) {
                merged[it->second].value = e.value;  // keeps the EXACT position
            } else {
                merged.push_back(e);
            }
        }
        out.phrases = longest_first(merged);
        out.words = longest_first({word_table().begin(), word_table().end()});
        out.particles = longest_first({particle_table().begin(), particle_table().end()});
        return out;
    }();
    return p;
}

// Every non-overlapping occurrence, left to right; inserted text is not
// searched again. Returns whether anything was replaced.
bool replace_all(std::string& text, std::string_view key, std::string_view value) {
    size_t pos = text.find(key);
    if (pos == std::string::npos) return false;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    while (pos != std::string::npos) {
        out.append(text, from, pos - from);
        out.append(value);
        from = pos + key.size();
        pos = text.find(key, from);
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
    return true;
}

// Applies the entries in order. A key whose first character the text cannot
// hold is skipped without a search.
void apply(std::string& text, const Pass& pass, CharSet& chars) {
    for (const auto& e : pass) {
        if (!chars.may_hold(e.first)) continue;
        if (replace_all(text, e.key, e.value)) chars.add(e.value);
    }
}

// Corner brackets left around a name or an item after the passes (「NACA
// 4412」) read as English double quotes, as the tables' own sentences write
// them. A quote is set off by one space from a word beside it, not from
// punctuation that belongs to the sentence ("line 12 "a": ...").
constexpr std::string_view CORNER_OPEN = "\u300C";
constexpr std::string_view CORNER_CLOSE = "\u300D";

bool spaced_before_opening(char previous) {
    return std::string_view(" \t\n([{\"'/").find(previous) == std::string_view::npos;
}

bool spaced_after_closing(std::string_view rest) {
    if (rest.empty() || rest.starts_with(CORNER_CLOSE) || rest.starts_with("\u2026")) return false;
    return std::string_view(" \t\n.,:;!?)]}\"'/").find(rest.front()) == std::string_view::npos;
}

void english_quotes(std::string& text) {
    if (text.find(CORNER_OPEN) == std::string::npos && text.find(CORNER_CLOSE) == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = std::string_view(text).substr(i);
        if (rest.starts_with(CORNER_OPEN)) {
            if (!out.empty() && spaced_before_opening(out.back())) out.push_back(' ');
            out.push_back('"');
            i += CORNER_OPEN.size();
        } else if (rest.starts_with(CORNER_CLOSE)) {
            out.push_back('"');
            i += CORNER_CLOSE.size();
            if (spaced_after_closing(std::string_view(text).substr(i))) out.push_back(' ');
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    text = std::move(out);
}

// A middle dot that opens a line (after a line feed or an HTML line
// break) and has words after it is a list's bullet: "• ", where the
// particle pass would make any other middle dot a " / " between two words.
void english_bullets(std::string& text) {
    constexpr std::string_view DOT = "\u30FB";
    for (size_t pos = text.find(DOT); pos != std::string::npos; pos = text.find(DOT, pos + 1)) {
        const std::string_view before = std::string_view(text).substr(0, pos);
        const std::string_view after = std::string_view(text).substr(pos + DOT.size());
        const bool opens = before.empty() || before.ends_with('\n') || before.ends_with("<br>");
        if (opens && !after.empty() && after.front() != '\n' && !after.starts_with("<br>")) {
            text.replace(pos, DOT.size(), "\u2022 ");
        }
    }
}

// Each maximal run of Japanese characters becomes "Details".
std::string replace_japanese_runs(std::string_view text) {
    if (!contains_japanese(text)) return std::string(text);
    std::u32string chars = utf8_decode(text);
    std::u32string out;
    out.reserve(chars.size());
    bool in_run = false;
    for (char32_t c : chars) {
        if (is_japanese_char(c)) {
            if (!in_run) out += U"Details";
            in_run = true;
        } else {
            out.push_back(c);
            in_run = false;
        }
    }
    // Valid UTF-8 input re-encodes to itself; only the runs changed.
    return utf8_encode(out);
}

// Runs of two or more spaces and tabs become one space; a single tab stays.
std::string collapse_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t') {
            size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
            if (j - i >= 2) {
                out.push_back(' ');
            } else {
                out.push_back(c);
            }
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// A line feed with the spaces directly around it becomes one line feed.
std::string tighten_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out.push_back('\n');
            ++i;
            while (i < text.size() && text[i] == ' ') ++i;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

// The mark of an item gap in UTF-8.
const std::string& gap_mark() {
    static const std::string mark = utf8_encode(std::u32string(1, ITEM_GAP_MARK));
    return mark;
}

// An item in its English form, the line feeds it starts or ends with kept
// (an item may close one line, the gap opening the next: an indentation),
// and so the blanks at its ends, which belong to the line's layout as the
// gap's do: a label translated with the blank that closes it ("ピッチ角 ",
// a figure's padding following as the gap) keeps that blank. An item
// without Japanese sets a length off its number as a Japanese one does
// ("D=254mm" between two gaps reads "D=254 mm").
std::string english_item(std::string_view item) {
    size_t begin = 0, end = item.size();
    while (begin < end && item[begin] == '\n') ++begin;
    while (end > begin && item[end - 1] == '\n') --end;
    const std::string_view middle = item.substr(begin, end - begin);
    std::string english = english_form(middle);
    if (contains_japanese(middle)) {
        const size_t lead = middle.find_first_not_of(' ');
        const size_t trail = lead == std::string_view::npos ? 0 : middle.size() - 1 - middle.find_last_not_of(' ');
        english = std::string(lead == std::string_view::npos ? 0 : lead, ' ') + strip(english) + std::string(trail, ' ');
    } else {
        spaced_lengths(english);
    }
    return std::string(item.substr(0, begin)) + english + std::string(item.substr(end));
}

// A text with marked item gaps: each item in its English form, each gap's
// blanks as the composer wrote them, which no pass folds.
std::string english_of_items(std::string_view text) {
    const std::string& mark = gap_mark();
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(mark, from);
        out += english_item(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        size_t end = at + mark.size();
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
        out.append(text.substr(at + mark.size(), end - at - mark.size()));
        from = end;
    }
    return out;
}

}  // namespace

std::string item_gap(int blanks) { return gap_mark() + std::string(static_cast<size_t>(std::max(blanks, 0)), ' '); }

std::string without_gap_marks(std::string_view text) {
    std::string out(text);
    const std::string& mark = gap_mark();
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) out.erase(at, mark.size());
    return out;
}

bool is_english() { return g_english.load(std::memory_order_relaxed); }

std::string_view current_language() { return is_english() ? LANG_EN : LANG_JA; }

void set_current_language(std::string_view code) {
    g_english.store(code == LANG_EN, std::memory_order_relaxed);
}

bool is_japanese_char(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || c == 0x3005 ||
           c == 0x3006;
}

bool contains_japanese(std::string_view text) {
    // Every Japanese character takes three bytes in UTF-8, led by E3..E9.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0xE3 && b <= 0xE9) {
            std::u32string one = utf8_decode(text.substr(i, 3));
            if (!one.empty() && is_japanese_char(one.front())) return true;
        }
    }
    return false;
}

std::vector<TranslationEntry> longest_key_first(std::span<const TranslationEntry> table) {
    // Each key is counted once: the sort compares every key some twenty
    // times over, and counting code points decodes the whole key.
    std::vector<std::pair<size_t, TranslationEntry>> counted;
    counted.reserve(table.size());
    for (const TranslationEntry& e : table) counted.emplace_back(utf8_length(e.key), e);
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<TranslationEntry> entries;
    entries.reserve(counted.size());
    for (const auto& [length, e] : counted) entries.push_back(e);
    return entries;
}

std::string english_form(std::string_view text) {
    if (text.find(gap_mark()) != std::string_view::npos) return english_of_items(text);
    if (!contains_japanese(text)) return std::string(text);
    const Passes& p = passes();
    if (auto it = p.exact.find(text); it != p.exact.end()) return std::string(it->second);
    std::string result(text);
    spaced_lengths(result);
    numbers_between(result);
    move_counters(result);
    panel_ordinals(result);
    space_numbered_words(result);
    singular_counts(result);
    trailing_counts(result);
    CharSet chars;
    chars.add(result);
    apply(result, p.phrases, chars);
    apply(result, p.words, chars);
    english_bullets(result);
    apply(result, p.particles, chars);
    english_quotes(result);
    result = replace_japanese_runs(result);
    result = collapse_blanks(result);
    result = tighten_line_feeds(result);
    return strip(result);
}

bool is_whole_text_entry(std::string_view text) {
    return contains_japanese(text) && passes().exact.contains(text);
}

std::string user_part(std::string_view user) {
    std::u32string chars = utf8_decode(user);
    std::erase_if(chars, [](char32_t c) { return c == USER_PART_OPEN || c == USER_PART_CLOSE; });
    return utf8_encode(USER_PART_OPEN) + utf8_encode(chars) + utf8_encode(USER_PART_CLOSE);
}

std::string tr(std::string_view text) {
    if (!is_english()) return without_gap_marks(text);
    return english_form(text);
}

std::string tr(const char* text) { return tr(std::string_view(text ? text : "")); }

std::string_view opening_bracket() { return is_english() ? " (" : "（"; }

std::string_view closing_bracket() { return is_english() ? ")" : "）"; }

std::string tr(const std::string& text) { return tr(std::string_view(text)); }

std::optional<std::string> tr(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return tr(std::string_view(*text));
}

std::span<const TranslationEntry> particle_table() { return PARTICLES; }

}  // namespace halvane
