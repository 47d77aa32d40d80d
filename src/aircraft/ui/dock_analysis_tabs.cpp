#include "aircraft/ui/dock_analysis_tabs.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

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
// empty holder stands in its tab, and the target and overlay callback handed
// to it are kept and handed to the page when it is built. A page costs
// megabytes of widgets and a hand-over of the airframe; most visits of a
// dock never open it. Nothing is typed in a page before it exists, so
// building it late loses nothing.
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
            just_built_ = false;  // a later tab change: the last one's hand-overs are over
            if (holder_ && tabs->widget(at) == holder_) build();
        });
        if (tabs->currentWidget() == holder_) build();
    }

    QWidget* widget() const override { return holder_; }

    void set_target(const AnalysisTargetPtr& target, const QString& kind, const TargetProgress& progress) override {
        if (repeats(target, kind)) return;
        keep(target, kind, nullptr, QString());
        if (page_) page_->set_target(target, kind, progress);
    }
    void apply_target(const AnalysisTargetPtr& target, const QString& kind, QWidget* parent,
                      const QString& header) override {
        if (repeats(target, kind)) return;
        keep(target, kind, parent, header);
        if (page_) page_->apply_target(target, kind, parent, header);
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
        if (!handed_) return;
        // What was last handed over, under the page's own progress dialog
        // (the aerodynamic page's; its own text when the dock gave none):
        // the page may take a while to take an airframe.
        page_->apply_target(target_, kind_, parent_ ? parent_.data() : holder_->window(), header_);
        // The dock's own handler of the same tab change comes next and hands
        // the same target over again when the airframe was edited since it
        // last did; the page has just taken the airframe as it is now. That
        // tab change ends with the event being handled, or at the next one.
        just_built_ = true;
        QMetaObject::invokeMethod(&alive_, [this] { just_built_ = false; }, Qt::QueuedConnection);
    }
    bool repeats(const AnalysisTargetPtr& target, const QString& kind) const {
        return just_built_ && target == target_ && kind == kind_;
    }
    void keep(const AnalysisTargetPtr& target, const QString& kind, QWidget* parent, const QString& header) {
        handed_ = true;
        target_ = target;
        kind_ = kind;
        parent_ = parent;
        header_ = header;
    }

    DockAnalysisTabFactory factory_;
    QPointer<QWidget> holder_;
    std::unique_ptr<DockAnalysisTab> page_;
    std::optional<wing::OverlayCallback> overlay_;
    bool handed_ = false;
    AnalysisTargetPtr target_;
    QString kind_;
    QPointer<QWidget> parent_;
    QString header_;
    // The page was built and given the kept target in the event being
    // handled now.
    bool just_built_ = false;
    // The tab-change connection ends with this object.
    QObject alive_;
};

}  // namespace

ViewAnalysisTarget::ViewAnalysisTarget(AircraftGLWidget* view) : view_(view) {}

const aircraft::AircraftSpec* ViewAnalysisTarget::airframe() const { return view_ ? &view_->airframe : nullptr; }

AircraftGLWidget* ViewAnalysisTarget::view() const { return view_; }

const PartMeshMap& ViewAnalysisTarget::parts() { return view_ ? view_->parts : empty_; }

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
