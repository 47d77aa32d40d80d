// The text of the specification summary of an airframe on screen.
#pragma once

#include <string>

#include "aircraft/aircraft_spec.h"

namespace halvane {

// "機体: <label>", an empty line, the airframe's own information lines, an
// empty line, the wing and tail airfoils ("内蔵翼型" for the built-in
// section), the number of planform segments and one line per break point
// (semi-span per cent, chord and the airfoil of the segment it starts),
// joined by line feeds. The airframe's label and the catalogue airfoils'
// names are marked as the user's (user_part): shown as typed in English too.
std::string airframe_summary_text(const aircraft::AircraftSpec& airframe);

}  // namespace halvane
