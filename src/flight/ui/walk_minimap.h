// The walking mode's overview map: a small widget over the bottom-left
// corner of the simulator view showing the venue from above around the
// walker (the ground in three height bands, the visible scene parts on top,
// an arrow for the walker and his heading). The wheel and the two title
// boxes zoom; a double click moves the walker to the point clicked.
//
// The 512 x 512 background picture is cached and rebuilt at a paint only
// when the centre, the span or the scene's parts (their arrays or their
// visibility) changed; the centre stays while the walker is within 27 % of
// the span of it, so walking about does not rebuild it.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "flight/scene_mesh.h"

namespace halvane::flight {

class FlightSimWidget;

class WalkMiniMap : public QWidget {
    Q_OBJECT

public:
    // A child of the simulator view, hidden until the walking mode shows it.
    explicit WalkMiniMap(FlightSimWidget& sim);

    // The rectangle the picture and the walker arrow are drawn in.
    QRectF map_rect() const;
    // Follows the walker (recentres when he left the ±27 % window or before
    // the first picture) and schedules a repaint.
    void refresh();
    // Scales the span (100..3200 m), recentres on the walker, repaints.
    void zoom(double factor);

    FlightSimWidget& sim;
    double span = 800.0;
    double cx = 0.0;
    double cz = 0.0;

    // What the picture shows: centre, span and each part's (name, vertex
    // array, visibility).
    struct CacheKey {
        double cx = 0.0;
        double cz = 0.0;
        double span = 0.0;
        std::vector<std::tuple<std::string, const void*, bool>> parts;
        bool operator==(const CacheKey&) const = default;
    };
    std::optional<CacheKey> cache_key;
    std::optional<QImage> image;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend struct WalkMiniMapTestAccess;

    CacheKey _current_key() const;
    // Brings the picture up to date with the key.
    void _background();

    // What a paint draws: the picture's key, the walker's place and
    // heading, and the language of its texts. A refresh that would draw the
    // same repaints nothing (a repaint over the OpenGL view repaints the view
    // and the window).
    struct Drawn {
        CacheKey key;
        double x = 0.0;
        double z = 0.0;
        double yaw = 0.0;
        bool english = false;
        bool operator==(const Drawn&) const = default;
    };
    Drawn _drawn_now() const;
    std::optional<Drawn> _painted;
};

// The map's picture for the square (cx, cz, span) over these parts: the
// ground bands with the parts' triangles painted on top, lowest first.
QImage minimap_picture(const lake_scene::PartMap& parts, double cx, double cz, double span);

}  // namespace halvane::flight
