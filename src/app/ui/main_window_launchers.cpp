// What the analysis, design and optimisation windows of the menus work on in
// each mode, the checks and follow-up work around some of them, and showing
// an optimised glide path in the simulator.
#include <QStringList>

#include "app/ui/halvane_main_window.h"
#include "aircraft/ui/fuselage_editor.h"
#include "common/language.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

std::optional<QWidget*> HalvaneMainWindow::_launcher_target(const std::string& key) {
    using namespace window_keys;
    const std::string_view k = key;
    if (k == ROTOR_LMT || k == MORIYA_PROPELLER) {
        PropellerGLWidget* target = _design_target();
        if (!target) return std::nullopt;
        return target;
    }
    if (k == WING_ANALYSIS || k == WING_METHOD || k == SURFACE_FAIRING || k == STRUCTURAL_ANALYSIS ||
        k == WING_AEROELASTIC || k == AERO_FEM_ELASTIC) {
        PropellerGLWidget* view = _aircraft_model_view(mode);
        if (!view) return std::nullopt;
        if (k == SURFACE_FAIRING && !_airframe_of(*view)) return std::nullopt;
        return view;
    }
    if (k == LIFTING_LINE_SWEEP || k == NONLINEAR_3DOF || k == ZIRI6_GA) {
        return _aircraft_view(shows_hpa(mode) ? aircraft::AircraftKind::Hpa : aircraft::AircraftKind::Glider);
    }
    // The search and the optimisation choose their own data.
    return static_cast<QWidget*>(nullptr);
}

std::vector<int> wing_sections_without_airfoil(const std::vector<aircraft::PlanformStation>& stations,
                                               int wing_airfoil_id) {
    std::vector<int> missing;
    for (size_t k = 1; k < stations.size(); ++k) {
        const int id = stations[k - 1].airfoil_id != 0 ? stations[k - 1].airfoil_id : wing_airfoil_id;
        if (id == 0) missing.push_back(static_cast<int>(k));
    }
    return missing;
}

bool HalvaneMainWindow::_glide_airfoils_assigned(QWidget* view) {
    auto* model_view = qobject_cast<PropellerGLWidget*>(view);
    const aircraft::AircraftSpec* airframe = model_view ? _airframe_of(*model_view) : nullptr;
    if (!airframe) return true;
    const std::vector<int> missing = wing_sections_without_airfoil(airframe->planform_stations(), airframe->wing_airfoil_id);
    if (missing.empty()) return true;
    QStringList numbers;
    for (int k : missing) numbers << QString::number(k);
    // A whole sentence in the language on screen: English counts the
    // sections and lists them with commas and "and".
    QString text;
    if (is_english()) {
        const QString last = numbers.takeLast();
        const QString listed = numbers.isEmpty() ? last : numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        text = (missing.size() == 1 ? QStringLiteral("Main wing section %1 has no airfoil selected.")
                                    : QStringLiteral("Main wing sections %1 have no airfoil selected."))
                   .arg(listed) +
               QStringLiteral("\nAssign airfoils of the airfoil database from the \"Airfoil\" menu or in the plan view.");
    } else {
        text = QStringLiteral("主翼の第") + numbers.join(QStringLiteral("・")) +
               QStringLiteral("区間に翼型が選択されていません。\n「翼型」メニューまたは平面図から翼型データベースの翼型を割り当ててください。");
    }
    _inform(QStringLiteral("滑空機シム＋最大飛距離 翼型計算"), text);
    return false;
}

void HalvaneMainWindow::_after_surface_fairing(QWidget* view, const std::optional<aircraft::AircraftSpec>& before) {
    auto* model_view = qobject_cast<PropellerGLWidget*>(view);
    if (!model_view) return;
    // The window wrote the faired sections into the airframe when it closed.
    model_view->rebuild_model();
    _refresh_ui_state();
    model_view->refresh_planform();
    const aircraft::AircraftSpec* airframe = _airframe_of(*model_view);
    const bool changed = !before || !airframe || *airframe != *before;
    _show_status_message(surface_fairing_closed_text(changed), 5000);
}

void HalvaneMainWindow::_apply_optimization_path(const QString& kind, const OptimizedPath& path) {
    const bool glider = kind == QLatin1String("glider");
    const QString label = (path.method.isEmpty() ? QStringLiteral("最適化") : path.method) +
                          (glider ? QStringLiteral("グライダー") : QStringLiteral("人力機")) + QStringLiteral("最適化経路");
    build_view(AppMode::Glider);
    if (!sim_widget.set_optimized_track) return;
    sim_widget.set_optimized_track(path, label);
    set_mode(glider ? AppMode::Glider : AppMode::Hpa);
    _show_status_message(label + QStringLiteral("を3Dシミュレーション画面へ表示しました"));
}

}  // namespace halvane
