// What the hosts of the analysis methods (the aerodynamic analysis page of the
// database docks, the detailed method windows of the menu bar) drive, and the
// factories through which method groups built in other folders join them.
//
// A MethodPanel is one method tab: it takes a target, runs on its own worker
// thread, and publishes its results through the overlay callback its host
// sets. A MethodGroup is what a host embeds: a container of method tabs (the
// lifting-line methods, the lattice methods, the panel methods) or a single
// method page (local circulation, nonplanar optimum, structural analysis,
// TR-797, Jones). Everything here runs on the GUI thread.
//
// Joining a host (a method group from another folder): build the group as a
// QWidget that implements MethodGroup, and set its factory in
// analysis_host_factories() from register_application_windows
// (app/ui/window_registrations.cpp), one line:
//   wing::analysis_host_factories().panel_methods =
//       [](QWidget* parent) -> wing::MethodGroup* { return new PanelMethodsPanel(parent); };
// Until a factory is set, the aerodynamic analysis page shows that group as a
// disabled tab and leaves it out of its progress counts and publishing
// panels, and the detailed window of that method is not offered.
#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "wing/analysis_overlay.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/analysis_window_helpers.h"

class QDoubleSpinBox;
class QObject;
class QTabWidget;
class QThread;
class QWidget;

namespace halvane::wing {

class WingAnalysisGeometryEditor;

// (done, total, name of the tab just served); false asks to stop.
using TargetProgress = std::function<bool(int done, int total, const QString& name)>;

class MethodPanel : public AnalysisPanel {
public:
    virtual QWidget* panel_widget() = 0;
    // Stores the target (null: none); shown results stay.
    virtual void set_target(TargetPtr target) = 0;
    // The thread of the running calculation; null when idle.
    virtual QThread* running_worker() const = 0;
    // Where finished results go as overlays (empty: nowhere).
    virtual void set_overlay_callback(OverlayCallback callback) { overlay_callback = std::move(callback); }

    // Set by the host: where overlays go, and the coefficient table (a
    // WingCoefficientTable) it attached to the conditions group; the panel
    // never uses the table.
    OverlayCallback overlay_callback;
    QWidget* coefficient_table = nullptr;
};

// One tab of a group: its multi-stage wing table (null when it has none) and
// its method panel.
using MethodPage = std::pair<WingAnalysisGeometryEditor*, MethodPanel*>;

class MethodGroup {
public:
    virtual ~MethodGroup() = default;
    virtual QWidget* group_widget() = 0;
    // Hands the target to every tab in order, clearing what the group
    // clears, and calls `progress` once per tab after serving it; false from
    // it stops the walk and the result is false.
    virtual bool set_target(TargetPtr target, const TargetProgress& progress = {}) = 0;
    // The running thread of one of its tabs; null when none runs.
    virtual QThread* running_worker() const = 0;
    // The (wing table, panel) pairs in tab order; empty for a group without
    // wing tables.
    virtual std::vector<MethodPage> pages() const { return {}; }
    // The panels that publish overlays, in tab order.
    virtual std::vector<MethodPanel*> publishing_panels() const = 0;
    // How many progress calls set_target makes.
    virtual int tab_count() const = 0;
    // Sets the overlay callback of every publishing panel.
    virtual void set_overlay_callback(const OverlayCallback& callback) {
        for (MethodPanel* panel : publishing_panels()) panel->set_overlay_callback(callback);
    }
    // Hosted in a method's own window: run buttons that name their method
    // there (the analysis page keeps the tabs' captions).
    virtual void use_window_captions() {}
};

// The scrolling page of one tab of a method container: the wing table above
// the panel, or, in the detailed form, a row [conditions group | wing table]
// above it, the panel's conditions taken out (280 … 390 px wide) with a
// coefficient table reading `alpha` attached under them (stored as the
// panel's coefficient_table).
QWidget* method_page(MethodPanel& panel, WingAnalysisGeometryEditor* editor, bool detailed, QDoubleSpinBox* alpha);

// Hands the target to the pages in order: wing table, panel, coefficient
// table, then the panel's results cleared with the target-changed message,
// then progress(i + 1, pages, caption of tab i); false from it stops there.
bool hand_over_pages(const std::vector<MethodPage>& pages, const QTabWidget& tabs, const TargetPtr& target,
                     const TargetProgress& progress);

// Keeps the pages that analyse one airframe in step with their wing tables:
// after a table of `pages` wrote its edits into the airframe
// (geometry_applied), every page on the same target reloads its table from
// the airframe, retakes the target and has the results of the former wing
// cleared. Connected for as long as `context` lives; the pages must live as
// long.
void follow_applied_geometry(const std::vector<MethodPage>& pages, QObject* context);
// Why a page's results went when its wing changed: "主翼の形状が変わりました。
// もう一度計算してください。" in the current language.
QString wing_changed_message();

// Makes a group as a child of `parent`; the parent owns it.
using MethodGroupFactory = std::function<MethodGroup*(QWidget* parent)>;

// The method groups that other folders bring.
struct AnalysisHostFactories {
    MethodGroupFactory local_circulation;  // page tab "局所循環法"
    MethodGroupFactory panel_methods;      // page tab "パネル法 (SUSCAP・Katz)", window "panel"
    MethodGroupFactory nonplanar;          // page tab "非平面翼最適設計"
    MethodGroupFactory structural;         // page tab "構造解析" (a page built with it)
    MethodGroupFactory tr797_detail;       // window "tr797_nonplanar"
    MethodGroupFactory jones_detail;       // window "jones_optimum_planform"
};
AnalysisHostFactories& analysis_host_factories();

}  // namespace halvane::wing
