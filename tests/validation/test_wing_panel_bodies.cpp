// Known answers for closed bodies in both three-dimensional panel methods,
// SUSCAP and the source–doublet method, beyond the bodies of revolution in a
// stream along their axis: a triaxial ellipsoid in a stream along each of its
// axes, the apex of a sphere with the stream across it under refinement, a
// Rankine ovoid, the flow on the axis ahead of and behind a prolate
// spheroid, whose strength is Lamb's added mass, and the two-dimensional
// limit: the section at the middle of a long wing against XFOIL.
#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_rd.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "panel/katz_panel.h"
#include "panel/suscap_shapes.h"
#include "panel/suscap_solver.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace suscap = halvane::suscap;
namespace katz = halvane::katz;
using halvane::format_g;
using Eigen::Vector3d;

namespace {

constexpr double PI = std::numbers::pi;
const std::string SUSCAP = "SUSCAP panel method";
const std::string KATZ = "Katz source–doublet panel method";

// Why the surface speed on the ellipsoid 3 : 2 : 1 in a stream along its
// shortest axis misses at 48 stations.
const std::string RIM_MISS =
    "the largest error lies on the rim y = ±b, half way along, where the stream turns round the body's tightest "
    "bend (radius c²/b = 0.5) over panels 0.13 wide; it converges at second order: 0.233, 0.068, 0.032, 0.018 at "
    "24, 48, 72, 96 stations";

// The ellipsoid of semi-axes (a, b, c) along x, y, z: the unit sphere of
// `stations` cosine-spaced stations along x, as many panels round, its nodes
// scaled; triangles at the apexes x = ±a.
suscap::PanelSet ellipsoid(const Vector3d& axes, int stations) {
    const suscap::VectorXd x = suscap::cosine_spacing(stations + 1, -1.0, 1.0);
    suscap::VectorXd r(stations + 1);
    for (int i = 0; i <= stations; ++i) r[i] = std::sqrt(std::max(0.0, 1.0 - x[i] * x[i]));
    const suscap::PanelSet unit = suscap::body_of_revolution(x, r, stations);
    suscap::Points nodes = unit.nodes();
    for (Eigen::Index i = 0; i < nodes.rows(); ++i)
        for (int d = 0; d < 3; ++d) nodes(i, d) *= axes[d];
    return suscap::PanelSet(nodes, unit.quads(), unit.patch(), unit.patch_names());
}

// Lamb's constant of an ellipsoid for its axis k (Hydrodynamics §114):
// abc ∫₀^∞ dλ / ((a_k² + λ) Δ), in Carlson's form (2/3) abc R_D(a_i², a_j², a_k²).
double lamb_constant(const Vector3d& axes, int k) {
    const double ai = axes[(k + 1) % 3], aj = axes[(k + 2) % 3], ak = axes[k];
    return 2.0 / 3.0 * axes.prod() * boost::math::ellint_rd(ai * ai, aj * aj, ak * ak);
}

// In a stream U along axis k the surface moves at U·2/(2 − α_k)·|ê − (ê·n)n|.
double exact_cp(const Vector3d& axes, int k, const Vector3d& p) {
    const double gain = 2.0 / (2.0 - lamb_constant(axes, k));
    const Vector3d n = p.cwiseQuotient(axes.cwiseProduct(axes)).normalized();
    const double along = n[k];
    return 1.0 - gain * gain * (1.0 - along * along);
}

// Largest |Cp − exact| of SUSCAP ([0]) and of the source–doublet method
// ([1]) in a unit stream along axis k: over all panels (`all`) and over the
// panels off the apex triangles (`off_apex`), whose centres lie beyond the
// first ring of nodes, |x| > a cos(π/stations).
struct BodyErrors {
    std::array<double, 2> all{0.0, 0.0};
    std::array<double, 2> off_apex{0.0, 0.0};
};

BodyErrors body_errors(const Vector3d& axes, int stations, int k) {
    const double alpha = k == 2 ? 90.0 : 0.0, beta = k == 1 ? 90.0 : 0.0;
    suscap::Model model(ellipsoid(axes, stations));
    suscap::Suscap s(model, suscap::Freestream{alpha, beta, 0.0, 1.0}, "gradient", false);
    const suscap::Result r = *s.run();
    const katz::KatzModel km = katz::model_from_suscap(model);
    const katz::KatzPanelResult kr = katz::solve(km, 1.0, alpha, beta, 1.0);
    const double ring = axes.x() * std::cos(PI / stations);
    BodyErrors e;
    const auto take = [&](int method, const Vector3d& c, double cp) {
        const double error = std::abs(cp - exact_cp(axes, k, c));
        e.all[method] = std::max(e.all[method], error);
        if (std::abs(c.x()) < ring) e.off_apex[method] = std::max(e.off_apex[method], error);
    };
    for (Eigen::Index i = 0; i < model.n_panels(); ++i) take(0, suscap::row3(model.surface.centroid(), i), r.cp[i]);
    for (Eigen::Index i = 0; i < km.surface.size(); ++i) take(1, km.surface.collocation.row(i).transpose(), kr.cp[i]);
    return e;
}

}  // namespace

// An ellipsoid of semi-axes 3, 2 and 1 in a unit stream along each axis,
// 48 × 48 panels: Lamb's constants 0.3126, 0.5343, 1.1531 (their sum is 2).
TEST(WingPanelBodies, TriaxialEllipsoidAlongEachAxis) {
    const Vector3d axes(3.0, 2.0, 1.0);
    EXPECT_NEAR(lamb_constant(axes, 0) + lamb_constant(axes, 1) + lamb_constant(axes, 2), 2.0, 1e-12);
    const char* along[3] = {"x (longest)", "y", "z (shortest, across the apexes)"};
    for (int k = 0; k < 3; ++k) {
        const auto [es, ek] = body_errors(axes, 48, k).all;
        const std::string name = std::string("ellipsoid 3 : 2 : 1, 48 × 48 panels, stream along ") + along[k];
        const hv::Reference ref = hv::ref(0.0, "closed form 1 − (2/(2 − α_k))²(1 − (ê·n)²), α_k = (2/3)abc R_D, Lamb §114");
        // Both methods miss along z, as measured (0.068 at 48 stations).
        const std::string miss = k == 2 ? RIM_MISS + "; here " + format_g(es, 3) : "";
        VALIDATE_ABSOLUTE((hv::Case{"wing", SUSCAP, name}), "max |Cp − exact|", es, ref, 0.05, miss);
        VALIDATE_ABSOLUTE((hv::Case{"wing", KATZ, name}), "max |Cp − exact|", ek, ref, 0.05, miss);
    }
}

// A sphere with the stream across its apexes, 24 and 48 stations: the
// surface speed converges at second order, away from the apexes and on the
// fans of triangles there alike.
TEST(WingPanelBodies, SphereInCrossFlowUnderRefinement) {
    const Vector3d axes(1.0, 1.0, 1.0);
    const std::array<BodyErrors, 2> level{body_errors(axes, 24, 2), body_errors(axes, 48, 2)};
    const hv::Reference exact = hv::ref(0.0, "closed form 1 − 9/4 sin²θ");
    const hv::Reference second = hv::ref(3.0, "convergence under refinement, second order: (48/24)² = 4, less 1");
    for (int m = 0; m < 2; ++m) {
        const std::string& method = m ? KATZ : SUSCAP;
        VALIDATE_ABSOLUTE((hv::Case{"wing", method, "sphere in cross flow, 48 × 48 panels"}), "max |Cp − exact|",
                          level[1].all[m], exact, 0.05);
        const hv::Case c{"wing", method, "sphere in cross flow, 24 → 48 stations"};
        VALIDATE_AT_LEAST(c, "max |Cp − exact| off the apex triangles, at 24 over that at 48", level[0].off_apex[m] / level[1].off_apex[m], second);
        VALIDATE_AT_LEAST(c, "max |Cp − exact| at 24 over that at 48", level[0].all[m] / level[1].all[m], second);
    }
}

// The flow on the axis of a prolate spheroid 4 : 1 in a stream U along it is
// that of sources of linearly varying strength between its foci ±c (Lamb
// §105), of dipole moment M = (1 + k₁)·V·U/(4π), k₁ = α₀/(2 − α₀) its added
// mass along the axis: u − U = −(3M/(2c³))·(2c|x|/(x² − c²) − ln((|x| + c)/(|x| − c))),
// −2M/|x|³ far away and −U at the nose. SUSCAP's field velocity, 48 stations.
TEST(WingPanelBodies, ProlateSpheroidAxisVelocityFromTheAddedMass) {
    constexpr double a = 2.0, b = 0.5;
    const double e = std::sqrt(1.0 - b * b / (a * a)), c = a * e;
    const double a0 = 2.0 * (1.0 - e * e) / (e * e * e) * (0.5 * std::log((1.0 + e) / (1.0 - e)) - e);
    const double M = (1.0 + a0 / (2.0 - a0)) * a * b * b / 3.0;  // (1 + k₁)·(4/3)πab²/(4π), U = 1
    const auto exact = [&](double x) {
        const double s = std::abs(x);
        return -1.5 * M / (c * c * c) * (2.0 * c * s / (s * s - c * c) - std::log((s + c) / (s - c)));
    };
    ASSERT_NEAR(exact(a), -1.0, 1e-12);  // the nose is a stagnation point
    suscap::Model model(ellipsoid(Vector3d(a, b, b), 48));
    suscap::Suscap s(model, suscap::Freestream{0.0, 0.0, 0.0, 1.0}, "gradient", false);
    s.run();
    const std::array<double, 4> at{-1.25, -3.0, -10.0, 1.5};
    suscap::Points p = suscap::Points::Zero(static_cast<Eigen::Index>(at.size()), 3);
    for (size_t i = 0; i < at.size(); ++i) p(static_cast<Eigen::Index>(i), 0) = at[i] * a;
    const suscap::Points v = s.velocity_at(p);
    for (size_t i = 0; i < at.size(); ++i) {
        const Eigen::Index row = static_cast<Eigen::Index>(i);
        const hv::Case cs{"wing", SUSCAP, "prolate spheroid 4:1, axial flow, 48 × 48 panels, on the axis at x/a " +
                                              format_g(at[i])};
        VALIDATE_RELATIVE(cs, "u − U", v(row, 0) - 1.0,
                          hv::ref(exact(at[i] * a), "Lamb: linear sources between the foci, moment (1 + k₁)VU/4π"),
                          0.01);
        VALIDATE_ABSOLUTE(cs, "|v, w| / U", std::hypot(v(row, 1), v(row, 2)), hv::ref(0.0, "axial symmetry"), 1e-9);
    }
}

// A Rankine ovoid: a source and a sink of flux Q at x = ∓d in a unit stream
// along x, Q/(4π) = 0.1 d. Its surface is the dividing stream surface
// ½r² = (Q/4π)((x + d)/ρ₁ − (x − d)/ρ₂), ρ₁, ρ₂ the distances to the source
// and the sink, and the velocity on it is the stream's plus the source's
// and the sink's (half length 1.3133 d, radius 0.5873 d). Unlike an
// ellipsoid's, its interior flow is not uniform.
namespace {

constexpr double RANKINE_M = 0.1;  // Q/(4πU), d = 1

Vector3d rankine_velocity(const Vector3d& p) {
    const Vector3d s1 = p + Vector3d::UnitX(), s2 = p - Vector3d::UnitX();
    return Vector3d::UnitX() + RANKINE_M * (s1 / std::pow(s1.norm(), 3) - s2 / std::pow(s2.norm(), 3));
}

// The ovoid's radius at x, |x| below its half length, by bisection.
double rankine_radius(double x) {
    double lo = 0.0, hi = 2.0;
    for (int i = 0; i < 100; ++i) {
        const double r = 0.5 * (lo + hi);
        const double stream = 0.5 * r * r - RANKINE_M * ((x + 1.0) / std::hypot(x + 1.0, r) - (x - 1.0) / std::hypot(x - 1.0, r));
        (stream < 0.0 ? lo : hi) = r;
    }
    return 0.5 * (lo + hi);
}

// The half length: the stagnation point on the axis beyond the sink.
double rankine_length() {
    double lo = 1.0 + 1e-12, hi = 4.0;
    for (int i = 0; i < 100; ++i) {
        const double L = 0.5 * (lo + hi);
        (rankine_velocity(Vector3d(L, 0.0, 0.0)).x() < 0.0 ? lo : hi) = L;
    }
    return 0.5 * (lo + hi);
}

// The exact Cp at the surface point of the panel centre's station and azimuth.
double rankine_cp(const Vector3d& c, double length) {
    const double r = std::hypot(c.y(), c.z());
    const double R = std::abs(c.x()) < length ? rankine_radius(c.x()) : 0.0;
    const Vector3d p(c.x(), r > 0.0 ? c.y() * R / r : R, r > 0.0 ? c.z() * R / r : 0.0);
    return 1.0 - rankine_velocity(p).squaredNorm();
}

}  // namespace

TEST(WingPanelBodies, RankineOvoid) {
    const double length = rankine_length();
    std::array<std::array<double, 2>, 2> error{};
    for (int level = 0; level < 2; ++level) {
        const int stations = level ? 48 : 24;
        const suscap::VectorXd x = suscap::cosine_spacing(stations + 1, -length, length);
        suscap::VectorXd r(stations + 1);
        for (int i = 0; i <= stations; ++i) r[i] = i == 0 || i == stations ? 0.0 : rankine_radius(x[i]);
        suscap::Model model(suscap::body_of_revolution(x, r, stations));
        suscap::Suscap s(model, suscap::Freestream{0.0, 0.0, 0.0, 1.0}, "gradient", false);
        const suscap::Result res = *s.run();
        const katz::KatzModel km = katz::model_from_suscap(model);
        const katz::KatzPanelResult kr = katz::solve(km, 1.0, 0.0, 0.0, 1.0);
        for (Eigen::Index i = 0; i < model.n_panels(); ++i)
            error[level][0] = std::max(error[level][0], std::abs(res.cp[i] - rankine_cp(suscap::row3(model.surface.centroid(), i), length)));
        for (Eigen::Index i = 0; i < km.surface.size(); ++i)
            error[level][1] = std::max(error[level][1], std::abs(kr.cp[i] - rankine_cp(km.surface.collocation.row(i).transpose(), length)));
    }
    for (int m = 0; m < 2; ++m) {
        const std::string& method = m ? KATZ : SUSCAP;
        VALIDATE_ABSOLUTE((hv::Case{"wing", method, "Rankine ovoid, Q/(4πU) = 0.1 d, 48 × 48 panels"}), "max |Cp − exact|",
                          error[1][m], hv::ref(0.0, "closed form: source and sink in a uniform stream"), 0.05);
        VALIDATE_AT_LEAST((hv::Case{"wing", method, "Rankine ovoid, Q/(4πU) = 0.1 d, 24 → 48 stations"}),
                          "max |Cp − exact| at 24 over that at 48", error[0][m] / error[1][m],
                          hv::ref(3.0, "convergence under refinement, second order: (48/24)² = 4, less 1"));
    }
}

// The middle of a rectangular wing of aspect ratio 40 at no incidence is the
// section in two-dimensional flow: its upper surface Cp against XFOIL 6.99's
// inviscid solution of the same section, typed by hand: the closed four-digit
// section of 9 % (last coefficient 0.1036) written at 121 cosine-spaced
// points a side, "LOAD", "PPAR", "N 280", "OPER", "ALFA 0", "CPWR", Cp read
// off linearly between its nodes. Aspect ratio 20 moves the panel methods
// Cp at these stations by 1e-4 from 40: the wing's ends are far enough.
TEST(WingPanelBodies, SectionAtTheMiddleOfALongWing) {
    const std::array<std::pair<double, double>, 5> xfoil{
        {{0.05, -0.29016}, {0.1, -0.31069}, {0.3, -0.24955}, {0.5, -0.16626}, {0.9, 0.02800}}};
    suscap::Model model = suscap::rectangular_wing(40.0, 1.0, 0.09, 120, 20);
    suscap::Suscap s(model, suscap::Freestream{0.0, 0.0, 0.0, 1.0}, "gradient", false);
    const suscap::Result sr = *s.run();
    const katz::KatzModel km = katz::model_from_suscap(model);
    const katz::KatzPanelResult kr = katz::solve(km, 1.0, 0.0, 0.0, 1.0);
    // The upper panels of the strip nearest the middle on the right, by x.
    const auto strip = [](const suscap::Points& centres, const suscap::VectorXd& cp) {
        double nearest = 1e300;
        for (Eigen::Index i = 0; i < centres.rows(); ++i)
            if (centres(i, 1) > 0.0) nearest = std::min(nearest, centres(i, 1));
        std::vector<std::pair<double, double>> upper;
        for (Eigen::Index i = 0; i < centres.rows(); ++i)
            if (std::abs(centres(i, 1) - nearest) < 1e-9 && centres(i, 2) > 0.0) upper.emplace_back(centres(i, 0), cp[i]);
        std::sort(upper.begin(), upper.end());
        return upper;
    };
    const auto at = [](const std::vector<std::pair<double, double>>& upper, double x) {
        for (size_t k = 0; k + 1 < upper.size(); ++k) {
            const auto [x0, c0] = upper[k];
            const auto [x1, c1] = upper[k + 1];
            if (x0 <= x && x <= x1) return c0 + (c1 - c0) * (x - x0) / (x1 - x0);
        }
        return std::numeric_limits<double>::quiet_NaN();
    };
    const auto su = strip(model.surface.centroid(), sr.cp), ku = strip(km.surface.collocation, kr.cp);
    for (const auto& [x, cp] : xfoil) {
        const hv::Reference ref = hv::ref(cp, "XFOIL 6.99 by hand, inviscid, the same section, 280 panels");
        const std::string name = "rectangular, aspect ratio 40, 9 % thick, 120 × 20, α 0°, the middle strip";
        const std::string quantity = "upper Cp at x/c " + format_g(x);
        VALIDATE_ABSOLUTE((hv::Case{"wing", SUSCAP, name}), quantity, at(su, x), ref, 0.005);
        VALIDATE_ABSOLUTE((hv::Case{"wing", KATZ, name}), quantity, at(ku, x), ref, 0.005);
    }
}
