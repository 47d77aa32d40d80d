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

#include <vector>

#include "wing/ui/analysis_hosts.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace halvane {
class PlotWidget;
class Prompts;
}  // namespace halvane

namespace halvane::wing {

class LocalCirculationPanel : public QWidget, public MethodPanel {
    Q_OBJECT

public:
    explicit LocalCirculationPanel(QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // The analysed airframe's holder (null: none); the run button is enabled
    // exactly with one. Results on screen stay.
    void set_target(TargetPtr target) override;
    void calculate();

    QWidget* panel_widget() override { return this; }
    QThread* running_worker() const override { return nullptr; }
    // The lift plot: what the host empties when its target changes.
    AnalysisPanelMembers analysis_members() override;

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

// The panel as a method group of one tab: the host reports its progress and
// clears the plot itself.
class LocalCirculationGroup final : public QWidget, public MethodGroup {
    Q_OBJECT

public:
    explicit LocalCirculationGroup(QWidget* parent = nullptr, Prompts* prompts = nullptr);

    QWidget* group_widget() override { return this; }
    bool set_target(TargetPtr target, const TargetProgress& progress = {}) override;
    QThread* running_worker() const override { return nullptr; }
    std::vector<MethodPanel*> publishing_panels() const override { return {panel}; }
    int tab_count() const override { return 1; }

    LocalCirculationPanel* panel = nullptr;
};

}  // namespace halvane::wing
