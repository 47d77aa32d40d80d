#include "optimisation/ui/pilot_convergence_plot.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "common/number_text.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::pilot_ga {

ConvergencePlot::ConvergencePlot(QWidget* parent) : QWidget(parent) {
    install_plot_export(this, QStringLiteral("convergence"));
    setMinimumHeight(200);
    setAutoFillBackground(true);
}

void ConvergencePlot::set_history(const std::vector<double>& history, std::optional<double> baseline) {
    _history = history;
    _baseline = baseline;
    update();
}

void ConvergencePlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = plot_rect(rect());
    p.fillRect(rect(), QColor(252, 252, 254));
    p.setPen(QPen(QColor(200, 200, 210), 1));
    p.drawRect(r);
    if (_history.empty()) {
        p.setPen(QColor(140, 140, 150));
        paint_room_note(p, r, halvane::tr(QStringLiteral("まだ計算していません")));
        return;
    }

    double low = *std::min_element(_history.begin(), _history.end());
    double high = *std::max_element(_history.begin(), _history.end());
    if (_baseline) {
        low = std::min(low, *_baseline);
        high = std::max(high, *_baseline);
    }
    if (high - low < 1e-06) {
        low -= 1.0;
        high += 1.0;
    }
    const double span = high - low;
    const double n = std::max(static_cast<double>(_history.size()) - 1.0, 1.0);
    const auto to_point = [&](double index, double value) {
        const double x = r.left() + r.width() * index / n;
        const double y = r.bottom() - r.height() * (value - low) / span;
        return QPoint(static_cast<int>(x), static_cast<int>(y));
    };

    AxesLook look;
    look.text = look.tick = QColor(150, 150, 160);
    draw_axes(p, plot_axes(r, p.font(), 0.0, n, low, high), halvane::tr(QStringLiteral("世代 [-]")),
              halvane::tr(QStringLiteral("最良飛距離 [m]")), look);

    if (_baseline) {
        const int y = to_point(0, *_baseline).y();
        p.setPen(QPen(QColor(190, 120, 60), 1, Qt::DashLine));
        p.drawLine(r.left(), y, r.right(), y);
        p.drawText(QPoint(r.right() - 120, y - 4),
                   halvane::tr(QStringLiteral("基準 ")) + QString::fromStdString(format_fixed(*_baseline, 1) + " m"));
    }

    const QColor line(40, 90, 170);
    p.setPen(QPen(line, 2));
    QPoint previous = to_point(0, _history.front());
    for (size_t i = 1; i < _history.size(); ++i) {
        const QPoint point = to_point(static_cast<double>(i), _history[i]);
        p.drawLine(previous, point);
        previous = point;
    }
    p.setBrush(line);
    p.drawEllipse(previous.x() - 3, previous.y() - 3, 6, 6);
}

}  // namespace halvane::pilot_ga
