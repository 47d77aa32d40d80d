#include "propeller/annulus_balance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvane::propeller {

std::optional<AnnulusElement> balance_annulus(const section_model::SectionPolar& section, double beta, double chord,
                                              double r, int blades, double radius, double hub, double speed,
                                              double omega) {
    constexpr double PI = std::numbers::pi;
    const double tangential = omega * r;
    const double solidity = blades * chord / (2.0 * PI * r);
    const auto prandtl = [](double f) { return 2.0 / PI * std::acos(std::min(1.0, std::exp(-f))); };
    struct Terms {
        double k, kp, lift, drag;
    };
    const auto terms = [&](double phi) {
        const double lift = section.cl(beta - phi), drag = section.cd(lift);
        const double sp = std::sin(phi), cp = std::cos(phi);
        double loss = prandtl(0.5 * blades * (radius - r) / (r * sp));
        if (hub > 0.0) loss *= prandtl(0.5 * blades * (r - hub) / (hub * sp));
        const double cn = lift * cp - drag * sp, ct = lift * sp + drag * cp;
        return Terms{solidity * cn / (4.0 * loss * sp * sp), solidity * ct / (4.0 * loss * sp * cp), lift, drag};
    };
    const auto residual = [&](double phi) {
        const Terms t = terms(phi);
        return std::sin(phi) * (1.0 - t.k) - speed / tangential * std::cos(phi) * (1.0 + t.kp);
    };
    double lo = 1e-6, hi = 0.5 * PI - 1e-6;
    double f_lo = residual(lo);
    const double f_hi = residual(hi);
    if (!std::isfinite(f_lo) || !std::isfinite(f_hi) || (f_lo < 0.0) == (f_hi < 0.0)) return std::nullopt;
    for (int k = 0; k < 100 && hi - lo > 1e-14; ++k) {
        const double mid = 0.5 * (lo + hi), f_mid = residual(mid);
        if ((f_mid < 0.0) == (f_lo < 0.0)) {
            lo = mid;
            f_lo = f_mid;
        } else {
            hi = mid;
        }
    }
    const double phi = 0.5 * (lo + hi);
    const Terms t = terms(phi);
    return AnnulusElement{phi, t.lift, t.drag, tangential / (1.0 + t.kp) / std::cos(phi)};
}

}  // namespace halvane::propeller
