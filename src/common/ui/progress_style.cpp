#include "common/ui/progress_style.h"

#include <QApplication>

namespace halvane {

const char* const MODERN_PROGRESS_QSS = R"(
QProgressBar {
    min-height: 16px;
    max-height: 16px;
    border: 1px solid #c9d3e3;
    border-radius: 9px;
    background: #dfe4ee;
    color: #10243a;
    font-weight: 600;
    text-align: center;
}
QProgressBar::chunk {
    border-radius: 8px;
    margin: 0px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                                stop:0 #5db4ff, stop:0.5 #2a9dff, stop:1 #1687f5);
}
QProgressBar:disabled {
    background: #e8ebf1;
    color: #8a94a3;
}
QProgressBar::chunk:disabled {
    background: #b9c6d8;
}
)";

void apply_modern_progress_style(QApplication* app) {
    if (!app) return;
    const QString current = app->styleSheet();
    if (current.contains(QLatin1String("QProgressBar::chunk"))) return;
    app->setStyleSheet(current + QString::fromUtf8(MODERN_PROGRESS_QSS));
}

}  // namespace halvane
