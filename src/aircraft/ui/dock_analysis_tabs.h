// The analysis tabs that the aircraft dock and the flight-record dock carry:
// the aerodynamic analysis page ("空力解析"), the structural analysis tabs
// ("構造解析") and the coupled lattice and composite wing-box analysis
// ("空力FEM弾性解析"). Those pages are built elsewhere and register a
// factory here; until one is registered its tab shows that it is not
// available yet.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "aircraft/aircraft_spec.h"
#include "wing/analysis_overlay.h"

class QTabWidget;
class QWidget;

namespace halvane {

class Prompts;

class AircraftGLWidget;

// What an analysis tab analyses: an airframe (the panel methods build its
// surface parts themselves). The pages share a target, so it is held by
// shared pointer.
class AnalysisTarget {
public:
    virtual ~AnalysisTarget() = default;
    // Null when there is no airframe (any more).
    virtual const aircraft::AircraftSpec* airframe() const = 0;
};
using AnalysisTargetPtr = std::shared_ptr<AnalysisTarget>;

// A modelling view as the target of the analysis tabs. `stored`, when given,
// is the host's word that the view's airframe as it is on screen is in the
// store: a wing table of a tab that registers it tells it (mark_stored).
class ViewAnalysisTarget : public AnalysisTarget {
public:
    explicit ViewAnalysisTarget(AircraftGLWidget* view, std::function<void()> stored = {});
    const aircraft::AircraftSpec* airframe() const override;
    AircraftGLWidget* view() const;
    // The view's airframe was registered as it is; nothing once the view is gone.
    void mark_stored() const;

private:
    QPointer<AircraftGLWidget> view_;
    std::function<void()> stored_;
};

// (done, total, name of the part being re-targeted); answers whether to go on.
using TargetProgress = std::function<bool(int done, int total, const QString& name)>;

// One analysis page of a dock.
class DockAnalysisTab {
public:
    virtual ~DockAnalysisTab() = default;
    // The page widget (owned by its Qt parent, not by this object).
    virtual QWidget* widget() const = 0;
    // Hands the page the airframe to analyse (none: no target) and the
    // aircraft kind ("glider" or "hpa"); the page drops its shown results.
    virtual void set_target(const AnalysisTargetPtr& target, const QString& kind,
                            const TargetProgress& progress = {}) = 0;
    // set_target under the page's own progress dialog labelled `header`
    // (the aerodynamic page's; others just re-target).
    virtual void apply_target(const AnalysisTargetPtr& target, const QString& kind, QWidget* /*parent*/,
                              const QString& /*header*/) {
        set_target(target, kind);
    }
    // Where the page sends its results for drawing on the 3-D model (none:
    // nowhere).
    virtual void set_overlay_callback(const wing::OverlayCallback& /*callback*/) {}
    // True while the page lacks the dock's last hand-over: the tab was handed
    // a target before its page existed and none has reached the page since.
    // The dock hands such a tab its target when it next looks at it, whether
    // or not the airframe changed.
    virtual bool awaits_target() const { return false; }
    // Before the page is handed the airframe again because it changed:
    // true at once when nothing typed in the page would be dropped, else
    // only when the user agrees (through `prompts`) to drop it.
    virtual bool may_reload(Prompts& /*prompts*/) { return true; }
    // After the airframe it was handed changed in place (the wing edited in
    // the modelling view or its dimensions dialog): what the page shows
    // of the airframe and holds nothing typed follows it (a wing table
    // without unapplied edits reloads); what holds an edit stays as it is;
    // results worked out for the airframe as it was go, saying why
    // (same_analysed_airframe, AIRFRAME_CHANGED_NOTE).
    virtual void follow_airframe() {}
};

// Whether results worked out for the airframe `analysed` still are results
// of `now`, which it became in place: only when no value but its name
// changed (the modelling view drops its overlay by the same rule).
bool same_analysed_airframe(const aircraft::AircraftSpec& now, aircraft::AircraftSpec analysed);
// Why a dock page took down its results after the airframe changed in
// place: "機体の諸元が変わりました。もう一度計算してください。" (Japanese; the
// language manager shows it in the language on screen).
inline constexpr const char* AIRFRAME_CHANGED_NOTE = "機体の諸元が変わりました。もう一度計算してください。";

using DockAnalysisTabFactory = std::function<std::unique_ptr<DockAnalysisTab>(QWidget* parent)>;

// The factories that the analysis pages register.
struct DockAnalysisFactories {
    DockAnalysisTabFactory aerodynamic;  // AircraftAnalysisPanel without its own structural group
    DockAnalysisTabFactory structural;   // StructuralAnalysisTabs
    DockAnalysisTabFactory aero_fem;     // CFRPAeroelasticPanel
};
DockAnalysisFactories& dock_analysis_factories();

// The registered page, or a page that says "まだ利用できません".
std::unique_ptr<DockAnalysisTab> make_dock_analysis_tab(const DockAnalysisTabFactory& factory, QWidget* parent);

// The three analysis pages of a dock and their tab positions.
struct DockAnalysisPages {
    std::unique_ptr<DockAnalysisTab> aerodynamic, structural, aero_fem;
    int aerodynamic_index = -1, structural_index = -1, aero_fem_index = -1;

    // The page at a tab position; null for any other tab.
    DockAnalysisTab* at(int index) const;
};
// Adds the three pages to `tabs` as "空力解析", "構造解析" and "空力FEM弾性解析".
// Each tab's widget is a holder (a child of `parent`); its page is built
// inside it the first time the tab comes to the front, before the dock's
// own handler of that tab change runs. The last overlay callback handed to a
// page before then is given to it when it is built; a target handed before
// then is not kept: the built page awaits_target() until the dock hands it
// one, and the first that reaches it goes through apply_target (under the
// aerodynamic page's progress dialog) unless its caller reports progress.
DockAnalysisPages add_dock_analysis_pages(QTabWidget* tabs, QWidget* parent);

}  // namespace halvane
