#include "propeller/propeller_fields.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "common/errors.h"
#include "common/field_range.h"
#include "common/number_text.h"

namespace halvane::geometry {

namespace {

using Member = std::variant<int PropellerSpec::*, double PropellerSpec::*, std::string PropellerSpec::*,
                            bool PropellerSpec::*, std::optional<BladeDesign> PropellerSpec::*>;

struct FieldEntry {
    std::string_view name;
    Member member;
};

#define HALVANE_FIELD(name) FieldEntry{#name, &PropellerSpec::name}

const std::array<FieldEntry, 22>& field_entries() {
    static const std::array<FieldEntry, 22> entries{{
        HALVANE_FIELD(n_blades),
        HALVANE_FIELD(diameter_mm),
        HALVANE_FIELD(pitch_mm),
        HALVANE_FIELD(hub_radius_mm),
        HALVANE_FIELD(spinner_len_mm),
        HALVANE_FIELD(backplate_len_mm),
        HALVANE_FIELD(root_chord_mm),
        HALVANE_FIELD(max_chord_mm),
        HALVANE_FIELD(tip_chord_mm),
        HALVANE_FIELD(thickness_root),
        HALVANE_FIELD(thickness_tip),
        HALVANE_FIELD(camber_root),
        HALVANE_FIELD(camber_tip),
        HALVANE_FIELD(airfoil_id),
        HALVANE_FIELD(airfoil_name),
        HALVANE_FIELD(airfoil_scale),
        HALVANE_FIELD(blade_json),
        HALVANE_FIELD(airfoil_blend_rr),
        HALVANE_FIELD(design),
        HALVANE_FIELD(rake_deg),
        HALVANE_FIELD(skew_deg),
        HALVANE_FIELD(pitch_offset_deg),
    }};
    return entries;
}

#undef HALVANE_FIELD

const FieldEntry& entry_named(std::string_view name) {
    for (const auto& entry : field_entries()) {
        if (entry.name == name) return entry;
    }
    throw InvalidValue("プロペラ諸元に項目 " + std::string(name) + " はありません");
}

Json vector_json(const Eigen::VectorXd& v) {
    Json out = Json::array();
    for (Eigen::Index i = 0; i < v.size(); ++i) out.push_back(v[i]);
    return out;
}

std::optional<Eigen::VectorXd> finite_vector(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    Eigen::VectorXd out(static_cast<Eigen::Index>(value.size()));
    Eigen::Index i = 0;
    for (const auto& item : value) {
        auto d = json_item_double(item);
        if (!d || !std::isfinite(*d)) return std::nullopt;
        out[i++] = *d;
    }
    return out;
}

}  // namespace

const std::array<PropellerFieldInfo, 22>& propeller_spec_fields() {
    static const std::array<PropellerFieldInfo, 22> fields = [] {
        std::array<PropellerFieldInfo, 22> out{};
        const auto& entries = field_entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            const PropellerFieldKind kind = std::visit(
                [](auto member) {
                    using T = std::remove_reference_t<decltype(std::declval<PropellerSpec&>().*member)>;
                    if constexpr (std::is_same_v<T, int>) return PropellerFieldKind::Integer;
                    else if constexpr (std::is_same_v<T, double>) return PropellerFieldKind::Real;
                    else if constexpr (std::is_same_v<T, std::string>) return PropellerFieldKind::Text;
                    else if constexpr (std::is_same_v<T, bool>) return PropellerFieldKind::Flag;
                    else return PropellerFieldKind::Design;
                },
                entries[i].member);
            out[i] = {entries[i].name, kind};
        }
        return out;
    }();
    return fields;
}

Json propeller_field(const PropellerSpec& spec, std::string_view name) {
    return std::visit(
        [&](auto member) -> Json {
            const auto& value = spec.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::optional<BladeDesign>>) {
                return value ? design_json(*value) : Json(nullptr);
            } else {
                return Json(value);
            }
        },
        entry_named(name).member);
}

bool set_propeller_field(PropellerSpec& spec, std::string_view name, const Json& value) {
    return std::visit(
        [&](auto member) -> bool {
            auto& field = spec.*member;
            using T = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<T, std::string>) {
                if (!value.is_string()) return false;
                field = value.get<std::string>();
            } else if constexpr (std::is_same_v<T, std::optional<BladeDesign>>) {
                if (value.is_null()) {
                    field.reset();
                    return true;
                }
                auto design = design_from_json(value);
                if (!design) return false;
                field = std::move(design);
            } else {
                if (!value.is_number() && !value.is_boolean()) return false;
                const double number = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
                if (propeller_field_problem(name, number)) return false;
                if constexpr (std::is_same_v<T, double>) {
                    field = number;
                } else if constexpr (std::is_same_v<T, bool>) {
                    field = number != 0.0;
                } else {
                    field = static_cast<int>(trunc_to_int(number));
                }
            }
            return true;
        },
        entry_named(name).member);
}

namespace {

// Every number not listed stays within a million.

constexpr double LONGEST_MM = 1e6;

constexpr FieldRange FIELD_RANGES[] = {
    {"n_blades", 1.0, MAX_BLADES + 0.999, false},
    {"diameter_mm", 0.0, MAX_DIAMETER_MM, true},
    {"pitch_mm", -LONGEST_MM, LONGEST_MM, false},
    {"hub_radius_mm", 0.0, MAX_DIAMETER_MM, false},
    {"spinner_len_mm", 0.0, LONGEST_MM, false},
    {"backplate_len_mm", 0.0, LONGEST_MM, false},
    {"root_chord_mm", 0.0, MAX_DIAMETER_MM, false},
    {"max_chord_mm", 0.0, MAX_DIAMETER_MM, false},
    {"tip_chord_mm", 0.0, MAX_DIAMETER_MM, false},
    {"thickness_root", 0.0, 1.0, false},
    {"thickness_tip", 0.0, 1.0, false},
    {"camber_root", -1.0, 1.0, false},
    {"camber_tip", -1.0, 1.0, false},
    {"airfoil_id", 0.0, 2.1e9, false},
    {"airfoil_blend_rr", 0.0, 1.0, false},
    {"rake_deg", -90.0, 90.0, true},
    {"skew_deg", -90.0, 90.0, true},
    {"pitch_offset_deg", -90.0, 90.0, false},
};

}  // namespace

std::optional<std::string> propeller_field_problem(std::string_view name, double value) {
    const std::string subject = "プロペラ諸元の " + std::string(name);
    const auto problem = field_range_problem(FIELD_RANGES, name, value);
    // The range holds its high end; a rake of a right angle shifts the tip
    // tan(90°) ≈ 1.6e16 radii along the axis.
    if (!problem && name == "rake_deg" && !(std::abs(value) < 90.0))
        return value_refusal(subject, value, "レイク角は ±90° 未満にしてください");
    if (!problem) return std::nullopt;
    if (std::isfinite(value) && name == "n_blades")
        return value_refusal(subject, value, "1 以上 " + std::to_string(MAX_BLADES) + " 以下の整数にしてください");
    return value_refusal(subject, value, *problem);
}

std::optional<std::string> propeller_problem(const PropellerSpec& spec) {
    for (const auto& field : propeller_spec_fields()) {
        if (field.kind != PropellerFieldKind::Integer && field.kind != PropellerFieldKind::Real) continue;
        const Json value = propeller_field(spec, field.name);
        if (auto problem = propeller_field_problem(field.name, value.get<double>())) return problem;
    }
    // A hub at or past the tip leaves no blade outside it: the blade root,
    // clamped inside the tip, would be analysed and built within the hub.
    if (!(spec.hub_radius_mm < spec.radius_mm()))
        return value_refusal("プロペラ諸元の hub_radius_mm", spec.hub_radius_mm, HUB_PAST_TIP);
    return std::nullopt;
}

Json propeller_snapshot(const PropellerSpec& spec) {
    Json out = Json::object();
    for (const auto& field : propeller_spec_fields()) out[std::string(field.name)] = propeller_field(spec, field.name);
    return out;
}

Json design_json(const BladeDesign& design) {
    Json out = Json::object();
    out["r_m"] = vector_json(design.r_m);
    out["chord_m"] = vector_json(design.chord_m);
    out["beta_rad"] = vector_json(design.beta_rad);
    out["name"] = design.name;
    return out;
}

std::optional<BladeDesign> design_from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto member = [&](const char* key) -> std::optional<Eigen::VectorXd> {
        auto it = value.find(key);
        return it == value.end() ? std::nullopt : finite_vector(*it);
    };
    auto r = member("r_m");
    auto chord = member("chord_m");
    auto beta = member("beta_rad");
    if (!r || !chord || !beta) return std::nullopt;
    if (r->size() < 2 || chord->size() != r->size() || beta->size() != r->size()) return std::nullopt;
    if ((*r)[0] <= 0.0) return std::nullopt;
    for (Eigen::Index i = 1; i < r->size(); ++i) {
        if (!((*r)[i] > (*r)[i - 1])) return std::nullopt;
    }
    BladeDesign design;
    design.r_m = std::move(*r);
    design.chord_m = std::move(*chord);
    design.beta_rad = std::move(*beta);
    auto name = value.find("name");
    if (name != value.end()) {
        if (!name->is_string()) return std::nullopt;
        design.name = name->get<std::string>();
    }
    return design;
}

}  // namespace halvane::geometry
