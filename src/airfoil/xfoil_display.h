// The private X server that XFOIL draws into, and the life of the driver's
// processes and working folders. This XFOIL build computes nothing with its
// graphics switched off (it stops on a floating-point trap), and with
// graphics on it needs a display: the application starts one Xvfb of its own
// on first use (no TCP listener, a display number the server picks itself)
// and stops it at exit. The user's display is never used.
//
// Every child of the driver (the server, XFOIL) is ended by the kernel when
// the application ends, however it ends; working folders that a killed
// application left behind are removed at the next start.
#pragma once

#include <chrono>
#include <string>

namespace halvane::xfoil {

// Prefixes of the driver's temporary working folders ("<prefix><pid>-XXXXXX",
// see make_temp_folder): the private server's font folder, a session's
// folder, the folder of one catalogue sweep, that of one stoppable sweep (a
// batch case or a single analysis) and that of one set of pressure
// distributions.
inline constexpr const char* FONT_FOLDER_PREFIX = "halvane-xfonts-";
inline constexpr const char* SESSION_FOLDER_PREFIX = "xfoilgui_";
inline constexpr const char* SWEEP_FOLDER_PREFIX = "airfoil_db_";
inline constexpr const char* BATCH_FOLDER_PREFIX = "airfoil_batch_";
inline constexpr const char* PRESSURE_FOLDER_PREFIX = "airfoil_inv_";

// Longest wait of the liveness check for the server's answer.
inline constexpr std::chrono::milliseconds DISPLAY_CHECK_TIMEOUT{2000};

// The DISPLAY value (":N") of the private server. A running server is first
// checked (a connection set-up that must be answered within
// DISPLAY_CHECK_TIMEOUT); one that has ended or does not answer (stopped,
// hung) is ended and replaced. The server is started when none runs.
// Throws XfoilError when Xvfb is missing or does not start.
std::string private_display();

// Stops the private server now (it is also stopped at exit). The next call of
// private_display() starts a new one.
void stop_private_display();

// Process id of the running private server, 0 when none runs.
long private_display_pid();

// True when the X server of the local display ":N" (or ":N.S") accepts a
// connection and answers its set-up within `timeout`.
bool display_answers(const std::string& display, std::chrono::milliseconds timeout);

// Removes the driver's working folders whose owner process has ended (see
// remove_stale_temp_folders); the application calls it at start. Returns how
// many were removed.
int remove_stale_working_folders();

}  // namespace halvane::xfoil
