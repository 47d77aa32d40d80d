// The preview of the source–doublet panel model: the painter of the SUSCAP
// preview, fed with the Katz model's surface panels and its wake cut back to
// the painter's streamwise limit.
#pragma once

#include <memory>

#include "panel/katz_panel.h"
#include "panel/ui/panel_model_preview.h"

namespace halvane::panel_ui {

using KatzModelPtr = std::shared_ptr<const katz::KatzModel>;

class KatzModelPreview : public PanelModelPreview {
    Q_OBJECT

public:
    using PanelModelPreview::PanelModelPreview;

    // As PanelModelPreview::set_model; `picture` is picture_of(*model).
    void set_model(KatzModelPtr model, std::optional<Eigen::VectorXd> cp = std::nullopt,
                   std::optional<QString> note = std::nullopt, PicturePtr picture = nullptr);
    const KatzModelPtr& katz_model() const { return katz_; }

    // The picture of a source–doublet model; any thread.
    static PicturePtr picture_of(const katz::KatzModel& model);
    // The wake panels with a corner before x_limit, corners beyond it moved
    // back to x = x_limit (a copy; the model stays as it is).
    static Corners wake_quads_of(const katz::KatzModel& model, double x_limit);
    // Those of the model on show.
    Corners wake_quads(double x_limit) const override;

protected:
    bool has_model() const override { return katz_ != nullptr; }
    void drop_model() override { katz_.reset(); }
    Corners surface_quads() const override;

private:
    KatzModelPtr katz_;
};

}  // namespace halvane::panel_ui
