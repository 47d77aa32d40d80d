#include "common/plot_scale.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"

namespace halvane {

namespace {

constexpr int MAX_TICKS = 1000;

// The power of ten at or below a positive step.
double decade_of(double raw) { return std::pow(10.0, std::floor(std::log10(raw))); }

}  // namespace

NiceRange nice_range(double lo, double hi, int target) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0, 0.5};
    if (hi - lo < 1e-12) hi = lo + std::max(std::fabs(lo), 1.0) * 0.1;
    const double raw = (hi - lo) / std::max(target, 1);
    const double magnitude = decade_of(raw);
    double step = 10.0 * magnitude;
    // The first factor that reaches the raw step: an exact fit takes it.
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    }
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

std::vector<double> range_ticks(const NiceRange& r) {
    const double n = std::nearbyint((r.hi - r.lo) / r.step);
    const int count =
        std::isfinite(n) ? static_cast<int>(std::clamp(n, 0.0, double(MAX_TICKS))) : 0;
    std::vector<double> ticks;
    ticks.reserve(static_cast<size_t>(count) + 1);
    // Each value as computed from the lower end, not snapped to the step.
    for (int i = 0; i <= count; ++i) ticks.push_back(r.lo + i * r.step);
    return ticks;
}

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

std::string tick_label(double v, double step) {
    const double a = std::fabs(v);
    if (a >= 10000.0 || (v != 0.0 && a < 0.01)) return cformat("%.0e", v);
    return cformat("%.*f", step_decimals(step), v);
}

}  // namespace halvane
