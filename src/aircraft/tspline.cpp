#include "aircraft/tspline.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale.h>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/text.h"

namespace halvane::tspline {

namespace {

// ------------------------------------------------------------ messages

const char* const NOT_TSS = "Autodesk #TSS0001 IGA/T-Spline ファイルではありません";
const char* const MISSING_BLOCKS = "必要なブロックがありません: ";
const char* const NOT_G0 = "このビューアは tspline-g0 のみ対応しています";
const char* const PIECE_ORDER = "2DPIECE の次数または制御点インデックスが不正です";
const char* const PIECE_INDEX = "2DPIECE の係数インデックスが不正です";
const char* const PIECE_SHORT = "2DPIECE の係数が不足しています";
const char* const SHAPE_COVERAGE = "SHAPE-- がすべての 2DPIECE を参照していません";
const char* const ZERO_WEIGHT = "Bézier パッチの有理重みがゼロです";
const char* const POINT_NON_FINITE = "Bézier パッチの点が有限ではありません";
const char* const NO_TS0200 = "TSM---- 内に #TS0200 がありません";
const char* const NOT_UTF8 = "TS0200 テキストを UTF-8 として読めません";
const char* const BAD_DEGREE = "degree レコードが不正です";
const char* const BAD_LINKS = "TS0200 half-edge レコードが不正です";
const char* const V_0G_COUNT = "v と 0g（制御点）レコードの数が一致しません";
const char* const OG_FOUR = "0g は x y z weight の4値でなければなりません";
const char* const V_RANGE = "v が存在しない half-edge を参照しています";
const char* const V_DUPLICATE = "制御頂点が重複しています";
const char* const PT_MISMATCH = "PT3DW-- と TS0200 の制御点が一致しません";
const char* const FACE_RANGE = "面が存在しない half-edge を参照しています";
const char* const FACE_OPEN = "閉じた T-mesh 面ループではありません";
const char* const FACE_NO_CONTROL = "面が制御点のない頂点を参照しています";
const char* const NO_EDGES = "描画可能な制御ネット接続がありません";
// Faults that a lenient reading would let through as other errors.
const char* const BAD_NUMBER = "TS0200 の数値が不正です";
const char* const INT_OVERFLOW = "TS0200 の整数が 64 ビットの範囲を超えています";
const char* const NON_FINITE = "0g の値が有限ではありません";
const char* const BAD_WEIGHT = "0g の重みが正ではありません";
const char* const POSITION_NON_FINITE = "0g の制御点の位置が有限ではありません";
const char* const V_NO_INDEX = "v レコードに half-edge 番号がありません";
const char* const F_NO_INDEX = "f レコードに half-edge 番号がありません";
const char* const NEXT_RANGE = "half-edge の next が存在しない half-edge を指しています";
// Bounds on the reader's cost.
const char* const FILE_TOO_LARGE = "IGA ファイルが大きすぎます（上限 256 MiB）";
const char* const ORDER_TOO_HIGH = "2DPIECE の次数が上限 32 を超えています";
const char* const TOO_MANY_COEFFICIENTS = "Bézier 抽出係数の総数が上限を超えています";
const char* const TOO_MANY_FACE_ENTRIES = "T-mesh 面の頂点数の総数が上限を超えています";
const char* const TOO_MANY_ELEMENTS = "Bézier 要素の数が上限を超えています";
const char* const BEZIER_NON_FINITE = "Bézier 抽出データに有限でない値があります";

[[noreturn]] void fail(const std::string& message) { throw IgaFormatError(message); }

constexpr std::string_view HEADER{"#TSS0001\n", 9};
constexpr std::string_view BLOCK{"BLOCK:\n", 7};
constexpr std::string_view TS0200{"#TS0200", 7};
constexpr std::uint32_t WHOLE_RUN = 0xFFFFFFFFu;

// ------------------------------------------------------ little-endian reads

template <class T>
T read_le(const char* p) {
    static_assert(std::endian::native == std::endian::little, "the reader assumes a little-endian host");
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

bool tag_byte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

std::string hex_offset(size_t offset) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, offset, 16);
    return "0x" + std::string(buffer, end);
}

template <class Entry, size_t Size, class Decode>
std::vector<Entry> unpack(std::string_view raw, std::string_view tag, Decode decode) {
    std::string_view payload = binary_block_of(raw, tag);
    if (payload.size() % Size != 0) fail(std::string(tag) + " ブロックの要素サイズが不正です");
    std::vector<Entry> out;
    out.reserve(payload.size() / Size);
    for (size_t at = 0; at < payload.size(); at += Size) out.push_back(decode(payload.data() + at));
    return out;
}

// ------------------------------------------------------------- numbers

enum class NumberFault { None, Bad, Overflow, NonFinite };

const char* fault_message(NumberFault fault) {
    switch (fault) {
        case NumberFault::Overflow: return INT_OVERFLOW;
        case NumberFault::NonFinite: return NON_FINITE;
        default: return BAD_NUMBER;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII decimal with an optional sign.
NumberFault parse_integer(std::string_view word, long long& value) {
    size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    if (i == word.size()) return NumberFault::Bad;
    for (size_t k = i; k < word.size(); ++k) {
        if (!is_digit(word[k])) return NumberFault::Bad;
    }
    const char* begin = word.data() + (word[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(begin, word.data() + word.size(), value);
    if (ec == std::errc::result_out_of_range) return NumberFault::Overflow;
    return (ec == std::errc() && ptr == word.data() + word.size()) ? NumberFault::None : NumberFault::Bad;
}

// Correctly rounded outside any locale, for the rare words that from_chars
// reports out of range (overflow to infinity, or underflow to zero).
double c_locale_strtod(const std::string& text) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, c_locale);
}

// ASCII decimal with an optional sign, point and exponent; finite.
NumberFault parse_real(std::string_view word, double& value) {
    size_t i = 0;
    const size_t n = word.size();
    if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && is_digit(word[i])) ++i, ++digits;
    if (i < n && word[i] == '.') {
        ++i;
        while (i < n && is_digit(word[i])) ++i, ++digits;
    }
    if (digits == 0) return NumberFault::Bad;
    if (i < n && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < n && is_digit(word[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return NumberFault::Bad;
    }
    if (i != n) return NumberFault::Bad;
    const char* begin = word.data() + (word[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(begin, word.data() + n, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        value = c_locale_strtod(std::string(begin, word.data() + n));
    } else if (ec != std::errc() || ptr != word.data() + n) {
        return NumberFault::Bad;
    }
    return std::isfinite(value) ? NumberFault::None : NumberFault::NonFinite;
}

// ------------------------------------------------------------- TS0200 rows

// How often a long parse asks its control: every this many rows or faces.
constexpr size_t ROWS_PER_CHECK = 4096;

// What a parse run under a read's control reports and asks between its
// pieces: the share done, and whether to stop. A stop ends the parse with
// Stopped, which load() turns into "nothing read".
struct Stopped {};

class Pacer {
public:
    explicit Pacer(const LoadControl* control = nullptr) : control_(control) {}

    // Reports `percent` (once per value) and ends the parse when told to stop.
    void at(int percent) const {
        if (!control_) return;
        if (percent > last_ && control_->progress) {
            last_ = percent;
            control_->progress(percent);
        }
        if (control_->cancelled && control_->cancelled()) throw Stopped{};
    }

    // `done` of `whole` through the span of percents [from, to].
    void at(int from, int to, size_t done, size_t whole) const {
        if (!control_) return;
        const double share = whole == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(whole);
        at(from + static_cast<int>(share * (to - from)));
    }

private:
    const LoadControl* control_;
    mutable int last_ = -1;
};

// Calls `row(words)` for every line of the text that has at least one word,
// and `between(offset)` after every ROWS_PER_CHECK rows with the offset
// reached. Lines end at the breaks of split_lines; words are separated by
// runs of white space (is_space). The text is valid UTF-8.
template <class Row, class Between>
void for_each_row(std::string_view text, Row&& row, Between&& between) {
    std::vector<std::string_view> words;
    size_t word_start = 0;
    bool in_word = false;
    size_t rows = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = utf8_next(text, i);
        if (is_space(c)) {
            if (in_word) words.push_back(text.substr(word_start, start - word_start));
            in_word = false;
            if (is_line_break(c) && !words.empty()) {
                row(words);
                words.clear();
                if (++rows % ROWS_PER_CHECK == 0) between(i);
            }
        } else if (!in_word) {
            in_word = true;
            word_start = start;
        }
    }
    if (in_word) words.push_back(text.substr(word_start));
    if (!words.empty()) row(words);
}

template <class Row>
void for_each_row(std::string_view text, Row&& row) {
    for_each_row(text, std::forward<Row>(row), [](size_t) {});
}

// A number fault remembered while reading rows and raised at its step.
struct Fault {
    const char* message = nullptr;
    void note(const char* m) {
        if (!message) message = m;
    }
    void raise() const {
        if (message) fail(message);
    }
};

// The TS0200 rows that load uses, read in one pass with their numbers
// converted; faults are kept to be raised in the order of the load's steps.
struct Ts0200 {
    size_t degree_rows = 0;
    bool degree_shape_ok = true;
    std::string degree_word;

    size_t link_rows = 0;
    bool link_shape_ok = true;
    Fault link_fault;
    std::vector<Link> links;

    std::vector<long long> representatives;
    Fault v_fault;

    struct Geometry {
        size_t count = 0;
        std::array<double, 4> values{};
    };
    std::vector<Geometry> geometry;
    Fault geometry_fault;

    struct FaceRow {
        long long first = 0;
        const char* fault = nullptr;
    };
    std::vector<FaceRow> face_rows;
    // Every face loop has three vertices at least: more rows than a third of
    // MAX_FACE_ENTRIES cannot pass, and are not kept (four bytes of text make
    // a row of sixteen).
    bool too_many_faces = false;

    // `between(offset)` is called now and then with the offset reached.
    template <class Between>
    Ts0200(std::string_view text, Between&& between) {
        for_each_row(text, [this](const std::vector<std::string_view>& words) { add(words); },
                     std::forward<Between>(between));
    }

    void add(const std::vector<std::string_view>& words) {
        const std::string_view prefix = words[0];
        if (prefix == "degree") {
            ++degree_rows;
            degree_shape_ok = degree_shape_ok && words.size() == 2;
            if (degree_rows == 1 && words.size() == 2) degree_word = std::string(words[1]);
        } else if (prefix == "l") {
            ++link_rows;
            if (words.size() != 8) {
                link_shape_ok = false;
                return;
            }
            long long v[7];
            for (int k = 0; k < 7; ++k) {
                NumberFault f = parse_integer(words[static_cast<size_t>(k) + 1], v[k]);
                if (f != NumberFault::None) {
                    link_fault.note(fault_message(f));
                    v[k] = 0;
                }
            }
            links.push_back(Link{v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        } else if (prefix == "v") {
            long long value = 0;
            if (words.size() < 2) {
                v_fault.note(V_NO_INDEX);
            } else if (NumberFault f = parse_integer(words[1], value); f != NumberFault::None) {
                v_fault.note(fault_message(f));
            }
            representatives.push_back(value);
        } else if (prefix == "0g") {
            Geometry g;
            g.count = words.size() - 1;
            for (size_t k = 1; k < words.size(); ++k) {
                double value = 0.0;
                NumberFault f = parse_real(words[k], value);
                if (f != NumberFault::None) geometry_fault.note(fault_message(f));
                if (k <= 4) g.values[k - 1] = value;
            }
            geometry.push_back(g);
        } else if (prefix == "f") {
            if (face_rows.size() >= MAX_FACE_ENTRIES / 3) {
                too_many_faces = true;
                return;
            }
            FaceRow face;
            if (words.size() < 2) {
                face.fault = F_NO_INDEX;
            } else if (NumberFault f = parse_integer(words[1], face.first); f != NumberFault::None) {
                face.fault = fault_message(f);
            }
            face_rows.push_back(face);
        }
    }
};

// Walks face loops, each loop once: a later face that names a half-edge of a
// loop already walked takes that loop from the named half-edge on.
class FaceWalker {
public:
    explicit FaceWalker(const std::vector<Link>& links)
        : links_(links), loop_of_(links.size(), -1), place_(links.size(), 0), mark_(links.size(), 0) {}

    std::vector<long long> cycle(long long first) {
        const auto n = static_cast<long long>(links_.size());
        if (first < 0 || first >= n) fail(FACE_RANGE);
        const auto f = static_cast<size_t>(first);
        if (loop_of_[f] >= 0) {
            const std::vector<long long>& loop = loops_[static_cast<size_t>(loop_of_[f])];
            std::vector<long long> out;
            out.reserve(loop.size());
            for (size_t k = 0; k < loop.size(); ++k) out.push_back(loop[(place_[f] + k) % loop.size()]);
            return out;
        }
        ++stamp_;
        std::vector<long long> cycle;
        long long current = first;
        while (true) {
            if (current < 0 || current >= n) fail(FACE_RANGE);
            const auto c = static_cast<size_t>(current);
            if (mark_[c] == stamp_) break;
            // A loop walked before does not hold `first`: this walk cannot close.
            if (loop_of_[c] >= 0) fail(FACE_OPEN);
            mark_[c] = stamp_;
            cycle.push_back(current);
            current = links_[c].next;
        }
        if (current != first || cycle.size() < 3) fail(FACE_OPEN);
        for (size_t k = 0; k < cycle.size(); ++k) {
            const auto h = static_cast<size_t>(cycle[k]);
            loop_of_[h] = static_cast<long long>(loops_.size());
            place_[h] = k;
        }
        loops_.push_back(cycle);
        return cycle;
    }

private:
    const std::vector<Link>& links_;
    std::vector<std::vector<long long>> loops_;
    std::vector<long long> loop_of_;
    std::vector<size_t> place_;
    std::vector<std::uint32_t> mark_;
    std::uint32_t stamp_ = 0;
};

// Whether every text control point occurs as 32 bytes somewhere in the raw
// "PT3DW--" content: first among the aligned elements through a hash, then,
// for the points not found there, in one scan over every byte offset.
bool all_points_stored(const std::vector<Ts0200::Geometry>& geometry, std::string_view raw) {
    constexpr size_t SIZE = 32;
    auto key = [](const Ts0200::Geometry& g) {
        std::string bytes(SIZE, '\0');
        std::memcpy(bytes.data(), g.values.data(), SIZE);
        return bytes;
    };
    std::unordered_set<std::string_view> aligned;
    for (size_t at = 16; at + SIZE <= raw.size(); at += SIZE) aligned.insert(raw.substr(at, SIZE));
    // The points still missing, by their first 8 bytes.
    std::unordered_map<std::uint64_t, std::vector<std::string>> missing;
    size_t missing_count = 0;
    for (const auto& g : geometry) {
        std::string bytes = key(g);
        if (aligned.count(bytes)) continue;
        auto& bucket = missing[read_le<std::uint64_t>(bytes.data())];
        if (std::find(bucket.begin(), bucket.end(), bytes) == bucket.end()) {
            bucket.push_back(std::move(bytes));
            ++missing_count;
        }
    }
    if (missing_count == 0) return true;
    // Each distinct prefix bucket holds few points; found ones are dropped.
    for (size_t at = 0; at + SIZE <= raw.size() && missing_count > 0; ++at) {
        auto it = missing.find(read_le<std::uint64_t>(raw.data() + at));
        if (it == missing.end()) continue;
        auto& bucket = it->second;
        const std::string_view window = raw.substr(at, SIZE);
        auto found = std::find(bucket.begin(), bucket.end(), window);
        if (found == bucket.end()) continue;
        bucket.erase(found);
        --missing_count;
        if (bucket.empty()) missing.erase(it);
    }
    return missing_count == 0;
}

}  // namespace

// ------------------------------------------------------------ records

std::vector<double> BezierElement::bernstein(int order, double t) {
    std::vector<double> out;
    if (order <= 0) return out;
    const int degree = order - 1;
    out.resize(static_cast<size_t>(order));
    double binomial = 1.0;
    for (int i = 0; i <= degree; ++i) {
        // A zeroth power is 1 also for a zero base.
        out[static_cast<size_t>(i)] = binomial * std::pow(t, i) * std::pow(1.0 - t, degree - i);
        binomial = binomial * (degree - i) / (i + 1);
    }
    return out;
}

std::array<double, 3> BezierElement::evaluate(double s, double t) const {
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
    for (const BezierPiece& piece : pieces) {
        const std::vector<double> bs = bernstein(piece.order_s, s);
        const std::vector<double> bt = bernstein(piece.order_t, t);
        double basis = 0.0;
        for (int j = 0; j < piece.order_t; ++j) {
            for (int i = 0; i < piece.order_s; ++i) {
                basis += piece.coefficients[static_cast<size_t>(i + j * piece.order_s)] * bs[static_cast<size_t>(i)] *
                         bt[static_cast<size_t>(j)];
            }
        }
        x += basis * piece.point[0];
        y += basis * piece.point[1];
        z += basis * piece.point[2];
        w += basis * piece.point[3];
    }
    if (!(std::abs(w) >= 1e-12)) fail(ZERO_WEIGHT);
    // Finite pieces can still blend, or divide, past the largest double.
    const std::array<double, 3> point{x / w, y / w, z / w};
    for (double v : point) {
        if (!std::isfinite(v)) fail(POINT_NON_FINITE);
    }
    return point;
}

std::vector<ControlPoint> TSSurface::points() const {
    std::vector<ControlPoint> out;
    out.reserve(control_points.size());
    for (const auto& [vertex, point] : control_points) out.push_back(point);
    return out;
}

std::pair<Point3, Point3> TSSurface::bounds() const {
    Point3 lo{0.0, 0.0, 0.0}, hi{0.0, 0.0, 0.0};
    bool first = true;
    for (const auto& [vertex, point] : control_points) {
        const Point3 p = point.position();
        for (int k = 0; k < 3; ++k) {
            lo[k] = first ? p[k] : std::min(lo[k], p[k]);
            hi[k] = first ? p[k] : std::max(hi[k], p[k]);
        }
        first = false;
    }
    return {lo, hi};
}

// ---------------------------------------------------------- container

std::map<std::string, std::string_view> container_blocks(std::string_view data) {
    if (data.size() > MAX_FILE_BYTES) fail(FILE_TOO_LARGE);
    if (data.substr(0, HEADER.size()) != HEADER) fail(NOT_TSS);
    std::vector<size_t> markers;
    for (size_t at = data.find(BLOCK); at != std::string_view::npos; at = data.find(BLOCK, at + BLOCK.size())) {
        markers.push_back(at);
    }
    std::map<std::string, std::string_view> blocks;
    for (size_t k = 0; k < markers.size(); ++k) {
        const size_t p = markers[k];
        const size_t tag_at = p + BLOCK.size();
        bool ok = tag_at + 8 <= data.size() && data[tag_at + 7] == '\n';
        for (size_t i = 0; ok && i < 7; ++i) ok = tag_byte(data[tag_at + i]);
        if (!ok) fail("BLOCK ヘッダが壊れています（byte " + hex_offset(p) + "）");
        const size_t begin = tag_at + 8;
        const size_t end = k + 1 < markers.size() ? markers[k + 1] : data.size();
        blocks.insert_or_assign(std::string(data.substr(tag_at, 7)), data.substr(begin, end - begin));
    }
    std::string missing;
    for (const char* tag : {"IGAFILE", "PT3DW--", "SRFTYPE", "TSM----"}) {
        if (blocks.count(tag)) continue;
        if (!missing.empty()) missing += ", ";
        missing += tag;
    }
    if (!missing.empty()) fail(MISSING_BLOCKS + missing);
    if (blocks.at("SRFTYPE").find("tspline-g0") == std::string_view::npos) fail(NOT_G0);
    return blocks;
}

std::string_view binary_block_of(std::string_view raw, std::string_view tag) {
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    if (raw.size() < 24) fail(std::string(tag) + " ブロックが短すぎます");
    const auto length = read_le<std::uint64_t>(raw.data() + 8);
    if (raw.size() - 24 != length || read_le<std::uint64_t>(raw.data() + 16 + length) != length) {
        fail(std::string(tag) + " ブロックの長さが壊れています");
    }
    return raw.substr(16, length);
}

std::vector<double> unpack_values(std::string_view raw) {
    return unpack<double, 8>(raw, "VECDICT", [](const char* p) { return read_le<double>(p); });
}

std::vector<std::array<double, 4>> unpack_points(std::string_view raw) {
    return unpack<std::array<double, 4>, 32>(raw, "PT3DW--", [](const char* p) {
        return std::array<double, 4>{read_le<double>(p), read_le<double>(p + 8), read_le<double>(p + 16),
                                     read_le<double>(p + 24)};
    });
}

std::vector<PieceEntry> unpack_pieces(std::string_view raw) {
    return unpack<PieceEntry, 16>(raw, "2DPIECE", [](const char* p) {
        return PieceEntry{read_le<std::uint32_t>(p), read_le<std::uint32_t>(p + 4), read_le<std::uint32_t>(p + 8),
                          read_le<std::uint32_t>(p + 12)};
    });
}

std::vector<ShapeEntry> unpack_shapes(std::string_view raw) {
    return unpack<ShapeEntry, 12>(raw, "SHAPE--", [](const char* p) {
        return ShapeEntry{read_le<std::uint32_t>(p), read_le<std::uint32_t>(p + 4), read_le<std::uint32_t>(p + 8)};
    });
}

std::vector<std::vector<std::string>> prefixed_rows(std::string_view text, std::string_view prefix) {
    std::vector<std::vector<std::string>> out;
    for_each_row(text, [&](const std::vector<std::string_view>& words) {
        if (words[0] == prefix) out.emplace_back(words.begin(), words.end());
    });
    return out;
}

std::vector<BezierElement> read_bezier_elements(const std::map<std::string, std::string_view>& blocks) {
    for (const char* tag : {"VECDICT", "PT3DW--", "2DPIECE", "SHAPE--"}) {
        if (!blocks.count(tag)) return {};
    }
    const std::vector<double> values = unpack_values(blocks.at("VECDICT"));
    const std::vector<std::array<double, 4>> points = unpack_points(blocks.at("PT3DW--"));
    const std::vector<PieceEntry> pieces = unpack_pieces(blocks.at("2DPIECE"));
    const std::vector<ShapeEntry> shapes = unpack_shapes(blocks.at("SHAPE--"));
    const std::uint64_t value_count = values.size();
    // The coefficients the pieces can ask for, before any is allocated.
    std::uint64_t demand = 0;
    for (const PieceEntry& entry : pieces) {
        demand += std::uint64_t{std::min(entry.packed_order & 0xFFFFu, MAX_PIECE_ORDER)} *
                  std::min(entry.packed_order >> 16, MAX_PIECE_ORDER);
    }
    if (demand > MAX_COEFFICIENTS) fail(TOO_MANY_COEFFICIENTS);
    if (shapes.size() > MAX_BEZIER_ELEMENTS) fail(TOO_MANY_ELEMENTS);

    std::vector<BezierElement> elements;
    std::uint64_t first = 0;
    for (size_t k = 0; k < shapes.size(); ++k) {
        const std::uint64_t end = shapes[k].end;
        if (end < first || end > pieces.size()) {
            fail("SHAPE-- の要素 " + std::to_string(k) + " の piece 範囲が不正です");
        }
        BezierElement element;
        element.pieces.reserve(end - first);
        for (std::uint64_t p = first; p < end; ++p) {
            const PieceEntry& entry = pieces[p];
            const std::uint32_t order_s = entry.packed_order & 0xFFFFu;
            const std::uint32_t order_t = entry.packed_order >> 16;
            if (order_s == 0 || order_t == 0 || entry.point_index >= points.size()) fail(PIECE_ORDER);
            if (order_s > MAX_PIECE_ORDER || order_t > MAX_PIECE_ORDER) fail(ORDER_TOO_HIGH);
            const std::uint64_t count = std::uint64_t{order_s} * order_t;
            BezierPiece piece;
            piece.order_s = static_cast<int>(order_s);
            piece.order_t = static_cast<int>(order_t);
            piece.point = points[entry.point_index];
            if (entry.t_index == WHOLE_RUN) {
                const std::uint64_t start = entry.s_index;
                const std::uint64_t available = start < value_count ? value_count - start : 0;
                if (available < count) fail(PIECE_SHORT);
                piece.coefficients.assign(values.begin() + static_cast<ptrdiff_t>(start),
                                          values.begin() + static_cast<ptrdiff_t>(start + count));
            } else {
                if (std::uint64_t{entry.s_index} + order_s > value_count ||
                    std::uint64_t{entry.t_index} + order_t > value_count) {
                    fail(PIECE_INDEX);
                }
                piece.coefficients.reserve(count);
                for (std::uint32_t j = 0; j < order_t; ++j) {
                    for (std::uint32_t i = 0; i < order_s; ++i) {
                        piece.coefficients.push_back(values[entry.s_index + i] * values[entry.t_index + j]);
                    }
                }
            }
            bool finite = std::all_of(piece.point.begin(), piece.point.end(), [](double v) { return std::isfinite(v); });
            for (double c : piece.coefficients) finite = finite && std::isfinite(c);
            if (!finite) fail(BEZIER_NON_FINITE);
            element.pieces.push_back(std::move(piece));
        }
        if (end == first) fail("SHAPE-- の要素 " + std::to_string(k) + " に制御点がありません");
        elements.push_back(std::move(element));
        first = end;
    }
    if (first != pieces.size()) fail(SHAPE_COVERAGE);
    return elements;
}

std::vector<long long> face_cycle(long long first, const std::vector<Link>& links) {
    return FaceWalker(links).cycle(first);
}

// --------------------------------------------------------------- load

namespace {

// The share of a read that goes to the file's bytes; the parse has the rest,
// most of it for the rows of the text.
constexpr int READ_PERCENT = 10;
constexpr int ROWS_PERCENT = 80;

TSSurface parse_paced(std::string_view bytes, const std::filesystem::path& source, const Pacer& pace) {
    const auto blocks = container_blocks(bytes);
    const std::string_view tsm = blocks.at("TSM----");
    const size_t start = tsm.find(TS0200);
    if (start == std::string_view::npos) fail(NO_TS0200);
    const std::string_view text = tsm.substr(start);
    if (!is_valid_utf8(text)) fail(NOT_UTF8);
    pace.at(READ_PERCENT);
    Ts0200 rows(text, [&](size_t offset) { pace.at(READ_PERCENT, ROWS_PERCENT, offset, text.size()); });
    pace.at(ROWS_PERCENT);

    if (rows.degree_rows != 1 || !rows.degree_shape_ok) fail(BAD_DEGREE);
    if (rows.link_rows == 0 || !rows.link_shape_ok) fail(BAD_LINKS);
    rows.link_fault.raise();
    rows.v_fault.raise();
    rows.geometry_fault.raise();
    if (rows.representatives.empty() || rows.representatives.size() != rows.geometry.size()) fail(V_0G_COUNT);
    for (const auto& g : rows.geometry) {
        if (g.count != 4) fail(OG_FOUR);
    }
    for (const auto& g : rows.geometry) {
        if (!(g.values[3] > 0.0)) fail(BAD_WEIGHT);
    }
    // The stored coordinates are weighted: a tiny weight can put the point
    // itself beyond every finite number.
    for (const auto& g : rows.geometry) {
        for (size_t k = 0; k < 3; ++k) {
            if (!std::isfinite(g.values[k] / g.values[3])) fail(POSITION_NON_FINITE);
        }
    }

    TSSurface surface;
    surface.source = source;
    surface.links = std::move(rows.links);
    const std::vector<Link>& links = surface.links;
    const auto link_count = static_cast<long long>(links.size());
    auto& controls = surface.control_points;
    for (size_t k = 0; k < rows.representatives.size(); ++k) {
        const long long representative = rows.representatives[k];
        if (representative < 0 || representative >= link_count) fail(V_RANGE);
        const long long vertex = links[static_cast<size_t>(representative)].vertex;
        if (controls.contains(vertex)) fail(V_DUPLICATE);
        const auto& g = rows.geometry[k].values;
        controls.insert_or_assign(vertex, ControlPoint{vertex, {g[0], g[1], g[2]}, g[3]});
    }

    pace.at(ROWS_PERCENT + 3);
    if (!all_points_stored(rows.geometry, blocks.at("PT3DW--"))) fail(PT_MISMATCH);
    pace.at(ROWS_PERCENT + 6);

    if (rows.too_many_faces) fail(TOO_MANY_FACE_ENTRIES);
    FaceWalker walker(links);
    std::uint64_t face_entries = 0;
    for (size_t k = 0; k < rows.face_rows.size(); ++k) {
        if (k % ROWS_PER_CHECK == 0) pace.at(ROWS_PERCENT + 6, ROWS_PERCENT + 14, k, rows.face_rows.size());
        const auto& row = rows.face_rows[k];
        if (row.fault) fail(row.fault);
        const std::vector<long long> loop = walker.cycle(row.first);
        face_entries += loop.size();
        if (face_entries > MAX_FACE_ENTRIES) fail(TOO_MANY_FACE_ENTRIES);
        std::vector<long long> face;
        face.reserve(loop.size());
        for (long long h : loop) {
            const long long vertex = links[static_cast<size_t>(h)].vertex;
            if (!controls.contains(vertex)) fail(FACE_NO_CONTROL);
            face.push_back(vertex);
        }
        surface.faces.push_back(std::move(face));
    }

    auto& edges = surface.edges;
    for (const Link& link : links) {
        const long long a = link.vertex;
        if (!controls.contains(a)) continue;
        if (link.next < 0 || link.next >= link_count) fail(NEXT_RANGE);
        const long long b = links[static_cast<size_t>(link.next)].vertex;
        if (controls.contains(b) && a != b) edges.emplace_back(std::min(a, b), std::max(a, b));
    }
    if (edges.empty()) fail(NO_EDGES);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    pace.at(ROWS_PERCENT + 16);

    surface.bezier_elements = read_bezier_elements(blocks);
    surface.has_bezier_extraction = blocks.count("EXTRACT") || blocks.count("EXTRAC-") || blocks.count("BEZIER-") ||
                                    !surface.bezier_elements.empty();
    if (NumberFault f = parse_integer(rows.degree_word, surface.degree); f != NumberFault::None) {
        fail(fault_message(f));
    }
    return surface;
}

}  // namespace

TSSurface parse_iga(std::string_view bytes, const std::filesystem::path& source) {
    return parse_paced(bytes, source, Pacer{});
}

TSSurface load(const std::filesystem::path& path) { return *load(path, LoadControl{}); }

std::optional<TSSurface> load(const std::filesystem::path& path, const LoadControl& control) {
    const auto stopped = [&control] { return control.cancelled && control.cancelled(); };
    const auto report = [&control](int percent) {
        if (control.progress) control.progress(percent);
    };
    // Reading takes about a tenth of the time of a large file; the parse,
    // which asks the control as it goes, takes the rest.
    constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw FileNotFound("ファイルが見つかりません: " + path.string());
    if (std::filesystem::is_directory(path, ec)) {
        throw Error("ファイルを読み込めません (フォルダです): " + path.string());
    }
    // A pipe or a device so named would block the open past any stop, or
    // never end: only a plain file is read.
    if (!std::filesystem::is_regular_file(path, ec)) throw Error("ファイルを読み込めません: " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("ファイルを読み込めません: " + path.string());
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > MAX_FILE_BYTES) fail(FILE_TOO_LARGE);
    std::string bytes;
    // Reads at most one byte past the cap, so that a growing file is still refused.
    const auto wanted = static_cast<size_t>(std::min<std::uint64_t>(ec ? MAX_FILE_BYTES + 1 : size + 1, MAX_FILE_BYTES + 1));
    bytes.resize(wanted);
    size_t have = 0;
    report(0);
    while (have < wanted) {
        if (stopped()) return std::nullopt;
        const size_t piece = std::min(PIECE_BYTES, wanted - have);
        in.read(bytes.data() + have, static_cast<std::streamsize>(piece));
        if (in.bad()) throw Error("ファイルを読み込めません: " + path.string());
        have += static_cast<size_t>(in.gcount());
        report(static_cast<int>(static_cast<double>(have) / static_cast<double>(wanted) * READ_PERCENT));
        if (static_cast<size_t>(in.gcount()) < piece) break;  // the end of the file
    }
    bytes.resize(have);
    if (stopped()) return std::nullopt;
    std::optional<TSSurface> surface;
    try {
        surface = parse_paced(bytes, path, Pacer{&control});
    } catch (const Stopped&) {
        return std::nullopt;
    }
    if (stopped()) return std::nullopt;
    report(100);
    return surface;
}

}  // namespace halvane::tspline
