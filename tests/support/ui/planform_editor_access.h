// The tests' way to the plan/front dimension editor's inner state and steps.
#pragma once

#include <QTimer>

#include "aircraft/ui/planform_editor.h"

namespace halvane {

struct PlanformEditorTestAccess {
    using Editor = PlanformEditor;

    static QTimer* timer(const Editor& e) { return e._timer; }
    static QTimer* apply_timer(const Editor& e) { return e._apply_timer; }
    static const std::vector<overlay::OverlayLine>& lines(const Editor& e) { return e._lines; }
    static bool has_signature(const Editor& e) { return e._layout_signature.has_value(); }
    static bool popup_open(const Editor& e) { return e._selectors.popup_open(); }
    static void relayout(Editor& e) { e._relayout(); }
    static void clear_signature(Editor& e) { e._layout_signature.reset(); }
    static void remove_section(Editor& e, int index) { e._remove_section(index); }
    static const std::optional<StableAirfoilComboBox::Rows>& airfoil_cache(const Editor& e) { return e._selectors.cached(); }
};

}  // namespace halvane
