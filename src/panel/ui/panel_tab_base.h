// What the 3-D panel-method tabs share: the flight condition and part
// switches, the airframe line, run / stop / export buttons, progress, result
// text and part table; the target; one run at a time on a worker thread
// (stop on request, stop and wait when the tab goes); stale results; the CSV
// export through the saving helper with a warning on failure.
//
// A run works on copies of the target's part mesh map and airframe made when
// it starts. A result whose airframe no longer matches the target (another
// airframe, or its main wing changed) is stale: shown with a note, but not
// painted on the preview and not published as an overlay.
#pragma once

#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

namespace halvane {
class AircraftGLWidget;
}

namespace halvane::panel_ui {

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

// The target of an aircraft modelling view: its airframe and the part mesh
// map it shows (null for none).
PanelTargetPtr view_target(AircraftGLWidget* view);
// The target of an analysis host: its airframe and its part meshes; for a
// target without part meshes, those built from its airframe as the
// modelling view builds them, built again only when the airframe has
// changed (null for none).
PanelTargetPtr panel_target(wing::TargetPtr target);

class PanelTabBase : public QWidget, public wing::MethodPanel {
    Q_OBJECT

public:
    static constexpr const char* STALE_NOTE =
        "解析中に機体が変わりました。この結果は変更前の機体のものなので、表示モデルと3D表示には反映していません。";

    // Stops a running worker and waits for it.
    ~PanelTabBase() override;

    // Binds the tab to a target (null: none): the airframe line, the canopy
    // switch, the run button and the preview.
    void set_target(PanelTargetPtr target);
    void set_target(AircraftGLWidget* view) { set_target(view_target(view)); }
    // Starts a run on the target (nothing without one or while one runs).
    void run_analysis();
    // Asks the running worker to stop.
    void cancel_analysis();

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

    // Rebuilds the preview from the target: the note "機体を選ぶと表示します"
    // without one, "表示モデルを作れません: " and the message when the
    // model cannot be built.
    void refresh_preview();
    // Shows the model that a run with the current choices would solve, from
    // parts already lofted at loft().
    virtual void show_preview_model(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) = 0;
    // Clears the preview, leaving `note`.
    virtual void clear_preview(const QString& note) = 0;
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
    void show_result_text(const QString& text);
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
    void finished();

    Texts texts_;
    PanelTargetPtr target_;
    QThread* worker_ = nullptr;
    std::optional<aircraft::AirframeSignature> run_signature_;
};

}  // namespace halvane::panel_ui
