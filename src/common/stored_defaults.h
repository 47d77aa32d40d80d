// The texts that the program itself stores where the user's names and notes
// go: the names and notes of the designs and record sets it seeds into new
// stores, the default labels of new airframes and the stand-in names of what
// has none. They are the program's wording and follow the language; any other
// text shown as the user's stays as typed, also one that happens to equal a
// fixed text of the windows (an airfoil or polar set named 主翼).
#pragma once

#include <span>
#include <string_view>

namespace halvane {

std::span<const std::string_view> stored_default_texts();

// Whether the whole text is one of stored_default_texts.
bool is_stored_default_text(std::string_view text);

}  // namespace halvane
