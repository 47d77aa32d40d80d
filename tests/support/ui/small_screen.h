// The screen of a small laptop, 1280×720, that every window fits at the
// least size it allows: a window larger than the screen is shown at the
// screen's size by the window system.
#pragma once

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

}  // namespace halvane::testing
