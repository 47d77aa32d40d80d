// The span-loading methods (Multhopp, Lotz, Tani, Sivells–Neely, Lippisch and
// Weissinger's three-quarter-chord methods) at the ends of their range, on
// planar wings of flat-plate sections (a0 = 2π), against answers known
// without them:
//   - wings of very large aspect ratio: the elliptic wing against the closed
//     form 2πA/(A + 2), e = 1, the rectangle against Glauert's series; both
//     tend to the section's 2π;
//   - the same wing swept back at aspect ratio 1000: each station is a strip
//     of a yawed infinite wing, 2π cos Λ;
//   - rectangular wings of very small aspect ratio under the
//     three-quarter-chord methods: slender-wing theory, πA/2;
//   - an elliptic wing with a linear washout set at the root angle where it
//     carries no lift, which Prandtl's equation gives in closed form, with
//     the induced drag the twist alone makes;
//   - a pointed tip (taper 0) under the lifting lines that take it, against
//     Glauert's series;
//   - Lotz's differential incidence (an aileron) on the elliptic wing against
//     the rolling moment of Prandtl's equation in closed form;
//   - Lippisch's own worked example (the wing of his figure 11) against the
//     figures his paper tabulates for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "validation/glauert_series.h"
#include "validation/validation.h"
#include "validation/wing_methods.h"
#include "wing/lippisch.h"
#include "wing/lippisch_lifting_line.h"
#include "wing/lotz_lifting_line.h"
#include "wing/multhopp_lifting_line.h"
#include "wing/sivells_lifting_line.h"
#include "wing/span_loading_fixtures.h"
#include "wing/tani_lifting_line.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

namespace hv = halvane::validation;
namespace wing = halvane::wing;
using halvane::aircraft::AircraftSpec;
using halvane::testing::flat;
using halvane::testing::rectangular_wing;

namespace {

using namespace halvane::validation::wing_cases;

// A run at any root angle, every method at its defaults with 2π sections
// and a zero-lift angle of 0.
using Run = std::function<Figures(const AircraftSpec&, double alpha_deg)>;
struct Named {
    std::string name;
    Run run;
    bool lifting_line;  // Prandtl's equation; false: the flow condition at three-quarter chord
};

Run weissinger_l(const std::string& mode) {
    return [mode](const AircraftSpec& a, double alpha_deg) {
        wing::weissinger_l_method::WeissingerLSettings s;
        s.mode = mode;
        s.alpha_deg = alpha_deg;
        s.zero_lift_deg = 0.0;
        const auto r = wing::weissinger_l_method::analyze(a, s);
        return Figures{r->cl, r->cdi_trefftz, r->aspect_ratio};
    };
}

std::vector<Named> methods() {
    return {
        {"Multhopp",
         [](const AircraftSpec& a, double alpha_deg) {
             wing::MulthoppSettings s;
             s.alpha_deg = alpha_deg;
             s.zero_lift_deg = 0.0;
             const auto r = wing::analyze_multhopp(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         },
         true},
        {"Lotz",
         [](const AircraftSpec& a, double alpha_deg) {
             wing::LotzSettings s;
             s.alpha_deg = alpha_deg;
             const auto r = wing::analyze_lotz(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         },
         true},
        {"Tani mean-value method",
         [](const AircraftSpec& a, double alpha_deg) {
             wing::TaniSettings s;
             s.alpha_deg = alpha_deg;
             s.sigma = 1.0;
             const auto r = wing::analyze_tani(a, s);
             EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         },
         true},
        {"Sivells–Neely",
         [](const AircraftSpec& a, double alpha_deg) {
             wing::SivellsSettings s;
             s.alpha_deg = alpha_deg;
             s.zero_lift_deg = 0.0;
             s.lift_curve_slope = 2.0 * PI;
             const auto r = wing::analyze_sivells(a, s);
             EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         },
         true},
        {"Lippisch",
         [](const AircraftSpec& a, double alpha_deg) {
             wing::LippischSettings s;
             s.alpha_deg = alpha_deg;
             s.lift_slope_per_rad = 2.0 * PI;
             const auto r = wing::analyze_lippisch(a, s);
             return Figures{r.cl, r.cdi, r.aspect_ratio};
         },
         true},
        {"linear Weissinger",
         [](const AircraftSpec& a, double alpha_deg) {
             wing::weissinger_lifting_line::WeissingerSettings s;
             s.alpha_deg = alpha_deg;
             s.zero_lift_deg = 0.0;
             const auto r = wing::weissinger_lifting_line::analyze(a, s);
             return Figures{r->cl, r->cdi, r->aspect_ratio};
         },
         false},
        {"Weissinger L-method (Trefftz drag)", weissinger_l(wing::weissinger_l_method::SERIES), false},
        {"Weissinger L-method, horseshoe vortices (Trefftz drag)", weissinger_l(wing::weissinger_l_method::BIOT),
         false},
    };
}

std::string g(double v) { return halvane::format_g(v); }

// An elliptic planform of aspect ratio `aspect` and root chord 2 m, the
// span following (so that the tip stations keep their shape above the
// smallest chord a planform table holds); drawn as the fixture's elliptic
// wing of 120 segments spaced by the sine of the angle.
AircraftSpec elliptic_of_root_chord(double aspect, double root = 2.0) {
    const double span = PI * aspect * root / 4.0;
    AircraftSpec a = halvane::testing::tapered_wing(span, root, 0.02);
    std::vector<halvane::aircraft::PlanformStation> stations;
    const int segments = 120;
    for (int k = 0; k <= segments; ++k) {
        const double eta = std::sin(0.5 * PI * k / segments);
        stations.push_back({eta, std::max(root * std::sqrt(std::max(1.0 - eta * eta, 0.0)), 0.02), 0});
    }
    a.set_planform_sections(stations);
    return flat(a);
}

// Glauert's series (glauert_series.h) of the airframe's planform, 2π
// sections, incidence α + twist·|η|.
hv::GlauertSeries series(const AircraftSpec& a, double alpha_deg, int odd_terms) {
    const double s = 0.5 * a.span_m;
    return hv::glauert_series(
        s, [&](double y) { return a.chord_at(std::abs(y) / s); },
        [&](double y) { return (alpha_deg + a.twist_deg * std::abs(y) / s) * (PI / 180.0); }, 2.0 * PI, 0.0,
        odd_terms);
}

const char* const TANI_FLAT_LOADING =
    "Tani's loading is √(1 − η²) times an even polynomial through five stations 0 … 0.9, while the "
    "rectangle's loading at this span is flat to within a few chords of the tip: 1.7 % short of the series "
    "at aspect ratio 1000 (0.8 % at 50, 1.3 % at 200)";
const char* const SIVELLS_TEN_STATIONS =
    "the totals are trapezoid sums over the default 10 stations per half and the tip, where the loading is 0: "
    "with the loading flat to within a few chords of the tip, the last interval, 1.2 % of the semispan, "
    "counts at half its lift, 0.53 % short of the series (0.41 % at aspect ratio 6); 40 stations per half "
    "come within 0.03 %";

}  // namespace

// Wings of aspect ratio 100 and 1000, elliptic and rectangular, at α = 4°:
// the lift slope approaches the section's 2π, the elliptic one as the
// closed form 2πA/(A + 2); the rectangle's reference is Glauert's series of
// 200 odd terms (converged: 100 and 400 terms agree to 1e-6). The lifting
// lines are held to 0.5 % as at aspect ratio 6, the three-quarter-chord
// methods, which differ from Prandtl's line by their chordwise condition,
// to 1 %.
TEST(WingSpanLoadingLimits, WingsOfVeryLargeAspectRatio) {
    for (double aspect : {100.0, 1000.0}) {
        const AircraftSpec elliptic = elliptic_of_root_chord(aspect);
        for (const Named& m : methods()) {
            const Figures r = m.run(elliptic, ALPHA_DEG);
            const hv::Case c{"wing", m.name, "elliptic, aspect ratio " + g(aspect)};
            const double a = r.aspect_ratio;
            VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(),
                              hv::ref(2 * PI * a / (a + 2), "closed form 2πA/(A+2), the section's 2π as A grows"),
                              m.lifting_line ? 0.005 : 0.01);
            VALIDATE_ABSOLUTE(c, "e", r.e(), hv::ref(1.0, "elliptic loading: e = 1"), 0.005);
        }
    }
    const AircraftSpec rectangle = flat(rectangular_wing(1000.0));
    const hv::GlauertSeries fine = series(rectangle, ALPHA_DEG, 200);
    ASSERT_NEAR(series(rectangle, ALPHA_DEG, 100).A[0], fine.A[0], 1e-6 * fine.A[0]);
    ASSERT_NEAR(series(rectangle, ALPHA_DEG, 400).A[0], fine.A[0], 1e-6 * fine.A[0]);
    const double slope = fine.cl(1000.0) / ALPHA;
    for (const Named& m : methods()) {
        const Figures r = m.run(rectangle, ALPHA_DEG);
        const hv::Case c{"wing", m.name, "rectangular, aspect ratio 1000"};
        const std::string miss = m.name.starts_with("Tani")      ? TANI_FLAT_LOADING
                                 : m.name.starts_with("Sivells") ? SIVELLS_TEN_STATIONS
                                                                 : "";
        VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(), hv::ref(slope, "Glauert's series, 200 odd terms (here)"),
                          m.lifting_line ? 0.005 : 0.01, miss);
        VALIDATE_AT_MOST(c, "CLα, upper bound [1/rad]", r.slope(),
                         hv::ref(2 * PI, "thin aerofoil 2π: a finite flat wing lifts below its section"));
    }
}

namespace {

const char* const L_SERIES_SWEPT =
    "the series solution converges slowly in its station count on a swept wing of this span, from below: at "
    "its default 41 stations CLα is 2.5 to 3.4 % low (at 30°: 1.4 % at 81 stations, 0.85 % at 161, 0.6 % at "
    "321); the horseshoe solution of the same wing is within 0.3 %, and on the swept wing of aspect ratio 5 "
    "the series at 41 stations is within 0.9 % of the lattice";

}  // namespace

// A rectangular wing of aspect ratio 1000 swept back 30°, 45° and 60°: each
// strip is one of a yawed infinite wing, whose flow normal to the quarter-
// chord line meets it at α/cos Λ with speed V cos Λ, so that its lift slope
// on the stream is 2π cos Λ; the trailing vortices and the root's kink reach
// less than a tenth of a per cent of the span. The lifting lines leave the
// sweep out, so only the three-quarter-chord methods are held to it.
TEST(WingSpanLoadingLimits, SweptWingsOfVeryLargeAspectRatio) {
    for (double sweep : {30.0, 45.0, 60.0}) {
        const AircraftSpec swept = flat(rectangular_wing(1000.0, sweep));
        for (const Named& m : methods()) {
            if (m.lifting_line) continue;
            const Figures r = m.run(swept, ALPHA_DEG);
            const hv::Case c{"wing", m.name, "rectangular, aspect ratio 1000, swept " + g(sweep) + "°"};
            const bool series_mode = m.name == "Weissinger L-method (Trefftz drag)";
            VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(),
                              hv::ref(2 * PI * std::cos(sweep * PI / 180.0),
                                      "strip limit of a yawed wing: 2π cos Λ"),
                              0.01, series_mode ? L_SERIES_SWEPT : "");
        }
    }
}

// Rectangular wings of aspect ratio 0.05 and 0.1 under the methods that set
// their flow condition at three-quarter chord: slender-wing theory (R. T.
// Jones, NACA TR 835) gives CLα = πA/2 as A tends to 0, the control points
// lying many spans behind the bound vortex, in the wake's own plane.
TEST(WingSpanLoadingLimits, SlenderRectangularWings) {
    for (double aspect : {0.05, 0.1}) {
        const AircraftSpec slender = flat(rectangular_wing(aspect));
        for (const Named& m : methods()) {
            if (m.lifting_line) continue;
            const Figures r = m.run(slender, ALPHA_DEG);
            const hv::Case c{"wing", m.name, "rectangular, aspect ratio " + g(aspect)};
            VALIDATE_RELATIVE(c, "CLα [1/rad]", r.slope(),
                              hv::ref(PI * r.aspect_ratio / 2.0, "slender-wing theory (Jones): πA/2"), 0.03);
        }
    }
}

namespace {

// Prandtl's equation on the elliptic wing, c = c0 sin φ, μ0 = a0 c0/(8s) =
// 2/A for 2π sections, and incidence α_r + θ|cos φ| (washout θ at the tip):
// the modes decouple, A_n (1 + n μ0) = μ0 (2/π) ∫ α sin φ sin nφ dφ, so
// A_1 = μ0/(1 + μ0) (α_r + 4θ/(3π)), no lift at α_r = −4θ/(3π), and for odd
// n ≥ 3 A_n = μ0 θ J_n / (1 + n μ0), J_n = −4 sin(nπ/2) / (π (n² − 4));
// C_Di = πA Σ n A_n².
struct TwistedEllipse {
    double zero_lift_root_deg;
    double twist_lift;  // the lift the twist takes away at a fixed root angle
    double cdi;
};
TwistedEllipse twisted_ellipse(double aspect, double twist_deg) {
    const double theta = twist_deg * PI / 180.0, mu = 2.0 / aspect;
    double sum = 0.0;
    for (int n = 3; n < 20001; n += 2) {
        const double j = -4.0 * std::sin(n * PI / 2.0) / (PI * (double(n) * n - 4.0));
        const double an = mu * theta * j / (1.0 + n * mu);
        sum += n * an * an;
    }
    return {-4.0 * twist_deg / (3.0 * PI), std::abs(PI * aspect * mu / (1.0 + mu) * 4.0 * theta / (3.0 * PI)),
            PI * aspect * sum};
}

const char* const SIVELLS_TWIST_KINK =
    "at its default 10 stations per half the root kink of the washout's incidence is resolved to about 1 %: "
    "CDi 2.5 % high (0.63 % at 20 stations per half, 0.16 % at 40), the lift left 0.6 % of the twist's";
const char* const TANI_TWIST_KINK =
    "Tani's loading is √(1 − η²) times an even polynomial in η through five stations, smooth at the root, "
    "where the washout's incidence has the kink |η|: the lift the twist takes is 3.8 % short, so the wing "
    "still lifts at the root angle where the series carries none";

}  // namespace

// An elliptic wing of aspect ratio 6 washed out by 4° and 8° at the tip, set
// at the root angle where Prandtl's lifting line carries no lift: the lift is
// held to 1 % of the lift the twist takes, the induced drag (the twist's
// alone) to 2 %, as on the washed-out wings at α = 4°.
TEST(WingSpanLoadingLimits, WashoutWithoutNetLift) {
    const AircraftSpec plain = flat(halvane::testing::elliptic_wing(6.0));
    for (double twist : {-4.0, -8.0}) {
        AircraftSpec washed = plain;
        washed.twist_deg = twist;
        for (const Named& m : methods()) {
            if (!m.lifting_line) continue;
            const TwistedEllipse answer = twisted_ellipse(plain.aspect_ratio(), twist);
            const Figures r = m.run(washed, answer.zero_lift_root_deg);
            const hv::Case c{"wing", m.name,
                             "elliptic, aspect ratio 6, tip twist " + g(twist) + "°, root at " +
                                 halvane::format_fixed(answer.zero_lift_root_deg, 3) + "° (no lift)"};
            const bool tani = m.name.starts_with("Tani"), sivells = m.name.starts_with("Sivells");
            VALIDATE_ABSOLUTE(c, "CL", r.cl, hv::ref(0.0, "Prandtl, elliptic wing: CL = 0 at α_r = −4θ/(3π)"),
                              0.01 * answer.twist_lift, tani ? TANI_TWIST_KINK : "");
            VALIDATE_RELATIVE(c, "CDi", r.cdi,
                              hv::ref(answer.cdi, "Prandtl, elliptic wing: CDi = πA Σ n A_n², n ≥ 3, closed form"),
                              0.02, tani ? TANI_TWIST_KINK : sivells ? SIVELLS_TWIST_KINK : "");
        }
    }
}

namespace {

const char* const SIVELLS_POINTED_TIP =
    "the totals are trapezoid sums over the default 10 stations per half and the tip, which take the "
    "loading's fall to the pointed tip on one interval: e 0.0050 low (0.0013 at 20 stations per half, "
    "0.0004 at 40)";

}  // namespace

// The pointed tip of the other pointed-tip rows (taper exactly 0, span 8 m,
// root chord 2 m, aspect ratio 8) under the lifting lines whose loading is
// not tied to an elliptic tip, against Glauert's series of 300 odd terms:
// CL within 1.5 %, e within 0.005. (The Weissinger methods refuse a chord of
// 0, by design.)
TEST(WingSpanLoadingLimits, PointedTip) {
    const AircraftSpec pointed = flat(halvane::testing::tapered_wing(8.0, 2.0, 0.0));
    const double aspect = pointed.span_m * pointed.span_m / pointed.wing_area();
    const hv::GlauertSeries fine = series(pointed, ALPHA_DEG, 300);
    const double cl = fine.cl(aspect), e = cl * cl / (PI * aspect * fine.cdi(aspect));
    const std::string source = "Glauert's series, 300 odd terms (here)";
    for (const Named& m : methods()) {
        if (!m.lifting_line || m.name.starts_with("Tani")) continue;
        const Figures r = m.run(pointed, ALPHA_DEG);
        const hv::Case c{"wing", m.name, "pointed tip (taper 0), aspect ratio 8, α = 4°"};
        VALIDATE_RELATIVE(c, "CL", r.cl, hv::ref(cl, source), 0.015);
        VALIDATE_ABSOLUTE(c, "e", r.e(), hv::ref(e, source), 0.005,
                          m.name.starts_with("Sivells") ? SIVELLS_POINTED_TIP : "");
    }
}

// The worked example of Lippisch's paper (Abb. 11 / Tafel I: a wing of
// aspect ratio 8.17 with a pointed tip, η = 0.89, the tabulated ξ), against
// the figures the paper prints for it: α_m/a_1 by eq. (12), mean over
// m = 1, 2, 3 (Tafel II); the normal distribution's c_a·t for a whole-wing
// lift coefficient of 1 on the paper's area 0.4894, fourth approximation
// (Tafel IV), to the 0.0015 its four printed decimals and hand quadrature
// allow; and the normal roll distribution's (α_qm/y)/a_2 for m = 2 (Tafel V).
TEST(WingSpanLoadingLimits, LippischWorkedExample) {
    namespace lp = wing::lippisch;
    const lp::Wing w = lp::example_wing();
    const std::string source = "Lippisch's worked example, as his paper tabulates it";
    const hv::Case c{"wing", "Lippisch", "the paper's worked example (Abb. 11), aspect ratio 8.17"};
    VALIDATE_ABSOLUTE(c, "α_m/a_1, mean of m = 1, 2, 3", lp::alpha_m_over_a1(w, {1, 2, 3}).first,
                      hv::ref(0.6995, source + " (Tafel II)"), 5e-4);
    const lp::SeriesResult normal = lp::normal_distribution(w, 4);
    const Eigen::VectorXd ys = lp::vector_of(lp::EXAMPLE_Y);
    const Eigen::VectorXd loading = w.grid().at(normal.scaled(1.0, w, 4, lp::EXAMPLE_AREA).first, ys);
    const double table_iv[12] = {0.3166, 0.3153, 0.3113, 0.2973, 0.2808, 0.2618,
                                 0.2403, 0.216,  0.187,  0.1466, 0.1089, 0.079};
    for (int i = 0; i < 12; ++i) {
        VALIDATE_ABSOLUTE(c, "c_a·t at y = " + halvane::format_fixed(ys[i], 3) + ", c_a total 1, stage 4", loading[i],
                          hv::ref(table_iv[i], source + " (Tafel IV)"), 0.0015);
    }
    VALIDATE_ABSOLUTE(c, "(α_qm/y)/a_2, m = 2", *lp::normal_roll_distribution(w, 3).roll_angle_over_a2,
                      hv::ref(-1.6412, source + " (Tafel V)"), 0.01);
}

// Lotz's differential incidence, +5° on the right and −5° on the left
// outboard of η_a (an aileron pair deflected), on the elliptic wing of
// aspect ratio 6 at α = 4°, the tab's 15 terms and 361 points. Prandtl's
// equation on an elliptic wing gives the antisymmetric mode alone the roll:
// A_2 (1 + 2μ0) = μ0 (4/π) Δα ∫_0^{θa} sin θ sin 2θ dθ, θa = arccos η_a,
// the integral ½ (sin θa − sin 3θa / 3), and Cl = πA·A_2/4 (positive with the
// right wing lifting more, on q·S·b). Held to 1 %, as the twist's lift.
TEST(WingSpanLoadingLimits, LotzAileronRoll) {
    const AircraftSpec plain = flat(halvane::testing::elliptic_wing(6.0));
    const double differential_deg = 5.0;
    for (double start : {0.3, 0.5, 0.7}) {
        wing::LotzSettings s;
        s.alpha_deg = ALPHA_DEG;
        s.aileron_span_fraction = start;
        s.differential_alpha_deg = differential_deg;
        const wing::LotzResult r = wing::analyze_lotz(plain, s);
        const double mu = 2.0 / r.aspect_ratio, theta_a = std::acos(start);
        const double a2 = mu / (1.0 + 2.0 * mu) * (4.0 / PI) * (differential_deg * PI / 180.0) * 0.5 *
                          (std::sin(theta_a) - std::sin(3.0 * theta_a) / 3.0);
        const hv::Case c{"wing", "Lotz",
                         "elliptic, aspect ratio 6, α 4°, differential ±5° outboard of η = " +
                             halvane::format_fixed(start, 1)};
        VALIDATE_RELATIVE(c, "rolling moment Cl", r.roll_coefficient,
                          hv::ref(PI * r.aspect_ratio * a2 / 4.0, "Prandtl, elliptic wing: Cl = πA·A_2/4, closed form"),
                          0.01);
    }
}
