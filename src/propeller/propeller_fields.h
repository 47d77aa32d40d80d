// The fields of PropellerSpec by name: their stored order and kinds, reading
// and writing a field as a plain JSON value, and the whole record as a JSON
// snapshot. The stores make one column per field in this order, and the
// flight records and the aircraft store keep snapshots built from it, so the
// order and the names are a stored format.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "propeller/geometry.h"

namespace halvane::geometry {

enum class PropellerFieldKind { Integer, Real, Text, Flag, Design };

struct PropellerFieldInfo {
    std::string_view name;
    PropellerFieldKind kind;
};

// The 22 fields in their stored order.
const std::array<PropellerFieldInfo, 22>& propeller_spec_fields();

// A field's value as a plain JSON value: an integer, a real, text, true or
// false, or for `design` null or the design's snapshot (design_json).
// Throws InvalidValue for an unknown name.
Json propeller_field(const PropellerSpec& spec, std::string_view name);

// Sets a field from a plain JSON value: a number (or a truth value) fits an
// integer, real or flag field when propeller_field_problem finds nothing
// (an integer field truncates toward zero), text fits a text field, and
// null or an object of the design's form (design_from_json) fits `design`.
// Returns false and leaves the field unchanged for a value that does not
// fit. Throws InvalidValue for an unknown name.
bool set_propeller_field(PropellerSpec& spec, std::string_view name, const Json& value);

// The most blades and the largest diameter of a propeller.
inline constexpr int MAX_BLADES = 12;
inline constexpr double MAX_DIAMETER_MM = 20000.0;

// Why `value` makes no propeller as the numeric or flag field `name`: it is
// not finite or lies outside the field's range (1 to MAX_BLADES blades, a
// diameter above 0 and up to MAX_DIAMETER_MM, lengths not negative, ratios
// and angles within their bounds). Nothing when it fits. The message names
// the field.
std::optional<std::string> propeller_field_problem(std::string_view name, double value);
// Why a hub radius makes no propeller beside its diameter.
inline constexpr const char* HUB_PAST_TIP = "ハブ半径は翼端半径(直径の半分)より小さくしてください";
// The first numeric or flag field of the propeller that
// propeller_field_problem refuses, as its message; then a hub radius at or
// past the tip radius (no blade outside the hub; HUB_PAST_TIP, naming
// hub_radius_mm); nothing when all fit.
std::optional<std::string> propeller_problem(const PropellerSpec& spec);

// Every field by name, in stored order.
Json propeller_snapshot(const PropellerSpec& spec);

// The design as a plain JSON object of its fields in declaration order:
// "r_m", "chord_m" and "beta_rad" as arrays of numbers, then "name".
Json design_json(const BladeDesign& design);

// A design from an object with the arrays "r_m", "chord_m" and "beta_rad"
// (numbers, or texts spelling numbers) and the text "name" ("Larrabee" when
// missing), members in any order. Nothing unless the three arrays are equally
// long with at least two finite values each and the radii positive and
// strictly ascending: a blade is only ever built from a usable distribution.
std::optional<BladeDesign> design_from_json(const Json& value);

}  // namespace halvane::geometry
