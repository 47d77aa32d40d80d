// The tests' way to the multi-stage wing table's inner state: one friend of
// the editor, so that the editor keeps it private.
#pragma once

#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::wing {

struct WingAnalysisGeometryEditorTestAccess {
    static bool loading(const WingAnalysisGeometryEditor& e) { return e._loading; }
    static void update_preview(WingAnalysisGeometryEditor& e) { e._update_preview(); }
};

}  // namespace halvane::wing
