// The wooden box spar as sized, checked by statics of its own: for wings of
// many kinds (short and long, light and heavy, woods and safety factors,
// thick plywood, sweep, one- and two-stage dihedral, tapers from none to
// 0.1) each case's loads are integrated here from the wing's shape, under
// both span loadings the spar is sized for, and the stresses of the sized
// section, as it runs linearly between the stations, are taken at the
// stations and between them: the flanges' extreme fibres (M·y/I), the spar
// web's shear flow (V·Q/I at the neutral axis with the torsion flow
// T/(2A) of the box), the box webs' torsion flow and the glue lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "structure/wood_spar.h"

using namespace halvane::structure;

namespace {

constexpr double DEG = std::numbers::pi / 180.0;

struct Wing {
    const char* label;
    double semi_span_mm, root_chord_mm, tip_chord_mm;
    int stations;
    double mass_kg, wing_mass_kg, n1, n2, speed_dive, speed_cruise, safety_factor;
    int material;
    double web_mm, box_web_mm, margin_mm;
    double sweep_deg, dihedral_deg, dihedral_outer_deg, dihedral_break;
};

// A linear planform; the wing area is the stations' own, so each half wing
// lifts n·W/2.
SparInputs inputs_of(const Wing& w) {
    SparInputs in;
    for (int i = 0; i < w.stations; ++i) {
        const double f = static_cast<double>(i) / (w.stations - 1);
        in.stations.emplace_back(w.semi_span_mm * f, w.root_chord_mm + (w.tip_chord_mm - w.root_chord_mm) * f);
    }
    in.area_m2 = w.semi_span_mm * (w.root_chord_mm + w.tip_chord_mm) / 1e6;
    in.mass_kg = w.mass_kg;
    in.wing_mass_kg = w.wing_mass_kg;
    in.n1 = w.n1;
    in.n2 = w.n2;
    in.speed_dive = w.speed_dive;
    in.speed_cruise = w.speed_cruise;
    in.safety_factor = w.safety_factor;
    in.flange_material = FLANGE_MATERIALS.at(static_cast<size_t>(w.material));
    in.web_thickness_mm = w.web_mm;
    in.box_web_thickness_mm = w.box_web_mm;
    in.spar_height_margin_mm = w.margin_mm;
    in.sweep_deg = w.sweep_deg;
    in.dihedral_deg = w.dihedral_deg;
    in.dihedral_outer_deg = w.dihedral_outer_deg;
    in.dihedral_break = w.dihedral_break;
    return in;
}

// The wing's shape as the statics below see it: y along the span [m].
struct Shape {
    const SparInputs& in;
    double span;  // m

    double chord(double y) const {
        const auto& s = in.stations;
        const double c0 = s.front().second / 1000.0, c1 = s.back().second / 1000.0;
        return c0 + (c1 - c0) * y / span;
    }
    bool outer(double y) const { return in.dihedral_break < 1.0 && y > in.dihedral_break * span; }
    double dihedral(double y) const { return (outer(y) ? in.dihedral_outer_deg : in.dihedral_deg) * DEG; }
    // Height of the spar line above the root.
    double rise(double y) const {
        const double knee = std::min(y, in.dihedral_break * span);
        return in.dihedral_break < 1.0
                   ? knee * std::tan(in.dihedral_deg * DEG) + (y - knee) * std::tan(in.dihedral_outer_deg * DEG)
                   : y * std::tan(in.dihedral_deg * DEG);
    }
};

// Σ over [from, span] of f(y) dy, split where the chord's stations and the
// dihedral break lie: Simpson's rule, exact for the quadratics of each piece.
template <class F>
double integral(const Shape& s, double from, F f) {
    std::vector<double> cuts{from, s.span};
    for (const auto& st : s.in.stations) cuts.push_back(st.first / 1000.0);
    if (s.in.dihedral_break < 1.0) cuts.push_back(s.in.dihedral_break * s.span);
    std::sort(cuts.begin(), cuts.end());
    double sum = 0.0;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double a = std::max(cuts[k], from), b = cuts[k + 1];
        if (!(b > a)) continue;
        // Each piece in eight, the end points nudged inside it so that the
        // dihedral read is the piece's own, not its neighbour's.
        for (int h = 0; h < 8; ++h) {
            const double l = a + (b - a) * h / 8.0, r = a + (b - a) * (h + 1) / 8.0;
            sum += (r - l) / 6.0 * (f(l + 1e-15 * s.span) + 4.0 * f(0.5 * (l + r)) + f(r - 1e-15 * s.span));
        }
    }
    return sum;
}

// Σ over [from, span] of f(y)·ce(y) dy, ce the elliptic chord of the wing
// half's semi-span and area with ce(0) = `root` [m]: in θ, y = span·sin θ,
// the integrand f·root·span·cos²θ is smooth up to the tip, split at the same
// places as `integral` and each piece in eight by Simpson's rule.
template <class F>
double elliptic_integral(const Shape& s, double root, double from, F f) {
    std::vector<double> cuts{from, s.span};
    for (const auto& st : s.in.stations) cuts.push_back(st.first / 1000.0);
    if (s.in.dihedral_break < 1.0) cuts.push_back(s.in.dihedral_break * s.span);
    std::sort(cuts.begin(), cuts.end());
    const auto angle = [&](double y) { return std::asin(std::clamp(y / s.span, 0.0, 1.0)); };
    const auto g = [&](double t) { return f(s.span * std::sin(t)) * root * s.span * std::cos(t) * std::cos(t); };
    double sum = 0.0;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double a = angle(std::max(cuts[k], from)), b = angle(cuts[k + 1]);
        if (!(b > a)) continue;
        for (int h = 0; h < 8; ++h) {
            const double l = a + (b - a) * h / 8.0, r = a + (b - a) * (h + 1) / 8.0, nudge = 1e-13 * (b - a);
            sum += (r - l) / 6.0 * (g(l + nudge) + 4.0 * g(0.5 * (l + r)) + g(r - nudge));
        }
    }
    return sum;
}

// Schrenk's span loading: the air load q·cn spread as the mean of the chord
// and the elliptic chord of the same semi-span and area, 4A/(π·s)·√(1 − y²/s²);
// of each panel's couple the lift's moment about the axis, (ζ − ¼)·CL of
// Cmζ, goes with its air load (times the panel's share of Schrenk's loading
// over its share of the chord's), the section's own Cm,ac stays as the chord
// squared.
struct Schrenk {
    double root;                 // elliptic chord at the root [m]
    std::vector<double> ratios;  // per panel, root first
};
Schrenk schrenk_of(const Shape& s) {
    const double area = integral(s, 0.0, [&](double y) { return s.chord(y); });
    Schrenk out{4.0 * area / (std::numbers::pi * s.span), {}};
    for (size_t k = 0; k + 1 < s.in.stations.size(); ++k) {
        const double a = s.in.stations[k].first / 1000.0, b = s.in.stations[k + 1].first / 1000.0;
        const auto one = [](double) { return 1.0; };
        const double chord = integral(s, a, [&](double y) { return s.chord(y); }) -
                             integral(s, b, [&](double y) { return s.chord(y); });
        const double ellipse = elliptic_integral(s, out.root, a, one) - elliptic_integral(s, out.root, b, one);
        out.ratios.push_back(0.5 * (chord + ellipse) / chord);
    }
    return out;
}

// One case's loads on the spar at y0 [m], outboard of it: the bending moment
// normal to the spar (kgf·mm, positive bends the tip up), the shear normal to
// the spar (kgf, up) and the torque about the spar (kgf·mm, nose up). The
// air load of a panel is normal to it, 1/cos Γ of its upward lift q·cn·c; the
// couple q·c²·Cm on the panel's own length alike; the weight is vertical,
// spread as the chord. Under Schrenk's loading (`schrenk` given) half the
// air load is spread as the elliptic chord. On a swept wing the spar runs
// along the quarter-chord line: normal to it the moment vector of the loads
// is Mx/cos Λ − T·sin Λ, along it T·cos Λ.
struct Loads {
    double moment, shear, torque;
};
Loads loads_at(const Shape& s, const LoadCase& c, double y0, const Schrenk* schrenk = nullptr) {
    const double q = c.speed * c.speed / LIFT_CONSTANT;
    const double chord_area = integral(s, 0.0, [&](double y) { return s.chord(y); });
    const double weight = s.in.wing_mass_kg / chord_area;  // kgf per m² of chord-span
    const double g0 = s.dihedral(y0 + 1e-12 * s.span), z0 = s.rise(y0);
    const double share = schrenk ? 0.5 : 1.0;  // of the air load spread as the chord
    const auto normal = [&](double y) { return q * c.cn * share * s.chord(y) / std::cos(s.dihedral(y)); };
    const auto ratio = [&](double y) {
        if (!schrenk) return 1.0;
        size_t k = 0;
        while (k + 2 < s.in.stations.size() && y > s.in.stations[k + 1].first / 1000.0) ++k;
        return schrenk->ratios[k];
    };
    const auto couple = [&](double y) {
        const double own = s.in.cm_ac;
        return q * s.chord(y) * s.chord(y) * (own + (c.cm_axis - own) * ratio(y)) / std::cos(s.dihedral(y));
    };
    // The elliptic half of Schrenk's air load, per elliptic chord.
    const auto ellipse = [&](double y) { return q * c.cn * 0.5 / std::cos(s.dihedral(y)); };
    const auto outboard = [&](auto f_chord, auto f_ellipse) {
        return integral(s, y0, f_chord) + (schrenk ? elliptic_integral(s, schrenk->root, y0, f_ellipse) : 0.0);
    };
    const auto lever = [&](double y) {
        const double g = s.dihedral(y), dy = y - y0, dz = s.rise(y) - z0;
        return dy * std::cos(g) + dz * std::sin(g);
    };
    const double mx = outboard(
        [&](double y) { return normal(y) * lever(y) - c.load_factor * weight * s.chord(y) * (y - y0); },
        [&](double y) { return ellipse(y) * lever(y); });
    const double shear = outboard(
        [&](double y) {
            return normal(y) * std::cos(s.dihedral(y) - g0) - c.load_factor * weight * s.chord(y) * std::cos(g0);
        },
        [&](double y) { return ellipse(y) * std::cos(s.dihedral(y) - g0); });
    const double torque = integral(s, y0, [&](double y) { return couple(y) * std::cos(s.dihedral(y) - g0); });
    const double sweep = s.in.sweep_deg * DEG;
    return {(mx / std::cos(sweep) - torque * std::sin(sweep)) * 1000.0, shear, torque * std::cos(sweep) * 1000.0};
}

double along(const ArrayXd& v, const ArrayXd& station, double y_mm) {
    for (Eigen::Index i = 0; i + 1 < station.size(); ++i)
        if (y_mm <= station[i + 1]) return v[i] + (v[i + 1] - v[i]) * (y_mm - station[i]) / (station[i + 1] - station[i]);
    return v[station.size() - 1];
}

bool warned(const SparResult& r, const std::string& start) {
    return std::any_of(r.warnings.begin(), r.warnings.end(), [&](const std::string& w) { return w.rfind(start, 0) == 0; });
}

// The largest stress over its allowable of every part of the sized spar,
// every case at ultimate load under both span loadings, at the stations and
// between them; the spar web and the glue lines also under each case's
// envelope, its larger shear with its larger torque. `schrenk_fibre` is the
// flanges' under Schrenk's loading alone.
struct Worst {
    double fibre = 0.0, web = 0.0, box = 0.0, glue = 0.0, schrenk_fibre = 0.0;
};
double larger(double a, double b) { return std::fabs(b) > std::fabs(a) ? b : a; }
Worst worst_ratios(const SparInputs& in, const SparResult& r) {
    const Shape s{in, r.station_mm[r.station_mm.size() - 1] / 1000.0};
    const Schrenk schrenk = schrenk_of(s);
    const WoodMaterial& m = in.flange_material;
    const double sf = in.safety_factor, t1 = r.web_thickness_mm, t2 = in.box_web_thickness_mm;
    const double across = std::cos(in.sweep_deg * DEG);
    std::vector<double> points;
    for (Eigen::Index i = 0; i + 1 < r.station_mm.size(); ++i)
        for (int k = 0; k < 8; ++k)
            points.push_back(r.station_mm[i] + (r.station_mm[i + 1] - r.station_mm[i]) * k / 8.0);
    Worst worst;
    for (const double y : points) {
        const double H = in.thickness_ratio * s.chord(y / 1000.0) * 1000.0 - in.spar_height_margin_mm;
        const double D = H - 2.0 * t2;  // the flanges lie between the box plywood
        const double B = along(r.flange_width_mm, r.station_mm, y);
        const double hu = along(r.flange_upper, r.station_mm, y), hl = along(r.flange_lower, r.station_mm, y);
        const double b = along(r.box_width_mm, r.station_mm, y);
        // Two rectangles: the neutral axis above the bottom face, I about it.
        const double au = B * hu, al = B * hl;
        const double na = (au * (D - hu / 2.0) + al * hl / 2.0) / (au + al);
        const double du = D - hu / 2.0 - na, dl = na - hl / 2.0;
        const double I = B * (hu * hu * hu + hl * hl * hl) / 12.0 + au * du * du + al * dl * dl;
        const double enclosed = (H - t2) * (b * across - 0.5 * (t1 + t2));
        for (const auto& [key, loads] : r.cases) {
            const Loads by_chord = loads_at(s, loads.load_case, y / 1000.0);
            const Loads by_schrenk = loads_at(s, loads.load_case, y / 1000.0, &schrenk);
            const Loads envelope{larger(by_chord.moment, by_schrenk.moment), larger(by_chord.shear, by_schrenk.shear),
                                 larger(by_chord.torque, by_schrenk.torque)};
            const Loads each[] = {by_chord, by_schrenk, envelope};
            for (int k = 0; k < 3; ++k) {
                const Loads& l = each[k];
                const double M = sf * l.moment, V = sf * l.shear, T = sf * l.torque;
                const double top = M * (D - na) / I, bottom = M * na / I;  // compression positive on top
                const double fibre =
                    std::max({top / m.compress, -top / m.tensile, -bottom / m.compress, bottom / m.tensile});
                worst.fibre = std::max(worst.fibre, fibre);
                if (k == 1) worst.schrenk_fibre = std::max(worst.schrenk_fibre, fibre);
                // Upward shear and a nose-up torque run the same way in the
                // front wall of the box, the spar web.
                const double torsion = T / (2.0 * enclosed);
                const double web = V * au * du / I + torsion;
                worst.web = std::max(worst.web, std::fabs(web) / (t1 * in.web_shear_allowable));
                worst.box = std::max(worst.box, std::fabs(torsion) / (t2 * in.web_shear_allowable));
                worst.glue = std::max(worst.glue, std::fabs(web) / (std::min(hu, hl) * m.shear));
            }
        }
    }
    return worst;
}

// Across the range a user types: short and long spars, light and heavy
// aircraft, woods of both tension shares, safety factors, thin and thick
// plywood, aft and forward sweep, one-stage, two-stage and gull dihedral.
const Wing WINGS[] = {
    // label, semi-span, root, tip, stations, W, wing half, n1, n2, VD, VC, SF, wood, t1, t2, margin, Λ, Γ, Γo, break
    {"human-powered", 8500, 1320, 480, 18, 100, 10, 2.0, 1.0, 14, 11, 1.5, 0, 1.0, 1.0, 30, 0, 0, 0, 1},
    {"short spar", 1500, 400, 300, 6, 12, 1, 2.0, 1.0, 0, 0, 1.5, 0, 1.0, 1.0, 10, 0, 0, 0, 1},
    {"very light load", 8500, 1320, 480, 12, 40, 2, 1.5, 0.5, 0, 0, 1.2, 0, 1.0, 1.0, 30, 0, 0, 0, 1},
    {"heavy glider", 7500, 1400, 500, 16, 300, 25, 5.3, -2.65, 60, 40, 1.5, 3, 1.5, 1.5, 20, 0, 0, 0, 1},
    {"thick plywood", 8500, 1320, 480, 10, 100, 10, 2.0, 1.0, 14, 11, 1.5, 1, 2.0, 2.5, 30, 0, 0, 0, 1},
    {"hinoki, safety factor 2", 8500, 1320, 480, 14, 100, 10, 2.0, -0.5, 14, 11, 2.0, 4, 1.0, 1.0, 30, 0, 0, 0, 1},
    {"swept aft", 8500, 1320, 480, 14, 100, 10, 2.0, 1.0, 14, 11, 1.5, 0, 1.0, 1.0, 30, 30, 0, 0, 1},
    {"swept forward", 7500, 1400, 500, 12, 300, 25, 5.3, -2.65, 60, 40, 1.5, 2, 1.5, 1.5, 20, -20, 0, 0, 1},
    {"one-stage dihedral", 8500, 1320, 480, 14, 100, 10, 2.0, 1.0, 14, 11, 1.5, 0, 1.0, 1.0, 30, 0, 10, 10, 1},
    {"two-stage dihedral", 6700, 1350, 550, 12, 250, 20, 3.5, -1.5, 45, 32, 1.5, 0, 1.0, 1.0, 20, 0, 4, 10, 0.55},
    {"gull wing", 8500, 1320, 480, 13, 100, 10, 2.0, -1.0, 14, 11, 1.5, 5, 1.0, 1.0, 30, 0, 12, 2, 0.4},
    {"polyhedral tips, few stations", 7500, 1400, 500, 5, 300, 25, 5.3, -2.65, 60, 40, 1.5, 0, 1.5, 1.5, 20, 0,
     3, 20, 0.7},
};

}  // namespace

// The flanges, the spar web, the box webs and the glue lines of every wing
// hold every case's ultimate load, by statics and section properties worked
// out here, at the stations and between them; a part the sizing could not
// bring within its allowable is warned of, never passed in silence. Sized as
// flat wings, the dihedral wings' flanges were 1.4 % (10°), 3.7 % (4° then
// 10°) and 15.7 % (3° then 20° on five stations) over their allowable, and
// their box webs 1.5 % and 6.4 % over on the last two.
TEST(WoodSparFirstPrinciples, EverySizedPartHoldsItsUltimateLoads) {
    double fullest_flange = 0.0, fullest_web = 0.0, fullest_box = 0.0;
    for (const Wing& w : WINGS) {
        SCOPED_TRACE(w.label);
        const SparInputs in = inputs_of(w);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged());
        const Worst worst = worst_ratios(in, r);
        EXPECT_LE(worst.fibre, 1.0 + 1e-7);
        // Where the sizing warns, the part is said to be short.
        if (!warned(r, "桁ウェブの板厚")) {
            EXPECT_LE(worst.web, 1.0 + 1e-7);
        }
        if (!warned(r, "ボックスウェブの板厚")) {
            EXPECT_LE(worst.box, 1.0 + 1e-7);
        }
        if (!warned(r, "下フランジとウェブの接着面") && !warned(r, "上フランジとウェブの接着面")) {
            EXPECT_LE(worst.glue, 1.0 + 1e-7);
        }
        fullest_flange = std::max(fullest_flange, worst.fibre);
        fullest_web = std::max(fullest_web, worst.web);
        fullest_box = std::max(fullest_box, worst.box);
    }
    // The check is no formality: sized parts work at their allowables (the
    // spar web a little below, sized for the flow V/h of the flange
    // centroids' lever, which V·Q/I never exceeds, and bought by the grade).
    EXPECT_GT(fullest_flange, 0.999);
    EXPECT_GT(fullest_box, 0.999);
    EXPECT_GT(fullest_web, 0.8);
}

// On one stage of dihedral Γ the spar is the flat wing's, 1/cos Γ longer,
// under a normal load 1/cos Γ of the lift: its air moments are 1/cos² Γ of
// the flat wing's, the wing's weight relieving it by its own moment, and its
// shears 1/cos Γ less cos Γ of the weight's.
TEST(WoodSparFirstPrinciples, OneStageOfDihedralLoadsTheSparAsItsStatics) {
    Wing flat = WINGS[0];
    flat.dihedral_break = 1.0;
    const SparResult level = solve_spar(inputs_of(flat));
    for (const double dihedral : {6.0, 15.0, -5.0}) {
        SCOPED_TRACE(dihedral);
        Wing w = flat;
        w.dihedral_deg = dihedral;
        w.dihedral_outer_deg = 40.0;  // beyond the tip: never read
        const SparResult r = solve_spar(inputs_of(w));
        const double c = std::cos(dihedral * DEG);
        for (const auto& [key, loads] : r.cases) {
            SCOPED_TRACE(key);
            const CaseLoads& f = level.cases.at(key);
            const double n = loads.load_case.load_factor;
            EXPECT_TRUE(loads.moment_n.isApprox(f.moment_n / (c * c), 1e-12));
            EXPECT_TRUE(loads.net_moment.isApprox(f.moment_n / (c * c) - n * level.weight_moment, 1e-12));
            EXPECT_TRUE(loads.net_shear.isApprox(f.shear_n / c - n * c * level.weight_shear, 1e-12));
            EXPECT_TRUE(loads.torque.isApprox(f.torque / c, 1e-12));
        }
        // Longer by 1/cos Γ and bent harder, the flanges weigh more than that.
        EXPECT_GT(r.flange_mass_kg, level.flange_mass_kg / c);
    }
}

TEST(WoodSparFirstPrinciples, RefusesADihedralThatMakesNoWing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        double inner, outer, knee;
    };
    for (const Bad bad : {Bad{90.0, 0.0, 1.0}, Bad{0.0, -95.0, 0.5}, Bad{nan, 0.0, 1.0}, Bad{0.0, 0.0, nan}}) {
        SparInputs in = inputs_of(WINGS[0]);
        in.dihedral_deg = bad.inner;
        in.dihedral_outer_deg = bad.outer;
        in.dihedral_break = bad.knee;
        try {
            solve_spar(in);
            ADD_FAILURE() << "a dihedral of " << bad.inner << "° / " << bad.outer << "° was sized";
        } catch (const halvane::InvalidValue& e) {
            EXPECT_NE(std::string(e.what()).find("上反角"), std::string::npos) << e.what();
            halvane::set_current_language(halvane::LANG_EN);
            EXPECT_FALSE(halvane::contains_japanese(halvane::tr(e.what()))) << halvane::tr(e.what());
            halvane::set_current_language(halvane::LANG_JA);
        }
    }
}

// The spar is sized for two span loadings: the chord's, and Schrenk's, which
// lies further outboard on a strongly tapered wing. Sized for the chord's
// alone, the flanges of the tapers 0.2 and 0.1 below were 5.8 % and 21.5 %
// over their allowable under Schrenk's loading (at 0.364 its root moment was
// 0.3 % above the chord's, within the flange margin of 1.05). Where the
// chord's loading is the larger everywhere (no taper, and 0.5) the spar is
// the one it alone gives: its flanges as captured from the sizing for the
// chord's loading alone.
TEST(WoodSparFirstPrinciples, TaperedWingsHoldUnderSchrenksLoading) {
    struct Taper {
        double ratio;
        std::vector<double> upper, lower;  // mm; empty where Schrenk's loading sizes the spar
    };
    const Taper tapers[] = {
        {1.0,
         {36.502840704100343, 29.53927793871657, 24.028488849234723, 19.413066916045157, 15.42943798914637,
          11.92852575356493, 8.8528536067927543, 6.1590400757741879, 5, 5, 5, 5},
         {13.973112872779454, 12.026398584421507, 10.22906759621592, 8.5568673018532451, 7.0095579735012565,
          5.6674154973016755, 5, 5, 5, 5, 5, 5}},
        {0.5,
         {29.540271045451412, 26.077714446901979, 22.680296792369703, 19.359216602387345, 16.129081798786835,
          13.009501478252792, 10.021500237524899, 7.2132959998478379, 5, 5, 5, 5},
         {12.026702398067155, 10.809912371407748, 9.5788630659301575, 8.3359709430574629, 7.0853386194978416,
          5.8337229918683464, 5, 5, 5, 5, 5, 5}},
        {0.364, {}, {}},
        {0.2, {}, {}},
        {0.1, {}, {}},
    };
    for (const Taper& t : tapers) {
        SCOPED_TRACE(t.ratio);
        // The human-powered aircraft on 12 stations, a 5 mm margin leaving the thin tips room for their flanges.
        Wing w = WINGS[0];
        w.tip_chord_mm = w.root_chord_mm * t.ratio;
        w.stations = 12;
        w.margin_mm = 5.0;
        const SparInputs in = inputs_of(w);
        const SparResult r = solve_spar(in);
        ASSERT_TRUE(r.convergence.converged());
        const Worst worst = worst_ratios(in, r);
        EXPECT_LE(worst.fibre, 1.0 + 1e-7);
        EXPECT_LE(worst.web, 1.0 + 1e-7);
        EXPECT_LE(worst.box, 1.0 + 1e-7);
        // The flanges are worked hardest under Schrenk's loading where it
        // sizes them (to 1/1.05 of their allowable, the flange margin), less
        // under it than under the chord's elsewhere.
        if (t.upper.empty()) {
            EXPECT_GE(worst.schrenk_fibre, worst.fibre);
            EXPECT_GT(worst.fibre, 0.95);
            continue;
        }
        EXPECT_LT(worst.schrenk_fibre, worst.fibre);
        for (Eigen::Index i = 0; i < r.station_mm.size(); ++i) {
            SCOPED_TRACE(i);
            const auto k = static_cast<size_t>(i);
            EXPECT_NEAR(r.flange_upper[i], t.upper[k], 1e-9 * t.upper[k]);
            EXPECT_NEAR(r.flange_lower[i], t.lower[k], 1e-9 * t.lower[k]);
        }
    }
}

// An untapered wing bends and twists further under its chord's loading than
// under Schrenk's, which lies further inboard there, except in the cases
// where the lift's nose-up moment about the axis outboard holds back the
// section's nose-down couple (D, C, Vd1G, Dn1): its deflection, and the
// twist of the cases A, Vs1G and Do (no lift: the loadings twist alike), are
// the chord's loading's, as captured from the figures of that loading alone.
TEST(WoodSparFirstPrinciples, AnUntaperedWingBendsAndTwistsAsItsChordLoading) {
    Wing w = WINGS[0];
    w.tip_chord_mm = w.root_chord_mm;
    w.stations = 12;
    w.margin_mm = 5.0;
    const SparResult r = solve_spar(inputs_of(w));
    ASSERT_TRUE(r.convergence.converged());
    struct Figures {
        const char* what;
        const ArrayXd& value;
        std::vector<double> captured;
    };
    const Figures figures[] = {
        {"deflection [mm]", r.deflection_mm,
         {0, 5.1249134955588227, 20.485456933408337, 46.06279448355658, 81.837836030418032, 127.76701009175636,
          183.60172691546444, 248.41586526753085, 320.58426525552977, 397.92122260450935, 478.01538690545135,
          559.00412571942854}},
        {"twist A [°]", r.twist_deg.at("A"),
         {0, 0.42826649346651219, 0.86798467223933728, 1.3237365114104274, 1.7916638450767666, 2.2628303620369508,
          2.7347295890434777, 3.2048155699268084, 3.666674955172966, 4.1046180718395995, 4.4779715100824102,
          4.6656155549569256}},
        {"twist Vs1G [°]", r.twist_deg.at("Vs1G"),
         {0, 0.21413324673325615, 0.43399233611966875, 0.6618682557052139, 0.89583192253838373, 1.131415181018476,
          1.3673647945217395, 1.6024077849634049, 1.8333374775864839, 2.0523090359198002, 2.238985755041206,
          2.3328077774784637}},
        {"twist Do [°]", r.twist_deg.at("Do"),
         {0, -0.90584856500944022, -1.8701650169513544, -2.9067495525611649, -4.0081283852943779, -5.1526692957465539,
          -6.3362268220298539, -7.55522218446119, -8.7957682542842548, -10.01724786878586, -11.102408774122745,
          -11.670913415258513}},
    };
    for (const Figures& f : figures) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(static_cast<size_t>(f.value.size()), f.captured.size());
        for (Eigen::Index i = 0; i < f.value.size(); ++i)
            EXPECT_NEAR(f.value[i], f.captured[static_cast<size_t>(i)], 1e-9 * std::fabs(f.captured[static_cast<size_t>(i)]))
                << i;
    }
}
