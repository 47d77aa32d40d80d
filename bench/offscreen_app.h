// The one QApplication of a benchmark that builds widgets, on the offscreen
// platform (set before the application exists), made on first use.
#pragma once

#include <QApplication>
#include <QByteArray>

namespace halvane::bench {

// The application is never destroyed: among the exit handlers, after Qt's
// per-thread storage is gone, its destructor would delete the widgets a
// benchmark leaves behind and crash in them.
inline QApplication& offscreen_app() {
    static int argc = 1;
    static char name[] = "halvane-bench";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* const instance = new QApplication(argc, argv);
    (void)offscreen;
    return *instance;
}

}  // namespace halvane::bench
