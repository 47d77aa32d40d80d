// The airfoil analysis page (airfoil/ui/airfoil_view.h) as the main window
// reaches it: its widget, batch state and stop, status callback, archive
// commands and batch signals. Registering it is one line:
//     registry.airfoil_available = [] { return airfoil_view::available(); };
//     registry.airfoil_page = &make_airfoil_page_handle;
#pragma once

#include "app/ui/window_registry.h"

namespace halvane {

AirfoilPageHandle make_airfoil_page_handle(QWidget* parent);

}  // namespace halvane
