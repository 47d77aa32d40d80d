// The private X server that XFOIL draws into. This XFOIL build computes
// nothing with its graphics switched off (it stops on a floating-point trap),
// and with graphics on it needs a display: the application starts one Xvfb of
// its own on first use (no TCP listener, a display number the server picks
// itself) and stops it at exit. The user's display is never used.
#pragma once

#include <string>

namespace halvane::xfoil {

// The DISPLAY value (":N") of the private server, starting it when it is not
// running. Throws XfoilError when Xvfb is missing or does not start.
std::string private_display();

// Stops the private server now (it is also stopped at exit). The next call of
// private_display() starts a new one.
void stop_private_display();

// Process id of the running private server, 0 when none runs.
long private_display_pid();

}  // namespace halvane::xfoil
