// The drawing entries of the aircraft menu: switching the dimension editors
// of the modelling views on and off from the menu, and the check marks that
// mirror the editor a view shows, in both directions without either
// direction running the other. Marks are always set quietly; the views are
// switched without their notification, and a view's own change comes back
// only through its planform callback, which sets marks and nothing else.
#include <QAbstractButton>
#include <QAction>

#include <array>
#include <utility>

#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

namespace {

QString aircraft_drawing_on_text(DrawingView drawing) {
    switch (drawing) {
        case DrawingView::Side:
            return QStringLiteral(
                "側面図モード: 胴体の輪切り形状を引き出し線の先に描いています。隣の欄の x, y 座標を書き替える(貼り付ける)と胴体の形が変わります。閉じていない形などはエラーを出して既定の断面に戻します");
        case DrawingView::Front:
            return QStringLiteral(
                "正面図モード: 上反角(内翼・外翼)・折れ点・多段平面形の長さ・垂直尾翼高さを、赤い寸法の数値で直接変えられます");
        case DrawingView::Plan:
            break;
    }
    return QStringLiteral(
        "平面図モード: 赤い寸法の数値を書き替えると機体が作り替わります。「＋ 段を追加」で多段平面形、右翼の吹き出しで翼型を選べます");
}

QString propeller_drawing_text(DrawingView drawing, bool on) {
    if (drawing == DrawingView::Side) {
        return on ? QStringLiteral("プロペラ側面図モード: r/R ごとの翼型断面を表示し、断面下のプルダウンから翼型を変更できます")
                  : QStringLiteral("プロペラ側面図の断面表示を終了しました");
    }
    return on ? QStringLiteral(
                    "プロペラ正面図モード: 直径・ハブ半径・r/R ごとのコード長とピッチ角を赤い数値で直接変えられます。引き出し線のプルダウンで翼型データベースの翼型を r/R ごとに選べます")
              : QStringLiteral("プロペラ正面図の寸法編集を終了しました");
}

// The dimension editor's button that hides its lines and fields.
QAbstractButton* hide_button_of(PropellerGLWidget* view) {
    PlanformEditorBase* editor = view ? view->planform_editor() : nullptr;
    return editor ? editor->findChild<QAbstractButton*>(QStringLiteral("hide_button")) : nullptr;
}

}  // namespace

std::array<std::pair<QAction*, DrawingView>, 3> HalvaneMainWindow::_planform_actions() const {
    return {{{act_planform, DrawingView::Plan}, {act_frontview, DrawingView::Front}, {act_sideview, DrawingView::Side}}};
}

bool HalvaneMainWindow::_supports_drawing(const PropellerGLWidget& view, DrawingView drawing) const {
    const auto& supports = registry_.aircraft_view_operations.supports_drawing;
    return !supports || supports(view, drawing);
}

void HalvaneMainWindow::_toggle_planform(bool on, DrawingView drawing) {
    QAction* action = nullptr;
    for (const auto& [candidate, key] : _planform_actions()) {
        if (key == drawing) action = candidate;
    }
    PropellerGLWidget* view = _aircraft_model_view(mode);
    if (!view) {
        if (on && action) action->setChecked(false);
        return;
    }
    if (on && !_supports_drawing(*view, drawing)) {
        set_checked_quietly(action, false);
        _show_status_message(QStringLiteral("ハンググライダーの正面図・側面図の寸法表示は今後実装予定です"));
        return;
    }
    // Another drawing, or none, leaves the open editor: a text a box there
    // cannot read is told, and the editor and its mark stay.
    if (!_typed_numbers_read({view})) {
        _on_planform_changed(view->planform_active(), view->planform_mode());
        return;
    }
    if (on) {
        for (const auto& [other, key] : _planform_actions()) {
            if (key != drawing) set_checked_quietly(other, false);
        }
    }
    view->set_planform_mode(on, drawing, true, false);
    _show_status_message(on ? aircraft_drawing_on_text(drawing) : QStringLiteral("寸法編集を終了しました"));
    // The display entries follow at once (no panel display while the
    // section editor is open).
    _refresh_ui_state();
}

void HalvaneMainWindow::_on_planform_changed(bool on, DrawingView drawing) {
    if (!act_planform) return;
    for (const auto& [action, key] : _planform_actions()) set_checked_quietly(action, on && key == drawing);
    _refresh_ui_state();
}

void HalvaneMainWindow::_sync_aircraft_dimension_actions() {
    if (!act_planform) return;
    PropellerGLWidget* view = _aircraft_model_view(mode);
    for (const auto& [action, key] : _planform_actions()) {
        const bool enabled = view && _supports_drawing(*view, key) && !action->property(UNAVAILABLE_PROPERTY).toBool();
        action->setEnabled(enabled);
        if (!enabled) set_checked_quietly(action, false);
    }
    if (!view) {
        for (const auto& [action, key] : _planform_actions()) set_checked_quietly(action, false);
        return;
    }
    _on_planform_changed(view->planform_active(), view->planform_mode());
}

void HalvaneMainWindow::_on_prop_planform_changed(bool on, DrawingView drawing) {
    if (!act_prop_front) return;
    set_checked_quietly(act_prop_front, on && drawing == DrawingView::Front);
    set_checked_quietly(act_prop_side, on && drawing == DrawingView::Side);
    if (act_prop_dims && !act_prop_dims->property(UNAVAILABLE_PROPERTY).toBool()) act_prop_dims->setEnabled(on);
}

void HalvaneMainWindow::_toggle_prop_drawing(bool on, DrawingView drawing) {
    QAction* action = drawing == DrawingView::Side ? act_prop_side : act_prop_front;
    PropellerGLWidget* target = _design_target();
    if (!target || !target->planform_editor()) {
        if (on) action->setChecked(false);
        return;
    }
    if (!_typed_numbers_read({target})) {  // as for the aircraft's drawings
        _on_prop_planform_changed(target->planform_active(), target->planform_mode());
        return;
    }
    target->set_planform_mode(on, drawing, true, false);
    _on_prop_planform_changed(on, drawing);
    _show_status_message(propeller_drawing_text(drawing, on));
}

void HalvaneMainWindow::_toggle_prop_dims(bool hidden) {
    QAbstractButton* button = hide_button_of(_design_target());
    if (!button) {
        if (hidden) act_prop_dims->setChecked(false);
        return;
    }
    button->setChecked(hidden);
}

void HalvaneMainWindow::_sync_dimension_actions(AppMode for_mode) {
    if (for_mode == AppMode::Propeller) {
        const bool active = glwidget->planform_active();
        _on_prop_planform_changed(active, glwidget->planform_mode());
        if (active) {
            if (QAbstractButton* button = hide_button_of(glwidget)) set_checked_quietly(act_prop_dims, button->isChecked());
        }
    } else {
        _on_prop_planform_changed(false);
    }
    _sync_aircraft_dimension_actions();
}

void HalvaneMainWindow::_sync_propeller_to_aircraft() {
    PropellerGLWidget* view = _aircraft_model_view(mode);
    const auto& set_propeller = registry_.aircraft_view_operations.set_propeller_spec;
    if (!view || !set_propeller) return;
    set_propeller(*view, glwidget->spec);
    if (view == hpa_model) _nose_handed_over = geometry::propeller_snapshot(view->spec);
    _show_status_message(QStringLiteral("プロペラモデリングの諸元を取り込みました (") +
                         QString::fromStdString(glwidget->spec.label()) + QStringLiteral(")"));
}

}  // namespace halvane
