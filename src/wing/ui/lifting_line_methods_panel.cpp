#include "wing/ui/lifting_line_methods_panel.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "wing/ui/lifting_line_view.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::wing {

LiftingLineMethodsPanel::LiftingLineMethodsPanel(QWidget* parent, bool detailed_)
    : QWidget(parent), detailed(detailed_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget();
    wickenheiser = new LiftingLinePanel();
    lotz = make_span_loading_tab("lotz");
    tani = make_span_loading_tab("tani");
    schrenk = make_span_loading_tab("schrenk");
    prandtl = make_span_loading_tab("prandtl");
    multhopp = make_span_loading_tab("multhopp");
    weissinger = make_span_loading_tab("weissinger");
    weissinger_l = make_span_loading_tab("weissinger_l");
    sivells = make_span_loading_tab("sivells");
    mutterperl = make_span_loading_tab("mutterperl");
    falkner = make_span_loading_tab("falkner");
    lippisch = make_span_loading_tab("lippisch");

    const std::pair<MethodPanel*, const char*> order[] = {
        {schrenk, "Schrenk"},   {tani, "Tani"},          {lippisch, "Lippisch"},        {lotz, "Lotz"},
        {prandtl, "Zudezuz"},   {mutterperl, "Mutterperl"}, {falkner, "Falkner"},       {multhopp, "Multhopp"},
        {weissinger, "線形Weissinger"}, {weissinger_l, "Weiss-L-法"}, {sivells, "Sivells"}, {wickenheiser, "Wickenheiser"},
    };
    for (const auto& [panel, caption] : order) {
        auto* editor = new WingAnalysisGeometryEditor(nullptr, WingAnalysisGeometryEditor::Preview::Strip);
        QDoubleSpinBox* alpha = panel == wickenheiser ? wickenheiser->alpha : static_cast<SpanLoadingTab*>(panel)->alpha;
        QWidget* page = method_page(*panel, editor, detailed, alpha);
        method_pages.emplace_back(editor, panel);
        tabs->addTab(scroll_page(page, detailed ? PageWidth::Kept : PageWidth::Shrinks), QString::fromUtf8(caption));
    }
    layout->addWidget(tabs);
}

QThread* LiftingLineMethodsPanel::worker() const {
    const MethodPanel* order[] = {wickenheiser, lotz, tani, schrenk, prandtl, multhopp,
                                  weissinger, weissinger_l, sivells, mutterperl, falkner, lippisch};
    for (const MethodPanel* panel : order)
        if (QThread* w = panel->running_worker()) return w;
    return nullptr;
}

std::vector<MethodPanel*> LiftingLineMethodsPanel::publishing_panels() const {
    std::vector<MethodPanel*> out;
    for (const auto& page : method_pages) out.push_back(page.second);
    return out;
}

bool LiftingLineMethodsPanel::set_target(TargetPtr target, const TargetProgress& progress) {
    return hand_over_pages(method_pages, *tabs, target, progress);
}

}  // namespace halvane::wing
