// The pilot optimisation window: an aircraft of the aircraft stores, the
// flight condition, the genes to search and the genetic-algorithm settings on
// the left; the convergence plot and the 21 parameters (stored start and best
// found) on the right; progress, status and buttons below.
//
// A run goes on when the window closes: the status-bar indicator takes it,
// and the next window takes it back (or shows its unsaved result) when it
// opens. The best parameters are stored on the aircraft's row.
#pragma once

#include <QDialog>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/pilot_run.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace halvane {
class Prompts;
}

namespace halvane::pilot_ga {

class ConvergencePlot;

class PilotOptimisationDialog : public QDialog, public RunOwner {
    Q_OBJECT

public:
    // `kind` "glider" or "hpa" (anything else: "glider") preselects the
    // list; a chosen row is flown with its own flight data; `airframe` is
    // flown while no row is chosen, with its own data or, when the user ticks
    // `simulator_settings`, with `flight_spec` (the simulator's settings,
    // which may be those of another aircraft: `simulator_aircraft` names it
    // as the simulator does, empty where it flies `airframe` itself). Throws
    // when a store cannot be opened.
    explicit PilotOptimisationDialog(QWidget* parent = nullptr, const std::string& kind = aircraft_db::KIND_GLIDER,
                                     std::optional<aircraft::AircraftSpec> airframe = std::nullopt,
                                     std::optional<flight::GliderSpec> flight_spec = std::nullopt,
                                     Prompts* prompts = nullptr, std::string simulator_aircraft = {});
    ~PilotOptimisationDialog() override;

    void reject() override;

    void run_reference(OptimizeWorker* worker, double distance, double elapsed_s) override;
    void run_progress(OptimizeWorker* worker, int done, int total, double best) override;
    void run_evaluated(OptimizeWorker* worker, int done, int total) override;
    void run_finished(OptimizeWorker* worker) override;
    QObject* owner_object() override { return this; }

    // ---- state
    OptimizeWorker* worker() const { return _worker; }
    std::optional<double> baseline_distance() const { return _baseline_distance; }
    const std::optional<Genome>& best_genome() const { return _best_genome; }
    const std::optional<RunContext>& best_context() const { return _best_context; }
    const std::string& kind() const { return _kind; }

    // ---- widgets
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* close_button = nullptr;
    QComboBox* kind_box = nullptr;
    QComboBox* aircraft_box = nullptr;
    QLabel* aircraft_info = nullptr;
    // Shown while the modelled airframe is chosen and the simulator's
    // settings would fly it otherwise than its own data, naming the aircraft
    // they belong to where the simulator flies another; unticked at first.
    QCheckBox* simulator_settings = nullptr;
    QDoubleSpinBox* launch_height = nullptr;
    QDoubleSpinBox* time_max = nullptr;
    QDoubleSpinBox* time_step = nullptr;
    QDoubleSpinBox* wind = nullptr;
    QComboBox* gene_mode = nullptr;
    QCheckBox* use_db_baseline = nullptr;
    QSpinBox* population = nullptr;
    QSpinBox* elite = nullptr;
    QSpinBox* generations = nullptr;
    QDoubleSpinBox* mutation_individual = nullptr;
    QDoubleSpinBox* mutation_gene = nullptr;
    QComboBox* crossover = nullptr;
    QSpinBox* workers = nullptr;
    QLabel* estimate = nullptr;
    ConvergencePlot* plot = nullptr;
    QTableWidget* table = nullptr;

    static QDoubleSpinBox* spin(double value, double low, double high, int decimals, const QString& suffix = {});

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct PilotOptimisationDialogTestAccess;

    // ---- layout, aircraft and settings
    QWidget* _settings_panel();
    QWidget* _result_panel();
    void _reload_aircraft();
    void _select_record(const std::string& kind, std::optional<std::int64_t> record_id);
    std::optional<sqlite::Row> _current_record() const;
    // What a run of the chosen aircraft flies: a stored row with its own
    // flight data (mass, drag, lift), the airframe handed over with its own
    // data or, when ticked, the simulator's flight settings.
    struct Flight {
        aircraft::AircraftSpec airframe;
        flight::GliderSpec spec;
        bool simulator_settings = false;
        // The simulator's settings that differ from the airframe's own data
        // and are not flown: named on the line.
        std::optional<flight::GliderSpec> simulator_unused;
        // The aircraft whose settings those flown or left are, where the
        // simulator flies another than the modelled airframe; else empty.
        std::string simulator_aircraft;
        // The row's stored values that could not be used (text in a number's
        // column, an infinity, one out of range): flown as their defaults.
        std::vector<std::string> defaults_used;
    };
    std::optional<Flight> _current_flight() const;
    // Whether the settings handed over would fly the modelled airframe
    // otherwise than its own data (they are the simulator's, made for what it
    // flies now: perhaps a stored aircraft, a replayed flight's, or this one
    // before an edit).
    bool _simulator_settings_differ() const;
    // The parameters a run flies `airframe` with under `spec`
    // (FlightCondition::from_airframe), at `launch_height_m` when given; none
    // for an airframe no run flies.
    static std::optional<flight::ZIRI6DOFParams> _flown_params(const aircraft::AircraftSpec& airframe,
                                                                const flight::GliderSpec& spec,
                                                                std::optional<double> launch_height_m = std::nullopt);
    // A stored row of the kind flown with its own flight data.
    static Flight _row_flight(const sqlite::Row& row, const std::string& kind);
    // The information line of what is flown: the mass is the one flown, and
    // the stored values flown as their defaults are named. The simulator's
    // aircraft is marked as the user's (LanguageManager::user_part): the line
    // is shown composed.
    static std::string _flight_line(const Flight& flown);
    void _show_flight_line(const std::string& line);
    void _on_aircraft_changed();
    // Tells the user, once for each row as it is stored, which of its values
    // are shown and flown as their defaults (after the events already due,
    // so that the window opening with such a row is shown first).
    void _tell_defaults_used(const sqlite::Row& row, const Flight& flown);
    Genome _db_genome() const;
    void _update_estimate();
    void _set_column(int column, const std::vector<double>& values);

    // ---- starting and following a run
    FlightCondition _build_condition();
    void _start();
    void _set_running(bool running);
    // The status line from Japanese segments that may hold parts marked as
    // the user's (an aircraft's stored name): each segment composed in the
    // current language now and after every change of language.
    void _show_status(QStringList marked);
    void _render_status();
    void _cancel();
    // `step_note`: RunResult::step_note of the result, empty when its
    // distance holds at a finer step.
    void _show_result(const Genome& genome, const std::vector<double>& history, const RunContext& context,
                      const std::string& step_note);

    // ---- closing, reattaching and saving
    void _hand_off_running_worker();
    void _reattach(OptimizeWorker* worker);
    void _show_flown_line(const RunContext& context);
    void _show_settings(const OptimizeWorker& worker);
    void _restore_last_result();
    void _save_to_db();
    // Whether the result of `context` may go onto `row` as it is stored now:
    // true without a question while the row gives the flight the run flew and
    // holds the parameters it started from (or the result itself), and the
    // result's distance held at a finer step; otherwise the user is asked,
    // saying what changed or that the distance was only the step's.
    bool _may_save_onto(const sqlite::Row& row, const RunContext& context, const std::string& kind);

    Prompts& _prompts;
    OptimizeWorker* _worker = nullptr;
    std::optional<double> _baseline_distance;
    std::optional<Genome> _best_genome;
    std::optional<RunContext> _best_context;
    std::string _best_step_note;
    std::optional<flight::GliderSpec> _flight_spec;
    std::string _simulator_aircraft;  // whose `_flight_spec` is; empty: the modelled airframe's
    std::string _kind;
    std::map<std::string, std::unique_ptr<aircraft_db::AircraftDB>> _dbs;
    std::optional<aircraft::AircraftSpec> _gui_airframe;
    std::vector<double> _history;
    std::set<std::string> _defaults_told;  // kind, id and what was told of the row
    QStringList _status_marked;
    QString _estimate_note;
    QString _attach_note;  // marked: names the run's aircraft
};

}  // namespace halvane::pilot_ga

namespace halvane::pilot_ga {

// The menu entry: the window for the kind's stores ("hpa" or "glider"),
// flying `airframe` while no row is chosen, run modally and deleted
// afterwards; `flight_spec` and `simulator_aircraft` as for the window. A
// store that cannot be opened is reported instead.
void run_pilot_optimisation(QWidget* parent, const std::string& kind, const aircraft::AircraftSpec* airframe,
                            const flight::GliderSpec* flight_spec, const std::string& simulator_aircraft = {});

}  // namespace halvane::pilot_ga
