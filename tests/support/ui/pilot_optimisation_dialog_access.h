// The tests' way to the pilot optimisation window's commands whose buttons
// may be disabled at that moment.
#pragma once

#include "optimisation/ui/pilot_optimisation_dialog.h"

namespace halvane::pilot_ga {

struct PilotOptimisationDialogTestAccess {
    static void start(PilotOptimisationDialog& d) { d._start(); }
    static void save_to_db(PilotOptimisationDialog& d) { d._save_to_db(); }
};

}  // namespace halvane::pilot_ga
