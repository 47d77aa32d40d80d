// The layouts of the plan/front dimension editor as pure functions: from a
// projection, the airframe and the overlay's size to the lines to paint and
// the places of the editor's widgets. The editor applies the placements to
// its widgets (a placement that is not visible hides the widget and keeps
// its geometry); a widget a layout does not name keeps its place.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <Eigen/Core>

#include <functional>
#include <optional>
#include <vector>

#include "view3d/ui/overlay_kit.h"

namespace halvane {

namespace aircraft {
struct AircraftSpec;
}

// The widgets of the plan/front editor that a layout places: the fixed
// boxes, their captions, the stage button, the root airfoil selector, and
// the widgets of the stage row `row`.
enum class EditorWidget {
    SpanBox, FuseBox, TailSpanBox, TailChordBox, SweepBox, DihedralBox, DihedralOutBox, BreakBox, FinBox,
    TailSpanBox2, BlendBox,
    SpanLabel, FuseLabel, TailSpanLabel, TailChordLabel, SweepLabel, DihedralLabel, DihedralOutLabel, BreakLabel,
    FinLabel, TailSpanLabel2, BlendLabel,
    AddButton, AirfoilLabel, AirfoilCombo,
    RowChord, RowPct, RowDist, RowDel, RowMinus, RowPlus, RowChordLabel, RowFoil, RowFoilLabel,
};

struct WidgetPlacement {
    EditorWidget widget;
    int row = -1;  // the stage row of a Row* widget
    QPointF center;
    bool visible = true;
    QString text;  // a new caption; empty: unchanged
    bool operator==(const WidgetPlacement&) const = default;
};

struct OverlayLayout {
    std::vector<overlay::OverlayLine> lines;
    std::vector<WidgetPlacement> placements;

    // The last placement of a widget, if any.
    const WidgetPlacement* find(EditorWidget widget, int row = -1) const;
};

// A model point's pixel, or none.
using Projection = std::function<std::optional<QPoint>(const Eigen::Vector3d&)>;

// The plan view of a conventional airframe: span, fuselage length, the
// chord and position of each planform break (rows alternate between the
// wings, above and below), stage button and blending width, sweep, tail
// span and chord, and the root airfoil selector. `rows` is the number of
// stage rows the editor has. Nothing is laid out when a wing tip, the nose
// or the tail end has no pixel. The lines hang on the airframe's loft: the
// span and the fuselage length in the plane of the wing root (wing_origin),
// the tail's span and chord on h_tail_planform's root leading edge.
OverlayLayout layout_plan(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay, int rows);

// Whether the root airfoil selector and its caption, centred on the given
// points (after the placements so far), would come within 4 px of another
// shown widget.
using OverlapTest = std::function<bool(const OverlayLayout& so_far, QPointF combo, QPointF label)>;

// The front view of a conventional airframe: span, dihedral break and both
// dihedral angles on the right-hand wing, each break's distance from the
// centre line (alternating wings), stage button and blending width, fin
// height, tail span, and the root airfoil selector above the span line, or
// below it when that place is taken. Nothing without the root and both tips.
// The fin's height runs along fin_planform's quarter-chord line, the tail's
// span from h_tail_planform's root quarter chord.
OverlayLayout layout_front(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay, int rows,
                           const OverlapTest& overlaps);

// The hang glider's plan view: the span, the chord of each station on the
// right-hand wing with its box group in a column beside it, and the airfoil
// of each panel on the left-hand wing in a column beside that. Nothing
// without both tips and the root chord.
OverlayLayout layout_hang_plan(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay, int rows);

// The y of the fuselage-length box: just nose-side of the most nose-ward
// leading edge, kept within the nose-to-tail line.
int fuse_box_y(const Projection& project, const aircraft::AircraftSpec& spec, QPoint nose, QPoint tail);

}  // namespace halvane
