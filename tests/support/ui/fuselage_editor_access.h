// The tests' way to the side-view fuselage editor's inner state and steps.
#pragma once

#include <QTimer>

#include "aircraft/ui/fuselage_editor.h"

namespace halvane {

struct FuselageEditorTestAccess {
    using Editor = FuselageEditor;

    static double pan_delta(const Editor& e) { return e._pan_delta; }
    static QTimer* timer(const Editor& e) { return e._timer; }
    static QTimer* rebuild_timer(const Editor& e) { return e._rebuild_timer; }
    static bool updating_controls(const Editor& e) { return e._updating_controls; }
    static void relayout(Editor& e) { e._relayout(); }
    static void shift_view(Editor& e, bool on) { e._shift_view(on); }
    static std::vector<SideLine>& lines(Editor& e) { return e._lines; }
    static std::vector<QPolygonF>& shapes(Editor& e) { return e._shapes; }
    static std::vector<QPolygonF>& rings(Editor& e) { return e._rings; }
    static std::vector<SideText>& texts(Editor& e) { return e._texts; }
    static std::vector<QPointF>& spine_points(Editor& e) { return e._spine_points; }
    static std::optional<QPointF>& wing_reference(Editor& e) { return e._wing_reference; }
    static void commit(Editor& e, int index) { e._commit(index); }
    static QDoubleSpinBox* make_spin(Editor& e, double lo, double hi, double step, const QString& suffix = {}) {
        return e._make_spin(lo, hi, step, suffix);
    }
};

}  // namespace halvane
