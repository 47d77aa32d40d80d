// The application's start-up: default OpenGL surface format, the Qt
// application (HalvaneApplication, with its error backstop) with its style,
// progress-bar style and language manager, the icon, the splash screen kept
// up for at least SPLASH_MIN_DURATION_SEC while the main window is built, the
// main window and the event loop, from the window's showing on with a
// termination signal or a logout taken through its quit (end_requests.h).
// The model code's log goes to the Qt logging categories (common/ui/logging.h).
#pragma once

namespace halvane {

// Runs the application and returns the event loop's exit status. Worker
// processes never get here: the entry function hands them to the worker
// role first (app/worker_protocol.h).
int run_application(int argc, char** argv);

// What the windows of the application and of the stand-alone catalogue are
// wired to: the registered windows, views, pages and engines, and the
// operations of the all-data archive, and the store files that an export
// must not replace. Once, before the first window.
void wire_application();

}  // namespace halvane
