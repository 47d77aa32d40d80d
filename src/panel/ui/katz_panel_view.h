// The source–doublet panel-method tab: flight condition and part switches,
// the isometric preview of exactly the model a run solves, the run on a
// worker thread with progress and a cooperative stop, and the results (text,
// table per part, Cp and circulation chart, Cp-coloured preview, overlay on
// the 3-D model, per-panel CSV).
//
// A run works on copies of the target's part mesh map and airframe made when
// it starts. A result whose airframe no longer matches the target is stale:
// shown with a note, but not painted on the preview and not published.
#pragma once

#include <QThread>
#include <QWidget>

#include <functional>
#include <optional>

#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"
#include "panel/katz_panel.h"
#include "panel/ui/katz_model_preview.h"
#include "panel/ui/katz_result_plot.h"
#include "panel/ui/panel_method_view.h"
#include "wing/analysis_overlay.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace halvane::panel_ui {

// The worker of one run: katz::analyze() on its own copies.
class KatzThread : public QThread {
    Q_OBJECT

public:
    KatzThread(PartMeshMap parts, aircraft::AircraftSpec airframe, katz::KatzSettings settings,
               QObject* parent = nullptr);

signals:
    void completed(halvane::panel_ui::KatzModelPtr model, halvane::panel_ui::KatzResultPtr result);
    void failed(const QString& message);
    void advanced(int percent, const QString& message);

protected:
    void run() override;

private:
    const PartMeshMap parts_;
    const aircraft::AircraftSpec airframe_;
    const katz::KatzSettings settings_;
};

class KatzPanelPanel : public QWidget {
    Q_OBJECT

public:
    explicit KatzPanelPanel(QWidget* parent = nullptr);
    // Stops a running worker and waits for it.
    ~KatzPanelPanel() override;

    // Binds the tab to a target (null: none).
    void set_target(PanelTargetPtr target);
    void set_target(AircraftGLWidget* view) { set_target(view_target(view)); }
    // The settings a run would take now.
    katz::KatzSettings settings() const;

    // The running worker, or null.
    KatzThread* worker() const { return worker_; }
    // Model and result of the last completed run (null from the start of a run).
    const KatzModelPtr& model() const { return model_; }
    const KatzResultPtr& result() const { return result_; }
    // Receives the overlay of a completed, current run; empty: nothing published.
    wing::OverlayCallback overlay_callback;
    // Chooses the CSV file (a test replaces it); empty text: cancelled.
    std::function<QString(QWidget*, const QString& caption, const QString& proposed, const QString& filter)>
        choose_save_path;
    // Shows a warning (a test replaces it).
    std::function<void(const QString& title, const QString& text)> warn;

    // The per-panel file: header and one line of twelve "%.18e" values per
    // surface panel.
    static std::string panel_csv(const katz::KatzPanelResult& result);
    // The eight result lines.
    static QString result_summary(const katz::KatzPanelResult& result);
    // The overlay of a run on the airframe it analysed (modelling frame);
    // the circulation is the signed −Γ.
    static wing::AnalysisOverlay make_overlay(const katz::KatzModel& model, const katz::KatzPanelResult& result,
                                              const aircraft::AircraftSpec& airframe);

    void run_analysis();
    void cancel_analysis();
    void export_results();

    // ---- widgets
    KatzModelPreview* preview = nullptr;
    QDoubleSpinBox* alpha = nullptr;
    QDoubleSpinBox* sideslip = nullptr;
    QDoubleSpinBox* speed = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QSpinBox* wake_stations = nullptr;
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
    KatzResultPlot* plot = nullptr;

private:
    void refresh_preview();
    void progress(int percent, const QString& message);
    void completed(KatzModelPtr model, KatzResultPtr result);
    void failed(const QString& message);
    void finished();
    void populate_patches(const katz::KatzModel& model, const katz::KatzPanelResult& result);
    const aircraft::AircraftSpec* target_airframe() const { return target_ ? target_->airframe_now() : nullptr; }

    PanelTargetPtr target_;
    KatzThread* worker_ = nullptr;
    KatzModelPtr model_;
    KatzResultPtr result_;
    // The airframe the current run copied and the signature of the target
    // then; a result is current while the target keeps that signature.
    std::optional<aircraft::AircraftSpec> run_airframe_;
    std::optional<aircraft::AirframeSignature> run_signature_;
};

}  // namespace halvane::panel_ui

Q_DECLARE_METATYPE(halvane::panel_ui::KatzModelPtr)
Q_DECLARE_METATYPE(halvane::panel_ui::KatzResultPtr)
