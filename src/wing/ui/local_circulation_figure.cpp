#include "wing/ui/local_circulation_figure.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <numbers>

#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"

namespace halvane::wing {

namespace {

QPen pen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen p(colour, width);
    p.setStyle(style);
    return p;
}

}  // namespace

LocalCirculationFigure::LocalCirculationFigure(QWidget* parent) : QWidget(parent) {
    install_plot_export(this, QStringLiteral("local_circulation"));
    setFixedSize(BASE_WIDTH, BASE_HEIGHT);
    setToolTip(halvane::tr(QStringLiteral("局所循環法: 後退翼を楕円翼の重ね合わせで表す")));
}

void LocalCirculationFigure::_font(QPainter& painter, int size, bool bold) {
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    painter.setFont(font);
}

void LocalCirculationFigure::_arrow(QPainter& painter, double x1, double y1, double x2, double y2, double size,
                                    bool both) {
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    const double theta = std::atan2(y2 - y1, x2 - x1);
    auto head = [&](double tx, double ty, double direction) {
        for (double s : {1.0, -1.0}) {
            const double phi = direction + s * 155.0 * std::numbers::pi / 180.0;
            painter.drawLine(QPointF(tx, ty), QPointF(tx + size * std::cos(phi), ty + size * std::sin(phi)));
        }
    };
    head(x2, y2, theta);
    if (both) head(x1, y1, theta + std::numbers::pi);
}

void LocalCirculationFigure::_text(QPainter& painter, double x, double y, const QString& text, Qt::Alignment align) {
    const QStringList lines = halvane::tr(text).split(QLatin1Char('\n'));
    const double left = align == Qt::AlignLeft ? x : align == Qt::AlignHCenter ? x - 100.0 : x - 200.0;
    const double step = painter.font().pixelSize() + 2.0;
    const double top = y - 0.5 * step * (lines.size() - 1);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRectF(left, top + i * step - 8.0, 200.0, 16.0), static_cast<int>(align | Qt::AlignVCenter),
                         lines[i]);
}

void LocalCirculationFigure::_ellipse_load(QPainter& painter, double cx, double cy, double rx, double ry, int count) {
    QPainterPath envelope;
    for (int i = 0; i <= 40; ++i) {
        const double t = -1.0 + 2.0 * i / 40.0;
        const QPointF point(cx + rx * t, cy - ry * std::sqrt(std::max(1.0 - t * t, 0.0)));
        if (i == 0) envelope.moveTo(point);
        else envelope.lineTo(point);
    }
    painter.drawPath(envelope);
    for (int i = 1; i < count; ++i) {
        const double t = -1.0 + 2.0 * i / count;
        const double x = cx + rx * t;
        const double top = cy - ry * std::sqrt(std::max(1.0 - t * t, 0.0));
        painter.drawLine(QPointF(x, cy), QPointF(x, top));
        painter.drawLine(QPointF(x, top), QPointF(x - 1.6, top + 3.2));
        painter.drawLine(QPointF(x, top), QPointF(x + 1.6, top + 3.2));
    }
}

void LocalCirculationFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), QColor("#ffffff"));
    _draw_planform(painter);
    _draw_superposition(painter);
    painter.setPen(pen(QColor("#d7dee6"), 1.0));
    painter.drawRect(QRectF(0.5, 0.5, BASE_WIDTH - 1, BASE_HEIGHT - 1));
}

void LocalCirculationFigure::_draw_planform(QPainter& p) const {
    const double ax = 166, ay = 44, dx = 104, dy = 42;
    p.setPen(pen(AXIS, 1.2));
    _arrow(p, ax, 30, 286, 30, 4.5);
    _font(p, 10, true);
    p.setPen(INK);
    _text(p, 272, 21, QStringLiteral("Y"));
    p.setPen(pen(AXIS, 1.0, Qt::DashLine));
    p.drawLine(QPointF(ax, 6), QPointF(ax, 40));
    p.setPen(pen(INK, 1.4));
    _arrow(p, 179, 5, 168, 38, 4.5);
    _font(p, 9);
    _text(p, 170, 9, QStringLiteral("β"));
    _text(p, 178, 26, QStringLiteral("V"));
    const double offsets[] = {0, 7, 13, 20};
    const double widths[] = {1.0, 1.6, 1.6, 1.0};
    for (int k = 0; k < 4; ++k) {
        p.setPen(pen(INK, widths[k]));
        p.drawLine(QPointF(ax, ay + offsets[k]), QPointF(ax + dx, ay + dy + offsets[k]));
        p.drawLine(QPointF(ax, ay + offsets[k]), QPointF(ax - dx, ay + dy + offsets[k]));
    }
    p.setPen(pen(INK, 1.0));
    p.drawLine(QPointF(ax + dx, ay + dy), QPointF(ax + dx, ay + dy + 20));
    p.drawLine(QPointF(ax - dx, ay + dy), QPointF(ax - dx, ay + dy + 20));
    p.setPen(pen(THIN, 1.0));
    p.drawLine(QPointF(58, 30), QPointF(128, 57));
    p.drawLine(QPointF(48, 76), QPointF(108, 68));
    _font(p, 9);
    p.setPen(INK);
    _text(p, 56, 26, QStringLiteral("x_b = c/4"), Qt::AlignRight);
    _text(p, 46, 76, QStringLiteral("x_c = c/4\n + (a/4π)c"), Qt::AlignRight);
    p.setPen(pen(AXIS, 1.0, Qt::DashLine));
    p.drawLine(QPointF(200, 50), QPointF(248, 50));
    p.setPen(pen(INK, 1.0));
    const double sweep_deg = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    p.drawArc(QRectF(170, 20, 60, 60), 0, -static_cast<int>(sweep_deg * 16.0));
    _font(p, 9);
    _text(p, 212, 46, QStringLiteral("Λ"));
    p.setPen(pen(THIN, 1.2));
    _arrow(p, 224, 88, 258, 102, 4.0);
    _font(p, 8);
    p.setPen(INK);
    _text(p, 200, 110, QStringLiteral("(b/2cosΛ) s\u0304"));
    p.setPen(pen(ACCENT, 1.3));
    _arrow(p, ax - dx, 132, ax + dx, 132, 5.0, true);
    _font(p, 10, true);
    p.setPen(INK);
    _text(p, 166, 123, QStringLiteral("b"), Qt::AlignHCenter);
}

void LocalCirculationFigure::_draw_superposition(QPainter& p) const {
    p.setPen(pen(AXIS, 1.0, Qt::DashLine));
    p.drawLine(QPointF(150, 178), QPointF(150, 812));
    p.setPen(pen(INK, 1.3));
    _arrow(p, 150, 176, 150, 206, 4.5);
    _arrow(p, 166, 176, 166, 196, 4.0);
    _font(p, 9);
    _text(p, 170, 182, QStringLiteral("V"));
    _text(p, 116, 182, QStringLiteral("V\u2093"));
    p.setPen(pen(INK, 1.2));
    _ellipse_load(p, 150, 232, 116, 30, 11);
    p.setPen(pen(INK, 1.1));
    p.drawEllipse(QRectF(34, 219, 232, 26));
    p.setPen(pen(THIN, 1.0));
    p.drawLine(QPointF(66, 214), QPointF(96, 224));
    _font(p, 8);
    p.setPen(INK);
    _text(p, 4, 212, QStringLiteral("楕円型循環分布"));
    p.setPen(pen(ACCENT, 1.2));
    _arrow(p, 24, 258, 278, 258, 4.5);
    _font(p, 8);
    p.setPen(INK);
    _text(p, 196, 250, QStringLiteral("(b/2cosΛ) η"));
    p.setPen(pen(INK, 1.2));
    p.drawLine(QPointF(150, 258), QPointF(54, 294));
    p.drawLine(QPointF(150, 258), QPointF(246, 290));
    p.setPen(pen(INK, 1.0));
    p.drawArc(QRectF(124, 232, 52, 52), 2880, 336);
    p.drawArc(QRectF(124, 232, 52, 52), -336, 336);
    _font(p, 8);
    _text(p, 88, 270, QStringLiteral("Λ+β"));
    _text(p, 176, 268, QStringLiteral("Λ\u2212β"));
    p.setPen(pen(THIN, 1.1));
    _arrow(p, 136, 328, 164, 328, 4.0, true);
    _font(p, 8);
    p.setPen(INK);
    _text(p, 168, 328, QStringLiteral("(b/2cosΛ) ξ"));

    struct Nested {
        double dx, y, r;
        const char* label;
        bool right;
    };
    auto nested = [&](const Nested& e) {
        const double centre = 150 + e.dx;
        p.setPen(pen(INK, 1.1));
        p.drawEllipse(QRectF(centre - e.r, e.y - 0.32 * e.r, 2 * e.r, 0.64 * e.r));
        _font(p, 8);
        p.setPen(pen(THIN, 1.0));
        if (e.right) p.drawLine(QPointF(centre + e.r, e.y), QPointF(228, e.y));
        else p.drawLine(QPointF(centre - e.r, e.y), QPointF(62, e.y));
        p.setPen(INK);
        if (e.right) _text(p, 231, e.y, QString::fromUtf8(e.label));
        else _text(p, 58, e.y, QString::fromUtf8(e.label), Qt::AlignRight);
    };
    const Nested first[] = {{46, 310, 62, "(n+1)番目\nの楕円翼", true},
                            {-52, 360, 50, "n = 1番目\nの楕円翼", false},
                            {52, 390, 46, "(m+1)", true},
                            {-46, 442, 40, "n = 2", false},
                            {44, 468, 36, "(m+2)", true}};
    for (const Nested& e : first) nested(e);

    p.setPen(pen(INK, 1.0));
    _ellipse_load(p, 98, 358, 42, 15, 7);
    p.setPen(pen(THIN, 1.0));
    p.drawLine(QPointF(62, 328), QPointF(96, 342));
    _font(p, 8);
    p.setPen(INK);
    _text(p, 4, 326, QStringLiteral("楕円型循環分布"));
    p.setPen(pen(INK, 1.1));
    _font(p, 11);
    for (double y : {336.0, 416.0, 494.0, 532.0}) {
        _text(p, 158, y, QStringLiteral("+"));
        _text(p, 88, y, QStringLiteral("+"));
    }
    p.setPen(pen(THIN, 1.1));
    _arrow(p, 150, 428, 54, 428, 4.0, true);
    _arrow(p, 150, 382, 248, 382, 4.0, true);
    _font(p, 7);
    p.setPen(INK);
    // Above its arrow, as on the right, clear of the label of the n = 2 wing.
    _text(p, 44, 414, QStringLiteral("(1\u2212q)b cos(Λ+β)\n/(2cosΛ)"), Qt::AlignHCenter);
    _text(p, 200, 368, QStringLiteral("(1\u2212q)b cos(Λ\u2212β)\n/(2cosΛ)"), Qt::AlignHCenter);
    p.setPen(Qt::NoPen);
    p.setBrush(INK);
    for (double x : {92.0, 194.0})
        for (double y : {516.0, 523.0, 530.0}) p.drawEllipse(QPointF(x, y), 1.3, 1.3);
    p.setBrush(Qt::NoBrush);
    const Nested last[] = {{-38, 564, 22, "n = m", false}, {38, 544, 24, "n (= 2m)", true}};
    for (const Nested& e : last) nested(e);

    p.setPen(pen(THIN, 1.0));
    _font(p, 8);
    p.drawText(QRectF(6, BASE_HEIGHT - 46, BASE_WIDTH - 12, 40), Qt::AlignLeft | Qt::TextWordWrap,
               halvane::tr(QStringLiteral("後退翼を、翼幅の異なる楕円翼(楕円型循環分布)を入れ子に重ね合わせて表す。"
                                          "左右 k 番目の楕円翼の内端は q = (1\u2212cos(kπ/(m+1)))/2(翼根と翼端の近くで密)。")));
}

}  // namespace halvane::wing
