// The windows, views, docks and pages this build has. Each subsystem that
// builds one registers it here with one line; until then the main window
// shows its menu entries disabled as not available yet.
#include "app/ui/window_registry.h"

#include <utility>

#include "aircraft/aircraft_db.h"
#include "aircraft/panel_csv.h"
#include "aircraft/stl_export.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_tree.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/fuselage_editor.h"
#include "aircraft/ui/planform_editor.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "aircraft/ui/tspline_launcher.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/ui/airfoil_picker.h"
#include "airfoil/ui/airfoil_view.h"
#include "airfoil/ui/inverse_design_view.h"
#include "airfoil/ui/parallel_batch.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "app/ui/aerodynamic_dock_page.h"
#include "app/ui/airfoil_page_handle.h"
#include "app/ui/flight_view_handle.h"
#include "app/ui/halvane_main_window.h"
#include "app/worker_pool.h"
#include "common/ui/prompts.h"
#include "flight/flight_model.h"
#include "flight/glider_spec.h"
#include "flight/simulation_db.h"
#include "flight/zephrim3dof.h"
#include "flight/zephrim6dof.h"
#include "flight/ziri6dof.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/simulation_db_view.h"
#include "optimisation/ui/jones_view.h"
#include "optimisation/ui/autocalc_window.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "optimisation/ui/optimization_view.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "panel/ui/panel_methods_panel.h"
#include "panel/ui/tr797_view.h"
#include "propeller/ui/propeller_db_view.h"
#include "propeller/ui/design_dialogs.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/rotor_lmt_dialog.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/structural_analysis_view.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "wing/ui/lifting_line_sweep_dialog.h"
#include "wing/ui/local_circulation_panel.h"
#include "wing/ui/wing_analysis_dialog.h"
#include "wing/ui/wing_method_dialogs.h"

namespace halvane {

namespace {

// The handle of a library dock: its status messages and list refresh go to
// its panel.
template <class Dock>
LibraryDockHandle library_dock_handle(Dock* dock) {
    LibraryDockHandle handle;
    handle.dock = dock;
    handle.set_status_callback = [dock](StatusCallback status) { dock->library()->status_callback = std::move(status); };
    handle.refresh = [dock] { dock->library()->refresh(); };
    handle.store_problems = dock->library()->store_problems;
    return handle;
}

// The handle of a design library dock (propellers, aircraft): that of a
// library dock, with saving under a new name and the stored and replace
// callbacks of its panel.
template <class Dock>
LibraryDockHandle design_dock_handle(Dock* dock) {
    LibraryDockHandle handle = library_dock_handle(dock);
    handle.save_as = [dock] { dock->library()->save_as(); };
    handle.set_stored_callback = [dock](std::function<void()> stored) {
        dock->library()->stored_callback = std::move(stored);
    };
    handle.set_replace_callback = [dock](std::function<bool()> replace) {
        dock->library()->replace_callback = std::move(replace);
    };
    return handle;
}

}  // namespace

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
    register_prop_planform_editor();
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
    registry.windows.insert_or_assign(window_keys::WING_ANALYSIS, [](const WindowRequest& r) -> QWidget* {
        if (auto* view = dynamic_cast<AircraftGLWidget*>(r.view))
            wing::WingAnalysisDialog(wing::view_target(view, r.model_stored), view->window()).exec();
        return nullptr;
    });
    registry.windows.insert_or_assign(window_keys::WING_AEROELASTIC, [](const WindowRequest& r) -> QWidget* {
        if (auto* view = dynamic_cast<AircraftGLWidget*>(r.view))
            structure::WingAeroelasticDialog(wing::view_target(view), view->window()).exec();
        return nullptr;
    });

    registry.windows.insert_or_assign(window_keys::OPTIMIZATION, [](const WindowRequest& r) -> QWidget* {
        const auto airframe_of = [](PropellerGLWidget* widget, aircraft::AircraftKind kind) {
            return [view = QPointer<PropellerGLWidget>(widget), kind] {
                const auto* aircraft = dynamic_cast<const AircraftGLWidget*>(view.data());
                return aircraft ? aircraft->airframe : aircraft::preset_airframe(kind);
            };
        };
        HalvaneMainWindow* w = r.window;
        const auto glider = airframe_of(w ? w->glider_model : nullptr, aircraft::AircraftKind::Glider);
        // It opens on the aircraft of the mode, as the other windows do; the
        // glider flies its airframe's own flight data, as the simulator does.
        optimisation::OptimizationDialog dialog(glider, airframe_of(w ? w->hpa_model : nullptr, aircraft::AircraftKind::Hpa),
                                                w, r.argument, flight::airframe_flight_spec(glider(), "glider"),
                                                shows_hpa(r.mode) ? QStringLiteral("hpa") : QStringLiteral("glider"));
        dialog.set_send_available(static_cast<bool>(r.show_optimized_path));
        QObject::connect(&dialog, &optimisation::OptimizationDialog::path_ready,
                         [show = r.show_optimized_path](const QString& kind, const optimisation::ResultPtr& result) {
                             if (!show || !result) return;
                             show(kind, OptimizedPath{result->array("x"), result->array("h"),
                                                      QString::fromStdString(result->text("method").value_or(""))});
                         });
        dialog.exec();
        return nullptr;
    });
    registry.windows.insert_or_assign(window_keys::LIFTING_LINE_SWEEP, [](const WindowRequest& r) -> QWidget* {
        if (auto* view = dynamic_cast<AircraftGLWidget*>(r.view)) wing::LiftingLineSweepDialog(view->airframe, view->window()).exec();
        return nullptr;
    });
    registry.windows.insert_or_assign(window_keys::NONLINEAR_3DOF, [](const WindowRequest& r) -> QWidget* {
        if (auto* view = dynamic_cast<AircraftGLWidget*>(r.view)) {
            const QString kind = shows_hpa(r.mode) ? QStringLiteral("prop") : QStringLiteral("glider");
            // The airframe's own flight data (mass, trim lift), as the
            // simulator flies it: the default glider's record flew every
            // airframe at 95 kg.
            optimisation::ui::Nonlinear3DOFDialog(view->airframe,
                                                  flight::airframe_flight_spec(view->airframe, kind.toStdString()),
                                                  kind, r.window)
                .exec();
        }
        return nullptr;
    });

    // The automatic search evaluates its designs in worker processes of this executable.
    optimisation::ui::autocalc_engine().pool_factory = [](int processes, const std::string& init, const Json& input) {
        return std::unique_ptr<JobPool>(std::make_unique<worker::WorkerPool>(processes, init, input));
    };
    registry.windows.insert_or_assign(window_keys::AUTOCALC_SEARCH, [](const WindowRequest& r) -> QWidget* {
        optimisation::ui::AutoSearchDialog(r.window).exec();
        return nullptr;
    });

    // Aircraft modelling views and their commands.
    registry.aircraft_view = [](aircraft::AircraftKind kind, QWidget* parent) -> PropellerGLWidget* {
        return PropellerGLWidget::create<AircraftGLWidget>(kind, parent);
    };
    register_fuselage_editor();
    register_planform_editor();
    registry.windows.insert_or_assign(window_keys::SURFACE_FAIRING, [](const WindowRequest& r) -> QWidget* {
        fairing::run_surface_fairing(r.view, r.view ? r.view->window() : nullptr);
        return nullptr;
    });
    fuselage_editor_hooks().surface_fairing = [](AircraftGLWidget* view, QWidget* parent) {
        fairing::run_surface_fairing(view, parent);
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
    operations.airframe = [](PropellerGLWidget& view) -> aircraft::AircraftSpec* {
        auto* aircraft = dynamic_cast<AircraftGLWidget*>(&view);
        return aircraft ? &aircraft->airframe : nullptr;
    };
    operations.supports_drawing = [](const PropellerGLWidget& view, DrawingView drawing) {
        const auto* aircraft = dynamic_cast<const AircraftGLWidget*>(&view);
        return !aircraft || aircraft->supports_dimension_mode(drawing);
    };
    operations.status_text = [](const PropellerGLWidget& view) {
        const auto* aircraft = dynamic_cast<const AircraftGLWidget*>(&view);
        return aircraft ? aircraft->status_text() : QString();
    };
    operations.panel_display = [](const PropellerGLWidget& view) {
        const auto* aircraft = dynamic_cast<const AircraftGLWidget*>(&view);
        return aircraft && aircraft->panel_display;
    };
    operations.set_panel_display = [](PropellerGLWidget& view, bool on) {
        auto* aircraft = dynamic_cast<AircraftGLWidget*>(&view);
        if (!aircraft) return;
        if (on) aircraft->wireframe = false;
        aircraft->panel_display = on;
        aircraft->rebuild_panel_display();
        aircraft->update();
    };

    // The catalogue access of the airfoil menu.
    AirfoilPickers& pickers = registry.airfoil_pickers;
    pickers.available = [] { return airfoil_source::available(); };
    pickers.name_of = [](int64_t id, const QString& fallback) {
        return QString::fromStdString(airfoil_source::name_of(id, fallback.toStdString()));
    };
    pickers.pick_one = [](QWidget* parent, const QString& title, int64_t current_id, bool scale,
                          const QString& scale_label) -> std::optional<std::pair<CatalogueAirfoil, bool>> {
        const auto picked = pick_airfoil(parent, title, current_id, scale, scale_label);
        if (!picked) return std::nullopt;
        return std::make_pair(CatalogueAirfoil{picked->id, picked->name}, picked->scale);
    };
    pickers.pick_sections = [](QWidget* parent, const QString& title, const std::vector<AirfoilTab>& tabs, bool scale,
                               const QString& scale_label, const std::optional<std::pair<QString, QString>>& follow)
        -> std::optional<std::pair<std::vector<CatalogueAirfoil>, bool>> {
        std::vector<AirfoilTarget> targets;
        for (const AirfoilTab& tab : tabs) targets.push_back({tab.label, tab.id, tab.name});
        const auto picked = pick_planform_airfoils(parent, title, targets, scale, scale_label, follow);
        if (!picked) return std::nullopt;
        std::vector<CatalogueAirfoil> choices;
        for (const AirfoilChoice& choice : picked->first) choices.push_back({choice.id, choice.name});
        return std::make_pair(std::move(choices), picked->second);
    };
    // The model tree's airfoil rows ask the same picker.
    set_airfoil_picker([](QWidget* parent, const QString& title, int current_id, bool fit, const QString& caption) {
        return pick_airfoil(parent, title, current_id, fit,
                            caption.isEmpty() ? std::nullopt : std::optional<QString>(caption));
    });

    // The built-in parameter sets of the flight engines, seeded into the
    // flight-record files when the flight-record dock opens them.
    simulation_db::register_engine_profile(simulation_db::vr36_profile_seed(
        [] { return flight::profile_json(flight::profile_dict(flight::vr36_params())); }));
    simulation_db::register_engine_profile(simulation_db::vr36_6dof_profile_seed(
        [] { return flight::profile_json(flight::vr36_6dof_params().profile_dict()); }));
    simulation_db::register_engine_profile(simulation_db::ziri6_profile_seed(
        [] { return flight::profile_json(flight::ziri_default_params().profile_dict()); }));

    // The library docks of the right-hand dock area.
    registry.propeller_dock = [](QWidget* parent) {
        auto* dock = new PropellerDBDock(parent);
        LibraryDockHandle handle = design_dock_handle(dock);
        handle.set_target = [dock](PropellerGLWidget* view) { dock->set_target(view); };
        return handle;
    };
    registry.aircraft_dock = [](QWidget* parent) {
        auto* dock = new AircraftDBDock(parent);
        LibraryDockHandle handle = design_dock_handle(dock);
        handle.set_aircraft_target = [dock](PropellerGLWidget* view, const QString& kind) {
            if (auto* aircraft = dynamic_cast<AircraftGLWidget*>(view)) dock->set_target(aircraft, kind);
        };
        return handle;
    };
    registry.flight_record_dock = [](QWidget* parent) {
        auto* dock = new SimulationDBDock(parent);
        LibraryDockHandle handle = library_dock_handle(dock);
        handle.set_kind = [dock](const QString& kind) { dock->set_kind(kind); };
        handle.flight_records = dock->library();
        return handle;
    };

    // The aerodynamic analysis page of the aircraft and flight-record docks,
    // and the detailed windows of the wing-analysis methods (a method key
    // each; those whose group is not in this build stay disabled).
    dock_analysis_factories().aerodynamic = &make_aerodynamic_dock_page;
    wing::analysis_host_factories().panel_methods = [](QWidget* parent) -> wing::MethodGroup* {
        return new panel_ui::PanelMethodsPanel(parent);
    };
    wing::analysis_host_factories().local_circulation = [](QWidget* parent) -> wing::MethodGroup* {
        return new wing::LocalCirculationGroup(parent);
    };
    registry.windows.insert_or_assign(window_keys::WING_METHOD, [](const WindowRequest& r) -> QWidget* {
        auto* view = dynamic_cast<AircraftGLWidget*>(r.view);
        if (!view || !wing::WingMethodDialog::available(r.argument)) return nullptr;
        QPointer<AircraftGLWidget> guard(view);
        return new wing::WingMethodDialog(
            r.argument, wing::view_target(view, r.model_stored),
            [guard](const wing::OverlayPtr& overlay) {
                if (guard) guard->set_analysis_overlay(overlay);
            },
            view->window());
    });
    registry.wing_method_available = [](const QString& method) { return wing::WingMethodDialog::available(method); };
    // Their aircraft lists (and those of the main-wing and coupled-analysis
    // dialogs) show the aircraft stores.
    aircraft::set_stored_aircraft_source(&aircraft_db::stored_airframes);

    // Exports of the airframe surface.
    registry.write_stl = [](const std::string& path, const PartMeshMap& parts) {
        return aircraft::export_stl(path, parts);
    };
    registry.write_panel_csv = [](const std::string& path, const PartMeshMap& parts) {
        return aircraft::export_panel_csv(path, parts);
    };

    // The airfoil analysis page; its theory batches run in worker processes
    // of this executable.
    registry.airfoil_available = [] { return airfoil_view::available(); };
    registry.airfoil_page = &make_airfoil_page_handle;
    airfoil_view::set_pool_factory([](int processes, const std::vector<std::string>& paths) {
        return std::make_unique<worker::WorkerPool>(processes, airfoil_batch_worker::INIT_JOB, Json(paths), QString(),
                                                    worker::WorkerDeath::break_pool);
    });

    airfoil_database_main::set_inverse_design_factory(
        [](const std::filesystem::path& db) { return new inverse_design_view::InverseDesignWidget(db); });

    recumbent_iga_launcher() = [](QWidget* editor) { open_recumbent_iga(editor, Prompts::standard()); };

    registry.flight_view = &make_flight_view_handle;
    registry.flight_view_starting_facts = &flight_view_starting_facts;

    // The structural analysis: the modal window of the modelling modes, the
    // analysis page's and the docks' "構造解析" tab.
    structure::register_structural_page();
    structure::register_structural_dock_tabs();
    registry.windows.insert_or_assign(window_keys::STRUCTURAL_ANALYSIS, [](const WindowRequest& r) -> QWidget* {
        if (r.mode == AppMode::GliderModel || r.mode == AppMode::HpaModel)
            structure::run_structural_analysis_dialog(r.view, r.window);
        return nullptr;
    });

    // The lattice and composite wing-box coupling: the modal window of the
    // modelling modes and the docks' "空力FEM弾性解析" tab.
    structure::register_aero_fem_dock_tabs();
    registry.windows.insert_or_assign(window_keys::AERO_FEM_ELASTIC, [](const WindowRequest& r) -> QWidget* {
        if (r.mode == AppMode::GliderModel || r.mode == AppMode::HpaModel)
            structure::run_aero_fem_elastic_dialog(r.view, r.window);
        return nullptr;
    });

    // The nonplanar optimum: a tab of the aerodynamic analysis page and the
    // detailed page of its method window.
    wing::analysis_host_factories().nonplanar = [](QWidget* parent) -> wing::MethodGroup* {
        return new panel_ui::NonplanarOptimizationGroup(parent);
    };
    wing::analysis_host_factories().tr797_detail = [](QWidget* parent) -> wing::MethodGroup* {
        return new panel_ui::TR797DetailPanel(parent);
    };
    wing::analysis_host_factories().jones_detail = [](QWidget* parent) -> wing::MethodGroup* {
        return new jones::JonesDetailPanel(parent);
    };

    // The pilot optimisation: its flights run in the application's worker
    // processes.
    pilot_ga::set_pool_factory([](int processes, const std::string& initializer, const Json& input) {
        return std::unique_ptr<JobPool>(std::make_unique<worker::WorkerPool>(processes, initializer, input));
    });
    registry.windows.insert_or_assign(window_keys::ZIRI6_GA, [](const WindowRequest& r) -> QWidget* {
        const bool hpa = shows_hpa(r.mode);
        auto* view = dynamic_cast<AircraftGLWidget*>(r.view);
        flight::FlightSimWidget* sim = r.window ? r.window->sim_widget.simulator : nullptr;
        // The simulator's settings belong to the kind it flies now: the
        // other kind flies its airframe's own flight data.
        const bool same_kind = sim && sim->aircraft == (hpa ? "prop" : "glider");
        // Named as the simulator names what it flies, where that is not the
        // modelled airframe itself (a stored aircraft, a replayed flight's).
        const bool flies_modelled = view && same_kind && sim->airframe == view->airframe;
        pilot_ga::run_pilot_optimisation(r.window, hpa ? aircraft_db::KIND_HPA : aircraft_db::KIND_GLIDER,
                                         view ? &view->airframe : nullptr, same_kind ? &sim->model.spec : nullptr,
                                         same_kind && !flies_modelled ? sim->airframe.label : std::string());
        return nullptr;
    });

    // Still to come: the windows of the menus
    // (registry.windows.insert_or_assign(window_keys::..., ...)).
}

}  // namespace halvane
