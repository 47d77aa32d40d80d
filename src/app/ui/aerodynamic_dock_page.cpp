#include "app/ui/aerodynamic_dock_page.h"

#include <memory>
#include <optional>

#include "aircraft/ui/aircraft_view.h"
#include "wing/ui/aircraft_analysis_panel.h"
#include "wing/ui/span_loading_tab.h"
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
        if (!page_) return;
        page_->set_target(page_target(target), kind, progress);
        note_airframe();
    }
    void apply_target(const AnalysisTargetPtr& target, const QString& kind, QWidget* parent,
                      const QString& header) override {
        if (!page_) return;
        page_->apply_target(page_target(target), kind, parent, header);
        note_airframe();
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
    // asks before it puts its wing over the changed one). A result worked
    // out for the airframe as it was is no result of the airframe now: any
    // change of its values but its name takes the shown results down (their
    // CSV with them), saying why, as the modelling view drops its overlay;
    // on the page in front or behind another tab, whatever part changed
    // (the tab coming to the front retakes only a changed wing). A box whose
    // default comes from the sections (their zero-lift angle) takes the
    // changed sections' value at once, as at a hand-over.
    void follow_airframe() override {
        if (!page_) return;
        for (wing::WingAnalysisGeometryEditor* table : page_->findChildren<wing::WingAnalysisGeometryEditor*>())
            table->follow_airframe();
        for (wing::SpanLoadingTab* tab : page_->findChildren<wing::SpanLoadingTab*>()) tab->follow_airframe();
        const aircraft::AircraftSpec* now = page_target_ ? page_target_->airframe() : nullptr;
        if (!now || !analysed_ || same_analysed_airframe(*now, *analysed_)) return;
        analysed_ = *now;
        const QString message = QString::fromUtf8(AIRFRAME_CHANGED_NOTE);
        for (wing::MethodPanel* panel : page_->analysis_panels()) wing::clear_analysis_results(*panel, message);
    }

private:
    // The airframe the page's results are of from now: the one just handed
    // over (the hand-over took down what the page showed before).
    void note_airframe() {
        const aircraft::AircraftSpec* now = page_target_ ? page_target_->airframe() : nullptr;
        if (now) analysed_ = *now;
        else analysed_.reset();
    }

    wing::TargetPtr page_target(const AnalysisTargetPtr& target) {
        if (target != dock_target_) {
            dock_target_ = target;
            page_target_ = nullptr;
            if (auto* view_target = dynamic_cast<ViewAnalysisTarget*>(target.get())) {
                // A wing table that registers the view's airframe tells the
                // dock's target, whose host then knows the model is stored.
                const std::weak_ptr<const ViewAnalysisTarget> dock(std::static_pointer_cast<ViewAnalysisTarget>(target));
                if (AircraftGLWidget* view = view_target->view()) {
                    page_target_ = wing::view_target(view, [dock] {
                        if (const auto held = dock.lock()) held->mark_stored();
                    });
                }
            } else if (target) {
                page_target_ = std::make_shared<DockTarget>(target);
            }
        }
        return page_target_;
    }

    QPointer<wing::AircraftAnalysisPanel> page_;
    AnalysisTargetPtr dock_target_;
    wing::TargetPtr page_target_;
    std::optional<aircraft::AircraftSpec> analysed_;
};

}  // namespace

std::unique_ptr<DockAnalysisTab> make_aerodynamic_dock_page(QWidget* parent) {
    return std::make_unique<AerodynamicDockPage>(parent);
}

}  // namespace halvane
