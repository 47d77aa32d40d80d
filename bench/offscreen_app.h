// The one QApplication of a benchmark that builds widgets, on the offscreen
// platform (set before the application exists), made on first use.
#pragma once

#include <QApplication>
#include <QByteArray>

namespace halvane::bench {

inline QApplication& offscreen_app() {
    static int argc = 1;
    static char name[] = "halvane-bench";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication instance(argc, argv);
    (void)offscreen;
    return instance;
}

}  // namespace halvane::bench
