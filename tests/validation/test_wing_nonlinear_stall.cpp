// The nonlinear lifting line up to and past the stall of a section polar that
// is a straight line, cl = 2π (α − α0), up to its stall and falls beyond it.
//
// On an elliptic wing Prandtl's lifting line takes every section to the same
// effective angle, α_eff = α0 + (α − α0) / (1 + a0/(πA)), and CL = a0 (α_eff − α0).
// An unstalled circulation (every station short of the stall) therefore exists
// exactly while that angle is short of the stall: up to
// α = α0 + (α_s − α0)(1 + a0/(πA)), 10.7° at aspect ratio 40 and 10.175° at
// 160 here. At 40, 0.1° below it, the first search from the 2π linear
// circulation overshoots into the stall at 51 and 101 terms and settles
// there, and the search on the lift held at its stall values must find the
// unstalled circulation; above it none exists, and the run must be refused.
//
// The extended lifting line is not Prandtl's at a finite span: at aspect ratio
// 40 its CL lies 0.40 % below the closed form and its root angle 0.04° below
// (the tips, which load a little less than elliptically, lower still), at every
// number of terms from 31 to 201 alike (CL within 3e-5 of each other); the gap
// falls as the span grows, about as A^−1.7 (0.034 % at 160; on a 5.7 /rad
// line 3.4 % at A = 10, 1.2 % at 20, 0.36 % at 40).
#include <gtest/gtest.h>

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "validation/validation.h"
#include "wing/morphing_wing_ll.h"
#include "wing/nonlinear_lifting_line.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using Eigen::ArrayXd;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double A0 = 2.0 * PI, ALPHA0_DEG = -4.0, STALL_DEG = 10.0, FALL_PER_DEG = 0.2;

// cl = 2π (α − α0) from −30° to 30°, falling by 0.2 per degree past the stall
// at 10°; with `side` −1 the mirror image (α0 +4°, stall at −10°). No drag.
std::shared_ptr<const wing::XfoilPolar> stalling_line(double side) {
    auto p = std::make_shared<wing::XfoilPolar>();
    p->alpha_deg = ArrayXd::LinSpaced(61, -30.0, 30.0);
    p->cl.resize(61);
    p->cd = ArrayXd::Zero(61);
    for (Eigen::Index i = 0; i < 61; ++i) {
        const double a = side * p->alpha_deg[i];  // the angle of the positive-side polar
        const double cl =
            A0 * (std::min(a, STALL_DEG) - ALPHA0_DEG) * PI / 180.0 - FALL_PER_DEG * std::max(a - STALL_DEG, 0.0);
        p->cl[i] = side * cl;
    }
    p->name = "stalling line";
    return p;
}

// "+10.6°", "−4°": a signed angle to two decimals at most.
std::string angle_text(double deg) {
    return (deg < 0 ? "−" : "+") + halvane::format_g(std::round(std::fabs(deg) * 100.0) / 100.0, 4) + "°";
}

}  // namespace

TEST(WingNonlinearStall, EllipticWingShortOfAndPastTheStall) {
    struct Wing {
        double aspect;
        double found_deg, none_deg;  // α with an unstalled circulation, and without one
        double cl_tolerance, angle_tolerance_deg;
    };
    for (const Wing& w : {Wing{40.0, 10.6, 11.2, 0.006, 0.05}, Wing{160.0, 10.1, 10.6, 0.001, 0.01}}) {
        const double prandtl = 1.0 / (1.0 + A0 / (PI * w.aspect));
        const wing::WingGeometry g = wing::straight_wing_geometry(1.0, 8.0 / (PI * w.aspect));
        for (const double side : {1.0, -1.0}) {
            wing::SectionCase all;
            all.polar = stalling_line(side);
            const double alpha0 = side * ALPHA0_DEG;
            const std::string polar = "elliptic, aspect ratio " + halvane::format_g(w.aspect) + ", 2π polar, α0 " +
                                      angle_text(alpha0) + ", stall " + angle_text(side * STALL_DEG) + " then " +
                                      (side > 0 ? "−" : "+") + "0.2 per degree";
            for (const int terms : {51, 101}) {
                wing::NonlinearOptions options;
                options.terms = options.quadrature = terms;
                const std::string counts = ", " + std::to_string(terms) + " terms";
                {
                    const double alpha = side * w.found_deg;
                    const wing::NonlinearLoads nl =
                        wing::analyze_nonlinear(g, AircraftSpec{}, {all}, alpha, 10.0, 1.225, options);
                    const bool converged = nl.convergence.converged();
                    const hv::Case k{"wing", "nonlinear lifting line, stalling polar",
                                     polar + ", α " + angle_text(alpha) + counts};
                    VALIDATE_RELATIVE(k, "CL", converged ? nl.CL : NAN,
                                      hv::ref(A0 * (alpha - alpha0) * PI / 180.0 * prandtl,
                                              "Prandtl, elliptic wing, unstalled: CL = a0 (α − α0) / (1 + a0/(πA))"),
                                      w.cl_tolerance);
                    const double farthest =
                        side > 0 ? nl.local_incidence_deg.maxCoeff() : nl.local_incidence_deg.minCoeff();
                    VALIDATE_ABSOLUTE(k, side > 0 ? "largest effective angle [°]" : "smallest effective angle [°]",
                                      converged ? farthest : NAN,
                                      hv::ref(alpha0 + (alpha - alpha0) * prandtl,
                                              "Prandtl, elliptic wing, unstalled: uniform α_eff = α0 + (α − α0) / "
                                              "(1 + a0/(πA)), short of the stall"),
                                      w.angle_tolerance_deg);
                }
                {
                    const double alpha = side * w.none_deg;
                    const wing::NonlinearLoads nl =
                        wing::analyze_nonlinear(g, AircraftSpec{}, {all}, alpha, 10.0, 1.225, options);
                    const hv::Case k{"wing", "nonlinear lifting line, stalling polar",
                                     polar + ", α " + angle_text(alpha) + counts};
                    VALIDATE_ABSOLUTE(k, "result given (1 yes, 0 no)", nl.convergence.converged() ? 1.0 : 0.0,
                                      hv::ref(0.0, "Prandtl, elliptic wing: an unstalled circulation needs α_eff " +
                                                       angle_text(alpha0 + (alpha - alpha0) * prandtl) +
                                                       ", past the stall: no unstalled circulation, and a "
                                                       "stalled one is refused"),
                                      0.0);
                }
            }
        }
    }
}
