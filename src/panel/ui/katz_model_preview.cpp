#include "panel/ui/katz_model_preview.h"

#include <algorithm>

namespace halvane::panel_ui {

void KatzModelPreview::set_model(KatzModelPtr model, std::optional<Eigen::VectorXd> cp, std::optional<QString> note,
                                 PicturePtr picture) {
    katz_ = std::move(model);
    set_colours(std::move(picture), std::move(cp), std::move(note));
}

Corners KatzModelPreview::surface_quads() const { return katz_ ? katz_->surface.corners : Corners(0, 12); }

Corners KatzModelPreview::wake_quads(double x_limit) const {
    return katz_ ? wake_quads_of(*katz_, x_limit) : Corners(0, 12);
}

KatzModelPreview::PicturePtr KatzModelPreview::picture_of(const katz::KatzModel& model) {
    return PanelModelPreview::picture_of(model.surface.corners,
                                         [&model](double x_limit) { return wake_quads_of(model, x_limit); });
}

Corners KatzModelPreview::wake_quads_of(const katz::KatzModel& model, double x_limit) {
    if (!model.wake || model.wake->size() == 0) return Corners(0, 12);
    const Corners& all = model.wake->corners;
    std::vector<Eigen::Index> kept;
    for (Eigen::Index p = 0; p < all.rows(); ++p) {
        const double xmin = std::min({all(p, 0), all(p, 3), all(p, 6), all(p, 9)});
        if (xmin < x_limit) kept.push_back(p);
    }
    Corners out(static_cast<Eigen::Index>(kept.size()), 12);
    for (size_t r = 0; r < kept.size(); ++r) {
        out.row(static_cast<Eigen::Index>(r)) = all.row(kept[r]);
        for (int k = 0; k < 4; ++k) out(static_cast<Eigen::Index>(r), 3 * k) = std::min(out(static_cast<Eigen::Index>(r), 3 * k), x_limit);
    }
    return out;
}

}  // namespace halvane::panel_ui
