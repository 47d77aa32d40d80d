#include "wing/ui/aircraft_analysis_panel.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "common/number_text.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"
#include "common/ui/progress_job.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/span_loading_tab.h"
#include "wing/ui/vlm_methods_panel.h"

namespace halvane::wing {

namespace {

// The tab of a group that this build does not have yet.
QWidget* unavailable_page() {
    auto* label = new QLabel(QStringLiteral("まだ利用できません"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

AircraftAnalysisPanel::AircraftAnalysisPanel(QWidget* parent, bool include_structural) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    lifting_line = new LiftingLineMethodsPanel();
    vlm_methods = new VLMMethodsPanel();
    qvlm = vlm_methods->qvlm;
    const AnalysisHostFactories& factories = analysis_host_factories();
    auto make = [this](const MethodGroupFactory& factory) { return factory ? factory(this) : nullptr; };
    panel_method = make(factories.panel_methods);
    local_circulation = make(factories.local_circulation);
    nonplanar = make(factories.nonplanar);
    structural = include_structural ? make(factories.structural) : nullptr;

    auto add = [this](QWidget* group, const char* caption) {
        const bool present = group != nullptr;
        QScrollArea* area = scroll_page(present ? group : unavailable_page());
        const int index = tabs->addTab(area, QString::fromUtf8(caption));
        tabs->setTabEnabled(index, present);
        return present ? area : nullptr;
    };
    auto widget_of = [](MethodGroup* group) { return group ? group->group_widget() : nullptr; };
    lifting_line_scroll = add(lifting_line, "揚力線理論");
    qvlm_scroll = add(vlm_methods, "渦格子法 (VLM)");
    panel_method_scroll = add(widget_of(panel_method), "パネル法 (SUSCAP・Katz)");
    local_circulation_scroll = add(widget_of(local_circulation), "局所循環法");
    nonplanar_scroll = add(widget_of(nonplanar), "非平面翼最適設計");
    if (include_structural) structural_scroll = add(widget_of(structural), "構造解析");
    layout->addWidget(tabs);

    // The groups analyse one airframe: a wing table applied on any page
    // brings every page up to date.
    std::vector<MethodPage> all_pages;
    for (const auto& [group, name] : groups())
        if (group)
            for (const MethodPage& p : group->pages()) all_pages.push_back(p);
    follow_applied_geometry(all_pages, this);

    narrow_all(this);
}

std::vector<std::pair<MethodGroup*, QString>> AircraftAnalysisPanel::groups() const {
    return {{lifting_line, {}},
            {vlm_methods, {}},
            {panel_method, {}},
            {local_circulation, QStringLiteral("局所循環法")},
            {nonplanar, QStringLiteral("非平面翼最適設計")},
            {structural, QStringLiteral("構造解析")}};
}

int AircraftAnalysisPanel::method_count() const {
    int total = 0;
    for (const auto& [group, name] : groups())
        if (group) total += name.isEmpty() ? group->tab_count() : 1;
    return total;
}

void AircraftAnalysisPanel::set_target(TargetPtr target, const QString& kind, const TargetProgress& progress) {
    if (kind != QStringLiteral("glider") && kind != QStringLiteral("hpa")) target = nullptr;
    const QString message = target_changed_marked(target.get());
    const int total = method_count();
    int count = 0;
    for (const auto& [group, name] : groups()) {
        if (!group) continue;
        if (name.isEmpty()) {
            const int base = count;
            group->set_target(target, [&progress, base, total](int done, int, const QString& method) {
                if (progress) progress(base + done, total, method);
                return true;
            });
            count += group->tab_count();
        } else {
            ++count;
            if (progress) progress(count, total, name);
            group->set_target(target);
        }
    }
    for (MethodGroup* group : {panel_method, local_circulation, nonplanar}) {
        if (!group) continue;
        for (MethodPanel* panel : group->publishing_panels()) clear_analysis_results(*panel, message);
    }
}

int AircraftAnalysisPanel::progress_percent(int done, int total) {
    return static_cast<int>(round_half_even(100.0 * done / std::max(total, 1)));
}

QString AircraftAnalysisPanel::progress_label(const QString& head, int done, int total, const QString& name) {
    return head + '\n' + name + QChar(0x3000) + QStringLiteral("(%1/%2)").arg(done).arg(total);
}

void AircraftAnalysisPanel::apply_target(TargetPtr target, const QString& kind, QWidget* parent,
                                         const QString& header) {
    if (applying_) {
        // Asked from the events let through during a hand-over: done after it.
        pending_ = std::make_pair(std::move(target), kind);
        return;
    }
    // The label is composed here: a stored name in the header stays as typed.
    const QString head =
        LanguageManager::compose(header.isEmpty() ? QStringLiteral("空力解析タブの機体を入れ替えています…") : header);
    QPointer<AircraftAnalysisPanel> self(this);
    QProgressDialog dialog(head, QString(), 0, 100, parent ? parent : window());
    if (auto* label = dialog.findChild<QLabel*>()) LanguageManager::keep_user_text(label);
    dialog.setWindowTitle(QStringLiteral("空力解析タブの準備"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setCancelButton(nullptr);
    // The hand-over cannot stop part-way: Escape and the close button leave
    // the dialog up over the page it rebuilds.
    escape_cancels(dialog);
    dialog.setMinimumDuration(400);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    auto report = [&](int done, int total, const QString& name) {
        dialog.setValue(progress_percent(done, total));
        dialog.setLabelText(progress_label(head, done, total, LanguageManager::compose(name)));
        QApplication::processEvents();
        return true;
    };
    applying_ = true;
    struct Done {
        QPointer<AircraftAnalysisPanel>& self;
        QProgressDialog& dialog;
        ~Done() {
            dialog.close();
            if (self) self->applying_ = false;
        }
    } done{self, dialog};
    set_target(std::move(target), kind, report);
    if (self && pending_) {
        auto [next, next_kind] = std::move(*pending_);
        pending_.reset();
        applying_ = false;
        set_target(std::move(next), next_kind);
    }
}

std::vector<MethodPanel*> AircraftAnalysisPanel::analysis_panels() const {
    std::vector<MethodPanel*> out;
    for (MethodGroup* group : {local_circulation, nonplanar, panel_method}) {
        if (!group) continue;
        for (MethodPanel* panel : group->publishing_panels()) out.push_back(panel);
    }
    for (const MethodPage& page : lifting_line->method_pages) out.push_back(page.second);
    for (MethodPanel* panel : vlm_methods->publishing_panels()) out.push_back(panel);
    return out;
}

void AircraftAnalysisPanel::set_overlay_callback(const OverlayCallback& callback) {
    for (MethodGroup* group : {local_circulation, nonplanar, panel_method})
        if (group) group->set_overlay_callback(callback);
    for (MethodPanel* panel : analysis_panels()) panel->set_overlay_callback(callback);
}

}  // namespace halvane::wing
