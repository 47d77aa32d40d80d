// The tests' way to the propeller dimension editor frame's inner state.
#pragma once

#include <QTimer>

#include "propeller/ui/prop_planform_editor.h"

namespace halvane {

struct PropPlanformEditorTestAccess {
    static QTimer* timer(const PropPlanformEditor& e) { return e._timer; }
    static StableAirfoilComboBox* combo(PropPlanformEditor& e) { return e._airfoil_combo_widget(); }
};

}  // namespace halvane
