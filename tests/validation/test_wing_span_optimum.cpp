// Span loadings of least induced drag:
//   - Jones's optimum under a given structural weight (the bending moment
//     integrated along the span, ∫ ℓ·y² dy; not the root bending moment)
//     against the closed forms: the span √1.5 = 1.2247 times the elliptic
//     wing's and 8/9 of its induced drag;
//   - the nonplanar optimum (TR-797) at its default settings: a planar wing,
//     wings with dihedral and with a winglet, and a planar wing in ground
//     effect, against a Trefftz-plane optimum written here (a different
//     discretisation: circulation linear along the arc length, the drag as
//     the wake's energy with the logarithmic kernel integrated in closed form
//     over each element, the left wing and the ground as images), and the
//     ground effect against Wieselsberger's formula.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/gauss_legendre.h"
#include "common/number_text.h"
#include "optimisation/jones.h"
#include "panel/tr797_nonplanar.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace tr797 = halvane::tr797;
using halvane::aircraft::AircraftSpec;

namespace {

constexpr double PI = std::numbers::pi;
using V2 = Eigen::Vector2d;

// ---- Trefftz-plane optimum ----------------------------------------------

struct Element {
    V2 a, b;
    double length() const { return (b - a).norm(); }
};

// ∫₀ᴸ ln |p − x(t)| dt along the element, in closed form.
double log_integral(const V2& p, const Element& e) {
    const V2 u = (e.b - e.a) / e.length();
    const V2 r = p - e.a;
    const double x = r.dot(u), h = std::abs(r.x() * u.y() - r.y() * u.x());
    auto primitive = [h](double t) {
        if (h < 1e-14) return std::abs(t) < 1e-300 ? 0.0 : t * std::log(std::abs(t)) - t;
        return 0.5 * (t * std::log(t * t + h * h) - 2.0 * t + 2.0 * h * std::atan(t / h));
    };
    return primitive(e.length() - x) - primitive(-x);
}

// ∬ ln |x(s) − x(t)| ds dt over two elements (Gauss over the first).
double pair_integral(const Element& i, const Element& j, const halvane::GaussLegendre& rule) {
    double sum = 0.0;
    for (Eigen::Index q = 0; q < rule.nodes.size(); ++q) {
        const double t = 0.5 * (rule.nodes[q] + 1.0);
        sum += 0.5 * rule.weights[q] * i.length() * log_integral(i.a + t * (i.b - i.a), j);
    }
    return sum;
}

// The wake of the right half wing along `knots` (y, z from the root, the left
// half its mirror image), `height` above the ground (0: free air), at unit
// density and speed: the drag D = Γᵀ H Γ and the lift L = gᵀ Γ of the node
// circulations Γ_0 (root) … Γ_{n−1}, Γ_n = 0 at the tip. Each straight
// segment carries `per_segment` elements clustered at its ends. The wake's
// drag is −ρ/(4π) ∬ γ γ' ln r over the wake and, with the opposite sign, its
// ground image; γ = dΓ/ds along the wing from tip to tip.
struct TrefftzPlane {
    std::vector<Element> right;
    Eigen::MatrixXd h;
    Eigen::VectorXd g;
};

TrefftzPlane trefftz_plane(const std::vector<V2>& knots, double height, int per_segment) {
    TrefftzPlane t;
    std::vector<Element>& right = t.right;
    for (size_t k = 0; k + 1 < knots.size(); ++k) {
        for (int j = 0; j < per_segment; ++j) {
            auto at = [&](int t) { return knots[k] + 0.5 * (1.0 - std::cos(PI * t / per_segment)) * (knots[k + 1] - knots[k]); };
            right.push_back({at(j), at(j + 1)});
        }
    }
    const int n = static_cast<int>(right.size());
    auto mirror = [](const Element& e) { return Element{V2(-e.a.x(), e.a.y()), V2(-e.b.x(), e.b.y())}; };
    auto image = [height](const Element& e) {
        return Element{V2(e.a.x(), -2.0 * height - e.a.y()), V2(e.b.x(), -2.0 * height - e.b.y())};
    };
    const halvane::GaussLegendre rule = halvane::gauss_legendre(16);
    // Kernel between right-half elements, per unit γ; the left half's γ is
    // the opposite of its mirror's (the loading is symmetric).
    Eigen::MatrixXd kernel(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double k = pair_integral(right[i], right[j], rule) - pair_integral(right[i], mirror(right[j]), rule);
            if (height > 0.0)
                k -= pair_integral(right[i], image(right[j]), rule) - pair_integral(right[i], image(mirror(right[j])), rule);
            kernel(i, j) = k / (right[i].length() * right[j].length());
        }
    // γ_e = Γ_{e+1} − Γ_e per element (its length divided out above).
    Eigen::MatrixXd difference = Eigen::MatrixXd::Zero(n, n);
    for (int e = 0; e < n; ++e) {
        difference(e, e) = -1.0;
        if (e + 1 < n) difference(e, e + 1) = 1.0;
    }
    // Both halves.
    t.h = -(1.0 / (2.0 * PI)) * difference.transpose() * kernel * difference;
    t.g = Eigen::VectorXd::Zero(n);
    for (int e = 0; e < n; ++e) {
        const double dy = right[e].b.x() - right[e].a.x();
        t.g[e] += dy;
        if (e + 1 < n) t.g[e + 1] += dy;
    }
    return t;
}

// The span efficiency L²/(π q b² D) of the optimum loading of the wing of
// trefftz_plane; b is twice the last knot's y.
double optimum_efficiency(const std::vector<V2>& knots, double height, int per_segment = 80) {
    const TrefftzPlane t = trefftz_plane(knots, height, per_segment);
    const Eigen::VectorXd gamma = t.h.ldlt().solve(t.g);
    const double lift = t.g.dot(gamma), drag = gamma.dot(t.h * gamma);
    const double span = 2.0 * knots.back().x();
    return lift * lift / (PI * 0.5 * span * span * drag);
}

// The least induced drag of a flat wing of semispan `s` under lift 1 and a
// given ∫ Γ y² dy over the span (unit density and speed): the integral of
// the bending moment along the span, to which Jones sets the weight of the
// spar proportional. With the integral at 1/4 the elliptic loading of
// semispan 1 meets the constraint. The loading is linear on each element,
// so ∫ Γ y² dy is exact by three-point Gauss; the constrained least of
// Γᵀ H Γ follows from its Lagrange conditions.
double least_drag_under_bending(double s, int per_segment) {
    const TrefftzPlane t = trefftz_plane({V2(0.0, 0.0), V2(s, 0.0)}, 0.0, per_segment);
    const int n = static_cast<int>(t.right.size());
    const halvane::GaussLegendre rule = halvane::gauss_legendre(3);
    Eigen::VectorXd moment = Eigen::VectorXd::Zero(n);
    for (int e = 0; e < n; ++e) {
        const double ya = t.right[e].a.x(), yb = t.right[e].b.x();
        for (Eigen::Index q = 0; q < rule.nodes.size(); ++q) {
            const double u = 0.5 * (rule.nodes[q] + 1.0), y = ya + u * (yb - ya);
            const double w = 0.5 * rule.weights[q] * (yb - ya) * y * y * 2.0;  // both halves
            moment[e] += w * (1.0 - u);
            if (e + 1 < n) moment[e + 1] += w * u;
        }
    }
    Eigen::MatrixXd constraints(n, 2);
    constraints << t.g, moment;
    const Eigen::Vector2d targets(1.0, 0.25);
    const auto ldlt = t.h.ldlt();
    const Eigen::MatrixXd hc = ldlt.solve(constraints);
    const Eigen::VectorXd gamma = hc * (constraints.transpose() * hc).ldlt().solve(targets);
    return gamma.dot(t.h * gamma);
}

// The airframe's right half wing (semispan 1) as knots.
std::vector<V2> dihedral_knots(const AircraftSpec& a) {
    const double b = a.dihedral_break, z = b * std::tan(a.dihedral_deg * PI / 180.0);
    return {V2(0.0, 0.0), V2(b, z), V2(1.0, z + (1.0 - b) * std::tan(a.dihedral_outer_deg * PI / 180.0))};
}

AircraftSpec wing(double inner_deg, double outer_deg, double break_at) {
    AircraftSpec a;  // 13.4 m span
    a.dihedral_deg = inner_deg;
    a.dihedral_outer_deg = outer_deg;
    a.dihedral_break = break_at;
    return a;
}

const std::string TREFFTZ_SOURCE = "Trefftz-plane optimum, linear circulation on 160 elements (here)";

}  // namespace

TEST(WingSpanOptimum, JonesUnderAGivenStructuralWeight) {
    const auto [k, rows] = halvane::jones::paper_example();
    const auto& elliptical = rows.at("elliptical");
    const auto& stationary = rows.at("stationary");
    const hv::Case c{"wing", "Jones optimum span loading", "given lift and spar weight (∫ ℓ·y² dy)"};
    VALIDATE_RELATIVE(c, "span / elliptic span", stationary.first / elliptical.first,
                      hv::ref(std::sqrt(1.5), "closed form √1.5 (Prandtl 1933)"), 1e-6);
    VALIDATE_RELATIVE(c, "induced drag / elliptic", stationary.second / elliptical.second,
                      hv::ref(8.0 / 9.0, "closed form 8/9 (Prandtl 1933)"), 1e-6);
    // The elliptic member of the family: Prandtl's L²/(π q b²).
    const halvane::jones::FlightCondition flight{};
    const double lift = 980.0;
    VALIDATE_RELATIVE((hv::Case{"wing", "Jones optimum span loading", "elliptic member"}), "induced drag [N]",
                      elliptical.second,
                      hv::ref(lift * lift / (PI * flight.q() * elliptical.first * elliptical.first),
                              "closed form L²/(π q b²)"),
                      1e-6);
}

TEST(WingSpanOptimum, NonplanarOptimumInFreeAir) {
    const struct {
        std::string name;
        AircraftSpec airframe;
    } wings[] = {
        {"planar", wing(0.0, 0.0, 0.55)},
        {"planar, span 0.3 m", [] {
             AircraftSpec a = wing(0.0, 0.0, 0.55);
             a.span_m = 0.3;
             return a;
         }()},
        {"dihedral 10°", wing(10.0, 10.0, 0.55)},
        {"dihedral 4° / 10° from 0.55", wing(4.0, 10.0, 0.55)},
        {"winglet 75° outboard of 0.9", wing(0.0, 75.0, 0.9)},
        // A section this near the tip was a node of its own (e 1.009).
        {"planar, a planform section at 0.99 of the half span", [] {
             AircraftSpec a = wing(0.0, 0.0, 0.55);
             a.set_planform_sections({{0.0, a.root_chord_m, 0}, {0.99, a.chord_at(0.99), 0}, {1.0, a.tip_chord_m, 0}});
             return a;
         }()},
    };
    for (const auto& w : wings) {
        const tr797::NonplanarResult r = tr797::optimize_nonplanar(w.airframe);
        const hv::Case c{"wing", "TR-797 nonplanar optimum", w.name + ", default settings"};
        if (w.name.starts_with("planar")) {
            VALIDATE_AT_LEAST(c, "e, lower bound", r.span_efficiency, hv::ref(0.995, "planar optimum: elliptic loading, e = 1"));
            VALIDATE_AT_MOST(c, "e, upper bound", r.span_efficiency, hv::ref(1.0, "planar wing: Munk, e ≤ 1"));
        }
        VALIDATE_RELATIVE(c, "e", r.span_efficiency, hv::ref(optimum_efficiency(dihedral_knots(w.airframe), 0.0), TREFFTZ_SOURCE),
                          0.01);
    }
}

TEST(WingSpanOptimum, NonplanarOptimumInGroundEffect) {
    // Wieselsberger's fit of the ground's effect on the induced drag is good
    // to a few percent: the exact optimum written here lies 1.9 %, 0.3 %,
    // 0.5 % and 2.4 % below it at h/b 0.1, 0.2, 0.3 and 0.5.
    const AircraftSpec planar = wing(0.0, 0.0, 0.55);
    const double free_air = tr797::optimize_nonplanar(planar).span_efficiency;
    for (double h_over_b : {0.1, 0.2, 0.3, 0.5}) {
        tr797::NonplanarSettings s;
        s.ground_height_m = h_over_b * planar.span_m;
        const tr797::NonplanarResult r = tr797::optimize_nonplanar(planar, s);
        const hv::Case c{"wing", "TR-797 nonplanar optimum", "planar, h/b " + halvane::format_g(h_over_b, 2)};
        const double sigma = (1.0 - 1.32 * h_over_b) / (1.05 + 7.4 * h_over_b);
        VALIDATE_RELATIVE(c, "least CDi in ground effect / in free air", free_air / r.span_efficiency,
                          hv::ref(1.0 - sigma, "Wieselsberger: 1 − (1 − 1.32 h/b)/(1.05 + 7.4 h/b)"), 0.03);
        VALIDATE_RELATIVE(c, "e", r.span_efficiency,
                          hv::ref(optimum_efficiency(dihedral_knots(planar), 2.0 * h_over_b), TREFFTZ_SOURCE), 0.01);
    }
}

// Close to the ground (a wing down to half a panel above it; nearer, the run
// refuses it), the least drag at the default 56 panels against the
// Trefftz-plane optimum written here at the same height, L²/(π q b² e) at the
// settings' lift, speed and density.
TEST(WingSpanOptimum, NonplanarOptimumCloseToTheGround) {
    const AircraftSpec planar = wing(0.0, 0.0, 0.55);
    for (double height : {0.07, 0.2}) {
        tr797::NonplanarSettings s;
        s.ground_height_m = height;
        const double e = optimum_efficiency(dihedral_knots(planar), 2.0 * height / planar.span_m);
        const double lift = s.lift_kgf * tr797::GRAVITY, q = 0.5 * s.rho * s.speed_mps * s.speed_mps;
        const double least = lift * lift / (PI * q * planar.span_m * planar.span_m * e);
        const hv::Case c{"wing", "TR-797 nonplanar optimum",
                         "planar, " + halvane::format_g(height) + " m above the ground, 56 panels"};
        VALIDATE_RELATIVE(c, "induced drag [N]", tr797::optimize_nonplanar(planar, s).induced_drag_n,
                          hv::ref(least, TREFFTZ_SOURCE + ", ground as image, L²/(π q b² e)"), 0.01);
    }
}

TEST(WingSpanOptimum, JonesLoadingAgainstATrefftzPlaneOptimum) {
    // Jones's loading at spans about the one of the elliptic wing of the same
    // lift and spar weight, against the least induced drag under the same
    // two constraints found on the Trefftz plane here. Its error falls as the
    // square of the element size (80 and 160 elements per half differ by
    // 2.6e-4 at 0.9 s_ell, 1.3e-5 at 1.1 s_ell): the two are extrapolated,
    // leaving it within 1e-5, and the rows are held to 1e-4.
    const halvane::jones::FlightCondition flight{};
    const double lift = 980.0, weight = 15.0, s_ell = 15.0;
    const double k = halvane::jones::calibrate_k_from_elliptical_reference(lift, weight, s_ell);
    const double elliptic = lift * lift / (PI * flight.q() * 4.0 * s_ell * s_ell);
    for (double f : {0.9, 1.0, 1.1, std::sqrt(1.5), 1.4}) {
        const halvane::jones::JonesCase jc{lift, weight, f * s_ell, k, flight};
        const double coarse = least_drag_under_bending(f, 80), fine = least_drag_under_bending(f, 160);
        const double reference = 2.0 * PI * (fine + (fine - coarse) / 3.0);  // over 1/(2π), the elliptic wing's
        const hv::Case c{"wing", "Jones optimum span loading",
                         "given lift and spar weight (∫ ℓ·y² dy), span " + halvane::format_g(f, 4) + " × elliptic"};
        VALIDATE_RELATIVE(c, "induced drag / elliptic", halvane::jones::induced_drag(jc) / elliptic,
                          hv::ref(reference, "least drag under both constraints, Trefftz plane, 80 and 160 elements "
                                             "extrapolated (here)"),
                          1e-4);
        if (f == 1.0) {
            // The elliptic loading meets the spar-weight constraint at this
            // span: the constraint does not bind and the optimum is Prandtl's.
            const auto [a1, a3] = halvane::jones::coefficients(jc);
            VALIDATE_ABSOLUTE(c, "A3 / A1", a3 / a1, hv::ref(0.0, "constraint not binding: elliptic loading, e = 1"),
                              1e-12);
        }
    }
}
