// The aerodynamic analysis page that the aircraft dock and the flight-record
// dock embed: every wing-analysis method group in one tab set
//   "揚力線理論"               the lifting-line methods (plain form)
//   "渦格子法 (VLM)"           the lattice methods (plain form)
//   "パネル法 (SUSCAP・Katz)"   the panel methods           (factory panel_methods)
//   "局所循環法"               local circulation            (factory local_circulation)
//   "非平面翼最適設計"          TR-797 nonplanar optimum     (factory nonplanar)
//   "構造解析"                 structural analysis, only when built with it (factory structural)
// each in a scrolling area; the page may be as narrow as its dock, its
// fields whole (narrow_all). A group whose factory is not set in
// analysis_host_factories() (analysis_hosts.h) is a disabled tab saying so;
// it takes no target, makes no progress call and publishes nothing.
//
// set_target hands every group the target (none unless the kind is "glider"
// or "hpa"), reporting once per method tab with one page-wide count and
// never stopping early; apply_target does the same under a window-modal
// progress dialog that appears only when the hand-over lasts over 0.4 s. A
// hand-over asked for while one runs (from the events that the dialog lets
// through) is done after it, with the latest target.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "wing/ui/analysis_hosts.h"

class QScrollArea;
class QTabWidget;

namespace halvane::wing {

class LiftingLineMethodsPanel;
class SpanLoadingTab;
class VLMMethodsPanel;

class AircraftAnalysisPanel : public QWidget {
    Q_OBJECT

public:
    explicit AircraftAnalysisPanel(QWidget* parent = nullptr, bool include_structural = false);

    // Page-wide progress: (done, total, method name); the answer is ignored.
    void set_target(TargetPtr target, const QString& kind, const TargetProgress& progress = {});
    // set_target behind the progress dialog "空力解析タブの準備" labelled with
    // `header` (or "空力解析タブの機体を入れ替えています…") in the current
    // language, its parts marked with LanguageManager::user_part as typed,
    // parented to `parent` or the page's window.
    void apply_target(TargetPtr target, const QString& kind, QWidget* parent = nullptr, const QString& header = {});

    // Every panel that publishes results on the 3-D model: local circulation,
    // nonplanar, the panel methods, the lifting-line panels, the lattice
    // panels (never the structural group). A fresh list each call.
    std::vector<MethodPanel*> analysis_panels() const;
    void set_overlay_callback(const OverlayCallback& callback);
    // How many progress calls set_target makes.
    int method_count() const;

    // The value and label of the progress dialog for one report.
    static int progress_percent(int done, int total);
    static QString progress_label(const QString& head, int done, int total, const QString& name);

    QTabWidget* tabs = nullptr;
    LiftingLineMethodsPanel* lifting_line = nullptr;
    VLMMethodsPanel* vlm_methods = nullptr;
    SpanLoadingTab* qvlm = nullptr;
    // Null while their factories are not set (or, for structural, when the
    // page is built without it).
    MethodGroup* panel_method = nullptr;
    MethodGroup* local_circulation = nullptr;
    MethodGroup* nonplanar = nullptr;
    MethodGroup* structural = nullptr;
    QScrollArea* lifting_line_scroll = nullptr;
    QScrollArea* qvlm_scroll = nullptr;
    QScrollArea* panel_method_scroll = nullptr;
    QScrollArea* local_circulation_scroll = nullptr;
    QScrollArea* nonplanar_scroll = nullptr;
    QScrollArea* structural_scroll = nullptr;

private:
    // The groups in hand-over order with the name a single-page group reports.
    std::vector<std::pair<MethodGroup*, QString>> groups() const;

    bool applying_ = false;
    std::optional<std::pair<TargetPtr, QString>> pending_;
};

}  // namespace halvane::wing
