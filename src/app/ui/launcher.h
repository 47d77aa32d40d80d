// The application's start-up: default OpenGL surface format, the Qt
// application (HalvaneApplication, with its error backstop) with its style,
// progress-bar style and language manager, the icon, the splash screen kept
// up for at least SPLASH_MIN_DURATION_SEC while the main window is built, the
// main window and the event loop, from the splash on with a termination
// signal or a logout taken through the window's quit (end_requests.h).
// The model code's log goes to the Qt logging categories (common/ui/logging.h).
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace halvane {

class HalvaneApplication;

// Runs the application and returns the event loop's exit status. Worker
// processes never get here: the entry function hands them to the worker
// role first (app/worker_protocol.h).
int run_application(int argc, char** argv);

// The start once the application is set up: the splash shown, `prepare`
// run, the main window made by `make_window` while the splash stays up, the
// window shown and the event loop run; its exit status. An end asked during
// the start (a termination signal, a logout) closes the window once the
// loop runs, as its quit does.
int run_start(HalvaneApplication& app, const std::function<void()>& prepare,
              const std::function<std::unique_ptr<QWidget>()>& make_window);

// What the windows of the application and of the stand-alone catalogue are
// wired to: the registered windows, views, pages and engines, and the
// operations of the all-data archive, and the store files that an export
// must not replace. Once, before the first window.
void wire_application();

}  // namespace halvane
