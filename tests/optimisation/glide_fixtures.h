// The glide tests' and benchmark's section cases: one case per planform panel
// of the airframe, every one with the synthetic glider section polar of the
// flight-engine fixtures; and the point-mass glider of the nonlinear glide
// (a wing of constant coefficients, no moments and no tail); the glider of the
// direct collocation's cases.
#pragma once

#include <memory>
#include <numbers>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "flight/engine_fixtures.h"
#include "flight/zephrim3dof.h"
#include "optimisation/nonlinear3dof.h"
#include "optimisation/vizizi_glide.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::optimisation::testing {

inline std::vector<wing::SectionCase> glider_cases(const aircraft::AircraftSpec& airframe) {
    const flight::StripPolar strip = flight::testing::glider_polar();
    auto polar = std::make_shared<wing::XfoilPolar>();
    polar->alpha_deg = strip.alpha_deg.array();
    polar->cl = strip.cl.array();
    polar->cd = strip.cd.array();
    std::vector<wing::SectionCase> cases;
    const auto stations = airframe.planform_sections();
    for (size_t i = 1; i < stations.size(); ++i) {
        wing::SectionCase c;
        c.panel = static_cast<int>(i);
        c.eta_start = stations[i - 1].s;
        c.eta_end = stations[i].s;
        c.polar = polar;
        cases.push_back(c);
    }
    return cases;
}

// A wing of constant lift and drag coefficients on the relative wind: the
// point-mass glider of Lanchester's phugoid.
class ConstantPolarWing : public GlideWing {
public:
    ConstantPolarWing(double cl, double cd, double area) : cl_(cl), cd_(cd), area_(area) {}
    flight::StripWingLoads evaluate(double u_air, double w_air, double, double, double rho) override {
        const double qs = 0.5 * rho * (u_air * u_air + w_air * w_air) * area_;
        flight::StripWingLoads l;
        l.lift = cl_ * qs;
        l.drag = cd_ * qs;
        l.cl = cl_;
        l.cd = cd_;
        l.section_cl_max = cl_;
        l.converged = true;
        ++evaluations;
        return l;
    }
    int evaluations = 0;

private:
    double cl_, cd_, area_;
};

// No pitching moment and no tail: only the wing's forces act on the path.
inline flight::ZephrimParams point_mass_params() {
    flight::ZephrimParams p;
    p.cdpara = 0.0;
    p.wcmac = 0.0;
    p.lhg = p.lhnw();
    p.horizontal_tail_enabled = false;
    p.theta_deg0 = 0.0;
    return p;
}

// The glider of the direct collocation's cases: a parabolic polar CD0 0.022, e 0.9 on aspect
// ratio 16, in the glide-optimisation window's units (kgf, kgf s²/m⁴).
inline vizizi::GlideCase modelled_glider() {
    vizizi::GlideCase fields;
    fields.name = "modelled glider";
    fields.wing_area = 14.1;
    fields.weight = 95.0;
    fields.rho = 1.225 / 9.80665;
    fields.g = 9.80665;
    fields.cd0 = 0.022;
    fields.k = 1.0 / (std::numbers::pi * 16.0 * 0.9);
    fields.cl_min = 0.15;
    fields.cl_max = 1.45;
    return fields;
}

}  // namespace halvane::optimisation::testing
