#include "panel/ui/panel_methods_panel.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace halvane::panel_ui {

PanelMethodsPanel::PanelMethodsPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget;
    suscap = new PanelMethodPanel;
    katz = new KatzPanelPanel;
    tabs->addTab(suscap, QStringLiteral("パネル法（SUSCAP）"));
    tabs->addTab(katz, QStringLiteral("パネル法（Katz）"));
    layout->addWidget(tabs);
    setMinimumWidth(1);
}

QThread* PanelMethodsPanel::worker() const {
    if (suscap->worker()) return suscap->worker();
    return katz->worker();
}

void PanelMethodsPanel::set_overlay_callback(wing::OverlayCallback callback) {
    overlay_callback_ = std::move(callback);
    suscap->overlay_callback = overlay_callback_;
    katz->overlay_callback = overlay_callback_;
}

bool PanelMethodsPanel::set_target(const PanelTargetPtr& target, const TargetProgress& progress) {
    const std::array<std::function<void()>, 2> retarget{[&] { suscap->set_target(target); },
                                                        [&] { katz->set_target(target); }};
    const int total = static_cast<int>(retarget.size());
    for (int i = 0; i < total; ++i) {
        retarget[static_cast<size_t>(i)]();
        if (progress && !progress(i + 1, total, tabs->tabText(i))) return false;
    }
    return true;
}

}  // namespace halvane::panel_ui
