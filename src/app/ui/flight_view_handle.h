// The flight simulator view (flight/ui/flight_sim_widget.h) as the main
// window reaches it: the display and command operations of its handle, and
// the simulator itself for the engine selector and the flight records.
// Registering it is one line:
//     registry.flight_view = &make_flight_view_handle;
#pragma once

#include "app/ui/window_registry.h"

namespace halvane {

FlightViewHandle make_flight_view_handle(QWidget* parent);

}  // namespace halvane
