// Between the flight model and the flight-record store: what a finished
// flight hands to the store, and the stored snapshots (JSON objects keyed by
// field name) laid back over fresh default records for a replay.
#pragma once

#include <optional>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "flight/flight_model.h"
#include "flight/scene_config.h"
#include "flight/simulation_db.h"
#include "propeller/geometry.h"

namespace halvane::flight {

// The result and flight data of the model's last flight.
simulation_db::FlightOutcome flight_outcome(const FlightModel& model);

// A snapshot laid over `base`: each key that names a field of the record
// sets it when its value fits the field; unknown keys and values that do
// not fit are ignored, fields the text lacks keep the base's values. An
// empty, absent or invalid text, or one that is not an object, gives the
// base unchanged. A blade design stored under "design" is never applied.
aircraft::AircraftSpec restore_airframe(const std::optional<std::string>& text, aircraft::AircraftSpec base);
geometry::PropellerSpec restore_propeller(const std::optional<std::string>& text, geometry::PropellerSpec base);
lake_scene::SceneConfig restore_scene(const std::optional<std::string>& text);

}  // namespace halvane::flight
