// The tests' way to the pilot-position canvas's mapping and silhouette.
#pragma once

#include "aircraft/ui/pilot_position_dialog.h"

namespace halvane {

struct PilotPositionCanvasTestAccess {
    using C = PilotPositionCanvas;
    static C::Mapping mapping(C& c) { return c._mapping(); }
    static std::vector<std::pair<double, double>> side_outline(const MeshVertices& vertices) {
        return C::_side_outline(vertices);
    }
};

}  // namespace halvane
