// The screen of a small laptop, 1280×720, that every window fits at the
// least size it allows: a window larger than the screen is shown at the
// screen's size by the window system. And whether a window opens inside its
// screen.
#pragma once

#include <QScreen>
#include <QSize>
#include <QWidget>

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

}  // namespace halvane::testing
