// Vortex-lattice methods on planar flat-plate wings (no twist, α = 4°,
// e = CL²/(πA·CDi)) against an independent vortex-ring lattice extrapolated
// to zero panel size, Munk's bound e ≤ 1, refinement, Wieselsberger's
// image theory of ground effect, and the sudden start against Wagner's
// function in the limit of infinite aspect ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/number_text.h"
#include "validation/ring_lattice_reference.h"
#include "validation/validation.h"
#include "validation/vortex_ring_lattice.h"
#include "validation/wing_methods.h"
#include "wing/ginbon_vlm.h"
#include "wing/katz_solver.h"
#include "wing/katz_vlm.h"
#include "wing/lattice_services.h"
#include "wing/qvlm_airframe.h"
#include "wing/span_loading_fixtures.h"
#include "wing/wing_coefficients.h"

namespace hv = halvane::validation;
namespace rl = halvane::validation::ring_lattice;
namespace wing = halvane::wing;
using halvane::aircraft::AircraftSpec;
using halvane::testing::elliptic_wing;
using halvane::testing::flat;
using halvane::testing::rectangular_wing;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;
constexpr double ALPHA_DEG = 4.0;

struct Answer {
    double cl_alpha = 0.0;  // per radian
    double e = 0.0;
};

struct Wing {
    std::string name;
    AircraftSpec spec;
    double tolerance;  // on CLα
};

// The elliptic planforms as 40 straight segments: fine enough at the tips,
// and the lattices that put strips on every segment stay small.
std::vector<Wing> wings() {
    return {{"elliptic, aspect ratio 6", flat(elliptic_wing(6.0, 40)), 0.03},
            {"elliptic, aspect ratio 12", flat(elliptic_wing(12.0, 40)), 0.03},
            {"rectangular, aspect ratio 6", flat(rectangular_wing(6.0)), 0.02},
            {"rectangular, aspect ratio 5, 45° sweep", flat(rectangular_wing(5.0, 45.0)), 0.03}};
}

// The linear lift slope (at zero incidence) of the reference lattice.
double reference_slope(const AircraftSpec& spec) {
    return rl::Extrapolation(rl::wing_of(spec))([](const rl::Lattice& l) {
        const double h = 0.01;
        return (l.loads({h}).lift - l.loads({-h}).lift) / (2.0 * h);
    });
}

wing::katz::KatzVLMResult katz_run(const AircraftSpec& spec, int n_span, std::optional<double> ground = {},
                                    int n_chord = 4, bool cosine = false) {
    wing::katz::KatzOptions o;
    o.alpha_deg = ALPHA_DEG;
    o.camber = false;
    o.tails = false;
    o.n_span = n_span;
    o.n_chord = n_chord;
    o.cosine = cosine;
    o.ground_height = ground;
    return wing::katz::analyze(spec, o);
}

Answer katz(const AircraftSpec& spec, int n_span) {
    const auto r = katz_run(spec, n_span);
    return {r.cl_alpha, r.span_efficiency};
}

Answer ginbon(const AircraftSpec& spec, const std::string& method, int n_span) {
    wing::ginbon::GinbonOptions o;
    o.alpha_deg = ALPHA_DEG;
    o.camber = false;
    o.method = method;
    o.n_span = n_span;
    const auto r = wing::ginbon::analyze(spec, o);
    return {r.cl_alpha, r.span_efficiency};
}

// The coefficient table's lift slope and efficiency rows.
Answer table(const AircraftSpec& spec) {
    const auto rows = wing::coefficients::compute_rows(spec, ALPHA_DEG);
    auto value = [&](const std::string& label) {
        double out = std::nan("");
        for (const auto& row : rows)
            if (row.label == label) std::from_chars(row.value.data(), row.value.data() + row.value.size(), out);
        return out;
    };
    return {value("揚力傾斜"), value("空力効率")};
}

Answer qvlm(const AircraftSpec& spec, int strips) {
    const auto pf = wing::qvlm::planform_from_airframe(spec, strips);
    const auto r = wing::qvlm::solve_wing(pf, 6, ALPHA_DEG * DEG);
    return {r.CL_alpha, r.CL * r.CL / (PI * pf.AR() * r.CDi)};
}

// A method at one resolution: its name, the resolution's text and the run.
struct Setting {
    std::string method;
    std::string resolution;
    std::function<Answer(const AircraftSpec&)> run;
};

std::vector<Setting> defaults() {
    return {{"Katz–Plotkin vortex lattice", "4 × 12 per half", [](const AircraftSpec& s) { return katz(s, 12); }},
            {"Textbook horseshoe lattice", "40 strips", [](const AircraftSpec& s) { return ginbon(s, "horseshoe", 40); }},
            {"Textbook vortex-ring lattice", "6 × 40", [](const AircraftSpec& s) { return ginbon(s, "ring", 40); }},
            {"Lan's quasi-vortex lattice (QVLM)", "6 × 24 per half", [](const AircraftSpec& s) { return qvlm(s, 24); }},
            {"Coefficient table (Weissinger)", "16 strips per half", table}};
}

void check(const Wing& w, const Setting& run, double reference, const std::string& source,
           const std::string& miss = "") {
    const Answer a = run.run(w.spec);
    const hv::Case c{"wing", run.method, w.name + ", " + run.resolution};
    VALIDATE_RELATIVE(c, "CLα [1/rad]", a.cl_alpha, hv::ref(reference, source), w.tolerance, miss);
    VALIDATE_AT_MOST(c, "e", a.e, hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
    if (w.name.starts_with("elliptic"))
        VALIDATE_AT_LEAST(c, "e, lower bound", a.e, hv::ref(0.97, "elliptic planform, flat plate: loading close to elliptic"));
}

const std::string REFERENCE = "vortex-ring lattice written for the test, extrapolated to zero panel size";

// Ratio of the induced drag in ground effect to that in free flight at the
// same lift for an elliptic loading: Wieselsberger's image theory, the wing
// and its mirror image 2h below as a biplane, the mutual drag of the two
// trailing sheets by quadrature in the Trefftz plane (y = cos θ, Γ = sin θ,
// half span 1). The self drag of the loading is π/8 in these units.
double wieselsberger_ratio(double h_over_b) {
    const int n = 400;
    const double gap = 2.0 * (2.0 * h_over_b);  // 2h in half spans
    double mutual = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = PI * (i + 0.5) / n;
        const double y = std::cos(t), gamma = std::sin(t);
        double w = 0.0;  // normal wash of the image's sheet at the wing
        for (int k = 0; k < n; ++k) {
            const double tk = PI * (k + 0.5) / n;
            const double yk = std::cos(tk);
            const double shed = std::cos(tk) * PI / n;  // dΓ of the image's sheet, opposite to the wing's
            w += shed * (y - yk) / (2.0 * PI * ((y - yk) * (y - yk) + gap * gap));
        }
        mutual += 0.5 * gamma * w * std::sin(t) * PI / n;
    }
    return 1.0 + mutual / (PI / 8.0);
}

}  // namespace

TEST(WingLattices, ReferenceLatticeReproducesKinnersCircularWing) {
    // The reference lattice on a circular wing of radius 1: Kinner's exact
    // lifting-surface slope 1.790 per radian.
    const rl::PlanarWing circle{[](double eta) { return std::max(2.0 * std::sqrt(std::max(1.0 - eta * eta, 0.0)), 0.004); },
                                [](double eta) { return 1.0 - std::max(std::sqrt(std::max(1.0 - eta * eta, 0.0)), 0.002); }};
    const rl::Lattice lattice(circle, 8, 48);
    const double slope = (lattice.loads({0.01}).lift - lattice.loads({-0.01}).lift) / 0.02;
    EXPECT_NEAR(slope, 1.790, 0.005 * 1.790);
}

// Every lattice at its default resolution on one of the wings.
void check_defaults(const Wing& w) {
    const double reference = reference_slope(w.spec);
    for (const Setting& run : defaults()) check(w, run, reference, REFERENCE);
}

TEST(WingLattices, EllipticSixAtTheDefaults) { check_defaults(wings()[0]); }
TEST(WingLattices, EllipticTwelveAtTheDefaults) { check_defaults(wings()[1]); }
TEST(WingLattices, RectangularSixAtTheDefaults) { check_defaults(wings()[2]); }
TEST(WingLattices, SweptFortyFiveAtTheDefaults) { check_defaults(wings()[3]); }

// The same wings drawn at 1 cm and 1 km: every lattice at its defaults held
// to the reference lattice of the shape at its own size, with the tolerance
// of its own row. A length fixed in metres anywhere in a method shows here.
TEST(WingLattices, WingsOfOneCentimetreAndOneKilometre) {
    for (const hv::wing_cases::SizedWing& sized : hv::wing_cases::sized_wings(40)) {
        const double reference = reference_slope(sized.own);
        const Wing w{sized.name(), sized.drawn(), sized.shape.starts_with("elliptic") ? 0.03 : 0.02};
        for (const Setting& run : defaults()) check(w, run, reference, REFERENCE + ", at the shape's own size");
    }
}

TEST(WingLattices, RectangularWingUnderRefinement) {
    const Wing w = wings()[2];
    const double reference = reference_slope(w.spec);
    const std::vector<Setting> finer{
        {"Katz–Plotkin vortex lattice", "4 × 24 per half", [](const AircraftSpec& s) { return katz(s, 24); }},
        {"Katz–Plotkin vortex lattice", "4 × 48 per half", [](const AircraftSpec& s) { return katz(s, 48); }},
        {"Textbook vortex-ring lattice", "6 × 80", [](const AircraftSpec& s) { return ginbon(s, "ring", 80); }},
        {"Lan's quasi-vortex lattice (QVLM)", "6 × 48 per half", [](const AircraftSpec& s) { return qvlm(s, 48); }}};
    for (const Setting& run : finer) check(w, run, reference, REFERENCE);

    // The horseshoe lattice: the drag settles as the strips get finer.
    std::vector<double> e;
    for (int n : {80, 160}) {
        const Setting run{"Textbook horseshoe lattice", std::to_string(n) + " strips",
                      [n](const AircraftSpec& s) { return ginbon(s, "horseshoe", n); }};
        check(w, run, reference, REFERENCE);
        e.push_back(run.run(w.spec).e);
    }
    const hv::Case c{"wing", "Textbook horseshoe lattice", w.name + ", 80 → 160 strips"};
    VALIDATE_AT_MOST(c, "|Δe/e|", std::abs(e[1] / e[0] - 1.0), hv::ref(0.01, "converged under refinement"));
}

// The window's finest cosine strips are a few thousandths of the chord wide
// at the tips, with one chordwise panel as with sixteen.
TEST(WingLattices, KatzOnTheFinestCosineStrips) {
    const Wing w = wings()[2];
    const rl::Extrapolation reference(rl::wing_of(w.spec));
    const double slope = reference_slope(w.spec);
    const double lift = reference([](const rl::Lattice& l) { return l.loads({ALPHA_DEG * DEG}).lift; });
    const double drag = reference([](const rl::Lattice& l) { return l.loads({ALPHA_DEG * DEG}).drag; });
    const double e = lift * lift / (PI * reference.fine().aspect_ratio() * drag);
    for (int nx : {1, 16}) {
        const auto r = katz_run(w.spec, 60, std::nullopt, nx, true);
        const hv::Case c{"wing", "Katz–Plotkin vortex lattice", w.name + ", " + std::to_string(nx) + " × 60 cosine per half"};
        VALIDATE_RELATIVE(c, "CLα [1/rad]", r.cl_alpha, hv::ref(slope, REFERENCE), w.tolerance);
        VALIDATE_ABSOLUTE(c, "e", r.span_efficiency, hv::ref(e, REFERENCE + ", near-field drag"), 0.01);
    }
}

// The near-field induced drag at the tab's four chordwise panels, read as
// e = CL²/(πA·CDi): it took the streamwise ring sides alone at the
// collocation points (e 0.85 straight, 1.56 swept 45°).
TEST(WingLattices, KatzNearFieldDragAgainstTheReferenceLattice) {
    for (const Wing& w : {wings()[2], wings()[3]}) {
        const rl::Extrapolation reference(rl::wing_of(w.spec));
        const double lift = reference([](const rl::Lattice& l) { return l.loads({ALPHA_DEG * DEG}).lift; });
        const double drag = reference([](const rl::Lattice& l) { return l.loads({ALPHA_DEG * DEG}).drag; });
        const double e = lift * lift / (PI * reference.fine().aspect_ratio() * drag);
        const auto r = katz_run(w.spec, 12);
        const hv::Case c{"wing", "Katz–Plotkin vortex lattice", w.name + ", 4 × 12 per half"};
        VALIDATE_RELATIVE(c, "e from the near-field CDi", r.cl * r.cl / (PI * r.aspect_ratio * r.cdi),
                          hv::ref(e, REFERENCE + ", near-field drag"), 0.02);
    }
}

TEST(WingLattices, QvlmDoesNotDependOnHowManyStationsDescribeTheWing) {
    const double reference = reference_slope(flat(rectangular_wing(6.0)));
    std::vector<double> slopes;
    for (int sections : {1, 12, 60}) {
        AircraftSpec spec = flat(rectangular_wing(6.0));
        std::vector<halvane::aircraft::PlanformStation> stations;
        for (int k = 0; k <= sections; ++k) stations.push_back({static_cast<double>(k) / sections, 1.0, 0});
        spec.set_planform_sections(stations);
        const Answer a = qvlm(spec, 24);
        slopes.push_back(a.cl_alpha);
        const hv::Case c{"wing", "Lan's quasi-vortex lattice (QVLM)",
                         "rectangular, aspect ratio 6, " + std::to_string(sections) + " planform sections"};
        VALIDATE_RELATIVE(c, "CLα [1/rad]", a.cl_alpha, hv::ref(reference, REFERENCE), 0.02);
        VALIDATE_AT_MOST(c, "e", a.e, hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
    }
    const auto [lo, hi] = std::minmax_element(slopes.begin(), slopes.end());
    const hv::Case c{"wing", "Lan's quasi-vortex lattice (QVLM)", "rectangular, aspect ratio 6, 1 / 12 / 60 sections"};
    VALIDATE_AT_MOST(c, "CLα spread", *hi / *lo - 1.0, hv::ref(0.005, "one wing, one answer"));
}

TEST(WingLattices, KatzGroundEffectFollowsWieselsberger) {
    const AircraftSpec spec = flat(elliptic_wing(6.0, 40));
    auto drag_factor = [&](std::optional<double> height) {
        const auto r = katz_run(spec, 12, height);
        return r.cdi_trefftz / (r.cl * r.cl);
    };
    const double free = drag_factor(std::nullopt);
    for (double hb : {0.1, 0.2, 0.3, 0.5}) {
        const hv::Case c{"wing", "Katz–Plotkin vortex lattice",
                         "elliptic, aspect ratio 6, ground h/b " + halvane::format_g(hb, 2)};
        const std::string miss = hb < 0.15 ? "h is half the root chord here: the image of the chordwise loading, "
                                             "which the lifting-line image theory leaves out, adds about 2 %"
                                           : "";
        VALIDATE_RELATIVE(c, "CDi/CL² over free flight", drag_factor(hb * spec.span_m) / free,
                          hv::ref(wieselsberger_ratio(hb), "Wieselsberger: elliptic loading and its image"), 0.02,
                          miss);
    }
}

// The default glider close to the ground, its tail 0.2 m below the wing's
// root quarter chord (nearer than half a panel's chord the run refuses it):
// the tail's lift at the tab's 4 × 12 and at 8 × 24 against 16 × 48.
TEST(WingLattices, KatzTailCloseToTheGround) {
    const AircraftSpec spec;
    for (const auto& [height, n_chord, n_span] : {std::tuple{0.3, 8, 24}, std::tuple{0.5, 4, 12}}) {
        wing::katz::KatzOptions o;
        o.ground_height = height;
        o.n_chord = n_chord;
        o.n_span = n_span;
        wing::katz::KatzOptions fine = o;
        fine.n_chord = 16;
        fine.n_span = 48;
        const double converged = wing::katz::analyze(spec, fine).surfaces.at("horizontal_tail").CL;
        const hv::Case c{"wing", "Katz–Plotkin vortex lattice",
                         "default glider, " + halvane::format_g(height) + " m above the ground, " +
                             std::to_string(n_chord) + " × " + std::to_string(n_span)};
        VALIDATE_RELATIVE(c, "horizontal tail CL", wing::katz::analyze(spec, o).surfaces.at("horizontal_tail").CL,
                          hv::ref(converged, "convergence under refinement: 16 × 48"), 0.02);
    }
}

TEST(WingLattices, KatzNeutralPointAgainstTheReferenceLattice) {
    // The neutral point in mean aerodynamic chords behind the root quarter
    // chord, in free flight and five spans above the ground (where it must be
    // the free-flight one): the wings stand above the airframe's origin, so a
    // moment taken about a point at another height moves it.
    for (const Wing& w : {wings()[2], wings()[3]}) {
        const double h = 0.01;
        const double reference = rl::Extrapolation(rl::wing_of(w.spec))([h](const rl::Lattice& l) {
            const rl::Loads up = l.loads({h}), down = l.loads({-h});
            return -(up.moment.y() - down.moment.y()) / (up.lift - down.lift);
        });
        auto behind_quarter_chord = [&](const wing::katz::KatzVLMResult& r) {
            return r.neutral_point - 0.25 * w.spec.root_chord_m / r.mac;
        };
        for (const std::optional<double> ground : {std::optional<double>{}, std::optional<double>{5.0 * w.spec.span_m}}) {
            const hv::Case c{"wing", "Katz–Plotkin vortex lattice",
                             w.name + ", 4 × 12 per half" + (ground ? ", five spans above the ground" : "")};
            VALIDATE_ABSOLUTE(c, "neutral point [MAC behind root c/4]", behind_quarter_chord(katz_run(w.spec, 12, ground)),
                              hv::ref(reference, REFERENCE), 0.015);
        }
    }
}

TEST(WingLattices, KatzSuddenStartTendsToWagnerAsTheSpanGrows) {
    // Rectangular flat plates of chord 1 at α 5°, started from rest: the
    // lift over the lattice's own steady lift at s = 2Vt/c half chords
    // travelled, at aspect ratios 40 and 80, taken to 1/A → 0 on a straight
    // line (the gap to the two-dimensional answer shrinks as 1.7 to 1.8 per
    // doubling of the aspect ratio from 20 to 80). The two-dimensional answer
    // is Wagner's function in R. T. Jones's approximation (NACA Report 681),
    // Φ(s) = 1 − 0.165 e^(−0.0455 s) − 0.335 e^(−0.3 s).
    namespace kz = halvane::wing::katz;
    const double alpha_deg = 5.0, speed = 10.0;
    const std::vector<double> at = {2.0, 4.0, 10.0};
    auto ratios = [&](double aspect_ratio) {
        const kz::SurfaceMesh m = kz::build_surface({{0.0, 1.0}, {0.5 * aspect_ratio, 1.0}}, 4, int(aspect_ratio));
        const Eigen::Vector3d vinf(speed * std::cos(alpha_deg * DEG), 0.0, speed * std::sin(alpha_deg * DEG));
        const auto steady = kz::solve_steady({m}, {vinf});
        const double cl_steady =
            kz::coefficients(steady[0].force, steady[0].moment, steady[0].vinf, 1.225, m.area, m.span, m.mac).CL;
        kz::UnsteadyOptions o;
        o.alpha_deg = alpha_deg;
        o.speed = speed;
        o.steps = 80;  // the default step moves c/16: s = 10 at the end
        o.wake_rows_max = 80;
        const kz::UnsteadyResult r = kz::solve_unsteady(m, o);
        std::vector<double> out;
        for (double s : at) {
            const auto step = std::find_if(r.history.begin(), r.history.end(), [&](const kz::UnsteadyStep& h) {
                return std::fabs(2.0 * speed * h.time - s) < 1e-6;
            });
            out.push_back(step == r.history.end() ? std::nan("") : step->cl / cl_steady);
        }
        return out;
    };
    const std::vector<double> forty = ratios(40.0), eighty = ratios(80.0);
    const hv::Case c{"wing", "Katz–Plotkin vortex lattice, sudden start",
                     "rectangular, α 5°, 4 chordwise, aspect ratios 40 and 80 taken to 1/A → 0"};
    for (std::size_t k = 0; k < at.size(); ++k) {
        const double s = at[k];
        const double wagner = 1.0 - 0.165 * std::exp(-0.0455 * s) - 0.335 * std::exp(-0.3 * s);
        VALIDATE_RELATIVE(c, "CL/CL_steady at s = " + halvane::format_g(s, 3) + " half chords",
                          2.0 * eighty[k] - forty[k],
                          hv::ref(wagner, "Wagner's function, R. T. Jones's approximation (NACA Report 681)"), 0.02);
    }
}

TEST(WingLattices, KatzSuddenStartThroughTheWindowReachesTheSteadyLattice) {
    // The sudden start as the window runs it (analyze; a step moves c/(4 Nc),
    // at most 120 steps) on flat rectangles of chord 1 at α 5°, 0.5 chord
    // strips. Long after the start the lift is the lattice's steady lift
    // (a wake cut to its newest 80 rows held it 1.1–1.7 % under).
    namespace kz = halvane::wing::katz;
    auto history = [](double aspect_ratio, int n_chord, int steps) {
        kz::KatzOptions o;
        o.alpha_deg = 5.0;
        o.speed = 10.0;
        o.n_chord = n_chord;
        o.n_span = int(aspect_ratio);
        o.camber = false;
        o.tails = false;
        o.unsteady = true;
        o.steps = steps;
        const kz::KatzVLMResult r = wing::katz::analyze(flat(rectangular_wing(aspect_ratio)), o);
        std::vector<double> ratio;
        for (const kz::UnsteadyStep& h : r.unsteady) ratio.push_back(h.cl / r.cl);
        return ratio;
    };
    for (const double aspect_ratio : {8.0, 20.0}) {
        const std::string planform = "rectangular, aspect ratio " + halvane::format_g(aspect_ratio, 3) + ", α 5°";
        const hv::Case steady{"wing", "Katz–Plotkin vortex lattice, sudden start",
                              planform + ", 1 chordwise, 120 steps"};
        VALIDATE_RELATIVE(steady, "CL/CL_steady at s = 60 half chords", history(aspect_ratio, 1, 120).back(),
                          hv::ref(1.0, "the lattice's steady lift (t → ∞)"), 0.005);
    }
}

namespace {

// The lattices that give CL and CDi at α = 4° with the airframe's twist, at
// their default counts.
struct LoadingRun {
    std::string method, resolution;
    std::function<hv::LatticeLoading(const AircraftSpec&)> loads;
};

// The textbook lattice of the given kind on 40 strips.
std::function<hv::LatticeLoading(const AircraftSpec&)> ginbon_loading(const std::string& method) {
    return [method](const AircraftSpec& s) {
        wing::ginbon::GinbonOptions o;
        o.alpha_deg = ALPHA_DEG, o.camber = false, o.method = method, o.n_span = 40;
        const auto r = wing::ginbon::analyze(s, o);
        return hv::LatticeLoading{r.cl, r.cdi_trefftz};
    };
}

std::vector<LoadingRun> loading_runs() {
    return {
        {"Katz–Plotkin vortex lattice", "4 × 12 per half",
         [](const AircraftSpec& s) {
             const auto r = katz_run(s, 12);
             return hv::LatticeLoading{r.cl, r.cdi_trefftz};
         }},
        {"Textbook horseshoe lattice", "40 strips", ginbon_loading("horseshoe")},
        {"Textbook vortex-ring lattice", "6 × 40", ginbon_loading("ring")},
        {"Lan's quasi-vortex lattice (QVLM)", "6 × 24 per half",
         [](const AircraftSpec& s) {
             const auto pf = wing::qvlm::planform_from_airframe(s, 24);
             const auto r = wing::qvlm::solve_wing(pf, 6, ALPHA_DEG * DEG, 0.0, 31,
                                                   wing::qvlm::camber_slope_from_airframe(s, pf));
             return hv::LatticeLoading{r.CL, r.CDi};
         }},
    };
}

}  // namespace

// Linear washout at α = 4°: a tip twist of −4° leaves the tip at zero
// incidence, −8° puts it at −4°. Each lattice at its default counts on the
// rectangle, the elliptic wing and a straight wing of taper 0.4, against the
// other reference lattice (cosine strips, CDi in the Trefftz plane) with the
// same twist in its flow-tangency condition: the lift the twist takes away
// (CL untwisted less CL twisted, linear in the twist, where CL itself nears
// zero at −8°) and the far-field CDi.
TEST(WingLattices, WashedOutWings) {
    const std::vector<LoadingRun> runs = loading_runs();
    auto wings = hv::wing_cases::washed_out_wings(40);
    const std::string source = "vortex-ring lattice with the twist, 16×4 to 64×16 panels extrapolated (here)";
    for (auto& [name, airframe] : wings) {
        airframe.camber = 0.0;  // flat-plate sections where a method reads the built-in camber
        airframe.twist_deg = 0.0;
        const double untwisted = hv::converged_loading(airframe, ALPHA_DEG * DEG).cl;
        std::vector<double> method_untwisted;
        for (const LoadingRun& run : runs) method_untwisted.push_back(run.loads(airframe).cl);
        for (double twist : {-4.0, -8.0}) {
            airframe.twist_deg = twist;
            const hv::LatticeLoading reference = hv::converged_loading(airframe, ALPHA_DEG * DEG);
            for (std::size_t k = 0; k < runs.size(); ++k) {
                const hv::LatticeLoading r = runs[k].loads(airframe);
                const hv::Case c{"wing", runs[k].method, name + ", " + runs[k].resolution + ", α 4°, tip twist " +
                                                             halvane::format_g(twist, 3) + "°"};
                VALIDATE_RELATIVE(c, hv::wing_cases::TWIST_TAKES, method_untwisted[k] - r.cl,
                                  hv::ref(untwisted - reference.cl, source), 0.03);
                VALIDATE_RELATIVE(c, "CDi", r.cdi, hv::ref(reference.cdi, source), 0.05);
            }
        }
    }
}

// The textbook lattices' rolling moment in sideslip on flat planar wings at
// α 4°, β ±2°, against the reference lattice, whose trailing legs run along
// the chord (the wake of linear theory in body axes); its x forward, z down
// and opposite sideslip keep the sign of Clβ. With the lattices' own wake
// laid the same way the rolling moment is held within 5 %; with their wake
// along the sideslipped stream, as they run by default, the sign is held (a
// planar wing with lift rolls away from the wind, more so swept back) and
// the gap is the skew of the wake, which this reference leaves out (the
// reference with its wake skewed as well is in the side-force rows below).
namespace {

// Per radian of the lattices' sideslip (the wind from the left positive):
// the side force along their wind axes' side direction (normal to the
// stream in the wing's plane) and the yawing and rolling moments about the
// root quarter chord.
struct SideslipDerivatives {
    double cy = 0.0, cn = 0.0, cl = 0.0;
};

SideslipDerivatives ginbon_sideslip(const AircraftSpec& spec, const char* method, bool wake_along_the_chord,
                                    double beta_deg) {
    wing::ginbon::GinbonOptions o;
    o.alpha_deg = ALPHA_DEG;
    o.camber = false;
    o.method = method;
    o.n_span = 40;
    o.wake_without_sideslip = wake_along_the_chord;
    o.beta_deg = beta_deg;
    const auto from_left = wing::ginbon::analyze(spec, o);
    o.beta_deg = -beta_deg;
    const auto from_right = wing::ginbon::analyze(spec, o);
    const double step = 2.0 * beta_deg * DEG;
    return {(from_left.cy - from_right.cy) / step, (from_left.cn_yaw - from_right.cn_yaw) / step,
            (from_left.cl_roll - from_right.cl_roll) / step};
}

}  // namespace

TEST(WingLattices, TextbookLatticesRollInSideslip) {
    const double beta = 2.0;
    const struct {
        std::string name;
        AircraftSpec spec;
    } planforms[] = {{"rectangular, aspect ratio 6", flat(rectangular_wing(6.0))},
                     {"rectangular, aspect ratio 6, 30° sweep", flat(rectangular_wing(6.0, 30.0))}};
    for (const auto& w : planforms) {
        const double reference = rl::Extrapolation(rl::wing_of(w.spec))([&](const rl::Lattice& l) {
            return (l.loads({ALPHA_DEG * DEG, beta * DEG}).moment.x() - l.loads({ALPHA_DEG * DEG, -beta * DEG}).moment.x()) /
                   (2.0 * beta * DEG);
        });
        for (const auto& [method, name, resolution] :
             {std::tuple{wing::ginbon::HORSESHOE, "Textbook horseshoe lattice", "40 strips"},
              std::tuple{wing::ginbon::RING, "Textbook vortex-ring lattice", "6 × 40"}}) {
            auto cl_beta = [&](bool wake_along_the_chord) {
                return ginbon_sideslip(w.spec, method, wake_along_the_chord, beta).cl;
            };
            const std::string at = ", " + std::string(resolution) + ", α 4°, β ±2°";
            const hv::Case chord{"wing", name, w.name + at + ", wake along the chord"};
            VALIDATE_RELATIVE(chord, "Clβ [1/rad]", cl_beta(true), hv::ref(reference, REFERENCE), 0.05);
            const double own = cl_beta(false);
            const hv::Case stream{"wing", name, w.name + at};
            VALIDATE_AT_MOST(stream, "Clβ [1/rad], sign", own,
                             hv::ref(0.0, "planar wing with lift in sideslip rolls away from the wind: Clβ < 0"));
            VALIDATE_RELATIVE(stream, "Clβ [1/rad]", own, hv::ref(reference, REFERENCE + ", wake along the chord"), 0.05,
                              "the lattice's wake follows the sideslipped stream: its legs, turned by β at the "
                              "trailing edge, move away from the downwind wing and under the upwind one, which "
                              "shifts lift downwind by an amount of the same order as the roll itself; with the wake "
                              "laid along the chord the lattice holds the reference (row above)");
        }
    }
}

namespace {

// The reference lattice's, in the same terms. Its sideslip, the air's
// approach from the right, is the lattices' with the sign turned: its side
// force normal to the onset in the wing's plane (the same direction) changes
// sign with it, its moments about x forward and z down (against x aft and
// z up) keep theirs. The wake is laid for each sideslip as the lattice is
// built: along the chord, or along the trace of that sideslip's stream on
// the wing's plane.
SideslipDerivatives reference_sideslip(const rl::PlanarWing& wing, bool wake_along_the_chord, double beta) {
    const rl::Extrapolation plus(wing, wake_along_the_chord ? 0.0 : beta);
    std::optional<rl::Extrapolation> skewed;
    if (!wake_along_the_chord) skewed.emplace(wing, -beta);
    const rl::Extrapolation& minus = skewed ? *skewed : plus;
    auto odd = [&](const std::function<double(const rl::Loads&)>& q) {
        return (plus([&](const rl::Lattice& l) { return q(l.loads({ALPHA_DEG * DEG, beta})); }) -
                minus([&](const rl::Lattice& l) { return q(l.loads({ALPHA_DEG * DEG, -beta})); })) /
               (2.0 * beta);
    };
    return {-odd([](const rl::Loads& l) { return l.side; }), odd([](const rl::Loads& l) { return l.moment.z(); }),
            odd([](const rl::Loads& l) { return l.moment.x(); })};
}

}  // namespace

// The textbook lattices' side force and yawing moment in sideslip (CYβ, Cnβ;
// neither takes a rate) on the flat planar wings at α 4°, β ±2°, against the
// reference lattice with its wake laid as the lattice lays its own: along
// the chord (wake_without_sideslip) or along the sideslipped stream (their
// default; the reference's skewed legs stay in the wing's plane, the
// lattices' also rise by α). A planar wing's Cnβ is second order in the
// lift, and none at all with the wake along the chord (the sideslip then
// moves no circulation and turns no force in the wing's plane), so it is
// held to 5 % of CL²/(4πA), the size of a straight planar wing's Cnβ
// (DATCOM's leading term), with the reference's CL. With the skewed wake
// the reference's Clβ is given as well: the gap of the lattices' own Clβ to
// the reference with the wake along the chord (above) is that skew.
TEST(WingLattices, TextbookLatticesSideForceAndYawInSideslip) {
    const double beta_deg = 2.0;
    const struct {
        std::string name;
        AircraftSpec spec;
        bool roll;  // the Clβ rows of the skewed wake
    } planforms[] = {{"rectangular, aspect ratio 6", flat(rectangular_wing(6.0)), true},
                     {"elliptic, aspect ratio 6", flat(elliptic_wing(6.0, 40)), false},
                     {"rectangular, aspect ratio 6, 30° sweep", flat(rectangular_wing(6.0, 30.0)), true}};
    const std::string one_vortex =
        "one chordwise vortex: the lattice sees the wake's skew through one control point at three quarters of "
        "the chord; the vortex-ring lattice with one chordwise panel gives the horseshoes' figure to 0.2 %, and "
        "with more panels it moves onto the reference (rectangle, Cnβ: 0.00050, 0.00059, 0.00069 and 0.00072 "
        "with 1, 2, 6 and 12 panels; 30° sweep, Clβ: -0.0656, -0.0650, -0.0636 and -0.0634)";
    for (const auto& w : planforms) {
        const rl::PlanarWing wing = rl::wing_of(w.spec);
        const rl::Extrapolation along_the_chord(wing);
        const double cl = along_the_chord([](const rl::Lattice& l) { return l.loads({ALPHA_DEG * DEG}).lift; });
        const double scale = cl * cl / (4.0 * PI * along_the_chord.fine().aspect_ratio());
        const std::string held = "; held to 5 % of CL²/(4πA) = " + halvane::format_g(scale, 3);
        for (const bool chord : {true, false}) {
            const SideslipDerivatives reference = reference_sideslip(wing, chord, beta_deg * DEG);
            const std::string source = REFERENCE + (chord ? ", wake along the chord" : ", wake along the stream");
            for (const auto& [method, name, resolution] :
                 {std::tuple{wing::ginbon::HORSESHOE, "Textbook horseshoe lattice", "40 strips"},
                  std::tuple{wing::ginbon::RING, "Textbook vortex-ring lattice", "6 × 40"}}) {
                const bool horseshoe = std::string(method) == wing::ginbon::HORSESHOE;
                const SideslipDerivatives own = ginbon_sideslip(w.spec, method, chord, beta_deg);
                const hv::Case c{"wing", name,
                                 w.name + ", " + resolution + ", α 4°, β ±2°" + (chord ? ", wake along the chord" : "")};
                const std::string skew_miss = !chord && horseshoe ? one_vortex : "";
                VALIDATE_RELATIVE(c, "CYβ [1/rad], wind axes", own.cy,
                                  hv::ref(reference.cy, source + "; side force normal to the stream in the wing's "
                                                                 "plane, β of the wind from the left"),
                                  0.05, w.name.starts_with("elliptic") ? skew_miss : "");
                const std::string sweep_miss =
                    !chord && !horseshoe && w.name.ends_with("sweep")
                        ? "six chordwise panels: the swept wing's Cnβ with the skewed wake wants more (12 × 40 "
                          "gives 0.00120, 12 × 80 0.00118), and the reference's own estimate moves from 0.00115 to "
                          "0.00120 between its (4, 32)/(8, 64) and (8, 64)/(16, 128) lattices"
                        : skew_miss;
                VALIDATE_ABSOLUTE(c, "Cnβ [1/rad]", own.cn, hv::ref(reference.cn, source + held), 0.05 * scale,
                                  sweep_miss);
                if (!chord && w.roll)
                    VALIDATE_RELATIVE(c, "Clβ [1/rad], wake along the stream in the reference", own.cl,
                                      hv::ref(reference.cl, source), 0.05, skew_miss);
            }
        }
    }
}

// The lattices' shared Trefftz-plane service, which gives each strip's
// induced angle (tables, plots, CSV of the textbook and Katz lattices): an
// elliptic loading laid on the strips the lattices use induces the same angle
// Γ0/(2 b V) everywhere; the largest departure over the strips but the three
// outermost of each tip, where the loading runs linearly to zero.
TEST(WingLattices, TrefftzStripAnglesOfAnEllipticLoading) {
    namespace lt = wing::lattice;
    const double b = 6.0, speed = 10.0;
    Eigen::VectorXd breaks(5), cosine(25);
    breaks << -3.0, -1.65, 0.0, 1.65, 3.0;
    for (int i = 0; i <= 24; ++i) cosine[i] = -0.5 * b * std::cos(PI * i / 24);
    const std::vector<std::pair<const char*, Eigen::VectorXd>> layouts{
        {"40 strips, blended cosine over two breaks", lt::span_edges_from_breaks(breaks, 40)},
        {"40 strips, even over two breaks", lt::span_edges_from_breaks(breaks, 40, "uniform")},
        {"24 strips, whole cosine", cosine}};
    for (const auto& [name, edges] : layouts) {
        const Eigen::Index n = edges.size() - 1;
        Eigen::VectorXd gamma(n);
        for (Eigen::Index k = 0; k < n; ++k) gamma[k] = std::sqrt(1.0 - std::pow((edges[k] + edges[k + 1]) / b, 2));
        const lt::TrefftzDrag t = lt::trefftz_from_wake(edges, Eigen::VectorXd::Zero(n + 1), gamma, 1.225, speed);
        const double uniform = -1.0 / (2.0 * b * speed);
        double worst = 0.0;
        for (Eigen::Index k = 3; k < n - 3; ++k) worst = std::max(worst, std::abs(t.alpha[k] / uniform - 1.0));
        const hv::Case c{"wing", "lattice Trefftz-plane service (strip induced angles)",
                         std::string("elliptic loading, span 6 m, ") + name};
        VALIDATE_AT_MOST(c, "largest |αi / (Γ0/(2bV)) − 1| but 3 strips a tip", worst,
                         hv::ref(0.04, "elliptic loading: uniform downwash Γ0/(2b) in the lifting line's plane"));
        VALIDATE_RELATIVE(c, "induced drag [N]", t.drag, hv::ref(PI * 1.225 / 8.0, "elliptic loading: π ρ Γ0² / 8"),
                          0.01);
    }
}

TEST(WingLattices, KatzOnPlanarWingsWithAChordStepNearTheTip) {
    // The chord-step wing (chord_step_wing) at the tab's 4 × 12 per half.
    struct Fixture {
        const char* name;
        double span, sweep_deg, twist_deg;
    };
    for (const Fixture f : {Fixture{"chord step near the tip, span 1 m, sweep 23.4°, washout 4.55°", 1.0, 23.4, -4.55},
                            Fixture{"chord step near the tip, span 1 m, sweep 23.4°, washout 8°", 1.0, 23.4, -8.0},
                            Fixture{"chord step near the tip, span 2 m, sweep 23.4°, washout 4.55°", 2.0, 23.4, -4.55}}) {
        const AircraftSpec spec = halvane::testing::chord_step_wing(f.span, f.sweep_deg, f.twist_deg);
        wing::katz::KatzOptions o;
        o.tails = false;
        const auto r = wing::katz::analyze(spec, o);
        const hv::Case c{"wing", "Katz–Plotkin vortex lattice", f.name};
        VALIDATE_AT_MOST(c, "e, upper bound", r.span_efficiency, hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
    }
}

TEST(WingLattices, HorseshoesOnCamberedPlanarWingsOfLowAspectRatio) {
    // Untwisted rectangles at the edges of the airframe dialog (chords up to
    // the span, camber up to 0.08) at 3° with the default 40 strips: no
    // planar wing has CDi below CL²/(πA), and one of so small an aspect ratio
    // loads nearly as the slender wing, elliptically.
    struct Wing {
        double span, chord, camber;
    };
    for (const Wing& w : {Wing{3.0, 3.0, 0.08}, Wing{3.0, 2.0, 0.08}, Wing{6.0, 3.0, 0.08}, Wing{3.0, 3.0, 0.04}}) {
        AircraftSpec spec = flat(halvane::testing::tapered_wing(w.span, w.chord, w.chord));
        spec.camber = w.camber;
        wing::ginbon::GinbonOptions o;
        o.alpha_deg = 3.0;
        o.method = "horseshoe";
        const auto r = wing::ginbon::analyze(spec, o);
        const hv::Case c{"wing", "Textbook horseshoe lattice",
                         "rectangle " + halvane::format_g(w.span) + " m × " + halvane::format_g(w.chord) +
                             " m, camber " + halvane::format_g(w.camber) + ", α 3°, 40 strips"};
        VALIDATE_AT_MOST(c, "e, upper bound", r.span_efficiency, hv::ref(1.005, "planar wing: Munk, e ≤ 1"));
        VALIDATE_AT_LEAST(c, "e, lower bound", r.span_efficiency,
                          hv::ref(0.9, "slender-wing theory (R. T. Jones): e → 1 as A → 0; a rectangle of A ≤ 2 "
                                       "loads within 10 % of it"));
    }
}

namespace {

// The reference lattice's CL at 3° on a planar wing of the built-in
// section's mean line 4fξ(1 − ξ) along the whole span, on (4, 64), (8, 128)
// and (16, 256) panels, extrapolated at first order in the panel size from
// the two finer ones (`fine`) and from the two coarser ones (`coarse`).
struct CamberedLift {
    double fine, coarse;
};
CamberedLift cambered_reference_cl(const AircraftSpec& spec) {
    rl::PlanarWing wing = rl::wing_of(spec);
    const double f = spec.camber;
    wing.camber_slope = [f](double, double xi) { return 4.0 * f * (1.0 - 2.0 * xi); };
    std::vector<double> cl;
    for (const int k : {1, 2, 4}) cl.push_back(rl::Lattice(wing, 4 * k, 64 * k).loads({3.0 * DEG}).lift);
    return {2.0 * cl[2] - cl[1], 2.0 * cl[1] - cl[0]};
}

}  // namespace

// The reference lattice's camber against thin-airfoil theory: on a
// rectangle of aspect ratio 40 the parabolic mean line of camber f sets the
// zero-lift angle to −2f within 1 % (0.6 %; the finite wing's departure
// falls as 1/A, 7 % at A 4).
TEST(WingLattices, ReferenceLatticeMeetsThinAirfoilTheoryOfACamberedPlate) {
    const double f = 0.045;
    const rl::PlanarWing rectangle{[](double) { return 0.05; }, [](double) { return 0.0; },
                                   [f](double, double xi) { return 4.0 * f * (1.0 - 2.0 * xi); }};
    const rl::Lattice lattice(rectangle, 8, 64);
    const double slope = (lattice.loads({0.01}).lift - lattice.loads({-0.01}).lift) / 0.02;
    EXPECT_NEAR(lattice.loads({0.0}).lift / slope, 2.0 * f, 0.01 * 2.0 * f);
}

TEST(WingLattices, UntwistedWingWithAChordStepUnderRefinement) {
    // The chord-step wing (chord_step_wing) untwisted at 3°: the chord jumps
    // from 0.84 m to 2.76 m over 16 mm. The reference is the vortex-ring
    // lattice written for the test with the camber in its boundary
    // condition, its even-θ strips across the whole span (the step 1.5, 3
    // and 6 strips wide), extrapolated from (8, 128) and (16, 256) panels: CL
    // 0.1702; the (4, 64)/(8, 128) estimate is 0.8 % above it (the step
    // spread over a ramp: 0.1694, 0.4 %).
    const AircraftSpec spec = halvane::testing::chord_step_wing(1.0, 23.4, 0.0);
    const std::string source = REFERENCE + " with the camber in the boundary condition, (8, 128) and (16, 256) panels";
    const CamberedLift step = cambered_reference_cl(spec);
    EXPECT_NEAR(step.coarse, step.fine, 0.01 * step.fine);
    const hv::Reference cl_ref = hv::ref(step.fine, source);
    const hv::Reference munk = hv::ref(1.005, "planar wing: Munk, e ≤ 1");
    for (const int strips : {12, 24, 48, 96}) {
        wing::katz::KatzOptions o;
        o.tails = false;
        o.n_span = strips;
        const auto r = wing::katz::analyze(spec, o);
        const hv::Case c{"wing", "Katz–Plotkin vortex lattice",
                         "chord step near the tip, span 1 m, sweep 23.4°, untwisted, α 3°, 4 × " +
                             std::to_string(strips / 2) + " per half"};
        VALIDATE_RELATIVE(c, "CL", r.cl, cl_ref, 0.03);
        VALIDATE_AT_MOST(c, "e, upper bound", r.span_efficiency, munk);
    }
    for (const int strips : {48, 96}) {
        wing::ginbon::GinbonOptions o;
        o.method = wing::ginbon::RING;
        o.n_span = strips;
        const auto r = wing::ginbon::analyze(spec, o);
        const hv::Case c{"wing", "Textbook ring lattice",
                         "chord step near the tip, span 1 m, sweep 23.4°, untwisted, α 3°, 6 × " +
                             std::to_string(strips) + " strips"};
        VALIDATE_RELATIVE(c, "CL", r.cl, cl_ref, 0.03);
        VALIDATE_AT_MOST(c, "e, upper bound", r.span_efficiency, munk);
    }
}

// The smooth limit of the chord-step wing: the step spread over 6 % of the
// half span, its reference converged as the step's (a case of its own, so
// that the two converge side by side).
TEST(WingLattices, UntwistedWingWithAChordRampUnderRefinement) {
    const AircraftSpec spec = halvane::testing::chord_step_wing(1.0, 23.4, 0.0);
    const std::string source = REFERENCE + " with the camber in the boundary condition, (8, 128) and (16, 256) panels";
    AircraftSpec ramp = spec;
    ramp.set_planform_sections({{0.0, 1.9973, 0}, {0.88655, 0.8363, 0}, {0.94655, 2.7638, 0}, {1.0, 1.3484, 0}});
    const CamberedLift smooth = cambered_reference_cl(ramp);
    EXPECT_NEAR(smooth.coarse, smooth.fine, 0.01 * smooth.fine);
    wing::katz::KatzOptions o;
    o.tails = false;
    o.n_span = 96;
    const hv::Case c{"wing", "Katz–Plotkin vortex lattice",
                     "chord ramp over 6 % of the half span near the tip, span 1 m, sweep 23.4°, untwisted, α 3°, "
                     "4 × 48 per half"};
    VALIDATE_RELATIVE(c, "CL", wing::katz::analyze(ramp, o).cl, hv::ref(smooth.fine, source), 0.03);
}
