#include "app/ui/aerodynamic_dock_page.h"

#include "aircraft/ui/aircraft_view.h"
#include "wing/ui/aircraft_analysis_panel.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane {

namespace {

// A dock target that is not a modelling view: its airframe, read only.
class DockTarget final : public wing::AnalysisTarget {
public:
    explicit DockTarget(AnalysisTargetPtr inner) : inner_(std::move(inner)) {}
    const aircraft::AircraftSpec* airframe() const override { return inner_->airframe(); }

private:
    AnalysisTargetPtr inner_;
};

class AerodynamicDockPage final : public DockAnalysisTab {
public:
    explicit AerodynamicDockPage(QWidget* parent) : page_(new wing::AircraftAnalysisPanel(parent)) {}

    QWidget* widget() const override { return page_; }

    void set_target(const AnalysisTargetPtr& target, const QString& kind, const TargetProgress& progress) override {
        if (page_) page_->set_target(page_target(target), kind, progress);
    }
    void apply_target(const AnalysisTargetPtr& target, const QString& kind, QWidget* parent,
                      const QString& header) override {
        if (page_) page_->apply_target(page_target(target), kind, parent, header);
    }
    void set_overlay_callback(const wing::OverlayCallback& callback) override {
        if (page_) page_->set_overlay_callback(callback);
    }
    // Its wing tables are what a new hand-over would drop.
    bool may_reload(Prompts& prompts) override {
        return !page_ || wing::may_drop_unapplied_tables(page_, prompts, wing::TableDrop::Reloading);
    }
    // A wing table left showing the wing as it was would show values the
    // airframe no longer has; one holding an edit keeps it (its write then
    // asks before it puts its wing over the changed one).
    void follow_airframe() override {
        if (!page_) return;
        for (wing::WingAnalysisGeometryEditor* table : page_->findChildren<wing::WingAnalysisGeometryEditor*>())
            table->follow_airframe();
    }

private:
    wing::TargetPtr page_target(const AnalysisTargetPtr& target) {
        if (target != dock_target_) {
            dock_target_ = target;
            page_target_ = nullptr;
            if (auto* view_target = dynamic_cast<ViewAnalysisTarget*>(target.get())) {
                if (AircraftGLWidget* view = view_target->view()) page_target_ = wing::view_target(view);
            } else if (target) {
                page_target_ = std::make_shared<DockTarget>(target);
            }
        }
        return page_target_;
    }

    QPointer<wing::AircraftAnalysisPanel> page_;
    AnalysisTargetPtr dock_target_;
    wing::TargetPtr page_target_;
};

}  // namespace

std::unique_ptr<DockAnalysisTab> make_aerodynamic_dock_page(QWidget* parent) {
    return std::make_unique<AerodynamicDockPage>(parent);
}

}  // namespace halvane
