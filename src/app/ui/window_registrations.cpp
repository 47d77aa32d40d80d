// The windows, views, docks and pages this build has. Each subsystem that
// builds one registers it here with one line; until then the main window
// shows its menu entries disabled as not available yet.
#include "app/ui/window_registry.h"

#include "aircraft/panel_csv.h"
#include "aircraft/stl_export.h"
#include "aircraft/ui/aircraft_view.h"
#include "app/ui/halvane_main_window.h"

namespace halvane {

MainWindowRegistry& main_window_registry() {
    static MainWindowRegistry registry;
    return registry;
}

void register_application_windows() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    MainWindowRegistry& registry = main_window_registry();

    // Aircraft modelling views and their commands.
    registry.aircraft_view = [](aircraft::AircraftKind kind, QWidget* parent) -> PropellerGLWidget* {
        return PropellerGLWidget::create<AircraftGLWidget>(kind, parent);
    };
    auto on_aircraft_view = [](void (*command)(AircraftGLWidget&, HalvaneMainWindow&)) {
        return [command](PropellerGLWidget* view, HalvaneMainWindow& window) {
            if (auto* aircraft = dynamic_cast<AircraftGLWidget*>(view)) command(*aircraft, window);
        };
    };
    registry.aircraft_view_operations["edit_airframe"] =
        on_aircraft_view([](AircraftGLWidget& view, HalvaneMainWindow&) { view.edit_airframe(); });
    registry.aircraft_view_operations["edit_propeller_spec"] =
        on_aircraft_view([](AircraftGLWidget& view, HalvaneMainWindow&) { view.edit_propeller_spec(); });
    registry.aircraft_view_operations["set_propeller_spec"] =
        on_aircraft_view([](AircraftGLWidget& view, HalvaneMainWindow& window) {
            if (window.glwidget) view.set_propeller_spec(window.glwidget->spec);
        });

    // Exports of the airframe surface.
    registry.write_stl = [](const std::string& path, const PartMeshMap& parts) {
        return aircraft::export_stl(path, parts);
    };
    registry.write_panel_csv = [](const std::string& path, const PartMeshMap& parts) {
        return aircraft::export_panel_csv(path, parts);
    };

    // Still to come: registry.flight_view, airfoil_available / airfoil_page,
    // aircraft_dock / propeller_dock / flight_record_dock, and the windows of
    // the menus (registry.windows.insert_or_assign(window_keys::..., ...)).
}

}  // namespace halvane
