// The lake venue's frame, shared constants and configuration record.
//
// Scene frame: X runs along the shoreline, Y is up with the still water at
// WATER_LEVEL, Z runs from the shore outward (Z < 0 over the lake, the glide
// direction; Z > 0 over land). Metres throughout; colours are RGB in 0..1.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"

namespace halvane::lake_scene {

// A point, direction, size or colour, computed in double precision.
using Vec3 = Eigen::Vector3d;

inline constexpr double WATER_LEVEL = 0.0;
inline const Vec3 HORIZON_COLOR{0.72, 0.80, 0.90};
inline const Vec3 LAND_HAZE_COLOR{0.62, 0.57, 0.47};

// One venue layout: the three fields apply_layout sets.
struct LayoutPreset {
    const char* name;
    double offshore_m;
    double pier_length_m;
    double pier_slope_length_m;
};
inline constexpr std::array<LayoutPreset, 2> LAYOUT_PRESETS{{
    {"compact", 45.0, 82.0, 34.0},
    {"full", 154.0, 190.0, 40.0},
}};

// Ranges every stored or edited value is brought into. Venue values use the
// ranges of the simulator's settings dialog; the rest keep every builder
// finite and bounded in work.
struct FieldRange {
    double lo;
    double hi;
};
namespace limits {
inline constexpr FieldRange deck_height_m{4.0, 40.0};
inline constexpr FieldRange deck_width_m{4.0, 60.0};
inline constexpr FieldRange deck_length_m{8.0, 60.0};
inline constexpr FieldRange offshore_m{0.0, 160.0};
inline constexpr FieldRange pier_length_m{20.0, 260.0};
inline constexpr FieldRange pier_slope_length_m{8.0, 160.0};
// The slope ends at least this far short of the pier's land end.
inline constexpr double pier_flat_min_m = 8.0;
inline constexpr FieldRange pier_width_m{1.0, 20.0};
inline constexpr FieldRange revetment_batter{0.0, 1.0};
inline constexpr int n_trees_max = 2000;
inline constexpr FieldRange marker_interval_m{5.0, 500.0};
inline constexpr int marker_count_max = 50;
inline constexpr std::size_t platform_style_max_bytes = 64;
}  // namespace limits

// The venue's main dimensions and platform style. Every setter brings its
// value into the field's range (a NaN leaves the field at its default), so
// no stored value can make a builder divide by zero or run without end; the
// slope is also kept at most the pier length minus 8 m, re-checked when the
// pier length changes. Derived positions are computed on every read.
class SceneConfig {
public:
    SceneConfig() = default;

    // Fields, in declaration (storage) order.
    double deck_height_m() const { return deck_height_m_; }
    double deck_width_m() const { return deck_width_m_; }
    double deck_length_m() const { return deck_length_m_; }
    const std::string& platform_style() const { return platform_style_; }
    double offshore_m() const { return offshore_m_; }
    double pier_length_m() const { return pier_length_m_; }
    double pier_slope_length_m() const { return pier_slope_length_m_; }
    double pier_width_m() const { return pier_width_m_; }
    double revetment_batter() const { return revetment_batter_; }
    int n_trees() const { return n_trees_; }
    double marker_interval_m() const { return marker_interval_m_; }
    int marker_count() const { return marker_count_; }
    int seed() const { return seed_; }

    SceneConfig& set_deck_height_m(double v);
    SceneConfig& set_deck_width_m(double v);
    SceneConfig& set_deck_length_m(double v);
    // Any text is kept (a text that is none of the four style keys builds the
    // default platform); only its length is bounded.
    SceneConfig& set_platform_style(std::string_view v);
    SceneConfig& set_offshore_m(double v);
    SceneConfig& set_pier_length_m(double v);
    SceneConfig& set_pier_slope_length_m(double v);
    SceneConfig& set_pier_width_m(double v);
    SceneConfig& set_revetment_batter(double v);
    SceneConfig& set_n_trees(long long v);
    SceneConfig& set_marker_interval_m(double v);
    SceneConfig& set_marker_count(long long v);
    SceneConfig& set_seed(long long v);

    // Derived positions.
    double deck_back_z() const;   // shoreline_z(0) - offshore_m
    double deck_front_z() const;  // deck_back_z - deck_length_m
    Vec3 launch_point() const;    // (0, deck_height_m + 1.15, deck_front_z + 1)
    double structure_length_m() const;  // shoreline_z(0) - deck_front_z

    // Sets offshore_m, pier_length_m and pier_slope_length_m from
    // LAYOUT_PRESETS; an unknown name fails with InvalidValue and changes
    // nothing.
    void apply_layout(std::string_view name);
    // Stores the style and the deck size that goes with it (12 x 20 for
    // "merivon", 23.3 x 25 for "merivon2"/"merivon3", 13 x 26 otherwise).
    void apply_platform_style(std::string_view name);

    // The thirteen field names in storage order.
    static const std::vector<std::string>& field_names();
    // One JSON object with a member per field, in storage order.
    Json to_json() const;
    // The value of one field by name; InvalidValue for an unknown name.
    Json field(std::string_view name) const;
    // Sets one field by name through its setter. A value of the wrong kind
    // (text for a number, a number for the style) is ignored; an unknown
    // name is ignored. Returns whether the field was set.
    bool set_field(std::string_view name, const Json& value);
    // A default configuration with every field the object names set by name,
    // in storage order; members that are missing keep their defaults.
    static SceneConfig from_json(const Json& stored);

    bool operator==(const SceneConfig&) const = default;

private:
    double deck_height_m_ = 10.0;
    double deck_width_m_ = 13.0;
    double deck_length_m_ = 26.0;
    std::string platform_style_ = "default";
    double offshore_m_ = 45.0;
    double pier_length_m_ = 82.0;
    double pier_slope_length_m_ = 34.0;
    double pier_width_m_ = 4.4;
    double revetment_batter_ = 0.2;
    int n_trees_ = 320;
    double marker_interval_m_ = 50.0;
    int marker_count_ = 9;
    int seed_ = 7;
};

// Style branches shared by every builder and query.
enum class PlatformStyle { Default, Merivon, Merivon2 };
// "merivon" -> Merivon, "merivon2"/"merivon3" -> Merivon2, anything else -> Default.
PlatformStyle style_of(const SceneConfig& cfg);

}  // namespace halvane::lake_scene
