// The two runs of a stored blade at one operating point that the propeller
// validation cases hold against each other and the closed forms: the
// vortex-method analysis (30 panels) under test, and the independent
// blade-element momentum reference (propeller_references.h) of the same
// blade, both on the blade's own section polar.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "propeller/geometry.h"
#include "propeller/quorvel.h"
#include "propeller/section_model.h"
#include "validation/propeller_references.h"

namespace halvane::validation {

// The model propeller of the propeller validation cases: 0.254 m across, the
// blade from `root` of the radius to the tip in 30 stations, chord
// 0.17 - 0.09 (r/R)^2 of the radius times `chord_scale`, geometric pitch
// 0.15 m turned by `turn` (rad, nose up), the built-in section of 4 % camber
// (lift slope 2π, zero lift at -4.6°, drag 0.012 + 0.02 (cl - 0.50)^2, lift
// limits 1.25 and -0.6).
inline geometry::PropellerSpec model_propeller_blade(int blades, double root, double chord_scale, double turn) {
    constexpr double DIAMETER_M = 0.254;
    geometry::PropellerSpec spec;
    spec.n_blades = blades;
    spec.diameter_mm = DIAMETER_M * 1000.0;
    spec.camber_root = spec.camber_tip = 0.04;
    const double radius = DIAMETER_M / 2.0;
    geometry::BladeDesign d;
    const int n = 30;
    d.r_m.resize(n), d.chord_m.resize(n), d.beta_rad.resize(n);
    for (int i = 0; i < n; ++i) {
        const double x = root + (1.0 - root) * i / (n - 1);
        d.r_m[i] = x * radius;
        d.chord_m[i] = radius * (0.17 - 0.09 * x * x) * chord_scale;
        d.beta_rad[i] = std::atan(0.15 / (2.0 * std::numbers::pi * x * radius)) + turn;
    }
    d.name = "model";
    spec.design = d;
    return spec;
}

inline halvane::quorvel::QuorvelResult vortex_analysis(const geometry::PropellerSpec& spec, double speed, double rpm) {
    using namespace halvane::quorvel;
    const double radius = spec.radius_mm() / 1000.0, r0 = geometry::blade_root_radius_m(spec);
    QuorvelCondition c;
    c.n_blades = spec.n_blades;
    c.radius = radius;
    c.radius_in = r0;
    c.rpm = rpm;
    c.uinf = speed;
    c.n_div = 30;
    const section_model::SectionPolar p = section_model::blade_section(spec)(0.5, 1e5);
    SectionAirfoil s;
    s.dcl_dalpha = p.lift_slope;
    s.zero_lift_deg = p.zero_lift * 180.0 / std::numbers::pi;
    s.max_cl = p.cl_max;
    s.min_cl = p.cl_min;
    s.min_cd = p.cd_min;
    s.cl_at_min_cd = p.cl_at_cd_min;
    s.dcd_dcl2 = p.dcd_dcl2;
    s.re_exp = 0.0;
    SectionAirfoil root = s, tip = s;
    root.position = 0.0;
    tip.position = 1.0;
    const QuorvelProp prop(c, std::vector<SectionAirfoil>{root, tip});
    QuorvelResult blade(c);
    blade.r = prop.R();
    blade.chord.resize(c.n_div);
    blade.theta.resize(c.n_div);
    for (int i = 0; i < c.n_div; ++i) {
        const geometry::BladeStation st = geometry::blade_stations(spec, (blade.r[i] - r0) / (radius - r0));
        blade.chord[i] = st.chord;
        blade.theta[i] = st.beta;
    }
    return prop.analyze(blade);
}

// The blade-element momentum analysis with Prandtl's tip loss (400 cells) of
// the stored blade at `speed` and `rpm` in air of density `rho`.
inline reference::Loads blade_bem(const geometry::PropellerSpec& spec, double speed, double rpm, double rho) {
    reference::Blade b;
    b.blades = spec.n_blades;
    b.radius = spec.radius_mm() / 1000.0;
    b.hub = geometry::blade_root_radius_m(spec);
    const double r0 = b.hub, radius = b.radius;
    b.chord = [&spec, r0, radius](double r) { return geometry::blade_stations(spec, (r - r0) / (radius - r0)).chord; };
    b.beta = [&spec, r0, radius](double r) { return geometry::blade_stations(spec, (r - r0) / (radius - r0)).beta; };
    const section_model::SectionAt section = section_model::blade_section(spec);
    b.section = [section, radius](double r) {
        const section_model::SectionPolar p = section(r / radius, 1e5);
        reference::Section s;
        s.lift_slope = p.lift_slope;
        s.zero_lift = p.zero_lift;
        s.cl_max = p.cl_max;
        s.cl_min = p.cl_min;
        s.cd_min = p.cd_min;
        s.cl_at_cd_min = p.cl_at_cd_min;
        s.dcd_dcl2 = p.dcd_dcl2;
        return s;
    };
    return reference::bem_analysis(b, speed, rpm / 60.0 * 2.0 * std::numbers::pi, rho, 400);
}

}  // namespace halvane::validation
