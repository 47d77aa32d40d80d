#include "aircraft/ui/tspline_wireframe.h"

#include <GL/glu.h>

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "common/ui/language_manager.h"
#include "view3d/ui/gl_pixels.h"

namespace halvane {

namespace {

using tspline::Point3;

std::array<double, 3> bounds_center(const tspline::TSSurface& surface) {
    const auto [lo, hi] = surface.bounds();
    return {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
}

double bounds_radius(const tspline::TSSurface& surface) {
    const auto [lo, hi] = surface.bounds();
    return std::max(std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) / 2, 1.0);
}

void append(std::vector<float>& out, const Point3& p) {
    for (double v : p) out.push_back(static_cast<float>(v));
}

// The iso-curves of one element: s = i / 5 for i = 0..5 and t = i / 5 for
// i = 1..4, each sampled at j / 14. Throws IgaFormatError for a vanishing weight or a point that is not finite.
std::vector<float> iso_strips(const tspline::BezierElement& element) {
    constexpr int DIVISIONS = 5;
    constexpr int SAMPLES = 14;
    std::vector<float> out;
    out.reserve(10 * (SAMPLES + 1) * 3);
    for (int i = 0; i <= DIVISIONS; ++i) {
        const double s = static_cast<double>(i) / DIVISIONS;
        for (int j = 0; j <= SAMPLES; ++j) append(out, element.evaluate(s, static_cast<double>(j) / SAMPLES));
    }
    for (int i = 1; i < DIVISIONS; ++i) {
        const double t = static_cast<double>(i) / DIVISIONS;
        for (int j = 0; j <= SAMPLES; ++j) append(out, element.evaluate(static_cast<double>(j) / SAMPLES, t));
    }
    return out;
}

}  // namespace

// ------------------------------------------------------------------ widget

IgaWireframeWidget::IgaWireframeWidget(Surface surface_, QWidget* parent)
    : QOpenGLWidget(parent),
      surface(std::move(surface_)),
      center(bounds_center(*surface)),
      radius(bounds_radius(*surface)),
      show_iso(!surface->bezier_elements.empty()) {
    _build_geometry();
}

Point3 IgaWireframeWidget::_point(long long vertex) const { return surface->control_points.at(vertex).position(); }

void IgaWireframeWidget::_build_geometry() {
    for (const auto& face : surface->faces) {
        for (size_t k = 0; k < face.size(); ++k) {
            append(_face_lines, _point(face[k]));
            append(_face_lines, _point(face[(k + 1) % face.size()]));
        }
    }
    for (const auto& [a, b] : surface->edges) {
        append(_network_lines, _point(a));
        append(_network_lines, _point(b));
    }
    for (const auto& point : surface->points()) append(_network_points, point.position());
    for (const auto& element : surface->bezier_elements) {
        std::vector<float> strips;
        try {
            strips = iso_strips(element);
        } catch (const tspline::IgaFormatError&) {
            ++_skipped_elements;
            continue;
        }
        for (int k = 0; k < 10; ++k) {
            _iso_first.push_back(static_cast<int>(_iso_vertices.size() / 3) + 15 * k);
            _iso_count.push_back(15);
        }
        _iso_vertices.insert(_iso_vertices.end(), strips.begin(), strips.end());
    }
}

void IgaWireframeWidget::fit_to_view() {
    yaw = -35.0;
    pitch = 18.0;
    distance = 3.0;
    pan_x = 0.0;
    pan_y = 0.0;
    update();
}

void IgaWireframeWidget::initializeGL() {
    _gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
    if (!_gl || !_gl->initializeOpenGLFunctions()) {
        _gl = nullptr;
        return;
    }
    _gl->glClearColor(0.035f, 0.05f, 0.075f, 1.0f);
    _gl->glEnable(GL_DEPTH_TEST);
    _gl->glEnable(GL_LINE_SMOOTH);
    _gl->glEnable(GL_BLEND);
    _gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

float IgaWireframeWidget::_line_width(double logical) const { return gl_device_size(logical, devicePixelRatioF()); }

// The viewport and the sizes are set with each frame: the viewport Qt sets
// before a frame is the logical size times the ratio cut down to whole
// pixels, a pixel short of the framebuffer at some fractional ratios, and a
// move to a screen of another scale changes the ratio without a resize.
void IgaWireframeWidget::paintGL() {
    if (!_gl) return;
    const double ratio = devicePixelRatioF();
    _gl->glViewport(0, 0, gl_device_pixels(width(), ratio), gl_device_pixels(height(), ratio));
    _gl->glPointSize(_line_width(6.0));
    _gl->glLineWidth(_line_width(1.0));
    _gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    _gl->glMatrixMode(GL_PROJECTION);
    _gl->glLoadIdentity();
    gluPerspective(40.0, static_cast<double>(width()) / std::max(height(), 1), 0.01, 50.0 * radius);
    _gl->glMatrixMode(GL_MODELVIEW);
    _gl->glLoadIdentity();
    _gl->glTranslated(pan_x, pan_y, -radius * distance);
    _gl->glRotated(pitch, 1.0, 0.0, 0.0);
    _gl->glRotated(yaw, 0.0, 1.0, 0.0);
    _gl->glTranslated(-center[0], -center[1], -center[2]);
    if (show_axes) _draw_axes();
    if (show_faces) _draw_face_boundaries();
    if (show_network) _draw_control_network();
    if (show_iso) _draw_bezier_iso_curves();
}

void IgaWireframeWidget::_draw_arrays(const Vertices& vertices, unsigned mode) {
    if (vertices.empty()) return;
    _gl->glEnableClientState(GL_VERTEX_ARRAY);
    _gl->glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    _gl->glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size() / 3));
    _gl->glDisableClientState(GL_VERTEX_ARRAY);
}

void IgaWireframeWidget::_draw_axes() {
    const double length = radius * 0.28;
    _gl->glLineWidth(_line_width(2.0));
    _gl->glBegin(GL_LINES);
    _gl->glColor3d(1.0, 0.2, 0.2);
    _gl->glVertex3d(0, 0, 0);
    _gl->glVertex3d(length, 0, 0);
    _gl->glColor3d(0.2, 1.0, 0.35);
    _gl->glVertex3d(0, 0, 0);
    _gl->glVertex3d(0, length, 0);
    _gl->glColor3d(0.3, 0.55, 1.0);
    _gl->glVertex3d(0, 0, 0);
    _gl->glVertex3d(0, 0, length);
    _gl->glEnd();
    _gl->glLineWidth(_line_width(1.0));
}

void IgaWireframeWidget::_draw_face_boundaries() {
    _gl->glColor4d(0.15, 0.8, 1.0, 0.85);
    _gl->glLineWidth(_line_width(2.2));
    _draw_arrays(_face_lines, GL_LINES);
    _gl->glLineWidth(_line_width(1.0));
}

void IgaWireframeWidget::_draw_control_network() {
    _gl->glColor3d(0.98, 0.72, 0.18);
    _gl->glLineWidth(_line_width(1.7));
    _draw_arrays(_network_lines, GL_LINES);
    _gl->glColor3d(1.0, 0.92, 0.42);
    _draw_arrays(_network_points, GL_POINTS);
    _gl->glLineWidth(_line_width(1.0));
}

void IgaWireframeWidget::_draw_bezier_iso_curves() {
    _gl->glColor4d(0.42, 0.95, 0.52, 0.82);
    _gl->glLineWidth(_line_width(1.15));
    if (!_iso_first.empty()) {
        _gl->glEnableClientState(GL_VERTEX_ARRAY);
        _gl->glVertexPointer(3, GL_FLOAT, 0, _iso_vertices.data());
        _gl->glMultiDrawArrays(GL_LINE_STRIP, _iso_first.data(), _iso_count.data(),
                               static_cast<GLsizei>(_iso_first.size()));
        _gl->glDisableClientState(GL_VERTEX_ARRAY);
    }
    _gl->glLineWidth(_line_width(1.0));
}

void IgaWireframeWidget::mousePressEvent(QMouseEvent* event) {
    last_pos = event->position();
    event->accept();
}

void IgaWireframeWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!last_pos) return;
    const QPointF delta = event->position() - *last_pos;
    last_pos = event->position();
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton) {
        yaw += 0.5 * delta.x();
        pitch += 0.5 * delta.y();
    } else if (buttons & (Qt::RightButton | Qt::MiddleButton)) {
        pan_x += delta.x() * radius / 500.0;
        pan_y -= delta.y() * radius / 500.0;
    }
    update();
}

void IgaWireframeWidget::mouseReleaseEvent(QMouseEvent* event) {
    last_pos.reset();
    event->accept();
}

void IgaWireframeWidget::wheelEvent(QWheelEvent* event) {
    const double dy = event->angleDelta().y();
    distance = std::max(0.25, std::min(20.0, distance * std::pow(0.999, dy)));
    update();
    event->accept();
}

// ------------------------------------------------------------------ dialog

IgaWireframeDialog::IgaWireframeDialog(IgaWireframeWidget::Surface surface, QWidget* parent) : QDialog(parent) {
    const QString file_name = QFile::decodeName(QByteArray::fromStdString(surface->source.filename().string()));
    // The file's name as it stands on the disc, in either language.
    LanguageManager::show_composed_title(this,
                                         QStringLiteral("IGA ワイヤーフレーム — ") + LanguageManager::user_part(file_name));
    resize(1060, 720);
    view = new IgaWireframeWidget(surface, this);

    auto* panel = new QWidget(this);
    auto* side = new QVBoxLayout(panel);
    QString info = QStringLiteral("次数 %1\n制御点 %2\nT-mesh 面 %3\n制御ネット辺 %4\nBézier 要素 %5")
                       .arg(surface->degree)
                       .arg(surface->control_points.size())
                       .arg(surface->faces.size())
                       .arg(surface->edges.size())
                       .arg(surface->bezier_elements.size());
    if (view->skipped_elements() > 0) {
        info += QStringLiteral("\n描画できない要素 %1（有理重みがゼロ）").arg(view->skipped_elements());
    }
    auto* info_label = new QLabel(info, panel);
    info_label->setObjectName(QStringLiteral("info"));
    side->addWidget(info_label);
    _toggle(side, QStringLiteral("制御ネット"), &IgaWireframeWidget::show_network, true);
    _toggle(side, QStringLiteral("T-mesh / 要素境界"), &IgaWireframeWidget::show_faces, true);
    _toggle(side, QStringLiteral("座標軸"), &IgaWireframeWidget::show_axes, true);
    _toggle(side, QStringLiteral("Bézier / NURBS 曲面線"), &IgaWireframeWidget::show_iso,
            !surface->bezier_elements.empty());
    auto* fit = new QPushButton(QStringLiteral("全体を表示"), panel);
    connect(fit, &QPushButton::clicked, view, &IgaWireframeWidget::fit_to_view);
    side->addWidget(fit);
    side->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("左ドラッグ: 回転\n右/中ドラッグ: 移動\nホイール: 拡大・縮小"), panel);
    hint->setWordWrap(true);
    side->addWidget(hint);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addWidget(panel);
}

void IgaWireframeDialog::_toggle(QVBoxLayout* layout, const QString& label, IgaWireframeWidget::Flag attribute,
                                 bool checked) {
    auto* box = new QCheckBox(label, layout->parentWidget());
    box->setChecked(checked);
    connect(box, &QCheckBox::toggled, view, [this, attribute](bool on) {
        view->*attribute = on;
        view->update();
    });
    layout->addWidget(box);
}

}  // namespace halvane
