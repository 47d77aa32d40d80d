#include "app/ui/launcher.h"

#include <QSplashScreen>
#include <QThread>

#include "airfoil/xfoil_display.h"
#include "app/archive_operations.h"
#include "app/halvane_main.h"
#include "app/ui/application.h"
#include "app/ui/end_requests.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/splash.h"
#include "app/ui/window_registry.h"
#include "common/ui/interface_font.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/progress_style.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/emblem.h"
#include "view3d/ui/view_constants.h"

namespace halvane {

void wire_application() {
    register_application_windows();
    install_archive_operations();
    install_store_protection();
}

int run_application(int argc, char** argv) {
    set_default_surface_format();
    HalvaneApplication app(argc, argv);
    forward_model_log();
    QApplication::setStyle(QStringLiteral("Fusion"));
    apply_interface_font(&app);
    apply_modern_progress_style(&app);
    // Creates the manager, stores it as the application property
    // "language_manager" and applies the saved language.
    LanguageManager::install(&app);
    QApplication::setWindowIcon(make_app_icon());
    if (refuse_start_without_opengl(QString::fromUtf8(APP_NAME.data(), static_cast<qsizetype>(APP_NAME.size())))) return 1;

    return run_start(
        app,
        [] {
            // Working folders of XFOIL runs of an earlier start that was killed.
            xfoil::remove_stale_working_folders();
            wire_application();
        },
        [] { return std::make_unique<HalvaneMainWindow>(); });
}

int run_start(HalvaneApplication& app, const std::function<void()>& prepare,
              const std::function<std::unique_ptr<QWidget>()>& make_window) {
    // From the splash on a termination signal or a logout closes the window
    // as its quit does, asking before edits are lost; one taken before the
    // window is up is taken again once the event loop runs.
    const EndRequests end_requests(app);
    QSplashScreen splash(halvane_main::make_splash_pixmap());
    splash.showMessage(halvane::tr(QStringLiteral("ソフトウェア起動中...")), Qt::AlignBottom | Qt::AlignHCenter,
                       QColor(255, 255, 255));
    splash.show();
    QApplication::processEvents();

    prepare();
    const double start = splash_clock_seconds();
    const std::unique_ptr<QWidget> window = make_window();
    // Its native window, and with it the OpenGL compositing of its 3-D views,
    // is made while the splash waits anyway rather than by the show after
    // the wait (about a tenth of a second on software OpenGL).
    window->winId();
    hold_splash([start] { return start + SPLASH_MIN_DURATION_SEC; }, splash_clock_seconds,
                [] { QApplication::processEvents(); }, [] { QThread::msleep(10); });
    // The splash closes as soon as the window is on screen (finish waits
    // for the window to be exposed, so the window is shown first).
    window->show();
    splash.finish(window.get());
    return app.exec();
}

}  // namespace halvane
