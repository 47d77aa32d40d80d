// Scanning JSON text without parsing it: the pre-checks that run over a
// text before the parser does (common/json_text.cpp holds the code).
#pragma once

#include <cstddef>
#include <string_view>

namespace halvane {

// Where the JSON string whose characters start at `from` (just past its
// opening quote) ends: the offset of its closing quote, escapes passed over;
// text.size() when it has none.
size_t json_string_end(std::string_view text, size_t from);

// Whether the arrays and objects of a JSON text nest at most `cap` deep.
// Copying, comparing and writing a parsed value recurse once per level, so a
// text from outside is measured before it is parsed.
bool json_nests_within(std::string_view text, int cap);

}  // namespace halvane
