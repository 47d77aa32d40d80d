// The lifting-line methods container: the twelve span-loading methods in one
// tab set ("Schrenk", "Tani", "Lippisch", "Lotz", "Zudezuz", "Mutterperl",
// "Falkner", "Multhopp", "線形Weissinger", "Weiss-L-法", "Sivells",
// "Wickenheiser"), each tab a vertically scrolling page with its own
// multi-stage wing table (strip preview) and the method panel.
//
// Plain form (the aerodynamic analysis page): the wing table above the
// panel, which keeps its conditions group. Detailed form (the detailed
// lifting-line window): a top row [conditions | wing table], the conditions
// group taken out of the panel (280 … 390 px wide) with the wing coefficient
// table attached under its rows.
//
// set_target hands each page, in tab order, the target for its wing table,
// its panel and its coefficient table, clears the panel's shown results with
// the target-changed message, then reports (page, 12, caption).
#pragma once

#include <QWidget>

#include <vector>

#include "wing/ui/analysis_hosts.h"

class QTabWidget;

namespace halvane::wing {

class LiftingLinePanel;
class SpanLoadingTab;

class LiftingLineMethodsPanel : public QWidget, public MethodGroup {
    Q_OBJECT

public:
    explicit LiftingLineMethodsPanel(QWidget* parent = nullptr, bool detailed = false);

    // The worker of the first panel, in member order (wickenheiser, lotz,
    // tani, schrenk, prandtl, multhopp, weissinger, weissinger_l, sivells,
    // mutterperl, falkner, lippisch), that has one; null when none runs.
    QThread* worker() const;

    bool set_target(TargetPtr target, const TargetProgress& progress = {}) override;
    QWidget* group_widget() override { return this; }
    QThread* running_worker() const override { return worker(); }
    std::vector<MethodPage> pages() const override { return method_pages; }
    std::vector<MethodPanel*> publishing_panels() const override;
    int tab_count() const override { return static_cast<int>(method_pages.size()); }

    const bool detailed;
    QTabWidget* tabs = nullptr;
    LiftingLinePanel* wickenheiser = nullptr;
    SpanLoadingTab* lotz = nullptr;
    SpanLoadingTab* tani = nullptr;
    SpanLoadingTab* schrenk = nullptr;
    SpanLoadingTab* prandtl = nullptr;
    SpanLoadingTab* multhopp = nullptr;
    SpanLoadingTab* weissinger = nullptr;
    SpanLoadingTab* weissinger_l = nullptr;
    SpanLoadingTab* sivells = nullptr;
    SpanLoadingTab* mutterperl = nullptr;
    SpanLoadingTab* falkner = nullptr;
    SpanLoadingTab* lippisch = nullptr;
    // (wing table, panel), one per tab, in tab order.
    std::vector<MethodPage> method_pages;
};

}  // namespace halvane::wing
