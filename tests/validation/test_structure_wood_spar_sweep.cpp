// The wooden box spar of a swept wing against the closed forms of a spar
// along the swept quarter-chord line: on a constant-chord wing under its
// uniform net load w per metre of span, the moment normal to the spar at a
// spanwise distance y from the root is w·(s − y)²/(2 cos Λ) (the levers
// along the spar are 1/cos Λ longer than along the span), the shear
// w·(s − y) as on a straight wing, the spar s/cos Λ long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
SparInputs swept_wing(double sweep_deg) {
    SparInputs in;
    for (int i = 0; i < STATIONS; ++i)
        in.stations.emplace_back(i == STATIONS - 1 ? SEMI_SPAN : SEMI_SPAN * i / (STATIONS - 1), CHORD);
    in.area_m2 = 2.0 * SEMI_SPAN * CHORD / 1e6;
    in.mass_kg = 95.0;
    in.flange_margin = 1.0;
    in.sweep_deg = sweep_deg;
    return in;
}

// The net load per metre of span [kgf/m] of the envelope's seven points,
// from the inputs alone: Vs = √(16·W/(S·CLmax)), VA = Vs·√n1, CL =
// 16·n·W/(V²·S) held within ±CLmax, α = CL/2π, CD = 0.012 + 0.02·CL²,
// Cn = CL·cos α + CD·sin α, q = V²/16 on the chord, less n times the wing
// half's weight spread along the semi-span.
// One envelope point on the rectangular wing: its net load w [kgf/m] and
// its torque per length t = q·Cmζ·c² [kgf·m/m], Cmζ = Cm,ac + (ζ − ¼)·CL.
struct NetLoad {
    double w, t;
};

// The bending moment normal to a spar swept by Λ, kgf·m, at a lever ℓ [m]
// from the tip: statics of the outboard wing about a point of the spar. Its
// loads' moment has the streamwise component Mx = w·ℓ²/2 (spanwise levers)
// and the spanwise one My = −tan Λ·Mx + T, T = t·ℓ the torque of its
// couples (nose-up positive); normal to the spar, (cos Λ, −sin Λ)·(Mx, My)
// = Mx/cos Λ − T·sin Λ.
double swept_moment(const NetLoad& load, double lever, double sweep_deg) {
    const double a = sweep_deg * PI / 180.0, mx = load.w * lever * lever / 2.0;
    const double my = -std::tan(a) * mx + load.t * lever;
    return std::cos(a) * mx - std::sin(a) * my;
}

std::vector<NetLoad> net_loads(const SparInputs& in) {
    const double vs = std::sqrt(16.0 * in.mass_kg / (in.area_m2 * in.cl_max));
    const double vd = in.speed_dive, vc = in.speed_cruise, s = SEMI_SPAN / 1000.0, c = CHORD / 1000.0;
    std::vector<NetLoad> out;
    for (const auto& [speed, factor] : std::vector<std::pair<double, double>>{
             {vs * std::sqrt(in.n1), in.n1}, {vd, in.n2}, {vd, 0.0}, {vc, 1.0}, {vs, 1.0}, {vd, 1.0}, {vd, in.n1}}) {
        const double cl = 16.0 * factor * in.mass_kg / (speed * speed * in.area_m2);
        const double held = std::clamp(cl, -in.cl_max, in.cl_max);
        const double alpha = held / (2.0 * PI), cd = 0.012 + 0.02 * held * held;
        const double q = speed * speed / 16.0;
        out.push_back({q * (cl * std::cos(alpha) + cd * std::sin(alpha)) * c - factor * in.wing_mass_kg / s,
                       q * (in.cm_ac + (in.axis_position - 0.25) * cl) * c * c});
    }
    return out;
}

using halvane::testing::two_rectangles;
using halvane::testing::TwoRectangles;

// The box plywood t2 closes the box across the top and the bottom of the
// spar height H, over the flanges: the two rectangles lie in the depth
// between its inner faces, H − 2·t2.
double flange_room(const SparInputs& in, double H) { return H - 2.0 * in.box_web_thickness_mm; }

double simpson(const std::function<double(double)>& f, double a, double b, int m) {
    double sum = f(a) + f(b);
    for (int k = 1; k < m; ++k) sum += (k % 2 ? 4.0 : 2.0) * f(a + (b - a) * k / m);
    return sum * (b - a) / (3.0 * m);
}

}  // namespace

// Aft and forward sweep alike: the spar must hold the moment along it at
// every station, its root moment and tip deflection are those of the longer
// spar, its shear that of the span. Before the spar was taken along the
// swept line, the flanges were sized for cos Λ of the moment (the root
// 6.4 % over its allowable at ±20°, 28.7 % at 39°), the tip deflection read
// cos³ Λ of the spar's (0.830 at ±20°, 0.469 at 39°) and the flange mass
// cos Λ of a spar 1/cos Λ long.
TEST(StructureWoodSparSweep, SparAlongTheSweptQuarterChordLine) {
    for (const double sweep : {0.0, 20.0, 39.0, -20.0}) {
        const SparInputs in = swept_wing(sweep);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << sweep;
        const double cos_sweep = std::cos(sweep * PI / 180.0), s = SEMI_SPAN / 1000.0;
        const std::vector<NetLoad> w = net_loads(in);
        const hv::Case c{"structure", "wooden box spar, swept wing",
                         "1 m chord (its chord loading the envelope), 13.4 m span, 18 stations, sweep " +
                             halvane::format_g(sweep, 3) + "°"};

        // Every case at the ultimate factor, both fibres, every station
        // that carries a moment.
        const WoodMaterial& m = in.flange_material;
        double worst = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i) {
            const TwoRectangles sec =
                two_rectangles(r.flange_width_mm[i], flange_room(in, r.height_mm[i]), r.flange_upper[i], r.flange_lower[i]);
            const double lever = s - r.station_mm[i] / 1000.0;
            for (const NetLoad& load : w) {
                const double M = swept_moment(load, lever, sweep) * 1000.0 * in.safety_factor;  // kgf·mm
                worst = std::max({worst, std::fabs(M * sec.top / sec.inertia) / (M >= 0 ? m.compress : m.tensile),
                                  std::fabs(M * sec.bottom / sec.inertia) / (M >= 0 ? m.tensile : m.compress)});
            }
        }
        VALIDATE_AT_MOST(c, "largest extreme-fibre stress / allowable, ultimate load", worst,
                         hv::ref(1.0, "σ = M·y/I of the two rectangles, M = w(s − y)²/(2 cos Λ) − T·sin Λ, ≤ σc or σt"));

        // The design case: the largest root moment, the first on a tie.
        std::size_t design = 0;
        for (std::size_t k = 1; k < w.size(); ++k)
            if (std::fabs(swept_moment(w[k], s, sweep)) > std::fabs(swept_moment(w[design], s, sweep))) design = k;
        const double wd = w[design].w;
        VALIDATE_RELATIVE(c, "design case's root bending moment [kgf·m]", r.ultimate_moment[0] / in.safety_factor,
                          hv::ref(std::fabs(swept_moment(w[design], s, sweep)),
                                  "statics about the swept spar: w·s²/(2 cos Λ) − t·s·sin Λ"),
                          1e-9);
        VALIDATE_RELATIVE(c, "design case's root shear [kgf]", r.ultimate_shear[0] / in.safety_factor,
                          hv::ref(std::fabs(wd) * s, "w·s, as on a straight wing"), 1e-9);

        // Along the spar, x from 0 to L = s/cos Λ: the load per length of
        // spar is w·cos Λ, M(x) = w·cos Λ·(L − x)²/2 − t·(L − x)·cos Λ·sin Λ, and the tip rises by
        // ∫ M·(L − x)/(E·I) dx, the designed flanges running linearly.
        const double L = SEMI_SPAN / cos_sweep;  // mm
        const Eigen::ArrayXd x = r.station_mm / cos_sweep;
        const auto along = [&](const Eigen::ArrayXd& v, double at) {
            Eigen::Index i = 0;
            while (i + 2 < x.size() && at > x[i + 1]) ++i;
            return v[i] + (v[i + 1] - v[i]) * (at - x[i]) / (x[i + 1] - x[i]);
        };
        const double per_g = in.deflection_load_factor / in.n1;  // the design case is at n1 here
        const double tip = simpson(
            [&](double at) {
                const TwoRectangles sec = two_rectangles(along(r.flange_width_mm, at), flange_room(in, along(r.height_mm, at)),
                                                         along(r.flange_upper, at), along(r.flange_lower, at));
                const double M = swept_moment(w[design], (L - at) * cos_sweep / 1000.0, sweep) * 1000.0 * per_g;  // kgf·mm
                return M * (L - at) / (m.young * sec.inertia);
            },
            0.0, L, 4000);
        VALIDATE_RELATIVE(c, "tip deflection [mm]", r.deflection_mm[r.station_mm.size() - 1],
                          hv::ref(tip, "Euler–Bernoulli ∫M(L − x)/EI dx along the spar, L = s/cos Λ"), 1e-4);
        const double volume = simpson(
            [&](double at) {
                return along(r.flange_width_mm, at) * (along(r.flange_upper, at) + along(r.flange_lower, at));
            },
            0.0, L, 4000);  // mm³; exact for each panel's quadratic only at its ends, hence fine steps
        VALIDATE_RELATIVE(c, "flange mass of the wing half [kg]", r.flange_mass_kg,
                          hv::ref(m.gravity * volume / 1e6, "flanges s/cos Λ long × specific gravity"), 1e-4);
    }
}

// A tapered swept wing, 10 m span, 1.8 m chord at the root to 0.6 m at the
// tip, a 150 kg glider at n1 = 4 and n2 = −2, its stations' own area the wing
// area. On the linear taper c(y) = c0 + k·y every case's net load per area
// is one number K (q·Cn less n times the wing half's weight over its area),
// so along the spar swept by Λ the moment at a spanwise distance y from the
// root is M(y) = K·F(y)/cos Λ − q·Cmζ·G(y)·sin Λ, F(y) = ∫_y^L c(s)(s − y) ds =
// c0·(L − y)²/2 + k·(L − y)²·(2L + y)/6, G(y) = ∫_y^L c(s)² ds (the couples'
// torque, whose share sin Λ bends the swept spar). The spar is sized for a
// second span loading too, Schrenk's: the air load q·Cn spread as the mean
// of the chord and the elliptic chord of the same area A, ce(s) =
// 4A/(π·L)·√(1 − s²/L²), which adds q·Cn·(E(y) − F(y))/2 to the moment,
// E(y) = ∫_y^L ce(s)(s − y) ds = ce(0)·L²·((1 − x²)^{3/2}/3 − x·R(x)),
// x = y/L, R(x) = π/4 − (x·√(1 − x²) + asin x)/2; of each panel's couple
// the lift's moment about the axis, q·(ζ − ¼)·CL·c², goes with its air load,
// times its share of Schrenk's over its share of the chord's, and the
// section's own q·Cm,ac·c² stays as under the chord's. Each case's moment
// is the larger of the two. Every case at the ultimate factor, σ = M·y/I of
// the two rectangles, at and between the stations (the section interpolated linearly, 128 points a panel), aft and
// forward sweep.
TEST(StructureWoodSparSweep, TaperedSweptWingHoldsAtAndBetweenTheStations) {
    constexpr double L = 5000.0, C0 = 1800.0, CT = 600.0;  // mm
    constexpr int N = 14;
    for (const double sweep : {25.0, -20.0}) {
        SparInputs in;
        for (int i = 0; i < N; ++i) {
            const double y = i == N - 1 ? L : L * i / (N - 1);
            in.stations.emplace_back(y, C0 + (CT - C0) * y / L);
        }
        in.area_m2 = (C0 + CT) * L / 1e6;  // both halves
        in.mass_kg = 150.0, in.cl_max = 1.3, in.wing_mass_kg = 15.0;
        in.n1 = 4.0, in.n2 = -2.0, in.speed_dive = 35.0, in.speed_cruise = 22.0, in.safety_factor = 1.5;
        in.thickness_ratio = 0.14, in.spar_height_margin_mm = 15.0, in.cm_ac = -0.03;
        in.flange_width_root_mm = 50.0, in.flange_width_tip_mm = 15.0, in.flange_margin = 1.0, in.flange_min_mm = 3.0;
        in.web_thickness_mm = 2.0, in.box_web_thickness_mm = 1.5, in.box_width_root_mm = 200.0, in.box_width_tip_mm = 60.0;
        in.sweep_deg = sweep;
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << sweep;

        const double cos_sweep = std::cos(sweep * PI / 180.0), half_area = in.area_m2 / 2.0;
        const double vs = std::sqrt(16.0 * in.mass_kg / (in.area_m2 * in.cl_max));
        std::vector<double> per_area;  // K of each envelope point [kgf/m²]
        std::vector<double> air;       // q·Cn of each envelope point [kgf/m²]
        std::vector<double> couple;    // q·Cmζ of each envelope point [kgf/m²], Cmζ = Cm,ac + (ζ − ¼)·CL
        std::vector<double> own;       // q·Cm,ac of each envelope point [kgf/m²], the section's own couple
        for (const auto& [speed, factor] : std::vector<std::pair<double, double>>{
                 {vs * std::sqrt(in.n1), in.n1}, {in.speed_dive, in.n2}, {in.speed_dive, 0.0}, {in.speed_cruise, 1.0},
                 {vs, 1.0}, {in.speed_dive, 1.0}, {in.speed_dive, in.n1}}) {
            const double cl = 16.0 * factor * in.mass_kg / (speed * speed * in.area_m2);
            const double held = std::clamp(cl, -in.cl_max, in.cl_max);
            const double alpha = held / (2.0 * PI), cd = 0.012 + 0.02 * held * held;
            air.push_back(speed * speed / 16.0 * (cl * std::cos(alpha) + cd * std::sin(alpha)));
            per_area.push_back(air.back() - factor * in.wing_mass_kg / half_area);
            couple.push_back(speed * speed / 16.0 * (in.cm_ac + (in.axis_position - 0.25) * cl));
            own.push_back(speed * speed / 16.0 * in.cm_ac);
        }
        const double k = (CT - C0) / L;
        const auto F = [&](double y) {  // mm³
            return C0 * (L - y) * (L - y) / 2.0 + k * (L - y) * (L - y) * (2.0 * L + y) / 6.0;
        };
        // ∫_y^L c(s)² ds [mm³]: the torque of a couple q·Cmζ·c² per length.
        const auto G = [&](double y) { return (std::pow(CT, 3) - std::pow(C0 + k * y, 3)) / (3.0 * k); };
        // The elliptic chord's area outboard of y [mm²] and its first moment about y [mm³].
        const double root = 4.0 * half_area * 1e6 / (PI * L);
        const auto rest = [&](double y) {
            const double x = std::min(y / L, 1.0);
            return PI / 4.0 - (x * std::sqrt(1.0 - x * x) + std::asin(x)) / 2.0;
        };
        const auto E = [&](double y) {
            const double x = std::min(y / L, 1.0), w = std::sqrt(1.0 - x * x);
            return root * L * L * (w * w * w / 3.0 - x * rest(y));
        };
        // Schrenk's G: each panel's ∫ c² outboard of y times its share of Schrenk's loading over the chord's.
        const auto schrenk_G = [&](double y) {
            double sum = 0.0;
            for (std::size_t p = 0; p + 1 < in.stations.size(); ++p) {
                const double a = in.stations[p].first, b = in.stations[p + 1].first, from = std::max(a, y);
                if (!(b > from)) continue;
                const double chord_share = (in.stations[p].second + in.stations[p + 1].second) / 2.0 * (b - a);
                const double ellipse_share = root * L * (rest(a) - rest(b));
                sum += (G(from) - G(b)) * 0.5 * (chord_share + ellipse_share) / chord_share;
            }
            return sum;
        };
        // Normal to the swept spar, kgf·mm: the spanwise moment over cos Λ
        // less sin Λ times the torque (statics about a point of the spar),
        // the larger of the two loadings'.
        const double sin_sweep = std::sin(sweep * PI / 180.0);
        const auto moment = [&](std::size_t j, double y) {
            const double by_chord = per_area[j] / 1e6 * F(y) / cos_sweep - sin_sweep * couple[j] / 1e6 * G(y);
            const double by_schrenk = (per_area[j] * F(y) + 0.5 * air[j] * (E(y) - F(y))) / 1e6 / cos_sweep -
                                      sin_sweep * (own[j] * G(y) + (couple[j] - own[j]) * schrenk_G(y)) / 1e6;
            return std::fabs(by_schrenk) > std::fabs(by_chord) ? by_schrenk : by_chord;
        };
        const WoodMaterial& m = in.flange_material;
        double worst = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            for (int q = 0; q < 128; ++q) {
                const double f = q / 128.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const TwoRectangles sec =
                    two_rectangles(at(r.flange_width_mm), flange_room(in, at(r.height_mm)), at(r.flange_upper), at(r.flange_lower));
                for (std::size_t j = 0; j < per_area.size(); ++j) {
                    const double M = moment(j, at(r.station_mm)) * in.safety_factor;  // kgf·mm
                    worst = std::max({worst, std::fabs(M * sec.top / sec.inertia) / (M >= 0 ? m.compress : m.tensile),
                                      std::fabs(M * sec.bottom / sec.inertia) / (M >= 0 ? m.tensile : m.compress)});
                }
            }
        const hv::Case c{"structure", "wooden box spar, swept wing",
                         "tapered 1.8 to 0.6 m, 10 m span, 14 stations, sweep " + halvane::format_g(sweep, 3) + "°"};
        std::size_t design = 0;
        for (std::size_t j = 1; j < per_area.size(); ++j)
            if (std::fabs(moment(j, 0.0)) > std::fabs(moment(design, 0.0))) design = j;
        VALIDATE_RELATIVE(c, "design case's root bending moment [kgf·m]", r.ultimate_moment[0] / in.safety_factor,
                          hv::ref(std::fabs(moment(design, 0.0)) / 1000.0,
                                  "K·∫₀ᴸ c(s)·s ds/cos Λ − q·Cmζ·∫₀ᴸ c² ds·sin Λ on the linear taper, "
                                  "or Schrenk's if larger"),
                          1e-9);
        VALIDATE_AT_MOST(c, "largest extreme-fibre stress / allowable, at and between the stations", worst,
                         hv::ref(1.0 + 1e-9,
                                 "σ = M·y/I of the two rectangles, M = K·F(y)/cos Λ − T(y)·sin Λ or Schrenk's, ≤ σc or σt"));
    }
}

// A 300 kg glider on the rectangular wing swept by 30° (aft and forward),
// its section nose-down (Cm,ac −0.12) up to a dive speed of 60 m/s: the
// pitching couples bend the swept spar by sin Λ of their torque. In case Do
// (0 G at VD) no lift and no weight bend it, and the moment normal to the
// spar is the couples' alone, −t·s·sin Λ at the root. Every case at the
// ultimate factor, σ = M·y/I of the two rectangles at and between the
// stations (the section linear between them, 64 points a panel), M by the
// statics of the outboard wing about a point of the spar.
TEST(StructureWoodSparSweep, PitchingCouplesBendASweptSpar) {
    for (const double sweep : {30.0, -30.0}) {
        SparInputs in = swept_wing(sweep);
        in.mass_kg = 300.0, in.cl_max = 1.4, in.wing_mass_kg = 40.0, in.cm_ac = -0.12;
        in.n1 = 5.3, in.n2 = -2.65, in.speed_dive = 60.0, in.speed_cruise = 40.0, in.safety_factor = 1.5;
        in.flange_width_root_mm = 60.0, in.flange_width_tip_mm = 20.0, in.flange_min_mm = 2.0;
        in.spar_height_margin_mm = 10.0, in.web_thickness_mm = 3.0, in.box_web_thickness_mm = 2.0;
        in.box_width_root_mm = 250.0, in.box_width_tip_mm = 80.0;
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << sweep;
        const std::vector<NetLoad> w = net_loads(in);
        const double s = SEMI_SPAN / 1000.0;
        const hv::Case c{"structure", "wooden box spar, swept wing",
                         "300 kg glider, 1 m chord (its chord loading the envelope), 13.4 m span, Cm,ac −0.12, VD 60 m/s, sweep " +
                             halvane::format_g(sweep, 3) + "°"};
        VALIDATE_RELATIVE(c, "root bending moment of case Do (0 G at VD) [kgf·m]", r.cases.at("Do").net_moment[0],
                          hv::ref(swept_moment(w[2], s, sweep), "statics about the swept spar: −q·Cm,ac·c²·s·sin Λ"),
                          1e-9);
        const WoodMaterial& m = in.flange_material;
        double worst = 0.0;
        for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
            for (int q = 0; q < 64; ++q) {
                const double f = q / 64.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const TwoRectangles sec =
                    two_rectangles(at(r.flange_width_mm), flange_room(in, at(r.height_mm)), at(r.flange_upper), at(r.flange_lower));
                const double lever = s - at(r.station_mm) / 1000.0;
                for (const NetLoad& load : w) {
                    const double M = swept_moment(load, lever, sweep) * 1000.0 * in.safety_factor;  // kgf·mm
                    worst = std::max({worst, std::fabs(M * sec.top / sec.inertia) / (M >= 0 ? m.compress : m.tensile),
                                      std::fabs(M * sec.bottom / sec.inertia) / (M >= 0 ? m.tensile : m.compress)});
                }
            }
        VALIDATE_AT_MOST(c, "largest extreme-fibre stress / allowable, at and between the stations", worst,
                         hv::ref(1.0 + 1e-9, "σ = M·y/I, M = w(s − y)²/(2 cos Λ) − t·(s − y)·sin Λ, ≤ σc or σt"));
    }
}

// The torsion box on the rectangular wing swept by Λ, its box planned 3 mm
// wide so that the torque widens it almost everywhere, Cm,ac −0.12. The
// box's width b runs along the chord (its rear web stands at ζ + b/c of the
// streamwise section), and the box lies along the spar: in the section
// normal to the spar it is b·cos Λ wide, its walls' mid-line
// (H − t2) × (b·cos Λ − (t1 + t2)/2), and the torque about the spar is
// cos Λ of the couples' spanwise torque T = t·(s − y). Bredt–Batho in that
// section, every case at the ultimate factor, at and between the stations
// (the box's width running linearly, 64 points a panel): the box webs are at
// their allowable where the torque sizes the box, and nowhere past it. Taken
// as wide across the spar as along the chord, they came out 2.3 %, 5.7 % and
// 11.1 % over at 20°, 30° and 39° of sweep, and 5.7 % at 30° forward. The
// twist of case A is θ = ∫ ∮q ds/(G·t)/(2A) along the spar, the spar web
// carrying qT + qF (qF = V/h between the flange centroids) and the rest of
// the walls qT; the box plywood is the wood of two covers b·cos Λ across the
// spar and of the rear web H deep, all s/cos Λ long.
TEST(StructureWoodSparSweep, TorsionBoxInTheSectionNormalToTheSweptSpar) {
    for (const double sweep : {0.0, 20.0, 30.0, 39.0, -30.0}) {
        SparInputs in = swept_wing(sweep);
        in.cm_ac = -0.12, in.safety_factor = 2.5;
        in.box_width_root_mm = in.box_width_tip_mm = 3.0;
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged()) << sweep;
        const std::vector<NetLoad> w = net_loads(in);
        const double cos_sweep = std::cos(sweep * PI / 180.0), s = SEMI_SPAN / 1000.0;
        const double sf = in.safety_factor, tau = in.web_shear_allowable, t1 = r.web_thickness_mm;
        const double t2 = in.box_web_thickness_mm;
        const Eigen::Index n = r.station_mm.size();
        const hv::Case c{"structure", "wooden box spar, swept wing",
                         "1 m chord (its chord loading the envelope), 13.4 m span, 18 stations, Cm,ac −0.12, box planned 3 mm wide, sweep " +
                             halvane::format_g(sweep, 3) + "°"};
        // The mid-line area [mm²] of the box normal to the spar.
        const auto area = [&](double H, double b) { return (H - t2) * (b * cos_sweep - 0.5 * (t1 + t2)); };
        double worst = 0.0, widened = 0.0;  // box web stress / allowable: anywhere, at the widened stations
        for (Eigen::Index i = 0; i + 1 < n; ++i)
            for (int q = 0; q < 64; ++q) {
                const double f = q / 64.0;
                const auto at = [&](const Eigen::ArrayXd& a) { return a[i] + (a[i + 1] - a[i]) * f; };
                const double lever = s - at(r.station_mm) / 1000.0;
                double torque = 0.0;  // kgf·m about the spar
                for (const NetLoad& load : w) torque = std::max(torque, std::fabs(load.t * lever) * cos_sweep);
                const double ratio = sf * torque * 1000.0 / (2.0 * area(at(r.height_mm), at(r.box_width_mm)) * t2 * tau);
                worst = std::max(worst, ratio);
                if (q == 0 && r.box_width_mm[i] > in.box_width_root_mm + 1e-6) widened = std::max(widened, ratio);
            }
        VALIDATE_AT_MOST(c, "box webs of the box as widened, largest shear stress / allowable, at and between the stations",
                         worst, hv::ref(1.0 + 1e-9, "Bredt–Batho normal to the spar: T·cos Λ/(2·(H − t2)·(b·cos Λ − (t1 + t2)/2)·t2) ≤ τ"));
        VALIDATE_RELATIVE(c, "box webs where the torque widens the box, largest shear stress / allowable", widened,
                          hv::ref(1.0, "the least box width puts T·cos Λ/(2·A·t2) at τ"), 1e-6);

        // Twist of case A at its limit load, Simpson along the spar.
        const NetLoad& a = w[0];
        const double G1 = in.web_shear_modulus, G2 = in.box_shear_modulus, L = SEMI_SPAN / cos_sweep;  // mm
        const auto along = [&](const Eigen::ArrayXd& v, double x) {
            const double y = x * cos_sweep;
            Eigen::Index i = 0;
            while (i + 2 < n && y > r.station_mm[i + 1]) ++i;
            return v[i] + (v[i + 1] - v[i]) * (y - r.station_mm[i]) / (r.station_mm[i + 1] - r.station_mm[i]);
        };
        const double twist = simpson(
            [&](double x) {
                const double lever = s - x * cos_sweep / 1000.0, H = along(r.height_mm, x), b = along(r.box_width_mm, x);
                const double A = area(H, b), width = b * cos_sweep - 0.5 * (t1 + t2);
                const double gap = flange_room(in, H) - 0.5 * (along(r.flange_upper, x) + along(r.flange_lower, x));
                const double qT = a.t * lever * cos_sweep * 1000.0 / (2.0 * A), qF = a.w * lever / gap;
                return ((qT + qF) * (H - t2) / (G1 * t1) + qT * (2.0 * width + H - t2) / (G2 * t2)) / (2.0 * A);
            },
            0.0, L, 4000);
        VALIDATE_RELATIVE(c, "tip twist of case A at limit load [°]", r.twist_deg.at("A")[n - 1],
                          hv::ref(twist * 180.0 / PI, "Bredt–Batho ∫∮q ds/(G·t)/(2A) along the spar, L = s/cos Λ"), 1e-6);

        // The box plywood: grade 1.0 mm weighs 900 g/m².
        ASSERT_DOUBLE_EQ(t2, 1.0);
        const double covers = simpson([&](double x) { return 2.0 * along(r.box_width_mm, x) * cos_sweep; }, 0.0, L, 4000);
        const double rear = simpson([&](double x) { return along(r.height_mm, x); }, 0.0, L, 4000);
        VALIDATE_RELATIVE(c, "box plywood mass of the wing half [kg]", r.box_mass_kg,
                          hv::ref(0.9 * (covers + rear) / 1e6, "two covers b·cos Λ wide and the rear web H deep, s/cos Λ long, 900 g/m²"),
                          1e-6);
    }
}
