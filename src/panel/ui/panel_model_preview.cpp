#include "panel/ui/panel_model_preview.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/numeric.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::panel_ui {

namespace {

const QColor BACK_TOP("#2b2f6f");
const QColor BACK_BOTTOM("#5b3f8f");
const QColor SURFACE(226, 240, 255, 210);
const QColor WAKE(18, 18, 26, 26);
const QColor WAKE_EDGE(252, 196, 96, 130);
const QColor TITLE_COLOR("#e8eefc");
const QColor CP_EDGE(255, 255, 255, 90);
const QColor NO_CP(128, 128, 128, 225);
const QColor NOTE_COLOR("#dfe7f7");

// The projection of the preview: screen x and y (down), and depth, of a
// solver-frame point.
Eigen::Vector2d screen_of(double x, double y, double z) {
    return {0.46 * x + 0.92 * y + 0.0 * z, -0.4 * x + 0.26 * y - 1.0 * z};
}
double depth_of(double x, double y, double z) { return -0.55 * x - 0.3 * y + 0.25 * z; }

// Row r of a corner array projected, with its mean depth.
std::pair<QPolygonF, double> projected(const Corners& c, Eigen::Index r) {
    QPolygonF poly(4);
    double depth = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double x = c(r, 3 * k), y = c(r, 3 * k + 1), z = c(r, 3 * k + 2);
        const Eigen::Vector2d p = screen_of(x, y, z);
        poly[k] = QPointF(p[0], p[1]);
        depth += depth_of(x, y, z);
    }
    return {poly, depth / 4.0};
}

}  // namespace

PanelModelPreview::PanelModelPreview(QWidget* parent) : QWidget(parent), note_(QString::fromUtf8(DEFAULT_NOTE)) {
    setMinimumSize(360, 260);
}

void PanelModelPreview::set_model(ModelPtr model, std::optional<Eigen::VectorXd> cp, std::optional<QString> note,
                                  PicturePtr picture) {
    model_ = std::move(model);
    set_colours(std::move(picture), std::move(cp), std::move(note));
}

void PanelModelPreview::clear(std::optional<QString> note) {
    drop_model();
    set_colours(nullptr, std::nullopt, std::move(note));
}

void PanelModelPreview::set_note(const QString& note) {
    note_ = note;
    update();
}

void PanelModelPreview::set_colours(PicturePtr picture, std::optional<Eigen::VectorXd> cp,
                                    std::optional<QString> note) {
    picture_ = std::move(picture);
    cp_ = std::move(cp);
    if (note) note_ = *note;
    update();
}

std::pair<double, Eigen::Vector2d> PanelModelPreview::fit(const Eigen::Vector2d& low, const Eigen::Vector2d& high, double w,
                                                           double h) {
    const Eigen::Vector2d extent = (high - low).cwiseMax(1e-09);
    const double scale = std::min((w - 26.0) / extent[0], (h - 34.0) / extent[1]);
    const Eigen::Vector2d centre(w * 0.5, (h + 12.0) * 0.5);
    return {scale, centre - (low + high) * 0.5 * scale};
}

QColor PanelModelPreview::cp_color(double value, double low, double high) {
    // A panel without a pressure has no colour of the scale.
    if (std::isnan(value)) return NO_CP;
    double t = (value - low) / std::max(high - low, 1e-09);
    t = std::min(std::max(t, 0.0), 1.0);
    double r, g, b;
    if (t < 0.5) {
        const double s = t / 0.5;
        r = 40 + 60 * s;
        g = 120 + 90 * s;
        b = 230 - 40 * s;
    } else {
        const double s = (t - 0.5) / 0.5;
        r = 100 + 150 * s;
        g = 210 - 150 * s;
        b = 190 - 150 * s;
    }
    return QColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), 225);
}

Corners PanelModelPreview::surface_quads_of(const Model& model) {
    const suscap::PanelSet& s = model.surface;
    Corners c(s.n(), 12);
    for (Eigen::Index p = 0; p < s.n(); ++p) {
        for (int k = 0; k < 4; ++k) {
            for (int d = 0; d < 3; ++d) c(p, 3 * k + d) = s.nodes()(s.quads()(p, k), d);
        }
    }
    return c;
}

Corners PanelModelPreview::wake_quads_of(const Model& model, double x_limit) {
    std::vector<std::array<double, 12>> rows;
    for (const suscap::Wake& w : model.wakes) {
        const suscap::Lines& L = w.lines;
        for (Eigen::Index i = 0; i + 1 < L.n_lines(); ++i) {
            for (Eigen::Index j = 0; j + 1 < L.n_nodes(); ++j) {
                const suscap::Vec3 c[4] = {L.node(i, j), L.node(i, j + 1), L.node(i + 1, j + 1), L.node(i + 1, j)};
                const double xmin = std::min({c[0][0], c[1][0], c[2][0], c[3][0]});
                if (xmin > x_limit) continue;
                std::array<double, 12> r{};
                for (int k = 0; k < 4; ++k) {
                    for (int d = 0; d < 3; ++d) r[static_cast<size_t>(3 * k + d)] = c[k][d];
                }
                rows.push_back(r);
            }
        }
    }
    Corners out(static_cast<Eigen::Index>(rows.size()), 12);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int k = 0; k < 12; ++k) out(static_cast<Eigen::Index>(r), k) = rows[r][static_cast<size_t>(k)];
    }
    return out;
}

Corners PanelModelPreview::surface_quads() const { return model_ ? surface_quads_of(*model_) : Corners(0, 12); }

Corners PanelModelPreview::wake_quads(double x_limit) const {
    return model_ ? wake_quads_of(*model_, x_limit) : Corners(0, 12);
}

PanelModelPreview::PicturePtr PanelModelPreview::picture_of(const Model& model) {
    return picture_of(surface_quads_of(model), [&model](double x_limit) { return wake_quads_of(model, x_limit); });
}

PanelModelPreview::PicturePtr PanelModelPreview::picture_of(const Corners& surface,
                                                            const std::function<Corners(double)>& wake_quads) {
    auto picture = std::make_shared<Picture>();
    const Eigen::Index n = surface.rows();
    picture->surface_panels = n;
    // Bounds over every corner; the wake runs a little past the body.
    double x_max = -std::numeric_limits<double>::infinity();
    double y_min = std::numeric_limits<double>::infinity(), y_max = -y_min;
    Eigen::Vector2d lo = Eigen::Vector2d::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
    auto take = [&](const Corners& c) {
        for (Eigen::Index r = 0; r < c.rows(); ++r) {
            for (int k = 0; k < 4; ++k) {
                const Eigen::Vector2d p = screen_of(c(r, 3 * k), c(r, 3 * k + 1), c(r, 3 * k + 2));
                lo = lo.cwiseMin(p);
                hi = hi.cwiseMax(p);
            }
        }
    };
    for (Eigen::Index r = 0; r < n; ++r) {
        for (int k = 0; k < 4; ++k) {
            x_max = std::max(x_max, surface(r, 3 * k));
            y_min = std::min(y_min, surface(r, 3 * k + 1));
            y_max = std::max(y_max, surface(r, 3 * k + 1));
        }
    }
    if (n == 0) x_max = 0.0;
    const double y_extent = n > 0 ? y_max - y_min : 1.0;
    const Corners wakes = wake_quads(x_max + std::max(0.3 * y_extent, 1.2));
    take(surface);
    take(wakes);
    picture->empty = n + wakes.rows() == 0;
    if (picture->empty) return picture;
    picture->low = lo;
    picture->high = hi;
    // Every step-th panel, farthest first (ties in panel order).
    struct Face {
        double depth;
        Eigen::Index panel;
        QPolygonF poly;
    };
    std::vector<Face> faces;
    const Eigen::Index step = std::max<Eigen::Index>(1, n / SURFACE_CAP);
    for (Eigen::Index i = 0; i < n; i += step) {
        auto [poly, depth] = projected(surface, i);
        faces.push_back(Face{depth, i, std::move(poly)});
    }
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth < b.depth; });
    for (Face& f : faces) {
        picture->faces.push_back(std::move(f.poly));
        picture->face_panels.push_back(f.panel);
    }
    const Eigen::Index wake_step = std::max<Eigen::Index>(1, wakes.rows() / WAKE_CAP);
    for (Eigen::Index i = 0; i < wakes.rows(); i += wake_step) picture->wakes.push_back(projected(wakes, i).first);
    return picture;
}

void PanelModelPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = width(), h = height();
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0.0, BACK_TOP);
    gradient.setColorAt(1.0, BACK_BOTTOM);
    painter.fillRect(rect(), gradient);
    painter.setPen(TITLE_COLOR);
    painter.drawText(QRectF(0, 4, w, 18), Qt::AlignCenter, halvane::tr(QString::fromUtf8(TITLE)));
    if (!has_model()) {
        paint_room_note(painter, rect(), halvane::tr(note_));
        return;
    }
    if (!picture_) picture_ = picture_of(surface_quads(), [this](double x_limit) { return wake_quads(x_limit); });
    const Picture& picture = *picture_;
    if (picture.empty) return;  // nothing but the background and the title
    const auto [scale, offset] = fit(picture.low, picture.high, w, h);
    // A polygon of the picture in pixels.
    auto to_pixels = [scale = scale, offset = offset](const QPolygonF& poly) {
        QPolygonF out(poly.size());
        for (qsizetype k = 0; k < poly.size(); ++k) {
            out[k] = QPointF(poly[k].x() * scale + offset[0], poly[k].y() * scale + offset[1]);
        }
        return out;
    };
    const Eigen::Index n = picture.surface_panels;
    const bool with_cp = cp_ && cp_->size() == n && n > 0;
    double low = -1.0, high = 1.0;
    if (with_cp) {
        std::vector<double> finite;
        for (Eigen::Index i = 0; i < n; ++i) {
            if (std::isfinite((*cp_)[i])) finite.push_back((*cp_)[i]);
        }
        if (!finite.empty()) {
            low = std::max(percentile(finite, 3.0), -6.0);
            high = std::min(percentile(finite, 97.0), 1.5);
        }
    }
    // Cosmetic pens: the rasteriser's fast path for thin antialiased lines
    // (the picture is never transformed, so widths stay in pixels).
    auto pen = [](const QColor& c, double width) {
        QPen p(c, width);
        p.setCosmetic(true);
        return p;
    };
    for (size_t f = 0; f < picture.faces.size(); ++f) {
        if (with_cp) {
            const double v = (*cp_)[picture.face_panels[f]];
            painter.setPen(pen(CP_EDGE, 0.8));
            painter.setBrush(cp_color(v, low, high));
        } else {
            painter.setPen(pen(SURFACE, 1.0));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPolygon(to_pixels(picture.faces[f]));
    }
    // The faint wake fill is drawn without antialiasing (large translucent
    // areas are the costly part of an antialiased paint), its edges with it.
    std::vector<QPolygonF> wake_polys;
    wake_polys.reserve(picture.wakes.size());
    for (const QPolygonF& poly : picture.wakes) wake_polys.push_back(to_pixels(poly));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(WAKE);
    for (const QPolygonF& poly : wake_polys) painter.drawPolygon(poly);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen(WAKE_EDGE, 1.0));
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF& poly : wake_polys) painter.drawPolygon(poly);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(NOTE_COLOR);
    painter.drawText(QPointF(10, h - 10), halvane::tr(note_));
}

}  // namespace halvane::panel_ui
