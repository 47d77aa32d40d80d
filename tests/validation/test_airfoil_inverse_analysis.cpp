// Inverse designs analysed: each method designs a contour from a target that
// is the speed of no known analytic section, and the surface speed and lift
// it says its contour has are held against an independent source and vortex
// panel solution of that contour (source_vortex_panels.h), on the method's
// own points and on the points refined twice by four-point subdivision (the
// rows of the reference's convergence state how far the refinement moves it).
// Speeds are compared at the method's points, in units of the free stream,
// away from the trailing edge (x/c < 0.9), where a panel solution of a
// sharp edge is not resolved. The Eppler design is held on each segment at
// its design angle, where its speed is constant by construction; the full
// and the mixed inverse are also started from catalogue files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_repair.h"
#include "airfoil_theory/eppler_api.h"
#include "airfoil_theory/eppler_inverse_cards.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/lighthill_inverse.h"
#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/qspec_mixed.h"
#include "airfoil_theory/sato_design.h"
#include "airfoil_theory/satou_references.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "validation/source_vortex_panels.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
using halvane::testing::MappedCircle;
using cd = std::complex<double>;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;
// Points aft of this fraction of the chord are not compared.
constexpr double TE_EXCLUSION = 0.9;

// A designed contour as a loop from its trailing edge, with the speed the
// method says it has at each point (empty when it says nothing).
struct Loop {
    std::vector<double> x, y, q;
    bool open_edge = false;  // the first and last points are the ends of an open trailing edge
};

// The loop turned to start at its rearmost point.
Loop from_trailing_edge(Loop l) {
    const size_t k = static_cast<size_t>(std::max_element(l.x.begin(), l.x.end()) - l.x.begin());
    for (std::vector<double>* v : {&l.x, &l.y, &l.q})
        if (!v->empty()) std::rotate(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(k), v->end());
    return l;
}

// One pass of four-point subdivision along the open chain from the trailing
// edge round to it again (the edge itself is a corner: the chain is not
// wrapped across it).
void refine(std::vector<double>& x, std::vector<double>& y, bool open_edge) {
    std::vector<cd> p;
    for (size_t i = 0; i < x.size(); ++i) p.emplace_back(x[i], y[i]);
    // A closed edge is the first point again; an open one ends at its last
    // point (the base is no part of the chain).
    if (!open_edge && std::abs(p.back() - p.front()) > 1e-12) p.push_back(p.front());
    const size_t n = p.size();
    std::vector<cd> out;
    for (size_t i = 0; i + 1 < n; ++i) {
        out.push_back(p[i]);
        cd m;
        // Next to the edge the midpoint of the chord, which cannot cross the
        // other surface of a cusp.
        if (i < 2 || i + 3 >= n) m = 0.5 * (p[i] + p[i + 1]);
        else m = (-p[i - 1] + 9.0 * p[i] + 9.0 * p[i + 1] - p[i + 2]) / 16.0;
        out.push_back(m);
    }
    if (open_edge) out.push_back(p.back());
    x.clear();
    y.clear();
    for (const cd& q : out) {
        x.push_back(q.real());
        y.push_back(q.imag());
    }
}

struct Analysis {
    double speed_miss = 0.0;  // largest |q_ref - q_method| at the compared points
    double change = 0.0;      // largest |q_ref - q_ref(4× points)| at the compared points
    double cl = 0.0;          // reference
    double cl_change = 0.0;   // |cl - cl(4× points)|
    double cm = 0.0;          // reference, about c/4
    std::vector<double> q;    // reference at the loop's points
    std::vector<double> q_change;  // |q_ref - q_ref(4× points)| at the loop's points
};

// The reference on the loop refined `passes` times, at the loop's points.
Analysis analyse_once(const Loop& l, double alpha_deg, int passes) {
    std::vector<double> x = l.x, y = l.y;
    for (int k = 0; k < passes; ++k) refine(x, y, l.open_edge);
    const halvane::testing::SourceVortexFlow f = halvane::testing::source_vortex_panels(x, y, alpha_deg, l.open_edge);
    const double total = f.arc.back() + 0.5 * std::hypot(x.back() - x.front(), y.back() - y.front());
    std::vector<double> lx = l.x, ly = l.y;
    lx.push_back(l.x.front());
    ly.push_back(l.y.front());
    const std::vector<double> s = halvane::testing::arc_lengths(lx, ly);
    Analysis a;
    a.cl = f.cl;
    a.cm = f.cm_quarter;
    for (size_t i = 0; i < l.x.size(); ++i) a.q.push_back(halvane::testing::speed_at_arc(f, s[i] / s.back() * total));
    return a;
}

bool compared(const Loop& l, size_t i) {
    const double x_min = *std::min_element(l.x.begin(), l.x.end());
    const double x_max = *std::max_element(l.x.begin(), l.x.end());
    return (l.x[i] - x_min) / (x_max - x_min) < TE_EXCLUSION;
}

// The reference of `passes` and passes + 1 refinements, extrapolated to
// infinitely many panels (the panel solution's errors fall as the panel
// length: 2 f(fine) - f(coarse)).
Analysis analyse(const Loop& l, double alpha_deg, int passes = 1) {
    const Analysis c = analyse_once(l, alpha_deg, passes), f = analyse_once(l, alpha_deg, passes + 1);
    Analysis a;
    a.cl = 2.0 * f.cl - c.cl;
    a.cl_change = std::fabs(f.cl - c.cl);
    a.cm = 2.0 * f.cm - c.cm;
    for (size_t i = 0; i < l.x.size(); ++i) {
        a.q.push_back(2.0 * f.q[i] - c.q[i]);
        a.q_change.push_back(std::fabs(f.q[i] - c.q[i]));
        if (!compared(l, i)) continue;
        a.change = std::max(a.change, std::fabs(f.q[i] - c.q[i]));
        if (!l.q.empty()) a.speed_miss = std::max(a.speed_miss, std::fabs(a.q[i] - std::fabs(l.q[i])));
    }
    return a;
}

bool all_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); });
}

std::vector<double> vec(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

// A bell on the circle or on the chord.
double bell(double t, double centre, double width) { return std::exp(-std::pow((t - centre) / width, 2)); }

const char* const REFERENCE = "source and vortex panels on the designed contour at 2× and 4× its points, extrapolated";

// The rows of one design: the speed and lift it states against the
// reference, and how far the last refinement moved the reference. That row
// is the reference's own (a quarter of the speed bound at most, so that the
// bound is the design's); where the reference moves by the bound itself it
// cannot judge the speed, and the design has no speed row.
struct Stated {
    double speed_tolerance;
    double cl;  // NaN: the method states none
    double cl_tolerance;
    // The measured cause of a stated CL out of the bound, when one is known.
    std::function<std::string()> cl_cause = {};
};
Analysis record_design(const hv::Case& c, const Loop& l, double alpha_deg, const Stated& st) {
    const bool finite = all_finite(l.x) && all_finite(l.y) && all_finite(l.q);
    EXPECT_TRUE(finite) << c.name;
    if (!finite) return {};
    const Analysis a = analyse(l, alpha_deg);
    const hv::Case reference{c.family, "Panel reference of the inverse-design checks", c.method + "'s design: " + c.name};
    const std::string moves = "the panels do not settle on this contour: they move by " + halvane::format_g(a.change, 3) +
                              " V from 2× to 4× points" +
                              (a.change > st.speed_tolerance ? ", so the design's surface speed is not judged" : "");
    VALIDATE_AT_MOST(reference, "speed change from 2× to 4× points [V], x/c < 0.9", a.change,
                     hv::ref(0.25 * st.speed_tolerance, "convergence under refinement: a quarter of the speed bound"),
                     a.change > 0.25 * st.speed_tolerance ? moves : "");
    if (a.change <= st.speed_tolerance)
        VALIDATE_ABSOLUTE(c, "largest stated surface speed miss [V], x/c < 0.9", a.speed_miss, hv::ref(0.0, REFERENCE),
                          st.speed_tolerance);
    if (!std::isfinite(st.cl)) return a;
    // An open edge has no exact flow to prove the reference's extrapolation
    // on: its lift is judged only where the refinement moves it by a quarter
    // of the bound at most.
    if (l.open_edge) {
        const double settled = 0.25 * st.cl_tolerance * std::fabs(a.cl);
        VALIDATE_AT_MOST(reference, "CL change from 2× to 4× points, open trailing edge", a.cl_change,
                         hv::ref(settled, "convergence under refinement: a quarter of the CL bound"),
                         a.cl_change > settled ? "the panels do not settle at the open edge: CL moves by " +
                                                     halvane::format_g(a.cl_change, 3) + ", so the design's CL is not judged"
                                               : "");
        if (a.cl_change > settled) return a;
    }
    const double cl_miss = std::fabs(st.cl - a.cl) / std::fabs(a.cl);
    VALIDATE_RELATIVE(c, "stated CL", st.cl, hv::ref(a.cl, REFERENCE), st.cl_tolerance,
                      cl_miss > st.cl_tolerance && st.cl_cause ? st.cl_cause() : "");
    return a;
}

}  // namespace

// The reference itself on the cambered Joukowski section of the exact-flow
// cases (a cusped trailing edge, the hardest for panels) and on a
// Kármán–Trefftz section of 10.8° trailing-edge angle at 4°, from 160 and 80
// points of equal circle angle.
TEST(AirfoilInverseAnalysis, ReferenceAgainstTheExactFlow) {
    const double alpha = 4.0;
    struct Row {
        const char* name;
        MappedCircle m;
        int points;
        double speed_tol, cl_tol;
    };
    for (const Row& row : {Row{"Joukowski 12 %, camber 2.85 %", MappedCircle::cambered_joukowski(), 160, 0.01, 0.005},
                           Row{"Kármán–Trefftz 13 %, 10.8° trailing edge", MappedCircle::karman_trefftz(1.94, {-0.1, 0.04}),
                               80, 0.005, 0.003}}) {
        const MappedCircle& m = row.m;
        Loop l;
        const int n = row.points;
        for (int k = 0; k < n; ++k) {
            const double w = m.omega_te + 2.0 * PI * k / n;
            l.x.push_back(m.point(w).real());
            l.y.push_back(m.point(w).imag());
            l.q.push_back(m.speed(w, alpha * DEG));
        }
        const Analysis a = analyse(l, alpha);
        const hv::Case c{"airfoil", "Panel reference of the inverse-design checks",
                         std::string(row.name) + ", α = 4°, " + std::to_string(n) + " points refined twice, extrapolated"};
        VALIDATE_ABSOLUTE(c, "largest surface speed error [V], x/c < 0.9", a.speed_miss, hv::ref(0.0, "exact conformal map"),
                          row.speed_tol);
        VALIDATE_RELATIVE(c, "CL", a.cl, hv::ref(m.cl(alpha * DEG), "exact conformal map"), row.cl_tol);
    }
}

// Lighthill: ln q0 of the demonstration section plus a bell over the upper
// surface's forward half (a rooftop raised by 4 %), made closed by the
// method (its modes 0 and 1 removed), on 1024 circle angles with one at the
// trailing edge (θ = π). Its contour (every fourth point) analysed at 4°
// from its zero-lift line against the speed of Eq. (5) for the closed
// ln q0, its lift of Eq. (9) and its zero-lift moment of Eq. (48).
TEST(AirfoilInverseAnalysis, LighthillDesignAnalysed) {
    namespace li = halvane::lighthill_inverse;
    const int n = 1024;
    const li::Samples t = li::theta_grid(n, false);
    li::Samples lq = li::demo_distribution(t);
    for (int k = 0; k < n; ++k) lq[k] += 0.04 * bell(t[k], 0.6 * PI, 0.35);
    const li::AerofoilResult r = li::design_from_logq0(lq, t, {.enforce_closure = true});
    ASSERT_FALSE(li::contour_problem(r.x_raw, r.y_raw).has_value());
    const double alpha = 4.0;
    const li::Samples q = r.velocity(alpha * DEG);
    Loop l;
    for (int k = 0; k < n; k += 8) {
        l.x.push_back(r.x_raw[k]);
        l.y.push_back(r.y_raw[k]);
        l.q.push_back(std::isfinite(q[k]) ? q[k] : 0.0);  // NaN at the trailing edge only, not compared
    }
    l = from_trailing_edge(l);
    const hv::Case c{"airfoil", "Lighthill inverse design", "demonstration ln q0 with a 4 % raised rooftop, closed, α = 4°"};
    record_design(c, l, alpha, {0.01, r.cl(alpha * DEG), 0.005});
    Loop zero = l;
    zero.q.clear();
    const Analysis a0 = analyse(zero, 0.0);
    VALIDATE_ABSOLUTE(c, "CL at the zero-lift angle", a0.cl, hv::ref(0.0, "zero lift by the method's frame"), 0.003);
    VALIDATE_ABSOLUTE(c, "stated zero-lift Cm", r.cm0(), hv::ref(a0.cm, REFERENCE), 0.002);
}

// Sato: the speed at 4° of the cambered Joukowski section of the reference
// formulas with a bell of 3 % over the upper surface's forward part (no
// Joukowski section's speed), given every 3° of circle angle. The designed
// contour against its stated speed at the design angle (measured from its
// chord line), the polar's CL at 0° and 4° and the zero-lift moment.
TEST(AirfoilInverseAnalysis, SatoDesignAnalysed) {
    namespace sd = halvane::sato_design;
    namespace ref = satou_reference;
    const double cc = 0.9, beta = 4.0 * DEG, alpha = 4.0 * DEG;
    sd::SatoDesignSettings s;
    s.source = "velocity";
    s.alpha_deg = 4.0;
    s.max_iter = 2000;
    s.n_grid = 60;
    for (int k = 0; k < 120; ++k) {
        const double deg = -180.0 + 3.0 * k;
        double q = k == 60 ? cc * std::cos(alpha) : ref::exact_speed(cc, beta, alpha, deg * DEG);
        q *= 1.0 + 0.03 * bell(deg, -110.0, 30.0);
        s.q_text += halvane::format_repr(deg) + " " + halvane::format_repr(q) + "\n";
    }
    for (const char* version : {"jp", "eng"}) {
        s.version = version;
        const sd::SatoDesignResult r = sd::run_design(s);
        const hv::Case c{"airfoil", "Sato inverse design",
                         std::string("Joukowski c = 0.9, β = 4° speed at 4° with a 3 % bell, version ") + version};
        ASSERT_TRUE(r.convergence.has_value());
        Loop l{vec(r.x), vec(r.y), vec(r.q_contour)};
        for (std::vector<double>* v : {&l.x, &l.y, &l.q}) v->pop_back();  // the trailing edge repeated
        l = from_trailing_edge(l);
        record_design(c, l, r.design_alpha_geom_deg, {0.01, NAN, 0.0});
        l.q.clear();
        for (const sd::PolarEntry& p : r.polar) {
            if (std::fabs(p.alpha) > 1e-9 && std::fabs(p.alpha - 4.0) > 1e-9) continue;
            VALIDATE_RELATIVE(c, "stated CL at " + halvane::format_g(p.alpha, 3) + "° from the chord line", p.CL,
                              hv::ref(analyse(l, p.alpha).cl, REFERENCE), 0.005);
        }
        VALIDATE_ABSOLUTE(c, "stated zero-lift Cm", r.Cm0, hv::ref(analyse(l, -r.alpha0_deg).cm, REFERENCE), 0.002);
    }
}

namespace {

halvane::inverse_design::MapSection map_section(const char* code) {
    namespace id = halvane::inverse_design;
    const halvane::theodorsen::Contour c = halvane::theodorsen::naca4(code, 241);
    return id::from_coordinates(c.x, c.y, id::DEFAULT_HARMONICS, id::DEFAULT_PHI_POINTS, code, id::SHAPE_TOLERANCE, 200, 1e9);
}

// The full inverse from `start` towards its speed at alpha with the upper
// surface's peak lowered by 3 % (a bell over φ from 0.4 to 1.6): the rows of
// the designed section's stated speed and lift, and of the target it reports.
void full_inverse_rows(const hv::Case& c, const halvane::inverse_design::MapSection& start, double alpha) {
    namespace id = halvane::inverse_design;
    id::Samples q = start.speed(alpha).abs();
    for (int j = 0; j < start.n_phi(); ++j) q[j] *= 1.0 - 0.03 * bell(start.phi()[j], 1.0, 0.35);
    const id::Samples u = id::target_from_speed(start, q, alpha);
    const id::InverseResult r = id::solve(start, u);
    const id::Contour raw = r.section.raw_coordinates();
    const id::Samples stated = r.section.speed(alpha);
    const id::Samples target = id::speed_from_target(r.section, u, alpha);
    // Every second grid point from the one nearest the trailing edge (the
    // panels' Kutta condition needs the edge itself as a point).
    const int n = start.n_phi();
    int te = 0;
    for (int j = 1; j < n; ++j)
        if (std::fabs(start.phi()[j] - r.section.phi_te()) < std::fabs(start.phi()[te] - r.section.phi_te())) te = j;
    Loop l, t;
    for (int k = 0; k < n; k += 2) {
        const int j = (te + k) % n;
        l.x.push_back(raw.x[j]);
        l.y.push_back(raw.y[j]);
        l.q.push_back(stated[j]);
        t.q.push_back(target[j]);
    }
    t.x = l.x;
    t.y = l.y;
    // The reference of the same contour at the same angle against the target.
    const Analysis a = record_design(c, l, alpha, {0.01, r.section.cl(alpha), 0.005});
    if (a.q.empty()) return;  // not finite, failed above
    double target_miss = 0.0;
    for (size_t i = 0; i < a.q.size(); ++i)
        if (compared(t, i)) target_miss = std::max(target_miss, std::fabs(a.q[i] - std::fabs(t.q[i])));
    const std::string src = std::string(REFERENCE) + "; bound 0.01 + the method's own 0.5 % (U_TOLERANCE)";
    const double bound = 0.01 + id::U_TOLERANCE * *std::max_element(t.q.begin(), t.q.end(),
                                                                     [](double p, double s) { return std::fabs(p) < std::fabs(s); });
    if (r.report.converged()) {
        VALIDATE_ABSOLUTE(c, "largest target speed miss [V], x/c < 0.9, converged", target_miss, hv::ref(0.0, src), std::fabs(bound));
        return;
    }
    // The measured cause: ln q of a closed contour has a fixed mean and no
    // first harmonics on the circle (Lighthill's integral conditions), so the
    // part of the requested change of u that has them cannot be realised,
    // and the solve does not correct its target.
    const id::Samples& phi = start.phi();
    const id::Samples du = u - start.u();
    const double mean = du.mean(), a1 = 2.0 * (du * phi.cos()).mean(), b1 = 2.0 * (du * phi.sin()).mean();
    const double closure = (mean + a1 * phi.cos() + b1 * phi.sin()).abs().maxCoeff();
    hv::record_withheld(c, "largest target speed miss [V], x/c < 0.9", hv::ref(0.0, src),
                        r.report.convergence.message() + "; the target breaks the closure of ln q: its change of u has a mean of " +
                            halvane::format_g(mean, 2) + " and first harmonics of " + halvane::format_g(std::hypot(a1, b1), 2) +
                            " (together up to " + halvane::format_g(closure, 2) +
                            "), which no section realises and the solve does not correct; the nearest section misses u by " +
                            halvane::format_g(r.report.max_miss, 2));
}

}  // namespace

// The full inverse on the Theodorsen map from NACA 2412 at 2°.
TEST(AirfoilInverseAnalysis, FullInverseDesignAnalysed) {
    const hv::Case c{"airfoil", "Full inverse (Theodorsen map)", "NACA 2412's speed at 2° with the upper peak lowered 3 %"};
    full_inverse_rows(c, map_section("2412"), 2.0);
}

namespace {

// The mixed inverse on `a` (a resampled contour) at alpha towards its speed
// raised by 3 % over x/c 0.15–0.6 of the upper surface (a bell at 0.35).
void mixed_rows(const hv::Case& c, const halvane::qspec_mixed::Contour& a, double alpha) {
    namespace qm = halvane::qspec_mixed;
    const qm::PanelFlow start = halvane::qspec_panel::solve(a.x, a.y, alpha);
    const qm::Mask mask = qm::panel_mask(start, 0.15, 0.6);
    qm::Samples target = start.q;
    for (Eigen::Index i = 0; i < target.size(); ++i)
        if (mask[static_cast<size_t>(i)]) target[i] *= 1.0 + 0.03 * bell(start.mid_x[i], 0.35, 0.1);
    const qm::MixedResult r = qm::solve(a.x, a.y, alpha, target, mask, qm::DEFAULT_MODES, qm::DEFAULT_LAMBDA, 30, 1e9);
    // An open trailing edge when the given contour's ends differ.
    const Eigen::Index last = a.x.size() - 1;
    Loop l{vec(r.flow.x), vec(r.flow.y), vec(r.flow.q_node), std::hypot(a.x[last] - a.x[0], a.y[last] - a.y[0]) > 1e-9};
    for (std::vector<double>* v : {&l.x, &l.y, &l.q}) v->pop_back();  // the closing node
    // The target at the nodes between two matched panels.
    Loop t = l;
    t.q.assign(l.x.size(), 0.0);
    std::vector<size_t> matched;
    for (size_t i = 1; i < l.x.size() && i < mask.size(); ++i)
        if (mask[i - 1] && mask[i]) {
            t.q[i] = 0.5 * (std::fabs(target[static_cast<Eigen::Index>(i) - 1]) + std::fabs(target[static_cast<Eigen::Index>(i)]));
            matched.push_back(i);
        }
    // A stated lift out of the bound: the method's panel solution of its own
    // start, against the reference on that contour.
    const auto start_miss = [&] {
        Loop s0{vec(a.x), vec(a.y), {}, l.open_edge};
        if (!l.open_edge) {  // the trailing edge given twice
            s0.x.pop_back();
            s0.y.pop_back();
        }
        const double ref_cl = analyse(s0, alpha).cl;
        return "the method's panel solution of the start contour misses the reference by " +
               halvane::format_g(100.0 * (start.cl() - ref_cl) / ref_cl, 2) + " % as well (" + std::to_string(a.x.size()) +
               " points)";
    };
    // The reference of the same contour at the same angle against the target.
    const Analysis an = record_design(c, l, alpha, {0.01, r.flow.cl(), 0.005, start_miss});
    if (an.q.empty()) return;  // not finite, failed above
    double miss = 0.0;
    for (size_t i : matched) miss = std::max(miss, std::fabs(an.q[i] - t.q[i]));
    const std::string src = std::string(REFERENCE) + "; bound 0.01 + the method's own 0.005 (SPEED_TOLERANCE)";
    if (r.report.converged())
        VALIDATE_ABSOLUTE(c, "largest target speed miss on the matched panels [V], converged", miss, hv::ref(0.0, src),
                          0.01 + qm::SPEED_TOLERANCE);
    else
        hv::record_withheld(c, "largest target speed miss on the matched panels [V]", hv::ref(0.0, src),
                            r.report.convergence.message());
}

}  // namespace

// The mixed inverse from NACA 2412 at 2° (110 stations a surface).
TEST(AirfoilInverseAnalysis, MixedInverseDesignAnalysed) {
    const halvane::theodorsen::Contour n = halvane::theodorsen::naca4("2412", 241);
    const hv::Case c{"airfoil", "Mixed inverse (panel method)", "NACA 2412's speed at 2° raised 3 % over x/c 0.15–0.6"};
    mixed_rows(c, halvane::qspec_panel::resample(n.x, n.y, 110), 2.0);
}


namespace {

// The Eppler design of `cards`, analysed at the design angle α* of each
// segment (from the zero-lift line: the contour's chord line lies at
// alpha0_deg from it). On the segment's points, clear of its ends by two
// divisions (where the speed's slope jumps and the panels round it off) and
// of its surface's recovery and trailing-edge regions, the reference speed
// is constant to the bound (the defining property of the design) and equals
// the one speed the method states there (its distribution at α*); the
// method's CL of that angle, its zero-lift angle and moment.
void eppler_rows(const std::string& name, const eppler_test::Cards& cards) {
    namespace ep = halvane::eppler;
    constexpr double SPEED_TOLERANCE = 0.01, END_CLEARANCE = 2.0;
    ep::Eppler e({.verbose_design = 0, .verbose_panel = 0});
    const ep::DesignSummary s =
        e.design(cards.nu_alpha, {cards.upper.begin(), cards.upper.end()}, {cards.lower.begin(), cards.lower.end()});
    Loop l;
    for (int k = 0; k + 1 < s.nq; ++k) {  // the last point repeats the trailing edge
        l.x.push_back(s.x[k]);
        l.y.push_back(s.y[k]);
    }
    ASSERT_TRUE(all_finite(l.x) && all_finite(l.y)) << name;
    const double divisions = s.nq - 1;
    // A design of 240 divisions is analysed on its own points and refined
    // once: the panel lengths of one of 60 refined once and twice.
    const int passes = divisions > 200 ? 0 : 1;
    const std::string refs = "source and vortex panels on the designed contour at " +
                             std::string(passes == 0 ? "1× and 2×" : "2× and 4×") + " its points, extrapolated";
    const std::string step = passes == 0 ? "1× to 2×" : "2× to 4×";
    const hv::Case c{"airfoil", "Eppler inverse design (conformal map)",
                     name + ", " + halvane::format_g(divisions, 3) + " divisions, " + halvane::format_fixed(s.thickness_percent, 1) +
                         " % thick"};
    for (Eigen::Index i = 0; i < s.nu.size(); ++i) {
        const double alpha = s.alpha_star[i];
        const std::string at = "segment " + std::to_string(i + 1) + ", α* = " + halvane::format_g(alpha, 3) + "°";
        const ep::VelocityDistribution vd = e.analyze({alpha});
        const double alpha_chord = alpha - s.alpha0_deg;
        const Analysis a = analyse(l, alpha_chord, passes);
        const int surface = i < s.jst ? 0 : 1;
        const double clear = std::max(s.lambda[surface], s.lambda_star[surface]);
        const double from = i == 0 ? 0.0 : s.nu[i - 1], to = s.nu[i];
        double q_min = INFINITY, q_max = -INFINITY, miss = 0.0, change = 0.0;
        int points = 0;
        for (int k = 0; k + 1 < s.nq; ++k) {
            if (k < from + END_CLEARANCE || k > to - END_CLEARANCE || std::min<double>(k, divisions - k) < clear || !compared(l, k))
                continue;
            ++points;
            q_min = std::min(q_min, a.q[k]);
            q_max = std::max(q_max, a.q[k]);
            miss = std::max(miss, std::fabs(a.q[k] - vd.values(k, 0)));
            change = std::max(change, a.q_change[k]);
        }
        const std::string cl_src = refs + " (it moves by " + halvane::format_g(a.cl_change, 2) + " from " + step + " points)";
        // At 60 divisions the method's lift, integrated over its 61 points,
        // falls short by up to 0.7 %; at 240 it is within 0.1 %.
        const bool short_lift = divisions < 100 && std::fabs(vd.cl[0] - a.cl) > 0.005 * std::fabs(a.cl);
        VALIDATE_RELATIVE(c, "stated CL at " + at, vd.cl[0], hv::ref(a.cl, cl_src), 0.005,
                          short_lift ? "the method integrates the pressure over its 61 contour points; at 240 divisions the "
                                            "same cards give the reference within 0.1 %"
                                          : "");
        if (points < 2) continue;  // the segment lies within the recovery region
        const hv::Case reference{c.family, "Panel reference of the inverse-design checks", c.method + "'s design: " + c.name};
        const std::string moves = "the panels do not settle on this contour: they move by " + halvane::format_g(change, 3) +
                                  " V from " + step + " points" +
                                  (change > SPEED_TOLERANCE ? ", so the design's speed there is not judged" : "");
        VALIDATE_AT_MOST(reference, "speed change from " + step + " points [V] on " + at, change,
                         hv::ref(0.25 * SPEED_TOLERANCE, "convergence under refinement: a quarter of the speed bound"),
                         change > 0.25 * SPEED_TOLERANCE ? moves : "");
        if (change > SPEED_TOLERANCE) continue;
        const std::string on = " on " + at + " (" + std::to_string(points) + " points) [V]";
        VALIDATE_ABSOLUTE(c, "reference speed range" + on, q_max - q_min,
                          hv::ref(0.0, refs + "; constant by the design"), SPEED_TOLERANCE);
        VALIDATE_ABSOLUTE(c, "largest stated surface speed miss" + on, miss, hv::ref(0.0, refs), SPEED_TOLERANCE);
    }
    const Analysis z = analyse(l, -s.alpha0_deg, passes);
    VALIDATE_ABSOLUTE(c, "CL at the stated zero-lift angle", z.cl, hv::ref(0.0, "zero lift by the method's frame"), 0.003);
    VALIDATE_ABSOLUTE(c, "stated zero-lift Cm", s.cm0, hv::ref(z.cm, refs), 0.002);
}

}  // namespace

// Eppler: the cambered cards of the program's tests (three upper segments,
// two lower, recovery on both surfaces) and the design page's default cards,
// each on its 60 divisions and on four times as many.
TEST(AirfoilInverseAnalysis, EpplerDesignAnalysed) {
    const eppler_test::Cards page{
        {{9, 4.0}, {18, 6.0}, {0, 9.0}, {44, -1.0}, {60, -4.0}}, {15, 10, 0, 0.55, 1.0}, {18, 12, 0, 0.45, 1.0}};
    for (double f : {1.0, 4.0}) {
        eppler_rows("cambered test cards", eppler_test::refined(eppler_test::cambered(), f));
        eppler_rows("design page's default cards", eppler_test::refined(page, f));
    }
}

namespace {

// A catalogue file as the catalogue reads it: the coordinate reader, then
// the repair (chord 1, leading edge at the origin, 160 nodes).
Eigen::MatrixX2d catalogue_contour(const std::string& file) {
    const std::filesystem::path path = halvane::testing::airfoil_data_dir() / file;
    const Eigen::MatrixX2d p = halvane::airfoil_coordinates::read_coordinates(halvane::airfoil_coordinates::read_text(path), file).points;
    return halvane::airfoil_repair::repair(p).first;
}

}  // namespace

// The full inverse started from catalogue files (a blunt trailing edge of
// 2.5 % chord, a thin high-lift section) at 2°, towards the start's speed
// with the upper peak lowered 3 %. A file the map cannot fit is refused with
// the fit's message.
TEST(AirfoilInverseAnalysis, FullInverseFromCatalogueFiles) {
    namespace id = halvane::inverse_design;
    if (halvane::testing::airfoil_data_dir().empty()) GTEST_SKIP() << "no airfoil data";
    for (const char* file : {"arad20.dat", "s1223.dat"}) {
        const Eigen::MatrixX2d p = catalogue_contour(file);
        const hv::Case c{"airfoil", "Full inverse (Theodorsen map)",
                         std::string(file) + " (catalogue reader and repair): speed at 2° with the upper peak lowered 3 %"};
        std::optional<id::MapSection> start;
        try {
            start = id::from_coordinates(p.col(0).array(), p.col(1).array(), id::DEFAULT_HARMONICS, id::DEFAULT_PHI_POINTS, file,
                                         id::SHAPE_TOLERANCE, 200, 1e9);
        } catch (const halvane::Error& e) {
            hv::record_withheld(c, "stated surface speed and CL", hv::ref(0.0, REFERENCE), e.what());
            continue;
        }
        full_inverse_rows(c, *start, 2.0);
    }
}

// The mixed inverse started from catalogue files (a closed edge, a thin
// open one, a high-lift section; 110 stations a surface) at 2°, towards the
// start's speed raised 3 % over x/c 0.15–0.6 of the upper surface.
TEST(AirfoilInverseAnalysis, MixedInverseFromCatalogueFiles) {
    if (halvane::testing::airfoil_data_dir().empty()) GTEST_SKIP() << "no airfoil data";
    for (const char* file : {"fx73170.dat", "clarky.dat", "s1223.dat"}) {
        const Eigen::MatrixX2d p = catalogue_contour(file);
        const hv::Case c{"airfoil", "Mixed inverse (panel method)",
                         std::string(file) + " (catalogue reader and repair): speed at 2° raised 3 % over x/c 0.15–0.6"};
        mixed_rows(c, halvane::qspec_panel::resample(p.col(0).array(), p.col(1).array(), 110), 2.0);
    }
}
