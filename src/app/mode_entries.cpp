#include "app/mode_entries.h"

namespace halvane {

ModeEntries mode_entries(AppMode mode) {
    const bool aircraft = is_aircraft_mode(mode);
    const bool propeller = mode == AppMode::Propeller;
    const bool flight = mode_in(mode, SIM_MODES);
    ModeEntries entries;
    entries.edit_menu = propeller;
    entries.model_menu = aircraft || propeller;
    entries.aircraft_actions = aircraft;
    entries.propeller_actions = propeller;
    entries.sim_menu = flight;
    entries.spin = has_propeller_model(mode);
    entries.panel_display = aircraft;
    entries.sim_toolbar = flight;
    entries.display_toolbar = !mode_in(mode, ANALYSIS_MODES);
    entries.aircraft_dock_entries = aircraft;
    entries.propeller_dock_entries = propeller;
    entries.flight_record_dock_entry = flight;
    entries.design_menu = has_propeller_model(mode) || aircraft;
    entries.propeller_design = has_propeller_model(mode);
    entries.wing_entries = aircraft;
    entries.airfoil_menu = mode_in(mode, MODEL_MODES);
    return entries;
}

}  // namespace halvane
