#include "flight/flight_record.h"

#include <exception>

#include "common/errors.h"
#include "common/json_text.h"
#include "propeller/propeller_fields.h"

namespace halvane::flight {

namespace {

// The snapshot's object, or nothing for an empty, invalid or non-object text.
// The store writes a non-finite number as a bare NaN or Infinity token: such
// a snapshot is read whole, and only the field of that number keeps its
// default.
std::optional<Json> snapshot_object(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    Json parsed = try_parse_json(*text);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

}  // namespace

simulation_db::FlightOutcome flight_outcome(const FlightModel& model) {
    simulation_db::FlightOutcome out;
    out.crashed = model.crashed;
    out.crash_reason = model.crash_reason;
    out.distance_m = model.distance_m;
    out.time_s = model.time_s;
    out.wind_speed = model.wind_speed;
    out.wind_dir_deg = model.wind_dir_deg;
    out.engine_kind = model.engine_kind;
    const Json profile = model.engine_profile_json();
    if (!profile.is_null() && !profile.empty()) out.engine_profile = profile;
    out.flight_spec = profile_json(glider_spec_profile(model.spec));
    out.mass_kg = model.spec.mass_kg;
    out.pilot_power_w = model.spec.pilot_power_w;
    return out;
}

aircraft::AircraftSpec restore_airframe(const std::optional<std::string>& text, aircraft::AircraftSpec base) {
    const std::optional<Json> object = snapshot_object(text);
    if (!object) return base;
    for (const auto& field : aircraft::aircraft_spec_fields()) {
        const auto it = object->find(std::string(field.name));
        if (it == object->end()) continue;
        aircraft::FieldValue value;
        if (it->is_string()) value = it->get<std::string>();
        else if (it->is_boolean()) value = it->get<bool>();
        else if (it->is_number()) value = it->get<double>();
        else continue;
        try {
            aircraft::set_field(base, field.name, value);
        } catch (const InvalidValue&) {
            // A value of another kind than its field keeps the default.
        }
    }
    return base;
}

geometry::PropellerSpec restore_propeller(const std::optional<std::string>& text, geometry::PropellerSpec base) {
    const std::optional<Json> object = snapshot_object(text);
    if (!object) return base;
    for (const auto& field : geometry::propeller_spec_fields()) {
        const auto it = object->find(std::string(field.name));
        if (it == object->end()) continue;
        if (field.kind == geometry::PropellerFieldKind::Design && !it->is_null()) continue;
        geometry::set_propeller_field(base, field.name, *it);
    }
    return base;
}

lake_scene::SceneConfig restore_scene(const std::optional<std::string>& text) {
    const std::optional<Json> object = snapshot_object(text);
    return object ? lake_scene::SceneConfig::from_json(*object) : lake_scene::SceneConfig();
}

}  // namespace halvane::flight
