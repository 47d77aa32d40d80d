#include "flight/scene_config.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/text.h"
#include "flight/scene_terrain.h"

namespace halvane::lake_scene {

namespace {

const SceneConfig& defaults() {
    static const SceneConfig d;
    return d;
}

// NaN keeps the default; everything else is clamped (infinities included).
double bounded(double v, FieldRange r, double fallback) {
    if (std::isnan(v)) return fallback;
    return std::clamp(v, r.lo, r.hi);
}

int bounded_int(long long v, long long lo, long long hi) {
    return static_cast<int>(std::clamp(v, lo, hi));
}

// Seeds stay well inside int so that a builder may add its own offset.
constexpr long long kSeedMax = 1'000'000'000;

}  // namespace

SceneConfig& SceneConfig::set_deck_height_m(double v) {
    deck_height_m_ = bounded(v, limits::deck_height_m, defaults().deck_height_m_);
    return *this;
}

SceneConfig& SceneConfig::set_deck_width_m(double v) {
    deck_width_m_ = bounded(v, limits::deck_width_m, defaults().deck_width_m_);
    return *this;
}

SceneConfig& SceneConfig::set_deck_length_m(double v) {
    deck_length_m_ = bounded(v, limits::deck_length_m, defaults().deck_length_m_);
    return *this;
}

SceneConfig& SceneConfig::set_platform_style(std::string_view v) {
    // Cut at a character boundary, never inside a UTF-8 sequence.
    platform_style_ = std::string(utf8_prefix(v, limits::platform_style_max_bytes));
    return *this;
}

SceneConfig& SceneConfig::set_offshore_m(double v) {
    offshore_m_ = bounded(v, limits::offshore_m, defaults().offshore_m_);
    return *this;
}

SceneConfig& SceneConfig::set_pier_length_m(double v) {
    pier_length_m_ = bounded(v, limits::pier_length_m, defaults().pier_length_m_);
    // Keep the slope short of the new land end.
    pier_slope_length_m_ = std::min(pier_slope_length_m_, pier_length_m_ - limits::pier_flat_min_m);
    return *this;
}

SceneConfig& SceneConfig::set_pier_slope_length_m(double v) {
    const double slope = bounded(v, limits::pier_slope_length_m, defaults().pier_slope_length_m_);
    pier_slope_length_m_ = std::min(slope, pier_length_m_ - limits::pier_flat_min_m);
    return *this;
}

SceneConfig& SceneConfig::set_pier_width_m(double v) {
    pier_width_m_ = bounded(v, limits::pier_width_m, defaults().pier_width_m_);
    return *this;
}

SceneConfig& SceneConfig::set_revetment_batter(double v) {
    revetment_batter_ = bounded(v, limits::revetment_batter, defaults().revetment_batter_);
    return *this;
}

SceneConfig& SceneConfig::set_n_trees(long long v) {
    n_trees_ = bounded_int(v, 0, limits::n_trees_max);
    return *this;
}

SceneConfig& SceneConfig::set_marker_interval_m(double v) {
    marker_interval_m_ = bounded(v, limits::marker_interval_m, defaults().marker_interval_m_);
    return *this;
}

SceneConfig& SceneConfig::set_marker_count(long long v) {
    marker_count_ = bounded_int(v, 0, limits::marker_count_max);
    return *this;
}

SceneConfig& SceneConfig::set_seed(long long v) {
    seed_ = bounded_int(v, 0, kSeedMax);
    return *this;
}

double SceneConfig::deck_back_z() const { return shoreline_z(0.0) - offshore_m_; }

double SceneConfig::deck_front_z() const { return deck_back_z() - deck_length_m_; }

Vec3 SceneConfig::launch_point() const { return Vec3(0.0, deck_height_m_ + 1.15, deck_front_z() + 1.0); }

double SceneConfig::structure_length_m() const { return shoreline_z(0.0) - deck_front_z(); }

void SceneConfig::apply_layout(std::string_view name) {
    for (const LayoutPreset& p : LAYOUT_PRESETS) {
        if (name == p.name) {
            set_offshore_m(p.offshore_m);
            // Pier first, so the slope is checked against the new length.
            set_pier_length_m(p.pier_length_m);
            set_pier_slope_length_m(p.pier_slope_length_m);
            return;
        }
    }
    throw InvalidValue("会場レイアウトが見つかりません: " + std::string(name));
}

void SceneConfig::apply_platform_style(std::string_view name) {
    set_platform_style(name);
    if (name == "merivon") {
        set_deck_width_m(12.0);
        set_deck_length_m(20.0);
    } else if (name == "merivon2" || name == "merivon3") {
        set_deck_width_m(23.3);
        set_deck_length_m(25.0);
    } else {
        set_deck_width_m(13.0);
        set_deck_length_m(26.0);
    }
}

const std::vector<std::string>& SceneConfig::field_names() {
    static const std::vector<std::string> names{
        "deck_height_m", "deck_width_m",        "deck_length_m", "platform_style",   "offshore_m",
        "pier_length_m", "pier_slope_length_m", "pier_width_m",  "revetment_batter", "n_trees",
        "marker_interval_m", "marker_count",    "seed"};
    return names;
}

Json SceneConfig::field(std::string_view name) const {
    if (name == "deck_height_m") return deck_height_m_;
    if (name == "deck_width_m") return deck_width_m_;
    if (name == "deck_length_m") return deck_length_m_;
    if (name == "platform_style") return platform_style_;
    if (name == "offshore_m") return offshore_m_;
    if (name == "pier_length_m") return pier_length_m_;
    if (name == "pier_slope_length_m") return pier_slope_length_m_;
    if (name == "pier_width_m") return pier_width_m_;
    if (name == "revetment_batter") return revetment_batter_;
    if (name == "n_trees") return n_trees_;
    if (name == "marker_interval_m") return marker_interval_m_;
    if (name == "marker_count") return marker_count_;
    if (name == "seed") return seed_;
    throw InvalidValue("会場設定の項目がありません: " + std::string(name));
}

Json SceneConfig::to_json() const {
    Json out = Json::object();
    for (const std::string& name : field_names()) out[name] = field(name);
    return out;
}

namespace {

// A whole number from a JSON number: integers as they are (clamped into long
// long), other numbers truncated toward zero; NaN and non-numbers give
// nothing.
bool json_integer(const Json& v, long long& out) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<unsigned long long>();
            out = u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                      ? std::numeric_limits<long long>::max()
                      : static_cast<long long>(u);
        } else {
            out = v.get<long long>();
        }
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isnan(d)) return false;
        constexpr double big = 9.0e18;
        out = static_cast<long long>(std::clamp(std::trunc(d), -big, big));
        return true;
    }
    return false;
}

}  // namespace

bool SceneConfig::set_field(std::string_view name, const Json& value) {
    if (name == "platform_style") {
        if (!value.is_string()) return false;
        set_platform_style(value.get<std::string>());
        return true;
    }
    if (name == "n_trees" || name == "marker_count" || name == "seed") {
        long long n = 0;
        if (!json_integer(value, n)) return false;
        if (name == "n_trees") set_n_trees(n);
        else if (name == "marker_count") set_marker_count(n);
        else set_seed(n);
        return true;
    }
    if (!value.is_number()) return false;
    const double d = value.get<double>();
    if (name == "deck_height_m") set_deck_height_m(d);
    else if (name == "deck_width_m") set_deck_width_m(d);
    else if (name == "deck_length_m") set_deck_length_m(d);
    else if (name == "offshore_m") set_offshore_m(d);
    else if (name == "pier_length_m") set_pier_length_m(d);
    else if (name == "pier_slope_length_m") set_pier_slope_length_m(d);
    else if (name == "pier_width_m") set_pier_width_m(d);
    else if (name == "revetment_batter") set_revetment_batter(d);
    else if (name == "marker_interval_m") set_marker_interval_m(d);
    else return false;
    return true;
}

SceneConfig SceneConfig::from_json(const Json& stored) {
    SceneConfig cfg;
    if (!stored.is_object()) return cfg;
    for (const std::string& name : field_names()) {
        auto it = stored.find(name);
        if (it != stored.end()) cfg.set_field(name, *it);
    }
    return cfg;
}

PlatformStyle style_of(const SceneConfig& cfg) {
    const std::string& s = cfg.platform_style();
    if (s == "merivon") return PlatformStyle::Merivon;
    if (s == "merivon2" || s == "merivon3") return PlatformStyle::Merivon2;
    return PlatformStyle::Default;
}

}  // namespace halvane::lake_scene
