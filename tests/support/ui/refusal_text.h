// What the tests of the number boxes' refusal look for in a shown text (a
// prompt "title|text" of ScriptedPrompts, or a status line): the words that
// a box could not read what was typed in it, the typed text marked as the
// user's.
#pragma once

#include <QString>

#include "common/ui/language_manager.h"

namespace halvane::testing {

// Whether a prompt "title|text" of ScriptedPrompts is the refusal of a
// number a box could not read (its title).
inline bool is_unreadable_refusal(const QString& shown) {
    return shown.startsWith(QStringLiteral("入力した数値を読めません|"));
}

inline bool tells_unreadable(const QString& shown, const QString& typed) {
    return LanguageManager::compose(shown).contains(QStringLiteral("「") + typed + QStringLiteral("」は数値として読めません"));
}

}  // namespace halvane::testing
