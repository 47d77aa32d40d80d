#include "wing/ui/vlm_methods_panel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_coefficients_view.h"

namespace halvane::wing {

VLMMethodsPanel::VLMMethodsPanel(QWidget* parent, bool detailed_) : QWidget(parent), detailed(detailed_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget();
    qvlm = make_span_loading_tab("qvlm");
    katz = make_span_loading_tab("katz");
    ginbon = make_span_loading_tab("ginbon");

    const std::pair<SpanLoadingTab*, const char*> pages[] = {{ginbon, "VLM銀本"}, {katz, "VLM(Katz)"}, {qvlm, "QVLM"}};
    for (const auto& [page, title] : pages) {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(4, 4, 4, 4);
        auto* editor = new WingAnalysisGeometryEditor(nullptr, WingAnalysisGeometryEditor::Preview::Lattice);
        if (detailed) {
            auto* top = new QHBoxLayout();
            top->setSpacing(8);
            if (QGroupBox* conditions = take_conditions_group(page)) {
                conditions->setMinimumWidth(280);
                conditions->setMaximumWidth(390);
                top->addWidget(conditions, 0);
                attach_coefficient_table(conditions, editor, *page);
            }
            top->addWidget(editor, 1);
            column->addLayout(top);
        } else {
            column->addWidget(editor);
        }
        column->addWidget(page, 1);
        method_pages.emplace_back(editor, page);
        geometries.insert_or_assign(title, editor);

        QSpinBox* chordwise = page->method().chordwise_count();
        QSpinBox* spanwise = page->method().spanwise_count();
        if (chordwise && spanwise) {
            auto follow = [editor, chordwise, spanwise] { editor->set_lattice_counts(chordwise->value(), spanwise->value()); };
            follow();
            connect(chordwise, qOverload<int>(&QSpinBox::valueChanged), editor, follow);
            connect(spanwise, qOverload<int>(&QSpinBox::valueChanged), editor, follow);
        }
        tabs->addTab(scroll_page(content), QString::fromUtf8(title));
    }
    geometry = geometries.at("QVLM");
    layout->addWidget(tabs);
    setMinimumWidth(1);
    run_button = qvlm->run_button;
}

SpanLoadingWorker* VLMMethodsPanel::worker() const {
    for (SpanLoadingTab* tab : {ginbon, qvlm, katz})
        if (SpanLoadingWorker* w = tab->worker()) return w;
    return nullptr;
}

QThread* VLMMethodsPanel::running_worker() const { return worker(); }

std::vector<MethodPage> VLMMethodsPanel::pages() const {
    std::vector<MethodPage> out;
    for (const auto& [editor, tab] : method_pages) out.emplace_back(editor, tab);
    return out;
}

std::vector<MethodPanel*> VLMMethodsPanel::publishing_panels() const {
    std::vector<MethodPanel*> out;
    for (const auto& page : method_pages) out.push_back(page.second);
    return out;
}

bool VLMMethodsPanel::set_target(TargetPtr target, const Progress& progress) {
    const QString message = target_changed_message(target.get());
    const int total = static_cast<int>(method_pages.size());
    for (int i = 0; i < total; ++i) {
        auto& [editor, page] = method_pages[static_cast<std::size_t>(i)];
        editor->set_target(target);
        page->set_target(target);
        if (auto* table = qobject_cast<WingCoefficientTable*>(page->coefficient_table)) table->set_target(target);
        clear_analysis_results(*page, message);
        if (progress && !progress(i + 1, total, tabs->tabText(i))) return false;
    }
    return true;
}

}  // namespace halvane::wing
