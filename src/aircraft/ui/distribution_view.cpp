#include "aircraft/ui/distribution_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::fairing {

namespace {

constexpr char LETTERS[] = "ABC";
const QColor OUTLINE_GREY(0x59, 0x62, 0x69);

double manhattan(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()); }

QFont pixel_font(int size, bool bold = false, bool italic = false) {
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

}  // namespace

DistributionView::DistributionView(QWidget* parent)
    : FigurePanel(QStringLiteral("A1.3 図\u3000胴体表面の整形"), parent) {
    setFixedHeight(VIEW_HEIGHT);
    setMouseTracking(true);
    setToolTip(halvane::tr(QStringLiteral(
        "点をドラッグして編集。A・B・C の白丸を左右へドラッグするとその断面を前後へ動かせます。"
        "側面図をダブルクリックすると、いちばん近い A・B・C がその断面へ移ります。"
        "分布グラフ内をクリックすると最寄りの断面を編集します。")));
}

void DistributionView::set_data(std::vector<FairingStation> value, std::optional<DenseCurves> dense, double len) {
    if (value.size() != stations.size()) picked.clear();
    stations = std::move(value);
    curves = std::move(dense);
    length = std::max(len, 1e-06);
    update();
}

void DistributionView::set_airframe(const aircraft::AircraftSpec* spec) {
    std::optional<aircraft::AircraftSpec> now;
    if (spec) now = *spec;
    if (_airframe_signature && *_airframe_signature == now) return;
    _airframe_signature = std::move(now);
    airframe_outlines.clear();
    if (spec) append_airframe_outlines(*spec, airframe_outlines);
}

// ------------------------------------------------------------------ layout

double DistributionView::_x_to(const QRectF& rect, double x) const {
    return rect.left() + rect.width() * (x / length);
}

std::vector<size_t> DistributionView::_representatives() const { return representatives(stations, length, picked); }

int DistributionView::_nearest_station(const QRectF& rect, double px) const {
    int best = 0;
    for (size_t i = 1; i < stations.size(); ++i)
        if (std::abs(_x_to(rect, stations[i].x) - px) < std::abs(_x_to(rect, stations[best].x) - px))
            best = static_cast<int>(i);
    return best;
}

void DistributionView::draw(QPainter& p) {
    if (stations.empty()) return;
    const double w = width(), h = height();
    const double ox = std::max(0.0, (w - 900) / 2);
    const double x0 = ox + 90, x1 = w - ox - 74;
    handles.clear();
    edit_regions.clear();
    p.setFont(pixel_font(10));
    const double band = x1 - x0;
    const QRectF profile(x0, 48, band, 130);
    const QRectF sketches(x0, 182, band, 155);
    const double top = sketches.bottom() + 28;
    const QRectF graph_a(x0, top, band, 32), graph_b(x0, top + 76, band, 150), graph_c(x0, top + 254, band, 156);
    _draw_profile(p, profile);
    _draw_sections(p, sketches);
    _draw_panel(p, graph_a, QStringLiteral("(a) z0"), {"z0"}, {BLUE});
    _draw_panel(p, graph_b, QStringLiteral("(b) m"), {"mu", "ml"}, {INK, GREEN});
    _draw_panel(p, graph_c, QStringLiteral("(c) n"), {"nu", "nl"}, {INK, GREEN});
    p.setPen(cosmetic_pen(INK, 1.0));
    const std::vector<size_t> reps = _representatives();
    for (size_t k = 0; k < reps.size(); ++k)
        p.drawText(QPointF(_x_to(graph_c, stations[reps[k]].x) - 4, graph_c.bottom() + 18), QString(QChar(LETTERS[k])));
    // The hint takes the whole width below the letters, on two lines where
    // one is too short.
    paint_room_note(p, QRectF(8, graph_c.bottom() + 22, w - 16, h - graph_c.bottom() - 24),
                    halvane::tr(QStringLiteral("白丸をドラッグして編集 \uFF0F 黒: 上面\u3000緑: 下面\u3000青: z0 \uFF0F "
                                               "3Dへの反映は「データ機体反映」")));
}

void DistributionView::_handle(QPainter& p, QPointF point, int row, const QString& key, double origin, double slope,
                               bool horizontal) {
    handles.push_back({point, row, key, origin, slope, horizontal});
    p.setPen(cosmetic_pen(BLUE, 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(point, 4.0, 4.0);
    p.setBrush(Qt::NoBrush);
}

void DistributionView::_station_letters(QPainter& p, const QRectF& rect, bool top_only) {
    if (top_only) _letters_rect = rect;
    const std::vector<size_t> reps = _representatives();
    p.setPen(cosmetic_pen(INK, 1.0, Qt::DashLine));
    for (size_t i : reps) {
        const double px = _x_to(rect, stations[i].x);
        p.drawLine(QPointF(px, rect.top()), QPointF(px, rect.bottom()));
    }
    if (!top_only) return;
    p.setPen(cosmetic_pen(INK, 1.0));
    QFont font = pixel_font(12, true);
    p.setFont(font);
    const double scale = rect.width() / length;
    for (size_t k = 0; k < reps.size(); ++k) {
        const size_t i = reps[k];
        const double px = _x_to(rect, stations[i].x);
        p.drawText(QPointF(px - 4, rect.top() - 4), QString(QChar(LETTERS[k])));
        if (i > 0 && i + 1 < stations.size()) {
            _handle(p, QPointF(px, rect.top() + 7), static_cast<int>(i), QStringLiteral("x"), rect.left(), scale, true);
            p.setPen(cosmetic_pen(INK, 1.0));
        }
    }
    font.setBold(false);
    font.setPixelSize(10);
    p.setFont(font);
}

void DistributionView::_draw_profile(QPainter& p, const QRectF& rect) {
    std::vector<double> xs, upper, lower, axis;
    if (curves) {
        xs = curves->xs;
        const auto& z0 = curves->of("z0");
        const auto& bu = curves->of("bu");
        const auto& bl = curves->of("bl");
        for (size_t k = 0; k < xs.size(); ++k) {
            upper.push_back(z0[k] + bu[k]);
            lower.push_back(z0[k] - bl[k]);
            axis.push_back(z0[k]);
        }
    } else {
        for (const auto& s : stations) {
            xs.push_back(s.x);
            upper.push_back(s.params.z0 + s.params.bu);
            lower.push_back(s.params.z0 - s.params.bl);
            axis.push_back(s.params.z0);
        }
    }
    double lo = std::min(*std::min_element(lower.begin(), lower.end()), *std::min_element(axis.begin(), axis.end()));
    double hi = std::max(*std::max_element(upper.begin(), upper.end()), *std::max_element(axis.begin(), axis.end()));
    for (const auto& outline : airframe_outlines) {
        if (outline.points.rows() == 0) continue;
        lo = std::min(lo, outline.points.col(1).minCoeff());
        hi = std::max(hi, outline.points.col(1).maxCoeff());
    }
    const double pad = std::max(hi - lo, 1e-6) * 0.1;
    lo -= pad;
    hi += pad;
    const double span = std::max(hi - lo, 1e-6);
    auto to_pt = [&](double x, double z) {
        return QPointF(_x_to(rect, x), rect.bottom() - rect.height() * (z - lo) / span);
    };

    _station_letters(p, rect, true);
    for (const auto& outline : airframe_outlines) {
        if (outline.points.rows() == 0) continue;
        p.setPen(cosmetic_pen(OUTLINE_GREY, 1.2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        QPolygonF line;
        for (Eigen::Index k = 0; k < outline.points.rows(); ++k) line << to_pt(outline.points(k, 0), outline.points(k, 1));
        p.drawPolyline(line);
        p.drawText(to_pt(outline.points.col(0).mean(), outline.points.col(1).maxCoeff()) + QPointF(-20, -4),
                   halvane::tr(QString::fromStdString(outline.name)));
    }
    auto series = [&](const std::vector<double>& values, const QPen& pen) {
        QPolygonF line;
        for (size_t k = 0; k < xs.size(); ++k) line << to_pt(xs[k], values[k]);
        p.setPen(pen);
        p.drawPolyline(line);
    };
    series(upper, cosmetic_pen(INK, 1.7));
    series(lower, cosmetic_pen(INK, 1.7));
    series(axis, cosmetic_pen(BLUE, 1.0, Qt::DashDotLine));
    p.setPen(cosmetic_pen(INK, 1.0));
    // Beyond the axis's end, clear of the labels of the outlines above it.
    p.drawText(QPointF(rect.right() + 6, to_pt(xs.back(), axis.back()).y() + 4), QStringLiteral("z0"));

    const double slope = -rect.height() / span;
    for (size_t i = 0; i < stations.size(); ++i) {
        const double x = stations[i].x;
        const SectionParams c = stations[i].params;
        const int row = static_cast<int>(i);
        const double base = to_pt(x, c.z0).y();
        _handle(p, to_pt(x, c.z0 + c.bu), row, QStringLiteral("bu"), base, slope);
        _handle(p, to_pt(x, c.z0 - c.bl), row, QStringLiteral("bl"), base, -slope);
        _handle(p, to_pt(x, c.z0), row, QStringLiteral("z0"), to_pt(x, 0.0).y(), slope);
    }
}

void DistributionView::_draw_sections(QPainter& p, const QRectF& rect) {
    const std::vector<size_t> rows = _representatives();
    double amax = stations[0].params.a, hmax = stations[0].params.bu + stations[0].params.bl;
    for (const auto& s : stations) {
        amax = std::max(amax, s.params.a);
        hmax = std::max(hmax, s.params.bu + s.params.bl);
    }
    const double s = std::min(0.86 * rect.height() / std::max(hmax, 1e-06), 0.1 * rect.width() / std::max(amax, 1e-06));
    const QFont italic = pixel_font(10, false, true);
    for (size_t i : rows) {
        const SectionParams c = stations[i].params;
        const int row = static_cast<int>(i);
        const double cx = _x_to(rect, stations[i].x);
        const double cy = rect.center().y() + (c.bu - c.bl) * s / 2;
        const Ring outline = section_points(c.a, c.bu, c.mu, c.nu, c.bl, c.ml, c.nl, 0.0, 33);
        QPolygonF line;
        for (Eigen::Index k = 0; k < outline.rows(); ++k) line << QPointF(cx + outline(k, 0) * s, cy - outline(k, 1) * s);
        p.setPen(cosmetic_pen(INK, 1.4));
        p.drawPolyline(line);
        p.setPen(cosmetic_pen(GRID, 0.9, Qt::DashDotLine));
        p.drawLine(QPointF(cx - 1.25 * c.a * s, cy), QPointF(cx + 1.25 * c.a * s, cy));
        p.drawLine(QPointF(cx, cy - 1.25 * c.bu * s), QPointF(cx, cy + 1.25 * c.bl * s));
        if (i == rows[rows.size() / 2]) {
            p.setPen(cosmetic_pen(INK, 1.0));
            p.setFont(italic);
            p.drawText(QPointF(cx + 3, cy - c.bu * s - 4), QStringLiteral("Y"));
            p.drawText(QPointF(cx + c.a * s + 6, cy + 4), QStringLiteral("X"));
            p.drawText(QPointF(cx + 4, cy + 12), QStringLiteral("0"));
            const double xb = cx - c.a * s - 16;
            p.drawLine(QPointF(xb, cy), QPointF(xb, cy - c.bu * s));
            p.drawText(QPointF(xb - 12, cy - 0.5 * c.bu * s), QStringLiteral("b"));
            const double yb = cy + c.bl * s + 14;
            p.drawLine(QPointF(cx, yb), QPointF(cx + c.a * s, yb));
            p.drawText(QPointF(cx + 0.5 * c.a * s - 3, yb + 12), QStringLiteral("a"));
        }
        _handle(p, QPointF(cx + c.a * s, cy), row, QStringLiteral("a"), cx, s, true);
        _handle(p, QPointF(cx, cy - c.bu * s), row, QStringLiteral("bu"), cy, -s);
        _handle(p, QPointF(cx, cy + c.bl * s), row, QStringLiteral("bl"), cy, s);
    }
}

void DistributionView::_draw_panel(QPainter& p, const QRectF& rect, const QString& label,
                                   const std::vector<const char*>& keys, const std::vector<QColor>& colors) {
    std::vector<double> values;
    for (const char* key : keys) {
        for (const auto& s : stations) values.push_back(param_value(s.params, key));
        if (curves) {
            const auto& column = curves->of(key);
            values.insert(values.end(), column.begin(), column.end());
        }
    }
    const GraphRange range = graph_range(values, keys.front());
    const double lo = range.lo, hi = range.hi;
    auto to_pt = [&](double x, double v) {
        return QPointF(_x_to(rect, x), rect.bottom() - rect.height() * (v - lo) / (hi - lo));
    };
    p.setPen(cosmetic_pen(GRID, 1.0));
    for (int k = 1; k <= 5; ++k) {
        const double y = rect.top() + rect.height() * k / 6;
        p.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    }
    p.setPen(cosmetic_pen(INK, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
    p.setFont(pixel_font(11));
    p.drawText(QPointF(rect.left() - 80, rect.center().y() + 4), label);
    const QString hi_text = QString::fromStdString(format_fixed(hi, range.digits()));
    const QString lo_text = QString::fromStdString(format_fixed(lo, range.digits()));
    for (double x : {rect.left() - 40, rect.right() + 4}) {
        p.drawText(QPointF(x, rect.top() + 10), hi_text);
        p.drawText(QPointF(x, rect.bottom()), lo_text);
    }
    _station_letters(p, rect);
    for (size_t k = 0; k < keys.size(); ++k) {
        if (curves) {
            const auto& column = curves->of(keys[k]);
            QPolygonF line;
            for (size_t j = 0; j < curves->xs.size() && j < column.size(); ++j) line << to_pt(curves->xs[j], column[j]);
            p.setPen(cosmetic_pen(colors[k], 1.8));
            p.drawPolyline(line);
        }
        p.setPen(cosmetic_pen(colors[k], 1.0));
        p.setBrush(colors[k]);
        for (const auto& s : stations) p.drawEllipse(to_pt(s.x, param_value(s.params, keys[k])), 2.4, 2.4);
        p.setBrush(Qt::NoBrush);
    }
    const QString editable = QString::fromLatin1(edit_lower ? keys.back() : keys.front());
    const double slope = -rect.height() / (hi - lo);
    const double origin = rect.bottom() + rect.height() * lo / (hi - lo);
    edit_regions.push_back({rect, editable, origin, slope});
    const std::string key = editable.toStdString();
    for (size_t i = 0; i < stations.size(); ++i)
        _handle(p, to_pt(stations[i].x, param_value(stations[i].params, key)), static_cast<int>(i), editable, origin,
                slope);
}

// ----------------------------------------------------------------- editing

const DistributionView::DragHandle* DistributionView::_handle_near(QPointF pos) const {
    const DragHandle* best = nullptr;
    for (const DragHandle& h : handles)
        if (!best || manhattan(h.point, pos) < manhattan(best->point, pos)) best = &h;
    return best && manhattan(best->point, pos) <= GRAB_PX ? best : nullptr;
}

void DistributionView::_edit_at(QPointF pos) {
    if (!_drag) return;
    const double coordinate = _drag->horizontal ? pos.x() : pos.y();
    const double raw = (coordinate - _drag->origin) / _drag->slope;
    const int row = _drag->row;
    const QString key = _drag->key;
    const double value = limit_edited_value(key.toStdString(), raw, static_cast<size_t>(std::max(row, 0)), stations,
                                            length);
    // The receiver replaces `stations` and repaints before this returns.
    emit parameterEdited(row, key, value);
}

void DistributionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        FigurePanel::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    _drag.reset();
    if (const DragHandle* near = _handle_near(pos)) {
        _drag = *near;
    } else {
        for (const EditRegion& region : edit_regions) {
            if (!region.rect.contains(pos)) continue;
            _drag = DragHandle{QPointF(), _nearest_station(region.rect, pos.x()), region.key, region.origin,
                               region.slope, false};
            _press_pos = pos;
            setCursor(Qt::ClosedHandCursor);
            _edit_at(pos);
            event->accept();
            return;
        }
    }
    _press_pos = pos;
    if (_drag) {
        setCursor(Qt::ClosedHandCursor);
        event->accept();
    } else {
        FigurePanel::mousePressEvent(event);
    }
}

void DistributionView::mouseMoveEvent(QMouseEvent* event) {
    if (_drag) {
        _edit_at(event->position());
        event->accept();
        return;
    }
    setCursor(_handle_near(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    FigurePanel::mouseMoveEvent(event);
}

void DistributionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_drag) {
        FigurePanel::mouseReleaseEvent(event);
        return;
    }
    const QPointF pos = event->position();
    if (!_press_pos || manhattan(pos, *_press_pos) > RELEASE_PX) _edit_at(pos);
    _drag.reset();
    unsetCursor();
    event->accept();
}

void DistributionView::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::vector<size_t> current = _representatives();
    const QPointF pos = event->position();
    const bool inside = _letters_rect && _letters_rect->adjusted(0, -20, 0, 0).contains(pos);
    if (event->button() != Qt::LeftButton || !_letters_rect || current.empty() || stations.size() < 2 || !inside) {
        FigurePanel::mouseDoubleClickEvent(event);
        return;
    }
    _drag.reset();
    const QRectF rect = *_letters_rect;
    const int row = _nearest_station(rect, pos.x());
    if (std::find(current.begin(), current.end(), static_cast<size_t>(row)) != current.end()) {
        event->accept();
        return;
    }
    size_t k = 0;
    for (size_t j = 1; j < current.size(); ++j)
        if (std::abs(_x_to(rect, stations[current[j]].x) - pos.x()) <
            std::abs(_x_to(rect, stations[current[k]].x) - pos.x()))
            k = j;
    picked[static_cast<int>(k)] = row;
    update();
    const double x = stations[static_cast<size_t>(row)].x;
    emit representativePicked(QString(QChar(LETTERS[k])), x);
    event->accept();
}

}  // namespace halvane::fairing
