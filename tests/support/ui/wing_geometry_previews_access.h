// The tests' way to where the strip and lattice preview put its captions:
// one friend of the preview, so that the preview keeps its layout private.
#pragma once

#include <QRectF>
#include <QStringList>

#include <cstddef>
#include <utility>
#include <vector>

#include "wing/ui/wing_geometry_previews.h"

namespace halvane::wing {

struct WingLatticePreviewTestAccess {
    // The heading, plan, plan legend, front title, front view and front
    // legend of the last paint, by name.
    static std::vector<std::pair<const char*, QRectF>> blocks(const WingLatticePreview& p) {
        const auto& l = p._layout;
        return {{"heading", l.title},     {"plan", l.plan},   {"plan legend", l.plan_legend},
                {"front title", l.front_title}, {"front", l.front}, {"front legend", l.front_legend}};
    }
    static const QStringList& cut_captions(const WingLatticePreview& p) { return p._cut_captions; }

    // The faults of the last paint's blocks: one outside the widget, two
    // that overlap. A block that was not drawn is left out.
    static QStringList block_faults(const WingLatticePreview& p) {
        const QRectF inside(0, 0, p.width(), p.height());
        const auto all = blocks(p);
        QStringList faults;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto& [name, box] = all[i];
            if (box.isEmpty()) continue;
            if (!inside.contains(box)) faults << QStringLiteral("%1 outside the figure").arg(name);
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                if (!all[j].second.isEmpty() && box.intersects(all[j].second))
                    faults << QStringLiteral("%1 over %2").arg(name, all[j].first);
            }
        }
        return faults;
    }
};

}  // namespace halvane::wing
