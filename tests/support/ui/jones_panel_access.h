// The tests' way to the Jones panel's settings, worker replies and overlay.
#pragma once

#include <memory>
#include <vector>

#include "optimisation/ui/jones_view.h"

namespace halvane::jones {

struct JonesPanelTestAccess {
    static JonesSettings settings(const JonesPanel& p) { return p._settings(); }
    static void completed(JonesPanel& p, std::shared_ptr<const JonesResult> result) { p._completed(std::move(result)); }
    static void failed(JonesPanel& p, const QString& message) { p._failed(message); }
    static void publish_overlay(JonesPanel& p, const JonesResult& result) { p._publish_overlay(result); }
    static void xfoil_progress(JonesPanel& p, int done, int total, const QString& message) {
        p._xfoil_progress(done, total, message);
    }
    static void xfoil_completed(JonesPanel& p, std::shared_ptr<const XFoilPolarFamily> family,
                                const std::vector<wing::SectionCase>& cases) {
        p._xfoil_completed(std::move(family), cases);
    }
    static int polar_generation(const JonesPanel& p) { return p._polar_generation; }
    static void xfoil_delivered(JonesPanel& p, int generation, std::shared_ptr<const XFoilPolarFamily> family,
                                const std::vector<wing::SectionCase>& cases) {
        p._xfoil_delivered(generation, std::move(family), cases);
    }
    static void xfoil_failed(JonesPanel& p, const QString& message) { p._xfoil_failed(message); }
};

}  // namespace halvane::jones
