// Constants of the 3-D views: background defaults, axis gizmo sizes, axis
// colours, the start zoom of a new view and the OpenGL surface format.
// Colours that a view may change are copied from these defaults; the
// defaults never change.
#pragma once

#include <QColor>
#include <QString>
#include <QSurfaceFormat>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvane {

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

// Zoom of a new or reset view: the camera stands zoom * model radius * 2.2
// from the model centre.
inline constexpr double DEFAULT_ZOOM = 1.45;

// The surface format the views need: compatibility profile OpenGL 2.1, a
// 24-bit depth buffer and 4 samples. Set as the default before any window.
void set_default_surface_format();

// What a context of the default surface format gives on this machine, made
// once through a small context of its own (the first call needs the
// application object): why it cannot be made or used (for the user, in
// Japanese; empty when it can), the format it got and the driver's renderer.
struct OpenGlProbe {
    QString problem;
    QSurfaceFormat format;
    std::string renderer;
};
const OpenGlProbe& default_opengl();

// Why the views cannot draw on this machine: no OpenGL context of the
// default format, or one below OpenGL 2.1 (the text, in Japanese, for the
// user); nothing when they can. Needs the application object.
std::optional<QString> missing_opengl();

// When missing_opengl() gives a reason, tells it (a message box where the
// platform has a screen for one, the log always) and returns true: a start
// that went on would fail at the first picture of a view (Qt stops on a
// null context when it composes the window).
bool refuse_start_without_opengl(const QString& title);

}  // namespace halvane
