// The T-spline wireframe window: a loaded surface as a rotatable 3-D
// wireframe of four switchable layers (axes, T-mesh face boundaries, control
// network with its points, iso-curves of the Bézier elements).
//
// Everything the layers draw is built once, when the window opens; a frame
// only issues the stored arrays. An element whose rational weight vanishes on
// its iso-curves is left out and counted on the information label.
#pragma once

#include <QDialog>
#include <QOpenGLWidget>
#include <QPointF>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "aircraft/tspline.h"

class QLabel;
class QOpenGLFunctions_2_1;
class QVBoxLayout;

namespace halvane {

class IgaWireframeWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    using Surface = std::shared_ptr<const tspline::TSSurface>;
    explicit IgaWireframeWidget(Surface surface, QWidget* parent = nullptr);

    const Surface surface;
    // The midpoint of the surface's bounds and half their diagonal (at least 1).
    const std::array<double, 3> center;
    const double radius;

    // Camera: degrees about the model's y axis and the view's x axis, the
    // distance in multiples of `radius`, the pan in model units.
    double yaw = -35.0;
    double pitch = 18.0;
    double distance = 3.0;
    double pan_x = 0.0;
    double pan_y = 0.0;
    std::optional<QPointF> last_pos;

    bool show_network = true;
    bool show_faces = true;
    bool show_axes = true;
    bool show_iso = false;   // set when the surface has Bézier elements
    using Flag = bool IgaWireframeWidget::*;

    // Bézier elements left out of the iso-curves (vanishing weight).
    int skipped_elements() const { return _skipped_elements; }
    // Iso-curve strips built, ten per drawn element.
    size_t iso_strip_count() const { return _iso_first.size(); }

    // Back to the initial camera; the layers stay as they are.
    void fit_to_view();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    using Vertices = std::vector<float>;   // x, y, z per vertex

    // The position of the control point of a vertex.
    tspline::Point3 _point(long long vertex) const;
    void _build_geometry();
    void _draw_axes();
    void _draw_face_boundaries();
    void _draw_control_network();
    void _draw_bezier_iso_curves();
    void _draw_arrays(const Vertices& vertices, unsigned mode);
    // A line width or point size of `logical` pixels for OpenGL, at the
    // screen's current scale.
    float _line_width(double logical) const;

    QOpenGLFunctions_2_1* _gl = nullptr;
    Vertices _face_lines;
    Vertices _network_lines;
    Vertices _network_points;
    Vertices _iso_vertices;
    std::vector<int> _iso_first;    // first vertex of each strip
    std::vector<int> _iso_count;    // vertices of each strip
    int _skipped_elements = 0;
};

class IgaWireframeDialog : public QDialog {
    Q_OBJECT
public:
    explicit IgaWireframeDialog(IgaWireframeWidget::Surface surface, QWidget* parent = nullptr);

    IgaWireframeWidget* view = nullptr;

private:
    void _toggle(QVBoxLayout* layout, const QString& label, IgaWireframeWidget::Flag attribute, bool checked);
};

}  // namespace halvane
