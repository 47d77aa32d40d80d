// The tests' way to the propeller dimension editor's inner state.
#pragma once

#include <QTimer>

#include "propeller/ui/prop_planform_editor.h"

namespace halvane {

struct PropPlanformEditorTestAccess {
    using Editor = PropPlanformEditor;
    static QTimer* timer(const Editor& e) { return e._timer; }
    static StableAirfoilComboBox* combo(Editor& e) { return e._airfoil_combo_widget(); }
    static QString summary(Editor& e) { return e._summary(); }
    static void relayout(Editor& e) { e._relayout(); }
    static void add_station(Editor& e) { e._add_station(); }
    static void remove_station(Editor& e, int index) { e._remove_station(index); }
    static void value_changed(Editor& e) { e._on_value_changed(); }
    static overlay::OverlayCamera camera(const Editor& e) { return e._camera(); }
    static const std::vector<overlay::OverlayLine>& lines(const Editor& e) { return e._lines; }
    static std::vector<overlay::OverlayLine>& lines(Editor& e) { return e._lines; }
    static std::vector<prop_planform::PaintedText>& texts(Editor& e) { return e._texts; }
    static std::vector<QPolygonF>& shapes(Editor& e) { return e._shapes; }
    static std::vector<QWidget*> all_widgets(const Editor& e) { return e._all_widgets(); }
    static bool updating(const Editor& e) { return e._updating; }
    // Gives the editor these catalogue rows in place of the catalogue's.
    static void set_catalogue(Editor& e, StableAirfoilComboBox::Rows rows) {
        e._airfoil_names.clear();
        e._selectors.set_rows(std::move(rows));
    }
};

}  // namespace halvane
