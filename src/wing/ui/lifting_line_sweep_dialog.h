// The window of the all-methods comparison: conditions and method choice on
// the left, the lift and local lift-coefficient distributions of every
// method overlaid in two plots, and their totals in a table. The run goes on
// a worker thread of its own (one per run, no parent, deleted when it has
// finished, stopped at quit by the shutdown guard); closing the window
// during a run lets the run finish unseen on its own copy of the airframe.
#pragma once

#include <QDialog>
#include <QThread>

#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/ordered_map.h"
#include "wing/lifting_line_sweep.h"
#include "wing/ui/comparison_plot.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace halvane {
class Prompts;
class WorkerCollection;
}  // namespace halvane

namespace halvane::wing {

// The comparison runs still going, for the quit handler.
WorkerCollection& lifting_line_sweeps();

// The shared lift slope and sample count boxes of a window that runs the
// ticked methods of the standard table: a box that none of them reads is
// disabled, its tooltip saying why; with nothing ticked both stay open.
void show_read_fields(const std::vector<std::string>& ticked, QDoubleSpinBox* slope, QSpinBox* samples);

// A method's name of the standard table as a box's caption: an ampersand
// in it ("ARC R&M 1910") shown as it is, not taken for the box's Alt letter.
QString method_caption(const std::string& label);

// The comparison a worker runs: run_sweep, or a stand-in in tests.
using SweepRunner = std::function<SweepResult(const aircraft::AircraftSpec&, const SweepSettings&,
                                              const SweepProgress&, const SweepCancelled&)>;

class SweepWorker : public QThread {
    Q_OBJECT

public:
    // Takes its own copies of the airframe and the settings.
    SweepWorker(const aircraft::AircraftSpec& airframe, SweepSettings settings, SweepRunner runner = {},
                QObject* parent = nullptr);

    const aircraft::AircraftSpec airframe;
    const SweepSettings settings;

signals:
    void completed(halvane::wing::SweepResultPtr result);
    void failed(const QString& message);
    void advanced(int done, int total, const QString& message);

protected:
    void run() override;

private:
    SweepRunner _runner;
};

class LiftingLineSweepDialog : public QDialog {
    Q_OBJECT

public:
    // `airframe` is the modelled airframe, read when a run starts; the
    // window is run modally, so it does not change while the window is open.
    explicit LiftingLineSweepDialog(const aircraft::AircraftSpec& airframe, QWidget* parent = nullptr,
                                    Prompts* prompts = nullptr);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct LiftingLineSweepDialogTestAccess;

    // The settings of a run from the boxes; InvalidValue when no method is
    // ticked.
    SweepSettings _settings() const;
    // Keys of the ticked methods, in the order of the method table.
    std::vector<std::string> _checked_keys() const;

    QScrollArea* _settings_panel();
    void _set_all(bool checked);
    void _update_visibility();
    void _start();
    void _cancel();
    void _advanced(int done, int total, const QString& message);
    void _completed(const SweepResultPtr& sweep);
    void _failed(const QString& message);
    void _finished();
    void _export_csv();

    const aircraft::AircraftSpec& _airframe;
    Prompts& _prompts;
    SweepRunner _runner;  // empty: run_sweep
    SweepWorker* _worker = nullptr;
    SweepResultPtr _sweep;

    QTabWidget* _tabs = nullptr;
    ComparisonPlot* _lift_plot = nullptr;
    ComparisonPlot* _cl_plot = nullptr;
    QTableWidget* _table = nullptr;
    QProgressBar* _progress = nullptr;
    QLabel* _summary = nullptr;
    QPushButton* _run_button = nullptr;
    QPushButton* _cancel_button = nullptr;
    QPushButton* _csv_button = nullptr;
    QDoubleSpinBox* _alpha = nullptr;
    QDoubleSpinBox* _speed = nullptr;
    QDoubleSpinBox* _rho = nullptr;
    QDoubleSpinBox* _zero_lift = nullptr;
    QDoubleSpinBox* _slope = nullptr;
    QSpinBox* _samples = nullptr;
    OrderedMap<std::string, QCheckBox*> _method_boxes;
};

}  // namespace halvane::wing
