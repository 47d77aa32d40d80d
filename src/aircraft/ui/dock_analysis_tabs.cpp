#include "aircraft/ui/dock_analysis_tabs.h"

#include <QLabel>
#include <QTabWidget>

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
    pages.aerodynamic = make_dock_analysis_tab(factories.aerodynamic, parent);
    pages.aerodynamic_index = tabs->addTab(pages.aerodynamic->widget(), QStringLiteral("空力解析"));
    pages.structural = make_dock_analysis_tab(factories.structural, parent);
    pages.structural_index = tabs->addTab(pages.structural->widget(), QStringLiteral("構造解析"));
    pages.aero_fem = make_dock_analysis_tab(factories.aero_fem, parent);
    pages.aero_fem_index = tabs->addTab(pages.aero_fem->widget(), QStringLiteral("空力FEM弾性解析"));
    return pages;
}

}  // namespace halvane
