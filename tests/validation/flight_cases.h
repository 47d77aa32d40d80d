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

// Starts a flight as the deck does, unpowered, and runs its take-off at the
// simulator's 1/60 s tick over calm water until it flies free.
inline void fly_off_the_deck(flight::FlightModel& m) {
    m.reset();
    m.power_cmd = 0.0;
    m.launch();
    while (m.state == flight::FlightModel::TAKEOFF) {
        m.set_water_time(m.time_s);
        m.update(1.0 / 60.0, calm_water());
    }
}

}  // namespace halvane::validation
