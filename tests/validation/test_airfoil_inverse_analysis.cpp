// Inverse designs analysed: each method designs a contour from a target that
// is the speed of no known analytic section, and the surface speed and lift
// it says its contour has are held against an independent source and vortex
// panel solution of that contour (source_vortex_panels.h), on the method's
// own points and on a spline through them refined two or three times,
// extrapolated (the rows of the reference's convergence state how far its
// extrapolation moves under refinement).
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
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/airfoil_repair.h"
#include "airfoil/database.h"
#include "airfoil_theory/eppler_api.h"
#include "airfoil_theory/eppler_inverse_cards.h"
#include "airfoil_theory/inverse_design.h"
#include "airfoil_theory/lighthill_inverse.h"
#include "airfoil_theory/mapped_circle_flows.h"
#include "airfoil_theory/qspec_mixed.h"
#include "airfoil_theory/qspec_panel.h"
#include "airfoil_theory/sato_design.h"
#include "airfoil_theory/satou_references.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/cubic_spline.h"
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
    // A point where the method's speed is singular (it states none): not
    // compared.
    size_t singular = static_cast<size_t>(-1);
};

// The loop turned to start at its rearmost point.
Loop from_trailing_edge(Loop l) {
    const size_t k = static_cast<size_t>(std::max_element(l.x.begin(), l.x.end()) - l.x.begin());
    for (std::vector<double>* v : {&l.x, &l.y, &l.q})
        if (!v->empty()) std::rotate(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(k), v->end());
    return l;
}

// The curve the reference is solved on: a cubic spline through the loop's
// points in their chord length, from the point after the trailing edge to
// the point before it, with parabolic ends; the intervals to the edge are
// straight (a chord cannot cross the other surface of a cusp). Refinement
// `passes` samples that one curve at 2^passes equal steps of its parameter
// in every interval, so that the loop's point i is point i 2^passes of each
// refinement and every refinement lies on the same contour. (Four-point
// subdivision in the points' index dents a nose whose point spacing jumps:
// on the mixed inverse's NACA 2412 it turns the refined contour the wrong
// way by 0.5–0.7° at the points beside the nose, and the speed there moves
// by 0.013, 0.012 and 0.008 V over three refinements instead of settling.)
void refined(const Loop& l, int passes, std::vector<double>& x, std::vector<double>& y) {
    std::vector<cd> p;
    for (size_t i = 0; i < l.x.size(); ++i) p.emplace_back(l.x[i], l.y[i]);
    // A closed edge is the first point again; an open one ends at its last
    // point (the base is no part of the chain).
    if (!l.open_edge && std::abs(p.back() - p.front()) > 1e-12) p.push_back(p.front());
    const size_t n = p.size();
    // The spline of x and y over the points 1 .. n - 2 in their chord length.
    Eigen::VectorXd t(static_cast<Eigen::Index>(n - 2));
    Eigen::MatrixXd xy(t.size(), 2);
    for (size_t i = 1; i + 1 < n; ++i) {
        const auto k = static_cast<Eigen::Index>(i - 1);
        t[k] = k == 0 ? 0.0 : t[k - 1] + std::abs(p[i] - p[i - 1]);
        xy(k, 0) = p[i].real();
        xy(k, 1) = p[i].imag();
    }
    const halvane::NaturalCubicSpline spline(t, xy, halvane::SplineEnds::parabolic);
    const int k = 1 << passes;
    x.clear();
    y.clear();
    for (size_t i = 0; i + 1 < n; ++i)
        for (int j = 0; j < k; ++j) {
            const double b = static_cast<double>(j) / k;
            cd q;
            if (j == 0) q = p[i];
            else if (i == 0 || i + 2 == n) q = (1.0 - b) * p[i] + b * p[i + 1];
            else {
                const auto knot = static_cast<Eigen::Index>(i - 1);
                const Eigen::RowVectorXd v = spline(t[knot] + b * (t[knot + 1] - t[knot]));
                q = {v[0], v[1]};
            }
            x.push_back(q.real());
            y.push_back(q.imag());
        }
    if (l.open_edge) {
        x.push_back(p.back().real());
        y.push_back(p.back().imag());
    }
}

bool compared(const Loop& l, size_t i) {
    if (i == l.singular) return false;
    const double x_min = *std::min_element(l.x.begin(), l.x.end());
    const double x_max = *std::max_element(l.x.begin(), l.x.end());
    return (l.x[i] - x_min) / (x_max - x_min) < TE_EXCLUSION;
}

// At most this many panels in a refinement (the time of a dense solve).
constexpr int MAX_PANELS = 1700;

// The panel solutions of one loop on its refinements, each built and
// factorised once for every angle asked.
class Reference {
public:
    explicit Reference(Loop l) : _loop(std::move(l)) {}
    const Loop& loop() const { return _loop; }
    // The same contour, its solutions shared, with other stated speeds.
    Reference with_speeds(std::vector<double> q) const {
        Reference r = *this;
        r._loop.q = std::move(q);
        return r;
    }
    bool affords(int passes) const { return (static_cast<int>(_loop.x.size()) << passes) <= MAX_PANELS; }
    // The finest refinement solved so far, twice at least.
    int finest() const { return std::max(2, static_cast<int>(_levels->size()) - 1); }
    // The reference on the loop refined `passes` times at the loop's points
    // (at the points themselves on the refined contour's own arc length).
    struct Sample {
        std::vector<double> q;
        double cl, cm;
    };
    Sample at(int passes, double alpha_deg) const {
        while (static_cast<int>(_levels->size()) <= passes) {
            std::vector<double> x, y;
            refined(_loop, static_cast<int>(_levels->size()), x, y);
            std::vector<double> arc = halvane::testing::arc_lengths(x, y);
            _levels->push_back({halvane::testing::SourceVortexPanels(std::move(x), std::move(y), _loop.open_edge), std::move(arc)});
        }
        const Level& level = (*_levels)[static_cast<size_t>(passes)];
        const halvane::testing::SourceVortexFlow f = level.panels.flow(alpha_deg);
        Sample s{{}, f.cl, f.cm_quarter};
        for (size_t i = 0; i < _loop.x.size(); ++i)
            s.q.push_back(halvane::testing::speed_at_arc(f, level.arc[i << static_cast<size_t>(passes)]));
        return s;
    }

private:
    struct Level {
        halvane::testing::SourceVortexPanels panels;
        std::vector<double> arc;  // of every point of the refined contour
    };
    Loop _loop;
    std::shared_ptr<std::vector<Level>> _levels = std::make_shared<std::vector<Level>>();
};

struct Analysis {
    int finest = 2;           // refinements of the finest solution
    double speed_miss = 0.0;  // largest |q_ref - q_method| at the compared points
    size_t speed_miss_at = 0; // the point of it
    double change = 0.0;      // largest move of the extrapolated reference at the compared points
    double change_x = 0.0;    // x/c of that point
    double cl = 0.0;          // reference
    double cl_change = 0.0;   // move of the extrapolated CL
    double cm = 0.0;          // reference, about c/4
    std::vector<double> q;    // reference at the loop's points
    std::vector<double> q_change;  // move of the extrapolated reference at the loop's points
};

// The reference of `finest` - 1 and `finest` refinements extrapolated to
// infinitely many panels, 2 f(fine) - f(coarse): the panel solution's
// leading error falls as the panel length (on the exact sections below its
// lift converges as h^0.7 to h^1.4, and the speeds of unevenly spaced points
// as h even on a circle). Its own error is judged by how far it moves from
// the same extrapolation one refinement coarser: the move is the error of
// the coarser value for a remainder of first order and three times that of
// the finer one for a remainder of second order, so that it bounds the
// error of the value used.
Analysis analyse(const Reference& r, double alpha_deg, int finest = 0) {
    const Loop& l = r.loop();
    if (finest <= 0) finest = r.finest();
    const Reference::Sample s0 = r.at(finest - 2, alpha_deg), s1 = r.at(finest - 1, alpha_deg), s2 = r.at(finest, alpha_deg);
    Analysis a;
    a.finest = finest;
    a.cl = 2.0 * s2.cl - s1.cl;
    a.cl_change = std::fabs(a.cl - (2.0 * s1.cl - s0.cl));
    a.cm = 2.0 * s2.cm - s1.cm;
    const double x_min = *std::min_element(l.x.begin(), l.x.end()), x_max = *std::max_element(l.x.begin(), l.x.end());
    for (size_t i = 0; i < l.x.size(); ++i) {
        a.q.push_back(2.0 * s2.q[i] - s1.q[i]);
        a.q_change.push_back(std::fabs(a.q[i] - (2.0 * s1.q[i] - s0.q[i])));
        if (!compared(l, i)) continue;
        if (a.q_change[i] > a.change) {
            a.change = a.q_change[i];
            a.change_x = (l.x[i] - x_min) / (x_max - x_min);
        }
        if (!l.q.empty() && std::fabs(a.q[i] - std::fabs(l.q[i])) > a.speed_miss) {
            a.speed_miss = std::fabs(a.q[i] - std::fabs(l.q[i]));
            a.speed_miss_at = i;
        }
    }
    return a;
}

// The refinements of an analysis in the rows' words.
std::string times(int passes) { return std::to_string(1 << passes) + "×"; }
std::string steps(int finest) {
    return times(finest - 2) + "–" + times(finest - 1) + " to " + times(finest - 1) + "–" + times(finest);
}
std::string reference_source(int finest) {
    return "source and vortex panels on the designed contour at " + times(finest - 1) + " and " + times(finest) +
           " its points, extrapolated";
}

// The zero lift the method states at its zero-lift angle: the row's value is
// the reference's lift there, not the method's.
std::string zero_lift_source(int finest) {
    return "zero lift, as the method states, at its zero-lift angle; the value is that of the " + reference_source(finest);
}

bool all_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); });
}

std::vector<double> vec(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

// A bell on the circle or on the chord.
double bell(double t, double centre, double width) { return std::exp(-std::pow((t - centre) / width, 2)); }


// The reference refined twice, and once more while that leaves it moving
// by more than `settled` and the panels are affordable.
Analysis settled_analysis(const Reference& r, double alpha_deg, double settled) {
    Analysis a = analyse(r, alpha_deg, 2);
    while (a.change > settled && r.affords(a.finest + 1)) a = analyse(r, alpha_deg, a.finest + 1);
    return a;
}

// The text of a reference that does not settle.
std::string unsettled(double change, double x, int finest) {
    return "the panels do not settle on this contour: the extrapolated speed moves by " + halvane::format_g(change, 3) +
           " V from " + steps(finest) + " points (largest at x/c = " + halvane::format_fixed(x, 3) + ")";
}

// The rows of a design that miss today, each set where the case is given,
// beside the measurement that shows why. A row set here shows its measured
// cause as a known miss; any other row that misses fails.
struct Misses {
    bool unsettled = false;     // the reference's speed moves by more than a quarter of the speed bound
    bool cl_unsettled = false;  // at an open edge, the reference's CL moves by more than a quarter of the CL bound
    bool speed = false;         // the stated speed is out of its bound (the text: `speed_cause`)
    bool cl = false;            // the stated CL is out of its bound (the text: `cl_cause`)
};

// The rows of one design: the speed and lift it states against the
// reference, and how far the reference moves under refinement. That row is
// the reference's own (a quarter of the speed bound at most, so that the
// bound is the design's); where the reference moves by the bound itself it
// cannot judge the speed, and the design has no speed row.
struct Stated {
    double speed_tolerance;
    double cl;  // NaN: the method states none
    double cl_tolerance;
    Misses misses = {};
    // The measured cause of a reference that does not settle, when one is
    // known beyond its figures.
    std::string unsettled_cause = {};
    // The measured causes of a stated speed and CL out of their bounds.
    std::function<std::string(const Analysis&)> speed_cause = {};
    std::function<std::string()> cl_cause = {};
};
Analysis record_design(const hv::Case& c, const Reference& r, double alpha_deg, const Stated& st) {
    const Loop& l = r.loop();
    bool finite = all_finite(l.x) && all_finite(l.y);
    for (size_t i = 0; i < l.q.size(); ++i) finite = finite && (i == l.singular || std::isfinite(l.q[i]));
    EXPECT_TRUE(finite) << c.name;
    if (!finite) return {};
    const double settled = 0.25 * st.speed_tolerance;
    const Analysis a = settled_analysis(r, alpha_deg, settled);
    const hv::Case reference{c.family, "Panel reference of the inverse-design checks", c.method + "'s design: " + c.name};
    const std::string moves = unsettled(a.change, a.change_x, a.finest) + st.unsettled_cause +
                              (a.change > st.speed_tolerance ? ", so the design's surface speed is not judged" : "");
    VALIDATE_AT_MOST(reference, "extrapolated speed change from " + steps(a.finest) + " points [V], x/c < 0.9", a.change,
                     hv::ref(settled, "convergence under refinement: a quarter of the speed bound"),
                     st.misses.unsettled ? moves : "");
    const std::string source = reference_source(a.finest);
    if (a.change <= st.speed_tolerance)
        VALIDATE_ABSOLUTE(c, "largest stated surface speed miss [V], x/c < 0.9", a.speed_miss, hv::ref(0.0, source),
                          st.speed_tolerance, st.misses.speed ? st.speed_cause(a) : "");
    if (!std::isfinite(st.cl)) return a;
    // An open edge has no exact flow to prove the reference's extrapolation
    // on: its lift is judged only where the refinement moves it by a quarter
    // of the bound at most.
    if (l.open_edge) {
        const double settled_cl = 0.25 * st.cl_tolerance * std::fabs(a.cl);
        VALIDATE_AT_MOST(reference, "extrapolated CL change from " + steps(a.finest) + " points, open trailing edge",
                         a.cl_change, hv::ref(settled_cl, "convergence under refinement: a quarter of the CL bound"),
                         st.misses.cl_unsettled ? "the panels do not settle at the open edge: CL moves by " +
                                                      halvane::format_g(a.cl_change, 3) + ", so the design's CL is not judged"
                                                : "");
        if (a.cl_change > settled_cl) return a;
    }
    VALIDATE_RELATIVE(c, "stated CL", st.cl, hv::ref(a.cl, source), st.cl_tolerance, st.misses.cl ? st.cl_cause() : "");
    return a;
}

}  // namespace

namespace {

// The circle angles of a mapped section's points at the stations
// x = x_nose + (x_te - x_nose) (1 + cos β) / 2, β = kπ/m, on each surface
// from the trailing edge round to it (the spacing of a catalogue section
// resampled: dense at the nose in x, sparse there in arc length), by
// bisection on each surface.
std::vector<double> cosine_stations(const MappedCircle& map, int m) {
    double nose = map.omega_te, x_nose = map.point(nose).real();
    for (int k = 1; k < 20000; ++k) {
        const double w = map.omega_te + 2.0 * PI * k / 20000.0;
        if (map.point(w).real() < x_nose) {
            nose = w;
            x_nose = map.point(w).real();
        }
    }
    const double x_te = map.point(map.omega_te).real();
    std::vector<double> out{map.omega_te};
    for (int side = 0; side < 2; ++side)
        for (int k = 1; k <= m; ++k) {
            const double beta = PI * (side == 0 ? k : m - k) / m;
            if (side == 0 && k == m) {
                out.push_back(nose);
                continue;
            }
            if (side == 1 && k == m) break;  // the trailing edge again
            const double x = x_nose + (x_te - x_nose) * 0.5 * (1.0 + std::cos(beta));
            // On the first surface x falls from the edge to the nose, on the
            // second it rises.
            double lo = side == 0 ? map.omega_te : nose, hi = side == 0 ? nose : map.omega_te + 2.0 * PI;
            for (int it = 0; it < 200; ++it) {
                const double mid = 0.5 * (lo + hi);
                ((map.point(mid).real() > x) == (side == 0) ? lo : hi) = mid;
            }
            out.push_back(0.5 * (lo + hi));
        }
    return out;
}

}  // namespace

// The reference itself, by the procedure of the designs below, on the
// cambered Joukowski section of the exact-flow cases (a cusped trailing
// edge, the hardest for panels) and on a Kármán–Trefftz section of 10.8°
// trailing-edge angle at 4°: from 160 and 80 points of equal circle angle,
// and from cosine stations of 60 intervals a surface (the uneven spacing of
// a resampled catalogue section, sparse in arc length round the nose). The
// extrapolated reference must settle to a quarter of the designs' speed
// bound, its error must stay within its own change (the criterion the
// design rows trust), and it must meet the exact speed and lift.
TEST(AirfoilInverseAnalysis, ReferenceAgainstTheExactFlow) {
    const double alpha = 4.0;
    constexpr double DESIGN_SPEED_TOLERANCE = 0.01;
    struct Row {
        const char* name;
        MappedCircle m;
        int points;  // of equal circle angle; 0: cosine stations
        double speed_tol, cl_tol;
        // Its speed error lies outside its own change, as measured: the 80
        // points of equal angle of the Kármán–Trefftz section (0.0021 V
        // against a change of 0.00079 V).
        bool misses_its_change;
    };
    const MappedCircle joukowski = MappedCircle::cambered_joukowski(), kt = MappedCircle::karman_trefftz(1.94, {-0.1, 0.04});
    for (const Row& row : {Row{"Joukowski 12 %, camber 2.85 %", joukowski, 160, 0.01, 0.005, false},
                           Row{"Kármán–Trefftz 13 %, 10.8° trailing edge", kt, 80, 0.005, 0.003, true},
                           Row{"Joukowski 12 %, camber 2.85 %", joukowski, 0, 0.01, 0.005, false},
                           Row{"Kármán–Trefftz 13 %, 10.8° trailing edge", kt, 0, 0.005, 0.003, false}}) {
        const MappedCircle& m = row.m;
        std::vector<double> omega;
        if (row.points == 0) omega = cosine_stations(m, 60);
        else
            for (int k = 0; k < row.points; ++k) omega.push_back(m.omega_te + 2.0 * PI * k / row.points);
        Loop l;
        for (const double w : omega) {
            l.x.push_back(m.point(w).real());
            l.y.push_back(m.point(w).imag());
            l.q.push_back(m.speed(w, alpha * DEG));
        }
        const Reference r(l);
        const double settled = 0.25 * DESIGN_SPEED_TOLERANCE;
        const Analysis a = settled_analysis(r, alpha, settled);
        const std::string spacing = row.points == 0 ? std::to_string(omega.size()) + " points at cosine stations"
                                                    : std::to_string(row.points) + " points of equal circle angle";
        const hv::Case c{"airfoil", "Panel reference of the inverse-design checks",
                         std::string(row.name) + ", α = 4°, " + spacing + ", refined up to " + times(a.finest) +
                             ", extrapolated"};
        VALIDATE_AT_MOST(c, "extrapolated speed change from " + steps(a.finest) + " points [V], x/c < 0.9", a.change,
                         hv::ref(settled, "convergence under refinement: a quarter of the designs' speed bound"));
        // How far the refined contour lies off the section: each refined
        // point against the section between the circle angles of its ends.
        std::vector<double> x, y;
        refined(l, a.finest, x, y);
        double off = 0.0;
        for (size_t j = 0; j < x.size(); ++j) {
            const size_t k = j >> static_cast<size_t>(a.finest);
            const double w0 = omega[k], w1 = k + 1 < omega.size() ? omega[k + 1] : m.omega_te + 2.0 * PI;
            double nearest = INFINITY;
            for (int i = 0; i <= 100; ++i) nearest = std::min(nearest, std::abs(m.point(w0 + (w1 - w0) * i / 100.0) - cd(x[j], y[j])));
            off = std::max(off, nearest);
        }
        off /= m.chord();
        VALIDATE_AT_MOST(c, "largest surface speed error [V], x/c < 0.9, within the reference's own change", a.speed_miss,
                         hv::ref(a.change, "the reference's own error estimate, its extrapolated speed change under "
                                          "refinement; the error is against the exact conformal map"),
                         row.misses_its_change
                             ? "the refinement settles on the spline through the points, which lies up to " +
                                   halvane::format_g(off, 2) +
                                   " chord off the section between them; that difference of contour is no part of the "
                                   "change under refinement"
                             : "");
        VALIDATE_ABSOLUTE(c, "largest surface speed error [V], x/c < 0.9", a.speed_miss, hv::ref(0.0, "exact conformal map"),
                          row.speed_tol);
        VALIDATE_RELATIVE(c, "CL", a.cl, hv::ref(m.cl(alpha * DEG), "exact conformal map"), row.cl_tol);
    }
}

// Lighthill: ln q0 of the demonstration section plus a bell over the upper
// surface's forward half (a rooftop raised by 4 %), made closed by the
// method (its modes 0 and 1 removed), on 1024 circle angles from the
// trailing edge (θ = 0). Its contour (every eighth point) analysed at 4°
// from its zero-lift line against the speed of Eq. (5) for the closed
// ln q0, its lift of Eq. (9) and its zero-lift moment of Eq. (48); and at
// the zero-lift angle against q0. A finite ln q0 at the nose (θ = π) makes
// dz/dθ = -2 sin θ e^{iχ} / q0 vanish there: the nose is a cusp, where
// Eq. (5) is singular at incidence (the method states no speed there, and
// the point is not compared).
TEST(AirfoilInverseAnalysis, LighthillDesignAnalysed) {
    namespace li = halvane::lighthill_inverse;
    const int n = 1024;
    const li::Samples t = li::theta_grid(n, false);
    li::Samples lq = li::demo_distribution(t);
    for (int k = 0; k < n; ++k) lq[k] += 0.04 * bell(t[k], 0.6 * PI, 0.35);
    const li::AerofoilResult r = li::design_from_logq0(lq, t, {.enforce_closure = true});
    ASSERT_FALSE(li::contour_problem(r.x_raw, r.y_raw).has_value());
    const double alpha = 4.0;
    const li::Samples q = r.velocity(alpha * DEG), q0 = r.velocity(0.0);
    Loop l;
    std::vector<double> zero_lift;
    for (int k = 0; k < n; k += 8) {
        l.x.push_back(r.x_raw[k]);
        l.y.push_back(r.y_raw[k]);
        l.q.push_back(q[k]);
        zero_lift.push_back(q0[k]);
    }
    ASSERT_EQ(std::max_element(l.x.begin(), l.x.end()) - l.x.begin(), 0);  // θ = 0 is the trailing edge
    const size_t nose = l.x.size() / 2;                                     // θ = π
    for (size_t k = 0; k < l.q.size(); ++k) EXPECT_EQ(std::isfinite(l.q[k]), k != nose) << k;
    l.singular = nose;
    // The cusp measured: the gap between the surfaces at the points beside
    // the nose, and their distance behind it, in chords.
    const double chord = r.chord, gap = std::fabs(l.y[nose - 1] - l.y[nose + 1]) / chord,
                 behind = 0.5 * (l.x[nose - 1] + l.x[nose + 1] - 2.0 * l.x[nose]) / chord;
    const std::string cusp = "; the nose is a cusp (the surfaces " + halvane::format_g(gap, 2) + " chord apart at " +
                             halvane::format_g(behind, 2) + " chord behind it), where the speed at incidence is singular";
    const Reference ref(l);
    const hv::Case c{"airfoil", "Lighthill inverse design", "demonstration ln q0 with a 4 % raised rooftop, closed, α = 4°"};
    // Measured: at the cusped nose the reference's speed moves by 0.98 V
    // (x/c 0.003) from 2×–4× to 4×–8× points.
    record_design(c, ref, alpha,
                  {.speed_tolerance = 0.01, .cl = r.cl(alpha * DEG), .cl_tolerance = 0.005, .misses = {.unsettled = true},
                   .unsettled_cause = cusp});
    const hv::Case c0{"airfoil", "Lighthill inverse design",
                      "demonstration ln q0 with a 4 % raised rooftop, closed, at the zero-lift angle"};
    const Analysis a0 = record_design(c0, ref.with_speeds(zero_lift), 0.0, {0.01, NAN, 0.0});
    VALIDATE_ABSOLUTE(c, "CL at the zero-lift angle", a0.cl, hv::ref(0.0, zero_lift_source(a0.finest)), 0.003);
    VALIDATE_ABSOLUTE(c, "stated zero-lift Cm", r.cm0(), hv::ref(a0.cm, reference_source(a0.finest)), 0.002);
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
        const Reference ref(from_trailing_edge(l));
        record_design(c, ref, r.design_alpha_geom_deg, {0.01, NAN, 0.0});
        for (const sd::PolarEntry& p : r.polar) {
            if (std::fabs(p.alpha) > 1e-9 && std::fabs(p.alpha - 4.0) > 1e-9) continue;
            const Analysis a = analyse(ref, p.alpha);
            VALIDATE_RELATIVE(c, "stated CL at " + halvane::format_g(p.alpha, 3) + "° from the chord line", p.CL,
                              hv::ref(a.cl, reference_source(a.finest)), 0.005);
        }
        const Analysis z = analyse(ref, -r.alpha0_deg);
        VALIDATE_ABSOLUTE(c, "stated zero-lift Cm", r.Cm0, hv::ref(z.cm, reference_source(z.finest)), 0.002);
    }
}

namespace {

halvane::inverse_design::MapSection map_section(const char* code) {
    namespace id = halvane::inverse_design;
    const halvane::theodorsen::Contour c = halvane::theodorsen::naca4(code, 241);
    return id::from_coordinates(c.x, c.y, id::DEFAULT_HARMONICS, id::DEFAULT_PHI_POINTS, code, id::SHAPE_TOLERANCE, 200);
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
    const Analysis a = record_design(c, Reference(l), alpha, {0.01, r.section.cl(alpha), 0.005});
    if (a.q.empty()) return;  // not finite, failed above
    double target_miss = 0.0;
    for (size_t i = 0; i < a.q.size(); ++i)
        if (compared(t, i)) target_miss = std::max(target_miss, std::fabs(a.q[i] - std::fabs(t.q[i])));
    const std::string src = reference_source(a.finest) + "; bound 0.01 + the method's own 0.5 % (U_TOLERANCE)";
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
// raised by 3 % over x/c 0.15–0.6 of the upper surface (a bell at 0.35);
// `misses` are the rows of the case that miss today.
void mixed_rows(const hv::Case& c, const halvane::qspec_mixed::Contour& a, double alpha, const Misses& misses) {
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
        const double ref_cl = analyse(Reference(s0), alpha).cl;
        return "the method's panel solution of the start contour misses the reference by " +
               halvane::format_g(100.0 * (start.cl() - ref_cl) / ref_cl, 2) + " % as well (" + std::to_string(a.x.size()) +
               " points)";
    };
    // The reference of the same contour at the same angle against the target.
    // A stated speed out of the bound: where, and how far apart the method's
    // nodes are there.
    const auto node_miss = [&](const Analysis& a) {
        const size_t i = a.speed_miss_at, n = l.x.size();
        const double x_min = *std::min_element(l.x.begin(), l.x.end()), x_max = *std::max_element(l.x.begin(), l.x.end());
        const double chord = x_max - x_min;
        const double before = std::hypot(l.x[i] - l.x[(i + n - 1) % n], l.y[i] - l.y[(i + n - 1) % n]) / chord;
        const double after = std::hypot(l.x[(i + 1) % n] - l.x[i], l.y[(i + 1) % n] - l.y[i]) / chord;
        return "the method states the speed of its own panel solution on its " + std::to_string(n) +
               " nodes; it misses the settled reference most at x/c = " + halvane::format_fixed((l.x[i] - x_min) / chord, 4) +
               " (stated " + halvane::format_g(std::fabs(l.q[i]), 4) + ", reference " + halvane::format_g(a.q[i], 4) +
               "), by the nose, where its nodes are " + halvane::format_g(before, 2) + " and " + halvane::format_g(after, 2) +
               " chord apart";
    };
    const Analysis an = record_design(c, Reference(l), alpha,
                                      {.speed_tolerance = 0.01, .cl = r.flow.cl(), .cl_tolerance = 0.005, .misses = misses,
                                       .speed_cause = node_miss, .cl_cause = start_miss});
    if (an.q.empty()) return;  // not finite, failed above
    double miss = 0.0;
    for (size_t i : matched) miss = std::max(miss, std::fabs(an.q[i] - t.q[i]));
    const std::string src = reference_source(an.finest) + "; bound 0.01 + the method's own 0.005 (SPEED_TOLERANCE)";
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
    // Measured: the stated speed misses the reference by 0.014 V at x/c 0.0008.
    mixed_rows(c, halvane::qspec_panel::resample(n.x, n.y, 110), 2.0, {.speed = true});
}


namespace {

// The Eppler design of `cards`, analysed at the design angle α* of each
// segment (from the zero-lift line: the contour's chord line lies at
// alpha0_deg from it). On the segment's points, clear of its ends by two
// divisions (where the speed's slope jumps and the panels round it off) and
// of its surface's recovery and trailing-edge regions, the reference speed
// is constant to the bound (the defining property of the design) and equals
// the one speed the method states there (its distribution at α*); the
// method's CL of that angle, its zero-lift angle and moment. `misses` are
// the segments whose rows miss today.
struct EpplerMisses {
    // Segments numbered from 1.
    std::vector<int> coarse_lift = {};  // the stated CL, integrated over the 61 points of 60 divisions
    std::vector<int> few_points = {};   // the speed range, on few points clear of the segment's ends
    std::vector<int> unsettled = {};    // the reference's speed moves by more than a quarter of the bound
};
void eppler_rows(const std::string& name, const eppler_test::Cards& cards, const EpplerMisses& misses) {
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
    const Reference ref(l);
    const hv::Case c{"airfoil", "Eppler inverse design (conformal map)",
                     name + ", " + halvane::format_g(divisions, 3) + " divisions, " + halvane::format_fixed(s.thickness_percent, 1) +
                         " % thick"};
    const double x_min = *std::min_element(l.x.begin(), l.x.end()), x_max = *std::max_element(l.x.begin(), l.x.end());
    for (Eigen::Index i = 0; i < s.nu.size(); ++i) {
        const double alpha = s.alpha_star[i];
        const std::string at = "segment " + std::to_string(i + 1) + ", α* = " + halvane::format_g(alpha, 3) + "°";
        const auto stated = [&](const std::vector<int>& segments) {
            return std::find(segments.begin(), segments.end(), i + 1) != segments.end();
        };
        const ep::VelocityDistribution vd = e.analyze({alpha});
        const double alpha_chord = alpha - s.alpha0_deg;
        const int surface = i < s.jst ? 0 : 1;
        const double clear = std::max(s.lambda[surface], s.lambda_star[surface]);
        const double from = i == 0 ? 0.0 : s.nu[i - 1], to = s.nu[i];
        double q_min = INFINITY, q_max = -INFINITY, miss = 0.0, change = 0.0, change_x = 0.0;
        int points = 0;
        // The segment's rows on the reference refined `finest` times.
        const auto on_segment = [&](int finest) {
            const Analysis a = analyse(ref, alpha_chord, finest);
            q_min = INFINITY;
            q_max = -INFINITY;
            miss = change = 0.0;
            points = 0;
            for (int k = 0; k + 1 < s.nq; ++k) {
                if (k < from + END_CLEARANCE || k > to - END_CLEARANCE || std::min<double>(k, divisions - k) < clear ||
                    !compared(l, static_cast<size_t>(k)))
                    continue;
                ++points;
                q_min = std::min(q_min, a.q[k]);
                q_max = std::max(q_max, a.q[k]);
                miss = std::max(miss, std::fabs(a.q[k] - vd.values(k, 0)));
                if (a.q_change[k] > change) {
                    change = a.q_change[k];
                    change_x = (l.x[k] - x_min) / (x_max - x_min);
                }
            }
            return a;
        };
        Analysis a = on_segment(2);
        while (change > 0.25 * SPEED_TOLERANCE && ref.affords(a.finest + 1)) a = on_segment(a.finest + 1);
        const std::string refs = reference_source(a.finest);
        const std::string cl_src = refs + " (it moves by " + halvane::format_g(a.cl_change, 2) + " from " + steps(a.finest) + " points)";
        VALIDATE_RELATIVE(c, "stated CL at " + at, vd.cl[0], hv::ref(a.cl, cl_src), 0.005,
                          stated(misses.coarse_lift) ? "the method integrates the pressure over its 61 contour points; at 240 "
                                                      "divisions the same cards give the reference within 0.1 %"
                                                    : "");
        if (points < 2) continue;  // the segment lies within the recovery region
        const hv::Case reference{c.family, "Panel reference of the inverse-design checks", c.method + "'s design: " + c.name};
        const std::string moves = unsettled(change, change_x, a.finest) +
                                  (change > SPEED_TOLERANCE ? ", so the design's speed there is not judged" : "");
        VALIDATE_AT_MOST(reference, "extrapolated speed change from " + steps(a.finest) + " points [V] on " + at, change,
                         hv::ref(0.25 * SPEED_TOLERANCE, "convergence under refinement: a quarter of the speed bound"),
                         stated(misses.unsettled) ? moves : "");
        if (change > SPEED_TOLERANCE) continue;
        const std::string on = " on " + at + " (" + std::to_string(points) + " points) [V]";
        VALIDATE_ABSOLUTE(c, "reference speed range" + on, q_max - q_min,
                          hv::ref(0.0, refs + "; constant by the design"), SPEED_TOLERANCE,
                          stated(misses.few_points)
                              ? "the segment has " + std::to_string(points) + " points clear of its ends at " +
                                    halvane::format_g(divisions, 3) +
                                    " divisions; the same cards at 240 divisions hold the segment's speed constant within "
                                    "the bound (their row)"
                              : "");
        VALIDATE_ABSOLUTE(c, "largest stated surface speed miss" + on, miss, hv::ref(0.0, refs), SPEED_TOLERANCE);
    }
    const Analysis z = analyse(ref, -s.alpha0_deg);
    VALIDATE_ABSOLUTE(c, "CL at the stated zero-lift angle", z.cl, hv::ref(0.0, zero_lift_source(z.finest)), 0.003);
    VALIDATE_ABSOLUTE(c, "stated zero-lift Cm", s.cm0, hv::ref(z.cm, reference_source(z.finest)), 0.002);
}

}  // namespace

// Eppler: the cambered cards of the program's tests (three upper segments,
// two lower, recovery on both surfaces) and the design page's default cards,
// each on its 60 divisions and on four times as many.
TEST(AirfoilInverseAnalysis, EpplerDesignAnalysed) {
    const eppler_test::Cards page{
        {{9, 4.0}, {18, 6.0}, {0, 9.0}, {44, -1.0}, {60, -4.0}}, {15, 10, 0, 0.55, 1.0}, {18, 12, 0, 0.45, 1.0}};
    const eppler_test::Cards cambered = eppler_test::cambered();
    // Measured at 60 divisions: the stated CL misses the reference by 0.56 %
    // and 0.61 % on the cambered cards' segments 1 and 4 and by 0.97 % and
    // 0.60 % on the default cards' segments 4 and 5 (at 240 divisions all are
    // within 0.05 %); the cambered cards' segment 3 keeps 3 points clear
    // of its ends, over which the reference's speed spans 0.0103 V. At 240
    // divisions the reference's speed moves by 0.0037 V (x/c 0.001) on the
    // default cards' segment 3, from 1×–2× to 2×–4× points (the most panels
    // afforded).
    eppler_rows("cambered test cards", eppler_test::refined(cambered, 1.0), {.coarse_lift = {1, 4}, .few_points = {3}});
    eppler_rows("design page's default cards", eppler_test::refined(page, 1.0), {.coarse_lift = {4, 5}});
    eppler_rows("cambered test cards", eppler_test::refined(cambered, 4.0), {});
    eppler_rows("design page's default cards", eppler_test::refined(page, 4.0), {.unsettled = {3}});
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
                                         id::SHAPE_TOLERANCE, 200);
        } catch (const halvane::Error& e) {
            hv::record_withheld(c, "stated surface speed and CL", hv::ref(0.0, reference_source(2)), e.what());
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
    struct File {
        const char* name;
        Misses misses;
    };
    // Measured: the stated speed misses the reference by the nose by 0.028,
    // 0.026 and 0.021 V; fx73170's stated CL by 0.69 %, as does the method's
    // panel solution of its start; on clarky the reference's speed moves by
    // 0.0037 V (x/c 0.001) and its CL at the open edge by 0.0012 (a quarter
    // of the bound is 0.00083), on s1223 its speed by 0.0061 V (x/c 0.003).
    for (const File& f : {File{"fx73170.dat", {.speed = true, .cl = true}},
                          File{"clarky.dat", {.unsettled = true, .cl_unsettled = true, .speed = true}},
                          File{"s1223.dat", {.unsettled = true, .speed = true}}}) {
        const Eigen::MatrixX2d p = catalogue_contour(f.name);
        const hv::Case c{"airfoil", "Mixed inverse (panel method)",
                         std::string(f.name) + " (catalogue reader and repair): speed at 2° raised 3 % over x/c 0.15–0.6"};
        mixed_rows(c, halvane::qspec_panel::resample(p.col(0).array(), p.col(1).array(), 110), 2.0, f.misses);
    }
}

// The specified-velocity window's start on catalogue files whose trailing
// edge a fit or a resampling once got wrong: goe15k and ah80129 close at a
// repeated edge point (a 48° wedge; the fit gave goe15k a gap and CL 0.820),
// trainer60 keeps its 0.67 % base (drawn across it, the panel flow of the
// window's contour gave −0.17). Lift at 2° against XFOIL 6.99 inviscid run
// by hand on the files (200 to 400 panels).
TEST(AirfoilInverseAnalysis, QspecWindowStartOnCatalogueTrailingEdges) {
    namespace id = halvane::inverse_design;
    namespace qp = halvane::qspec_panel;
    HALVANE_NEED_AIRFOIL_DATA("goe15k.dat", "ah80129.dat", "trainer60.dat");
    const std::string xfoil = "XFOIL 6.99 inviscid on the file, by hand";
    struct Case {
        const char* file;
        bool resampled;  // the window's contour (110 stations a surface), else the file's own points
        bool map;        // the Theodorsen map's lift, else the panel flow's
        double xfoil_cl;
    };
    for (const Case& k : {Case{"goe15k.dat", false, true, 0.7141}, Case{"goe15k.dat", true, true, 0.7140},
                          Case{"ah80129.dat", true, true, 0.5697}, Case{"trainer60.dat", true, false, 0.1969}}) {
        const Eigen::MatrixX2d pts =
            halvane::database::parse_dat(halvane::testing::airfoil_data_dir() / k.file, true).coordinates;
        qp::Samples x = pts.col(0).array(), y = pts.col(1).array();
        if (k.resampled) {
            const qp::Contour r = qp::resample(x, y, 110);
            x = r.x;
            y = r.y;
        }
        const double cl = k.map ? id::from_coordinates(x, y, id::DEFAULT_HARMONICS, id::DEFAULT_PHI_POINTS, k.file,
                                                       id::SHAPE_TOLERANCE, 200)
                                      .cl(2.0)
                                : qp::solve(x, y, 2.0).cl();
        const hv::Case c{"airfoil", k.map ? "Theodorsen map fitted to a catalogue file (specified-velocity window)"
                                          : "panel flow of the specified-velocity window's contour",
                         std::string(k.file) + (k.resampled ? ", the window's 110-station contour" : ", the file's points")};
        VALIDATE_RELATIVE(c, "CL at 2°", cl, hv::ref(k.xfoil_cl, xfoil), 0.01);
    }
}
