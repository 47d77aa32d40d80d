// The two runs of a stored blade at one operating point that the propeller
// validation cases hold against each other and the closed forms: the
// vortex-method analysis (30 panels) under test, and the independent
// blade-element momentum reference (propeller_references.h) of the same
// blade, both on the blade's own section polar.
#pragma once

#include <algorithm>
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
// limits 1.25 and -0.6). Stored as a design, the blade begins at 0.9 of its
// first station and keeps that station's chord and angle inside it.
struct ModelPropeller {
    static constexpr double DIAMETER_M = 0.254;
    static constexpr double PITCH_M = 0.15;
    static constexpr int STATIONS = 30;

    int blades = 2;
    double root = 0.15;  // r/R of the first station
    double chord_scale = 1.0;
    double turn = 0.0;  // rad, nose up

    static double radius_m() { return DIAMETER_M / 2.0; }
    // r/R of station i.
    double station(int i) const { return root + (1.0 - root) * i / (STATIONS - 1); }
    // Where the stored blade begins, m.
    double blade_root_m() const { return 0.9 * root * radius_m(); }
    // Chord (m) and blade angle (rad) at radius r (m): the closed forms,
    // held at the first station's values inside it.
    double chord_m(double r) const {
        const double x = std::max(r / radius_m(), root);
        return radius_m() * (0.17 - 0.09 * x * x) * chord_scale;
    }
    double beta_rad(double r) const {
        return std::atan(PITCH_M / (2.0 * std::numbers::pi * std::max(r, root * radius_m()))) + turn;
    }

    geometry::PropellerSpec spec() const {
        geometry::PropellerSpec spec;
        spec.n_blades = blades;
        spec.diameter_mm = DIAMETER_M * 1000.0;
        spec.camber_root = spec.camber_tip = 0.04;
        geometry::BladeDesign d;
        d.r_m.resize(STATIONS), d.chord_m.resize(STATIONS), d.beta_rad.resize(STATIONS);
        for (int i = 0; i < STATIONS; ++i) {
            d.r_m[i] = station(i) * radius_m();
            d.chord_m[i] = chord_m(d.r_m[i]);
            d.beta_rad[i] = beta_rad(d.r_m[i]);
        }
        d.name = "model";
        spec.design = d;
        return spec;
    }
};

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

// The section polar of the stored blade at r/R x and Re 100000, for the
// reference.
inline reference::Section blade_polar(const section_model::SectionAt& section, double x) {
    const section_model::SectionPolar p = section(x, 1e5);
    reference::Section s;
    s.lift_slope = p.lift_slope;
    s.zero_lift = p.zero_lift;
    s.cl_max = p.cl_max;
    s.cl_min = p.cl_min;
    s.cd_min = p.cd_min;
    s.cl_at_cd_min = p.cl_at_cd_min;
    s.dcd_dcl2 = p.dcd_dcl2;
    return s;
}

// The blade-element momentum analysis with Prandtl's tip loss (400 cells) of
// the stored blade at `speed` and `rpm` in air of density `rho`, the blade as
// the stored propeller gives it.
inline reference::Loads blade_bem(const geometry::PropellerSpec& spec, double speed, double rpm, double rho) {
    reference::Blade b;
    b.blades = spec.n_blades;
    b.radius = spec.radius_mm() / 1000.0;
    b.hub = geometry::blade_root_radius_m(spec);
    const double r0 = b.hub, radius = b.radius;
    b.chord = [&spec, r0, radius](double r) { return geometry::blade_stations(spec, (r - r0) / (radius - r0)).chord; };
    b.beta = [&spec, r0, radius](double r) { return geometry::blade_stations(spec, (r - r0) / (radius - r0)).beta; };
    const section_model::SectionAt section = section_model::blade_section(spec);
    b.section = [section, radius](double r) { return blade_polar(section, r / radius); };
    return reference::bem_analysis(b, speed, rpm / 60.0 * 2.0 * std::numbers::pi, rho, 400);
}

// The same analysis of the model propeller, its blade from the closed forms
// of its chord and angle rather than from the stored stations.
inline reference::Loads blade_bem(const ModelPropeller& model, double speed, double rpm, double rho) {
    reference::Blade b;
    b.blades = model.blades;
    b.radius = ModelPropeller::radius_m();
    b.hub = model.blade_root_m();
    b.chord = [model](double r) { return model.chord_m(r); };
    b.beta = [model](double r) { return model.beta_rad(r); };
    const section_model::SectionAt section = section_model::blade_section(model.spec());
    b.section = [section](double r) { return blade_polar(section, r / ModelPropeller::radius_m()); };
    return reference::bem_analysis(b, speed, rpm / 60.0 * 2.0 * std::numbers::pi, rho, 400);
}

}  // namespace halvane::validation
