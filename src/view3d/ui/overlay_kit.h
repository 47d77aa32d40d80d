// The look and the placement rules that every dimension overlay shares (the
// aircraft's plan/front and side editors, the propeller's blade editor): red
// lines on the model, inputs on an almost opaque white ground with a dark-red
// border, and widgets centred on screen points.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Eigen/Core>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPainter;
class QWidget;

namespace halvane::overlay {

// Pen of the dimension and leader lines.
inline const QColor LINE_COLOR{214, 30, 26};
inline constexpr double LINE_W = 2.0;

// Value boxes of the plan/front editor.
inline const QString BOX_STYLE = QStringLiteral(
    "QDoubleSpinBox { background: rgba(255,255,255,240); border: 1px solid #b02018; border-radius: 3px; "
    "padding: 0 2px; font-size: 12px; }"
    "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { width: 26px; subcontrol-origin: border; }"
    "QDoubleSpinBox::up-button { subcontrol-position: top right; }"
    "QDoubleSpinBox::down-button { subcontrol-position: bottom right; }");
// Every label of the overlays.
inline const QString LABEL_STYLE = QStringLiteral(
    "QLabel { background: rgba(255,255,255,220); color: #8a1410; border: 1px solid #d0605a; border-radius: 3px; "
    "padding: 0 3px; font-size: 11px; }");
// Push and tool buttons of the overlays.
inline const QString BUTTON_STYLE = QStringLiteral(
    "QPushButton, QToolButton { background: rgba(255,255,255,235); border: 1px solid #b02018; border-radius: 3px; "
    "padding: 1px 6px; font-size: 11px; }");

// The tool tip of every value box of the overlays.
inline const QString SPIN_TOOL_TIP = QStringLiteral("▲▼で少しずつ変えられます（ホイールでも動きます）");

// ------------------------------------------------------------ projection

// What an overlay needs of the view beneath it to find the pixel of a model
// point: its size, camera distance factor, model radius, pan, trackball
// rotation (3 x 3), spin about X (degrees; the propeller view's spin, 0 for
// the aircraft editors) and model centre.
struct OverlayCamera {
    int width = 1;
    int height = 1;
    double zoom = 1.0;
    double model_radius = 1.0;
    double pan_x = 0.0;
    double pan_y = 0.0;
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    double spin_deg = 0.0;
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
};

// The view's model-view-projection (perspective 40 degrees, near 0.01, far
// 100, eye at zoom x model_radius x 2.2, then pan, rotation, spin and centre),
// worked out once for a layout pass.
class OverlayProjector {
public:
    explicit OverlayProjector(const OverlayCamera& camera);

    // The pixel (origin top left, y down, truncated toward zero) of a model
    // point, or none for a point in the eye plane (|w| < 1e-9). Points off
    // screen and behind the eye are not refused.
    std::optional<QPoint> operator()(const Eigen::Vector3d& point) const;

    const Eigen::Matrix4d& matrix() const { return _matrix; }
    // The view's size, each at least 1.
    int width() const { return _width; }
    int height() const { return _height; }

private:
    Eigen::Matrix4d _matrix;
    int _width = 1;
    int _height = 1;
};

// ---------------------------------------------------------------- lines

// A line on screen in overlay pixels: a dimension line (an arrow head at
// each end) or a plain leader line.
struct OverlayLine {
    enum Kind { Dim, Leader };
    QPoint p1;
    QPoint p2;
    Kind kind = Leader;
    bool operator==(const OverlayLine&) const = default;
};

// An open arrow head at `tip` of the line from `other`: two strokes 10 px
// back along the line and 4 px to each side (ends truncated toward zero);
// nothing for a line of no length.
void arrow(QPainter& painter, QPoint tip, QPoint other);
// The lines in order with the LINE_COLOR/LINE_W pen, each dimension line
// followed by its two heads; the pen stays set.
void draw_lines(QPainter& painter, const std::vector<OverlayLine>& lines);
// draw_lines on `device`, antialiased. Opens no painter on `device` when
// there is no line.
void paint_lines(QWidget* device, const std::vector<OverlayLine>& lines);

// -------------------------------------------------------- inputs, placement

// A value box of the overlays' look, child of `parent`, a new_number_box
// (spin_boxes.h): range, step, decimals, suffix, fixed (width + 12) x 42,
// right-aligned, no keyboard tracking (a typed value arrives once, on Enter or focus loss). Not
// connected, placed or shown.
QDoubleSpinBox* make_spin(QWidget* parent, double lo, double hi, double step, int decimals = 2,
                          const QString& suffix = QStringLiteral(" m"), int width = 118);
// A caption of the overlays' look, fitted to its text.
QLabel* make_label(QWidget* parent, const QString& text);
// The captions of an overlay by key, in the order they were made.
using Captions = std::vector<std::pair<std::string, QLabel*>>;
// The first caption under `key`; null when there is none.
QLabel* caption(const Captions& captions, const std::string& key);

// Hides `widget` (keeping its geometry) when `visible` is false; otherwise
// fits it to its size hint when its size is not fixed, centres it on
// (cx, cy) (the corner truncated toward zero), shows it and raises it.
void place(QWidget* widget, double cx, double cy, bool visible = true);
// Where to centre the label of a point at x = cx in an overlay `width`
// wide: `gap` pixels toward the middle (a point at the middle goes left).
int label_x(int cx, int width, int gap = 152);
// The k-th of `count` places spread evenly from lo to hi (truncated toward
// zero); the middle (floored) for a single place.
int slot(int k, int count, int lo, int hi);
// The middle of two pixels, each half floored (toward minus infinity).
QPoint floor_mid(QPoint a, QPoint b);
// One of `widgets`, grown by `margin`, meets another shown child widget of
// `parent` (the given widgets are not tested against each other).
bool overlaps_others(const QWidget* parent, const std::vector<const QWidget*>& widgets, int margin = 4);

// ------------------------------------------------------- keeping apart

// Where a layout pass puts a widget, and the group it moves with (a box with
// its caption, a station's inputs); group -1 stays where the layout put it.
struct Footprint {
    QRect rect;
    int group = -1;
};
// The rectangle that `place` gives `widget` centred on (cx, cy), the widget
// first fitted to its size hint as `place` fits it.
QRect footprint(QWidget* widget, double cx, double cy);
// The vertical offsets, one per group 0 .. groups - 1, that keep the groups
// of a pass off each other. Taken in order, a group whose rectangles, grown
// by `margin`, meet a rectangle that stays or one of a group before it
// moves by the least multiple of `step` (down before up, at most `reach`
// pixels) that clears it while it stays between `top` and `bottom`; a group
// clear where it stands, or that no such offset clears, keeps 0.
std::vector<int> clearing_offsets(const std::vector<Footprint>& footprints, int groups, int top, int bottom,
                                  int margin = 4, int step = 6, int reach = 240);
// The union of the rectangles of `group`; empty when it has none.
QRect group_area(const std::vector<Footprint>& footprints, int group);
// Each leader of `lines` follows the box it leads to, from the same model
// point: its far end moves by the offset of the group of the nearest
// footprint (by centre) within `reach` pixels of it. Dimension lines stay
// on the model.
void follow(std::vector<OverlayLine>& lines, const std::vector<Footprint>& footprints,
            const std::vector<int>& offsets, int reach = 20);

}  // namespace halvane::overlay
