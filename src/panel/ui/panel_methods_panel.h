// The one widget that hosts embed for the 3-D panel methods: the SUSCAP tab
// and the source–doublet tab side by side. It hands the host's target and
// overlay callback to both tabs and reports the worker of whichever tab is
// calculating. The analysis hosts make it through their panel-methods
// factory.
#pragma once

#include <QWidget>

#include <array>

#include "panel/ui/katz_panel_view.h"
#include "panel/ui/panel_method_view.h"
#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_hosts.h"

class QTabWidget;
class QThread;

namespace halvane::panel_ui {

class PanelMethodsPanel : public QWidget, public wing::MethodGroup {
    Q_OBJECT

public:
    // Called after each retargeted tab with (tabs done, tab count, title of
    // the tab just done); false stops before the next tab.
    using TargetProgress = wing::TargetProgress;

    explicit PanelMethodsPanel(QWidget* parent = nullptr);

    // The tabs in tab order: SUSCAP, then source–doublet.
    std::array<PanelTabBase*, 2> panels() const { return {suscap, katz}; }
    // The worker of the first tab that is calculating, or null.
    QThread* worker() const;

    const wing::OverlayCallback& overlay_callback() const { return overlay_callback_; }
    // Stores the callback (empty: none) and gives both tabs their copy.
    void set_overlay_callback(const wing::OverlayCallback& callback) override;

    // Gives each tab in turn the target; false when `progress` stopped
    // before the last tab (the later tabs keep their previous target).
    bool set_target(const PanelTargetPtr& target, const TargetProgress& progress = {});

    // ---- as a method group of an analysis host
    QWidget* group_widget() override { return this; }
    bool set_target(wing::TargetPtr target, const TargetProgress& progress = {}) override {
        return set_target(panel_target(std::move(target)), progress);
    }
    QThread* running_worker() const override { return worker(); }
    std::vector<wing::MethodPanel*> publishing_panels() const override { return {suscap, katz}; }
    int tab_count() const override { return 2; }
    void use_window_captions() override;

    QTabWidget* tabs = nullptr;
    PanelMethodPanel* suscap = nullptr;
    KatzPanelPanel* katz = nullptr;

private:
    wing::OverlayCallback overlay_callback_;
};

}  // namespace halvane::panel_ui
