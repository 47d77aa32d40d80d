// A small painted chart that overlays one structural quantity of every load
// case along the whole span: graph-paper grid, axes, title and unit, one
// coloured polyline per case, a legend of the case labels and the lowest and
// highest value of the scale. No interaction.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

#include "common/ui/side_legend.h"
#include "structure/structural_cases.h"

namespace halvane::structure {

// The StructureResult array a plot draws.
using ResultField = Eigen::VectorXd StructureResult::*;

class StructurePlot : public QWidget {
    Q_OBJECT
public:
    // Colours of the cases in list order, repeating after ten.
    static const char* const COLORS[10];

    StructurePlot(ResultField field, const QString& title, const QString& unit, QWidget* parent = nullptr);

    void set_cases(std::vector<StructuralCase> cases);
    const std::vector<StructuralCase>& cases() const { return cases_; }

    // The plot area of a widget of this size: 68 px from the left, 38 from
    // the top, 185 from the right and 42 from the bottom.
    static QRect plot_area(const QSize& size);
    // Grid columns about as wide as the five rows are high, at least 4.
    static int grid_columns(const QRect& area);
    // The legend of the cases at the widget's size: right of the plot area,
    // from its top down to the widget's foot.
    SideLegend legend() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResultField field_;
    QString title_, unit_;
    std::vector<StructuralCase> cases_;
};

}  // namespace halvane::structure
