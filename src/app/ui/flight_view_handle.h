// The flight simulator view (flight/ui/flight_sim_widget.h) as the main
// window reaches it: the display and command operations of its handle, and
// the simulator itself for the engine selector and the flight records.
// Registering it is two lines:
//     registry.flight_view = &make_flight_view_handle;
//     registry.flight_view_starting_facts = &flight_view_starting_facts;
#pragma once

#include "app/ui/window_registry.h"

namespace halvane {

FlightViewHandle make_flight_view_handle(QWidget* parent);

// The about box's facts of a view not built yet: the venue and airframe a
// new view starts with, read without building one.
FlightAboutFacts flight_view_starting_facts();

}  // namespace halvane
