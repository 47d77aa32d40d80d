// JSON text as the stores keep it: items separated by ", " and keys by ": ",
// object keys in insertion order (or sorted, where a text must not depend on
// the order of the fields), doubles in their shortest round-trip form with a
// decimal point (15.0), integers as integers. NaN and infinities are written
// as NaN, Infinity and -Infinity and read back.
//
// The flavours in use: the default style (ASCII with \u escapes, ", " and
// ": "); UTF-8 text (ensure_ascii false) for snapshots; sorted UTF-8 text for
// parameter profiles (sorted()); and the compact sorted text by which two
// values are compared (canonical()).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace halvane {

using Json = nlohmann::ordered_json;

struct JsonStyle {
    // Non-ASCII characters as \uXXXX escapes (true) or as UTF-8 (false).
    bool ensure_ascii = true;
    // Negative: one line. Otherwise each item on its own line, indented by
    // this many blanks per level, items separated by "," at line ends.
    int indent = -1;
    // One-line separators between items and after keys; compact payloads use
    // "," and ":".
    const char* item_separator = ", ";
    const char* key_separator = ": ";
    // Object keys in the order of their UTF-8 bytes (that is, of their code
    // points) at every level, instead of insertion order.
    bool sort_keys = false;

    // No white space anywhere, non-ASCII as UTF-8.
    static JsonStyle compact() { return {.ensure_ascii = false, .indent = -1, .item_separator = ",", .key_separator = ":"}; }
    // UTF-8 on one line with ", " and ": ", keys sorted.
    static JsonStyle sorted() { return {.ensure_ascii = false, .sort_keys = true}; }
    // compact() with sorted keys: equal texts exactly when the values hold
    // the same keys with the same values (3 and 3.0 differ).
    static JsonStyle canonical() {
        return {.ensure_ascii = false, .indent = -1, .item_separator = ",", .key_separator = ":", .sort_keys = true};
    }
};

std::string dump_json(const Json& value, const JsonStyle& style = {});

// Appends `text` as a JSON string, non-ASCII as UTF-8, as dump_json with
// JsonStyle::compact() writes it.
void append_json_string(std::string& out, std::string_view text);

// A double as dump_json writes it: NaN, Infinity, -Infinity, or the shortest
// round-trip form with a decimal point.
std::string json_number_text(double v);

// Parses a whole JSON text, NaN / Infinity / -Infinity tokens included.
// Throws nlohmann::json::parse_error on malformed text, a number beyond the
// range of a double ("1E400") included.
Json parse_json(std::string_view text);

// As parse_json, but gives a discarded value (is_discarded()) instead of
// throwing.
Json try_parse_json(std::string_view text);

// An item of a stored table as a number: a JSON number, or text that spells
// one (parse_double). Nothing for anything else.
std::optional<double> json_item_double(const Json& item);

// An item of a stored table as an identifier (an airfoil id, for instance):
// null, false, zero, empty text and empty lists name nothing (0); true is 1;
// a number is truncated toward zero; text must spell an integer. Nothing when
// the item cannot be an identifier or does not fit an int.
std::optional<int> json_item_id(const Json& item);

// The truth value of a setting as a dynamic language reads it: false, null,
// 0, "" and empty lists and objects are false; everything else is true.
bool json_truthy(const Json& value);

}  // namespace halvane
