// The one widget that hosts embed for the 3-D panel methods: the SUSCAP tab
// and the source–doublet tab side by side. It hands the host's target and
// overlay callback to both tabs and reports the worker of whichever tab is
// calculating.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "panel/ui/katz_panel_view.h"
#include "panel/ui/panel_method_view.h"
#include "wing/analysis_overlay.h"

class QTabWidget;
class QThread;

namespace halvane::panel_ui {

class PanelMethodsPanel : public QWidget {
    Q_OBJECT

public:
    // Called after each retargeted tab with (tabs done, tab count, title of
    // the tab just done); false stops before the next tab.
    using TargetProgress = std::function<bool(int done, int total, const QString& title)>;

    explicit PanelMethodsPanel(QWidget* parent = nullptr);

    // The tabs in tab order: SUSCAP, then source–doublet.
    std::array<QWidget*, 2> panels() const { return {suscap, katz}; }
    // The worker of the first tab that is calculating, or null.
    QThread* worker() const;

    const wing::OverlayCallback& overlay_callback() const { return overlay_callback_; }
    // Stores the callback (empty: none) and gives both tabs their copy.
    void set_overlay_callback(wing::OverlayCallback callback);

    // Gives each tab in turn the target; false when `progress` stopped
    // before the last tab (the later tabs keep their previous target).
    bool set_target(const PanelTargetPtr& target, const TargetProgress& progress = {});
    bool set_target(AircraftGLWidget* view, const TargetProgress& progress = {}) {
        return set_target(view_target(view), progress);
    }

    QTabWidget* tabs = nullptr;
    PanelMethodPanel* suscap = nullptr;
    KatzPanelPanel* katz = nullptr;

private:
    wing::OverlayCallback overlay_callback_;
};

}  // namespace halvane::panel_ui
