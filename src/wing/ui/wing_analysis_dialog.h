// The main-wing analysis window: the main wing of the modelled airframe, or
// of one picked from the aircraft database, solved by the local momentum
// theory or the local circulation method (main_wing_analysis.h). The
// conditions, the multi-stage wing table and the method's explanatory figure
// along the top, the lift/circulation, downwash and report tabs in the
// middle, the database picker below them, the buttons at the bottom.
//
// A run takes milliseconds and stays in the click handler. A failed run
// shows "計算できません" with "<kind>: <message>" and leaves the previous
// results; switching the analysed airframe clears them.
#pragma once

#include <QDialog>
#include <QRect>

#include <memory>
#include <optional>

#include "aircraft/aircraft_spec.h"
#include "wing/main_wing_analysis.h"
#include "wing/ui/analysis_target.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScreen;
class QSpinBox;
class QTabWidget;

namespace halvane {
class AnalysisAircraftPicker;
class PlotWidget;
class Prompts;
}  // namespace halvane

namespace halvane::wing {

class WingAnalysisGeometryEditor;

class WingAnalysisDialog : public QDialog {
    Q_OBJECT

public:
    // `glwidget`: the modelling view's target; the window starts on its airframe.
    explicit WingAnalysisDialog(TargetPtr glwidget, QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // The airframe analysed now (a default airframe when the target has none).
    const aircraft::AircraftSpec& spec() const;
    // Analyses another airframe: table, description and title follow it, the
    // results are cleared and the CSV button is disabled.
    void set_target(TargetPtr view);

    void calculate();

public slots:
    // Closing (the close button, Escape, the window's close button) with
    // table edits not written into the airframe asks first; No keeps the
    // window open.
    void done(int result) override;

public:

    // The window's place for a requested size on a screen's usable area:
    // at most 60 x 100 pixels smaller than it, centred across, 30 below its top.
    static QRect fitted_rect(const QRect& available, int width, int height);

    const TargetPtr glwidget;
    TargetPtr view;
    std::optional<WingDistribution> dist;

    WingAnalysisGeometryEditor* geometry = nullptr;
    AnalysisAircraftPicker* picker = nullptr;
    QComboBox* method = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* density = nullptr;
    QDoubleSpinBox* slope = nullptr;
    QSpinBox* divisions = nullptr;
    QCheckBox* upwash = nullptr;
    QCheckBox* use_twist = nullptr;
    QLabel* info = nullptr;
    PlotWidget* plot_lift = nullptr;
    PlotWidget* plot_circ = nullptr;
    PlotWidget* plot_down = nullptr;
    QPlainTextEdit* text = nullptr;
    QPushButton* btn_run = nullptr;
    QPushButton* btn_csv = nullptr;
    QLabel* status = nullptr;

private:

    // Both ask first while the wing table holds unapplied edits; on No the
    // picker names the airframe the table shows again.
    void _apply_database_spec(const aircraft::AircraftSpec& spec);
    void _restore_modeling_spec();
    // The picker's line naming the airframe analysed now.
    void _show_target_status();
    void _geometry_applied();
    void _on_registered(const QString& name);
    void _update_title();
    void _fit_to_screen(int width, int height, QWidget* parent);
    void _save_csv();
    QGroupBox* _build_input_panel();
    QGroupBox* _build_figure_box();
    QTabWidget* _build_output_panel();
    QString _planform_text() const;
    WingConditions _conditions() const;

    Prompts& _prompts;
    std::shared_ptr<AirframeTarget> _db_target;
};

}  // namespace halvane::wing
