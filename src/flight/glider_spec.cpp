#include "flight/glider_spec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace halvane::flight {

double GliderSpec::span_m() const { return std::sqrt(aspect_ratio * wing_area_m2); }

double GliderSpec::chord_m() const { return wing_area_m2 / std::max(span_m(), 1e-6); }

double GliderSpec::cl_alpha_per_deg() const { return lift_slope_per_deg(aspect_ratio); }

double GliderSpec::alpha_stall_deg() const { return alpha0_deg + cl_max / cl_alpha_per_deg(); }

double GliderSpec::alpha_trim_deg() const { return alpha0_deg + cl_trim / cl_alpha_per_deg(); }

double GliderSpec::separation(double alpha_deg) const {
    const double over = alpha_deg - alpha_stall_deg();
    if (over <= 0.0) return 0.0;
    return std::min(1.0, over / std::max(stall_fade_deg, 0.5));
}

double GliderSpec::cl_at(double alpha_deg) const {
    const double linear = cl_alpha_per_deg() * (alpha_deg - alpha0_deg);
    const double s = separation(alpha_deg);
    if (s <= 0.0) return std::max(linear, -0.5);
    return cl_max * std::pow(1.0 - s, 1.4) + 0.06 * s;
}

double GliderSpec::drag_coefficient(double cl, std::optional<double> alpha_deg) const {
    double cd = cd0 + cl * cl / (std::numbers::pi * aspect_ratio * oswald);
    if (alpha_deg) {
        const double s = separation(*alpha_deg);
        if (s > 0.0) cd += stall_cd * std::pow(s, 1.2);
    }
    return cd;
}

double GliderSpec::best_glide_ratio() const {
    const double induced_span = std::numbers::pi * aspect_ratio * oswald;  // 1 / (dCD / dCL^2)
    if (std::isnan(cd0) || std::isnan(induced_span)) return std::numeric_limits<double>::quiet_NaN();
    // The limits of sqrt(pi A e / cd0) / 2, where the optimum's 0 / 0 gave NaN: a wing with no span
    // efficiency pays an infinite induced drag for any lift, and without zero-lift drag the ratio
    // pi A e / cl rises without bound as the lift coefficient falls.
    if (!(induced_span > 0.0)) return 0.0;
    if (!(cd0 > 0.0)) return std::numeric_limits<double>::infinity();
    // The attached polar ends at cl_max: a slender, draggy wing whose free optimum lies beyond it
    // glides best at cl_max (the ratio only rises with the lift coefficient below the optimum).
    const double free_opt = std::sqrt(cd0 * induced_span);
    const double cl_opt = cl_max > 0.0 ? std::min(free_opt, cl_max) : free_opt;
    return cl_opt / drag_coefficient(cl_opt);
}

double GliderSpec::trim_speed() const {
    return std::sqrt(2.0 * mass_kg * GRAVITY / (RHO * wing_area_m2 * std::max(cl_trim, 0.05)));
}

double GliderSpec::thrust_at(double v, double power_w) const {
    if (power_w <= 0.0) return 0.0;
    return std::min(power_w * prop_efficiency / std::max(v, 3.0), max_static_thrust_n);
}

const std::array<GliderSpecField, 17>& glider_spec_fields() {
    static const std::array<GliderSpecField, 17> fields{{
        {"mass_kg", &GliderSpec::mass_kg},
        {"wing_area_m2", &GliderSpec::wing_area_m2},
        {"aspect_ratio", &GliderSpec::aspect_ratio},
        {"cd0", &GliderSpec::cd0},
        {"oswald", &GliderSpec::oswald},
        {"cl_trim", &GliderSpec::cl_trim},
        {"cl_max", &GliderSpec::cl_max},
        {"cl_min", &GliderSpec::cl_min},
        {"launch_speed", &GliderSpec::launch_speed},
        {"alpha0_deg", &GliderSpec::alpha0_deg},
        {"stall_fade_deg", &GliderSpec::stall_fade_deg},
        {"stall_cd", &GliderSpec::stall_cd},
        {"elevator_alpha_deg", &GliderSpec::elevator_alpha_deg},
        {"pilot_power_w", &GliderSpec::pilot_power_w},
        {"prop_efficiency", &GliderSpec::prop_efficiency},
        {"max_static_thrust_n", &GliderSpec::max_static_thrust_n},
        {"prop_diameter_m", &GliderSpec::prop_diameter_m},
    }};
    return fields;
}

ProfileMap glider_spec_profile(const GliderSpec& spec) {
    ProfileMap out;
    for (const GliderSpecField& f : glider_spec_fields()) out.insert_or_assign(f.name, spec.*f.member);
    return out;
}

GliderSpec glider_spec() { return GliderSpec{}; }

GliderSpec human_powered_spec() {
    GliderSpec s;
    s.mass_kg = 110.0;
    s.wing_area_m2 = 25.0;
    s.aspect_ratio = 32.0;
    s.cd0 = 0.016;
    s.oswald = 0.92;
    s.cl_trim = 1.0;
    s.cl_max = 1.55;
    s.cl_min = 0.2;
    s.launch_speed = 7.0;
    s.pilot_power_w = 300.0;
    s.prop_efficiency = 0.85;
    s.max_static_thrust_n = 65.0;
    s.prop_diameter_m = 3.0;
    return s;
}

EngineFlightSpec engine_flight_spec(const GliderSpec& spec) {
    EngineFlightSpec out;
    out.mass_kg = spec.mass_kg;
    out.launch_speed = spec.launch_speed;
    out.alpha0_deg = spec.alpha0_deg;
    out.cd0 = spec.cd0;
    out.oswald = spec.oswald;
    out.cl_max = spec.cl_max;
    out.cl_trim = spec.cl_trim;
    out.aspect_ratio = spec.aspect_ratio;
    return out;
}

}  // namespace halvane::flight
