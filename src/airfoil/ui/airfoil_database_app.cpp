// The catalogue as an application of its own: icon, splash screen while the
// window is built (at least 0.7 s in all), then the window and the event loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QSplashScreen>
#include <QThread>

#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_dialogs.h"
#include "airfoil/xfoil_display.h"
#include "common/ui/language_manager.h"

namespace halvane::airfoil_database_main {

int run_standalone(QApplication& app) {
    // The window is Japanese alone: Qt's buttons, file dialogs and menus too.
    const QtJapaneseTexts qt_texts;
    app.setWindowIcon(make_icon());
    QSplashScreen splash(splash_pixmap());
    splash.showMessage(QStringLiteral("データベースを起動中…"), Qt::AlignBottom | Qt::AlignHCenter, QColor(255, 255, 255));
    splash.show();
    QApplication::processEvents();
    // Working folders of XFOIL runs of an earlier start that was killed.
    xfoil::remove_stale_working_folders();
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    while (clock.elapsed() < 700) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    splash.finish(&window);
    window.show();
    return app.exec();
}

}  // namespace halvane::airfoil_database_main
