// The composite aeroelastic panel (lattice loads on a CFRP wing box or tube
// spar, coupled until the wing's shape settles): its inputs, the run on a
// worker thread with progress and stop, the summary and iteration tables,
// the CSV / VTK export; and the dialog that hosts it with the aircraft
// picker.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "structure/cfrp_case.h"
#include "structure/ui/run_controls.h"
#include "wing/ui/analysis_target.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace halvane {
class AnalysisAircraftPicker;
class Prompts;
}  // namespace halvane

namespace halvane::structure {

using CFRPResults = std::shared_ptr<const std::vector<CFRPCaseResult>>;

// One run: "wingbox", "tube", or both in that order for "both", on its own
// copies of the airframe and the settings. A stop is honoured between
// coupling passes. Emits exactly one of completed and failed.
class CFRPWorker : public QThread {
    Q_OBJECT

public:
    CFRPWorker(aircraft::AircraftSpec airframe, CFRPSettings settings, QObject* parent = nullptr);

    const aircraft::AircraftSpec airframe;
    const CFRPSettings settings;

signals:
    // Before each coupling pass: model m of n, pass k of at most max.
    void advanced(int model, int models, int pass, int max_passes);
    void completed(const halvane::structure::CFRPResults& results);
    // "<kind>: <message>"; `stopped` for a stop on request.
    void failed(const QString& message, bool stopped);

protected:
    void run() override;
};

class CFRPAeroelasticPanel : public QWidget {
    Q_OBJECT

public:
    explicit CFRPAeroelasticPanel(QWidget* parent = nullptr);
    // A run still going is asked to stop and left to end on its own; after
    // the application has quit it is waited for (hand_over_running_worker).
    ~CFRPAeroelasticPanel() override;

    // Message boxes and the folder question go through these (tests).
    void set_prompts(Prompts* prompts);

    // A new airframe drops the shown results and empties the tables; the same
    // airframe (unchanged signature) keeps them. A run goes on; its result is
    // dropped when the target changed meanwhile (or its airframe was edited),
    // and so is its failure: no message box, the stale note on the status line.
    void set_target(wing::TargetPtr target);
    const wing::TargetPtr& target() const { return target_; }
    // The airframe handed over changed in place: shown results (if any) are
    // dropped and the status line says `why`; true when there were any. The
    // fields keep what they hold.
    bool drop_outdated_results(const QString& why);

    // The inputs as one run's settings. Throws InvalidValue
    // "解析対象の機体がありません" or the refusals of check_cfrp_settings.
    CFRPSettings settings() const;

    void start_calculation();
    void stop_calculation();
    // Asks for a folder and writes every shown result under it; an error
    // shows a warning and keeps the files already written whole.
    void export_results();

    CFRPWorker* worker() const { return worker_; }
    const CFRPResults& results() const { return results_; }

    QComboBox* aero_solver;
    QComboBox* model;
    QDoubleSpinBox *alpha, *speed, *rho, *relaxation, *tolerance;
    QSpinBox *nx, *ny, *iterations;
    QDoubleSpinBox *e1, *e2, *g12, *nu12, *xt, *xc, *yt, *yc, *s12, *ply;
    QSpinBox* structure_span;
    QDoubleSpinBox *front_spar, *rear_spar, *tube_root, *tube_tip, *tube_xc;
    QSpinBox *tube_circ, *neighbors;
    // The three settings groups side by side (one under another in a narrow
    // dock): a host may hold them in a pane of its own.
    QWidget* settings_groups;
    QTableWidget* summary;
    // Shown with results: where the ply table reads under the section.
    QLabel* ply_table_note;
    QTableWidget* history;
    // The row of the iteration table: a host puts its own pane beside the
    // table there, where the window is wide and short of height.
    QHBoxLayout* history_row;
    QProgressBar* progress;
    QLabel* status;
    QPushButton* run_button;
    QPushButton* stop_button;
    QPushButton* csv_button;

private:
    QGroupBox* analysis_group();
    QGroupBox* material_group();
    QGroupBox* geometry_group();
    Prompts& prompts() const;
    void advanced(int model, int models, int pass, int max_passes);
    void completed(quint64 serial, const CFRPResults& results);
    void failed(quint64 serial, const QString& message, bool stopped);
    // True when the run of `serial` no longer describes the target: another
    // target was set, or its airframe was changed in place meanwhile.
    bool run_is_stale(quint64 serial) const;
    void finished();
    void show_history(const CFRPCaseResult* result);
    void clear_results();
    // Disables the spar fields that the chosen structural model does not
    // read (the box spar's or the tube's), their tooltips saying why.
    void show_model_fields();

    wing::TargetPtr target_;
    std::optional<aircraft::AirframeSignature> signature_;
    quint64 target_serial_ = 0;
    // The target's airframe as the running calculation took it: one edited
    // in place meanwhile makes its result stale as a new target does.
    aircraft::RunAirframe run_airframe_;
    QPointer<CFRPWorker> worker_;
    RunButtons run_buttons_;
    CFRPResults results_;
    Prompts* prompts_ = nullptr;
};

// The detailed window: the panel on the modelled airframe or on one picked
// from the database. Switching the airframe and closing are refused while a
// run goes on.
class AeroFEMElasticDialog : public QuestionedDialog {
    Q_OBJECT

public:
    explicit AeroFEMElasticDialog(wing::TargetPtr modeling_target, QWidget* parent = nullptr);

    void set_prompts(Prompts* prompts);

    CFRPAeroelasticPanel* panel;
    AnalysisAircraftPicker* picker;

private:
    // Refused, saying so, while a run goes on.
    bool _ask_before_closing() override;
    void sync_picker_status();
    void apply_database_airframe(const aircraft::AircraftSpec& airframe);
    void restore_modeling_airframe();
    bool refuse_switch();
    Prompts& prompts() const;

    wing::TargetPtr modeling_target_;
    wing::TargetPtr db_target_;
    Prompts* prompts_ = nullptr;
};

// Runs the window modally on the airframe of an aircraft view.
void run_aero_fem_elastic_dialog(QWidget* view, QWidget* parent);
// Registers the "空力FEM弾性解析" tab of the aircraft and flight-record docks.
void register_aero_fem_dock_tabs();

}  // namespace halvane::structure
