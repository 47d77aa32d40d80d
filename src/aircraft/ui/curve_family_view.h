// The curve-family figure of the surface-fairing window: the quarter curves
// Z = (1 - Y^m)^n for one m and the family of n, with the exponents of marked
// stations laid over them in the accent colour.
#pragma once

#include <QString>

#include <tuple>
#include <vector>

#include "aircraft/ui/fairing_panel.h"

namespace halvane::fairing {

class CurveFamilyView : public FigurePanel {
    Q_OBJECT
public:
    // (m, n, label)
    using Mark = std::tuple<double, double, QString>;

    explicit CurveFamilyView(QWidget* parent = nullptr);

    double m = 2.0;
    std::vector<Mark> marks;

    void set_m(double value);
    void set_marks(std::vector<Mark> value);

protected:
    void draw(QPainter& painter) override;
};

}  // namespace halvane::fairing
