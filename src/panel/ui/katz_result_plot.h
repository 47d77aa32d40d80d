// The result chart of the source–doublet panel method: on the left the Cp of
// every surface panel against x (one colour per part), on the right the
// trailing-edge circulation of every strip against y, plotted as the signed
// −Γ (positive for upward lift), one polyline per wake sheet.
#pragma once

#include <QWidget>

#include <memory>

#include "panel/katz_panel.h"
#include "panel/ui/cp_distribution_plot.h"

namespace halvane::panel_ui {

using KatzResultPtr = std::shared_ptr<const katz::KatzPanelResult>;

class KatzResultPlot : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* COLORS[7] = {"#1565c0", "#d84315", "#2e7d32", "#6a1b9a",
                                              "#00838f", "#ad1457", "#4e342e"};

    explicit KatzResultPlot(QWidget* parent = nullptr);

    void set_result(KatzResultPtr result);
    const KatzResultPtr& result() const { return result_; }
    static const CpScatterStyle& style();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frame(QPainter& painter, const QRectF& box, const QString& title) const;
    void draw_pressure(QPainter& painter, const QRectF& box) const;
    void draw_circulation(QPainter& painter, const QRectF& box) const;

    KatzResultPtr result_;
};

}  // namespace halvane::panel_ui
