#include "wing/ui/lifting_line_methods_panel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "wing/ui/lifting_line_view.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_coefficients_view.h"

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
        QWidget* widget = panel->panel_widget();
        auto* page = new QWidget();
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(4, 4, 4, 4);
        auto* editor = new WingAnalysisGeometryEditor(nullptr, WingAnalysisGeometryEditor::Preview::Strip);
        if (detailed) {
            auto* row = new QHBoxLayout();
            row->setSpacing(8);
            if (QGroupBox* conditions = take_conditions_group(widget)) {
                conditions->setMinimumWidth(280);
                conditions->setMaximumWidth(390);
                row->addWidget(conditions, 0);
                if (auto* tab = dynamic_cast<SpanLoadingTab*>(panel)) {
                    attach_coefficient_table(conditions, editor, *tab);
                } else if (panel == wickenheiser) {
                    wickenheiser->coefficient_table =
                        attach_coefficient_table(conditions, editor, wickenheiser->alpha);
                }
            }
            row->addWidget(editor, 1);
            column->addLayout(row);
        } else {
            column->addWidget(editor);
        }
        column->addWidget(widget, 1);
        method_pages.emplace_back(editor, panel);
        tabs->addTab(scroll_page(page), QString::fromUtf8(caption));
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
    const QString message = target_changed_message(target.get());
    const int total = static_cast<int>(method_pages.size());
    for (int i = 0; i < total; ++i) {
        auto& [editor, panel] = method_pages[static_cast<std::size_t>(i)];
        editor->set_target(target);
        panel->set_target(target);
        QWidget* table = nullptr;
        if (auto* tab = dynamic_cast<SpanLoadingTab*>(panel)) table = tab->coefficient_table;
        if (panel == wickenheiser) table = wickenheiser->coefficient_table;
        if (auto* coefficients = qobject_cast<WingCoefficientTable*>(table)) coefficients->set_target(target);
        clear_analysis_results(*panel, message);
        if (progress && !progress(i + 1, total, tabs->tabText(i))) return false;
    }
    return true;
}

}  // namespace halvane::wing
