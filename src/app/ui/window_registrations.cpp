// The windows, views, docks and pages this build has. Each subsystem that
// builds one registers it here with one line; until then the main window
// shows its menu entries disabled as not available yet.
#include "app/ui/window_registry.h"

#include "aircraft/panel_csv.h"
#include "aircraft/stl_export.h"
#include "aircraft/ui/aircraft_view.h"
#include "propeller/ui/design_dialogs.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "propeller/ui/rotor_lmt_dialog.h"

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
    register_propeller_design_dialogs();  // larrabee_dialog, quorvel_dialog
    registry.windows.insert_or_assign(window_keys::MORIYA_PROPELLER, [](const WindowRequest& r) -> QWidget* {
        if (auto* view = dynamic_cast<PropellerGLWidget*>(r.view))
            MoriyaPropellerDialog(view_design_target(view), view->window()).exec();
        return nullptr;
    });
    registry.windows.insert_or_assign(window_keys::ROTOR_LMT, [](const WindowRequest& r) -> QWidget* {
        if (auto* view = dynamic_cast<PropellerGLWidget*>(r.view))
            RotorLMTDialog(view_design_target(view), view->window()).exec();
        return nullptr;
    });

    // Aircraft modelling views and their commands.
    registry.aircraft_view = [](aircraft::AircraftKind kind, QWidget* parent) -> PropellerGLWidget* {
        return PropellerGLWidget::create<AircraftGLWidget>(kind, parent);
    };
    auto on_aircraft_view = [](void (AircraftGLWidget::*command)()) {
        return [command](PropellerGLWidget& view) {
            if (auto* aircraft = dynamic_cast<AircraftGLWidget*>(&view)) (aircraft->*command)();
        };
    };
    AircraftViewOperations& operations = registry.aircraft_view_operations;
    operations.edit_airframe = on_aircraft_view(&AircraftGLWidget::edit_airframe);
    operations.edit_propeller_spec = on_aircraft_view(&AircraftGLWidget::edit_propeller_spec);
    operations.set_propeller_spec = [](PropellerGLWidget& view, const geometry::PropellerSpec& propeller) {
        if (auto* aircraft = dynamic_cast<AircraftGLWidget*>(&view)) aircraft->set_propeller_spec(propeller);
    };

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
