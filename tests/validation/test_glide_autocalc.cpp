// The automatic wing search's glide against answers found without it.
//
// One design is a rectangular wing of four equal panels on one airfoil whose
// section lift is linear in the angle of attack, cl = a0 (α − α0), with a
// constant profile drag, the same at every Reynolds number; no dihedral, the
// glider preset's linear washout. Its steady glide in closed form: the wing's
// lift and induced drag from Glauert's series solution of Prandtl's lifting
// line for that chord and washout, the parasite drag of the rest, a linear
// tail of lift slope a/(1 + a/(πA_t)) meeting the downwash 2 C_Lw/(πA), and
// the moment balance about the centre of gravity; the aircraft's polar is
// then parabolic in the wing's lift and the glide from the height h covers
// (h − h_touch)·L/D.
//
// The evaluation departs from that closed form in two places, which the
// cases below remove: the launch (the glide starts along the body axis at
// the launch speed and pitch, so a design launched off its trim pulls out
// and swings through a phugoid first), and the ground effect near the water.
// So each design is launched on its own closed-form trim (body angle of
// attack 0, the tail set to balance it, the trim path and speed) with the
// ground effect off; with the ground effect on, the distance may only grow.
//
// The genetic search against an exhaustive grid of the same design space,
// scored by that closed form; and the limiting cases of the settings: a
// heavier pilot (the distance of a trimmed glide does not depend on the
// weight), a longer span (a larger aspect ratio glides farther, as its closed
// form says), and a design space of no width (the search can only return the
// one design, flown as in the first case).
#include <gtest/gtest.h>

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/number_text.h"
#include "optimisation/autocalc_genetic.h"
#include "optimisation/autocalc_search.h"
#include "optimisation/multi_re_polar.h"
#include "validation/glauert_series.h"
#include "validation/autocalc_stated_section.h"
#include "validation/validation.h"
#include "wing/nonlinear_lifting_line.h"

using namespace halvane;
using namespace halvane::autocalc;
using halvane::validation::Case;
using halvane::validation::ref;
using namespace halvane::validation::stated_section;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double D2R = PI / 180.0;

// Settings of a search on the rectangular wing of chord `chord`: one airfoil,
// no dihedral, ground effect off, a fine strip wing.
SearchSpec rectangular_spec(double chord, double span = 13.4) {
    SearchSpec spec;
    spec.span_m = span;
    spec.chord_min = chord;
    spec.chord_max = chord;
    spec.dihedral_range = {0.0, 0.0};
    spec.dihedral_break_range = {0.5, 0.5};
    spec.ground_effect = false;
    spec.strips = 40;
    spec.dt = 0.02;
    spec.max_time_s = 90.0;
    return spec;
}

Genome rectangular_genome(double chord, double wsetang, double tsetang) {
    return Genome{{AIRFOIL, AIRFOIL, AIRFOIL, AIRFOIL}, std::vector<double>(5, chord), wsetang, tsetang, 0.0, 0.0, 0.5};
}

// The closed-form steady glide of a design at the body angle of attack 0.
struct ClosedForm {
    double tail_deg = 0.0;  // the tail setting that balances it
    double cl = 0.0;        // whole aircraft, on the wing area
    double cd = 0.0;
    double path_deg = 0.0;  // negative: descending
    double speed = 0.0;     // m/s
    double lift_to_drag() const { return cl / cd; }
};

// The engine parameters the evaluation flies a design with: the geometry the
// closed form takes as given (wing and tail areas, arms, the parasite drag
// and the wing's moment about its aerodynamic centre).
flight::ZephrimParams parameters(const SearchSpec& spec, const Genome& genome) {
    const aircraft::AircraftSpec airframe = build_airframe(spec, genome);
    LightFlightSpec light;
    light.mass_kg = spec.total_mass_kg();
    light.launch_speed = spec.launch_speed_mps;
    return design_params(spec, genome, airframe, light.engine_spec());
}

// Lift and induced drag coefficients of the rectangular wing of span b and
// chord c at the root angle α_w (rad) with the preset's washout.
struct WingCoefficients {
    double cl = 0.0, cdi = 0.0;
};

WingCoefficients glauert_wing(double span, double chord, double twist_deg, double alpha_w) {
    const double s = 0.5 * span;
    const validation::GlauertSeries g = validation::glauert_series(
        s, [chord](double) { return chord; },
        [&](double y) { return alpha_w + twist_deg * D2R * std::abs(y) / s; }, SLOPE_PER_DEG / D2R, ALPHA0_DEG * D2R);
    const double aspect = span / chord;
    return {g.cl(aspect), g.cdi(aspect)};
}

// The trim at body angle of attack 0 of a design with the wing set at
// `wsetang`: the tail's lift balances the wing's moment about the centre of
// gravity; lift and drag balance the weight across and along the path.
ClosedForm closed_form(const SearchSpec& spec, double chord, double wsetang) {
    const Genome genome = rectangular_genome(chord, wsetang, 0.0);
    const flight::ZephrimParams p = parameters(spec, genome);
    const aircraft::AircraftSpec airframe = build_airframe(spec, genome);
    const WingCoefficients w = glauert_wing(spec.span_m, chord, airframe.twist_deg, wsetang * D2R);
    const double s = p.warea(), st = p.tarea();
    // Moments about the c.g. at α 0: the wing's lift at its aerodynamic
    // centre, lhg − lhnw ahead of the c.g., its moment about that centre, the
    // tail's lift at lt (behind: negative).
    const double tail_cl = -s * (w.cl * (p.lhg - p.lhnw()) + p.wcmac * p.wchord) / (st * p.lt());
    const double tail_aspect = p.taspect();
    const double tail_slope = flight::LIFT_SLOPE / (1.0 + flight::LIFT_SLOPE / (PI * tail_aspect));
    const double downwash = 2.0 * w.cl / (PI * p.waspect());
    ClosedForm out;
    out.tail_deg = -p.tzerolift - (downwash + tail_cl / tail_slope) / D2R;
    out.cl = w.cl + tail_cl * st / s;
    out.cd = SECTION_CD + w.cdi + p.cdpara + (p.tcd0 + tail_cl * tail_cl / (PI * tail_aspect)) * st / s;
    const double path = -std::atan(out.cd / out.cl);
    out.path_deg = path / D2R;
    out.speed = std::sqrt(2.0 * p.mass * p.g * std::cos(path) / (p.rho * s * out.cl));
    return out;
}

// The settings with the launch on the closed-form trim of the design.
SearchSpec launched_on_trim(SearchSpec spec, const ClosedForm& t) {
    spec.launch_speed_mps = t.speed;
    spec.launch_pitch_deg = t.path_deg;
    return spec;
}

const char* const CLOSED_FORM = "(h − 0.1 m)·L/D of the closed-form trim (Glauert lifting line, tail moment balance)";

std::string design_text(const SearchSpec& spec, double chord, double wsetang) {
    return "rectangular " + format_g(spec.span_m, 3) + " × " + format_g(chord, 3) + " m, wing set " +
           format_g(wsetang, 3) + "°, " + format_g(spec.total_mass_kg(), 3) + " kg, from " +
           format_g(spec.launch_height_m, 3) + " m on its trim";
}

}  // namespace

// One design flown by the evaluation, launched on its closed-form trim from
// the platform with the ground effect off: the distance is the trim's glide
// ratio times the height, and the glide holds the trim's speed.
TEST(GlideAutocalc, OneDesignAgainstTheClosedFormGlide) {
    const double chord = 0.9, wsetang = 6.0;
    const SearchSpec base = rectangular_spec(chord);
    const ClosedForm t = closed_form(base, chord, wsetang);
    const SearchSpec spec = launched_on_trim(base, t);
    const EvaluationRecord r = evaluate_genome(spec, rectangular_genome(chord, wsetang, t.tail_deg), stated_library());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.flight->touchdown);
    EXPECT_FALSE(r.flight->stalled);
    const double height = spec.launch_height_m - optimisation::TOUCHDOWN_HEIGHT_M;
    const Case c{"glide", "Automatic calculation: design evaluation", design_text(spec, chord, wsetang)};
    VALIDATE_RELATIVE(c, "distance [m]", r.flight->distance_m, ref(height * t.lift_to_drag(), CLOSED_FORM), 0.01);
    VALIDATE_RELATIVE(c, "fitness [m]", r.fitness, ref(height * t.lift_to_drag(), CLOSED_FORM), 0.01);
    VALIDATE_RELATIVE(c, "flight time [s]", r.flight->duration_s,
                      ref(height / (t.speed * std::sin(-t.path_deg * D2R)), "(h − 0.1 m)/(V·sin γ) of the closed-form trim"),
                      0.01);
    VALIDATE_RELATIVE(c, "slowest speed [m/s]", r.flight->speed_min, ref(t.speed, "closed-form trim speed"), 0.01);
    VALIDATE_RELATIVE(c, "fastest speed [m/s]", r.flight->speed_max, ref(t.speed, "closed-form trim speed"), 0.01);
    // The search's own strip count: the strip wing nears the lifting line
    // as the strips grow (20: +0.6 %, 40: +0.15 %, 80: +0.03 %).
    SearchSpec coarse = spec;
    coarse.strips = SearchSpec{}.strips;
    const EvaluationRecord rc = evaluate_genome(coarse, rectangular_genome(chord, wsetang, t.tail_deg), stated_library());
    ASSERT_TRUE(rc.ok) << rc.error;
    VALIDATE_RELATIVE(c, "distance at the search's 20 strips [m]", rc.flight->distance_m,
                      ref(height * t.lift_to_drag(), CLOSED_FORM), 0.01);

    // Near the water the induced drag falls: never a shorter glide.
    SearchSpec ground = spec;
    ground.ground_effect = true;
    const EvaluationRecord g = evaluate_genome(ground, rectangular_genome(chord, wsetang, t.tail_deg), stated_library());
    ASSERT_TRUE(g.ok) << g.error;
    const Case cg{"glide", "Automatic calculation: design evaluation", design_text(spec, chord, wsetang) + ", ground effect on"};
    VALIDATE_AT_LEAST(cg, "distance [m]", g.flight->distance_m,
                      ref(height * t.lift_to_drag(), "free-air closed form: the ground effect only lowers the induced drag"));
}

namespace {

// The closed-form glide of any design of the rectangular wing: the body
// angle of attack at which the moments about the c.g. balance (the wing's
// force normal to the body at its aerodynamic centre, its moment about that
// centre, the tail's lift at its arm), found by bisection, and the glide
// ratio there. The wing's Glauert coefficients are linear in its angle, so
// two solutions give every angle.
class ClosedFormObjective {
public:
    ClosedFormObjective(const SearchSpec& spec, double chord)
        : spec_(spec), p_(parameters(spec, rectangular_genome(chord, 0.0, 0.0))) {
        const double twist = build_airframe(spec, rectangular_genome(chord, 0.0, 0.0)).twist_deg;
        const double s = 0.5 * spec.span_m;
        const auto series = [&](double alpha_w) {
            return validation::glauert_series(
                s, [chord](double) { return chord; },
                [&](double y) { return alpha_w + twist * D2R * std::abs(y) / s; }, SLOPE_PER_DEG / D2R,
                ALPHA0_DEG * D2R);
        };
        const validation::GlauertSeries at0 = series(0.0), at1 = series(1.0);
        base_ = at0.A;
        per_rad_ = at1.A - at0.A;
        aspect_ = spec.span_m / chord;
    }

    struct Glide {
        bool trimmed = false;
        double alpha = 0.0, cl = 0.0, cd = 0.0;
    };

    Glide trim(double wsetang, double tsetang) const {
        const auto loads = [&](double a, double& cl, double& cd) {
            const Eigen::VectorXd coefficients = base_ + (a + wsetang * D2R) * per_rad_;
            double drag_sum = 0.0;
            for (Eigen::Index k = 0; k < coefficients.size(); ++k)
                drag_sum += static_cast<double>(2 * k + 1) * coefficients[k] * coefficients[k];
            const double clw = PI * aspect_ * coefficients[0];
            const double cdw = SECTION_CD + PI * aspect_ * drag_sum + p_.cdpara;
            const double s = p_.warea(), st = p_.tarea(), ta = p_.taspect();
            const double slope = flight::LIFT_SLOPE / (1.0 + flight::LIFT_SLOPE / (PI * ta));
            const double eps = 2.0 * clw / (PI * p_.waspect());
            const double clt = slope * (a - p_.tzerolift * D2R - tsetang * D2R - eps);
            const double cdt = p_.tcd0 + clt * clt / (PI * ta);
            cl = clw + clt * st / s;
            cd = cdw + cdt * st / s;
            return (clw * std::cos(a) + cdw * std::sin(a)) * s * (p_.lhg - p_.lhnw()) + p_.wcmac * s * p_.wchord +
                   clt * st * p_.lt();
        };
        double lo = -10.0 * D2R, hi = 15.0 * D2R, cl = 0.0, cd = 0.0;
        Glide g;
        if (loads(lo, cl, cd) * loads(hi, cl, cd) > 0.0) return g;
        for (int i = 0; i < 100; ++i) {
            const double mid = 0.5 * (lo + hi);
            (loads(lo, cl, cd) * loads(mid, cl, cd) <= 0.0 ? hi : lo) = mid;
        }
        g.alpha = 0.5 * (lo + hi);
        loads(g.alpha, g.cl, g.cd);
        g.trimmed = g.cl > 0.0 && g.cd > 0.0;
        return g;
    }

    // (h − 0.1 m)·L/D of the balanced glide; 0 for a design with no balance
    // in the range (a design that cannot glide does not fly).
    double distance(double wsetang, double tsetang) const {
        const Glide g = trim(wsetang, tsetang);
        return g.trimmed ? (spec_.launch_height_m - optimisation::TOUCHDOWN_HEIGHT_M) * g.cl / g.cd : 0.0;
    }

private:
    SearchSpec spec_;
    flight::ZephrimParams p_;
    Eigen::VectorXd base_, per_rad_;
    double aspect_ = 1.0;
};

}  // namespace

// The genetic search scored by the closed-form glide, against the best of an
// exhaustive grid of the same design space scored the same way: the search
// finds the optimum of its objective. The space is the rectangular wing's
// setting angles (one airfoil, the chords and dihedral fixed by their
// ranges), the wing 2° to 12° and the tail −8° to 8°, whose optimum lies
// inside (on the default tail range, −2° to 8°, it lies on the lower bound),
// the grid at 0.125° and 0.2° steps (81 × 81). Held to 0.1 %: the seeded
// search of 8 generations comes within 0.003 %, one stopped after 1 or 2
// generations falls 1.8 % and 0.27 % short.
TEST(GlideAutocalc, SearchFindsTheBestOfAnExhaustiveGrid) {
    const double chord = 0.9;
    SearchSpec spec = rectangular_spec(chord);
    spec.population = 24;
    spec.generations = 8;
    spec.elite = 3;
    spec.seed = 4242;
    spec.workers = 1;
    spec.tsetang_range = {-8.0, 8.0};
    const ClosedFormObjective objective(spec, chord);
    double grid_best = 0.0, grid_w = 0.0, grid_t = 0.0;
    const int n = 81;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double w = spec.wsetang_range.first + (spec.wsetang_range.second - spec.wsetang_range.first) * i / (n - 1);
            const double t = spec.tsetang_range.first + (spec.tsetang_range.second - spec.tsetang_range.first) * j / (n - 1);
            const double d = objective.distance(w, t);
            if (d > grid_best) std::tie(grid_best, grid_w, grid_t) = std::tuple(d, w, t);
        }
    }
    ASSERT_GT(grid_best, 0.0);

    GeneticSearch search(spec, stated_library());
    search.evaluator = [&objective](const SearchSpec&, const Genome& genome, const PolarLibrary&) {
        EvaluationRecord r;
        r.ok = true;
        r.genome = genome;
        FlightSummary f;
        f.distance_m = objective.distance(genome.wsetang_deg, genome.tsetang_deg);
        f.touchdown = true;
        r.flight = f;
        r.fitness = penalised_fitness(f.distance_m, f.touchdown, f.stalled);
        return r;
    };
    const std::optional<EvaluationRecord> best = search.run();
    ASSERT_TRUE(best.has_value());
    const std::vector<EvaluationRecord> ranked = search.ranking();
    ASSERT_FALSE(ranked.empty());
    for (size_t k = 1; k < ranked.size(); ++k) {
        EXPECT_GE(ranked[k - 1].distance_or_zero(), ranked[k].distance_or_zero()) << "ranking out of order at " << k;
    }
    const std::string reference = "best of an exhaustive grid of " + std::to_string(n * n) +
                                  " designs scored by the closed-form glide (at " + format_g(grid_w, 4) + "° / " +
                                  format_g(grid_t, 4) + "°)";
    const Case c{"glide", "Automatic calculation: genetic search",
                 "rectangular 13.4 × 0.9 m, setting angles only, tail −8° to 8°, closed-form objective, 24 × 8, seed 4242"};
    VALIDATE_RELATIVE(c, "best distance [m]", best->distance_or_zero(), ref(grid_best, reference), 0.001);
    VALIDATE_RELATIVE(c, "first ranked distance [m]", ranked.front().distance_or_zero(), ref(grid_best, reference),
                      0.001);
}

// The limiting cases of the settings, each flown by the evaluation on its
// own closed-form trim from the platform. A heavier pilot flies the same
// trim faster and no farther or shorter; a longer span of the same chord has
// the larger aspect ratio and the glide ratio of its own closed form; a
// design space of no width leaves the search one design to return.
TEST(GlideAutocalc, LimitingCasesOfTheSettings) {
    const double chord = 0.9, wsetang = 6.0;
    const double height = 10.0 - optimisation::TOUCHDOWN_HEIGHT_M;
    const SearchSpec base = rectangular_spec(chord);
    const ClosedForm light = closed_form(base, chord, wsetang);

    SearchSpec heavy = base;
    heavy.pilot_mass_kg = 95.0;
    const ClosedForm heavy_trim = closed_form(heavy, chord, wsetang);
    const EvaluationRecord h = evaluate_genome(launched_on_trim(heavy, heavy_trim),
                                               rectangular_genome(chord, wsetang, heavy_trim.tail_deg), stated_library());
    ASSERT_TRUE(h.ok) << h.error;
    const Case ch{"glide", "Automatic calculation: design evaluation", design_text(heavy, chord, wsetang) + ", pilot 95 kg"};
    VALIDATE_RELATIVE(ch, "distance [m]", h.flight->distance_m,
                      ref(height * light.lift_to_drag(), "closed form of the 95 kg glider: L/D does not depend on the weight"),
                      0.01);
    VALIDATE_RELATIVE(ch, "slowest speed [m/s]", h.flight->speed_min,
                      ref(light.speed * std::sqrt(125.0 / 95.0), "closed-form trim speed of 95 kg × √(125/95)"), 0.01);

    SearchSpec longer = rectangular_spec(chord, 16.0);
    const ClosedForm long_trim = closed_form(longer, chord, wsetang);
    ASSERT_GT(long_trim.lift_to_drag(), light.lift_to_drag());
    const EvaluationRecord l = evaluate_genome(launched_on_trim(longer, long_trim),
                                               rectangular_genome(chord, wsetang, long_trim.tail_deg), stated_library());
    ASSERT_TRUE(l.ok) << l.error;
    const Case cl{"glide", "Automatic calculation: design evaluation", design_text(longer, chord, wsetang)};
    VALIDATE_RELATIVE(cl, "distance [m]", l.flight->distance_m, ref(height * long_trim.lift_to_drag(), CLOSED_FORM), 0.01);

    // Every range a single value: the tail at the balance rounded as the
    // search rounds its draws, the trim of that tail for the launch.
    SearchSpec point = base;
    const double tail = std::round(light.tail_deg * 100.0) / 100.0;
    point.wsetang_range = {wsetang, wsetang};
    point.tsetang_range = {tail, tail};
    point.population = 4;
    point.generations = 2;
    point.elite = 1;
    point.seed = 7;
    point.workers = 1;
    const ClosedFormObjective objective(point, chord);
    const ClosedFormObjective::Glide g = objective.trim(wsetang, tail);
    ASSERT_TRUE(g.trimmed);
    point = launched_on_trim(point, light);
    GeneticSearch search(point, stated_library());
    const std::optional<EvaluationRecord> best = search.run();
    ASSERT_TRUE(best.has_value());
    ASSERT_TRUE(best->ok) << best->error;
    const std::vector<EvaluationRecord> ranked = search.ranking();
    const Case cp{"glide", "Automatic calculation: genetic search",
                  design_text(point, chord, wsetang) + ", every range a single value, 4 × 2"};
    VALIDATE_ABSOLUTE(cp, "ranked designs", static_cast<double>(ranked.size()),
                      ref(1.0, "a design space of no width holds one design"), 0.0);
    VALIDATE_RELATIVE(cp, "best distance [m]", best->distance_or_zero(), ref(height * g.cl / g.cd, CLOSED_FORM), 0.01);
}
