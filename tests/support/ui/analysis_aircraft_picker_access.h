// The tests' way to the analysis airframe picker's apply and restore steps.
#pragma once

#include "wing/ui/analysis_db_picker.h"

namespace halvane {

struct AnalysisAircraftPickerTestAccess {
    static void apply_selected(AnalysisAircraftPicker& p) { p._apply_selected(); }
    static void restore(AnalysisAircraftPicker& p) { p._restore(); }
};

}  // namespace halvane
