// main() of the tests that need a QApplication. The user's settings, data and
// cache folders are redirected to a temporary folder first, so that no test
// reads or writes the user's own settings.
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"

int main(int argc, char** argv) {
    halvane::testing::TempDir home;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        std::filesystem::path dir = home.path() / var;
        std::filesystem::create_directories(dir);
        setenv(var, dir.c_str(), 1);
    }
    // Widget tests draw offscreen; drawing tests run under tools/with-xvfb.sh,
    // which selects the X11 platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
