// The span-loading methods that set their flow condition on the
// three-quarter chord (lifting-surface character: both Weissinger methods,
// the L-method in both of its solutions, the extended lifting line and its
// nonlinear iteration on a flat-plate polar, Falkner on cosine strips and on
// its two classical layouts, the local circulation method, Mutterperl) on
// planar wings of flat-plate sections, no twist, α = 4°,
// e = CL²/(πA·CDi), against a vortex-ring lattice written for these cases
// and extrapolated to zero panel size (vortex_ring_lattice.h): elliptic
// wings of aspect ratio 6 and 12, the rectangular wing of aspect ratio 6 at
// coarse, default and fine resolution, and the rectangular wing of aspect
// ratio 5 swept 45°, the rectangle at 1 cm and 1 km of span and the
// elliptic wing of aspect ratio 6 at 1 km against the lattice of the same
// shape; e ≤ 1.005 on every planar wing; the linear Weissinger
// method with a section slope of 5.5 /rad on the elliptic wings against
// Helmbold's lift slopes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "validation/validation.h"
#include "validation/wing_methods.h"
#include "validation/vortex_ring_lattice.h"
#include "wing/falkner_lifting_surface.h"
#include "wing/lifting_line_airframe.h"
#include "wing/main_wing_analysis.h"
#include "wing/morphing_wing_ll.h"
#include "wing/mutterperl_lifting_line.h"
#include "wing/nonlinear_lifting_line.h"
#include "wing/span_loading_fixtures.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using halvane::aircraft::AircraftSpec;
using halvane::testing::elliptic_wing;
using halvane::testing::flat;
using halvane::testing::rectangular_wing;

namespace {

using namespace halvane::validation::wing_cases;

// cl = 2π α over −15° … 25°, no drag.
std::shared_ptr<const wing::XfoilPolar> flat_plate_polar() {
    auto p = std::make_shared<wing::XfoilPolar>();
    p->alpha_deg = Eigen::ArrayXd::LinSpaced(41, -15.0, 25.0);
    p->cl = 2.0 * PI * p->alpha_deg * (PI / 180.0);
    p->cd = Eigen::ArrayXd::Zero(41);
    p->name = "flat plate";
    return p;
}

// The Weissinger L-method solved by Multhopp's series at n stations or by
// horseshoe vortices on n panels (0: its default).
std::function<Figures(const AircraftSpec&, int)> weissinger_l(const std::string& mode) {
    return [mode](const AircraftSpec& a, int n) {
        wing::weissinger_l_method::WeissingerLSettings s;
        s.mode = mode;
        s.alpha_deg = ALPHA_DEG;
        s.zero_lift_deg = 0.0;
        if (n) (mode == wing::weissinger_l_method::BIOT ? s.n_panels : s.stations) = n;
        const auto r = wing::weissinger_l_method::analyze(a, s);
        return Figures{r->cl, r->cdi_trefftz, r->aspect_ratio};
    };
}

// Falkner's method on one of the classical strip layouts at its default
// wake and core.
std::function<Figures(const AircraftSpec&, int)> falkner_layout(int layout) {
    return [layout](const AircraftSpec& a, int) {
        wing::FalknerSettings s;
        s.alpha_deg = ALPHA_DEG;
        s.layout = layout;
        const wing::FalknerResult r = wing::analyze_falkner(a, s);
        return Figures{r.cl, r.cdi, r.aspect_ratio};
    };
}

std::vector<Method> methods() {
    return {
        {"linear Weissinger", "panels", {32, 62, 122},
         [](const AircraftSpec& a, int n) {
             wing::weissinger_lifting_line::WeissingerSettings s;
             s.alpha_deg = ALPHA_DEG;
             s.zero_lift_deg = 0.0;
             if (n) s.n_panels = n;
             const auto r = wing::weissinger_lifting_line::analyze(a, s);
             return Figures{r->cl, r->cdi, r->aspect_ratio};
         }},
        {"Weissinger L-method (Trefftz drag)", "stations", {21, 41, 81},
         weissinger_l(wing::weissinger_l_method::SERIES)},
        {"Weissinger L-method, horseshoe vortices (Trefftz drag)", "panels", {32, 62, 122},
         weissinger_l(wing::weissinger_l_method::BIOT)},
        {"extended lifting line", "terms", {31, 101, 201},
         [](const AircraftSpec& a, int n) {
             const int m = n ? n : 101;
             const wing::WingLoads l = wing::analyze_wing(wing::wing_geometry(a), ALPHA_DEG, 12.0, 1.225, m, m);
             return Figures{l.CL, l.CD, a.aspect_ratio()};
         }},
        {"nonlinear lifting line, flat-plate polar", "terms", {31, 51, 101},
         [](const AircraftSpec& a, int n) {
             wing::SectionCase c;
             c.eta_start = 0.0, c.eta_end = 1.0, c.eta_mid = 0.5, c.airfoil_id = 1;
             c.polar = flat_plate_polar();
             wing::NonlinearOptions o;
             if (n) o.terms = o.quadrature = n;
             const wing::NonlinearLoads l =
                 wing::analyze_nonlinear(wing::wing_geometry(a), a, {c}, ALPHA_DEG, 12.0, 1.225, o);
             EXPECT_TRUE(l.convergence.converged()) << l.convergence.message();
             return Figures{l.CL, l.CD, a.aspect_ratio()};
         }},
        {"Falkner", "strips", {16, 24, 48},
         [](const AircraftSpec& a, int n) {
             wing::FalknerSettings s;
             s.alpha_deg = ALPHA_DEG;
             if (n) s.strips = n;
             const wing::FalknerResult r = wing::analyze_falkner(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
        {"Falkner, 76 vortices (layout 1)", "", {}, falkner_layout(1),
         [](const std::string& wing, const std::string& quantity) -> std::string {
             if (quantity == "CLα" && wing.find("swept") != std::string::npos) return "";
             return "the classical 76-vortex arrangement: its tip strips reach from 0.85 of the semispan to the "
                    "tip, their trailing legs at 0.85 and at the tip itself, and are loaded from control points "
                    "at 0.9; the same solver on cosine strips converges to the lattice with e ≤ 1 (the Falkner "
                    "rows), on these strips CLα is 4 to 8 % high and e 1.12 to 1.15 on the unswept wings "
                    "(1.02 swept 45°)";
         }},
        {"Falkner, 84 vortices with tip strips (layout 2)", "", {}, falkner_layout(2),
         [](const std::string& wing, const std::string& quantity) -> std::string {
             if (quantity != "e" || wing.find("swept") != std::string::npos) return "";
             return "the classical 84-vortex arrangement: its tip-correction strips (0.93125 of the semispan to "
                    "the tip, loaded from 0.9625) bring CLα within 2 % of the lattice, but e stays 1.01 to 1.02 "
                    "on the unswept wings, where the same solver on cosine strips keeps e ≤ 1 (the Falkner rows)";
         }},
        {"local circulation method", "basis wings per side", {6, 20, 40},
         [](const AircraftSpec& a, int n) {
             const int m = n ? n : wing::lcm_basis_count(wing::WingConditions{}.divisions);
             const wing::WingRun r =
                 wing::run_local_circulation(a, 12.0, ALPHA, a.twist_deg * PI / 180.0, 1.225, 2.0 * PI, m);
             return Figures{r.lift_coefficient, NaN, a.aspect_ratio()};
         }},
        {"Mutterperl", "", {},
         [](const AircraftSpec& a, int) {
             wing::MutterperlSettings s;
             s.alpha_deg = ALPHA_DEG;
             const wing::MutterperlResult r = wing::analyze_mutterperl(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         }},
    };
}

// The converged lattice of each wing, computed once per program.
const hv::LatticeAnswer& lattice(const std::string& name, const AircraftSpec& wing) {
    static std::map<std::string, hv::LatticeAnswer> answers;
    auto it = answers.find(name);
    if (it == answers.end()) it = answers.emplace(name, hv::converged_lattice(wing)).first;
    return it->second;
}

const std::string LATTICE_SOURCE = hv::CONVERGED_LATTICE_SOURCE;

// Every row of one wing: CLα within `tolerance` of the lattice of its shape
// (`shape`, named `shape_name`: the wing itself, or the shape at its own size
// for a wing drawn at another), e at most 1.005, each a known miss where the
// method says so.
void check(const Method& m, const std::string& wing_name, const AircraftSpec& wing, int resolution, double tolerance,
           const std::string& shape_name, const AircraftSpec& shape) {
    const Figures r = m.run(wing, resolution);
    const hv::Case c{"wing", m.name, wing_name + m.at(resolution)};
    VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(), hv::ref(lattice(shape_name, shape).cl_alpha, LATTICE_SOURCE),
                      tolerance, m.known_miss(wing_name, "CLα"));
    if (std::isnan(r.cdi)) return;
    VALIDATE_AT_MOST(c, "e, upper bound", r.e(), hv::ref(1.005, "planar wing: Munk, e ≤ 1"),
                     m.known_miss(wing_name, "e"));
    // Falkner's strips once broke down at the tips of elliptic wings (e 0.55).
    if (m.name == "Falkner" && wing_name.starts_with("elliptic"))
        VALIDATE_AT_LEAST(c, "e, lower bound", r.e(), hv::ref(0.97, "elliptic planform: a sound loading has e near 1"));
}

void check(const Method& m, const std::string& wing_name, const AircraftSpec& wing, int resolution, double tolerance) {
    check(m, wing_name, wing, resolution, tolerance, wing_name, wing);
}

}  // namespace

TEST(WingLiftingSurfaces, EllipticWings) {
    for (double ar : {6.0, 12.0}) {
        const AircraftSpec wing = flat(elliptic_wing(ar));
        const std::string name = "elliptic, aspect ratio " + halvane::format_g(ar, 3);
        for (const Method& m : methods()) {
            check(m, name, wing, 0, 0.03);
        }
    }
}

TEST(WingLiftingSurfaces, RectangularWingUnderRefinement) {
    const AircraftSpec wing = flat(rectangular_wing(6.0));
    for (const Method& m : methods()) {
        for (int n : m.levels()) check(m, "rectangular, aspect ratio 6", wing, n, 0.03);
    }
}

// The same shapes at 1 cm and 1 km of span: the coefficients are the
// shape's, so each row holds the lattice and tolerance of the shape's own row.
TEST(WingLiftingSurfaces, WingsOfOneCentimetreAndOneKilometre) {
    for (const SizedWing& w : sized_wings()) {
        const AircraftSpec wing = w.drawn();
        for (const Method& m : methods()) check(m, w.name(), wing, 0, 0.03, w.shape, w.own);
    }
}

TEST(WingLiftingSurfaces, SweptWing) {
    const AircraftSpec wing = flat(rectangular_wing(5.0, 45.0));
    for (const Method& m : methods()) {
        for (int n : m.levels()) check(m, "rectangular, aspect ratio 5, swept 45°", wing, n, 0.05);
    }
}

// Falkner's Trefftz plane behind a wing swept so far that its tips lie 2.8
// spans aft, on the shortest wake the window offers (5 spans): no planar
// wing beats the elliptic loading.
TEST(WingLiftingSurfaces, FalknerOnAStronglySweptWing) {
    for (double sweep : {80.0, -80.0}) {
        wing::FalknerSettings s;
        s.alpha_deg = ALPHA_DEG;
        s.wake_spans = 5.0;
        const wing::FalknerResult r = wing::analyze_falkner(flat(rectangular_wing(20.0, sweep)), s);
        const hv::Case c{"wing", "Falkner",
                         "rectangular, aspect ratio 20, swept " + halvane::format_g(sweep, 3) + "°, wake 5 spans"};
        VALIDATE_AT_MOST(c, "e, upper bound", r.span_efficiency, hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
    }
}

// The Weissinger L-method's series integrated at as many points as it has
// stations, the least it takes: against the lattice of the wing, as every
// other row of the method, and within 1 % of the same series integrated at
// 201 points (a check of the integration, not a reference).
TEST(WingLiftingSurfaces, WeissingerLIntegratedAtItsStationCount) {
    const AircraftSpec wing = flat(rectangular_wing(6.0));
    const double lattice_cl = lattice("rectangular, aspect ratio 6", wing).cl_alpha * ALPHA;
    for (int m : {7, 41}) {
        wing::weissinger_l_method::WeissingerLSettings s;
        s.alpha_deg = ALPHA_DEG;
        s.zero_lift_deg = 0.0;
        s.stations = m;
        s.integration = 201;
        const double fine = wing::weissinger_l_method::analyze(wing, s)->cl;
        s.integration = m;
        const double cl = wing::weissinger_l_method::analyze(wing, s)->cl;
        EXPECT_NEAR(cl, fine, 0.01 * fine) << "m " << m;
        const hv::Case c{"wing", "Weissinger L-method (Trefftz drag)",
                         "rectangular, aspect ratio 6, m " + std::to_string(m) + ", M = m"};
        VALIDATE_RELATIVE(c, "CL", cl, hv::ref(lattice_cl, LATTICE_SOURCE), 0.03);
    }
}

// Mutterperl's method on tapered wings, its planform read at the four
// collocation stations: against the lattice (taper 0.5 unswept, and the 5:1
// tapers swept 30° of the report's Table I), and in airframe mode against the
// report's own published Table I figures for those 5:1 wings.
TEST(WingLiftingSurfaces, MutterperlTaperedWings) {
    const Method mutterperl = methods().back();
    ASSERT_EQ(mutterperl.name, "Mutterperl");
    // Mean chord 1: the root chord 2 / (1 + tip / root).
    auto tapered = [](double aspect_ratio, double tip_over_root, double sweep_deg) {
        const double root = 2.0 / (1.0 + tip_over_root);
        return flat(halvane::testing::tapered_wing(aspect_ratio, root, tip_over_root * root, sweep_deg));
    };
    check(mutterperl, "tapered 0.5, aspect ratio 6", tapered(6.0, 0.5, 0.0), 0, 0.03);

    const std::string table = "NACA TN-834 Table I, 5:1 taper, swept 30°";
    const std::string table_slope =
        "Table I's 5:1 slope (a1 in root chords) is contradicted by the vortex-ring lattice of the same wing, "
        "which the solved planform matches within 1 %";
    for (const wing::MutterperlCase& t : wing::REFERENCE_TABLE) {
        if (t.taper_root_tip != 5.0) continue;
        const AircraftSpec wing = tapered(t.aspect_ratio, 0.2, t.sweep_deg);
        const std::string name = "Table I 5:1 taper, aspect ratio " + halvane::format_g(t.aspect_ratio, 3) + ", swept 30°";
        check(mutterperl, name, wing, 0, 0.03);
        wing::MutterperlSettings s;
        s.alpha_deg = ALPHA_DEG;
        const wing::MutterperlResult r = wing::analyze_mutterperl(wing, s);
        const hv::Case c{"wing", "Mutterperl", name};
        // Table I's coefficients are in root chords; the mean chord is 0.6 of it.
        VALIDATE_RELATIVE(c, "CLα [1/rad], Table I", r.lift_curve_slope,
                          hv::ref(2.0 * PI * PI * t.coefficients[0] / 0.6, table), 0.03, table_slope);
        VALIDATE_RELATIVE(c, "CDi/CL², Table I", r.cdi_over_cl2, hv::ref(t.cdi_over_cl2, table), 0.03,
                          t.aspect_ratio == 6.0 ? "Table I's aspect ratio 6 lies off its neighbours: e 0.946 "
                                                  "against 0.993 and 0.982 at 3 and 9" : "");
        VALIDATE_RELATIVE(c, "centre of pressure [semispan], Table I", r.center_of_pressure_semispan,
                          hv::ref(t.center_of_pressure, table), 0.03);
    }
}

// The linear Weissinger method with a section slope other than 2π: the lift
// of a 5.5 /rad section over that of a 2π one on elliptic wings, against
// Helmbold's lift slopes a0·A/(√(A² + (a0/π)²) + a0/π).
TEST(WingLiftingSurfaces, LinearWeissingerSectionSlope) {
    const auto helmbold = [](double a0, double ar) { return a0 * ar / (std::sqrt(ar * ar + a0 * a0 / (PI * PI)) + a0 / PI); };
    for (double ar : {6.0, 12.0}) {
        const AircraftSpec wing = flat(elliptic_wing(ar));
        wing::weissinger_lifting_line::WeissingerSettings s;
        s.alpha_deg = ALPHA_DEG;
        s.zero_lift_deg = 0.0;
        s.finite_slope = true;
        const double thin = wing::weissinger_lifting_line::analyze(wing, s)->cl;
        s.lift_curve_slope = 5.5;
        const double cl = wing::weissinger_lifting_line::analyze(wing, s)->cl;
        const hv::Case c{"wing", "linear Weissinger", "elliptic, aspect ratio " + halvane::format_g(ar, 3) +
                                                          ", section slope 5.5 /rad"};
        VALIDATE_RELATIVE(c, "CL of a 5.5 /rad section / CL of a 2π section", cl / thin,
                          hv::ref(helmbold(5.5, ar) / helmbold(2 * PI, ar), "Helmbold's lift slopes, a0 = 5.5 over 2π"),
                          0.005);
    }
}

namespace {

const char* const FALKNER_76 =
    "the classical 76-vortex arrangement, whose tip strips reach from 0.85 of the semispan to the tip (CLα 4 to 8 % "
    "high on the untwisted wings): the lift the twist takes is 8 to 12 % over the lattice's and CDi at −8° 6 to "
    "10 % high";
const char* const FALKNER_84 =
    "the classical 84-vortex arrangement, fixed, with tip-correction strips from 0.93125 of the semispan: on the "
    "rectangle the lift the twist takes is 3.4 % over the lattice's, and CDi at −8° is 7 % high there and 5.2 % on "
    "taper 0.4";
const char* const MUTTERPERL =
    "Mutterperl's loading as built is that of the angle from zero lift on an untwisted wing: the twist plays no "
    "part, so it takes none of the lift and CDi stays the untwisted wing's (its tab and the comparison of all "
    "methods say that washout is not included)";

// The washed-out wings' rows out of a method's reach.
const std::vector<WashoutMiss> WASHOUT_MISSES{
    {"Falkner, 76", "", 0.0, TWIST_TAKES, FALKNER_76},
    {"Falkner, 76", "", -8.0, "CDi", FALKNER_76},
    {"Falkner, 84", "rectangular", 0.0, TWIST_TAKES, FALKNER_84},
    {"Falkner, 84", "rectangular", -8.0, "CDi", FALKNER_84},
    {"Falkner, 84", "taper", -8.0, "CDi", FALKNER_84},
    {"Mutterperl", "", 0.0, TWIST_TAKES, MUTTERPERL},
    {"Mutterperl", "", 0.0, "CDi", MUTTERPERL},
};

}  // namespace

// The washed-out wings against the lattice with the same twist in its
// flow-tangency condition.
TEST(WingLiftingSurfaces, WashedOutWings) {
    validate_washed_out_wings(
        methods(),
        [](const AircraftSpec& a) {
            const hv::LatticeLoading l = hv::converged_loading(a, ALPHA);
            return Figures{l.cl, l.cdi, a.aspect_ratio()};
        },
        LATTICE_SOURCE, 0.03, 0.05, WASHOUT_MISSES);
}

// The main-wing dialog's downwash of the local circulation method on the
// elliptic wings: the uniform V·CL/(πA) of the lift the converged lattice
// gives, and with the dialog's circulation the induced drag of e = 1
// (Munk: no planar loading does better, the elliptic one does as well).
TEST(WingLiftingSurfaces, LocalCirculationDownwashOnEllipticWings) {
    constexpr double speed = 12.0, rho = 1.225;
    for (double ar : {6.0, 12.0}) {
        const AircraftSpec wing = flat(elliptic_wing(ar));
        const std::string name = "elliptic, aspect ratio " + halvane::format_g(ar, 3);
        const wing::WingRun r = wing::run_local_circulation(
            wing, speed, ALPHA, 0.0, rho, 2.0 * PI, wing::lcm_basis_count(wing::WingConditions{}.divisions));
        const wing::WingDistribution& d = r.dist;
        const Eigen::Index mid = d.y.size() / 2;
        const hv::Case c{"wing", "local circulation method (the main-wing dialog's downwash)", name};
        VALIDATE_RELATIVE(c, "downwash at the root [m/s]", d.downwash[mid],
                          hv::ref(speed * lattice(name, wing).cl_alpha * ALPHA / (PI * ar),
                                  "elliptic loading: uniform V·CL/(πA), CL of the lattice (here)"),
                          0.03);
        double lw = 0.0;  // ∫ ρ Γ w dy, trapezoids
        for (Eigen::Index i = 0; i + 1 < d.y.size(); ++i)
            lw += 0.5 * rho * (d.circulation[i] * d.downwash[i] + d.circulation[i + 1] * d.downwash[i + 1]) *
                  (d.y[i + 1] - d.y[i]);
        const double q = 0.5 * rho * speed * speed;
        const double cl = r.lift_coefficient, cdi = lw / (q * wing.wing_area());
        VALIDATE_RELATIVE(c, "e from the dialog's circulation and downwash", cl * cl / (PI * ar * cdi),
                          hv::ref(1.0, "elliptic planform, untwisted: Munk's e = 1"), 0.01);
    }
}
