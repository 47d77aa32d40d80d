// The window of the nonlinear longitudinal glide: the stages of the
// multi-stage planform with their airfoils, the launch, polar-preparation and
// integration settings with the stage Reynolds numbers, a run (XFOIL polars,
// then the glide) on a worker thread, the two charts, saving a run to
// autocalc.db and the table of the longest stored glides.
//
// Closing the window never stops a run: a running worker is let go and runs
// to its end, held by the module's worker collection that the quit handler
// stops.
#pragma once

#include <QDialog>
#include <QMetaType>
#include <QPointer>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/glider_spec.h"
#include "flight/zephrim3dof.h"
#include "optimisation/nonlinear3dof.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;

namespace halvane {
class Prompts;
class WorkerCollection;
}

namespace halvane::optimisation::ui {

class TrajectoryPlot;
class PitchSpeedPlot;

// The settings of one run, as the panel shows them when it is read.
struct GlideRunSettings {
    double launch_height = 10.0;    // m
    double launch_speed = 7.6;      // m/s
    double launch_pitch = -5.0;     // deg
    double alpha_start = -8.0;      // deg
    double alpha_end = 16.0;
    double alpha_step = 1.0;
    double reference_speed = 8.0;   // m/s, for the stage Reynolds numbers
    double viscosity = 1.5e-05;     // m^2/s
    double dt = 0.02;               // s
    double max_time = 40.0;         // s
    int strips = 28;
    bool ground_effect = true;
};

// What a completed run hands to the window: shared, never changed again.
struct GlideRunOutcome {
    std::shared_ptr<const Nonlinear3DOFResult> result;
    std::shared_ptr<const std::vector<wing::SectionCase>> cases;
    std::shared_ptr<const flight::ZephrimParams> params;
    GlideRunSettings settings;  // the settings the run used
    // The airframe the run flew (the worker's copy); the window fills it in
    // from the worker when a body leaves it empty.
    std::shared_ptr<const aircraft::AircraftSpec> airframe;
};

// The glide of a run on its prepared section cases: the airframe's engine
// parameters with the launch of the settings and, as the airframe holds no
// tail setting, the tail at the glide model's balance at the flight spec's
// trim lift coefficient (the parameters' own where none lies within the
// tail's range, said in the notes); then the glide and its half-step check.
// Reports and stops as the worker does; throws what they throw.
GlideRunOutcome fly_prepared_glide(const aircraft::AircraftSpec& airframe, const flight::GliderSpec& flight_spec,
                                   const GlideRunSettings& settings, const QString& kind,
                                   std::shared_ptr<std::vector<wing::SectionCase>> cases,
                                   const std::function<void(int, int, const std::string&)>& progress = {},
                                   const std::function<bool()>& is_cancelled = {});

// One run: section cases, XFOIL polars, engine parameters, glide. Works on
// its own copies and reports only by its signals; a stop request is its
// cancel test.
class GlideRunWorker : public QThread {
    Q_OBJECT
public:
    GlideRunWorker(aircraft::AircraftSpec airframe, flight::GliderSpec flight_spec, GlideRunSettings settings,
                   QString kind = QStringLiteral("glider"));

    const aircraft::AircraftSpec airframe;
    const flight::GliderSpec flight_spec;
    const GlideRunSettings settings;
    const QString kind;
    // In place of the calculation (tests): emits the worker's signals.
    std::function<void(GlideRunWorker&)> body;

    // (done, max(total, 1), message) as `advanced`.
    void relay(int done, int total, const std::string& message);

signals:
    void completed(const halvane::optimisation::ui::GlideRunOutcome& outcome);
    void failed(const QString& message);
    void advanced(int done, int total, const QString& message);

protected:
    void run() override;
};

// The started glide workers of the process, stopped at quit.
WorkerCollection& glide_workers();

class Nonlinear3DOFDialog : public QDialog {
    Q_OBJECT
public:
    // `airframe` is the modelling view's own record, read at every use and
    // never changed; `kind` is "glider" or "prop". `db_path` empty: autocalc.db.
    Nonlinear3DOFDialog(const aircraft::AircraftSpec& airframe, flight::GliderSpec flight_spec,
                        QString kind = QStringLiteral("glider"), QWidget* parent = nullptr,
                        std::filesystem::path db_path = {});

    const aircraft::AircraftSpec& airframe;
    const flight::GliderSpec flight_spec;
    const QString kind;
    const std::filesystem::path db_path;

    QPointer<GlideRunWorker> worker;
    std::optional<GlideRunOutcome> result;  // the last completed run

    TrajectoryPlot* trajectory_plot = nullptr;
    PitchSpeedPlot* pitch_plot = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* summary = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;
    QTableWidget* ranking = nullptr;
    QLabel* ranking_note = nullptr;  // why the stored runs cannot be listed; hidden while they can
    QLabel* section_label = nullptr;
    QDoubleSpinBox *launch_height = nullptr, *launch_speed = nullptr, *launch_pitch = nullptr;
    QDoubleSpinBox *alpha_start = nullptr, *alpha_end = nullptr, *alpha_step = nullptr;
    QCheckBox* speed_auto = nullptr;
    QDoubleSpinBox *reference_speed = nullptr, *viscosity = nullptr;
    QLabel* reynolds_note = nullptr;
    QDoubleSpinBox *dt = nullptr, *max_time = nullptr;
    QSpinBox* strips = nullptr;
    QCheckBox* ground_effect = nullptr;

    Prompts* prompts;
    // Given to every worker this window starts (tests).
    std::function<void(GlideRunWorker&)> worker_body;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct Nonlinear3DOFDialogTestAccess;

    QScrollArea* _settings_panel();
    QString _section_text() const;
    double _auto_reference_speed() const;
    void _speed_mode_changed(bool auto_on);
    void _refresh_reynolds();
    GlideRunSettings _settings() const;

    void _start();
    void _cancel();
    void _advanced(int done, int total, const QString& message);
    void _completed(const GlideRunOutcome& outcome);
    void _failed(const QString& message);
    void _finished();
    void _to_idle();

    void _save();
    void _reload_ranking();
};

}  // namespace halvane::optimisation::ui

Q_DECLARE_METATYPE(halvane::optimisation::ui::GlideRunOutcome)
