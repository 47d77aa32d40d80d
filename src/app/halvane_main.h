// Application-wide constants of the launcher: the title, the seven modes of
// the main window with their keys and groups, and how a worker process is told
// apart from the application on its command line.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvane {

// Base of the main window's title, the splash title and the about box. The
// joining sign is the full-width plus; the program's version is the run of
// digits and points after "version-".
inline constexpr std::string_view APP_NAME = "Brisane＋Calvet version-0.05";

// The version taken from APP_NAME ("0.05").
std::string app_version();
// The run of digits and points after "version-" in `name`; empty when absent.
std::string version_of(std::string_view name);

// The seven modes of the main window, in the order of the mode menu.
enum class AppMode { Airfoil, Propeller, GliderModel, HpaModel, Glider, Hpa, Walk };

// The key text of a mode, as settings, file names and other windows know it:
// "airfoil", "propeller", "glider_model", "hpa_model", "glider", "hpa",
// "walk". The one place where modes meet their texts.
std::string_view mode_key(AppMode mode);
// The mode of a key text; nothing for an unknown key.
std::optional<AppMode> mode_from_key(std::string_view key);

// All seven, in the order of the mode menu.
inline constexpr std::array<AppMode, 7> ALL_MODES = {AppMode::Airfoil,  AppMode::Propeller, AppMode::GliderModel,
                                                     AppMode::HpaModel, AppMode::Glider,    AppMode::Hpa,
                                                     AppMode::Walk};
// The two-dimensional analysis mode.
inline constexpr std::array<AppMode, 1> ANALYSIS_MODES = {AppMode::Airfoil};
// The modes with a 3-D modelling view.
inline constexpr std::array<AppMode, 3> MODEL_MODES = {AppMode::Propeller, AppMode::GliderModel, AppMode::HpaModel};
// The flight modes.
inline constexpr std::array<AppMode, 2> SIM_MODES = {AppMode::Glider, AppMode::Hpa};
// The modes that show the lake scene: the flight modes and walking.
inline constexpr std::array<AppMode, 3> SCENE_MODES = {AppMode::Glider, AppMode::Hpa, AppMode::Walk};

template <size_t N>
bool mode_in(AppMode mode, const std::array<AppMode, N>& group) {
    for (AppMode member : group) {
        if (member == mode) return true;
    }
    return false;
}

// The glider and human-powered aircraft modelling modes.
inline bool is_aircraft_mode(AppMode mode) { return mode == AppMode::GliderModel || mode == AppMode::HpaModel; }
// The modelling modes with a propeller to design and spin: the propeller and
// the human-powered aircraft.
inline bool has_propeller_model(AppMode mode) { return mode == AppMode::Propeller || mode == AppMode::HpaModel; }
// The modes that show the human-powered aircraft, modelled or flying. A window
// that analyses one of the two aircraft takes this one there and the glider
// in every other mode: the aircraft the user is looking at, or the glider.
inline bool shows_hpa(AppMode mode) { return mode == AppMode::HpaModel || mode == AppMode::Hpa; }

// The command-line marker of a worker process started by one of the
// application's parallel jobs.
inline constexpr std::string_view WORKER_MARKER = "--multiprocessing-fork";

// True when an argument equals WORKER_MARKER and at least one further
// argument follows it: the process is a worker and must start no window.
bool is_worker_command_line(int argc, const char* const* argv);

// The command-line switch that starts the propeller viewer on its own (the
// base main window with the propeller view, without the application's modes)
// in place of the application.
inline constexpr std::string_view PROPELLER_VIEWER_SWITCH = "--propeller-viewer";

// True when an argument equals PROPELLER_VIEWER_SWITCH.
bool is_propeller_viewer_command_line(int argc, const char* const* argv);

// The command-line switch that starts the airfoil catalogue on its own (the
// catalogue window as the only main window) in place of the application.
inline constexpr std::string_view AIRFOIL_DATABASE_SWITCH = "--airfoil-database";

// True when an argument equals AIRFOIL_DATABASE_SWITCH.
bool is_airfoil_database_command_line(int argc, const char* const* argv);

// Seconds of a monotonic clock, with fractions: a step of the calendar clock
// (a time-server correction at boot) neither stretches nor cuts the splash.
double splash_clock_seconds();

// The minimum splash wait: while now() is earlier than deadline() (both read
// again on every pass), processes pending events and then sleeps. Returns
// the number of passes; none when the deadline has already passed.
int hold_splash(const std::function<double()>& deadline, const std::function<double()>& now,
                const std::function<void()>& process_events, const std::function<void()>& sleep);

}  // namespace halvane
