// The two kinds of stored airframes (gliders and human-powered propeller
// aircraft) and the list of stored airframes of a kind that analysis windows
// offer in place of the modelled one.
//
// Until the aircraft store exists, the list holds the built-in airframes of
// the kind; the store replaces the list source with set_stored_aircraft_source
// when it is set up, and every window reads the list through stored_aircraft.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft_spec.h"

namespace halvane::aircraft {

// Every kind, gliders first.
inline constexpr std::array<std::string_view, 2> KINDS{KIND_GLIDER, KIND_HPA};

// Whether the text is one of KINDS.
bool is_kind(std::string_view kind);
// "グライダー" for gliders, "人力プロペラ機" for human-powered aircraft, the
// kind itself for any other text.
std::string kind_label(std::string_view kind);

// One stored airframe as a list shows it.
struct StoredAircraft {
    int64_t id = 0;
    std::string name;
    std::string note;
    std::string updated_at;  // "%Y-%m-%d %H:%M:%S", empty when unknown
    AircraftSpec spec;
};

// The stored airframes of a kind, newest save first.
using StoredAircraftSource = std::function<std::vector<StoredAircraft>(const std::string& kind)>;

// The built-in airframes of a kind: the standard glider, the hang glider and
// the pod-and-boom glider; the standard human-powered aircraft.
std::vector<StoredAircraft> preset_aircraft(const std::string& kind);

// The list through the current source (preset_aircraft unless replaced).
// Errors of the source reach the caller.
std::vector<StoredAircraft> stored_aircraft(const std::string& kind);
// Replaces the source of the whole process; an empty one restores the presets.
void set_stored_aircraft_source(StoredAircraftSource source);

}  // namespace halvane::aircraft
