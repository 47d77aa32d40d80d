// The tests' way to the background dialog's working colours.
#pragma once

#include "view3d/ui/background_dialog.h"

namespace halvane {

struct BackgroundDialogTestAccess {
    static const QColor& solid_color(const BackgroundSettingsDialog& d) { return d._solid_color; }
};

}  // namespace halvane
