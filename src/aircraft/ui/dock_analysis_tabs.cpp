#include "aircraft/ui/dock_analysis_tabs.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "aircraft/ui/aircraft_view.h"

namespace halvane {

namespace {

// The tab of a page that is not part of the program yet.
class UnavailableTab : public DockAnalysisTab {
public:
    explicit UnavailableTab(QWidget* parent) : label_(new QLabel(QStringLiteral("まだ利用できません"), parent)) {
        label_->setAlignment(Qt::AlignCenter);
        label_->setWordWrap(true);
    }
    QWidget* widget() const override { return label_; }
    void set_target(const AnalysisTargetPtr&, const QString&, const TargetProgress&) override {}

private:
    QLabel* label_;
};

// A dock page built when its tab first comes to the front: until then an
// empty holder stands in its tab and keeps the overlay callback handed to it.
// A page costs megabytes of widgets and a hand-over of the airframe; most
// visits of a dock never open it. Nothing is typed in a page before it
// exists, so building it late loses nothing. A target handed to the holder
// is not kept: the page, once built, awaits its target, which the dock hands
// it from its own look at the tab (the one place that decides when a tab
// takes the airframe), so the page takes the airframe once, as it is then.
class LazyTab final : public DockAnalysisTab {
public:
    // Adds the holder to `tabs` as `title`; `index` is its tab position.
    LazyTab(DockAnalysisTabFactory factory, QTabWidget* tabs, const QString& title, QWidget* parent, int& index)
        : factory_(std::move(factory)), holder_(new QWidget(parent)) {
        auto* layout = new QVBoxLayout(holder_);
        layout->setContentsMargins(0, 0, 0, 0);
        index = tabs->addTab(holder_, title);
        // Connected before the dock's own handler of the tab change, so that
        // the page the dock hands the airframe to is built by then.
        QObject::connect(tabs, &QTabWidget::currentChanged, &alive_, [this, tabs](int at) {
            if (holder_ && tabs->widget(at) == holder_) build();
        });
        if (tabs->currentWidget() == holder_) build();
    }

    QWidget* widget() const override { return holder_; }
    bool awaits_target() const override { return page_ && missed_; }
    bool may_reload(Prompts& prompts) override { return !page_ || page_->may_reload(prompts); }
    // A page that missed its target takes the airframe whole when the dock
    // next looks at its tab.
    void follow_airframe() override {
        if (page_ && !missed_) page_->follow_airframe();
    }

    void set_target(const AnalysisTargetPtr& target, const QString& kind, const TargetProgress& progress) override {
        if (!reaches_page()) return;
        if (std::exchange(missed_, false) && !progress) {
            // The page's first airframe goes in under its own progress
            // dialog (the aerodynamic page's), with its own text: it may take
            // a while and no caller reports on it.
            page_->apply_target(target, kind, holder_->window(), QString());
            return;
        }
        page_->set_target(target, kind, progress);
    }
    void apply_target(const AnalysisTargetPtr& target, const QString& kind, QWidget* parent,
                      const QString& header) override {
        if (!reaches_page()) return;
        missed_ = false;
        page_->apply_target(target, kind, parent, header);
    }
    void set_overlay_callback(const wing::OverlayCallback& callback) override {
        overlay_ = callback;
        if (page_) page_->set_overlay_callback(callback);
    }

private:
    void build() {
        if (page_) return;
        page_ = make_dock_analysis_tab(factory_, holder_);
        holder_->layout()->addWidget(page_->widget());
        if (holder_->isVisible()) page_->widget()->show();
        if (overlay_) page_->set_overlay_callback(*overlay_);
    }
    // Whether a hand-over goes on to the page; one before the page exists is
    // missed by it.
    bool reaches_page() {
        if (page_) return true;
        missed_ = true;
        return false;
    }

    DockAnalysisTabFactory factory_;
    QPointer<QWidget> holder_;
    std::unique_ptr<DockAnalysisTab> page_;
    std::optional<wing::OverlayCallback> overlay_;
    // A target was handed over that has not reached the page.
    bool missed_ = false;
    // The tab-change connection ends with this object.
    QObject alive_;
};

}  // namespace

bool same_analysed_airframe(const aircraft::AircraftSpec& now, aircraft::AircraftSpec analysed) {
    analysed.label = now.label;  // a name alone changes no result
    return now == analysed;
}

ViewAnalysisTarget::ViewAnalysisTarget(AircraftGLWidget* view, std::function<void()> stored)
    : view_(view), stored_(std::move(stored)) {}

void ViewAnalysisTarget::mark_stored() const {
    if (view_ && stored_) stored_();
}

const aircraft::AircraftSpec* ViewAnalysisTarget::airframe() const { return view_ ? &view_->airframe : nullptr; }

AircraftGLWidget* ViewAnalysisTarget::view() const { return view_; }

DockAnalysisFactories& dock_analysis_factories() {
    static DockAnalysisFactories factories;
    return factories;
}

std::unique_ptr<DockAnalysisTab> make_dock_analysis_tab(const DockAnalysisTabFactory& factory, QWidget* parent) {
    if (factory) {
        if (auto tab = factory(parent)) return tab;
    }
    return std::make_unique<UnavailableTab>(parent);
}

DockAnalysisTab* DockAnalysisPages::at(int index) const {
    if (index == aerodynamic_index) return aerodynamic.get();
    if (index == structural_index) return structural.get();
    if (index == aero_fem_index) return aero_fem.get();
    return nullptr;
}

DockAnalysisPages add_dock_analysis_pages(QTabWidget* tabs, QWidget* parent) {
    const DockAnalysisFactories& factories = dock_analysis_factories();
    DockAnalysisPages pages;
    pages.aerodynamic =
        std::make_unique<LazyTab>(factories.aerodynamic, tabs, QStringLiteral("空力解析"), parent, pages.aerodynamic_index);
    pages.structural =
        std::make_unique<LazyTab>(factories.structural, tabs, QStringLiteral("構造解析"), parent, pages.structural_index);
    pages.aero_fem =
        std::make_unique<LazyTab>(factories.aero_fem, tabs, QStringLiteral("空力FEM弾性解析"), parent, pages.aero_fem_index);
    return pages;
}

}  // namespace halvane
