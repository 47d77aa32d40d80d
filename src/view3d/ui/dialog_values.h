// What the specification dialogs of the modelling views hand back: field
// name -> value, in the dialog's order.
#pragma once

#include <string>

#include "common/ordered_map.h"

class QWidget;

namespace halvane {

class Prompts;

using DialogValues = OrderedMap<std::string, double>;

// The entries of `now` whose value differs from the same entry of `initial`
// (which holds every name of `now`): what a dialog writes back on OK.
DialogValues changed_entries(const DialogValues& now, const DialogValues& initial);

// Whether a specification dialog may close without handing its values back
// (Cancel, Escape, the window's close button): at once when the user changed
// nothing, else only when the user agrees to drop the changes.
bool may_drop_changes(QWidget* dialog, Prompts& prompts, const DialogValues& changed);

}  // namespace halvane
