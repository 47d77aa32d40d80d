// The drawing at the top of the repair dialog: an airfoil before the repair
// (grey, dashed) and after it (light blue, every node an orange dot) in one
// picture with equal scales on both axes, on a dark background.
#pragma once

#include <QPointF>
#include <QWidget>

#include <Eigen/Core>

namespace halvane {

class BeforeAfterPlot : public QWidget {
    Q_OBJECT

public:
    explicit BeforeAfterPlot(QWidget* parent = nullptr);

    // Copies both contours (rows of x, y; either may be empty) and repaints.
    void set_curves(const Eigen::MatrixX2d& before, const Eigen::MatrixX2d& after);

    Eigen::MatrixX2d before;
    Eigen::MatrixX2d after;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvane
