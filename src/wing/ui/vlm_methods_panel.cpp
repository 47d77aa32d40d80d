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
        auto* editor = new WingAnalysisGeometryEditor(nullptr, WingAnalysisGeometryEditor::Preview::Lattice);
        QWidget* content = method_page(*page, editor, detailed, page->alpha);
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
        tabs->addTab(scroll_page(content, detailed ? PageWidth::Kept : PageWidth::Shrinks), QString::fromUtf8(title));
    }
    geometry = geometries.at("QVLM");
    layout->addWidget(tabs);
    // The compact form shrinks with its dock; the detailed window keeps the
    // width of its pages.
    if (!detailed) setMinimumWidth(1);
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
    return hand_over_pages(pages(), *tabs, target, progress);
}

}  // namespace halvane::wing
