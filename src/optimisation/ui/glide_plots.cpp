#include "optimisation/ui/glide_plots.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/number_text.h"
#include "common/ui/interface_font.h"
#include "common/ui/plot_axes.h"
#include "common/ui/plot_export.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"
#include "optimisation/nonlinear3dof.h"

namespace halvane::optimisation::ui {

const QColor GlidePlotBase::BACKGROUND{"#fbfcff"};
const QColor GlidePlotBase::GRID{"#c9d2df"};
const QColor GlidePlotBase::AXIS{"#425466"};
const QColor GlidePlotBase::TRACK_COLOR{"#1f2f8f"};
const QColor GlidePlotBase::PITCH_COLOR{"#1f2f8f"};
const QColor GlidePlotBase::SPEED_COLOR{"#e83fc8"};

namespace {

double largest(const std::vector<double>& values, double floor) {
    double out = floor;
    for (const double v : values) {
        if (std::isfinite(v)) out = std::max(out, v);
    }
    return out;
}

double smallest(const std::vector<double>& values, double ceiling) {
    double out = ceiling;
    for (const double v : values) {
        if (std::isfinite(v)) out = std::min(out, v);
    }
    return out;
}

// Lines between consecutive finite points; a sample that is not a number
// breaks the curve instead of drawing to nowhere.
template <class Map>
void draw_curve(QPainter& painter, const std::vector<double>& xs, const std::vector<double>& values, Map&& to_pixel) {
    const size_t n = std::min(xs.size(), values.size());
    bool have_previous = false;
    QPoint previous;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(values[i])) {
            have_previous = false;
            continue;
        }
        const QPoint point = to_pixel(xs[i], values[i]);
        if (have_previous) painter.drawLine(previous, point);
        previous = point;
        have_previous = true;
    }
}

}  // namespace

GlidePlotBase::GlidePlotBase(QWidget* parent) : QWidget(parent) { install_plot_export(this, QStringLiteral("glide")); setMinimumSize(300, 210); }

void GlidePlotBase::set_result(std::shared_ptr<const Nonlinear3DOFResult> result) {
    result_ = std::move(result);
    update();
}

QRect GlidePlotBase::_frame() const { return rect().adjusted(64, 34, -22, -46); }

void GlidePlotBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = _draw_frame(painter);
    if (!result_ || result_->x_m.size() < 2) {
        _no_data(painter, area);
        return;
    }
    _draw_curves(painter, area, *result_, largest(result_->x_m, 1.0));
    painter.end();
}

QRect GlidePlotBase::_draw_frame(QPainter& painter, int rows) const {
    painter.fillRect(rect(), BACKGROUND);
    const QRect area = _frame();
    painter.setPen(QPen(GRID, 1));
    for (int i = 0; i < rows; ++i) {
        const int y = area.top() + static_cast<int>(static_cast<double>(area.height()) * i / (rows - 1));
        painter.drawLine(area.left(), y, area.right(), y);
    }
    painter.setPen(QPen(AXIS, 1.5));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("Meiryo")} + interface_font_families(QFont()));
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(AXIS);
    // Centred over the plot area, and inside the chart however long the
    // translation is.
    const QString shown = halvane::tr(title);
    const int wide = painter.fontMetrics().horizontalAdvance(shown);
    painter.drawText(std::clamp(area.left() + (area.width() - wide) / 2, 0, std::max(0, width() - wide)), 22, shown);
    return area;
}

void GlidePlotBase::_no_data(QPainter& painter, const QRect& area) {
    painter.setPen(QColor("#68788a"));
    paint_room_note(painter, area, halvane::tr(QStringLiteral("計算するとグラフを表示します")));
    painter.end();
}

TrajectoryPlot::TrajectoryPlot(QWidget* parent) : GlidePlotBase(parent) {
    title = QStringLiteral("飛行軌跡");
    y_label = QStringLiteral("z 座標 [m]");
}

void TrajectoryPlot::_draw_curves(QPainter& painter, const QRect& area, const Nonlinear3DOFResult& r,
                                  double xmax) {
    double zmin = smallest(r.z_m, std::numeric_limits<double>::infinity());
    if (!std::isfinite(zmin)) zmin = 0.0;
    const double span = std::max(0.0 - zmin, 1.0);
    // z grows downward: the highest point of the flight at the top.
    PlotAxes axes = plot_axes(area, painter.font(), 0.0, xmax, zmin, zmin + span);
    axes.y_down = true;
    draw_axes(painter, axes, halvane::tr(x_label), halvane::tr(y_label));
    painter.setPen(QPen(TRACK_COLOR, 2.6));
    draw_curve(painter, r.x_m, r.z_m, [&](double x, double z) {
        return QPoint(static_cast<int>(axes.px(x)), static_cast<int>(axes.py(z)));
    });
}

PitchSpeedPlot::PitchSpeedPlot(QWidget* parent) : GlidePlotBase(parent) {
    title = QStringLiteral("ピッチ角・合成速度");
    y_label = QStringLiteral("ピッチ角 [deg]・合成速度 [m/s]");
}

void PitchSpeedPlot::_draw_curves(QPainter& painter, const QRect& area, const Nonlinear3DOFResult& r,
                                  double xmax) {
    const double low = std::min(smallest(r.pitch_deg, -10.0), smallest(r.speed_mps, -10.0));
    const double high = std::max(largest(r.pitch_deg, 10.0), largest(r.speed_mps, 10.0));
    const double span = std::max(high - low, 1.0);
    const PlotAxes axes = plot_axes(area, painter.font(), 0.0, xmax, low, low + span);
    draw_axes(painter, axes, halvane::tr(x_label), halvane::tr(y_label));
    const auto draw = [&](const std::vector<double>& values, const QColor& color, double width) {
        painter.setPen(QPen(color, width));
        draw_curve(painter, r.x_m, values, [&](double x, double v) {
            return QPoint(static_cast<int>(axes.px(x)), static_cast<int>(axes.py(v)));
        });
    };
    draw(r.speed_mps, SPEED_COLOR, 2.8);
    draw(r.pitch_deg, PITCH_COLOR, 2.6);
    painter.setPen(PITCH_COLOR);
    painter.drawText(area.right() - 150, area.top() + 16, halvane::tr(QStringLiteral("── ピッチ角 [deg]")));
    painter.setPen(SPEED_COLOR);
    painter.drawText(area.right() - 150, area.top() + 32, halvane::tr(QStringLiteral("── 合成速度 [m/s]")));
}

}  // namespace halvane::optimisation::ui
