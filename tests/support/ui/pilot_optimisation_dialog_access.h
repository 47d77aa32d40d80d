// The tests' way to the pilot optimisation window's commands whose buttons
// may be disabled at that moment, and to its time estimate.
#pragma once

#include "optimisation/ui/pilot_optimisation_dialog.h"

namespace halvane::pilot_ga {

struct PilotOptimisationDialogTestAccess {
    static void start(PilotOptimisationDialog& d) { d._start(); }
    static void save_to_db(PilotOptimisationDialog& d) { d._save_to_db(); }
    // The time estimate shown until the run's own clock gives one.
    static QString estimate_note(const PilotOptimisationDialog& d) { return d._estimate_note; }
};

}  // namespace halvane::pilot_ga
