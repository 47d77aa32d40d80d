// The lines drawing of the surface-fairing window: oblique front, side and
// plan views around a 3-D wireframe that the mouse orbits, pans and zooms
// (geometry in aircraft/lines_drawing.h).
#pragma once

#include <QPointF>

#include <optional>
#include <vector>

#include "aircraft/lines_drawing.h"
#include "aircraft/ui/fairing_panel.h"

namespace halvane::fairing {

class LinesDrawingView : public FigurePanel {
    Q_OBJECT
public:
    static constexpr double DEFAULT_ORBIT_YAW = 34.5;
    static constexpr double DEFAULT_ORBIT_PITCH = 18.5;
    static constexpr double MIN_ORBIT_YAW = 0.0;
    static constexpr double MAX_ORBIT_YAW = 65.0;
    static constexpr double MIN_ORBIT_PITCH = -25.0;
    static constexpr double MAX_ORBIT_PITCH = 42.0;

    explicit LinesDrawingView(QWidget* parent = nullptr, const QString& title = QString());

    std::vector<Section> sections;
    std::vector<Section> smooth_sections;
    std::vector<double> marks;
    double length = 1.0;
    double orbit_yaw = DEFAULT_ORBIT_YAW;
    double orbit_pitch = DEFAULT_ORBIT_PITCH;
    double view_zoom = 1.0;
    QPointF view_pan{0.0, 0.0};

    // New sections, fuselage length and marked stations; the faired copy is
    // emptied and the viewpoint kept.
    void set_sections(std::vector<Section> value, double length, std::vector<double> marks = {});
    // The 3-D view back to its initial angles, zoom and pan.
    void reset_3d_view();

    // Pixels per canvas unit of the last drawing pass.
    double canvas_scale() const { return _canvas_scale; }

protected:
    void draw(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Drag { None, Orbit, Pan };
    Drag _view_drag = Drag::None;
    std::optional<QPointF> _view_last;
    double _canvas_scale = 1.0;
};

}  // namespace halvane::fairing
