// The aircraft as the flight simulator draws it: the airframe's part meshes
// merged into one body part "glider" and, apart from it because it spins,
// one propeller part "propeller" of every part whose name begins with
// "prop_". Vertices keep the aircraft model frame (right wing +X, Y up, nose
// toward -Z, metres) that the flight model's attitude matrix places.
#pragma once

#include <optional>
#include <utility>

#include "aircraft/aircraft_spec.h"
#include "flight/scene_mesh.h"
#include "propeller/geometry.h"

namespace halvane::flight {

// (body, propeller or none when the airframe has no propeller part). Labels:
// "機体 (<label> 翼幅 13.4 m)" and "プロペラ (φ3.0 m)".
std::pair<lake_scene::Part, std::optional<lake_scene::Part>> build_aircraft_parts(
    const aircraft::AircraftSpec& airframe, const geometry::PropellerSpec* prop_spec = nullptr);

}  // namespace halvane::flight
