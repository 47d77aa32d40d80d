#include "common/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/json_scan.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane {

namespace {

void write_string(std::string& out, std::string_view s, bool ensure_ascii) {
    static const char* hex = "0123456789abcdef";
    auto escape_unit = [&](unsigned unit) {
        out += "\\u";
        out += hex[(unit >> 12) & 0xF];
        out += hex[(unit >> 8) & 0xF];
        out += hex[(unit >> 4) & 0xF];
        out += hex[unit & 0xF];
    };
    out += '"';
    // The UTF-8 style writes text byte for byte: a caller that must refuse
    // text that is not UTF-8 (the archive) checks what it gets. The ASCII
    // style decodes each sequence; a byte that begins no valid sequence is
    // one U+FFFD and does not swallow the characters after it.
    auto plain = [ensure_ascii](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && (!ensure_ascii || c < 0x7F); };
    for (size_t i = 0; i < s.size();) {
        // Bytes that need no escape go out in runs.
        size_t run = i;
        while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
        out.append(s, i, run - i);
        i = run;
        if (i == s.size()) break;
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            default: break;
        }
        if (c < 0x80) {
            // A control character, or DEL in the ASCII style.
            escape_unit(c);
            ++i;
            continue;
        }
        char32_t cp = utf8_next(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            escape_unit(0xD800 + (cp >> 10));
            escape_unit(0xDC00 + (cp & 0x3FF));
        } else {
            escape_unit(cp);
        }
    }
    out += '"';
}

void write_value(std::string& out, const Json& v, const JsonStyle& style, int level) {
    auto newline = [&](int lvl) {
        out += '\n';
        out.append(static_cast<size_t>(style.indent * lvl), ' ');
    };
    const char* item_sep = style.indent < 0 ? style.item_separator : ",";
    switch (v.type()) {
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(v.get<long long>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<unsigned long long>()); return;
        case Json::value_t::number_float: {
            out += json_number_text(v.get<double>());
            return;
        }
        case Json::value_t::string: write_string(out, v.get_ref<const std::string&>(), style.ensure_ascii); return;
        case Json::value_t::array: {
            if (v.empty()) { out += "[]"; return; }
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += item_sep;
                first = false;
                if (style.indent >= 0) newline(level + 1);
                write_value(out, item, style, level + 1);
            }
            if (style.indent >= 0) newline(level);
            out += ']';
            return;
        }
        case Json::value_t::object: {
            if (v.empty()) { out += "{}"; return; }
            out += '{';
            std::vector<Json::const_iterator> members;
            members.reserve(v.size());
            for (auto it = v.begin(); it != v.end(); ++it) members.push_back(it);
            if (style.sort_keys) {
                std::stable_sort(members.begin(), members.end(),
                                 [](const auto& a, const auto& b) { return a.key() < b.key(); });
            }
            bool first = true;
            for (const auto& it : members) {
                if (!first) out += item_sep;
                first = false;
                if (style.indent >= 0) newline(level + 1);
                write_string(out, it.key(), style.ensure_ascii);
                out += style.indent < 0 ? style.key_separator : ": ";
                write_value(out, it.value(), style, level + 1);
            }
            if (style.indent >= 0) newline(level);
            out += '}';
            return;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            out += "null";
            return;
    }
}

// Marks for the three non-standard number tokens while the text goes through
// the standard parser: a string framed by control characters, which no stored
// text of ours contains. Each is written escaped and compared decoded.
struct Mark { const char* escaped; const char* decoded; };
const Mark kNanMark{"\\u0001halvane:NaN\\u0001", "\x01halvane:NaN\x01"};
const Mark kInfMark{"\\u0001halvane:Infinity\\u0001", "\x01halvane:Infinity\x01"};
const Mark kNegInfMark{"\\u0001halvane:-Infinity\\u0001", "\x01halvane:-Infinity\x01"};

// Replaces NaN, Infinity and -Infinity outside strings by quoted marks into
// `out`; false (and `out` untouched) when the text has none, so that the
// text is parsed as it is.
bool mark_special_numbers(std::string_view text, std::string& out) {
    const size_t n = text.size();
    size_t copied = 0;  // text before this has gone to `out`
    bool found = false;
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '"') {
            i = json_string_end(text, i + 1) + 1;
            continue;
        }
        const Mark* mark = nullptr;
        size_t length = 0;
        if (c == 'N' && text.substr(i, 3) == "NaN") mark = &kNanMark, length = 3;
        else if (c == '-' && text.substr(i, 9) == "-Infinity") mark = &kNegInfMark, length = 9;
        else if (c == 'I' && text.substr(i, 8) == "Infinity") mark = &kInfMark, length = 8;
        if (mark == nullptr) {
            ++i;
            continue;
        }
        if (!found) out.reserve(n + 64);
        found = true;
        out.append(text.substr(copied, i - copied));
        out += '"';
        out += mark->escaped;
        out += '"';
        i += length;
        copied = i;
    }
    if (found) out.append(text.substr(copied));
    return found;
}

// By an explicit stack: the parser reads any depth without recursing, and a
// walk that recursed once per level would overflow on a deeply nested text.
void restore_special_numbers(Json& root) {
    std::vector<Json*> pending{&root};
    while (!pending.empty()) {
        Json& v = *pending.back();
        pending.pop_back();
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (s == kNanMark.decoded) v = std::numeric_limits<double>::quiet_NaN();
            else if (s == kInfMark.decoded) v = std::numeric_limits<double>::infinity();
            else if (s == kNegInfMark.decoded) v = -std::numeric_limits<double>::infinity();
        } else if (v.is_array() || v.is_object()) {
            for (auto& item : v) pending.push_back(&item);
        }
    }
}

}  // namespace

size_t json_string_end(std::string_view text, size_t from) {
    // Long strings (stored tables) pass by memchr. The next quote is looked
    // for again only once an escape has passed it, so a text of many escapes
    // (a stored file's line ends) is read once, not once per escape.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* quote = nullptr;
    for (const char* p = begin + std::min(from, text.size()); p < end;) {
        if (quote == nullptr || quote < p) {
            quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
            if (quote == nullptr) break;
        }
        const auto* escape = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(quote - p)));
        if (escape == nullptr) return static_cast<size_t>(quote - begin);
        p = escape + 2;  // the escaped character, a quote perhaps, is passed over
    }
    return text.size();
}

bool json_nests_within(std::string_view text, int cap) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') i = json_string_end(text, i + 1);
        else if ((c == '[' || c == '{') && ++depth > cap) return false;
        else if (c == ']' || c == '}') --depth;
    }
    return true;
}

std::string dump_json(const Json& value, const JsonStyle& style) {
    std::string out;
    write_value(out, value, style, 0);
    return out;
}

void append_json_string(std::string& out, std::string_view text) { write_string(out, text, false); }

std::string json_number_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return format_repr(v);
}

Json parse_json(std::string_view text) {
    std::string marked;
    const bool found = mark_special_numbers(text, marked);
    Json value;
    try {
        value = found ? Json::parse(marked) : Json::parse(text);
    } catch (const Json::out_of_range& e) {
        // A number beyond the range of a double ("1E400") is malformed text
        // here too, whatever the parser calls it.
        throw Json::parse_error::create(e.id, 0, e.what(), nullptr);
    }
    if (found) restore_special_numbers(value);
    return value;
}

Json try_parse_json(std::string_view text) {
    std::string marked;
    const bool found = mark_special_numbers(text, marked);
    Json value = found ? Json::parse(marked, nullptr, false) : Json::parse(text, nullptr, false);
    if (found && !value.is_discarded()) restore_special_numbers(value);
    return value;
}

std::optional<double> json_item_double(const Json& item) {
    if (item.is_number()) return item.get<double>();
    if (item.is_string()) return parse_double(item.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<int> json_item_id(const Json& item) {
    if (item.is_null()) return 0;
    if (item.is_boolean()) return item.get<bool>() ? 1 : 0;
    if (item.is_string() || item.is_array() || item.is_object()) {
        if (item.empty() || (item.is_string() && item.get_ref<const std::string&>().empty())) return 0;
    }
    long long value = 0;
    if (item.is_number_integer() || item.is_number_unsigned()) {
        if (item.is_number_unsigned() && item.get<unsigned long long>() > static_cast<unsigned long long>(
                                              std::numeric_limits<long long>::max()))
            return std::nullopt;
        value = item.get<long long>();
    } else if (item.is_number_float()) {
        double d = item.get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        value = trunc_to_int(d);
    } else if (item.is_string()) {
        auto parsed = parse_int(item.get_ref<const std::string&>());
        if (!parsed) return std::nullopt;
        value = *parsed;
    } else {
        return std::nullopt;
    }
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

bool json_truthy(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get<std::string>().empty();
    return !v.empty();
}

}  // namespace halvane
