#include "common/plot_scale.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"

namespace halvane {

NiceRange nice_range(double lo, double hi, int target) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0, 0.5};
    if (hi - lo < 1e-12) hi = lo + std::max(std::fabs(lo), 1.0) * 0.1;
    const double raw = (hi - lo) / std::max(target, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * magnitude;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    }
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

std::string tick_label(double v, double step) {
    const double a = std::fabs(v);
    if (a >= 10000.0 || (v != 0.0 && a < 0.01)) return cformat("%.0e", v);
    int decimals = 0;
    if (step < 1.0) decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
    return cformat("%.*f", decimals, v);
}

}  // namespace halvane
