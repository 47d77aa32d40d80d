// The windows, views, docks and pages this build has. Each subsystem that
// builds one registers it here with one line; until then the main window
// shows its menu entries disabled as not available yet.
#include "app/ui/window_registry.h"

#include "aircraft/panel_csv.h"
#include "aircraft/stl_export.h"
#include "aircraft/ui/aircraft_view.h"
#include "airfoil/ui/parallel_batch.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "app/worker_pool.h"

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

    // The theory batches of the airfoil analysis page run in worker processes
    // of this executable. (The page itself, make_airfoil_page_handle, is
    // placed by the mode layer: registry.airfoil_page.)
    airfoil_view::set_pool_factory([](int processes, const std::vector<std::string>& paths) {
        return std::make_unique<worker::WorkerPool>(processes, airfoil_batch_worker::INIT_JOB, Json(paths));
    });

    // Still to come: registry.flight_view,
    // aircraft_dock / propeller_dock / flight_record_dock, and the windows of
    // the menus (registry.windows.insert_or_assign(window_keys::..., ...)).
}

}  // namespace halvane
