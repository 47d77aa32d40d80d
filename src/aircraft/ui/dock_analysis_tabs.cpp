#include "aircraft/ui/dock_analysis_tabs.h"

#include <QLabel>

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

}  // namespace halvane
