#include "support/ui/qt_test_run.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/test_support.h"

namespace {

// The scaling, font resolution, theme and style of the desktop the program is
// run from change what is drawn and where: they are dropped before any other
// static set-up of the program runs, so that a test may still choose its own
// (the high-DPI view test sets QT_SCALE_FACTOR).
//
// So is its locale. The application object takes it for Qt's number boxes
// (under de_DE a box shows 3,0 ° and reads a typed 12.5 as 12) and for the C
// library (std::stod stops at the point): every program runs in the C locale
// with UTF-8 text, as a program without Qt starts. A test of a decimal-comma
// locale sets one itself (DecimalCommaLocale, QLocale::setDefault).
struct DesktopSettingsDropped {
    DesktopSettingsDropped() {
        for (const char* var :
             {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
              "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI",
              "QT_FONT_DPI", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE"}) {
            unsetenv(var);
        }
        setenv("LC_ALL", "C.UTF-8", 1);
    }
};
__attribute__((init_priority(101))) const DesktopSettingsDropped desktop_settings_dropped;

}  // namespace

namespace halvane::testing {

int run_qt_tests(int argc, char** argv, const ApplicationFactory& make_application) {
    halvane::testing::TempDir home;
    // Qt's test mode puts its cache (and the OpenGL shader cache) under
    // $HOME/.qttest whatever XDG_CACHE_HOME says: the home folder is the
    // temporary one too, so no test writes into the user's.
    setenv("HOME", home.path().c_str(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        std::filesystem::path dir = home.path() / var;
        std::filesystem::create_directories(dir);
        setenv(var, dir.c_str(), 1);
    }
    // The program chooses its platform itself, whatever the desktop it is run
    // from. Drawing tests need real OpenGL contexts: the X11 platform, on the
    // private Xvfb that tools/with-xvfb.sh starts for them. Widget tests draw
    // offscreen and never reach an X server: with DISPLAY set the offscreen
    // platform would open that server for its OpenGL contexts, and the tests
    // would meet whatever driver it has.
#if HALVANE_TEST_DRAWING
    qputenv("QT_QPA_PLATFORM", "xcb");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
#endif
    QStandardPaths::setTestModeEnabled(true);
    // QSettings does not follow the XDG variables in test mode (it would use
    // ~/.qttest): point every format and scope at the temporary folder too.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope,
                           QString::fromStdString((home.path() / "settings/user").string()));
        QSettings::setPath(format, QSettings::SystemScope,
                           QString::fromStdString((home.path() / "settings/system").string()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    const std::unique_ptr<QApplication> app =
        make_application ? make_application(argc, argv) : std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace halvane::testing
