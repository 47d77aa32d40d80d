#include "airfoil/airfoil_coordinates.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/shift_jis.h"
#include "common/text.h"

namespace halvane::airfoil_coordinates {

namespace {

// ------------------------------------------------------------------ decoding


// Windows-1252 for 0x80..0x9F; 0 marks the five bytes without a character.
constexpr char32_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> decode_cp1252(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            const char32_t c = CP1252_HIGH[b - 0x80];
            if (c == 0) return std::nullopt;
            text.push_back(c);
        } else {
            text.push_back(b);
        }
    }
    return utf8_encode(text);
}

// Kana, or a kanji of the first JIS level (the common ones), as a Shift-JIS pair.
bool common_japanese_pair(unsigned char lead, unsigned char trail) {
    const unsigned code = (unsigned{lead} << 8) | trail;
    return (code >= 0x829F && code <= 0x82F1) || (code >= 0x8340 && code <= 0x8396) || code == 0x815B ||
           (code >= 0x889F && code <= 0x9872);
}

bool is_letter_byte(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0xC0 && b != 0xD7 && b != 0xF7);
}

bool is_ascii_letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The accented letters of Windows-1252 that follow Š, Ž, š or ž in the
// languages that write those (Czech, Slovak, Estonian): á ä é í ó ô õ ö ú ü
// and their capitals ("Žák", "ŠÉF"). ý (0xFD) is no trail byte.
bool follows_caron_letter(unsigned char b) {
    switch (b | 0x20) {  // the capitals 0xC0..0xDE are the small letters less 0x20
        case 0xE1: case 0xE4: case 0xE9: case 0xED: case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xFA:
        case 0xFC:
            return true;
        default:
            return false;
    }
}

// Whether a Shift-JIS pair led by a byte of 0x80..0x9F reads in Windows-1252
// as a Latin text writes it: a letter of that range before a letter of its
// languages (Š Ž š ž before an ASCII letter or one of the accented letters
// that follow them, "Šimon", "Žák"; Œ œ Ÿ before an ASCII letter, "Œuvre"),
// or a quote, dash or other mark of it before a letter or digit ("Bob’s",
// "“q"). A symbol before another symbol of the range or before ASCII
// punctuation ("—ƒ" for 翼, "Œ^" for 型), and a letter before an accented
// letter that its languages never put after it ("Žå" for 主), is what
// Japanese text read in the wrong code page looks like.
bool latin_looking_pair(unsigned char lead, unsigned char trail) {
    switch (lead) {
        case 0x8A: case 0x8E: case 0x9A: case 0x9E:
            return is_ascii_letter(trail) || follows_caron_letter(trail);
        case 0x8C: case 0x9C: case 0x9F:
            return is_ascii_letter(trail);
        case 0x80: case 0x82: case 0x84: case 0x85: case 0x86: case 0x87: case 0x89: case 0x8B:
        case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: case 0x99: case 0x9B:
            return is_letter_byte(trail) || (trail >= '0' && trail <= '9');
        default:
            return false;  // no character in Windows-1252, or ƒ ˆ ˜ before anything
    }
}

// Bytes that are no UTF-8 but read as Japanese written in Shift-JIS. Any text
// of accented Latin letters followed by ASCII letters also pairs up ("Hélène",
// "Bob’s" in Windows-1252), so a Japanese reading needs two double-byte
// characters in a row, one of them kana or a common kanji: that pattern does
// not occur in Latin text, while a Japanese name seldom lacks it. A single
// kana or common kanji among ASCII ("HPA 翼 2") is taken as Japanese too when
// its bytes read in Windows-1252 as no Latin text writes them.
bool reads_as_japanese(std::string_view bytes) {
    bool previous_pair = false;
    bool found = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            previous_pair = false;
            continue;
        }
        if (i + 1 >= bytes.size()) return false;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        if (!is_shift_jis_pair(b, t)) return false;
        if (previous_pair && (common_japanese_pair(b, t) ||
                              common_japanese_pair(static_cast<unsigned char>(bytes[i - 2]),
                                                   static_cast<unsigned char>(bytes[i - 1])))) {
            found = true;
        }
        if (b <= 0x9F && common_japanese_pair(b, t) && !latin_looking_pair(b, t)) found = true;
        previous_pair = true;
        ++i;
    }
    return found;
}

std::string utf8_or_latin1(std::string bytes) { return is_valid_utf8(bytes) ? bytes : latin1_to_utf8(bytes); }

// Bytes of text written in UTF-16 (what Windows calls Unicode text), with or
// without a byte-order mark, as UTF-8 (the mark dropped). Without a mark the
// order is told by the zero bytes: text of one byte a character never holds
// one, while every digit, sign, blank and line break of a coordinate file in
// UTF-16 has a zero high byte. Nothing for bytes that do not decode whole (an
// odd count, a lone surrogate, a zero character): they are no such text.
std::optional<std::string> decode_utf16(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    auto byte = [&bytes](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    bool little = true;
    size_t start = 0;
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
        start = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
        little = false;
        start = 2;
    } else {
        size_t zeros[2] = {0, 0};
        for (size_t i = 0; i < bytes.size(); ++i) zeros[i % 2] += bytes[i] == '\0' ? 1 : 0;
        // Mostly ASCII in one byte of each pair, hardly any zero in the other
        // (U+3000, U+0100... have one there).
        const size_t pairs = bytes.size() / 2;
        if (2 * zeros[1] >= pairs && 10 * zeros[0] < pairs) {
            little = true;
        } else if (2 * zeros[0] >= pairs && 10 * zeros[1] < pairs) {
            little = false;
        } else {
            return std::nullopt;
        }
    }
    auto unit = [&](size_t i) -> char32_t { return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1); };
    std::u32string text;
    text.reserve((bytes.size() - start) / 2);
    for (size_t i = start; i < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) return std::nullopt;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            text.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else {
            text.push_back(u);
        }
    }
    if (!text.empty() && text.front() == 0xFEFF) text.erase(0, 1);
    return utf8_encode(text);
}

// ------------------------------------------------------------------- lines

// A stray end point lies farther than this many sizes of the rest of its run
// from the rest's bounding box; a neighbouring run joins the outline when its
// end lies within this fraction of the outline's size.
constexpr double STRAY_SIZES = 1.0;
constexpr double JOIN_FRACTION = 0.25;
// Plausible outlines: height and coordinate magnitudes in chords.
constexpr double MAX_HEIGHT_CHORDS = 2.0;
constexpr double MAX_MAGNITUDE_CHORDS = 1000.0;
// The fewest points among which one is measured against the box of all the
// others: in a coarser outline the others of its nose all lie aft (a 4-point
// loop of trailing edge, upper point, nose and trailing edge), or those of the
// nose of a 3-point loop are its two trailing-edge points, and a sound point
// lies farther from their box than it is large.
constexpr Eigen::Index FAR_POINT_LEAST = 10;

enum class Kind {
    Point,    // part of a run of coordinates
    Text,     // ends a run
    Skipped,  // comment or non-finite pair: neither point nor run break
};

struct Line {
    std::string text;  // trimmed
    Kind kind = Kind::Text;
    bool name = false;  // a text line that can name the airfoil
    // A text line that begins with a number: a coordinate row whose ordinate
    // carries a digit yet reads as no number ("0.5 0.01x3"), or a row that
    // holds no ordinate at all ("0.0000 ......").
    bool unreadable = false;
    bool placeholder = false;
    bool parenthesised = false;  // a point whose ordinate stands in parentheses
    size_t number = 0;  // line number in the file, from 1
    double x = 0.0;
    double y = 0.0;
};

// A whole field as a number; a Fortran D exponent reads as E.
std::optional<double> field_number(const std::string& field) {
    if (auto v = parse_double(field)) return v;
    const size_t d = field.find_first_of("dD");
    if (d == std::string::npos || field.find_first_of("dD", d + 1) != std::string::npos) return std::nullopt;
    std::string e = field;
    e[d] = 'e';
    return parse_double(e);
}

Line classify(std::string text) {
    Line line;
    line.text = std::move(text);
    if (line.text[0] == '#') {
        line.kind = Kind::Skipped;
        return line;
    }
    std::string spaced = line.text;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    const auto fields = split_whitespace(spaced);
    const auto x = fields.empty() ? std::nullopt : field_number(fields[0]);
    if (fields.size() >= 2 && x) {
        // An ordinate in parentheses, as tables of ordinates print the one
        // at an open trailing edge ("1.0000 (0.0022)"), is that ordinate.
        auto ordinate = [](const std::string& f) {
            if (f.size() > 2 && f.front() == '(' && f.back() == ')') return field_number(f.substr(1, f.size() - 2));
            return field_number(f);
        };
        if (const auto y = ordinate(fields[1])) {
            line.kind = std::isfinite(*x) && std::isfinite(*y) ? Kind::Point : Kind::Skipped;
            line.parenthesised = fields[1].front() == '(';
            line.x = *x;
            line.y = *y;
            return line;
        }
    }
    line.name = !x;
    if (x && fields.size() >= 2) {
        const std::string& second = fields[1];
        const auto has = [&second](auto test) {
            return std::any_of(second.begin(), second.end(),
                               [&](char c) { return test(static_cast<unsigned char>(c)); });
        };
        const bool digit = has([](unsigned char c) { return c >= '0' && c <= '9'; });
        const bool others_numbers = std::all_of(fields.begin() + 2, fields.end(),
                                                [](const std::string& f) { return field_number(f).has_value(); });
        // A "#" marks a note ("0.2 0.05#"), which stays text as it was.
        line.unreadable = digit && others_numbers && second.find('#') == std::string::npos;
        line.placeholder = !digit && fields.size() == 2 &&
                           !has([](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }) &&
                           !has([](unsigned char c) { return c >= 0x80; });
    }
    return line;
}

// A coordinate row that cannot be read ("0.5 0.01x3"), inside the outline or
// next to it with nothing but rows without an ordinate, other such rows or
// skipped lines between, would leave the outline short by its point: the
// file is refused, naming the row. Rows without an ordinate
// ("0.0000 ......") stand for no point and stay text, and so does prose that
// begins with a number ("0.038 camber instead of 0.05").
void refuse_unreadable_rows(const std::vector<Line>& lines, const std::vector<size_t>& outline,
                            const std::string& label) {
    if (outline.empty()) return;
    auto refuse = [&label](const Line& l) {
        throw InvalidValue("座標として読めない行があります (" + std::to_string(l.number) + " 行目: " + l.text +
                           "): " + label);
    };
    auto bridges = [](const Line& l) { return l.unreadable || l.placeholder || l.kind == Kind::Skipped; };
    const size_t first = outline.front(), last = outline.back();
    for (size_t i = first; i <= last; ++i) {
        if (lines[i].unreadable) refuse(lines[i]);
    }
    for (size_t i = first; i-- > 0 && bridges(lines[i]);) {
        if (lines[i].unreadable) refuse(lines[i]);
    }
    for (size_t i = last + 1; i < lines.size() && bridges(lines[i]); ++i) {
        if (lines[i].unreadable) refuse(lines[i]);
    }
}

// ------------------------------------------------------------------ geometry

struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    void add(double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    void add(const Line& p) { add(p.x, p.y); }
    void add(const Box& b) {
        x0 = std::min(x0, b.x0);
        x1 = std::max(x1, b.x1);
        y0 = std::min(y0, b.y0);
        y1 = std::max(y1, b.y1);
    }
    double size() const { return std::max(x1 - x0, y1 - y0); }
    double distance(double x, double y) const {
        return std::hypot(std::max({x0 - x, 0.0, x - x1}), std::max({y0 - y, 0.0, y - y1}));
    }
    double distance(const Line& p) const { return distance(p.x, p.y); }
};

double gap(const Line& a, const Line& b) { return std::hypot(a.x - b.x, a.y - b.y); }

using Run = std::vector<size_t>;  // indices of point lines

Box box_of(const std::vector<Line>& lines, const Run& run, size_t begin, size_t end) {
    Box box;
    for (size_t i = begin; i < end; ++i) box.add(lines[run[i]]);
    return box;
}

Eigen::MatrixX2d to_matrix(const std::vector<Line>& lines, const Run& run) {
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(run.size()), 2);
    for (size_t i = 0; i < run.size(); ++i) {
        m(static_cast<Eigen::Index>(i), 0) = lines[run[i]].x;
        m(static_cast<Eigen::Index>(i), 1) = lines[run[i]].y;
    }
    return m;
}

// Lednicer order: the first point near the leading edge, and a second
// leading-edge point more than five rows after the first. A leading-edge
// point lies at x = 0 (below 1e-6) or, for a section whose nose is not at the
// origin (3e-6 in tempest1.dat, or a section drawn aft of a datum), within
// 1e-6 chords of the smallest x.
bool looks_like_lednicer(const Eigen::MatrixX2d& c) {
    if (c.rows() == 0 || c(0, 0) > 0.2) return false;
    const double xmin = c.col(0).minCoeff();
    const double tolerance = 1e-6 * (c.col(0).maxCoeff() - xmin);
    std::vector<Eigen::Index> near_zero;
    for (Eigen::Index i = 0; i < c.rows(); ++i) {
        if (c(i, 0) < 1e-6 || c(i, 0) - xmin <= tolerance) near_zero.push_back(i);
    }
    return near_zero.size() >= 2 && near_zero.back() - near_zero.front() > 5;
}

// Upper surface reversed, then the lower surface; a lower surface that starts
// at the same leading-edge point does not repeat it.
Eigen::MatrixX2d join_surfaces(const Eigen::MatrixX2d& c, Eigen::Index upper) {
    Eigen::Index lower_start = upper;
    if (c(lower_start, 0) == c(0, 0) && c(lower_start, 1) == c(0, 1)) ++lower_start;
    Eigen::MatrixX2d out(upper + (c.rows() - lower_start), 2);
    Eigen::Index k = 0;
    for (Eigen::Index i = upper - 1; i >= 0; --i) out.row(k++) = c.row(i);
    for (Eigen::Index i = lower_start; i < c.rows(); ++i) out.row(k++) = c.row(i);
    return out;
}

// The upper surface ends where the outline jumps back to the nose, the
// largest fall of x between neighbours: the largest x lies on the lower
// surface when that one ends aft of the upper one. Only a fall of most of the
// chord is that jump: a loop written round from the nose has none and stays
// as it is.
Eigen::MatrixX2d lednicer_to_selig(const Eigen::MatrixX2d& c) {
    Eigen::Index te = -1;
    double fall = 0.0;
    for (Eigen::Index i = 0; i + 1 < c.rows(); ++i) {
        if (c(i, 0) - c(i + 1, 0) > fall) {
            fall = c(i, 0) - c(i + 1, 0);
            te = i;
        }
    }
    const double chord = c.col(0).maxCoeff() - c.col(0).minCoeff();
    if (te < 0 || !(fall > 0.5 * chord)) return c;
    return join_surfaces(c, te + 1);
}

// The point-count line under the name of a Lednicer file ("61. 61."): two
// whole numbers far above a unit chord.
bool is_point_count_line(const Line& p) {
    return p.x > 1.5 && p.y > 1.5 && p.x == std::floor(p.x) && p.y == std::floor(p.y);
}

// The surface sizes that a point-count line at the start of a run declares:
// the upper surface's points, then the lower surface's, each from the leading
// edge.
struct Declared {
    size_t line = 0;  // index of the count line
    size_t upper = 0;
    size_t lower = 0;
};

std::optional<Declared> declared_counts(const std::vector<Line>& lines, const Run& run) {
    if (run.size() < 2) return std::nullopt;
    const Line& p = lines[run.front()];
    if (!is_point_count_line(p) || p.x > static_cast<double>(MAX_POINTS) || p.y > static_cast<double>(MAX_POINTS)) {
        return std::nullopt;
    }
    return Declared{run.front(), static_cast<size_t>(p.x), static_cast<size_t>(p.y)};
}

// The outline in Selig order by the declared surface sizes; absent unless
// both surfaces run from the nose aft.
std::optional<Eigen::MatrixX2d> selig_by_counts(const Eigen::MatrixX2d& c, const Declared& d) {
    const auto upper = static_cast<Eigen::Index>(d.upper);
    const auto lower = static_cast<Eigen::Index>(d.lower);
    if (c.rows() != upper + lower) return std::nullopt;
    if (!(c(0, 0) < c(upper - 1, 0)) || !(c(upper, 0) < c(c.rows() - 1, 0))) return std::nullopt;
    return join_surfaces(c, upper);
}

// The run without its stray end points and without a Lednicer point-count
// line; what is dropped turns into text. A count line followed by as many
// points as it declares (both surfaces, or the upper one before a text line)
// goes, and the points it counts all stay.
Run trimmed(std::vector<Line>& lines, const Run& run, const std::optional<Declared>& declared) {
    size_t begin = 0, end = run.size();
    auto stray = [&](size_t at, const Box& rest) {
        const double size = rest.size();
        return size > 0.0 && rest.distance(lines[run[at]]) > STRAY_SIZES * size;
    };
    if (declared && (run.size() - 1 == declared->upper + declared->lower || run.size() - 1 == declared->upper)) {
        begin = 1;
    } else {
        for (bool changed = true; changed && end - begin >= 3;) {
            changed = false;
            if (stray(begin, box_of(lines, run, begin + 1, end))) {
                ++begin;
                changed = true;
            } else if (stray(end - 1, box_of(lines, run, begin, end - 1))) {
                --end;
                changed = true;
            }
        }
        if (end - begin > 1 && is_point_count_line(lines[run[begin]])) {
            const Run rest(run.begin() + static_cast<std::ptrdiff_t>(begin + 1),
                           run.begin() + static_cast<std::ptrdiff_t>(end));
            if (looks_like_lednicer(to_matrix(lines, rest))) ++begin;
        }
    }
    for (size_t i = 0; i < run.size(); ++i) {
        if (i < begin || i >= end) lines[run[i]].kind = Kind::Text;
    }
    return Run(run.begin() + static_cast<std::ptrdiff_t>(begin), run.begin() + static_cast<std::ptrdiff_t>(end));
}

[[noreturn]] void refuse_point_count(const std::string& label) {
    throw InvalidValue("座標点が多すぎます (" + std::to_string(MAX_POINTS) + " 点を超えています): " + label);
}

}  // namespace

std::string too_few_points(Eigen::Index count, Eigen::Index least, const std::string& label) {
    return "座標点が足りません (" + std::to_string(count) + " 点、最低 " + std::to_string(least) + " 点必要です): " + label;
}

void check_outline(const Eigen::MatrixX2d& p, const std::string& label) {
    if (p.rows() < 3) return;
    if (!p.allFinite()) throw InvalidValue("座標に有限値でない値があります: " + label);
    const double chord = p.col(0).maxCoeff() - p.col(0).minCoeff();
    const double height = p.col(1).maxCoeff() - p.col(1).minCoeff();
    if (!std::isfinite(chord) || !(chord > 0.0)) {
        throw InvalidValue("座標の x の範囲 (翼弦長) が正の有限値ではありません: " + label);
    }
    if (!(height <= MAX_HEIGHT_CHORDS * chord)) {
        throw InvalidValue("輪郭の高さが翼弦長の 2 倍を超えています: " + label);
    }
    if (!(p.cwiseAbs().maxCoeff() <= MAX_MAGNITUDE_CHORDS * chord)) {
        throw InvalidValue("座標値が翼弦長の 1000 倍を超えています: " + label);
    }
    // One point far out ("1000.0" typed for "1.000") widens the chord it is
    // measured by, so the limits above let it pass: a point that lies farther
    // from the bounding box of all the others than that box is large belongs
    // to no outline (the rule by which a run's stray end points are text).
    // A coarser outline is left to the least its reader or analysis asks, which
    // names its count.
    const Eigen::Index n = p.rows();
    if (n < FAR_POINT_LEAST) return;
    std::vector<Box> before(static_cast<size_t>(n) + 1), after(static_cast<size_t>(n) + 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        before[static_cast<size_t>(i) + 1] = before[static_cast<size_t>(i)];
        before[static_cast<size_t>(i) + 1].add(p(i, 0), p(i, 1));
        after[static_cast<size_t>(n - 1 - i)] = after[static_cast<size_t>(n - i)];
        after[static_cast<size_t>(n - 1 - i)].add(p(n - 1 - i, 0), p(n - 1 - i, 1));
    }
    for (Eigen::Index i = 0; i < n; ++i) {
        Box rest = before[static_cast<size_t>(i)];
        rest.add(after[static_cast<size_t>(i) + 1]);
        const double size = rest.size();
        if (size > 0.0 && rest.distance(p(i, 0), p(i, 1)) > STRAY_SIZES * size) {
            throw InvalidValue("他の点から遠く離れた座標点があります (" + std::to_string(i + 1) + " 点目): " + label);
        }
    }
}

namespace {

void check_plausible(const Eigen::MatrixX2d& p, const std::string& label) {
    if (p.rows() > MAX_POINTS) refuse_point_count(label);
    check_outline(p, label);
}

}  // namespace

std::string decode_text(std::string bytes) {
    // Before UTF-8: text in UTF-16 of ASCII characters is valid UTF-8 too,
    // with a zero byte beside each character.
    if (bytes.find('\0') != std::string::npos ||
        (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0))) {
        if (auto text = decode_utf16(bytes)) return *text;
    }
    if (is_valid_utf8(bytes)) {
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        return bytes;
    }
    if (reads_as_japanese(bytes)) {
        if (auto text = shift_jis_to_utf8(bytes)) return *text;
    }
    if (auto text = decode_cp1252(bytes)) return *text;
    return latin1_to_utf8(bytes);
}

std::string read_text(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw FileNotFound("ファイルが見つかりません: " + path.string());
    }
    if (std::filesystem::is_directory(path, ec)) {
        throw Error("ファイルを読み込めません (フォルダです): " + path.string());
    }
    // A pipe or a device so named would block the open or never end.
    if (!std::filesystem::is_regular_file(path, ec)) throw Error("ファイルを読み込めません: " + path.string());
    auto too_large = [&path] {
        return Error("座標ファイルとしては大きすぎます (上限 " + std::to_string(MAX_FILE_BYTES >> 20) +
                     " MiB): " + path.string());
    };
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > MAX_FILE_BYTES) throw too_large();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("ファイルを読み込めません: " + path.string());
    // Read to the cap only, in case the file grew since it was measured.
    std::string bytes;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.append(block, static_cast<size_t>(in.gcount()));
        if (bytes.size() > MAX_FILE_BYTES) throw too_large();
    }
    if (in.bad()) throw Error("ファイルを読み込めません: " + path.string());
    return decode_text(std::move(bytes));
}

std::string file_name_text(const std::filesystem::path& path) { return utf8_or_latin1(path.filename().string()); }

std::string stem_text(const std::filesystem::path& path) { return utf8_or_latin1(path.stem().string()); }

CoordinateFile read_coordinates(std::string_view text, const std::string& label) {
    std::vector<Line> lines;
    std::vector<Run> runs;
    bool in_run = false;
    size_t number = 0;
    for (auto& raw : split_lines(text)) {
        ++number;
        std::string stripped = strip(raw);
        if (stripped.empty()) continue;
        lines.push_back(classify(std::move(stripped)));
        lines.back().number = number;
    }
    // A table that prints the open trailing edge's ordinate in parentheses
    // beside the sharp one at the same x ("1.0000 (-0.0022)" then "1.0000
    // 0.0000") gives the outline one edge: the sharp row is text, or the
    // surface would end in a spur back to the chord line.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].parenthesised || lines[i].kind != Kind::Point) continue;
        for (const size_t k : {i - 1, i + 1}) {
            if (k >= lines.size()) continue;  // i - 1 wraps round at the first line
            Line& other = lines[k];
            if (other.kind == Kind::Point && !other.parenthesised && other.x == lines[i].x) other.kind = Kind::Text;
        }
    }
    for (size_t at = 0; at < lines.size(); ++at) {
        const Line& line = lines[at];
        if (line.kind == Kind::Text) in_run = false;
        if (line.kind != Kind::Point) continue;
        if (!in_run) runs.emplace_back();
        in_run = true;
        runs.back().push_back(at);
        if (static_cast<Eigen::Index>(runs.back().size()) > MAX_POINTS) refuse_point_count(label);
    }
    std::vector<std::optional<Declared>> declared;
    for (auto& run : runs) {
        declared.push_back(declared_counts(lines, run));
        run = trimmed(lines, run, declared.back());
    }

    CoordinateFile out;
    Run outline;
    std::optional<Declared> counts;  // the surface sizes the outline's count line declares
    if (!runs.empty()) {
        size_t first = 0;
        for (size_t k = 1; k < runs.size(); ++k) {
            if (runs[k].size() > runs[first].size()) first = k;
        }
        size_t last = first;
        Box box = box_of(lines, runs[first], 0, runs[first].size());
        auto near = [&](size_t a, size_t b) { return gap(lines[a], lines[b]) <= JOIN_FRACTION * box.size(); };
        auto join = [&](const Run& run) {
            for (size_t i : run) box.add(lines[i]);
        };
        // A run that is all its count line declares is the whole outline.
        const auto& own = declared[first];
        const bool complete = own && runs[first].front() != own->line && runs[first].size() == own->upper + own->lower;
        for (bool grown = !complete; grown;) {
            grown = false;
            const size_t start = runs[first].front();
            const size_t end = runs[last].back();
            if (last + 1 < runs.size()) {
                const Run& next = runs[last + 1];
                if (near(next.front(), end) || near(next.front(), start)) {
                    join(next);
                    ++last;
                    grown = true;
                }
            }
            if (first > 0) {
                const Run& before = runs[first - 1];
                if (near(before.back(), start) || near(before.front(), start)) {
                    join(before);
                    --first;
                    grown = true;
                }
            }
        }
        for (size_t k = first; k <= last; ++k) outline.insert(outline.end(), runs[k].begin(), runs[k].end());
        const auto& head = declared[first];
        if (head && runs[first].front() != head->line && outline.size() == head->upper + head->lower) counts = head;
    }

    refuse_unreadable_rows(lines, outline, label);
    const size_t outline_start = outline.empty() ? lines.size() : outline.front();
    size_t next = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (next < outline.size() && outline[next] == i) {
            ++next;
            continue;
        }
        if (i < outline_start && lines[i].kind == Kind::Text && lines[i].name) out.name = lines[i].text;
        out.text_lines.push_back(std::move(lines[i].text));
    }
    out.points = outline.empty() ? Eigen::MatrixX2d(0, 2) : to_matrix(lines, outline);
    if (auto selig = counts ? selig_by_counts(out.points, *counts) : std::nullopt) {
        out.points = std::move(*selig);
    } else if (looks_like_lednicer(out.points)) {
        out.points = lednicer_to_selig(out.points);
    }
    check_plausible(out.points, label);
    return out;
}

bool reads_as_name(std::string_view line) {
    std::string text = strip(std::string(line));
    if (text.empty()) return false;
    const Line l = classify(std::move(text));
    return l.kind == Kind::Text && l.name;
}

std::string name_line(std::string_view name, std::string_view fallback) {
    std::string title = strip(std::string(name));
    if (title.empty()) title = std::string(fallback);
    return reads_as_name(title) ? title : "foil " + title;
}

}  // namespace halvane::airfoil_coordinates
