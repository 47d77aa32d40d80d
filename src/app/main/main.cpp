// Entry point of the halvane executable. For now it opens the propeller view
// in a plain window with a status bar for the view's messages.
#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QTextStream>
#include <cstdio>

#include "propeller/ui/emblem.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_constants.h"

int main(int argc, char** argv) {
    // The views draw with OpenGL 2.1's fixed-function pipeline; the format
    // must be the default before the first window exists.
    halvane::set_default_surface_format();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setApplicationName(QStringLiteral("halvane"));
    QApplication::setWindowIcon(halvane::make_app_icon());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Halvane — プロペラ 3Dビューア"));
    auto* view = halvane::PropellerGLWidget::create(&window);
    window.setCentralWidget(view);
    QStatusBar* status = window.statusBar();
    view->status_callback = [status](const QString& text) { status->showMessage(text, 3000); };
    window.resize(1100, 760);

    QTextStream(stdout) << halvane::viewer_description_text() << Qt::endl;
    window.show();
    view->setFocus();
    return app.exec();
}
