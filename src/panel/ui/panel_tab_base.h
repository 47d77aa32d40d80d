// What the 3-D panel-method tabs share: the flight condition and part
// switches, the airframe line, run / stop / export buttons, progress, result
// text and part table; the target; one run at a time on a worker thread
// (stop on request, stop and wait when the tab goes); stale results; the CSV
// export through the saving helper with a warning on failure.
//
// The preview is built on a worker thread of the global pool from copies made
// on the GUI thread: the loft, the model (seconds at the finest lofts) and its
// picture. One build runs at a time; a change while it runs leaves one request
// waiting (a newer change replaces it), and a result that a newer change or
// a run's result has overtaken is dropped. The GUI thread only hands the
// finished model and picture to the preview, which repaints once. A build still running
// when the tab goes finishes on its own copies and its result is dropped.
//
// A run works on copies of the target's part mesh map and airframe made when
// it starts. A result whose airframe no longer matches the target (another
// airframe, or any of its fields changed, in place too) is stale: shown with
// a note, but not painted on the preview and not published as an overlay.
#pragma once

#include <QFutureWatcher>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"
#include "panel/panel_method.h"
#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_hosts.h"

class QCheckBox;
class QHBoxLayout;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace halvane::panel_ui {

class PanelModelPreview;

// What a tab analyses: an airframe and its part mesh map, read on the GUI
// thread; each is null when there is none (a view that is gone). Reading the
// parts may fail (an airframe that cannot be built).
struct PanelTarget {
    std::function<const aircraft::AircraftSpec*()> airframe;
    std::function<const PartMeshMap*()> parts;

    const aircraft::AircraftSpec* airframe_now() const { return airframe ? airframe() : nullptr; }
    const PartMeshMap* parts_now() const { return parts ? parts() : nullptr; }
};
using PanelTargetPtr = std::shared_ptr<const PanelTarget>;

// The target of an analysis host: its airframe and its part meshes; for a
// target without part meshes, those built from its airframe as the
// modelling view builds them, built again only when the airframe has
// changed (null for none).
PanelTargetPtr panel_target(wing::TargetPtr target);

// What the worker of one run shares: its own copies of the part mesh map and
// the airframe, made when the run starts, and the progress and failure it
// reports; each method adds its settings, its run() and its result signal.
class PanelRunThread : public QThread {
    Q_OBJECT

public:
    PanelRunThread(PartMeshMap parts, aircraft::AircraftSpec airframe, QObject* parent)
        : QThread(parent), parts_(std::move(parts)), airframe_(std::move(airframe)) {}

signals:
    void failed(const QString& message);
    void advanced(int percent, const QString& message);

protected:
    const PartMeshMap parts_;
    const aircraft::AircraftSpec airframe_;
};

class PanelTabBase : public QWidget, public wing::MethodPanel {
    Q_OBJECT

public:
    static constexpr const char* STALE_NOTE =
        "解析中に機体が変わりました。この結果は変更前の機体のものなので、表示モデルと3D表示には反映していません。";
    // The preview's note while its model is being built.
    static constexpr const char* BUILDING_NOTE = "表示モデルを作っています…";

    // Asks a running worker to stop and hands it over to end on its own
    // (hand_over_running_worker, common/ui/window_utils.h).
    ~PanelTabBase() override;

    // Binds the tab to a target (null: none): the airframe line, the canopy
    // switch, the run button and the preview.
    void set_target(PanelTargetPtr target);
    // Starts a run on the target (nothing without one or while one runs).
    void run_analysis();
    // Asks the running worker to stop.
    void cancel_analysis();
    // Whether a preview build runs or waits.
    bool preview_building() const { return preview_running_ || preview_waiting_.has_value(); }

    // ---- as a method tab of an analysis host
    QWidget* panel_widget() override { return this; }
    void set_target(wing::TargetPtr target) override { set_target(panel_target(std::move(target))); }
    // The worker of the run under way, or null.
    QThread* running_worker() const override { return worker_; }
    void set_overlay_callback(wing::OverlayCallback callback) override { overlay_callback = std::move(callback); }
    // Result text, part table, the stored result and the export button.
    wing::AnalysisPanelMembers analysis_members() override;

    // Receives the overlay of a completed, current run; empty: nothing published.
    wing::OverlayCallback overlay_callback;
    // Chooses the CSV file (a test replaces it); empty text: cancelled.
    std::function<QString(QWidget*, const QString& caption, const QString& proposed, const QString& filter)>
        choose_save_path;
    // Shows a warning (a test replaces it).
    std::function<void(const QString& title, const QString& text)> warn;

    // ---- widgets
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* sideslip = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QSpinBox* wake_stations = nullptr;
    // The panel loft: points per surface along the chord, panels along one
    // wing half (panel_method::PanelLoft), at its default to begin with.
    QSpinBox* chord_points = nullptr;
    QSpinBox* span_panels = nullptr;
    QCheckBox* include_body = nullptr;
    QCheckBox* include_tail = nullptr;
    QCheckBox* include_fin = nullptr;
    QCheckBox* include_canopy = nullptr;
    QLabel* airframe_label = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPlainTextEdit* result_text = nullptr;
    QTableWidget* patch_table = nullptr;

signals:
    // The preview shows the model (or the failure) of the newest request.
    void preview_ready();

protected:
    // The tab's own texts.
    struct Texts {
        const char* starting;         // result text while a run is under way
        const char* failure_heading;  // above the message of a failed run
        const char* failure_label;    // progress label after a failed run
    };

    // Makes the shared widgets; the wake stations (value, range), the
    // finest loft the boxes reach and the part table's headers are the tab's
    // own.
    PanelTabBase(QWidget* parent, Texts texts, int wake_value, int wake_minimum, int wake_maximum,
                 const panel_method::PanelLoft& finest, const QStringList& table_headers);
    // Connects the part switches, the wake stations and the loft to the
    // preview and the buttons to their commands; called last by the tab's
    // constructor.
    void connect_inputs();
    // The loft the boxes set.
    panel_method::PanelLoft loft() const;
    // Adds the loft's two rows ("翼弦方向の点数:", "翼幅方向のパネル数:").
    void add_loft_rows(QFormLayout* form);
    // The rows of the layout: "解析部品: 主翼 +" and the four part switches;
    // the progress label and bar.
    QHBoxLayout* parts_row();
    QHBoxLayout* progress_row();

    // What the GUI thread does to show a finished preview model.
    using PreviewShow = std::function<void()>;
    // Builds, on a worker thread, the model that a run with the choices made
    // when the job was made would solve, from parts already lofted at
    // loft(), and its picture. It reads no widget; what it returns runs on
    // the GUI thread.
    using PreviewJob = std::function<PreviewShow(const PartMeshMap& lofted, const aircraft::AircraftSpec& airframe)>;

    // Asks for the preview of the target with the current choices: the note
    // "機体を選ぶと表示します" at once without one, else BUILDING_NOTE over
    // the model on show until the new one comes, or "表示モデルを作れません: "
    // and the message when it cannot be built.
    void refresh_preview();
    // Drops the preview build under way or waiting: the caller puts
    // something newer on the preview (a run's result).
    void drop_preview_build();
    // The job of one preview with the tab's current choices (GUI thread).
    virtual PreviewJob preview_job() const = 0;
    // The tab's preview.
    virtual PanelModelPreview* preview_widget() const = 0;
    // The worker of one run on copies of the inputs, parented to this tab,
    // its progress, result and failure connected; not yet started.
    virtual QThread* make_worker(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) = 0;
    virtual void export_results() = 0;
    // Forgets the last result (the chart too).
    virtual void drop_result() = 0;

    const aircraft::AircraftSpec* target_airframe() const { return target_ ? target_->airframe_now() : nullptr; }
    // May fail: see PanelTarget.
    const PartMeshMap* target_parts() const { return target_ ? target_->parts_now() : nullptr; }
    // Whether the result that has just come in belongs to the target on show.
    bool result_is_current() const;
    // The result text, with the stale note in front when it is not current.
    // `compose` gives it in the language on show; it is composed again after
    // a change of language while the box still shows it.
    void show_result_text(std::function<QString()> compose);
    // One label of the result text and the figure after it. The label holds
    // the blanks that part it from the cell before and from its figure, as
    // the Japanese text shows them.
    struct ResultCell {
        std::string label;
        std::string figure;
    };
    using ResultRow = std::vector<ResultCell>;
    // Rows of cells in the language on show, one line each ("\n" after
    // every row). Japanese: labels and figures as written. English: each
    // label translated on its own (a translation of the whole would close up
    // every run of blanks); the labels and the figures of one column padded
    // to the widest of the rows, counted in the character cells of the
    // monospaced result font, three blanks between cells, so that the figures
    // of one column start in one column on every row.
    static std::string result_rows(const std::vector<ResultRow>& rows);
    // A fixed line of the result text in the language on show.
    static std::string result_line(const std::string& japanese);
    // Progress 100 % with the tab's completion text; export enabled.
    void show_completed(const QString& label);
    void show_progress(int percent, const QString& message);
    void show_failure(const QString& message);
    // Writes `content` to the chosen file (".csv" added unless the name ends
    // in it in any case); on success the label shows `saved_prefix` and the
    // path, on failure a warning.
    void save_csv(const QString& caption, const QString& proposed, const std::function<std::string()>& content,
                  const QString& saved_prefix);

private:
    friend struct PanelTabBaseTestAccess;

    // One preview build: copies of its inputs and the number of the request.
    struct PreviewRequest {
        PartMeshMap parts;
        aircraft::AircraftSpec airframe;
        panel_method::PanelLoft loft;
        PreviewJob job;
        long number = 0;
    };
    // What a build hands back: how to show it or why it failed, and the
    // thread that built it.
    struct PreviewBuilt {
        PreviewShow show;
        QString error;
        long number = 0;
        QThread* built_on = nullptr;
    };

    void finished();
    void start_preview_build();
    void preview_built();

    Texts texts_;
    PanelTargetPtr target_;
    QThread* worker_ = nullptr;
    // The airframe the run copied: an edit in place (the fuselage editor
    // writes the wing's seat, the body's sections and spine into the record
    // on show) keeps the signature's instance and main wing, and still makes
    // the result stale.
    aircraft::RunAirframe run_airframe_;
    // The number of the newest preview request; a build of an older one is
    // dropped.
    long preview_request_ = 0;
    bool preview_running_ = false;
    std::optional<PreviewRequest> preview_waiting_;
    QFutureWatcher<PreviewBuilt>* preview_watcher_ = nullptr;
    // The thread that built the model on show.
    QThread* preview_built_on_ = nullptr;
    // Runs on the worker first in every build (a test holds builds with it).
    std::function<void()> preview_hold_;
    // The result text on show: how to compose it, whether it carries the
    // stale note and the text written.
    std::function<QString()> result_compose_;
    bool result_stale_ = false;
    QString result_written_;
    void write_result_text();
};

}  // namespace halvane::panel_ui
