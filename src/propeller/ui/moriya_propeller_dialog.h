// The Moriya lifting-line analysis of the propeller on screen: the operating
// condition and section model, the radial distributions, the performance
// curve over rotational speed, a numerical summary and the result CSV. The
// calculation (23 solves, a quarter of a second at 24 terms) runs on a
// DesignRunner's thread: calculate() starts it, and the results are shown
// when it has ended (the runner's `finished`).
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

#include "propeller/moriya_report.h"
#include "propeller/ui/design_support.h"

class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace halvane {

class PlotWidget;

class MoriyaPropellerDialog : public QDialog {
    Q_OBJECT

public:
    explicit MoriyaPropellerDialog(std::unique_ptr<DesignTarget> target, QWidget* parent = nullptr,
                                   DesignPrompts* prompts = nullptr);
    ~MoriyaPropellerDialog() override;

    moriya::MoriyaSettings settings() const;
    void calculate();
    void reject() override;
    void export_csv();

    const std::optional<moriya::MoriyaResult>& result() const { return _result; }
    const moriya::PerformancePoints& performance_results() const { return _performance; }

    QDoubleSpinBox* velocity = nullptr;
    QDoubleSpinBox* rpm = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QDoubleSpinBox* slope_factor = nullptr;
    QDoubleSpinBox* zero_lift = nullptr;
    QDoubleSpinBox* cd0 = nullptr;
    QSpinBox* terms = nullptr;
    QLabel* model_info = nullptr;
    PlotWidget* plot_gamma = nullptr;
    PlotWidget* plot_cl = nullptr;
    PlotWidget* plot_angles = nullptr;
    PlotWidget* plot_load = nullptr;
    PlotWidget* plot_curve = nullptr;
    QPlainTextEdit* summary = nullptr;
    QLabel* status = nullptr;
    QPushButton* csv_button = nullptr;

private:
    QWidget* _inputs();
    QWidget* _outputs();
    void _load_model_defaults();
    void _calculation_failed(std::exception_ptr error);
    void _show_result(moriya::MoriyaResult r, const moriya::MoriyaSettings& s, const geometry::PropellerSpec& spec,
                      moriya::PerformancePoints points, const QString& text);

    std::unique_ptr<DesignTarget> _target;
    DesignPrompts* _prompts;
    // Runs the calculation off the GUI thread.
    DesignRunner* _runner;
    QPushButton* _calc_button = nullptr;
    std::optional<moriya::MoriyaResult> _result;
    // The settings and propeller of the shown result, for the CSV.
    moriya::MoriyaSettings _result_settings;
    geometry::PropellerSpec _result_spec;
    moriya::PerformancePoints _performance;
};

}  // namespace halvane
