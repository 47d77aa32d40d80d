// The SUSCAP panel-method tab: flight condition and part switches, the
// isometric preview of exactly the model a run solves, the run on a worker
// thread with progress and a cooperative stop, and the results (text, table
// per part, Cp plot, Cp-coloured preview, overlay on the 3-D model, CSV).
// A run whose wake relaxation did not converge shows its state in place of
// every figure of its last pass (text, part table, Cp plot and preview
// colours, overlay) and exports no CSV.
//
// The target, the run on its worker, stale results and the export are the
// shared frame of the panel-method tabs (panel_tab_base.h).
#pragma once

#include <QThread>

#include <memory>

#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"
#include "panel/panel_method.h"
#include "panel/ui/cp_distribution_plot.h"
#include "panel/ui/panel_model_preview.h"
#include "panel/ui/panel_tab_base.h"
#include "wing/analysis_overlay.h"

class QComboBox;

namespace halvane::panel_ui {

// The worker of one run: analyze() on its own copies.
class PanelMethodThread : public PanelRunThread {
    Q_OBJECT

public:
    static constexpr const char* STOPPED = "パネル法解析を停止しました";

    PanelMethodThread(PartMeshMap parts, aircraft::AircraftSpec airframe, panel_method::PanelAnalysisSettings settings,
                      QObject* parent = nullptr);

signals:
    void completed(halvane::panel_ui::OutputPtr output);

protected:
    void run() override;

private:
    const panel_method::PanelAnalysisSettings settings_;
};

class PanelMethodPanel : public PanelTabBase {
    Q_OBJECT

public:
    explicit PanelMethodPanel(QWidget* parent = nullptr);

    // The settings a run would take now.
    panel_method::PanelAnalysisSettings settings() const;

    // The running worker, or null.
    PanelMethodThread* worker() const { return static_cast<PanelMethodThread*>(running_worker()); }
    const OutputPtr& last_output() const { return last_output_; }

    // The panel file of an output: header and one "%.18e" line per body panel.
    static std::string panel_csv(const panel_method::PanelAnalysisResult& output);
    // The nine result lines; after a wake relaxation that did not converge
    // (unsettled_wake_state), six: its state in place of every coefficient
    // and the Cp bounds, the boundary residual and the system's solve kept.
    static QString result_summary(const panel_method::PanelAnalysisResult& output);
    // The overlay of an output (modelling frame); when the relaxation did
    // not converge, its state as the summary, the panel counts, and no
    // figure, Cp or wake line.
    static wing::AnalysisOverlay make_overlay(const panel_method::PanelAnalysisResult& output);

    void export_results() override;

    // ---- widgets of this tab
    PanelModelPreview* preview = nullptr;
    QDoubleSpinBox* mach = nullptr;
    QSpinBox* wake_iterations = nullptr;
    QComboBox* velocity_method = nullptr;
    CpDistributionPlot* plot = nullptr;

private:
    PreviewJob preview_job() const override;
    PanelModelPreview* preview_widget() const override { return preview; }
    QThread* make_worker(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) override;
    void drop_result() override;
    void completed(OutputPtr output);
    void populate_patches(const panel_method::PanelAnalysisResult& output);
    void show_result_on_preview(const OutputPtr& output);
    void publish_overlay(const panel_method::PanelAnalysisResult& output);

    OutputPtr last_output_;
};

}  // namespace halvane::panel_ui

Q_DECLARE_METATYPE(halvane::panel_ui::OutputPtr)
