// What the specification dialogs of the modelling views hand back: field
// name -> value, in the dialog's order.
#pragma once

#include <string>

#include "common/ordered_map.h"

namespace halvane {

using DialogValues = OrderedMap<std::string, double>;

// The entries of `now` whose value differs from the same entry of `initial`
// (which holds every name of `now`): what a dialog writes back on OK.
DialogValues changed_entries(const DialogValues& now, const DialogValues& initial);

}  // namespace halvane
