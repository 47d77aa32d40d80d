// Application-wide constants of the launcher: the title, the seven mode keys
// of the main window with their groups, and how a worker process is told
// apart from the application on its command line.
#pragma once

#include <array>
#include <functional>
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

// Mode keys of the main window.
inline constexpr std::string_view MODE_AIRFOIL = "airfoil";
inline constexpr std::string_view MODE_PROPELLER = "propeller";
inline constexpr std::string_view MODE_GLIDER_MODEL = "glider_model";
inline constexpr std::string_view MODE_HPA_MODEL = "hpa_model";
inline constexpr std::string_view MODE_GLIDER = "glider";
inline constexpr std::string_view MODE_HPA = "hpa";
inline constexpr std::string_view MODE_WALK = "walk";

// All seven, in the order of the mode menu.
inline constexpr std::array<std::string_view, 7> ALL_MODES = {MODE_AIRFOIL,      MODE_PROPELLER, MODE_GLIDER_MODEL,
                                                              MODE_HPA_MODEL,    MODE_GLIDER,    MODE_HPA,
                                                              MODE_WALK};
// The two-dimensional analysis mode.
inline constexpr std::array<std::string_view, 1> ANALYSIS_MODES = {MODE_AIRFOIL};
// The modes with a 3-D modelling view.
inline constexpr std::array<std::string_view, 3> MODEL_MODES = {MODE_PROPELLER, MODE_GLIDER_MODEL, MODE_HPA_MODEL};
// The flight modes.
inline constexpr std::array<std::string_view, 2> SIM_MODES = {MODE_GLIDER, MODE_HPA};
// The modes that show the lake scene: the flight modes and walking.
inline constexpr std::array<std::string_view, 3> SCENE_MODES = {MODE_GLIDER, MODE_HPA, MODE_WALK};

template <size_t N>
bool mode_in(std::string_view mode, const std::array<std::string_view, N>& group) {
    for (std::string_view key : group) {
        if (key == mode) return true;
    }
    return false;
}

// The glider and human-powered aircraft modelling modes.
inline bool is_aircraft_mode(std::string_view mode) { return mode == MODE_GLIDER_MODEL || mode == MODE_HPA_MODEL; }
// The modelling modes with a propeller to design and spin: the propeller and
// the human-powered aircraft.
inline bool has_propeller_model(std::string_view mode) { return mode == MODE_PROPELLER || mode == MODE_HPA_MODEL; }

// The command-line marker of a worker process started by one of the
// application's parallel jobs.
inline constexpr std::string_view WORKER_MARKER = "--multiprocessing-fork";

// True when an argument equals WORKER_MARKER and at least one further
// argument follows it: the process is a worker and must start no window.
bool is_worker_command_line(int argc, const char* const* argv);

// Seconds of the wall clock, with fractions.
double wall_clock_seconds();

// The minimum splash wait: while now() is earlier than deadline() (both read
// again on every pass), processes pending events and then sleeps. Returns
// the number of passes; none when the deadline has already passed.
int hold_splash(const std::function<double()>& deadline, const std::function<double()>& now,
                const std::function<void()>& process_events, const std::function<void()>& sleep);

}  // namespace halvane
