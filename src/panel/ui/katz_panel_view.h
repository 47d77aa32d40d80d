// The source–doublet panel-method tab: flight condition and part switches,
// the isometric preview of exactly the model a run solves, the run on a
// worker thread with progress and a cooperative stop, and the results (text,
// table per part, Cp and circulation chart, Cp-coloured preview, overlay on
// the 3-D model, per-panel CSV).
//
// The target, the run on its worker, stale results and the export are the
// shared frame of the panel-method tabs (panel_tab_base.h).
#pragma once

#include <QThread>

#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"
#include "panel/katz_panel.h"
#include "panel/ui/katz_model_preview.h"
#include "panel/ui/katz_result_plot.h"
#include "panel/ui/panel_tab_base.h"
#include "wing/analysis_overlay.h"

namespace halvane::panel_ui {

// The worker of one run: katz::analyze() on its own copies.
class KatzThread : public PanelRunThread {
    Q_OBJECT

public:
    KatzThread(PartMeshMap parts, aircraft::AircraftSpec airframe, katz::KatzSettings settings,
               QObject* parent = nullptr);

signals:
    void completed(halvane::panel_ui::KatzModelPtr model, halvane::panel_ui::KatzResultPtr result);

protected:
    void run() override;

private:
    const katz::KatzSettings settings_;
};

class KatzPanelPanel : public PanelTabBase {
    Q_OBJECT

public:
    explicit KatzPanelPanel(QWidget* parent = nullptr);

    // The settings a run would take now.
    katz::KatzSettings settings() const;

    // The running worker, or null.
    KatzThread* worker() const { return static_cast<KatzThread*>(running_worker()); }
    // Model and result of the last completed run (null from the start of a run).
    const KatzModelPtr& model() const { return model_; }
    const KatzResultPtr& result() const { return result_; }

    // The per-panel file: header and one line of twelve "%.18e" values per
    // surface panel.
    static std::string panel_csv(const katz::KatzPanelResult& result);
    // The eight result lines.
    static QString result_summary(const katz::KatzPanelResult& result);
    // The overlay of a run on the airframe it analysed (modelling frame);
    // the circulation is the signed −Γ.
    static wing::AnalysisOverlay make_overlay(const katz::KatzModel& model, const katz::KatzPanelResult& result,
                                              const aircraft::AircraftSpec& airframe);

    void export_results() override;

    // ---- widgets of this tab
    KatzModelPreview* preview = nullptr;
    KatzResultPlot* plot = nullptr;

private:
    PreviewJob preview_job() const override;
    PanelModelPreview* preview_widget() const override { return preview; }
    QThread* make_worker(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) override;
    void drop_result() override;
    void completed(KatzModelPtr model, KatzResultPtr result);
    void populate_patches(const katz::KatzModel& model, const katz::KatzPanelResult& result);

    KatzModelPtr model_;
    KatzResultPtr result_;
};

}  // namespace halvane::panel_ui

Q_DECLARE_METATYPE(halvane::panel_ui::KatzModelPtr)
Q_DECLARE_METATYPE(halvane::panel_ui::KatzResultPtr)
