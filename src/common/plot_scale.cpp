#include "common/plot_scale.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

constexpr int MAX_TICKS = 1000;

// The power of ten at or below a positive step.
double decade_of(double raw) { return std::pow(10.0, std::floor(std::log10(raw))); }

}  // namespace

double nice_step(double span, int target) {
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double raw = span / std::max(target, 1);
    const double magnitude = decade_of(raw);
    // The factor nearest to the raw step.
    const double f = raw / magnitude;
    const double m = f < 1.5 ? 1.0 : f < 2.25 ? 2.0 : f < 3.5 ? 2.5 : f < 7.5 ? 5.0 : 10.0;
    return m * magnitude;
}

std::vector<double> multiples_within(double lo, double hi, double step) {
    std::vector<double> ticks;
    if (!(step > 0.0) || !std::isfinite(step)) return ticks;
    const double a = std::min(lo, hi), b = std::max(lo, hi);
    const double first = std::ceil(a / step - 1e-9) * step;
    if (!std::isfinite(first)) return ticks;
    for (int k = 0; k < MAX_TICKS; ++k) {
        const double v = first + k * step;
        if (v > b + 1e-9 * step) break;
        ticks.push_back(std::fabs(v) < 1e-12 * step ? 0.0 : v);
    }
    return ticks;
}

int step_decimals(double step) {
    if (!(step > 0.0) || !std::isfinite(step)) return 0;
    int decimals = step < 1.0 ? std::max(0, static_cast<int>(-std::floor(std::log10(step)))) : 0;
    const double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(std::round(scaled) - scaled) > 1e-6) ++decimals;
    return decimals;
}

}  // namespace halvane
