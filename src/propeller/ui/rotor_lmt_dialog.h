// The rotor analysis of the propeller on screen by the local momentum theory
// of NAL TR-657: hover, or one azimuth in forward flight; chord and pitch from
// the model or constant representative values, lift slope, zero-lift angle,
// drag and lift limit optionally from the catalogue's stored polars at each
// radius's Reynolds number. The calculation is
// quick (well under 100 ms) and runs in calculate().
#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

#include "propeller/rotor_analysis.h"
#include "propeller/ui/design_support.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace halvane {

class PlotWidget;

class RotorLMTDialog : public QDialog {
    Q_OBJECT

public:
    explicit RotorLMTDialog(std::unique_ptr<DesignTarget> target, QWidget* parent = nullptr,
                            DesignPrompts* prompts = nullptr);
    ~RotorLMTDialog() override;

    void calculate();
    const std::optional<rotor_analysis::RotorOutcome>& dist() const { return _dist; }

    QComboBox* mode = nullptr;
    QDoubleSpinBox* radius = nullptr;
    QSpinBox* blades = nullptr;
    QDoubleSpinBox* rpm = nullptr;
    QDoubleSpinBox* chord = nullptr;
    QDoubleSpinBox* pitch = nullptr;
    QDoubleSpinBox* slope = nullptr;
    QDoubleSpinBox* profile_drag = nullptr;
    QDoubleSpinBox* cutout = nullptr;
    QDoubleSpinBox* density = nullptr;
    QSpinBox* divisions = nullptr;
    QComboBox* decay = nullptr;
    QComboBox* use_model = nullptr;
    QComboBox* use_foil = nullptr;
    QLabel* foil_info = nullptr;
    QDoubleSpinBox* forward_speed = nullptr;
    QDoubleSpinBox* azimuth = nullptr;
    QDoubleSpinBox* shaft = nullptr;
    QDoubleSpinBox* prior_wake = nullptr;
    QLabel* info = nullptr;
    PlotWidget* plot_lift = nullptr;
    PlotWidget* plot_v = nullptr;
    QPlainTextEdit* text = nullptr;
    QLabel* status = nullptr;
    QPushButton* btn_run = nullptr;
    QPushButton* btn_csv = nullptr;

private:
    QWidget* _build_input_panel();
    QWidget* _build_output_panel();
    void _on_mode_changed();
    // The chord box is disabled while the model's chord distribution is
    // used, its tooltip saying why.
    void _on_blade_source_changed();
    // The lift slope and drag boxes are disabled while the airfoil data
    // give those values, their tooltips saying why.
    void _show_foil_read(bool from_foil);
    void _load_from_model();
    void _load_tr657();
    // The airfoil-data label in the language on show, the catalogue's
    // airfoil names (the user's) marked.
    void _update_foil_info();
    void _save_csv();

    std::unique_ptr<DesignTarget> _target;
    DesignPrompts* _prompts;
    std::vector<QWidget*> _forward_widgets;
    std::optional<rotor_analysis::RotorOutcome> _dist;
};

}  // namespace halvane
