// The side-view layout of the fuselage editor as a pure function: from a
// projection, the airframe and the overlay's size to the rings on the model,
// the enlarged section drawings with their leader lines and size texts, the
// places of the coordinate boxes, the spine plot with its height boxes and
// the mark of the wing position.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

#include "aircraft/ui/planform_layout.h"

namespace halvane {

namespace aircraft {
struct AircraftSpec;
}

struct SideLine {
    enum Kind { Leader, Spine, Wing };
    QPointF start;
    QPointF end;
    Kind kind = Leader;
    bool operator==(const SideLine&) const = default;
};

struct SideText {
    QPoint position;  // left end of the baseline
    QString text;     // untranslated
    bool operator==(const SideText&) const = default;
};

struct SideLayout {
    // False when there was nothing to lay out (no stations, rows not yet
    // rebuilt, no station on screen): only the fixed controls stand.
    bool laid_out = false;
    std::vector<QPolygonF> rings;   // 28 points + the first again, per projected station
    std::vector<QPolygonF> shapes;  // 48 points + the first again, per placed station
    std::vector<SideLine> lines;    // leaders, then spine lines, then the wing line
    std::vector<SideText> texts;
    std::vector<QPointF> spine_points;
    std::optional<QPointF> wing_reference;
    // Coordinate box centre of each placed station (its label 64 px above).
    std::vector<std::pair<int, QPoint>> boxes;
    // Height-box y of each placed spine row (box at width - 72, label at width - 158).
    std::vector<std::pair<int, int>> spine_boxes;
    // The spine title's y (at width - 100).
    int spine_title_y = 60;

    bool operator==(const SideLayout&) const = default;
};

using overlay::slot;

// Lays out the stations of the airframe (the default ones that
// seed_fuselage_stations gives in place of a stored text that is no table;
// nothing when there are none or their number differs from `rows`), `spine_rows` height boxes paired with the
// spine points, and the wing mark. A station whose ring or centre does not
// project, or whose stored ring cannot be resampled, is left out.
SideLayout layout_side(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay, int rows,
                       int spine_rows);

}  // namespace halvane
