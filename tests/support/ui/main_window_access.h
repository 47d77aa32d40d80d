// The tests' way to the main windows' inner steps and state: one friend of
// the propeller viewer's window and one of the application's window, whose
// access also reaches the viewer's part of it.
#pragma once

#include "app/ui/base_main_window.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/manual_dialog.h"

namespace halvane {

struct MainWindowTestAccess {
    using Window = propeller_viewer::MainWindow;

    static QTimer* ui_timer(const Window& w) { return w._ui_timer; }
    static ManualDialog* manual_dialog(const Window& w) { return w._manual_dialog; }
    static void refresh_ui_state(Window& w) { w._refresh_ui_state(); }

    // ---- commands
    static void save_screenshot(Window& w) { w._save_screenshot(); }
    static void set_blade_count(Window& w, int n) { w._set_blade_count(n); }
    static void reset_spec(Window& w) { w._reset_spec(); }
    static void open_rotation_settings(Window& w) { w._open_rotation_settings(); }
    static void open_background_settings(Window& w) { w._open_background_settings(); }

    // ---- information dialogs
    static void show_spec_info(Window& w) { w._show_spec_info(); }
    static void show_library_versions(Window& w) { w._show_library_versions(); }
    static void show_controls_help(Window& w) { w._show_controls_help(); }
    static void show_about(Window& w) { w._show_about(); }
};

struct HalvaneMainWindowTestAccess : MainWindowTestAccess {
    using Window = HalvaneMainWindow;

    static QString autocalc_parallel_info() { return Window::_autocalc_parallel_info(); }

    // ---- menus and entries
    static QAction* menubar_action(const Window& w, const QString& title_startswith) {
        return w._menubar_action(title_startswith);
    }
    static QList<QAction*> actions_starting_with(const Window& w, const QStringList& prefixes) {
        return w._actions_starting_with(prefixes);
    }
    static const std::map<AppMode, QAction*>& mode_actions(const Window& w) { return w._mode_actions; }
    static const std::vector<QAction*>& aircraft_model_actions(const Window& w) { return w._aircraft_model_actions; }
    static QAction* act_db_save(const Window& w) { return w._act_db_save; }
    static QAction* act_prop_save(const Window& w) { return w._act_prop_save; }
    static const std::map<std::string, QAction*>& airfoil_actions(const Window& w) { return w._airfoil_actions; }
    static const std::vector<QAction*>& design_actions(const Window& w) { return w._design_actions; }
    static const std::vector<QAction*>& wing_method_actions(const Window& w) { return w._wing_method_actions; }

    // ---- modes and windows
    static const std::optional<OrderedMap<AppMode, QWidget*>>& mode_widgets(const Window& w) {
        return w._mode_widgets;
    }
    static const std::map<std::pair<std::string, AppMode>, QPointer<QWidget>>& wing_method_windows(
        const Window& w) {
        return w._wing_method_windows;
    }
    static void request_mode(Window& w, AppMode mode) { w._request_mode(mode); }
    static const QLabel* weight_shift_caption(const Window& w) { return w._weight_shift_caption; }
    static std::vector<PropellerGLWidget*> edited_models(Window& w) { return w._edited_models(); }
    static void set_db_dock_hidden_by_user(Window& w, bool hidden) { w._db_dock_hidden_by_user = hidden; }
    static void set_language(Window& w, const QString& language) { w._set_language(language); }

    // ---- commands
    static void export_panel_coordinates(Window& w) { w._export_panel_coordinates(); }
    static void export_stl(Window& w) { w._export_stl(); }
    static void save_airframe_to_db(Window& w) { w._save_airframe_to_db(); }
    static void stop_airfoil_batch(Window& w) { w._stop_airfoil_batch(); }

    // ---- simulator
    static void clear_records(Window& w) { w._clear_records(); }
    static void replay_sim_record(Window& w, const QString& kind, int64_t id) { w._replay_sim_record(kind, id); }
    static void reload_airframe(Window& w) { w._reload_airframe(); }
    static bool sim_dock_hidden_by_user(const Window& w) { return w._sim_dock_hidden_by_user; }
};

}  // namespace halvane
