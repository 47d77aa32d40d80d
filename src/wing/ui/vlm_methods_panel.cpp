#include "wing/ui/vlm_methods_panel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_coefficients_view.h"

namespace halvane::wing {

namespace {

// The spanwise rows the detailed window shows of a result without scrolling
// its table.
constexpr int DETAILED_RESULT_ROWS = 8;

// The detailed window's page scrolls, so its results table is not held to
// the few rows of the compact form.
void show_result_rows(QTableWidget* table) {
    if (!table) return;
    table->setMaximumHeight(QWIDGETSIZE_MAX);
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            DETAILED_RESULT_ROWS * table->verticalHeader()->defaultSectionSize() +
                            2 * table->frameWidth());
}

}  // namespace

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
        if (detailed) show_result_rows(page->table);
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
