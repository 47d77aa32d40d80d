#include "aircraft/ui/lines_drawing_view.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "common/ui/qt_tr.h"

namespace halvane::fairing {

namespace {

QColor colour_of(Ink ink) {
    switch (ink) {
        case Ink::Hidden: return QColor(0x9d, 0xa3, 0xa8);
        case Ink::Hint: return QColor(0x59, 0x62, 0x69);
        case Ink::Accent: return ACCENT;
        default: return QColor(0x30, 0x34, 0x38);
    }
}

Qt::PenStyle pen_style(LineStyle style) {
    switch (style) {
        case LineStyle::Dash: return Qt::DashLine;
        case LineStyle::DashDot: return Qt::DashDotLine;
        default: return Qt::SolidLine;
    }
}

// A text broken into lines no wider than `room` between its items, which
// end in "／" or "/ " (a line that breaks at the blank loses it). An item
// wider than the room stands on a line of its own.
QStringList broken_lines(const QString& text, const QFontMetricsF& metrics, double room) {
    QStringList lines;
    QString line;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // After "／", or at the blank after "/".
        if (i < text.size() && text[i] != u'\uFF0F' && !(text[i] == u' ' && i > 0 && text[i - 1] == u'/')) continue;
        const qsizetype stop = std::min(i + 1, text.size());
        const QString item = text.mid(start, stop - start);
        start = stop;
        if (!line.trimmed().isEmpty() && metrics.horizontalAdvance((line + item).trimmed()) > room) {
            lines << line.trimmed();
            line = item;
        } else {
            line += item;
        }
    }
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines;
}

}  // namespace

LinesDrawingView::LinesDrawingView(QWidget* parent, const QString& title)
    : FigurePanel(title.isEmpty() ? QStringLiteral("立体表面の作図 — (a) 正面図 (b) 側面図 (c) 平面図") : title, parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(halvane::tr(QStringLiteral(
        "中央3D: 左ドラッグ＝オービット／右・中ドラッグ＝パン／ホイール＝ズーム／ダブルクリック＝視点リセット")));
    setMinimumHeight(420);
}

void LinesDrawingView::set_sections(std::vector<Section> value, double length_, std::vector<double> marks_) {
    sections = std::move(value);
    smooth_sections.clear();
    marks = std::move(marks_);
    length = std::max(length_, 1e-06);
    update();
}

void LinesDrawingView::reset_3d_view() {
    orbit_yaw = DEFAULT_ORBIT_YAW;
    orbit_pitch = DEFAULT_ORBIT_PITCH;
    view_zoom = 1.0;
    view_pan = QPointF(0.0, 0.0);
    update();
}

void LinesDrawingView::draw(QPainter& p) {
    const OrbitView view{orbit_yaw, orbit_pitch, view_zoom, {view_pan.x(), view_pan.y()}};
    const auto items = lines_drawing(sections, smooth_sections, marks, length, view);
    if (!items) {
        p.setPen(INK);
        p.drawText(rect(), Qt::AlignCenter, halvane::tr(QStringLiteral("「現在の座標取得」を押すと胴体を読み込みます")));
        return;
    }
    p.save();
    const QRectF area(10, 30, width() - 20, height() - 56);
    const double scale = std::min(area.width() / 800.0, area.height() / 400.0);
    _canvas_scale = scale;
    p.translate(area.center().x() - 400 * scale, area.center().y() - 200 * scale);
    p.scale(scale, scale);
    p.fillRect(QRectF(0, 0, 800, 400), Qt::white);
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    for (const DrawItem& item : *items) {
        const QColor colour = colour_of(item.ink);
        switch (item.kind) {
            case DrawItem::Kind::Line: {
                if (item.points.size() < 2) break;
                QPolygonF poly;
                for (const Point2& q : item.points) poly << QPointF(q.x, q.y);
                p.setPen(cosmetic_pen(colour, item.width, pen_style(item.style)));
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(poly);
                break;
            }
            case DrawItem::Kind::Disc:
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawEllipse(QPointF(item.points[0].x, item.points[0].y), 2.5, 2.5);
                p.setBrush(Qt::NoBrush);
                p.setPen(cosmetic_pen(colour_of(Ink::Ink), 1.1));
                break;
            case DrawItem::Kind::Text: {
                const QString text = QString::fromStdString(item.text);
                const QString shown = item.translate ? halvane::tr(text) : text;
                const QPointF anchor(item.points[0].x, item.points[0].y);
                if (item.ink != Ink::Hint) {
                    p.drawText(anchor, shown);
                    break;
                }
                // The hint runs on over more lines rather than past the
                // sheet's right edge (5 units inside it), below its anchor
                // while the figure has room.
                p.setPen(cosmetic_pen(colour, 0.9));
                const QFontMetricsF metrics(font);
                const QStringList lines = broken_lines(shown, metrics, 795.0 - anchor.x());
                // Lines apart by their letters' height: a Japanese line's
                // letters come from a taller font than the line spacing's.
                double step = metrics.lineSpacing(), below = metrics.descent();
                for (const QString& line : lines) {
                    const QRectF ink = metrics.tightBoundingRect(line);
                    step = std::max(step, ink.height() + 2.0);
                    below = std::max(below, ink.bottom());
                }
                const double bottom = (height() - (area.center().y() - 200 * scale)) / scale;
                const double first =
                    std::min(anchor.y(), bottom - below - static_cast<double>(lines.size() - 1) * step);
                for (qsizetype k = 0; k < lines.size(); ++k)
                    p.drawText(QPointF(anchor.x(), first + static_cast<double>(k) * step), lines[k]);
                break;
            }
        }
    }
    p.restore();
}

void LinesDrawingView::mousePressEvent(QMouseEvent* event) {
    Drag kind = Drag::None;
    if (event->button() == Qt::LeftButton) kind = Drag::Orbit;
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) kind = Drag::Pan;
    if (kind == Drag::None) {
        FigurePanel::mousePressEvent(event);
        return;
    }
    _view_drag = kind;
    _view_last = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void LinesDrawingView::mouseMoveEvent(QMouseEvent* event) {
    if (_view_drag == Drag::None || !_view_last) {
        FigurePanel::mouseMoveEvent(event);
        return;
    }
    const QPointF pos = event->position();
    const QPointF delta = pos - *_view_last;
    _view_last = pos;
    if (_view_drag == Drag::Orbit) {
        orbit_yaw = std::clamp(orbit_yaw + delta.x() * 0.32, MIN_ORBIT_YAW, MAX_ORBIT_YAW);
        orbit_pitch = std::clamp(orbit_pitch + delta.y() * 0.32, MIN_ORBIT_PITCH, MAX_ORBIT_PITCH);
    } else {
        const double scale = std::max(_canvas_scale, 1e-06);
        view_pan += QPointF(delta.x() / scale, delta.y() / scale);
    }
    update();
    event->accept();
}

void LinesDrawingView::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton b = event->button();
    if (_view_drag != Drag::None && (b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton)) {
        _view_drag = Drag::None;
        _view_last.reset();
        unsetCursor();
        event->accept();
        return;
    }
    FigurePanel::mouseReleaseEvent(event);
}

void LinesDrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        reset_3d_view();
        event->accept();
        return;
    }
    FigurePanel::mouseDoubleClickEvent(event);
}

void LinesDrawingView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (std::abs(steps) < 1e-09) {
        FigurePanel::wheelEvent(event);
        return;
    }
    view_zoom = std::clamp(view_zoom * std::pow(1.15, steps), 0.35, 4.0);
    update();
    event->accept();
}

}  // namespace halvane::fairing
