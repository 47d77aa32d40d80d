// Inverse designs round-tripped: the surface speed of a known shape as the
// target, and the designed shape against that shape; and the Eppler
// conformal-mapping design's own zero-lift figures against XFOIL run by hand
// on the contour it designs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "airfoil_theory/eppler_inverse.h"
#include "airfoil_theory/eppler_inverse_cards.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/lighthill_inverse.h"
#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/qspec_mixed.h"
#include "airfoil_theory/sato_design.h"
#include "airfoil_theory/satou_references.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/number_text.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::testing::MappedCircle;
using cd = std::complex<double>;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;

// Lighthill's design from the exact zero-lift speed of `m` on `n` circle
// points, and its largest distance from the exact contour (in the zero-lift
// frame, from the same first point and at the same chord), in chords.
struct LighthillDesign {
    halvane::lighthill_inverse::AerofoilResult result;
    double worst = 0.0;
};
LighthillDesign lighthill_from_exact_speed(const MappedCircle& m, int n) {
    namespace li = halvane::lighthill_inverse;
    const li::Samples t = li::theta_grid(n);
    li::Samples q(n);
    for (int k = 0; k < n; ++k) q[k] = m.speed(m.omega_te + t[k], m.omega_te);
    LighthillDesign d{li::design_from_q0(q, t)};
    const li::AerofoilResult& r = d.result;
    const cd turn = std::polar(1.0, -m.omega_te);
    double lo = 1e300, hi = -1e300;
    for (int k = 0; k < n; ++k) {
        lo = std::min(lo, (m.point(m.omega_te + t[k]) * turn).real());
        hi = std::max(hi, (m.point(m.omega_te + t[k]) * turn).real());
    }
    const cd z0 = m.point(m.omega_te + t[0]) * turn;
    for (int k = 0; k < n; ++k) {
        const cd exact = (m.point(m.omega_te + t[k]) * turn - z0) * (r.chord / (hi - lo));
        d.worst = std::max(d.worst, std::abs(exact - cd(r.x_raw[k], r.y_raw[k])) / r.chord);
    }
    return d;
}

}  // namespace

// Lighthill: the zero-lift speed of the Joukowski section on the engine's
// default circle grid.
TEST(AirfoilInverse, LighthillFromTheExactZeroLiftSpeed) {
    const MappedCircle m = MappedCircle::cambered_joukowski();
    const auto [r, worst] = lighthill_from_exact_speed(m, 2048);
    const hv::Case c{"airfoil", "Lighthill inverse design", "Joukowski 12 %, camber 2.85 %, 2048 circle points"};
    VALIDATE_AT_MOST(c, "largest contour deviation [chord]", worst, hv::ref(0.002, "exact conformal map; bound 0.002"));
    VALIDATE_RELATIVE(c, "CL at 4° from zero lift", r.cl(4.0 * DEG), hv::ref(m.cl(m.omega_te + 4.0 * DEG), "exact conformal map"),
                      0.005);
}

// Lighthill: the zero-lift speed of a Kármán–Trefftz section with a wedge
// trailing edge of 10.8° (map exponent 1.94), where q0 vanishes and ln q0 is
// singular at the edge; on the midpoint grid the design approaches the exact
// contour, and the contour closes, as the circle points are refined.
TEST(AirfoilInverse, LighthillFromTheExactSpeedOfAWedgeTrailingEdge) {
    const MappedCircle m = MappedCircle::karman_trefftz(1.94, {-0.1, 0.04});
    struct Row {
        int n;
        double bound;
    };
    for (const Row& row : {Row{2048, 0.002}, Row{8192, 5e-4}}) {
        const int n = row.n;
        const auto [r, worst] = lighthill_from_exact_speed(m, n);
        const cd turn = std::polar(1.0, -m.omega_te);
        const hv::Case c{"airfoil", "Lighthill inverse design",
                         "Kármán–Trefftz 10.8° wedge trailing edge, " + std::to_string(n) + " circle points"};
        const std::string bound = "exact conformal map; bound " + halvane::format_g(row.bound, 2);
        VALIDATE_AT_MOST(c, "largest contour deviation [chord]", worst, hv::ref(row.bound, bound));
        VALIDATE_AT_MOST(c, "closure gap |Δz| [chord]", std::abs(r.closure_error_complex) / r.chord,
                         hv::ref(row.bound, bound));
        // The circulation 4πR·sin α of the exact flow over the exact chord as
        // the design measures it, the x extent in the zero-lift frame.
        double fine_lo = 1e300, fine_hi = -1e300;
        for (int k = 0; k < 20000; ++k) {
            const double x = (m.point(2.0 * PI * k / 20000.0) * turn).real();
            fine_lo = std::min(fine_lo, x);
            fine_hi = std::max(fine_hi, x);
        }
        VALIDATE_RELATIVE(c, "CL at 4° from zero lift", r.cl(4.0 * DEG),
                          hv::ref(8.0 * PI * m.R * std::sin(4.0 * DEG) / (fine_hi - fine_lo), "exact conformal map"),
                          0.002);
    }
}

// Sato: the speed at 4 degrees of a cambered Joukowski section of the
// reference formulas, given at the design grid's circle angles (every 3
// degrees; at the cusp its limit c cos α).
TEST(AirfoilInverse, SatoFromTheExactSpeed) {
    namespace sd = halvane::sato_design;
    namespace ref = satou_reference;
    const double c = 0.9, beta = 4.0 * DEG, alpha = 4.0 * DEG;
    sd::SatoDesignSettings s;
    s.source = "velocity";
    s.alpha_deg = 4.0;
    s.max_iter = 2000;
    for (int k = 0; k < 120; ++k) {
        const double deg = -180.0 + 3.0 * k;
        const double q = k == 60 ? c * std::cos(alpha) : ref::exact_speed(c, beta, alpha, deg * DEG);
        s.q_text += halvane::format_repr(deg) + " " + halvane::format_repr(q) + "\n";
    }
    const hv::Case cs{"airfoil", "Sato inverse design", "Joukowski c = 0.9, β = 4°, 120 speeds at α = 4°"};
    s.n_grid = 60;
    for (const char* version : {"jp", "eng"}) {
        s.version = version;
        const sd::SatoDesignResult r = sd::run_design(s);
        ASSERT_TRUE(r.convergence.has_value());
        // The exact contour normalised as the design is: leading edge (the
        // point farthest from the trailing edge) at 0, trailing edge at 1.
        cd lead = 0.0;
        for (Eigen::Index i = 0; i < r.x.size(); ++i) {
            const cd z = ref::contour_point(c, beta, r.theta_contour[i]);
            if (std::abs(z) > std::abs(lead)) lead = z;
        }
        double worst = 0.0;
        for (Eigen::Index i = 0; i < r.x.size(); ++i) {
            const cd z = (ref::contour_point(c, beta, r.theta_contour[i]) - lead) / (0.0 - lead);
            worst = std::max(worst, std::abs(z - cd(r.x[i], r.y[i])));
        }
        const std::string quantity = std::string("largest contour deviation [chord], version ") + version;
        if (!r.convergence->converged()) {
            hv::record_withheld(cs, quantity, hv::ref(5e-4, "exact conformal map; bound 5e-4"), r.convergence->message());
            continue;
        }
        VALIDATE_AT_MOST(cs, quantity, worst, hv::ref(5e-4, "exact conformal map; bound 5e-4"));
    }
}

// Sato: the speed at 4 degrees from zero lift of Kármán–Trefftz sections
// with a wedge trailing edge of τ = 18° and 6° (exponent n = 2 − τ/π of the
// map), given at the design grid's circle angles and zero at the trailing
// edge, its stagnation point; the design starts from τ/π = 0, a cusp, the
// least the window allows. The design's trailing-edge angle τ/π·180° is the
// wedge's; a zero target there once held τ/π at its start, and the 18°
// wedge came out a cusp reported as converged.
TEST(AirfoilInverse, SatoWedgeTrailingEdgeFromTheExactSpeed) {
    namespace sd = halvane::sato_design;
    const double alpha = 4.0 * DEG;
    for (const double tau_deg : {18.0, 6.0}) {
        const MappedCircle m = MappedCircle::karman_trefftz(2.0 - tau_deg / 180.0, {-0.1, 0.077});
        const auto wedge = hv::ref(tau_deg, "closed form: the Kármán–Trefftz map of exponent 2 − τ/π makes a wedge of τ");
        for (const int grid : {60, 120}) {
            sd::SatoDesignSettings s;
            s.source = "velocity";
            s.alpha_deg = 4.0;
            s.tau_init = 0.0;
            s.max_iter = 3000;
            s.n_grid = grid;
            const double step = 180.0 / grid;
            for (int k = 0; k < 2 * grid; ++k) {
                const double deg = -180.0 + step * k;
                const double q = k == grid ? 0.0 : m.speed(m.omega_te + deg * DEG, m.omega_te + alpha);
                s.q_text += halvane::format_repr(deg) + " " + halvane::format_repr(q) + "\n";
            }
            const hv::Case c{"airfoil", "Sato inverse design",
                             "Kármán–Trefftz wedge of " + halvane::format_g(tau_deg, 3) + "°, " +
                                 std::to_string(2 * grid) + " speeds at α = 4°, from τ/π = 0"};
            for (const char* version : {"jp", "eng"}) {
                s.version = version;
                const sd::SatoDesignResult r = sd::run_design(s);
                ASSERT_TRUE(r.convergence.has_value());
                // The exact target has an answer: a run that does not settle on it fails the row.
                const bool converged = r.convergence->converged();
                EXPECT_TRUE(converged) << r.convergence->message();
                VALIDATE_ABSOLUTE(c, std::string("trailing-edge angle 180°·τ/π [°], version ") + version,
                                  converged ? 180.0 * r.tau_over_pi : NAN, wedge, 0.1);
                // The exact contour normalised as the design is: leading edge
                // (the point farthest from the trailing edge) at 0, trailing
                // edge at 1.
                const cd edge = m.point(m.omega_te);
                cd lead = edge;
                for (Eigen::Index i = 0; i < r.x.size(); ++i) {
                    const cd z = m.point(m.omega_te + r.theta_contour[i]);
                    if (std::abs(z - edge) > std::abs(lead - edge)) lead = z;
                }
                double worst = 0.0;
                for (Eigen::Index i = 0; i < r.x.size(); ++i) {
                    const cd z = (m.point(m.omega_te + r.theta_contour[i]) - lead) / (edge - lead);
                    worst = std::max(worst, std::abs(z - cd(r.x[i], r.y[i])));
                }
                VALIDATE_AT_MOST(c, std::string("largest contour deviation [chord], version ") + version,
                                 converged ? worst : NAN, hv::ref(5e-4, "exact conformal map; bound 5e-4"));
            }
        }
    }
}

// The full inverse on the Theodorsen map: the exact design variable of a
// Kármán–Trefftz section from a NACA 2412 start; and a target the map cannot
// meet with the start's trailing edge held (NACA 4412's design variable),
// where the nearest section is returned, reported as not converged, and lies
// nearer the target than NACA 2412 itself (both sections in closed form, not
// as the map fits them).
TEST(AirfoilInverse, FullInverseFromAnExactDesignVariable) {
    namespace id = halvane::inverse_design;
    const auto section = [](const char* code) {
        const halvane::theodorsen::Contour c = halvane::theodorsen::naca4(code, 241);
        return id::from_coordinates(c.x, c.y, id::DEFAULT_HARMONICS, id::DEFAULT_PHI_POINTS, code, id::SHAPE_TOLERANCE, 200);
    };
    const id::MapSection start = section("2412");
    const MappedCircle kt = MappedCircle::karman_trefftz(1.94, {-0.1, 0.04});
    id::Samples u(start.n_phi());
    for (int j = 0; j < start.n_phi(); ++j) u[j] = kt.u(PI - start.phi()[j] + start.rot);
    const id::InverseResult r = id::solve(start, u);
    id::Samples xe, ye;
    kt.contour(20000, xe, ye);
    const double x_min = xe.minCoeff(), chord = xe.maxCoeff() - x_min;
    xe = (xe - x_min) / chord;
    ye = ye / chord;
    const id::Contour got = r.section.coordinates();
    const hv::Case c{"airfoil", "Full inverse (Theodorsen map)", "Kármán–Trefftz 13 %, 10.8° trailing edge, from NACA 2412"};
    EXPECT_TRUE(r.report.converged());
    VALIDATE_AT_MOST(c, "largest contour deviation [chord]", id::detail::surface_error(got.x, got.y, xe, ye, 400),
                     hv::ref(5e-4, "exact conformal map; bound 5e-4"));

    const id::MapSection target = section("4412");
    const id::InverseResult held = id::solve(start, target.u());
    EXPECT_FALSE(held.report.converged());
    const halvane::theodorsen::Contour exact = halvane::theodorsen::naca4("4412", 2001);
    const halvane::theodorsen::Contour from = halvane::theodorsen::naca4("2412", 2001);
    const id::Contour to = held.section.coordinates();
    const hv::Case h{"airfoil", "Full inverse (Theodorsen map)",
                     "NACA 4412's design variable from NACA 2412 (not converged: trailing edge held)"};
    VALIDATE_AT_MOST(h, "distance from NACA 4412 [chord]", id::detail::surface_error(to.x, to.y, exact.x, exact.y, 400),
                     hv::ref(id::detail::surface_error(from.x, from.y, exact.x, exact.y, 400),
                             "distance of NACA 2412 from NACA 4412, both in closed form"));
}

// The mixed inverse: the speed of NACA 2412 with a bump on its upper surface
// (a bell the shape functions cannot form exactly) as the target over part
// of the upper surface. The designed contour is never farther from the
// bumped one than the start. The target is the method's own panel solution
// of the bumped contour, so this is a round trip; the case below holds the
// design to XFOIL's speed instead.
TEST(AirfoilInverse, MixedInverseNeverFartherThanItsStart) {
    namespace qm = halvane::qspec_mixed;
    const halvane::theodorsen::Contour n = halvane::theodorsen::naca4("2412", 241);
    const qm::Contour a = halvane::qspec_panel::resample(n.x, n.y, 110);
    qm::Contour b = a;
    Eigen::Index le = 0;
    a.x.minCoeff(&le);
    for (Eigen::Index i = 1; i < le; ++i) b.y[i] += 0.006 * std::exp(-std::pow((a.x[i] - 0.4) / 0.08, 2));
    const double alpha = 2.0;
    const qm::PanelFlow start = halvane::qspec_panel::solve(a.x, a.y, alpha);
    const qm::Samples target = halvane::qspec_panel::solve(b.x, b.y, alpha).q;
    const double start_distance = (a.y - b.y).abs().maxCoeff();
    for (const auto& [from, to] : {std::pair{0.3, 0.5}, std::pair{0.1, 0.8}}) {
        const qm::MixedResult r =
            qm::solve(a.x, a.y, alpha, target, qm::panel_mask(start, from, to), qm::DEFAULT_MODES, qm::DEFAULT_LAMBDA, 30, 1e9);
        const hv::Case c{"airfoil", "Mixed inverse (panel method)",
                         "NACA 2412 with a 0.6 % bump at 40 %, upper surface " + halvane::format_g(from, 2) + "–" +
                             halvane::format_g(to, 2)};
        VALIDATE_AT_MOST(c, "distance from the bumped contour [chord]", (r.y - b.y).abs().maxCoeff(),
                         hv::ref(start_distance, "distance of the start (the bump); the target is the method's own "
                                                 "panel speed of the bumped contour, a round trip and no "
                                                 "independent check"));
    }
}

// The mixed inverse back to a known section: NACA 2412 with a 0.6 % bump at
// 40 % of its upper surface as the start, and as the target over x/c
// 0.25–0.55 of the upper surface the speed of the plain section from XFOIL
// 6.99, inviscid, run by hand on the same 241 points at 2° (LOAD, OPER,
// ALFA 2, DUMP; its Ue/V∞ on the upper surface below). The design takes the
// bump out.
TEST(AirfoilInverse, MixedInverseGivesBackTheSectionOfAnXfoilSpeed) {
    namespace qm = halvane::qspec_mixed;
    // x/c and Ue/V∞ of XFOIL's upper-surface points, trailing edge first.
    static const std::vector<std::pair<double, double>> xfoil = {
        {0.59210, 1.18096}, {0.57915, 1.18613}, {0.56615, 1.19132}, {0.55310, 1.19653}, {0.54001, 1.20175},
        {0.52688, 1.20701}, {0.51374, 1.21230}, {0.50059, 1.21763}, {0.48743, 1.22300}, {0.47428, 1.22844},
        {0.46114, 1.23395}, {0.44803, 1.23956}, {0.43496, 1.24532}, {0.42192, 1.25128}, {0.40894, 1.25762},
        {0.39599, 1.26533}, {0.38303, 1.27163}, {0.37016, 1.27740}, {0.35737, 1.28281}, {0.34468, 1.28795},
        {0.33210, 1.29285}, {0.31963, 1.29752}, {0.30729, 1.30200}, {0.29508, 1.30628}, {0.28302, 1.31037},
        {0.27111, 1.31428}, {0.25936, 1.31801}, {0.24777, 1.32156}, {0.23637, 1.32494}, {0.22515, 1.32814},
        {0.21413, 1.33117}, {0.20331, 1.33402}};
    const auto xfoil_speed = [](double x) {
        for (size_t i = 0; i + 1 < xfoil.size(); ++i) {
            const auto [x0, q0] = xfoil[i];
            const auto [x1, q1] = xfoil[i + 1];
            if (x <= x0 && x >= x1) return q0 + (x - x0) / (x1 - x0) * (q1 - q0);
        }
        return std::nan("");
    };
    const halvane::theodorsen::Contour n = halvane::theodorsen::naca4("2412", 241);
    const qm::Contour plain = halvane::qspec_panel::resample(n.x, n.y, 110);
    qm::Contour bumped = plain;
    Eigen::Index le = 0;
    plain.x.minCoeff(&le);
    for (Eigen::Index i = 1; i < le; ++i) bumped.y[i] += 0.006 * std::exp(-std::pow((plain.x[i] - 0.4) / 0.08, 2));
    const double alpha = 2.0;
    const qm::PanelFlow start = halvane::qspec_panel::solve(bumped.x, bumped.y, alpha);
    const qm::Mask mask = qm::panel_mask(start, 0.25, 0.55);
    qm::Samples target = start.q;
    for (Eigen::Index i = 0; i < target.size(); ++i)
        if (mask[static_cast<size_t>(i)]) target[i] = std::copysign(xfoil_speed(start.mid_x[i]), start.q[i]);
    ASSERT_TRUE(target.isFinite().all());
    const qm::MixedResult r =
        qm::solve(bumped.x, bumped.y, alpha, target, mask, qm::DEFAULT_MODES, qm::DEFAULT_LAMBDA, 30, 1e9);
    EXPECT_TRUE(r.report.converged()) << r.report.convergence.message();
    const hv::Case c{"airfoil", "Mixed inverse (panel method)",
                     "NACA 2412 with a 0.6 % bump at 40 %, target XFOIL's speed of NACA 2412 at 2° over x/c 0.25–0.55"};
    VALIDATE_AT_MOST(c, "distance from NACA 2412 [chord]", (r.y - plain.y).abs().maxCoeff(),
                     hv::ref(0.001, "XFOIL 6.99 inviscid, run by hand on the same points; bound 0.001, a sixth of the bump"));
}

TEST(AirfoilInverse, EpplerDesignZeroLiftAgainstXfoil) {
    // The cambered test cards (three upper and two lower segments, recovery
    // on both surfaces) and the design page's default cards (recovery by K
    // and mu), each on 60 and on 4 × 60 divisions. The design gives its
    // zero-lift angle and zero-lift moment from the mapping; the references
    // are XFOIL 6.99 run by hand, inviscid, on the designed contour written
    // out as x y pairs (ten decimals for the cambered cards, eight for the
    // page's) in the design's own order: LOAD, PPAR N 240, OPER, CL 0 (the
    // figures move by at most 0.002° and 0.0001 between N 160 and N 360; the
    // page's by nothing between N 240 and N 360).
    const eppler_test::Cards page{
        {{9, 4.0}, {18, 6.0}, {0, 9.0}, {44, -1.0}, {60, -4.0}}, {15, 10, 0, 0.55, 1.0}, {18, 12, 0, 0.45, 1.0}};
    struct Row {
        const char* name;
        eppler_test::Cards cards;
        double divisions_factor;
        double alpha_zero_lift_deg, cm_zero_lift;  // XFOIL
    };
    for (const Row& row : {Row{"cambered cards", eppler_test::cambered(), 1.0, -1.261, -0.0190},
                           Row{"cambered cards", eppler_test::cambered(), 4.0, -1.302, -0.0192},
                           Row{"design page's default cards", page, 1.0, -3.162, -0.0813},
                           Row{"design page's default cards", page, 4.0, -3.183, -0.0810}}) {
        halvane::eppler::State st;
        eppler_test::load(st, eppler_test::refined(row.cards, row.divisions_factor));
        const halvane::eppler::DesignSummary d = halvane::eppler::trapro(st);
        const hv::Case c{"airfoil", "Eppler inverse design (conformal map)",
                         std::string(row.name) + ", " + halvane::format_g(60.0 * row.divisions_factor, 3) +
                             " divisions, " + halvane::format_fixed(d.thickness_percent, 1) + " % thick"};
        const std::string source = "xfoil by hand on the designed contour: PPAR N 240, inviscid, CL 0";
        // The design's zero-lift angle is the chord-line angle of zero lift
        // with its sign reversed.
        VALIDATE_ABSOLUTE(c, "chord-line angle of zero lift [°]", -d.alpha0_deg, hv::ref(row.alpha_zero_lift_deg, source),
                          0.01);
        VALIDATE_ABSOLUTE(c, "cm about c/4 at zero lift", d.cm0, hv::ref(row.cm_zero_lift, source), 5e-4);
    }
}
