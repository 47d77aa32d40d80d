// The tests' way to a glide plot's drawing area.
#pragma once

#include <QRect>

#include "optimisation/ui/glide_plots.h"

namespace halvane::optimisation::ui {

struct GlidePlotBaseTestAccess {
    static QRect frame(const GlidePlotBase& p) { return p._frame(); }
};

}  // namespace halvane::optimisation::ui
