// The wooden box spar of a wing with dihedral against the statics of a spar
// that runs up the dihedral: the air load of a panel is normal to it, 1/cos Γ
// of the lift w that holds the weight, and its levers along the spar are
// 1/cos Γ of the spanwise ones, while the wing's weight hangs vertically at
// its spanwise levers. On a constant-chord wing of one stage the moment at a
// spanwise distance y from the root is w·(s − y)²/(2 cos² Γ) − n·g·(s − y)²/2
// (g the wing half's weight per metre of span) and the shear normal to the
// spar w·(s − y)/cos Γ − n·g·(s − y)·cos Γ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "structure/wood_spar.h"
#include "support/two_rectangles.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using namespace halvane::structure;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double SEMI_SPAN = 6700.0, CHORD = 1000.0;  // mm
constexpr int STATIONS = 18;

// A 13.4 m constant-chord glider wing of 1 m chord, the flanges sized
// without a margin.
SparInputs wing(double inner_deg, double outer_deg, double knee) {
    SparInputs in;
    for (int i = 0; i < STATIONS; ++i)
        in.stations.emplace_back(i == STATIONS - 1 ? SEMI_SPAN : SEMI_SPAN * i / (STATIONS - 1), CHORD);
    in.area_m2 = 2.0 * SEMI_SPAN * CHORD / 1e6;
    in.mass_kg = 95.0;
    in.flange_margin = 1.0;
    in.dihedral_deg = inner_deg;
    in.dihedral_outer_deg = outer_deg;
    in.dihedral_break = knee;
    return in;
}

// One envelope point from the inputs alone: Vs = √(16·W/(S·CLmax)), VA =
// Vs·√n1, CL = 16·n·W/(V²·S) held within ±CLmax, α = CL/2π, CD = 0.012 +
// 0.02·CL², the upward air load per metre of span w = q·(CL·cos α + CD·sin α)·c,
// q = V²/16, and the load factor n.
struct Point {
    double w, n;
};
std::vector<Point> envelope(const SparInputs& in) {
    const double vs = std::sqrt(16.0 * in.mass_kg / (in.area_m2 * in.cl_max));
    const double vd = in.speed_dive, vc = in.speed_cruise, c = CHORD / 1000.0;
    std::vector<Point> out;
    for (const auto& [speed, factor] : std::vector<std::pair<double, double>>{
             {vs * std::sqrt(in.n1), in.n1}, {vd, in.n2}, {vd, 0.0}, {vc, 1.0}, {vs, 1.0}, {vd, 1.0}, {vd, in.n1}}) {
        const double cl = 16.0 * factor * in.mass_kg / (speed * speed * in.area_m2);
        const double held = std::clamp(cl, -in.cl_max, in.cl_max);
        const double alpha = held / (2.0 * PI), cd = 0.012 + 0.02 * held * held;
        out.push_back({speed * speed / 16.0 * (cl * std::cos(alpha) + cd * std::sin(alpha)) * c, factor});
    }
    return out;
}

// Statics of the outboard wing about the spar at the spanwise distance y [m]:
// the moment about the streamwise axis [kgf·m] of the panels' normal loads
// w/cos Γ, at the points (y', z(y')) of the spar, with arm Δy·cos Γ + Δz·sin Γ
// normal to each, less the weight's n·g·Δy. Midpoint sums on 20000 steps.
double moment(const SparInputs& in, const Point& p, double y) {
    const double s = SEMI_SPAN / 1000.0, knee = in.dihedral_break * s, g = in.wing_mass_kg / s;
    const auto angle = [&](double at) { return (at > knee ? in.dihedral_outer_deg : in.dihedral_deg) * PI / 180.0; };
    const auto rise = [&](double at) {
        return std::min(at, knee) * std::tan(in.dihedral_deg * PI / 180.0) +
               std::max(at - knee, 0.0) * std::tan(in.dihedral_outer_deg * PI / 180.0);
    };
    constexpr int STEPS = 20000;
    double sum = 0.0;
    for (int k = 0; k < STEPS; ++k) {
        const double at = y + (s - y) * (k + 0.5) / STEPS, a = angle(at);
        const double arm = (at - y) * std::cos(a) + (rise(at) - rise(y)) * std::sin(a);
        sum += (p.w / std::cos(a) * arm - p.n * g * (at - y)) * (s - y) / STEPS;
    }
    return sum;
}

using halvane::testing::two_rectangles;
using halvane::testing::TwoRectangles;

// The largest extreme-fibre stress over its allowable at the stations, every
// envelope point at the ultimate factor, the flanges in H − 2·t2.
double worst_fibre(const SparInputs& in, const SparResult& r, const std::vector<Point>& points) {
    const WoodMaterial& m = in.flange_material;
    double worst = 0.0;
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
        const TwoRectangles sec = two_rectangles(r.flange_width_mm[i], r.height_mm[i] - 2.0 * in.box_web_thickness_mm,
                                                 r.flange_upper[i], r.flange_lower[i]);
        for (const Point& p : points) {
            const double M = moment(in, p, r.station_mm[i] / 1000.0) * 1000.0 * in.safety_factor;  // kgf·mm
            worst = std::max({worst, std::fabs(M * sec.top / sec.inertia) / (M >= 0 ? m.compress : m.tensile),
                              std::fabs(M * sec.bottom / sec.inertia) / (M >= 0 ? m.tensile : m.compress)});
        }
    }
    return worst;
}

}  // namespace

// One stage of dihedral: the design case's root moment and shear are the
// closed forms, and the flanges hold every envelope point. Sized as a flat
// wing, the flanges were up to 1.4 % over their allowable at 6° and 5.7 % at
// 12°.
TEST(StructureWoodSparDihedral, OneStageOfDihedral) {
    for (const double dihedral : {0.0, 6.0, 12.0}) {
        const SparInputs in = wing(dihedral, 0.0, 1.0);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << dihedral;
        const hv::Case c{"structure", "wooden box spar, wing with dihedral",
                         "1 m chord (its chord loading the envelope), 13.4 m span, 18 stations, dihedral " +
                             halvane::format_g(dihedral, 3) + "°"};
        const std::vector<Point> points = envelope(in);
        const double s = SEMI_SPAN / 1000.0, g = in.wing_mass_kg / s, cg = std::cos(dihedral * PI / 180.0);
        const auto root_moment = [&](const Point& p) { return (p.w / (cg * cg) - p.n * g) * s * s / 2.0; };
        std::size_t design = 0;
        for (std::size_t k = 1; k < points.size(); ++k)
            if (std::fabs(root_moment(points[k])) > std::fabs(root_moment(points[design]))) design = k;
        const Point& d = points[design];
        VALIDATE_RELATIVE(c, "design case's root bending moment [kgf·m]", r.ultimate_moment[0] / in.safety_factor,
                          hv::ref(std::fabs(root_moment(d)), "statics: w·s²/(2 cos² Γ) − n·g·s²/2"), 1e-9);
        VALIDATE_RELATIVE(c, "design case's root shear [kgf]", r.ultimate_shear[0] / in.safety_factor,
                          hv::ref(std::fabs(d.w / cg - d.n * g * cg) * s, "statics: w·s/cos Γ − n·g·s·cos Γ"), 1e-9);
        VALIDATE_AT_MOST(c, "largest extreme-fibre stress / allowable, ultimate load", worst_fibre(in, r, points),
                         hv::ref(1.0, "σ = M·y/I of the two rectangles under the statics' moment, ≤ σc or σt"));
    }
}

// Two stages, the outer one steeper (the glider preset's 4° and 10° from
// 0.55 of the semi-span) and a gull wing whose outer stage is flatter: the
// kinked spar's root moment is at least that of the statics of its two
// stages, and the flanges hold every envelope point. Sized as a flat wing,
// the flanges were up to 3.7 % over their allowable on the preset's stages
// and 1.4 % on the gull wing.
TEST(StructureWoodSparDihedral, TwoStagesOfDihedral) {
    struct Stages {
        double inner, outer, knee;
    };
    for (const Stages st : {Stages{4.0, 10.0, 0.55}, Stages{12.0, 2.0, 0.4}}) {
        const SparInputs in = wing(st.inner, st.outer, st.knee);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << st.inner;
        const hv::Case c{"structure", "wooden box spar, wing with dihedral",
                         "1 m chord (its chord loading the envelope), 13.4 m span, 18 stations, dihedral " +
                             halvane::format_g(st.inner, 3) + "° then " +
                             halvane::format_g(st.outer, 3) + "° from " + halvane::format_g(st.knee, 3) +
                             " of the semi-span"};
        const std::vector<Point> points = envelope(in);
        double root = 0.0;
        for (const Point& p : points) root = std::max(root, std::fabs(moment(in, p, 0.0)));
        VALIDATE_AT_LEAST(c, "design case's root bending moment [kgf·m]", r.ultimate_moment[0] / in.safety_factor,
                          hv::ref(root * (1.0 - 1e-7), "statics of the two stages about the root"));
        VALIDATE_AT_MOST(c, "largest extreme-fibre stress / allowable, ultimate load", worst_fibre(in, r, points),
                         hv::ref(1.0, "σ = M·y/I of the two rectangles under the statics' moment, ≤ σc or σt"));
    }
}
