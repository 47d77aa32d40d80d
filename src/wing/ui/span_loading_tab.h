// The one tab frame of the span-loading methods. Every method tab (Falkner,
// Prandtl, Multhopp, Lotz, Schrenk, Tani, Mutterperl, and the methods that
// come later) is this frame with a SpanLoadingMethod: the frame owns the
// layout, the run, the worker thread, the result, the plots, the CSV export
// and the overlay; the method supplies only data and its solver.
//
// Layout, top to bottom, in the panel's own vertical layout (margins 5, 6, 5,
// 5, spacing 6):
//   - the method's description (word-wrapped label);
//   - the conditions group "解析条件" (a QFormLayout whose rows the method
//     builds) as a direct item of that layout, so that a detailed window can
//     take it out with take_conditions_group and add a row of its own
//     (`coefficient_table`); the frame reads its inputs only through the
//     method, wherever the group has gone;
//   - the airframe line (bold) with the run, stop ("停止") and CSV ("CSV出力")
//     buttons;
//   - the method's notice, when it has one;
//   - the spanwise table, when the method names its columns;
//   - the read-only result text;
//   - the result tabs, one SpanLoadingPlot per page of the method.
//
// A run: the host's target airframe is copied on the GUI thread, the method
// reads its settings from its inputs into a job (SpanLoadingJob) that owns
// that copy, and a SpanLoadingWorker thread runs the job: the solver and the
// presentation of its result (summary text, plot pages, CSV rows, overlay
// fields), all built off the GUI thread into one immutable SpanLoadingOutcome
// handed back as shared_ptr<const> through a queued signal. No exception
// leaves the thread or a slot: a failure comes back as its message.
//
// The frame then shows the outcome, unless the target changed meanwhile (a
// different target, an airframe whose airframe_signature differs from the one
// the run started from, or a change of the method's other_inputs): such a
// result is stale, shown only as text marked as such, neither plotted nor
// kept for export nor published.
// Otherwise it becomes `last_result`, its pages go to the plots, the CSV
// button is enabled and the overlay (signed span stations, the outcome's
// method, "lifting_line" unless it says otherwise, summary "CL <cl, 4
// decimals>") goes to `overlay_callback`. A failure is shown in the result
// text and, unless the method says otherwise, in a warning box; the failure
// of a stale run only in the text, after a note that says so.
//
// Stop asks the thread to stop. A solver that takes a stop test asks
// SpanLoadingWorker::stop_requested and ends in its stop error, shown as a
// failure; a solver without one runs to its end and is shown as usual. A job
// may report progress with SpanLoadingWorker::report: a non-empty status
// text replaces the result text while the run goes on. A tab destroyed
// during a run asks its thread to stop and hands it over (hand_over_running_worker,
// common/ui/window_utils.h): a solver that does not ask for the stop runs to
// its end after the tab has gone, its result dropped, and is waited for at
// quit. One run per tab at a time.
//
// CSV: ".csv" is appended unless the chosen name ends in .csv (any case);
// UTF-8 with a byte-order mark, CR LF rows, numbers as format_repr, written
// through the saving helper; a failure is shown as a warning naming the path
// and the reason, and leaves any earlier file as it was.
//
// A new method: a SpanLoadingMethod (BasicMethod of span_loading_method_kit.h
// holds its texts and pages) that builds its inputs, reads them into its
// solver's typed settings in prepare(), and presents the solver's result as
// a SpanLoadingOutcome on the worker thread; span_loading_methods.h lists the
// methods and makes their tabs.
//
// Hosts: construct, set `overlay_callback`, call set_target with each new
// target and then clear_analysis_results (AnalysisPanel) with
// target_changed_message; read running() to learn whether a run goes on.
// Window texts are Japanese; the language manager and `tr` translate them.
#pragma once

#include <QThread>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/ordered_map.h"
#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/span_loading_plot.h"

class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace halvane::wing {

// The texts of one method tab.
struct SpanLoadingTexts {
    std::string caption;       // of the tab on the hosting page
    std::string description;
    std::string run_caption;
    std::string running_text;  // the result text while running
    std::string failure_title;  // of the warning; the result text shows it with ":"
    std::string save_title;     // of the save dialog
    std::string csv_name;       // proposed file name
    int result_height = 145;    // of the result text, at most
    std::vector<std::string> table_headers;  // of the spanwise table; none without
    bool failure_box = true;                 // a failure also opens a warning box
};

// One plot page: its key, tab caption, plot title and look.
struct PlotPage {
    std::string key;
    std::string caption;
    std::string title;
    PlotLook look;
};

// A finished run as the frame shows it, built on the worker thread.
struct SpanLoadingOutcome {
    std::any record;      // the method's result, as std::shared_ptr<const Result>
    std::string summary;  // the result text
    OrderedMap<std::string, std::shared_ptr<const PlotData>> pages;  // by page key
    std::vector<std::vector<std::string>> csv_rows;  // header first; an empty row is an empty line
    std::vector<std::vector<std::string>> table_rows;  // cells of the spanwise table
    ResultFields overlay;
    std::string overlay_method = "lifting_line";  // where the loads act (analysis_overlay.h CHORD_FRACTION)
    std::string overlay_label;
    std::string overlay_summary;
    std::vector<std::pair<std::string, std::string>> overlay_details;

    template <class Result>
    std::shared_ptr<const Result> record_as() const {
        const auto* held = std::any_cast<std::shared_ptr<const Result>>(&record);
        return held ? *held : nullptr;
    }
};
using OutcomePtr = std::shared_ptr<const SpanLoadingOutcome>;

// The work of one run: solve and present. Runs on the worker thread and may
// throw; everything it needs is captured by value.
using SpanLoadingJob = std::function<OutcomePtr()>;

class SpanLoadingTab;

// What a method gives the frame.
class SpanLoadingMethod {
public:
    virtual ~SpanLoadingMethod() = default;

    virtual const SpanLoadingTexts& texts() const = 0;
    virtual const std::vector<PlotPage>& pages() const = 0;
    // Creates the condition inputs as rows of `form` (children of the tab)
    // and returns the angle-of-attack box. Called once, by the constructor.
    virtual QDoubleSpinBox* build_conditions(SpanLoadingTab& tab, QFormLayout& form) = 0;
    // On a new target: takes what the method takes of its airframe into its
    // inputs and returns the tail of the airframe line.
    virtual std::string take_target(const aircraft::AircraftSpec&) { return {}; }
    // The notice under the buttons (airframe null without a target); no
    // notice row at all when it gives nothing without a target.
    virtual std::optional<std::string> notice(const aircraft::AircraftSpec*) const { return std::nullopt; }
    // The settings read from the inputs now, and the job that solves them
    // on `airframe`.
    virtual SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const = 0;
    // What a run reads of the airframe besides its main wing (the values of
    // aircraft::airframe_signature), as numbers that the frame takes when the
    // run starts and compares when it ends: a change of them during the run
    // makes its result stale. Nothing for a method of the main wing alone.
    virtual std::vector<double> other_inputs(const aircraft::AircraftSpec&) const { return {}; }
    // The chordwise and spanwise count inputs of a lattice method, which
    // hosts follow in a lattice preview; null for other methods.
    virtual QSpinBox* chordwise_count() const { return nullptr; }
    virtual QSpinBox* spanwise_count() const { return nullptr; }
};

// The worker thread of one run.
class SpanLoadingWorker : public QThread {
    Q_OBJECT

public:
    SpanLoadingWorker(SpanLoadingJob job, QObject* parent = nullptr);

    // From a job on its worker thread (nothing elsewhere): `advanced` with
    // the percentage limited to 0 … 100 and truncated (a value that is not a
    // number gives 100) and the status text.
    static void report(double percent, const std::string& message);
    // Whether the thread that runs the calling job has been asked to stop.
    static bool stop_requested();

signals:
    void completed(halvane::wing::OutcomePtr outcome);
    void failed(const QString& message);
    void advanced(int percent, const QString& message);

protected:
    void run() override;

private:
    SpanLoadingJob job_;
};

class SpanLoadingTab : public QWidget, public MethodPanel {
    Q_OBJECT

public:
    // The stale-result note that precedes the summary of such a result.
    static constexpr const char* STALE_NOTE =
        "解析中に機体が変わりました。この結果は変更前の機体のものなので、図・CSV・3D表示には反映していません。";
    // The note of a result whose conditions were changed during the run.
    static constexpr const char* CONDITIONS_STALE_NOTE =
        "解析中に解析条件が変わりました。この結果は変更前の条件のものなので、図・CSV・3D表示には反映していません。";
    // The notes that precede the error of a run that failed after its
    // target or its conditions changed; such an error opens no warning box.
    static constexpr const char* STALE_FAILURE_NOTE =
        "解析中に機体が変わりました。次のエラーは変更前の機体の計算のものです。もう一度計算してください。";
    static constexpr const char* CONDITIONS_STALE_FAILURE_NOTE =
        "解析中に解析条件が変わりました。次のエラーは変更前の条件の計算のものです。もう一度計算してください。";

    explicit SpanLoadingTab(std::unique_ptr<SpanLoadingMethod> method, QWidget* parent = nullptr);
    ~SpanLoadingTab() override;

    const SpanLoadingMethod& method() const { return *method_; }
    SpanLoadingMethod& method() { return *method_; }

    // Binds the tab to a target (null: none): the airframe line, the run
    // button, the method's inputs taken from the airframe, the notice.
    // Results stay.
    void set_target(TargetPtr target) override;
    const TargetPtr& target() const { return target_; }
    // The target's airframe was edited in place: where the sections' zero-lift
    // angle it flies is no longer the one the inputs were last taken at (an
    // edit of the camber, the thickness of a stretched airfoil, the airfoil),
    // the inputs are taken from it again as by set_target; after any other
    // edit they keep what the user typed. Results stay.
    void follow_airframe();
    // The target's airframe now; null without one.
    const aircraft::AircraftSpec* target_airframe() const;
    bool running() const { return worker_ != nullptr; }
    SpanLoadingWorker* worker() const { return worker_; }
    const OutcomePtr& last_result() const { return last_result_; }
    // Rewrites the notice from the method (after a change of its inputs).
    void update_notice();

    AnalysisPanelMembers analysis_members() override;
    QWidget* panel_widget() override { return this; }
    QThread* running_worker() const override { return worker_; }

    QLabel* description = nullptr;
    QGroupBox* conditions = nullptr;
    QFormLayout* form = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QLabel* airframe_label = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* notice = nullptr;  // null for a method without notice
    QTableWidget* table = nullptr;  // null for a method without table
    QPlainTextEdit* result_text = nullptr;
    QTabWidget* result_tabs = nullptr;
    OrderedMap<std::string, SpanLoadingPlot*> plots;

public slots:
    void run_analysis();
    void cancel_analysis();
    void export_csv();

protected:
    // The save dialog and the warning box; tests answer them.
    virtual QString ask_save_path(const QString& caption, const QString& proposed, const QString& filter);
    virtual void warn(const QString& title, const QString& text);

private slots:
    void _progress(int percent, const QString& message);
    void _completed(halvane::wing::OutcomePtr outcome);
    void _failed(const QString& message);
    void _finished();

private:
    bool is_current_run() const;
    // What changed since the running job started, if anything: its target
    // (or the target's airframe), else the conditions on show.
    enum class Staleness { target, conditions };
    std::optional<Staleness> run_staleness() const;
    // What the conditions group shows now, box by box.
    QStringList condition_values() const;

    std::unique_ptr<SpanLoadingMethod> method_;
    TargetPtr target_;
    SpanLoadingWorker* worker_ = nullptr;
    OutcomePtr last_result_;
    // The target, its airframe's signature and the method's other inputs
    // when the running job started.
    TargetPtr run_target_;
    std::optional<aircraft::AirframeSignature> run_signature_;
    std::vector<double> run_other_inputs_;
    // The conditions the running job was prepared from.
    std::optional<QStringList> run_conditions_;
    // The sections' zero-lift angle of the airframe when the inputs were
    // last taken from it; none without a target.
    std::optional<double> taken_zero_lift_deg_;
};

}  // namespace halvane::wing

Q_DECLARE_METATYPE(halvane::wing::OutcomePtr)
