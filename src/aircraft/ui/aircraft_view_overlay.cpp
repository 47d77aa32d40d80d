// Analysis results over the aircraft model: the overlay state and its layer
// switches, the span loading, wake lines, lattice panels and surface
// pressure, the lattice panel pick and read-out, and the compass with the
// surface-pressure colour bar.
#include <QLinearGradient>
#include <QOpenGLFunctions_2_1>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "aircraft/ui/aircraft_view.h"
#include "common/numeric.h"
#include "view3d/ui/model_tree_base.h"
#include "view3d/ui/outline_text.h"
#include "common/ui/qt_number_text.h"

namespace halvane {

namespace {

Eigen::Vector3d corner_of(const wing::CornerArray& corners, Eigen::Index panel, int k) {
    return Eigen::Vector3d(corners(panel, 3 * k), corners(panel, 3 * k + 1), corners(panel, 3 * k + 2));
}

}  // namespace

// ------------------------------------------------------------------ state

void AircraftGLWidget::set_analysis_overlay(wing::OverlayPtr overlay) {
    analysis_overlay = overlay && overlay->is_valid() ? std::move(overlay) : nullptr;
    if (analysis_overlay) _overlay_airframe = airframe;
    const wing::AnalysisOverlay* record = analysis_overlay.get();
    if (record && record->has_panel_data()) {
        panel_display = true;
        wireframe = false;
        _lists_dirty = true;
        overlay_visible.insert_or_assign("mode_span", false);
        for (const char* key : {"mode_panel", "vectors", "curve", "panel_lift", "panel_force", "panel_gamma", "panel_dcp"}) {
            overlay_visible.insert_or_assign(key, true);
        }
    } else if (record && record->has_surface_cp()) {
        panel_display = true;
        wireframe = false;
        _lists_dirty = true;
        overlay_visible.insert_or_assign("mode_span", record->has_distribution());
        overlay_visible.insert_or_assign("mode_panel", false);
        for (const char* key : {"surface_cp", "vectors", "curve"}) overlay_visible.insert_or_assign(key, true);
    } else {
        overlay_visible.insert_or_assign("mode_span", true);
        overlay_visible.insert_or_assign("mode_panel", false);
    }
    // Analysis windows deliver here from their own slots: a failure is
    // reported, never thrown back into the event loop.
    guarded([this] {
        if (model_tree) model_tree->rebuild();
        rebuild_panel_display();
    });
    update();
}

void AircraftGLWidget::clear_analysis_overlay() { set_analysis_overlay(nullptr); }

void AircraftGLWidget::set_overlay_visible(const std::string& key, bool on) {
    if (key == "mode_span" || key == "mode_panel") {
        const std::string other = key == "mode_span" ? "mode_panel" : "mode_span";
        overlay_visible.insert_or_assign(key, on);
        overlay_visible.insert_or_assign(other, !on);
        // The tree is inside its own item-change notification now.
        if (model_tree) {
            QTimer::singleShot(0, this, [this] {
                guarded([this] {
                    if (model_tree) model_tree->rebuild();
                });
            });
        }
    } else {
        overlay_visible.insert_or_assign(key, on);
    }
    update();
}

// ------------------------------------------------------- colours, arrows

Rgb AircraftGLWidget::_heat_color(double t) {
    t = std::isnan(t) ? 0.0 : std::min(std::max(t, 0.0), 1.0);
    if (t < 0.25) {
        const double u = t / 0.25;
        return {0.0, 0.45 + 0.55 * u, 1.0 - 0.25 * u};
    }
    if (t < 0.5) {
        const double u = (t - 0.25) / 0.25;
        return {0.0, 1.0, 0.75 * (1.0 - u)};
    }
    if (t < 0.75) {
        const double u = (t - 0.5) / 0.25;
        return {u, 1.0, 0.0};
    }
    const double u = (t - 0.75) / 0.25;
    return {1.0, 1.0 - u, 0.0};
}

Rgb AircraftGLWidget::_signed_panel_color(double value, double peak) {
    double t = value / std::max(peak, 1e-12);
    t = std::isnan(t) ? 0.0 : std::min(std::max(t, -1.0), 1.0);
    if (t < 0.0) {
        const double d = -t;
        return {0.15 * (1.0 - d), 0.85 * (1.0 - d), 1.0};
    }
    return {1.0, 0.9 * (1.0 - t), 0.2 * (1.0 - t)};
}

void AircraftGLWidget::_overlay_arrow(const Eigen::Vector3d& base, const Eigen::Vector3d& tip, double size) {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    auto vertex = [f](const Eigen::Vector3d& p) {
        f->glVertex3f(static_cast<GLfloat>(p[0]), static_cast<GLfloat>(p[1]), static_cast<GLfloat>(p[2]));
    };
    vertex(base);
    vertex(tip);
    Eigen::Vector3d d = tip - base;
    const double length = d.norm();
    if (length < 1e-9) return;
    d /= length;
    const Eigen::Vector3d back = tip - d * size * 2.2;
    const Eigen::Vector3d offsets[4] = {{size, 0.0, 0.0}, {-size, 0.0, 0.0}, {0.0, 0.0, size}, {0.0, 0.0, -size}};
    for (const Eigen::Vector3d& o : offsets) {
        vertex(tip);
        vertex(back + o);
    }
}

void AircraftGLWidget::_draw_wake_lines(const std::vector<wing::Points3>& lines) {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    f->glDisable(GL_LIGHTING);
    f->glLineWidth(_line_width(1.0));
    f->glColor4f(0.35f, 0.75f, 1.0f, 0.85f);
    for (const wing::Points3& line : lines) {
        if (line.rows() < 2) continue;
        f->glBegin(GL_LINE_STRIP);
        for (Eigen::Index i = 0; i < line.rows(); ++i) {
            f->glVertex3f(static_cast<GLfloat>(line(i, 0)), static_cast<GLfloat>(line(i, 1)),
                          static_cast<GLfloat>(line(i, 2)));
        }
        f->glEnd();
    }
    f->glEnable(GL_LIGHTING);
}

// --------------------------------------------------------- lattice panels

void AircraftGLWidget::_draw_panel_vector_field(const Eigen::MatrixXd& points, const Eigen::MatrixXd& vectors,
                                                const Rgb& color, bool heat) {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    const Eigen::Index m = std::min(points.rows(), vectors.rows());
    if (m == 0 || points.cols() < 3 || vectors.cols() < 3) return;
    Eigen::VectorXd lengths(m);
    double peak = -1.0;
    for (Eigen::Index i = 0; i < m; ++i) {
        lengths[i] = vectors.row(i).head<3>().norm();
        if (std::isfinite(lengths[i])) peak = std::max(peak, lengths[i]);
    }
    if (peak < 1e-12) return;
    const double span = std::max(airframe.span_m, 1e-6);
    const double unit = span * 0.065 * overlay_scale / peak;
    const double head = span * 0.0028;
    f->glBegin(GL_LINES);
    for (Eigen::Index i = 0; i < m; ++i) {
        if (!std::isfinite(lengths[i])) continue;
        const Rgb c = heat ? _heat_color(lengths[i] / peak) : color;
        f->glColor3f(static_cast<GLfloat>(c[0]), static_cast<GLfloat>(c[1]), static_cast<GLfloat>(c[2]));
        const Eigen::Vector3d p = points.row(i).head<3>().transpose();
        const Eigen::Vector3d v = vectors.row(i).head<3>().transpose();
        _overlay_arrow(p, p + v * unit, head);
    }
    f->glEnd();
}

void AircraftGLWidget::_draw_vlm_panel_overlay(const wing::AnalysisOverlay& overlay) {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    const Eigen::Index m = overlay.panel_points.rows();
    if (m == 0) return;
    const double span = std::max(airframe.span_m, 1e-6);
    f->glDisable(GL_LIGHTING);
    if (overlay_on("panel_dcp")) {
        const Eigen::VectorXd& dcp = overlay.panel_dcp;
        double peak = 0.0;
        for (Eigen::Index i = 0; i < dcp.size(); ++i) {
            if (std::isfinite(dcp[i])) peak = std::max(peak, std::abs(dcp[i]));
        }
        const Eigen::Index n = std::min<Eigen::Index>(overlay.panel_corners.rows(), dcp.size());
        if (peak > 1e-12) {
            f->glBegin(GL_QUADS);
            for (Eigen::Index i = 0; i < n; ++i) {
                if (!std::isfinite(dcp[i])) continue;
                Eigen::Vector3d offset = Eigen::Vector3d::Zero();
                if (i < overlay.panel_normals.rows()) offset = overlay.panel_normals.row(i).transpose() * (span * 0.0002);
                const Rgb c = _signed_panel_color(dcp[i], peak);
                f->glColor4f(static_cast<GLfloat>(c[0]), static_cast<GLfloat>(c[1]), static_cast<GLfloat>(c[2]), 0.58f);
                for (int k = 0; k < 4; ++k) {
                    const Eigen::Vector3d p = corner_of(overlay.panel_corners, i, k) + offset;
                    f->glVertex3f(static_cast<GLfloat>(p[0]), static_cast<GLfloat>(p[1]), static_cast<GLfloat>(p[2]));
                }
            }
            f->glEnd();
        }
    }
    f->glLineWidth(_line_width(1.35));
    if (overlay_on("panel_lift")) {
        _draw_panel_vector_field(overlay.panel_points, overlay.panel_lift_vectors, {1.0, 1.0, 1.0}, true);
    }
    if (overlay_on("panel_force")) {
        _draw_panel_vector_field(overlay.panel_points, overlay.panel_forces, {1.0, 0.9, 0.15});
    }
    if (overlay_on("panel_gamma")) {
        _draw_panel_vector_field(overlay.panel_points, overlay.panel_gamma_vectors, {0.78, 0.38, 1.0});
    }
    f->glLineWidth(_line_width(1.0));
    f->glEnable(GL_LIGHTING);
}

// -------------------------------------------------------- surface pressure

std::pair<double, double> AircraftGLWidget::_surface_cp_range(const wing::AnalysisOverlay& overlay) {
    std::vector<double> finite;
    for (Eigen::Index i = 0; i < overlay.surface_cp.size(); ++i) {
        if (std::isfinite(overlay.surface_cp[i])) finite.push_back(overlay.surface_cp[i]);
    }
    if (finite.empty()) return {-1.0, 1.0};
    double low = std::max(percentile(finite, 2.0), -8.0);
    double high = std::min(percentile(finite, 98.0), 2.0);
    if (high - low < 1e-6) {
        // A flat field gets a band around it. When the clamps cross (the
        // field lies wholly above 2 or below -8) the band spans both clamped
        // ends, so the colour scale always has high > low.
        const double a = std::min(low, high);
        const double b = std::max(low, high);
        low = a - 0.5;
        high = b + 0.5;
    }
    return {low, high};
}

std::pair<double, double> AircraftGLWidget::_shown_surface_cp_range(const wing::AnalysisOverlay& overlay) {
    const wing::OverlayPtr shown = analysis_overlay;
    if (shown.get() != &overlay) return _surface_cp_range(overlay);
    if (_cp_range_record.lock() != shown) {
        _cp_range = _surface_cp_range(overlay);
        _cp_range_record = shown;
    }
    return _cp_range;
}

void AircraftGLWidget::_draw_surface_cp_overlay(const wing::AnalysisOverlay& overlay) {
    QOpenGLFunctions_2_1* f = gl();
    if (!f) return;
    const Eigen::Index k_panels = overlay.surface_corners.rows();
    if (k_panels == 0 || overlay.surface_corner_cp.rows() != k_panels) return;
    const auto [low, high] = _shown_surface_cp_range(overlay);
    const double width = high - low;
    const double lift_off = std::max(airframe.span_m, 1.0) * 2e-05;
    f->glDisable(GL_LIGHTING);
    f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    f->glBegin(GL_QUADS);
    for (Eigen::Index i = 0; i < k_panels; ++i) {
        // A panel without a pressure of its own is left uncoloured: any
        // colour would show a Cp it does not have.
        const std::optional<Eigen::Vector4d> cp = overlay.surface_panel_cp(i);
        if (!cp) continue;
        const Eigen::Vector3d c0 = corner_of(overlay.surface_corners, i, 0);
        Eigen::Vector3d n = (corner_of(overlay.surface_corners, i, 1) - c0).cross(corner_of(overlay.surface_corners, i, 3) - c0);
        const double length = n.norm();
        n = length > 1e-12 ? Eigen::Vector3d(n / length) : Eigen::Vector3d::Zero();
        const Eigen::Vector3d offset = n * lift_off;
        for (int j = 0; j < 4; ++j) {
            const Rgb c = _heat_color(((*cp)[j] - low) / width);
            f->glColor4f(static_cast<GLfloat>(c[0]), static_cast<GLfloat>(c[1]), static_cast<GLfloat>(c[2]), 0.94f);
            const Eigen::Vector3d p = corner_of(overlay.surface_corners, i, j) + offset;
            f->glVertex3f(static_cast<GLfloat>(p[0]), static_cast<GLfloat>(p[1]), static_cast<GLfloat>(p[2]));
        }
    }
    f->glEnd();
    f->glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    f->glEnable(GL_LIGHTING);
}

// -------------------------------------------------------- the overlay pass

const wing::OverlayStations& AircraftGLWidget::_shown_stations(const wing::OverlayPtr& record) {
    // Placing a station reads the airframe's stored tables, so the stations
    // are placed again only when the record or the airframe changes.
    if (_stations_record.lock() != record || !(_stations_airframe == airframe)) {
        _stations_record.reset();
        _stations = record->stations(airframe);
        _stations_record = record;
        _stations_airframe = airframe;
    }
    return _stations;
}

void AircraftGLWidget::_draw_analysis_overlay() {
    QOpenGLFunctions_2_1* f = gl();
    // The pass keeps the record alive even if a slot replaces it meanwhile.
    const wing::OverlayPtr record = analysis_overlay;
    if (!f || !record) return;
    const wing::AnalysisOverlay& r = *record;
    if (r.has_surface_cp() && overlay_on("surface_cp")) _draw_surface_cp_overlay(r);
    if (!r.wake_lines.empty() && overlay_on("wake")) _draw_wake_lines(r.wake_lines);
    if (r.has_panel_data() && overlay_on("mode_panel")) {
        _draw_vlm_panel_overlay(r);
        return;
    }
    if (!overlay_on("mode_span") || !r.has_distribution()) return;
    const wing::OverlayStations* placed = nullptr;
    try {
        placed = &_shown_stations(record);
    } catch (const std::exception&) {
        return;
    }
    const wing::OverlayStations& stations = *placed;
    const Eigen::Index n = std::min({stations.points.rows(), stations.normals.rows(), stations.values.size()});
    if (n == 0) return;
    const Eigen::VectorXd& values = stations.values;
    double peak = -1.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (std::isfinite(values[i])) peak = std::max(peak, std::abs(values[i]));
    }
    if (peak < 1e-12) return;
    const double span = std::max(airframe.span_m, 1e-6);
    const double scale = span * 0.12 * overlay_scale / peak;
    const double head = span * 0.006;
    auto point = [&](Eigen::Index i) -> Eigen::Vector3d { return stations.points.row(i).transpose(); };
    auto normal = [&](Eigen::Index i) -> Eigen::Vector3d { return stations.normals.row(i).transpose(); };
    auto vertex = [f](const Eigen::Vector3d& p) {
        f->glVertex3f(static_cast<GLfloat>(p[0]), static_cast<GLfloat>(p[1]), static_cast<GLfloat>(p[2]));
    };

    f->glDisable(GL_LIGHTING);
    f->glLineWidth(_line_width(1.6));
    if (overlay_on("vectors")) {
        f->glBegin(GL_LINES);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double v = values[i];
            if (!std::isfinite(v)) continue;
            const Rgb c = _heat_color(std::abs(v) / peak);
            f->glColor3f(static_cast<GLfloat>(c[0]), static_cast<GLfloat>(c[1]), static_cast<GLfloat>(c[2]));
            _overlay_arrow(point(i), point(i) + normal(i) * (v * scale), head);
        }
        f->glEnd();
    }
    if (overlay_on("curve")) {
        f->glColor3f(1.0f, 1.0f, 1.0f);
        f->glLineWidth(_line_width(2.0));
        f->glBegin(GL_LINE_STRIP);
        for (Eigen::Index i = 0; i < n; ++i) {
            if (std::isfinite(values[i])) vertex(point(i) + normal(i) * (values[i] * scale));
        }
        f->glEnd();
        f->glColor3f(0.55f, 0.62f, 0.72f);
        f->glLineWidth(_line_width(1.2));
        f->glBegin(GL_LINE_STRIP);
        for (Eigen::Index i = 0; i < n; ++i) vertex(point(i));
        f->glEnd();
    }
    if (overlay_on("wake") && r.wake_length_m > 0.0) {
        f->glColor4f(0.35f, 0.75f, 1.0f, 0.9f);
        f->glLineWidth(_line_width(1.0));
        const Eigen::Vector3d aft(0.0, 0.0, r.wake_length_m);
        auto start = [&](Eigen::Index i) -> Eigen::Vector3d {
            const double chord = i < r.chord.size() ? r.chord[i] : 0.0;
            return point(i) + Eigen::Vector3d(0.0, 0.0, 0.5 * chord);
        };
        f->glBegin(GL_LINES);
        for (Eigen::Index i = 0; i < n; ++i) {
            vertex(start(i));
            vertex(start(i) + aft);
        }
        f->glEnd();
        f->glBegin(GL_LINE_STRIP);
        for (Eigen::Index i = 0; i < n; ++i) vertex(start(i) + aft);
        f->glEnd();
    }
    f->glLineWidth(_line_width(1.0));
    f->glEnable(GL_LIGHTING);
}

// --------------------------------------------------- lattice panel pick

std::optional<int> AircraftGLWidget::_pick_overlay_panel(double mx, double my) const {
    const wing::AnalysisOverlay* r = analysis_overlay.get();
    if (!r || !r->has_panel_data() || !overlay_on("mode_panel")) return std::nullopt;
    const PickRay ray = _unspun_pick_ray(mx, my);
    std::optional<int> best;
    double best_t = 0.0;
    for (Eigen::Index i = 0; i < r->panel_corners.rows(); ++i) {
        const Eigen::Vector3d k0 = corner_of(r->panel_corners, i, 0);
        const Eigen::Vector3d k1 = corner_of(r->panel_corners, i, 1);
        const Eigen::Vector3d k2 = corner_of(r->panel_corners, i, 2);
        const Eigen::Vector3d k3 = corner_of(r->panel_corners, i, 3);
        for (const std::optional<double>& t : {_ray_triangle_distance(ray.origin, ray.direction, k0, k1, k2),
                                               _ray_triangle_distance(ray.origin, ray.direction, k0, k2, k3)}) {
            if (t && (!best || *t < best_t)) {
                best = static_cast<int>(i);
                best_t = *t;
            }
        }
    }
    return best;
}

void AircraftGLWidget::_handle_blade_click(double mx, double my, const QPoint& global_pos) {
    if (const std::optional<int> index = _pick_overlay_panel(mx, my)) {
        const QString text = QString::fromStdString(analysis_overlay->panel_text(*index));
        QToolTip::showText(global_pos, text, this);
        report_status(QString(text).replace(QLatin1Char('\n'), QStringLiteral(" / ")));
        return;
    }
    const std::optional<PickResult> picked = _pick_blade(mx, my);
    if (!picked) return;
    report_status(QString::fromStdString(picked->part) + QStringLiteral(" を選択"));
    show_propeller_menu(global_pos);
}

// ---------------------------------------------------- compass, colour bar

void AircraftGLWidget::_draw_gizmo(QPainter& painter) {
    PropellerGLWidget::_draw_gizmo(painter);
    const wing::AnalysisOverlay* r = analysis_overlay.get();
    if (!r || !r->has_surface_cp() || !overlay_on("surface_cp")) return;
    const auto [low, high] = _shown_surface_cp_range(*r);
    const double w = width();
    const double h = height();
    const double bar_h = std::min(230.0, std::max(150.0, 0.28 * h));
    const double left = w - 50.0;
    const double top = 245.0;
    const QRectF bar(left, top, 15.0, bar_h);
    // The bar shows the very colours the panels are painted with: the heat
    // map at its band edges, high at the top. Both are linear between them.
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    for (const double t : {1.0, 0.75, 0.5, 0.25, 0.0}) {
        const Rgb c = _heat_color(t);
        gradient.setColorAt(1.0 - t, QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                                      static_cast<float>(c[2])));
    }
    const QColor ink(235, 240, 250);
    painter.save();
    painter.setPen(QPen(ink, 1.0));
    painter.setBrush(gradient);
    painter.drawRect(bar);
    painter.setBrush(Qt::NoBrush);
    const QFont font = painter.font();
    draw_outline_text(painter, QRectF(left - 6.0, top - 24.0, 30.0, 20.0), Qt::AlignCenter, QStringLiteral("Cp"), font,
                      ink);
    for (int k = 0; k <= 4; ++k) {
        const double t = k / 4.0;
        const double y = top + t * bar_h;
        const double value = high + t * (low - high);
        painter.drawLine(QPointF(left - 4.0, y), QPointF(left, y));
        draw_outline_text(painter, QRectF(left - 68.0, y - 9.0, 60.0, 18.0), Qt::AlignRight | Qt::AlignVCenter,
                          fixed_text(value, 2), font, ink);
    }
    painter.restore();
}

}  // namespace halvane
