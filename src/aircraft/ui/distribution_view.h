// The distribution figure of the surface-fairing window, laid out like
// figure A1.3 of the fairing method: the side profile with the stations
// lettered A, B and C, sketches of those sections, and the graphs of z0, m
// and n along the fuselage. White handles on every editable point and the
// plot areas of the graphs edit the coefficients with the mouse; the view
// never changes its stations itself but reports each edit as a signal.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/fairing_distribution.h"
#include "aircraft/fairing_output.h"
#include "aircraft/ui/fairing_panel.h"

namespace halvane::fairing {

class DistributionView : public FigurePanel {
    Q_OBJECT

public:
    // A drag handle: along its axis (pointer x when `horizontal`, else y)
    // pixel = origin + slope * value.
    struct DragHandle {
        QPointF point;
        int row = 0;
        QString key;
        double origin = 0.0;
        double slope = 1.0;
        bool horizontal = false;
    };
    // The plot area of a graph: a press inside edits the nearest station.
    struct EditRegion {
        QRectF rect;
        QString key;
        double origin = 0.0;
        double slope = 1.0;
    };

    static constexpr int VIEW_HEIGHT = 840;
    // Largest Manhattan distance at which a press grabs a handle.
    static constexpr double GRAB_PX = 14.0;
    // A release farther than this from its press edits once more.
    static constexpr double RELEASE_PX = 2.0;

    explicit DistributionView(QWidget* parent = nullptr);

    // Stores the stations (a station count that differs clears the letter
    // picks), the dense curves and the fuselage length (at least 1e-06) and
    // asks for a repaint.
    void set_data(std::vector<FairingStation> stations, std::optional<DenseCurves> curves, double length);
    // Rebuilds the airframe outlines when the airframe (null for none)
    // differs in any field from the one last given.
    void set_airframe(const aircraft::AircraftSpec* spec);

    std::vector<FairingStation> stations;
    // Letter slot (0 A, 1 B, 2 C) -> station chosen by double click.
    std::map<int, int> picked;
    std::optional<DenseCurves> curves;
    double length = 1.0;
    // Registered by the last paint.
    std::vector<DragHandle> handles;
    std::vector<EditRegion> edit_regions;
    // The m and n graphs edit the lower half's exponents.
    bool edit_lower = false;
    std::vector<AirframeOutline> airframe_outlines;

signals:
    void parameterEdited(int row, const QString& key, double value);
    void representativePicked(const QString& letter, double x);

protected:
    void draw(QPainter& p) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Pixel column of fuselage position x in a band.
    double _x_to(const QRectF& rect, double x) const;
    std::vector<size_t> _representatives() const;
    // The station whose column in `rect` lies nearest to px (lowest on ties).
    int _nearest_station(const QRectF& rect, double px) const;
    void _handle(QPainter& p, QPointF point, int row, const QString& key, double origin, double slope,
                 bool horizontal = false);
    void _edit_at(QPointF pos);
    void _station_letters(QPainter& p, const QRectF& rect, bool top_only = false);
    void _draw_profile(QPainter& p, const QRectF& rect);
    void _draw_sections(QPainter& p, const QRectF& rect);
    void _draw_panel(QPainter& p, const QRectF& rect, const QString& label, const std::vector<const char*>& keys,
                     const std::vector<QColor>& colors);
    // The handle within GRAB_PX of pos that lies nearest (first registered on ties).
    const DragHandle* _handle_near(QPointF pos) const;

    std::optional<QRectF> _letters_rect;
    std::optional<QPointF> _press_pos;
    std::optional<DragHandle> _drag;
    // The airframe last given (inner none: no airframe); none before the first.
    std::optional<std::optional<aircraft::AircraftSpec>> _airframe_signature;
};

}  // namespace halvane::fairing
