// The two charts of the glide window: the flight path (the vertical
// coordinate against the distance) and the pitch angle and resultant speed
// against the distance on one shared scale. Both show the one result handed
// to them and paint the "nothing computed yet" message without one.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QPainter;

namespace halvane::optimisation {
struct Nonlinear3DOFResult;
}

namespace halvane::optimisation::ui {

class GlidePlotBase : public QWidget {
public:
    static const QColor BACKGROUND, GRID, AXIS, TRACK_COLOR, PITCH_COLOR, SPEED_COLOR;

    explicit GlidePlotBase(QWidget* parent = nullptr);

    // Shows `result` (shared, never changed here); none returns to the
    // empty state.
    void set_result(std::shared_ptr<const Nonlinear3DOFResult> result);
    const std::shared_ptr<const Nonlinear3DOFResult>& result() const { return result_; }

protected:
    // Background, horizontal grid (`rows` lines, at least 2), axes, title and
    // horizontal label; returns the plot area.
    QRect _draw_frame(QPainter& painter, int rows = 6) const;
    // The empty-state message in the area.
    static void _no_data(QPainter& painter, const QRect& area);
    // Frame, then the empty state without a result of at least two
    // samples, else the chart's curves and values.
    void paintEvent(QPaintEvent* event) override;
    // `xmax` is the largest distance, at least 1 m.
    virtual void _draw_curves(QPainter& painter, const QRect& area, const Nonlinear3DOFResult& result,
                              double xmax) = 0;

    QString title;
    QString x_label = QStringLiteral("水平距離 x [m]");
    QString y_label;

private:
    friend struct GlidePlotBaseTestAccess;

    // The plot area: the widget less 64 px at the left, 34 at the top, 22 at
    // the right and 46 at the bottom.
    QRect _frame() const;

    std::shared_ptr<const Nonlinear3DOFResult> result_;
};

// The flight path: the highest point on the top edge, the water (z = 0) on
// the bottom edge whenever the flight rose at least 1 m.
class TrajectoryPlot : public GlidePlotBase {
public:
    explicit TrajectoryPlot(QWidget* parent = nullptr);

protected:
    void _draw_curves(QPainter& painter, const QRect& area, const Nonlinear3DOFResult& result, double xmax) override;
};

// Pitch (deg) and speed (m/s) on one scale that always covers -10 ... 10.
class PitchSpeedPlot : public GlidePlotBase {
public:
    explicit PitchSpeedPlot(QWidget* parent = nullptr);

protected:
    void _draw_curves(QPainter& painter, const QRect& area, const Nonlinear3DOFResult& result, double xmax) override;
};

}  // namespace halvane::optimisation::ui
