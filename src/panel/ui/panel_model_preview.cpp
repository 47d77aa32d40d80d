#include "panel/ui/panel_model_preview.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "common/ui/qt_tr.h"

namespace halvane::panel_ui {

namespace {

const QColor BACK_TOP("#2b2f6f");
const QColor BACK_BOTTOM("#5b3f8f");
const QColor SURFACE(226, 240, 255, 210);
const QColor WAKE(18, 18, 26, 26);
const QColor WAKE_EDGE(252, 196, 96, 130);
const QColor TITLE_COLOR("#e8eefc");
const QColor CP_EDGE(255, 255, 255, 90);
const QColor NOTE_COLOR("#dfe7f7");

}  // namespace

PanelModelPreview::PanelModelPreview(QWidget* parent) : QWidget(parent), note_(QString::fromUtf8(DEFAULT_NOTE)) {
    setMinimumSize(360, 260);
}

void PanelModelPreview::set_model(ModelPtr model, std::optional<Eigen::VectorXd> cp, std::optional<QString> note) {
    model_ = std::move(model);
    set_colours(std::move(cp), std::move(note));
}

void PanelModelPreview::clear(std::optional<QString> note) {
    drop_model();
    set_colours(std::nullopt, std::move(note));
}

void PanelModelPreview::set_note(const QString& note) {
    note_ = note;
    update();
}

void PanelModelPreview::set_colours(std::optional<Eigen::VectorXd> cp, std::optional<QString> note) {
    cp_ = std::move(cp);
    if (note) note_ = *note;
    update();
}

std::pair<Eigen::MatrixX2d, Eigen::VectorXd> PanelModelPreview::project(const suscap::Points& p) {
    Eigen::MatrixX2d screen(p.rows(), 2);
    Eigen::VectorXd depth(p.rows());
    for (Eigen::Index i = 0; i < p.rows(); ++i) {
        const double x = p(i, 0), y = p(i, 1), z = p(i, 2);
        screen(i, 0) = 0.46 * x + 0.92 * y + 0.0 * z;
        screen(i, 1) = -0.4 * x + 0.26 * y - 1.0 * z;
        depth[i] = -0.55 * x - 0.3 * y + 0.25 * z;
    }
    return {screen, depth};
}

std::pair<double, Eigen::Vector2d> PanelModelPreview::fit(const Eigen::MatrixX2d& screen, double w, double h) {
    const Eigen::Vector2d lo = screen.colwise().minCoeff().transpose();
    const Eigen::Vector2d hi = screen.colwise().maxCoeff().transpose();
    const Eigen::Vector2d extent = (hi - lo).cwiseMax(1e-09);
    const double scale = std::min((w - 26.0) / extent[0], (h - 34.0) / extent[1]);
    const Eigen::Vector2d centre(w * 0.5, (h + 12.0) * 0.5);
    return {scale, centre - (lo + hi) * 0.5 * scale};
}

QColor PanelModelPreview::cp_color(double value, double low, double high) {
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

Corners PanelModelPreview::surface_quads() const {
    if (!model_) return Corners(0, 12);
    const suscap::PanelSet& s = model_->surface;
    Corners c(s.n(), 12);
    for (Eigen::Index p = 0; p < s.n(); ++p) {
        for (int k = 0; k < 4; ++k) {
            for (int d = 0; d < 3; ++d) c(p, 3 * k + d) = s.nodes()(s.quads()(p, k), d);
        }
    }
    return c;
}

Corners PanelModelPreview::wake_quads(double x_limit) const {
    std::vector<std::array<double, 12>> rows;
    if (model_) {
        for (const suscap::Wake& w : model_->wakes) {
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
    }
    Corners out(static_cast<Eigen::Index>(rows.size()), 12);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int k = 0; k < 12; ++k) out(static_cast<Eigen::Index>(r), k) = rows[r][static_cast<size_t>(k)];
    }
    return out;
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
    painter.drawText(QRectF(0, 4, w, 18), Qt::AlignCenter, QString::fromUtf8(TITLE));
    if (!has_model()) {
        painter.drawText(rect(), Qt::AlignCenter, halvane::tr(note_));
        return;
    }
    const Corners surface = surface_quads();
    const Eigen::Index n = surface.rows();
    suscap::Points points(4 * n, 3);
    for (Eigen::Index p = 0; p < n; ++p) {
        for (int k = 0; k < 4; ++k) points.row(4 * p + k) << surface(p, 3 * k), surface(p, 3 * k + 1), surface(p, 3 * k + 2);
    }
    const double x_max = n > 0 ? points.col(0).maxCoeff() : 0.0;
    const double y_extent = n > 0 ? points.col(1).maxCoeff() - points.col(1).minCoeff() : 1.0;
    const Corners wakes = wake_quads(x_max + std::max(0.3 * y_extent, 1.2));
    suscap::Points all(points.rows() + 4 * wakes.rows(), 3);
    all.topRows(points.rows()) = points;
    for (Eigen::Index p = 0; p < wakes.rows(); ++p) {
        for (int k = 0; k < 4; ++k) {
            all.row(points.rows() + 4 * p + k) << wakes(p, 3 * k), wakes(p, 3 * k + 1), wakes(p, 3 * k + 2);
        }
    }
    if (all.rows() == 0) return;  // nothing but the background and the title
    const auto [scale, offset] = fit(project(all).first, w, h);
    // One panel (row r of a corner array) in pixels, with its mean depth.
    auto to_poly = [&, scale = scale, offset = offset](const Corners& c, Eigen::Index r) {
        QPolygonF poly(4);
        double depth = 0.0;
        for (int k = 0; k < 4; ++k) {
            const double x = c(r, 3 * k), y = c(r, 3 * k + 1), z = c(r, 3 * k + 2);
            poly[k] = QPointF((0.46 * x + 0.92 * y + 0.0 * z) * scale + offset[0],
                              (-0.4 * x + 0.26 * y - 1.0 * z) * scale + offset[1]);
            depth += -0.55 * x - 0.3 * y + 0.25 * z;
        }
        return std::pair<QPolygonF, double>(poly, depth / 4.0);
    };
    struct Face {
        double depth;
        QPolygonF poly;
        std::optional<QColor> color;
    };
    std::vector<Face> faces;
    if (n > 0) {
        const bool with_cp = cp_ && cp_->size() == n;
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
        const Eigen::Index step = std::max<Eigen::Index>(1, n / SURFACE_CAP);
        for (Eigen::Index i = 0; i < n; i += step) {
            auto [poly, depth] = to_poly(surface, i);
            std::optional<QColor> color;
            if (with_cp) {
                const double v = std::isfinite((*cp_)[i]) ? (*cp_)[i] : 0.0;
                color = cp_color(v, low, high);
            }
            faces.push_back(Face{depth, std::move(poly), color});
        }
    }
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth < b.depth; });
    // Cosmetic pens: the rasteriser's fast path for thin antialiased lines
    // (the picture is never transformed, so widths stay in pixels).
    auto pen = [](const QColor& c, double width) {
        QPen p(c, width);
        p.setCosmetic(true);
        return p;
    };
    for (const Face& f : faces) {
        if (f.color) {
            painter.setPen(pen(CP_EDGE, 0.8));
            painter.setBrush(*f.color);
        } else {
            painter.setPen(pen(SURFACE, 1.0));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPolygon(f.poly);
    }
    const Eigen::Index wake_step = std::max<Eigen::Index>(1, wakes.rows() / WAKE_CAP);
    // The faint wake fill is drawn without antialiasing (large translucent
    // areas are the costly part of an antialiased paint), its edges with it.
    std::vector<QPolygonF> wake_polys;
    for (Eigen::Index i = 0; i < wakes.rows(); i += wake_step) wake_polys.push_back(to_poly(wakes, i).first);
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
