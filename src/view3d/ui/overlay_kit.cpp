#include "view3d/ui/overlay_kit.h"

#include <QWidget>

namespace halvane::overlay {

void place(QWidget* widget, int cx, int cy, bool visible) {
    if (!visible) {
        widget->hide();
        return;
    }
    if (widget->minimumSize() != widget->maximumSize()) widget->adjustSize();
    // Real halves, then truncation toward zero (not rounding, not floor).
    const int x = static_cast<int>(cx - widget->width() / 2.0);
    const int y = static_cast<int>(cy - widget->height() / 2.0);
    widget->move(x, y);
    widget->show();
    widget->raise();
}

}  // namespace halvane::overlay
