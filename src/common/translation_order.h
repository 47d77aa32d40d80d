// The order in which the translation passes try their keys.
#pragma once

#include <span>
#include <vector>

#include "common/language.h"

namespace halvane {

// The entries with the longest key first, counted in code points; entries
// whose keys are equally long keep their order in the table.
std::vector<TranslationEntry> longest_key_first(std::span<const TranslationEntry> table);

}  // namespace halvane
