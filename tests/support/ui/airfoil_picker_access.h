// The tests' way to the airfoil picker's search delay.
#pragma once

#include <optional>

#include "airfoil/ui/airfoil_picker.h"

namespace halvane {

struct AirfoilPickerDialogTestAccess {
    using D = AirfoilPickerDialog;
    static QTimer* timer(const D& d) { return d._timer; }
    static void reload(D& d, std::optional<int64_t> select_id) { d._reload(select_id); }
};

}  // namespace halvane
