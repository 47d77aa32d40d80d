// Which menus, entries and toolbars of the main window each mode enables or
// shows: the one table the mode switch applies.
#pragma once

#include "app/halvane_main.h"

namespace halvane {

struct ModeEntries {
    bool edit_menu = false;              // the propeller edit menu
    bool model_menu = false;             // the aircraft menu
    bool aircraft_actions = false;       // its airframe entries (edit, drawings, take-over, default)
    bool propeller_actions = false;      // its propeller drawing entries
    bool sim_menu = false;
    bool spin = false;
    bool panel_display = false;          // the panel-display toolbar entry is shown
    bool sim_toolbar = false;            // shown
    bool display_toolbar = false;        // the lower display toolbar is shown
    bool aircraft_dock_entries = false;  // the aircraft dock's panel and save entries
    bool propeller_dock_entries = false;
    bool flight_record_dock_entry = false;
    bool design_menu = false;
    bool propeller_design = false;       // the propeller design and analysis entries
    bool wing_entries = false;           // wing analysis, detailed methods, fairing, structure, coupled analyses
    bool airfoil_menu = false;

    bool operator==(const ModeEntries&) const = default;
};

ModeEntries mode_entries(AppMode mode);

}  // namespace halvane
