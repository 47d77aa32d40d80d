// The lattice-methods container: the three vortex-lattice tabs "VLM銀本",
// "VLM(Katz)" and "QVLM" side by side, each a vertically scrolling page with
// a multi-stage wing table whose lattice preview follows the tab's chordwise
// and spanwise counts.
//
// Compact form (the aerodynamic analysis page): the wing table above the
// method tab, which keeps its conditions group. Detailed form (the detailed
// vortex-lattice window): a top row [conditions | wing table], the
// conditions group taken out of the method tab (280 … 390 px wide) with the
// wing coefficient table attached under its rows, then the rest of the tab.
//
// Hosts use set_target (each tab's wing table, method tab and coefficient
// table get the target; old results are cleared with the target-changed
// message), worker (a run in progress), qvlm, run_button (the QVLM tab's own
// button) and method_pages (one (wing table, tab) pair per tab, in tab order).
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ordered_map.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/analysis_target.h"

class QPushButton;
class QTabWidget;

namespace halvane::wing {

class WingAnalysisGeometryEditor;

class SpanLoadingTab;
class SpanLoadingWorker;

class VLMMethodsPanel : public QWidget, public MethodGroup {
    Q_OBJECT

public:
    explicit VLMMethodsPanel(QWidget* parent = nullptr, bool detailed = false);

    // The running thread of the first of ginbon, qvlm and katz that has one.
    SpanLoadingWorker* worker() const;

    // progress(done, total, tab title) after each tab; false stops the walk.
    using Progress = TargetProgress;
    // Hands the target to every tab in method_pages order; false when the
    // progress function stopped the walk.
    bool set_target(TargetPtr target, const Progress& progress = {}) override;

    QWidget* group_widget() override { return this; }
    QThread* running_worker() const override;
    std::vector<MethodPage> pages() const override;
    std::vector<MethodPanel*> publishing_panels() const override;
    int tab_count() const override { return static_cast<int>(method_pages.size()); }

    const bool detailed;
    QTabWidget* tabs = nullptr;
    SpanLoadingTab* qvlm = nullptr;
    SpanLoadingTab* katz = nullptr;
    SpanLoadingTab* ginbon = nullptr;
    std::vector<std::pair<WingAnalysisGeometryEditor*, SpanLoadingTab*>> method_pages;
    OrderedMap<std::string, WingAnalysisGeometryEditor*> geometries;
    WingAnalysisGeometryEditor* geometry = nullptr;  // the "QVLM" tab's
    QPushButton* run_button = nullptr;               // the "QVLM" tab's run button
};

}  // namespace halvane::wing
