#include "aircraft/ui/curve_family_view.h"

#include <QPainter>
#include <QPolygonF>

#include "aircraft/surface_fairing.h"
#include "common/number_text.h"
#include "common/ui/qt_tr.h"

namespace halvane::fairing {

CurveFamilyView::CurveFamilyView(QWidget* parent) : FigurePanel(QString(), parent) { setMinimumHeight(300); }

void CurveFamilyView::set_m(double value) {
    m = value;
    update();
}

void CurveFamilyView::set_marks(std::vector<Mark> value) {
    marks = std::move(value);
    update();
}

void CurveFamilyView::draw(QPainter& painter) {
    const double left = 46, top = 26, w = width() - 66, h = height() - 62;
    if (w < 40 || h < 40) return;
    const double bottom = top + h;
    auto to_pt = [&](double Y, double Z) { return QPointF(left + Y * w, bottom - Z * h); };
    QFont font;
    font.setPixelSize(10);
    painter.setFont(font);

    for (int i = 0; i <= 5; ++i) {
        const double v = i / 5.0;
        painter.setPen(cosmetic_pen(GRID, 1.0));
        painter.drawLine(to_pt(v, 0), to_pt(v, 1));
        painter.drawLine(to_pt(0, v), to_pt(1, v));
        painter.setPen(cosmetic_pen(INK, 1.0));
        const QString text = QString::fromStdString(cformat("%.1f", v));
        painter.drawText(QPointF(to_pt(v, 0).x() - 8, bottom + 14), text);
        painter.drawText(QPointF(left - 30, to_pt(0, v).y() + 4), text);
    }
    painter.setPen(cosmetic_pen(INK, 1.3));
    painter.drawRect(QRectF(left, top, w, h));
    const QPointF centre(left + w / 2, top + h / 2);
    painter.drawText(QPointF(centre.x() - 12, bottom + 30), QStringLiteral("y/a"));
    painter.save();
    painter.translate(left - 34, centre.y() + 12);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), QStringLiteral("z/b"));
    painter.restore();

    constexpr int SAMPLES = 121;
    auto polyline = [&](double m_, double n_) {
        const auto [Y, Z] = curve(m_, n_, SAMPLES);
        QPolygonF line;
        for (int i = 0; i < SAMPLES; ++i) line << to_pt(Y[i], Z[i]);
        return std::pair{line, Z};
    };
    for (double n : N_FAMILY) {
        const auto [line, Z] = polyline(m, n);
        painter.setPen(cosmetic_pen(BLUE, 1.2));
        painter.drawPolyline(line);
        painter.setPen(cosmetic_pen(INK, 1.0));
        const int k = static_cast<int>((SAMPLES - 1) * 0.78);
        painter.drawText(line[k] + QPointF(2, -2), QString::fromStdString(format_g(n)));
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        const auto& [mm, nn, label] = marks[i];
        const auto [line, Z] = polyline(mm, nn);
        painter.setPen(cosmetic_pen(ACCENT, 1.8));
        painter.drawPolyline(line);
        painter.setPen(cosmetic_pen(ACCENT, 1.0));
        // Z at Y by linear interpolation between the samples; the last value beyond them.
        const double Y = 0.35 + 0.17 * static_cast<double>(i);
        const double f = Y * (SAMPLES - 1);
        const int j = static_cast<int>(f);
        const double Zy = j >= SAMPLES - 1 ? Z[SAMPLES - 1] : Z[j] + (Z[j + 1] - Z[j]) * (f - j);
        painter.drawText(to_pt(Y, Zy) + QPointF(3, -3), label);
    }
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(cosmetic_pen(INK, 1.0));
    painter.drawText(QPointF(left + 8, 18),
                     halvane::tr(QStringLiteral("曲線群 Z = (1 - Y^m)^n    m = ") + QString::fromStdString(format_g(m))));
}

}  // namespace halvane::fairing
