// The two default aircraft that the flight engines' validation cases fly, and
// the water they fly over.
#pragma once

#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/flight_model.h"

namespace halvane::validation {

struct FlightAircraft {
    std::string name;  // as the rows' cases name it
    std::string kind;  // the flight model's airframe kind
    aircraft::AircraftSpec frame;
};

inline const std::vector<FlightAircraft>& default_flight_aircraft() {
    static const std::vector<FlightAircraft> list{
        {"default glider", "glider", aircraft::glider_airframe()},
        {"default human-powered aircraft", "prop", aircraft::human_powered_airframe()}};
    return list;
}

inline const lake_scene::WaterSurface& calm_water() {
    static const lake_scene::WaterSurface w;
    return w;
}

}  // namespace halvane::validation
