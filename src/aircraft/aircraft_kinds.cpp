#include "aircraft/aircraft_kinds.h"

#include <algorithm>
#include <mutex>

namespace halvane::aircraft {

namespace {

std::mutex& source_mutex() {
    static std::mutex m;
    return m;
}

StoredAircraftSource& source_slot() {
    static StoredAircraftSource source;
    return source;
}

}  // namespace

bool is_kind(std::string_view kind) { return std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end(); }

std::string kind_label(std::string_view kind) {
    if (kind == KIND_GLIDER) return "グライダー";
    if (kind == KIND_HPA) return "人力プロペラ機";
    return std::string(kind);
}

std::vector<StoredAircraft> preset_aircraft(const std::string& kind) {
    if (kind == KIND_HPA) {
        return {{1, "標準人力プロペラ機 (既定)", "起動時の既定諸元。翼幅 28.3 m。", "", human_powered_airframe()}};
    }
    if (kind != KIND_GLIDER) return {};
    return {{1, "標準グライダー (既定)", "起動時の既定諸元。翼幅 13.4 m の 2 段上反角機。", "", glider_airframe()},
            {2, "ハンググライダー (既定)", "", "", hang_glider_airframe()},
            {3, "翠湖型グライダー (既定)", "", "", tessaro_glider_airframe()}};
}

std::vector<StoredAircraft> stored_aircraft(const std::string& kind) {
    StoredAircraftSource source;
    {
        std::lock_guard lock(source_mutex());
        source = source_slot();
    }
    return source ? source(kind) : preset_aircraft(kind);
}

void set_stored_aircraft_source(StoredAircraftSource source) {
    std::lock_guard lock(source_mutex());
    source_slot() = std::move(source);
}

}  // namespace halvane::aircraft
