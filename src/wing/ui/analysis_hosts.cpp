#include "wing/ui/analysis_hosts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_coefficients_view.h"

namespace halvane::wing {

AnalysisHostFactories& analysis_host_factories() {
    static AnalysisHostFactories factories;
    return factories;
}

QWidget* method_page(MethodPanel& panel, WingAnalysisGeometryEditor* editor, bool detailed, QDoubleSpinBox* alpha) {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    QWidget* widget = panel.panel_widget();
    if (detailed) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        if (QGroupBox* conditions = take_conditions_group(widget)) {
            // A choice shows its whole text in either language; a wrapped
            // note asks for no width of its own, so the group is as wide as
            // its rows need and the wing table and its preview beside it
            // take the rest of the row.
            conditions->setMaximumWidth(390);
            if (WingCoefficientTable* table = attach_coefficient_table(conditions, editor, alpha))
                panel.coefficient_table = table;
            for (QComboBox* choice : conditions->findChildren<QComboBox*>()) keep_choices_whole(choice);
            for (QLabel* note : conditions->findChildren<QLabel*>()) {
                if (!note->wordWrap()) continue;
                QSizePolicy policy = note->sizePolicy();
                policy.setHorizontalPolicy(QSizePolicy::Ignored);
                note->setSizePolicy(policy);
            }
            keep_layout_room(conditions, QSize(280, 0));
            row->addWidget(conditions, 0);
        }
        row->addWidget(editor, 1);
        column->addLayout(row);
    } else {
        column->addWidget(editor);
    }
    column->addWidget(widget, 1);
    return page;
}

bool hand_over_pages(const std::vector<MethodPage>& pages, const QTabWidget& tabs, const TargetPtr& target,
                     const TargetProgress& progress) {
    const QString message = target_changed_marked(target.get());
    const int total = static_cast<int>(pages.size());
    for (int i = 0; i < total; ++i) {
        const auto& [editor, panel] = pages[static_cast<std::size_t>(i)];
        if (editor) editor->set_target(target);
        panel->set_target(target);
        if (auto* table = qobject_cast<WingCoefficientTable*>(panel->coefficient_table)) table->set_target(target);
        clear_analysis_results(*panel, message);
        if (progress && !progress(i + 1, total, tabs.tabText(i))) return false;
    }
    return true;
}

QString wing_changed_message() { return halvane::tr(QStringLiteral("主翼の形状が変わりました。もう一度計算してください。")); }

void follow_applied_geometry(const std::vector<MethodPage>& pages, QObject* context) {
    for (const auto& [source, unused] : pages) {
        if (!source) continue;
        QObject::connect(source, &WingAnalysisGeometryEditor::geometry_applied, context, [pages, source] {
            const TargetPtr target = source->target();
            if (!target) return;
            const QString message = wing_changed_message();
            for (const auto& [editor, panel] : pages) {
                if (!editor || editor->target() != target) continue;
                if (editor != source) editor->refresh();  // the source reloaded itself
                if (!panel) continue;
                panel->set_target(target);
                if (auto* table = qobject_cast<WingCoefficientTable*>(panel->coefficient_table)) table->set_target(target);
                clear_analysis_results(*panel, message);
            }
        });
    }
}

}  // namespace halvane::wing
