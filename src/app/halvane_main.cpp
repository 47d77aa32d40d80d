#include "app/halvane_main.h"

#include <chrono>
#include <utility>

namespace halvane {

std::string version_of(std::string_view name) {
    constexpr std::string_view tag = "version-";
    const size_t at = name.find(tag);
    if (at == std::string_view::npos) return {};
    std::string out;
    for (size_t i = at + tag.size(); i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= '0' && c <= '9') || c == '.') {
            out.push_back(c);
        } else {
            break;
        }
    }
    return out;
}

std::string app_version() { return version_of(APP_NAME); }

namespace {

constexpr std::pair<AppMode, std::string_view> MODE_KEYS[] = {
    {AppMode::Airfoil, "airfoil"},         {AppMode::Propeller, "propeller"}, {AppMode::GliderModel, "glider_model"},
    {AppMode::HpaModel, "hpa_model"},      {AppMode::Glider, "glider"},       {AppMode::Hpa, "hpa"},
    {AppMode::Walk, "walk"},
};

}  // namespace

std::string_view mode_key(AppMode mode) {
    for (const auto& [m, key] : MODE_KEYS) {
        if (m == mode) return key;
    }
    return {};
}

std::optional<AppMode> mode_from_key(std::string_view key) {
    for (const auto& [m, k] : MODE_KEYS) {
        if (k == key) return m;
    }
    return std::nullopt;
}

bool is_worker_command_line(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == WORKER_MARKER) return i + 1 < argc;
    }
    return false;
}

namespace {

bool has_switch(int argc, const char* const* argv, std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == name) return true;
    }
    return false;
}

}  // namespace

bool is_propeller_viewer_command_line(int argc, const char* const* argv) {
    return has_switch(argc, argv, PROPELLER_VIEWER_SWITCH);
}

bool is_airfoil_database_command_line(int argc, const char* const* argv) {
    return has_switch(argc, argv, AIRFOIL_DATABASE_SWITCH);
}

double splash_clock_seconds() {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_start).count();
}

int hold_splash(const std::function<double()>& deadline, const std::function<double()>& now,
                const std::function<void()>& process_events, const std::function<void()>& sleep) {
    int passes = 0;
    while (now() < deadline()) {
        process_events();
        sleep();
        ++passes;
    }
    return passes;
}

}  // namespace halvane
