#include "panel/ui/panel_methods_panel.h"

#include <QPushButton>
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
    for (PanelTabBase* tab : panels()) {
        if (QThread* thread = tab->running_worker()) return thread;
    }
    return nullptr;
}

void PanelMethodsPanel::use_window_captions() {
    suscap->run_button->setText(QStringLiteral("SUSCAPパネル法解析を実行"));
    katz->run_button->setText(QStringLiteral("Katzパネル法解析を実行"));
}

void PanelMethodsPanel::set_overlay_callback(const wing::OverlayCallback& callback) {
    overlay_callback_ = callback;
    for (PanelTabBase* tab : panels()) tab->overlay_callback = callback;
}

bool PanelMethodsPanel::set_target(const PanelTargetPtr& target, const TargetProgress& progress) {
    const auto tabs_in_order = panels();
    const int total = static_cast<int>(tabs_in_order.size());
    for (int i = 0; i < total; ++i) {
        tabs_in_order[static_cast<size_t>(i)]->set_target(target);
        if (progress && !progress(i + 1, total, tabs->tabText(i))) return false;
    }
    return true;
}

}  // namespace halvane::panel_ui
