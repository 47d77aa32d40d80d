// The geometry of the fuselage lines drawing: on one canvas of 800 x 400
// units, oblique side (b), front (a) and plan (c) views around a rotatable
// 3-D wireframe whose hidden lines are dashed. Pure functions: the pass turns
// the sections and the view state into an ordered list of polylines, discs
// and texts in canvas units, which the window paints as they come.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/surface_fairing.h"

namespace halvane::fairing {

struct Point2 {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point2&) const = default;
};

// The 3-D view's state: degrees, zoom factor and pan in canvas units.
struct OrbitView {
    double yaw = 34.5;
    double pitch = 18.5;
    double zoom = 1.0;
    Point2 pan;
};

enum class LineStyle { Solid, Dash, DashDot };
// ink "#303438", hidden "#9da3a8", hint "#596269", accent (178, 26, 22).
enum class Ink { Ink, Hidden, Hint, Accent };

// One thing to draw: an open polyline (width in device pixels), a filled
// disc of radius 2.5 at points[0], or a text whose baseline starts at points[0].
struct DrawItem {
    enum class Kind { Line, Disc, Text } kind = Kind::Line;
    std::vector<Point2> points;
    double width = 1.1;
    Ink ink = Ink::Ink;
    LineStyle style = LineStyle::Solid;
    std::string text;   // Text: the Japanese text (translated when painted when `translate`)
    bool translate = false;
};

// The values of one drawing pass and the projections bound to them.
class LinesFrame {
public:
    struct Projection {
        Point2 origin, along, across, up;
    };
    static constexpr Projection SIDE{{45, 135}, {300, -64}, {0, 0}, {0, -42}};
    static constexpr Projection FRONT{{715, 145}, {0, 0}, {32, 18}, {0, -62}};
    static constexpr Projection PLAN{{285, 373}, {340, -70}, {40, 16}, {0, 0}};

    // `source`: the sections drawn (at least one point in all).
    LinesFrame(const std::vector<Section>& source, double length, const OrbitView& view);

    double length, center, unit, low, high;
    double cy, sy, cp, sp;
    Point2 solid_center;
    double orbit_fit = 1.0;
    double zoom = 1.0;

    Point2 point(const Projection& p, double x, double y, double z) const;
    std::array<double, 3> solid_coordinates(double x, double y, double z) const;
    Point2 solid(double x, double y, double z) const;
    double solid_depth(double x, double y, double z) const;
    // The ring at x in the 3-D view, hidden runs first, appended to `out`.
    void ring(double x, const Ring& pts, std::vector<DrawItem>& out) const;
};

// Box area of a ring: (span of y) x (span of z).
double section_box_area(const Section& section);

// Indices of up to seven evenly spaced stations among n (ascending, distinct).
std::vector<size_t> shown_station_indices(size_t n);

// The whole pass; nothing when `sections` holds fewer than two sections.
// `smooth_sections`, when not empty, is drawn in place of `sections`; the
// marks, or else the positions of `sections`, choose the rings shown.
std::optional<std::vector<DrawItem>> lines_drawing(const std::vector<Section>& sections,
                                                   const std::vector<Section>& smooth_sections,
                                                   const std::vector<double>& marks, double length,
                                                   const OrbitView& view);

}  // namespace halvane::fairing
