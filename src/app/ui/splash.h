// The start-up picture of the application, painted in code: a sky, the lake
// along the bottom, the dark launch platform, the flight line rising from it
// to a small glider, the propeller emblem and the title with a subtitle.
#pragma once

#include <QPixmap>
#include <QString>

namespace halvane {

// Seconds the start-up splash image stays up at least, counted from just
// before the main window is built.
inline constexpr double SPLASH_MIN_DURATION_SEC = 1.0;

}  // namespace halvane

namespace halvane::halvane_main {

// The picture at w x h pixels (the splash screen uses the defaults).
QPixmap make_splash_pixmap(int w = 600, int h = 330);

// The subtitle: the competition line (through `tr`) and, on a second line,
// the technology the application is built with.
QString splash_subtitle();

// The technology line of the subtitle.
inline constexpr const char* SPLASH_TECHNOLOGY = "C++20 + OPENGL 2.1";

}  // namespace halvane::halvane_main
