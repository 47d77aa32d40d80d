// The Cp scatter of a panel analysis: the pressure coefficient of every body
// panel against the streamwise position of its centroid, one colour per
// patch (part), with a legend and the Cp bounds.
#pragma once

#include <QPainter>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "panel/panel_method.h"

namespace halvane::panel_ui {

using OutputPtr = std::shared_ptr<const panel_method::PanelAnalysisResult>;

// The state of a wake relaxation that did not converge, as the panel-method
// tab shows it in place of every figure of the run: "後流緩和: " and the
// record's message. Nothing for a run that converged or did not relax.
std::optional<std::string> unsettled_wake_state(const panel_method::PanelAnalysisResult& output);

// How a Cp scatter is drawn in a box: the percentiles and bounds of the Cp
// range, the thinning count, the part colours and the legend offsets.
struct CpScatterStyle {
    double low_percentile = 2.0;
    double high_percentile = 99.0;
    double low_bound = -8.0;
    double high_bound = 2.0;
    size_t thin = 350;  // parts with n points draw every max(1, n div thin)-th
    std::vector<const char*> colors;
    double legend_dx = 7.0, legend_dy = 16.0, legend_step = 15.0;
    const char* zero_line = "#c0c8d0";
};

// The Cp range of finite values under a style: the percentiles bounded, widened
// by 1 each way when narrower than 1e-6 (and kept proper when crossed).
std::pair<double, double> cp_range(const std::vector<double>& finite_cp, const CpScatterStyle& style);

// Cp of every panel against x in `box` (Cp up), one colour per part, with
// the legend, the dashed zero line and the axes (x titled `x_title`); `no_data`
// in the box when no panel has a finite x and Cp.
void paint_cp_scatter(QPainter& painter, const QRectF& box, const Eigen::VectorXd& x, const Eigen::VectorXd& cp,
                      const suscap::IndexArray& patch, const std::vector<std::string>& names,
                      const CpScatterStyle& style, const QString& no_data, const QString& x_title);

class CpDistributionPlot : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* COLORS[6] = {"#1565c0", "#d84315", "#2e7d32", "#6a1b9a", "#00838f", "#ad1457"};
    static constexpr const char* WAITING = "パネル法解析後にCp分布を表示します";
    static constexpr const char* NO_DATA = "表示できるCpデータがありません";

    explicit CpDistributionPlot(QWidget* parent = nullptr);

    // Shows an output (null: the waiting text; one whose wake relaxation
    // did not converge: its state, no Cp).
    void set_output(OutputPtr output);
    const OutputPtr& output() const { return output_; }

    // The plot's scatter style.
    static const CpScatterStyle& style();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OutputPtr output_;
};

}  // namespace halvane::panel_ui
