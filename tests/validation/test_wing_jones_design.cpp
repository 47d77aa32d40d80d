// The Jones design's own lifting line: the fading-memory iteration on tables
// of section polars (the third Jones version) on slender elliptic wings, with
// a straight section polar of slope a0 = 5.5 /rad and zero-lift angle −2°
// written into the tables, against Helmbold's lift slope
// a0·A/(√(A² + (a0/π)²) + a0/π) (H. B. Helmbold, Jahrbuch der deutschen
// Luftfahrtforschung 1942), which the lifting-surface solution approaches on
// such wings; held to 1.2 %, as the linear extended lifting line is.
// The stalled wing: every section past the end of its polar's straight part
// lifts with the polar's plateau, so the wing's CL is the plateau whatever
// the induced angles are.
// The chord design on that lifting line at the elliptic span, where the
// loading to carry is elliptic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "optimisation/jones_xfoil_auto.h"
#include "validation/glauert_series.h"
#include "validation/validation.h"
#include "wing/morphing_wing_ll.h"

namespace hv = halvane::validation;
namespace jones = halvane::jones;

namespace {

constexpr double PI = std::numbers::pi;

// cl = a0·(α − α0) up to the plateau cl_max, two Reynolds numbers alike.
jones::XFoilPolarFamily straight_polar(double a0, double alpha0_deg, double cl_max) {
    std::vector<jones::PolarTable> tables;
    for (double re : {1e5, 1e7}) {
        std::vector<double> alpha, cl, cd, cm;
        for (int i = 0; i <= 400; ++i) {
            const double a = -20.0 + 0.1 * i;
            alpha.push_back(a);
            cl.push_back(std::min(a0 * (a - alpha0_deg) * PI / 180.0, cl_max));
            cd.push_back(0.01);
            cm.push_back(0.0);
        }
        tables.emplace_back(re, alpha, cl, cd, cm);
    }
    return jones::XFoilPolarFamily(std::move(tables));
}

// The wing's CL from the solution's circulation Γ = s·V·G (Kutta–Joukowski,
// L = ρV∫Γ dy), on its Multhopp stations (η = cos φ, the sine series' own
// quadrature), over the elliptic planform's area π c0 s/2.
double wing_cl(const jones::NonlinearResult& r, double s, double c_root) {
    const Eigen::Index m = r.eta.size();
    double sum = 0.0;
    for (Eigen::Index i = 0; i < m; ++i) sum += r.G[i] * std::sqrt(std::max(1.0 - r.eta[i] * r.eta[i], 0.0));
    const double integral = PI / static_cast<double>(m + 1) * sum;
    return 2.0 * s * s * integral / (PI * c_root * s / 2.0);
}

}  // namespace

TEST(JonesDesignLiftingLine, StraightPolarOnSlenderEllipticWings) {
    const double a0 = 5.5, alpha0 = -2.0, alpha = 5.0;
    const jones::XFoilPolarFamily polars = straight_polar(a0, alpha0, 3.0);
    for (double AR : {20.0, 40.0, 80.0}) {
        const double s = 1.0, c_root = 8.0 / (PI * AR);
        const halvane::wing::WingGeometry g = halvane::wing::straight_wing_geometry(s, c_root);
        const jones::NonlinearResult r = jones::nonlinear_lifting_line(g, polars, alpha, 10.0);
        const hv::Case c{"wing", "Jones design's nonlinear lifting line",
                         "elliptic, aspect ratio " + std::to_string(static_cast<int>(AR)) +
                             ", straight polar 5.5 /rad, α0 −2°, 31 terms"};
        EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
        const double helmbold = a0 * AR / (std::sqrt(AR * AR + a0 * a0 / (PI * PI)) + a0 / PI);
        VALIDATE_RELATIVE(c, "CL at 5°", wing_cl(r, s, c_root),
                          hv::ref(helmbold * (alpha - alpha0) * PI / 180.0, "Helmbold a0·A/(√(A² + (a0/π)²) + a0/π)·(α − α0)"),
                          0.012);
    }
}

TEST(JonesDesignLiftingLine, StalledWingLiftsWithThePlateau) {
    // Plateau 1.2 from 10.5°: at 20° every section of a wing of aspect ratio
    // 20 is past it (the induced angle of CL 1.2 is about 1.1°).
    const jones::XFoilPolarFamily polars = straight_polar(2.0 * PI, 0.0, 1.2);
    const double s = 1.0, c_root = 8.0 / (PI * 20.0);
    const jones::NonlinearResult r =
        jones::nonlinear_lifting_line(halvane::wing::straight_wing_geometry(s, c_root), polars, 20.0, 10.0);
    const hv::Case c{"wing", "Jones design's nonlinear lifting line", "elliptic, aspect ratio 20, α 20°, past a plateau of 1.2"};
    EXPECT_TRUE(r.convergence.converged()) << r.convergence.message();
    VALIDATE_RELATIVE(c, "CL", wing_cl(r, s, c_root), hv::ref(1.2, "every section on the polar's plateau: CL = cl_max"), 1e-6);
}

TEST(JonesDesignLiftingLine, ChordDesignAtTheEllipticSpan) {
    // At the elliptic span the spar-weight constraint does not bind: Jones's
    // loading is elliptic and the chord that carries it on a straight 2π
    // polar is the elliptic one, whose size follows from Helmbold's slope:
    // L = q·(π c0 s/2)·a_H(A)·α with A = 8s/(π c0).
    const jones::FlightCondition flight{};
    const double lift = 980.0, weight = 15.0, s = 15.0, alpha = 10.0;
    const double k = jones::calibrate_k_from_elliptical_reference(lift, weight, s);
    const jones::JonesCase jc{lift, weight, s, k, flight};
    std::vector<double> y, chord;
    for (int i = 0; i <= 40; ++i) {
        y.push_back(s * std::sin(0.5 * PI * i / 40.0));
        chord.push_back(1.0);
    }
    const jones::StationGeometry initial{y, chord, std::nullopt, std::nullopt};
    const jones::XFoilPolarFamily polars = straight_polar(2.0 * PI, 0.0, 3.0);
    jones::AutoChordOptions o;
    const jones::AutoChordResult r = jones::auto_chord_for_jones(jc, polars, alpha, initial, o);

    double c0 = 1.0;
    for (int pass = 0; pass < 200; ++pass) {
        const double A = 8.0 * s / (PI * c0);
        const double slope = 2.0 * PI * A / (2.0 + std::sqrt(A * A + 4.0));
        c0 = lift / (flight.q() * PI * s / 2.0 * slope * alpha * PI / 180.0);
    }
    const hv::Case c{"wing", "Jones chord design (nonlinear lifting line)",
                     "elliptic span, straight 2π polar, α 10°, 41 stations"};
    EXPECT_TRUE(r.outer.converged()) << r.outer.message();
    // Aspect ratio about 37: held to Helmbold's 1.2 % as above.
    VALIDATE_RELATIVE(c, "root chord [m]", r.chord_half[0],
                      hv::ref(c0, "elliptic wing of the lift at Helmbold's slope 2πA/(2 + √(A² + 4))"), 0.012);
    VALIDATE_RELATIVE(c, "chord at y = s/√2 over the root's", r.chord_half[20] / r.chord_half[0],
                      hv::ref(std::sqrt(0.5), "constraint not binding: elliptic loading on elliptic chord, √(1 − η²)"),
                      0.012);
    VALIDATE_RELATIVE(c, "lift of the designed wing [N]", r.lift, hv::ref(lift, "the lift Jones's loading carries"), 0.012);
}

// ---- The designed chords and the planform loading flown by Prandtl's lifting line ----------
//
// An independent check of the chord design and of the loading on the
// multi-stage planform: Glauert's Fourier-series solution of Prandtl's
// lifting-line equation (glauert_series.h), with the section slope a0 and
// zero-lift angle α0 of the polar, on the chords the design gives
// (interpolated linearly between its stations, as the design reads them).

namespace {

// Linear between stations, held beyond (the design's own reading of them).
double linear(double x, const Eigen::ArrayXd& xp, const Eigen::ArrayXd& fp) {
    return halvane::interp(x, xp.matrix(), fp.matrix());
}

jones::StationGeometry sine_stations(double s, int n, double chord) {
    std::vector<double> y, c;
    for (int i = 0; i <= n; ++i) {
        y.push_back(s * std::sin(0.5 * PI * i / n));
        c.push_back(chord);
    }
    return {y, c, std::nullopt, std::nullopt};
}

// The paper's example: L 980 N, W 15 N, elliptic semispan 15 m, 8 m/s.
constexpr double DESIGN_ALPHA = 8.0;

struct PaperWing {
    jones::FlightCondition flight{};
    double lift = 980.0, weight = 15.0, s_ell = 15.0;
    double k = jones::calibrate_k_from_elliptical_reference(lift, weight, s_ell);
    jones::JonesCase at(double factor) const { return {lift, weight, factor * s_ell, k, flight}; }
};

// Largest |Γ_Prandtl − Γ_target| over max Γ_target on the half span, |η| ≤ 0.98.
double loading_difference(const hv::GlauertSeries& p, const jones::JonesCase& jc) {
    double worst = 0.0, scale = 0.0;
    Eigen::ArrayXd y(197);
    for (int i = 0; i < y.size(); ++i) y[i] = jc.semi_span * 0.98 * i / (y.size() - 1);
    const Eigen::ArrayXd target = jones::nondimensional_circulation(y, jc);
    scale = target.abs().maxCoeff();
    for (int i = 0; i < y.size(); ++i) worst = std::max(worst, std::fabs(p.G(y[i]) - target[i]));
    return worst / scale;
}

// The least induced drag of the case's loading, written out from the two
// constraints it meets: Γ = sV(A1 sin θ + A3 sin 3θ), y = s cos θ, carries the
// lift L = ρV∫Γ dy and the spar weight W = k∫₀ˢ ρVΓ y² dy, and a loading of
// that form is the one of least drag under those two integrals. A1 and A3
// solve them here, the integrals taken in θ by the midpoint rule (exact for
// these trigonometric polynomials); the drag is Trefftz's for the series,
// (π/4) q s² (A1² + 3 A3²) with q = ρV²/2.
constexpr const char* TREFFTZ_SOURCE =
    "the loading's Trefftz drag (π/4)q s²(A1² + 3A3²), A1 and A3 solved from the lift and W = k∫₀ˢℓy²dy";

double least_drag_under_lift_and_weight(const jones::JonesCase& jc) {
    const double s = jc.semi_span, rho = jc.flight.rho, v = jc.flight.velocity;
    const int n = 512;
    double lift1 = 0.0, lift3 = 0.0, weight1 = 0.0, weight3 = 0.0;  // of a unit A1 or A3
    for (int i = 0; i < n; ++i) {
        const double t = 0.5 * PI * (i + 0.5) / n;
        const double y = s * std::cos(t), dy = s * std::sin(t) * 0.5 * PI / n;
        const double l1 = rho * v * s * v * std::sin(t), l3 = rho * v * s * v * std::sin(3.0 * t);
        lift1 += 2.0 * l1 * dy;
        lift3 += 2.0 * l3 * dy;
        weight1 += jc.k * l1 * y * y * dy;
        weight3 += jc.k * l3 * y * y * dy;
    }
    const double det = lift1 * weight3 - lift3 * weight1;
    const double A1 = (jc.lift * weight3 - lift3 * jc.wing_weight) / det;
    const double A3 = (lift1 * jc.wing_weight - weight1 * jc.lift) / det;
    const double q = 0.5 * rho * v * v;
    return PI / 4.0 * q * s * s * (A1 * A1 + 3.0 * A3 * A3);
}

// The chord design of the paper's case at span factor × s_ell on a straight
// polar (plateau 3), from n + 1 sine-spaced stations with chords of 1 m, α 8°,
// a chord floor of 0.1 mm so that the tip follows the loading; kept for the
// tests that share a design.
const jones::AutoChordResult& designed(double factor, double a0, double alpha0_deg, int n) {
    static std::map<std::tuple<double, double, double, int>, jones::AutoChordResult> done;
    const auto key = std::make_tuple(factor, a0, alpha0_deg, n);
    if (auto it = done.find(key); it != done.end()) return it->second;
    const jones::JonesCase jc = PaperWing{}.at(factor);
    jones::AutoChordOptions o;
    o.min_chord = 1e-4;
    return done
        .emplace(key, jones::auto_chord_for_jones(jc, straight_polar(a0, alpha0_deg, 3.0), DESIGN_ALPHA,
                                                  sine_stations(jc.semi_span, n, 1.0), o))
        .first->second;
}

}  // namespace

TEST(JonesDesignChords, DesignedChordsCarryTheTargetUnderPrandtlsLiftingLine) {
    const PaperWing paper;
    struct Row {
        const char* target;
        double factor;
        double a0, alpha0_deg;
        const char* polar;
    };
    const Row rows[] = {
        {"stationary span ×√1.5 (Jones's constrained optimum)", std::sqrt(1.5), 2.0 * PI, 0.0, "straight 2π polar"},
        {"stationary span ×√1.5 (Jones's constrained optimum)", std::sqrt(1.5), 5.5, -2.0, "polar 5.5 /rad, α0 −2°"},
        {"span ×1.1 (tapered loading)", 1.1, 5.5, -2.0, "polar 5.5 /rad, α0 −2°"},
    };
    const double q = paper.flight.q();
    for (const Row& row : rows) {
        const jones::JonesCase jc = paper.at(row.factor);
        const jones::AutoChordResult& r = designed(row.factor, row.a0, row.alpha0_deg, 40);
        const hv::GlauertSeries p = hv::glauert_series(
            jc.semi_span, [&](double y) { return linear(std::fabs(y), r.y_half, r.chord_half); },
            [&](double) { return DESIGN_ALPHA * PI / 180.0; }, row.a0, row.alpha0_deg * PI / 180.0);
        const hv::Case c{"wing", "Jones chord design (nonlinear lifting line)",
                         std::string(row.target) + ", " + row.polar + ", α 8°, 41 stations, flown by Glauert's series"};
        EXPECT_TRUE(r.outer.converged()) << r.outer.message();
        // Aspect ratio about 60: Prandtl's line and the design's extended one
        // agree to about 1 %, as Helmbold's slope above shows.
        VALIDATE_AT_MOST(c, "largest |Γ − Γ_target| / max Γ_target, |η| ≤ 0.98", loading_difference(p, jc),
                         hv::ref(0.02, "Prandtl's lifting line on the designed chords, 80 odd terms"));
        VALIDATE_RELATIVE(c, "lift [N]", p.lift(q), hv::ref(jc.lift, "the lift Jones's loading carries"), 0.012);
        VALIDATE_RELATIVE(c, "induced drag [N]", p.induced_drag(q),
                          hv::ref(least_drag_under_lift_and_weight(jc), TREFFTZ_SOURCE), 0.025);
    }
}

TEST(JonesDesignChords, ChordsConvergeAsTheStationsDouble) {
    // The design at the stationary span on the 5.5 /rad polar from 11, 21
    // and 41 stations, read at the root and at mid-semispan.
    const double s = PaperWing{}.at(std::sqrt(1.5)).semi_span;
    const auto chord_at = [&](int n, double y) {
        const jones::AutoChordResult& r = designed(std::sqrt(1.5), 5.5, -2.0, n);
        return linear(y, r.y_half, r.chord_half);
    };
    const hv::Case c{"wing", "Jones chord design (nonlinear lifting line)",
                     "stationary span ×√1.5, polar 5.5 /rad, α0 −2°, α 8°, stations 11 → 21 → 41"};
    for (const auto& [where, y] : {std::pair<const char*, double>{"root", 0.0}, {"y = s/2", 0.5 * s}}) {
        const double c10 = chord_at(10, y), c20 = chord_at(20, y), c40 = chord_at(40, y);
        VALIDATE_AT_MOST(c, std::string("chord change 21 → 41 stations at the ") + where + " over its value",
                         std::fabs(c40 - c20) / c40, hv::ref(0.005, "convergence under refinement of the stations"));
        EXPECT_LE(std::fabs(c40 - c20), std::fabs(c20 - c10) + 1e-4 * c40) << where;
    }
}

TEST(JonesDesignChords, LoadingOnTheMultiStagePlanformFlownByPrandtlsLiftingLine) {
    // The loading laid onto a three-stage tapered planform states a local Cl
    // and a downwash at each station; a section of slope a0 and zero-lift
    // angle α0 carries that Cl at the incidence α = Cl/a0 + α0 + w/V. Flown at
    // that incidence the planform must carry the Jones loading again.
    const PaperWing paper;
    const double q = paper.flight.q();
    for (double factor : {1.1, std::sqrt(1.5)}) {
        const jones::JonesCase jc = paper.at(factor);
        const double s = jc.semi_span;
        const jones::MultiStagePlanform wing({0.0, 0.4 * s, 0.8 * s, s}, {1.1, 1.0, 0.7, 0.35});
        const jones::PlanformAnalysis a = jones::analyze(jc, wing, 801);
        for (const auto& [a0, alpha0_deg] : {std::pair{2.0 * PI, 0.0}, std::pair{5.5, -2.0}}) {
            const Eigen::ArrayXd incidence = a.cl / a0 + alpha0_deg * PI / 180.0 + a.downwash / paper.flight.velocity;
            const hv::GlauertSeries p = hv::glauert_series(
                s, [&](double y) { return wing.chord_at(Eigen::ArrayXd::Constant(1, y))[0]; },
                [&](double y) { return linear(y, a.y, incidence); }, a0, alpha0_deg * PI / 180.0);
            const hv::Case c{"wing", "Jones loading on the multi-stage planform",
                             std::string(factor > 1.15 ? "stationary span ×√1.5" : "span ×1.1") + ", chords 1.1/1.0/0.7/0.35 m, polar " +
                                 (a0 > 6.0 ? std::string("2π") : std::string("5.5 /rad, α0 −2°")) +
                                 ", incidence Cl/a0 + α0 + w/V flown by Glauert's series"};
            VALIDATE_AT_MOST(c, "largest |Γ − Γ_target| / max Γ_target, |η| ≤ 0.98", loading_difference(p, jc),
                             hv::ref(0.005, "Prandtl's lifting line at the stated incidence, 80 odd terms"));
            VALIDATE_RELATIVE(c, "lift [N]", p.lift(q), hv::ref(jc.lift, "the target lift"), 0.005);
            VALIDATE_RELATIVE(c, "induced drag [N]", p.induced_drag(q),
                              hv::ref(least_drag_under_lift_and_weight(jc), TREFFTZ_SOURCE), 0.01);
        }
    }
}

TEST(JonesDesignChords, TargetBeyondTheSectionsMaximumIsReported) {
    // Chords bounded to 0.5 m and a polar whose plateau is 0.8: the root of
    // the stationary loading, G = (4/3)·A1 with A1 = L/(π q s²), needs
    // Cl = 2sG/c of about 2.3 there, which no section reaches. The design
    // starts from 1 m chords, above the bound. The design must say it has not carried the target, with
    // finite, positive chords inside the bounds.
    const jones::JonesCase jc = PaperWing{}.at(std::sqrt(1.5));
    jones::AutoChordOptions o;
    o.max_chord = 0.5;
    const jones::AutoChordResult r = jones::auto_chord_for_jones(jc, straight_polar(2.0 * PI, 0.0, 0.8), DESIGN_ALPHA,
                                                                 sine_stations(jc.semi_span, 20, 1.0), o);
    EXPECT_FALSE(r.outer.converged());
    EXPECT_FALSE(r.outer.message().empty());
    EXPECT_GT(r.capped_stations, 0);
    EXPECT_TRUE(r.chord_half.allFinite());
    EXPECT_TRUE((r.chord_half >= o.min_chord * (1.0 - 1e-12)).all() && (r.chord_half <= o.max_chord * (1.0 + 1e-12)).all());
    EXPECT_TRUE(std::isfinite(r.lift) && std::isfinite(r.loading_error));
    EXPECT_LT(r.lift, jc.lift);
    EXPECT_LE(r.final_nonlinear.cl.maxCoeff(), 0.8 + 1e-9);
}
