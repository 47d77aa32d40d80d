// The tests' way to what the language manager keeps between changes of
// language.
#pragma once

#include <cstddef>

#include "common/ui/language_manager.h"

namespace halvane {

struct LanguageManagerTestAccess {
    static std::size_t kept_followers() { return LanguageManager::_kept_followers(); }
};

}  // namespace halvane
