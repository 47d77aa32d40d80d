// Runs the tests of a program that needs a QApplication. The user's settings,
// data and cache folders are redirected to a temporary folder first, so that
// no test reads or writes the user's own settings; the Qt platform is the
// offscreen one for widget tests and X11 (a private Xvfb) for drawing tests.
#pragma once

#include <QApplication>

#include <functional>
#include <memory>

namespace halvane::testing {

// Makes the program's application object; a plain QApplication when empty.
using ApplicationFactory = std::function<std::unique_ptr<QApplication>(int& argc, char** argv)>;

int run_qt_tests(int argc, char** argv, const ApplicationFactory& make_application = {});

}  // namespace halvane::testing
