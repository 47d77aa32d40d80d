// What the window shows of the view on screen: the status-bar summary and
// the display marks (refreshed every 400 ms and after each command), the
// three display modes of the aircraft views and the specification summary.
#include <QAction>
#include <QLabel>

#include "app/model_summary.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

namespace {

const char* const PANEL_DISPLAY_TIP = "パネル法・CSV・STL出力で使う全機四角形パネルを表示";
const char* const PANEL_DISPLAY_SIDE_TIP = "側面図の胴体断面編集では使えません（断面を直すたびにパネルを作り直すため）";

}  // namespace

bool HalvaneMainWindow::_side_view_editing(const PropellerGLWidget& view) {
    return view.planform_active() && view.planform_mode() == DrawingView::Side;
}

void HalvaneMainWindow::_refresh_ui_state() {
    // During the base construction: the base refresh on the propeller view.
    if (!_mode_widgets) {
        MainWindow::_refresh_ui_state();
        return;
    }
    if (mode == AppMode::Propeller) {
        MainWindow::_refresh_ui_state();
        return;
    }
    if (mode_in(mode, ANALYSIS_MODES)) {
        if (airfoil_page.status_text) stats_label->setText(LanguageManager::compose(airfoil_page.status_text()));
        return;
    }
    bool wireframe = false;
    bool panel_display = false;
    bool side_editing = false;
    if (mode_in(mode, SCENE_MODES)) {
        if (sim_widget.status_text) stats_label->setText(LanguageManager::compose(sim_widget.status_text()));
        wireframe = sim_widget.wireframe && sim_widget.wireframe();
        if (mode_in(mode, SIM_MODES)) {
            _refresh_flight_marks();
            _sync_flight_engine_status();
        }
    } else if (PropellerGLWidget* view = _aircraft_model_view(mode)) {
        const AircraftViewOperations& operations = registry_.aircraft_view_operations;
        if (operations.status_text) stats_label->setText(LanguageManager::compose(operations.status_text(*view)));
        act_spin->setChecked(view->spin_enabled);
        wireframe = view->wireframe;
        panel_display = operations.panel_display && operations.panel_display(*view);
        side_editing = _side_view_editing(*view);
    } else {
        return;
    }
    // The display marks: one of solid, wire surface and panel display.
    if (act_panel_display) act_panel_display->setChecked(panel_display);
    act_wireframe->setChecked(wireframe && !panel_display);
    act_solid->setChecked(!wireframe && !panel_display);
    if (act_panel_display) {
        if (!act_panel_display->property(UNAVAILABLE_PROPERTY).toBool()) act_panel_display->setEnabled(!side_editing);
        act_panel_display->setToolTip(QString::fromUtf8(side_editing ? PANEL_DISPLAY_SIDE_TIP : PANEL_DISPLAY_TIP));
    }
}

void HalvaneMainWindow::_refresh_flight_marks() {
    if (sim_widget.camera_mode) {
        const auto camera = _cam_actions.find(sim_widget.camera_mode().toStdString());
        if (camera != _cam_actions.end()) camera->second->setChecked(true);
    }
    if (sim_widget.hud_flag) {
        for (const auto& [flag, action] : _hud_actions) {
            const bool on = sim_widget.hud_flag(QString::fromStdString(flag));
            if (action->isChecked() != on) set_checked_quietly(action, on);
        }
    }
}

// The flight and walking scene is drawn solid or as wire surfaces by the
// same two entries as the model views (it is no model view: the base shows
// the message and refreshes the marks from it).
void HalvaneMainWindow::_set_solid_mode() {
    if (mode_in(mode, SCENE_MODES) && sim_widget.set_wireframe) sim_widget.set_wireframe(false);
    PropellerGLWidget* view = _aircraft_model_view(mode);
    if (view && registry_.aircraft_view_operations.set_panel_display) {
        registry_.aircraft_view_operations.set_panel_display(*view, false);
    }
    MainWindow::_set_solid_mode();
}

void HalvaneMainWindow::_set_wireframe_mode() {
    if (mode_in(mode, SCENE_MODES) && sim_widget.set_wireframe) sim_widget.set_wireframe(true);
    PropellerGLWidget* view = _aircraft_model_view(mode);
    if (view && registry_.aircraft_view_operations.set_panel_display) {
        registry_.aircraft_view_operations.set_panel_display(*view, false);
    }
    MainWindow::_set_wireframe_mode();
}

void HalvaneMainWindow::_set_panel_display_mode() {
    PropellerGLWidget* view = _aircraft_model_view(mode);
    const auto& set_panel_display = registry_.aircraft_view_operations.set_panel_display;
    if (!view || !set_panel_display) return;
    if (_side_view_editing(*view)) {
        _show_status_message(QStringLiteral("側面図の胴体断面編集中は、パネル法表示に切り替えられません"));
        _refresh_ui_state();
        return;
    }
    set_panel_display(*view, true);
    _show_status_message(QStringLiteral("表示モード: パネル法"));
    _refresh_ui_state();
}

void HalvaneMainWindow::_show_spec_info() {
    if (mode == AppMode::Propeller) {
        MainWindow::_show_spec_info();
        return;
    }
    PropellerGLWidget* view = _aircraft_model_view(mode);
    const auto& airframe_of = registry_.aircraft_view_operations.airframe;
    const aircraft::AircraftSpec* airframe = view && airframe_of ? airframe_of(*view) : nullptr;
    if (!airframe) return;
    _inform(QStringLiteral("現在の機体諸元情報"), QString::fromStdString(airframe_summary_text(*airframe)));
}

}  // namespace halvane
