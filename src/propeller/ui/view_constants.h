// Constants of the propeller viewer: background defaults, axis gizmo sizes,
// axis colours and the start values of a new view. Colours that a view may
// change are copied from these defaults; the defaults never change.
//
// Lengths convert with geometry::MM and geometry::INCH_MM.
#pragma once

#include <QColor>
#include <QString>
#include <vector>
#include <utility>

namespace halvane {

// Seconds the start-up splash image stays up at least, counted from just
// before the main window is built.
inline constexpr double SPLASH_MIN_DURATION_SEC = 1.0;

// Background of a 3-D view: the solid colour, and the vertical gradient that a
// new view starts with (also the splash image's background).
inline const QColor DEFAULT_BG_SOLID{10, 15, 31};
inline const QColor DEFAULT_BG_GRADIENT_TOP{70, 95, 200};
inline const QColor DEFAULT_BG_GRADIENT_BOTTOM{90, 55, 150};

// Axis gizmo, in widget pixels: its centre lies GIZMO_CX_MARGIN in from the
// right edge and GIZMO_CY_MARGIN down from the top; an axis end whose turned
// direction is (dx, dy, dz) is drawn at centre + (dx, -dy) * GIZMO_RADIUS with
// a ball of radius GIZMO_BALL_R, over a disc of radius GIZMO_BG_R.
inline constexpr int GIZMO_CX_MARGIN = 70;
inline constexpr int GIZMO_CY_MARGIN = 70;
inline constexpr int GIZMO_RADIUS = 42;
inline constexpr int GIZMO_BALL_R = 9;
inline constexpr int GIZMO_BG_R = GIZMO_RADIUS + GIZMO_BALL_R + 8;
// An axis whose turned positive direction has a depth below -GIZMO_DEPTH_EPS
// shows its negative end as the front end.
inline constexpr double GIZMO_DEPTH_EPS = 1e-6;

// An axis-name keyed table in a fixed order (small, so a vector of pairs).
template <class V>
using AxisMap = std::vector<std::pair<QString, V>>;

template <class V>
const V* axis_map_find(const AxisMap<V>& map, const QString& key) {
    for (const auto& entry : map) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

// One opaque colour per modelling axis name "x", "y", "z" (red, blue, green).
const AxisMap<QColor>& AXIS_COLORS();

// Spin speed of a new view, revolutions per minute.
inline constexpr double DEFAULT_RPM = 1200.0;
// Zoom of a new or reset view: the camera stands zoom * model radius * 2.2
// from the model centre.
inline constexpr double DEFAULT_ZOOM = 1.45;

// Fixed-point text with `decimals` digits, independent of the locale, for
// status messages, dialog lines and tree rows.
QString fixed_text(double value, int decimals);

// The viewer's description: title, what it draws and its controls. Shown by
// the controls help and written to standard output at start-up.
QString viewer_description_text();

}  // namespace halvane
