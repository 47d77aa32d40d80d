// The Cp scatter of a panel analysis: the pressure coefficient of every body
// panel against the streamwise position of its centroid, one colour per
// patch (part), with a legend and the Cp bounds.
#pragma once

#include <QWidget>

#include <memory>

#include "panel/panel_method.h"

namespace halvane::panel_ui {

using OutputPtr = std::shared_ptr<const panel_method::PanelAnalysisResult>;

class CpDistributionPlot : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* COLORS[6] = {"#1565c0", "#d84315", "#2e7d32", "#6a1b9a", "#00838f", "#ad1457"};
    static constexpr const char* WAITING = "パネル法解析後にCp分布を表示します";
    static constexpr const char* NO_DATA = "表示できるCpデータがありません";

    explicit CpDistributionPlot(QWidget* parent = nullptr);

    // Shows an output (null: the waiting text).
    void set_output(OutputPtr output);
    const OutputPtr& output() const { return output_; }

    // The Cp range of the finite values: 2nd and 99th percentiles bounded
    // by −8 and 2, widened by 1 each way when narrower than 1e-6.
    static std::pair<double, double> cp_range(const std::vector<double>& finite_cp);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OutputPtr output_;
};

}  // namespace halvane::panel_ui
