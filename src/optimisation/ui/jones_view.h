// The analysis panel of the Jones optimum span loading: the loading of least
// induced drag for a wing whose structural weight, not its span, is fixed,
// Γ = sV(A₁ sin θ + A₃ sin 3θ). It runs one of the solution versions of
// run_jones on the target airframe: the loading alone, the loading laid onto
// the airframe's multi-stage planform, or a nonlinear lifting line on section
// polars that designs the chords. Span, planform and airfoils come from the
// target airframe; the panel holds the design conditions only.
#pragma once

#include <QString>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "optimisation/jones.h"
#include "optimisation/jones_xfoil_auto.h"
#include "wing/nonlinear_lifting_line.h"
#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/analysis_target.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace halvane {
class Prompts;
}

namespace halvane::jones {

class JonesPlot;

// One run of run_jones on its own thread, on a copy of the airframe. Ends
// with `completed`, or with `failed` carrying "<kind>: <message>" or, after a
// stop was asked for, "計算を停止しました".
class JonesWorker : public QThread {
    Q_OBJECT

public:
    JonesWorker(aircraft::AircraftSpec spec, JonesSettings settings, QObject* parent = nullptr);
    ~JonesWorker() override;

    // Asks the solver to stop at its next check; also before the thread runs.
    void stop();
    bool stop_requested() const;

signals:
    void completed(std::shared_ptr<const halvane::jones::JonesResult> result);
    void failed(const QString& message);
    void advanced(int percent, const QString& message);

protected:
    void run() override;

private:
    aircraft::AircraftSpec spec_;
    JonesSettings settings_;
    std::atomic<bool> stop_{false};
};

// The section polars of the airframe's wing prepared with XFOIL on its own
// thread (stored runs of the airfoil catalogue reused). Ends with `completed`
// or with `failed` carrying "<kind>: <message>" (a stop included).
class XfoilPolarWorker : public QThread {
    Q_OBJECT

public:
    XfoilPolarWorker(aircraft::AircraftSpec spec, JonesSettings settings, QObject* parent = nullptr);
    ~XfoilPolarWorker() override;

signals:
    void completed(std::shared_ptr<const halvane::jones::XFoilPolarFamily> family,
                   std::shared_ptr<const std::vector<halvane::wing::SectionCase>> cases);
    void failed(const QString& message);
    void advanced(int done, int total, const QString& message);

protected:
    void run() override;

private:
    aircraft::AircraftSpec spec_;
    JonesSettings settings_;
};

class JonesPanel : public QWidget, public wing::MethodPanel {
    Q_OBJECT

public:
    explicit JonesPanel(QWidget* parent = nullptr, Prompts* prompts = nullptr);
    // Stops a running worker and waits for it.
    ~JonesPanel() override;

    // Prepares the target's section polars; refused while a Jones run goes.
    void run_xfoil();

    // Takes the analysed airframe's holder (null: none), names the airframe
    // and sets the semi-spans from it; the first target also sets the lift.
    void set_target(wing::TargetPtr target) override;
    QWidget* panel_widget() override { return this; }
    // The Jones run or the polar preparation, whichever runs.
    QThread* running_worker() const override;
    wing::AnalysisPanelMembers analysis_members() override;
    // Forgets the shown result; a non-empty message goes to the progress text.
    // Drops the result; `message` replaces the progress text when there was one.
    void clear_results(const QString& message = {});
    void run_analysis();
    // Asks both running workers to stop.
    void cancel_analysis();

    // Saves the last result as CSV where the user chooses; a failure is shown
    // in a warning and leaves an earlier file as it was.
    void export_csv();

    // The analysed airframe's holder; null while none is set.
    wing::TargetPtr view;
    JonesWorker* worker = nullptr;
    XfoilPolarWorker* xfoil_worker = nullptr;
    std::shared_ptr<const JonesResult> last_result;
    std::vector<std::string> polar_files;
    std::shared_ptr<const XFoilPolarFamily> polar_family;

    QGroupBox* conditions_box = nullptr;
    QComboBox* version = nullptr;
    QDoubleSpinBox* lift = nullptr;
    QDoubleSpinBox* wing_weight = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QDoubleSpinBox* mu = nullptr;
    QComboBox* k_mode = nullptr;
    QDoubleSpinBox* k_reference = nullptr;
    QDoubleSpinBox* k_value = nullptr;
    QDoubleSpinBox* semi_span = nullptr;
    QSpinBox* points = nullptr;
    QPushButton* use_aircraft_span = nullptr;
    QPushButton* use_stationary_span = nullptr;

    QGroupBox* nonlinear_box = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* min_chord = nullptr;
    QSpinBox* terms = nullptr;
    QSpinBox* quad = nullptr;
    QSpinBox* outer_iter = nullptr;
    QDoubleSpinBox* xfoil_alpha_start = nullptr;
    QDoubleSpinBox* xfoil_alpha_end = nullptr;
    QDoubleSpinBox* xfoil_alpha_step = nullptr;
    QPushButton* xfoil_button = nullptr;
    QPushButton* clear_polars_button = nullptr;
    QProgressBar* xfoil_progress = nullptr;
    QLabel* xfoil_status = nullptr;
    QLabel* polar_label = nullptr;

    QLabel* airframe_label = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* result_label = nullptr;
    QTabWidget* result_tabs = nullptr;
    std::map<QString, JonesPlot*> plots;
    // Called once a finished run's answer (its text and plots, or the state
    // of a design that did not converge) is shown; the host brings it into view.
    std::function<void()> answer_shown;

private:
    friend struct JonesPanelTestAccess;

    // A new, unparented spin box: range, decimals, step, then value and suffix,
    // so the value shows rounded to the decimals.
    static QDoubleSpinBox* _double(double value, double minimum, double maximum, const QString& suffix,
                                   int decimals, double step);

    // Shows the third version's group for "xfoil_auto", enables the k input
    // of the chosen k mode and names the run button after the version.
    void _version_changed();
    // Half the target airframe's span as the analysed semi-span.
    void _span_from_aircraft();
    // The stationary semi-span √(12W/(kL)) = √(3/2) times the elliptic one.
    void _span_stationary();
    void _xfoil_progress(int done, int total, const QString& message);
    void _xfoil_completed(std::shared_ptr<const XFoilPolarFamily> family,
                          const std::vector<wing::SectionCase>& cases);
    // A preparation's family as it arrives: installed while the polar count
    // is `generation`, the one it started with; otherwise dropped, and the
    // XFOIL bar, status and shared bar are those of the synthetic polars.
    void _xfoil_delivered(int generation, std::shared_ptr<const XFoilPolarFamily> family,
                          const std::vector<wing::SectionCase>& cases);
    void _xfoil_failed(const QString& message);
    void _xfoil_finished();
    // The polar family and files dropped: the synthetic test polars again. A
    // preparation still running no longer installs its family.
    void _clear_polars();
    // The solver's settings from the inputs, in widget units.
    JonesSettings _settings() const;
    void _progress(int value, const QString& message);
    void _completed(std::shared_ptr<const JonesResult> result);
    void _failed(const QString& message);
    void _worker_finished();
    // Hands the result to overlay_callback as the overlay on the target
    // airframe; nothing without a receiver or a target.
    void _publish_overlay(const JonesResult& result);

    void _build_conditions();
    void _build_nonlinear();

    void _update_cancel_button();
    // Why the third version may not run on the installed polar family: the
    // target's sections at the current speed, density and viscosity are not
    // those it was prepared for (their Reynolds numbers, both named), or
    // cannot be told. Nothing without a family or for another version.
    std::optional<QString> _polar_conditions_refusal(const aircraft::AircraftSpec& airframe) const;

    Prompts& _prompts;
    bool _target_initialized = false;
    // Counts target changes and polar drops: a preparation delivers its
    // family only while the count is the one it started with.
    int _polar_generation = 0;
    // Counts target changes and cleared results: a run shows its result only
    // while the count is the one it started with.
    int _run_generation = 0;
    // The sections the installed family was prepared for: their airfoils
    // and Reynolds numbers.
    std::vector<wing::SectionCase> _polar_cases;
    // The shared progress bar and text follow one job at a time: a run
    // started since the last preparation began holds them (this is true),
    // and the preparation then reports on its own bar and status only.
    bool _run_holds_bar = false;
    // The shared text shows why the run asked for was refused: a
    // preparation's progress lines do not write over it until the user acts
    // again or the preparation ends (its end answers the refusal).
    bool _refusal_held = false;
};

// The detailed page of the method: the design conditions and the third
// version's group beside the multi-stage wing table with its span-division
// figure, then the panel's run row, progress, result text and plots.
class JonesDetailPanel : public QWidget, public wing::MethodGroup {
    Q_OBJECT

public:
    explicit JonesDetailPanel(QWidget* parent = nullptr, Prompts* prompts = nullptr);

    // Hands the target to the wing table and the panel and clears the old
    // results with the target-changed message; then progress(1, 1,
    // "Jones 最適翼平面形"); false when it answered false.
    bool set_target(wing::TargetPtr target, const wing::TargetProgress& progress = {}) override;
    // The running Jones worker, or null.
    JonesWorker* worker() const { return panel->worker; }

    QWidget* group_widget() override { return this; }
    // Busy while either the Jones run or the polar preparation runs, so the
    // window neither closes nor switches airframes under a running thread.
    QThread* running_worker() const override { return panel->running_worker(); }
    std::vector<wing::MethodPage> pages() const override { return {{geometry, panel}}; }
    std::vector<wing::MethodPanel*> publishing_panels() const override { return {panel}; }
    int tab_count() const override { return 1; }

    JonesPanel* panel = nullptr;
    wing::WingAnalysisGeometryEditor* geometry = nullptr;
    // The run's text beside its plots, scrolling within its own room, so that
    // however long the text the plots stay where they are.
    QScrollArea* result_view = nullptr;
    std::vector<std::pair<wing::WingAnalysisGeometryEditor*, JonesPanel*>> method_pages;
};

}  // namespace halvane::jones
