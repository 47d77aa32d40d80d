// The geometry and the two layouts of the propeller's dimension editor as pure
// functions of the propeller and a snapshot of the view's camera: the blade
// stations in SI units, the two ends of a station's chord placed exactly as
// the blade mesh builder places the drawn blade, the side-view section
// outline, and from those the lines, texts, section outlines and widget
// places of the front view and of the side view. The editor applies the
// placements to its widgets in order; a widget a pass does not name keeps its
// place and visibility.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <Eigen/Core>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "view3d/ui/overlay_kit.h"

namespace halvane {

namespace geometry {
struct PropellerSpec;
}

namespace prop_planform {

// A station of the blade table in SI units: radius (m), chord (m) and blade
// angle from the plane of rotation (rad).
struct Station {
    double r = 0.0;
    double chord = 0.0;
    double beta = 0.0;
    bool operator==(const Station&) const = default;
};

// The stations of the propeller's table in table order, the blade angle as
// the blade is drawn (the spec's pitch offset included); empty without a
// table.
std::vector<Station> station_geometry(const geometry::PropellerSpec& spec);

// The largest station chord in metres, or 0.001 without stations: the scale
// of the side view's section drawings.
double largest_station_chord(const std::vector<Station>& stations);

// Points (one per row, x y z) turned about X by `angle_rad`, +Y towards +Z.
Eigen::MatrixX3d rotate_x(const Eigen::MatrixX3d& points, double angle_rad);

// Leading and trailing edge, in the model frame, of the section at radius r
// with the given chord and blade angle on blade `blade` (taken modulo the
// blade count): quarter chord on the span axis, rake, skew growing with the
// square of the span fraction, then the blade's azimuth.
std::pair<Eigen::Vector3d, Eigen::Vector3d> chord_points(const geometry::PropellerSpec& spec, double r,
                                                         double chord_m, double beta_rad, int blade = 0);

// The side-view outline of the blade section at radius r (40 points per
// surface, the blade's own airfoils and blending), drawn flat at `px_per_m`
// with its quarter chord at `at`, upper surface up and the chord turned
// clockwise by the blade angle.
QPolygonF section_polygon(const geometry::PropellerSpec& spec, double r, double chord_m, double beta_rad,
                          double px_per_m, QPointF at);

// The widgets a layout places or hides: the fixed ones and, with a row
// index, those of a station row.
enum class Widget {
    DiaBox, HubBox, BladesBox, BlendBox, AddButton, AirfoilCombo, AirfoilLabel,
    DiaLabel, HubLabel, BladesLabel, BlendLabel, TitleLabel, HideButton,
    RowPos, RowChord, RowBeta, RowDel, RowFoil, RowFoilLabel,
};

struct Placement {
    Widget widget;
    int row = -1;
    QPoint center;
    bool visible = true;
    bool operator==(const Placement&) const = default;
};

// A painted text: baseline start and the untranslated text.
struct PaintedText {
    QPoint pos;
    QString text;
    bool operator==(const PaintedText&) const = default;
};

struct Layout {
    std::vector<overlay::OverlayLine> lines;
    std::vector<PaintedText> texts;
    std::vector<QPolygonF> shapes;
    // In the order the editor applies them.
    std::vector<Placement> placements;
    // The title's new text, when the pass sets one.
    QString title;

    // The last placement of a widget, if any.
    const Placement* find(Widget widget, int row = -1) const;
    bool operator==(const Layout&) const = default;
};

// A model point's pixel, or none.
using Projection = std::function<std::optional<QPoint>(const Eigen::Vector3d&)>;
// The catalogue name of an airfoil id ("" when unknown).
using NameOf = std::function<std::string(int airfoil_id)>;

// Every widget of the editor in its fixed order (the hide button excepted):
// the fixed boxes, add button, airfoil selector and caption, the five
// captions, then per row r/R, chord, pitch, remove, airfoil, caption.
std::vector<std::pair<Widget, int>> all_widgets(int rows);

// The side view: every widget but the station airfoil selectors hidden, the
// title and the hide button placed, and per projected station its section
// outline at a free place beside the blade, a leader from the chord's middle,
// two text lines and its airfoil selector. `rows` is the editor's number of
// station rows.
Layout layout_side(const Projection& project, const geometry::PropellerSpec& spec, QSize overlay, int rows,
                   const NameOf& name_of);

// The front view: the diameter and hub dimensions with their boxes, the left
// column (blade count, add button, blending width, hide button), a chord
// dimension and a box cluster per projected station, and the propeller-wide
// airfoil selector. Nothing when a tip, the hub or the centre has no pixel.
Layout layout_front(const Projection& project, const geometry::PropellerSpec& spec, QSize overlay, int rows);

}  // namespace prop_planform
}  // namespace halvane
