// The vortex-method analysis (30 panels) of a stored blade at one operating
// point, its sections the blade's built-in section polar: the run the
// propeller validation cases hold against their references.
#pragma once

#include <numbers>
#include <vector>

#include "propeller/geometry.h"
#include "propeller/quorvel.h"
#include "propeller/section_model.h"

namespace halvane::validation {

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

}  // namespace halvane::validation
