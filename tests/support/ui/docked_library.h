// A library dock as the main window first opens it: pinned open on the right
// of a 1280 × 800 window, which is shown.
#pragma once

#include <QMainWindow>
#include <QWidget>

#include "common/ui/db_panel_base.h"
#include "support/ui/event_wait.h"

namespace halvane::testing {

template <class Dock>
struct DockedLibrary {
    QMainWindow window;
    Dock* dock = new Dock(&window);

    DockedLibrary() {
        dock->library()->pin_button->setChecked(true);  // it stays open
        window.setCentralWidget(new QWidget);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.resize(1280, 800);
        window.show();
    }
    // Whether the dock has come to its default width.
    bool at_first_width() const {
        return eventually([this] { return dock->width() == CollapsibleDBDock::DEFAULT_W; });
    }
    // The dock resized to `width`: whether it came to it.
    bool at_width(int width) {
        window.resizeDocks({dock}, {width}, Qt::Horizontal);
        return eventually([this, width] { return dock->width() == width; });
    }
};

}  // namespace halvane::testing
