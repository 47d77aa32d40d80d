// The windows, views, docks and pages this build has. Each subsystem that
// builds one registers it here with one line; until then the main window
// shows its menu entries disabled as not available yet.
#include "app/ui/window_registry.h"

namespace halvane {

MainWindowRegistry& main_window_registry() {
    static MainWindowRegistry registry;
    return registry;
}

void register_application_windows() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    [[maybe_unused]] MainWindowRegistry& registry = main_window_registry();
    // registry.aircraft_view = ...;        (aircraft modelling view)
    // registry.flight_view = ...;          (flight simulator view)
    // registry.airfoil_available / airfoil_page = ...;
    // registry.aircraft_dock / propeller_dock / flight_record_dock = ...;
    // registry.windows.insert_or_assign(window_keys::..., ...);
    // registry.write_stl / write_panel_csv = ...;
}

}  // namespace halvane
