// The tests' way to the collapsible dock's cursor watch.
#pragma once

#include "common/ui/db_panel_base.h"

namespace halvane {

struct CollapsibleDBDockTestAccess {
    static void check_cursor(CollapsibleDBDock& d) { d._check_cursor(); }
    static void finish_expanding(CollapsibleDBDock& d) { d._finish_expanding(); }
    static bool cursor_inside(const CollapsibleDBDock& d) { return d._cursor_inside(); }
};

}  // namespace halvane
