// The SUSCAP panel-method tab: flight condition and part switches, the
// isometric preview of exactly the model a run solves, the run on a worker
// thread with progress and a cooperative stop, and the results (text, table
// per part, Cp plot, Cp-coloured preview, overlay on the 3-D model, CSV).
//
// A run works on copies of the target's part mesh map and airframe made when
// it starts. A result whose airframe no longer matches the target (another
// airframe, or its main wing changed) is stale: shown with a note, but not
// painted on the preview and not published as an overlay.
#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"
#include "panel/panel_method.h"
#include "panel/ui/cp_distribution_plot.h"
#include "panel/ui/panel_model_preview.h"
#include "wing/analysis_overlay.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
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

// What the tab analyses: the airframe and part mesh map of a modelling view,
// read on the GUI thread while the owner lives.
struct PanelTarget {
    QPointer<QObject> owner;
    std::function<const aircraft::AircraftSpec*()> airframe;
    std::function<const PartMeshMap*()> parts;

    const aircraft::AircraftSpec* airframe_now() const { return owner && airframe ? airframe() : nullptr; }
    const PartMeshMap* parts_now() const { return owner && parts ? parts() : nullptr; }
};
using PanelTargetPtr = std::shared_ptr<const PanelTarget>;

// The target of an aircraft modelling view (null for none).
PanelTargetPtr view_target(AircraftGLWidget* view);

// The worker of one run: analyze() on its own copies.
class PanelMethodThread : public QThread {
    Q_OBJECT

public:
    static constexpr const char* STOPPED = "パネル法解析を停止しました";

    PanelMethodThread(PartMeshMap parts, aircraft::AircraftSpec airframe, panel_method::PanelAnalysisSettings settings,
                      QObject* parent = nullptr);

signals:
    void completed(halvane::panel_ui::OutputPtr output);
    void failed(const QString& message);
    void advanced(int percent, const QString& message);

protected:
    void run() override;

private:
    const PartMeshMap parts_;
    const aircraft::AircraftSpec airframe_;
    const panel_method::PanelAnalysisSettings settings_;
};

class PanelMethodPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* STALE_NOTE =
        "解析中に機体が変わりました。この結果は変更前の機体のものなので、表示モデルと3D表示には反映していません。";

    explicit PanelMethodPanel(QWidget* parent = nullptr);
    ~PanelMethodPanel() override;

    // Binds the tab to a target (null: none).
    void set_target(PanelTargetPtr target);
    void set_target(AircraftGLWidget* view) { set_target(view_target(view)); }
    // The settings a run would take now.
    panel_method::PanelAnalysisSettings settings() const;

    // The running worker, or null.
    PanelMethodThread* worker() const { return worker_; }
    const OutputPtr& last_output() const { return last_output_; }
    // Receives the overlay of a completed, current run; empty: nothing published.
    wing::OverlayCallback overlay_callback;
    // Chooses the CSV file (a test replaces it); empty text: cancelled.
    std::function<QString(QWidget*, const QString& caption, const QString& proposed, const QString& filter)>
        choose_save_path;
    // Shows a warning (a test replaces it).
    std::function<void(const QString& title, const QString& text)> warn;

    // The panel file of an output: header and one "%.18e" line per body panel.
    static std::string panel_csv(const panel_method::PanelAnalysisResult& output);
    // The eight result lines.
    static QString result_summary(const panel_method::PanelAnalysisResult& output);
    // The overlay of an output (modelling frame).
    static wing::AnalysisOverlay make_overlay(const panel_method::PanelAnalysisResult& output);

    void run_analysis();
    void cancel_analysis();
    void export_results();

    // ---- widgets
    PanelModelPreview* preview = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* sideslip = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QDoubleSpinBox* mach = nullptr;
    QSpinBox* wake_iterations = nullptr;
    QSpinBox* wake_stations = nullptr;
    QComboBox* velocity_method = nullptr;
    QCheckBox* include_body = nullptr;
    QCheckBox* include_tail = nullptr;
    QCheckBox* include_fin = nullptr;
    QCheckBox* include_canopy = nullptr;
    QLabel* airframe_label = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPlainTextEdit* result_text = nullptr;
    QTableWidget* patch_table = nullptr;
    CpDistributionPlot* plot = nullptr;
    QPushButton* export_button = nullptr;

private:
    void refresh_preview();
    void progress(int value, const QString& message);
    void completed(OutputPtr output);
    void failed(const QString& message);
    void finished();
    void populate_patches(const panel_method::PanelAnalysisResult& output);
    void show_result_on_preview(const OutputPtr& output);
    void publish_overlay(const panel_method::PanelAnalysisResult& output);
    const aircraft::AircraftSpec* target_airframe() const { return target_ ? target_->airframe_now() : nullptr; }

    PanelTargetPtr target_;
    PanelMethodThread* worker_ = nullptr;
    OutputPtr last_output_;
    std::optional<aircraft::AirframeSignature> run_signature_;
};

}  // namespace halvane::panel_ui

Q_DECLARE_METATYPE(halvane::panel_ui::OutputPtr)
