// The screen of a small laptop, 1280×720, that every window fits at the
// least size it allows: a window larger than the screen is shown at the
// screen's size by the window system. Whether a window opens inside its
// screen, and whether its scrolled panes cut their fields at the side.
#pragma once

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace halvane::testing {

inline constexpr QSize SMALL_SCREEN(1280, 720);

// The least size the window allows: its own minimum size, or its layout's
// where it sets none.
inline QSize least_size(const QWidget* window) {
    const QSize least = window->minimumSize();
    return least.isEmpty() ? window->minimumSizeHint() : least;
}

// Whether the window can take the small screen's size.
inline bool fits_small_screen(const QWidget* window) {
    const QSize least = least_size(window);
    return least.width() <= SMALL_SCREEN.width() && least.height() <= SMALL_SCREEN.height();
}

// Whether the window opens inside the usable area of its screen, as far as
// its least size allows: a window that cannot be smaller may be larger.
inline bool opens_within_its_screen(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return true;
    const QSize room = screen->availableGeometry().size().expandedTo(least_size(window));
    return window->width() <= room.width() && window->height() <= room.height();
}

// How much of its widget's width a scroll area cuts at the side: the widget's
// needed width past its width, or its width past the viewport (a horizontal
// scroll bar). None for a pane that scrolls only up and down.
inline int cut_at_the_side(const QScrollArea* area) {
    const QWidget* inner = area->widget();
    if (!inner) return 0;
    return std::max({0, inner->minimumSizeHint().width() - inner->width(), inner->width() - area->viewport()->width(),
                     area->horizontalScrollBar()->maximum()});
}

// The scroll areas shown in the window that cut their widgets at the side,
// each with the width its widget needs and the width of its viewport.
inline QStringList panes_cut_at_the_side(const QWidget* window) {
    QStringList cut;
    for (const QScrollArea* area : window->findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(window) || cut_at_the_side(area) == 0) continue;
        cut << QStringLiteral("%1 in %2: needs %3, shows %4")
                   .arg(QString::fromLatin1(area->widget()->metaObject()->className()),
                        QString::fromLatin1(area->parentWidget()->metaObject()->className()))
                   .arg(area->widget()->minimumSizeHint().width())
                   .arg(area->viewport()->width());
    }
    return cut;
}

}  // namespace halvane::testing
