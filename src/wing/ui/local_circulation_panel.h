// The small local-circulation lift page of the aerodynamic analysis page:
// the main wing of the target airframe by the local circulation method
// (main_wing_analysis.h), shown as the spanwise lift, the total lift and the
// wing lift coefficient, and handed on as an overlay for the 3-D view
// through `overlay_callback` (read when a run publishes; empty: nothing is
// published). A run takes milliseconds and stays in the click handler; a
// failed run shows "計算できません" with "<kind>: <message>" and leaves every
// result as it was.
#pragma once

#include <QWidget>

#include <functional>

#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_target.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace halvane {
class PlotWidget;
class Prompts;
}  // namespace halvane

namespace halvane::wing {

class LocalCirculationPanel : public QWidget {
    Q_OBJECT

public:
    explicit LocalCirculationPanel(QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // The analysed airframe's holder (null: none); the run button is enabled
    // exactly with one. Results on screen stay.
    void set_target(TargetPtr target);
    void calculate();

    std::function<void(const AnalysisOverlay&)> overlay_callback;

    TargetPtr view;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* density = nullptr;
    QDoubleSpinBox* slope = nullptr;
    QSpinBox* basis_count = nullptr;
    QLabel* aircraft_info = nullptr;
    QPushButton* run_button = nullptr;
    PlotWidget* plot_lift = nullptr;
    QLabel* lift_label = nullptr;
    QLabel* cl_label = nullptr;
    QLabel* status = nullptr;

private:
    void _update_aircraft_info();

    Prompts& _prompts;
};

}  // namespace halvane::wing
