// Known answers for the three-dimensional panel methods, SUSCAP and the
// source–doublet method: closed bodies against the potential-flow closed
// forms, wings against a converged vortex-ring lattice written here, the
// induced drag of planar wings (with a relaxed wake as well), the thickness
// effect on the default glider's wing, and the default glider, its wing and
// tail alone and with every part, against a converged lattice on its lofted
// wing and tail; its wing and tail's induced drag as M → 0, and the pitching
// moment of a swept wing at full and model size; the default glider with
// every part at 1:10 and 10:1, and in sideslip with its fin, whose side
// force is held to a lattice of the lofted wing, tail and fin.
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/number_text.h"
#include "panel/katz_panel.h"
#include "panel/panel_method.h"
#include "panel/suscap_shapes.h"
#include "panel/suscap_solver.h"
#include "validation/fin_lattice.h"
#include "validation/lofted_surface_lattice.h"
#include "validation/ring_lattice_reference.h"
#include "validation/vortex_ring_lattice.h"
#include "validation/validation.h"

namespace hv = halvane::validation;
namespace suscap = halvane::suscap;
namespace katz = halvane::katz;
namespace pm = halvane::panel_method;
using halvane::format_g;
using Eigen::Vector3d;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;
const std::string SUSCAP = "SUSCAP panel method";
const std::string KATZ = "Katz source–doublet panel method";
const std::string SUSCAP_INFLUENCE = "SUSCAP panel method, velocities from influence coefficients";

// ---------------------------------------------------------------- the lattice

// Velocity at p of a straight vortex segment a → b of unit strength.
Vector3d segment_velocity(const Vector3d& p, const Vector3d& a, const Vector3d& b) {
    const Vector3d r1 = p - a, r2 = p - b, r0 = b - a;
    const Vector3d c = r1.cross(r2);
    const double c2 = c.squaredNorm(), n1 = r1.norm(), n2 = r2.norm();
    if (c2 < 1e-20 * r0.squaredNorm() || n1 < 1e-12 || n2 < 1e-12) return Vector3d::Zero();
    return c / (4.0 * PI * c2) * r0.dot(r1 / n1 - r2 / n2);
}

// Lift slope per radian of a flat planform (leading edge x_le(y), chord c(y),
// span b) by a vortex-ring lattice of n even chordwise and m cosine-spaced
// spanwise rings, each strip with the chord of its middle: the ring's front
// segment on the panel's quarter chord, the collocation point at three
// quarters, the last ring's trailing segment far downstream.
double lattice_slope(double b, const std::function<double(double)>& chord, const std::function<double(double)>& x_le,
                     int n, int m) {
    std::vector<double> y(static_cast<size_t>(m + 1));
    for (int j = 0; j <= m; ++j) y[static_cast<size_t>(j)] = -0.5 * b * std::cos(PI * j / m);
    const int N = n * m;
    const double far = 1000.0 * b;
    std::vector<std::array<Vector3d, 4>> rings(static_cast<size_t>(N));
    std::vector<Vector3d> points(static_cast<size_t>(N));
    double area = 0.0;
    for (int j = 0; j < m; ++j) {
        const double ya = y[static_cast<size_t>(j)], yb = y[static_cast<size_t>(j + 1)], ym = 0.5 * (ya + yb);
        const double c = chord(ym), x0 = x_le(ym);
        area += c * (yb - ya);
        auto x = [&](double f) { return x0 + f * c; };
        for (int i = 0; i < n; ++i) {
            const double f0 = (i + 0.25) / n, f1 = i + 1 < n ? (i + 1.25) / n : 0.0;
            const double xb = i + 1 < n ? x(f1) : far;
            rings[static_cast<size_t>(j * n + i)] = {Vector3d(x(f0), ya, 0), Vector3d(x(f0), yb, 0),
                                                     Vector3d(xb, yb, 0), Vector3d(xb, ya, 0)};
            points[static_cast<size_t>(j * n + i)] = Vector3d(x((i + 0.75) / n), ym, 0);
        }
    }
    Eigen::MatrixXd A(N, N);
    for (int q = 0; q < N; ++q) {
        const auto& r = rings[static_cast<size_t>(q)];
        for (int p = 0; p < N; ++p) {
            const Vector3d& at = points[static_cast<size_t>(p)];
            A(p, q) = (segment_velocity(at, r[0], r[1]) + segment_velocity(at, r[1], r[2]) +
                       segment_velocity(at, r[2], r[3]) + segment_velocity(at, r[3], r[0]))
                          .z();
        }
    }
    // Unit free stream at a small angle α: the normal wash is −α; the lift
    // per α is 2ΣΓ_te·Δy / S (the trailing rings carry each strip's total).
    const Eigen::VectorXd gamma = halvane::solve_copy(A, Eigen::VectorXd::Constant(N, -1.0));
    double lift = 0.0;
    for (int j = 0; j < m; ++j) lift += gamma[j * n + n - 1] * (y[static_cast<size_t>(j + 1)] - y[static_cast<size_t>(j)]);
    return 2.0 * lift / area;
}

// The lattice converged: its error falls as 1/m on cosine strips (checked
// here by a third lattice), so two lattices extrapolate to m → ∞.
double converged_slope(double b, const std::function<double(double)>& chord, const std::function<double(double)>& x_le) {
    const double coarse = lattice_slope(b, chord, x_le, 6, 40);
    const double fine = lattice_slope(b, chord, x_le, 6, 80);
    const double limit = 2.0 * fine - coarse;
    const double finer = lattice_slope(b, chord, x_le, 6, 120);
    EXPECT_NEAR(finer, limit + (fine - limit) * 80.0 / 120.0, 1e-3 * limit) << "the lattice does not converge as 1/m";
    return limit;
}

// The lift slope of an elliptic lifting line whose sections have the 2-D
// slope of potential flow about a section of thickness t, 2π(1 + 0.77 t)
// (Joukowski sections): the thickness effect on a wing of aspect ratio A.
double thick_slope(double t, double A) {
    const double a0 = 2.0 * PI * (1.0 + 0.77 * t);
    return a0 / (1.0 + a0 / (PI * A));
}

// ---------------------------------------------------------------- the methods

struct WingRun {
    double pressure_slope = 0.0;  // per radian
    double circulation_slope = 0.0;
    double e = 0.0;               // CL²/(πA·CDi), circulation lift, Trefftz drag
};

// Both methods on one SUSCAP model at 4°, in a unit stream.
std::array<WingRun, 2> run_wing(suscap::Model model, double A) {
    constexpr double alpha = 4.0;
    const katz::KatzModel km = katz::model_from_suscap(model);
    suscap::Suscap s(model, suscap::Freestream{alpha, 0.0, 0.0, 1.0}, "gradient", false);
    const suscap::Result r = *s.run();
    const double cl = s.lift_from_circulation();
    const WingRun sus{r.CL / (alpha * DEG), cl / (alpha * DEG), cl * cl / (PI * A * s.induced_drag_trefftz())};
    const katz::KatzPanelResult k = katz::solve(km, 1.0, alpha, 0.0, 1.0);
    const WingRun kat{k.CL / (alpha * DEG), k.CL_circulation / (alpha * DEG),
                      k.CL_circulation * k.CL_circulation / (PI * A * k.CDi)};
    return {sus, kat};
}

// An elliptic wing of span b and aspect ratio A with a straight quarter-chord
// line, through `sections` cosine-spaced sections of thickness t, chord 0
// at the tips; one wake of the wing.
suscap::Model elliptic_wing(double b, double A, double t, int chord_points, int sections) {
    const double c0 = 4.0 * b / (PI * A);
    std::vector<suscap::Section> list;
    for (int k = 0; k <= sections; ++k) {
        const double y = -0.5 * b * std::cos(PI * k / sections);
        const double c = c0 * std::sqrt(std::max(1.0 - 4.0 * y * y / (b * b), 0.0));
        list.push_back({suscap::Vec3(-0.25 * c, y, 0.0), c, t, 0.0});
    }
    const std::vector<suscap::Component> wing{
        suscap::lifting_surface(list, chord_points, 1, "wing", false, false, std::nullopt, "even")};
    const suscap::WakeSpec wake{"wing", suscap::Vec3::UnitX(), suscap::wake_stations(40.0 * b, 12),
                                suscap::Vec3::Zero(), std::nullopt};
    return suscap::assemble(wing, {wake}, PI * b * c0 / 4.0, c0, b);
}

using ExactCp = std::function<double(const Vector3d&)>;

// Largest |Cp − Cp_exact| over the panels of a closed body in a stream along
// `flow` by SUSCAP, its surface velocities by `velocity_method`.
double suscap_body_error(const suscap::PanelSet& body, const Vector3d& flow, const ExactCp& exact,
                         suscap::InfluenceStorage storage, const std::string& velocity_method) {
    suscap::Model model(body);
    const double alpha = std::atan2(flow.z(), flow.x()) / DEG;
    suscap::SuscapOptions so;
    so.storage = storage;
    suscap::Suscap s(model, suscap::Freestream{alpha, 0.0, 0.0, 1.0}, velocity_method, false, so);
    const suscap::Result r = *s.run();
    double es = 0.0;
    for (Eigen::Index i = 0; i < model.n_panels(); ++i) {
        es = std::max(es, std::abs(r.cp[i] - exact(suscap::row3(model.surface.centroid(), i))));
    }
    return es;
}

// The same for both methods, SUSCAP by the surface gradient of the potential.
// `storage` as both solvers' option (on the fly: no influence matrix stored).
std::array<double, 2> body_errors(const suscap::PanelSet& body, const Vector3d& flow, const ExactCp& exact,
                                  suscap::InfluenceStorage storage = suscap::InfluenceStorage::automatic) {
    const double es = suscap_body_error(body, flow, exact, storage, "gradient");
    const suscap::Model model(body);
    const double alpha = std::atan2(flow.z(), flow.x()) / DEG;
    const katz::KatzModel km = katz::model_from_suscap(model);
    katz::KatzSolveOptions ko;
    ko.storage = storage;
    const katz::KatzPanelResult k = katz::solve(km, 1.0, alpha, 0.0, 1.0, {}, {}, ko);
    double ek = 0.0;
    for (Eigen::Index i = 0; i < km.surface.size(); ++i) {
        const Vector3d c(km.surface.collocation(i, 0), km.surface.collocation(i, 1), km.surface.collocation(i, 2));
        ek = std::max(ek, std::abs(k.cp[i] - exact(c)));
    }
    return {es, ek};
}

}  // namespace

// ---------------------------------------------------------------- closed bodies

// Any ellipsoid in a uniform stream U along a principal axis ê moves its
// surface at U·2/(2 − α₀)·|ê − (ê·n)n| (Lamb, Hydrodynamics §114), α₀ the
// ellipsoid's constant for that axis; a sphere has α₀ = 2/3, so
// Cp = 1 − 9/4 sin²θ. The largest error sits on the triangles at the poles.
namespace {

struct Body {
    std::string name;
    double a, b;  // semi-axes along x and across
    Vector3d flow;
    Vector3d centre = Vector3d::Zero();
    // Why SUSCAP's velocities from influence coefficients miss the bound here.
    std::string influence_miss = "";
};

// The spheroid of semi-axes a along x and b across, centred at the origin:
// `stations` cosine-spaced stations along x, as many panels round.
suscap::PanelSet spheroid(double a, double b, int stations) {
    const suscap::VectorXd x = suscap::cosine_spacing(stations + 1, -a, a);
    suscap::VectorXd r(stations + 1);
    for (int i = 0; i <= stations; ++i) r[i] = b * std::sqrt(std::max(0.0, 1.0 - x[i] * x[i] / (a * a)));
    return suscap::body_of_revolution(x, r, stations);
}

// The body's exact Cp at a point of its surface.
ExactCp exact_cp(const Body& body) {
    const bool axial = body.flow.x() > 0.5;
    double a0 = 2.0 / 3.0;
    if (body.a > body.b) {
        const double e = std::sqrt(1.0 - body.b * body.b / (body.a * body.a));
        const double l = std::log((1.0 + e) / (1.0 - e));
        a0 = axial ? 2.0 * (1.0 - e * e) / (e * e * e) * (0.5 * l - e)
                   : 1.0 / (e * e) - (1.0 - e * e) / (2.0 * e * e * e) * l;
    }
    const double gain = 2.0 / (2.0 - a0);
    return [body, gain](const Vector3d& p) {
        const Vector3d q = p - body.centre;
        const Vector3d n =
            Vector3d(q.x() / (body.a * body.a), q.y() / (body.b * body.b), q.z() / (body.b * body.b)).normalized();
        const double along = body.flow.dot(n);
        return 1.0 - gain * gain * (1.0 - along * along);
    };
}

void closed_body(const Body& body) {
    const ExactCp exact = exact_cp(body);
    const suscap::PanelSet at_origin = spheroid(body.a, body.b, 48);
    suscap::Points nodes = at_origin.nodes();
    nodes.rowwise() += body.centre.transpose();
    const suscap::PanelSet placed(nodes, at_origin.quads(), at_origin.patch(), at_origin.patch_names());
    const bool sphere = body.a == body.b;
    const std::string source = sphere ? "closed form 1 − 9/4 sin²θ"
                                      : "closed form 1 − (2/(2 − α₀))²(1 − (ê·n)²), Lamb §114";
    // Spheres also by the path past the dense limit: products evaluated on
    // the fly, no matrix stored.
    for (const auto storage : {suscap::InfluenceStorage::automatic, suscap::InfluenceStorage::on_the_fly}) {
        if (storage == suscap::InfluenceStorage::on_the_fly && !sphere) continue;
        const auto [es, ek] = body_errors(placed, body.flow, exact, storage);
        const std::string name = body.name + ", 48 × 48 panels" +
                                 (storage == suscap::InfluenceStorage::on_the_fly ? ", products on the fly" : "");
        VALIDATE_ABSOLUTE((hv::Case{"wing", SUSCAP, name}), "max |Cp − exact|", es, hv::ref(0.0, source), 0.05);
        VALIDATE_ABSOLUTE((hv::Case{"wing", KATZ, name}), "max |Cp − exact|", ek, hv::ref(0.0, source), 0.05);
    }
    // SUSCAP's other choice of surface velocity: the velocity influence
    // coefficients of every panel and wake.
    const double ei = suscap_body_error(placed, body.flow, exact, suscap::InfluenceStorage::automatic, "influence");
    VALIDATE_ABSOLUTE((hv::Case{"wing", SUSCAP_INFLUENCE, body.name + ", 48 × 48 panels"}), "max |Cp − exact|", ei,
                      hv::ref(0.0, source), 0.05, body.influence_miss);
}

// How the velocities from influence coefficients converge, where the
// surface gradient of the potential converges at second order (0.019 to
// 0.002 on the same spheres).
const std::string INFLUENCE_ORDER =
    "velocities from influence coefficients converge at first order in the panel size (max |Cp − exact| on the "
    "sphere 0.11, 0.077, 0.058, 0.039 at 16, 24, 32, 48 stations, largest at the equator)";

}  // namespace

TEST(WingPanels, Sphere) { closed_body(Body{"sphere", 1.0, 1.0, Vector3d::UnitX()}); }
// Panels the size of the default glider's wing-tip panels at the finest
// loft, metres from the origin where its tips are: each centre lies in its
// own panel's plane only to the rounding of its coordinates, and must still
// take the principal value on itself.
TEST(WingPanels, SmallSphereFarFromTheOrigin) {
    closed_body(Body{"sphere of 2 cm at (0.3, 6.7, 1.0) m", 0.02, 0.02, Vector3d::UnitX(), Vector3d(0.3, 6.7, 1.0)});
}
TEST(WingPanels, ProlateSpheroidInAxialFlow) {
    closed_body(Body{"prolate spheroid 4:1, axial flow", 2.0, 0.5, Vector3d::UnitX()});
}
TEST(WingPanels, ProlateSpheroidInCrossFlow) {
    closed_body(Body{"prolate spheroid 2:1, cross flow", 1.0, 0.5, Vector3d::UnitZ(), Vector3d::Zero(),
                     INFLUENCE_ORDER + "; across this spheroid 0.10"});
}

TEST(WingPanels, SphereVelocitiesFromInfluenceCoefficientsUnderRefinement) {
    double error[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k)
        error[k] = suscap_body_error(spheroid(1.0, 1.0, k ? 48 : 32), Vector3d::UnitX(),
                                     exact_cp(Body{"sphere", 1.0, 1.0, Vector3d::UnitX()}),
                                     suscap::InfluenceStorage::automatic, "influence");
    VALIDATE_AT_LEAST((hv::Case{"wing", SUSCAP_INFLUENCE, "sphere, 32 → 48 stations"}),
                      "max |Cp − exact| at 32 over that at 48", error[0] / error[1],
                      hv::ref(1.4, "convergence under refinement, first order: (48/32)¹ = 1.5, less 0.1"));
}

// SUSCAP in a compressible stream: wherever the flow comes to rest on a body
// the pressure is the isentropic stagnation pressure,
// Cp = 2/(γM²)·((1 + (γ − 1)M²/2)^(γ/(γ−1)) − 1); the largest Cp over the
// sphere's panels (at M 0, 0.996: the centroid nearest the pole sits 2.5°
// off it).
TEST(WingPanels, SphereStagnationPressureInACompressibleStream) {
    const suscap::PanelSet body = spheroid(1.0, 1.0, 48);
    for (const double mach : {0.3, 0.5}) {
        constexpr double gamma = 1.4;
        const double stagnation =
            2.0 / (gamma * mach * mach) *
            (std::pow(1.0 + 0.5 * (gamma - 1.0) * mach * mach, gamma / (gamma - 1.0)) - 1.0);
        suscap::Model model(body);
        suscap::Suscap s(model, suscap::Freestream{0.0, 0.0, mach, 1.0, gamma}, "gradient", false);
        const suscap::Result res = *s.run();
        const hv::Case c{"wing", SUSCAP, "sphere, 48 × 48 panels, Mach " + format_g(mach)};
        VALIDATE_ABSOLUTE(c, "largest Cp", res.cp.maxCoeff(),
                          hv::ref(stagnation, "isentropic stagnation pressure 2/(γM²)((1 + (γ−1)M²/2)^(γ/(γ−1)) − 1)"),
                          0.01);
    }
}

// A body in potential flow feels no force but a couple (Munk): a prolate
// spheroid at incidence ε to its axis is turned broadside by
// M = ½ρU²·V·(k₂ − k₁)·sin 2ε, k₁ and k₂ its added-mass coefficients along
// and across the axis, α₀/(2 − α₀) and β₀/(2 − β₀) (Lamb §114, §373). In the
// solver axes (x aft, y right, z up, moments by the right-hand rule) the
// couple is +My at an angle of attack and −Mz in sideslip. Both methods'
// moments about the centre, in a unit stream with q∞ = 1 and unit references.
TEST(WingPanels, ProlateSpheroidMunkMoment) {
    constexpr double a = 2.0, b = 0.5, angle = 10.0;
    const double e = std::sqrt(1.0 - b * b / (a * a));
    const double l = std::log((1.0 + e) / (1.0 - e));
    const double a0 = 2.0 * (1.0 - e * e) / (e * e * e) * (0.5 * l - e);
    const double b0 = 1.0 / (e * e) - (1.0 - e * e) / (2.0 * e * e * e) * l;
    const double k1 = a0 / (2.0 - a0), k2 = b0 / (2.0 - b0);
    const double munk = 4.0 / 3.0 * PI * a * b * b * (k2 - k1) * std::sin(2.0 * angle * DEG);
    const std::string source = "Munk: V(k₂ − k₁) sin 2ε, Lamb §114";
    suscap::Model model(spheroid(a, b, 48));
    const katz::KatzModel km = katz::model_from_suscap(model);
    for (const bool sideslip : {false, true}) {
        const double alpha = sideslip ? 0.0 : angle, beta = sideslip ? angle : 0.0;
        suscap::Suscap s(model, suscap::Freestream{alpha, beta, 0.0, 1.0}, "gradient", false);
        const suscap::Result sr = *s.run();
        const katz::KatzPanelResult kr = katz::solve(km, 1.0, alpha, beta, 2.0);
        const std::string name = "prolate spheroid 4:1, 48 × 48 panels, " +
                                 std::string(sideslip ? "sideslip" : "angle of attack") + " 10°";
        const std::string quantity = sideslip ? "Cn about the centre" : "Cm about the centre";
        const double expected = sideslip ? -munk : munk;
        VALIDATE_RELATIVE((hv::Case{"wing", SUSCAP, name}), quantity, sideslip ? sr.cm[2] : sr.cm[1],
                          hv::ref(expected, source), 0.02);
        VALIDATE_RELATIVE((hv::Case{"wing", KATZ, name}), quantity, sideslip ? kr.Cn : kr.Cm,
                          hv::ref(expected, source), 0.02);
    }
}

// ---------------------------------------------------------------- wings

TEST(WingPanels, RectangularWingUnderRefinement) {
    // Aspect ratio 6, 9 % thick, both tips closed: the pressure lift slope at
    // four panellings against the converged lattice's flat-plate slope with
    // the thickness effect of an elliptic lifting line (+5.1 %), and the span
    // efficiency below the planar optimum. The coarsest, 8 points along the
    // chord, turns the surface by some 40° to 90° from one panel to the next
    // at the leading and trailing edges: the surface velocity must follow the
    // surface there. Its potential is still nearly as good as the finer
    // ones' (its circulation lift, which no surface velocity enters, 2.2 %
    // below the reference; 0.7 % above at 20 points), so its pressure lift
    // is held to the same bound.
    constexpr double A = 6.0, t = 0.09;
    const double flat = converged_slope(6.0, [](double) { return 1.0; }, [](double) { return 0.0; });
    const double reference = flat * thick_slope(t, A) / thick_slope(0.0, A);
    const std::string source = "vortex-ring lattice extrapolated to m → ∞ (" + format_g(flat, 4) +
                               ") × thickness effect 2π(1 + 0.77t) in a lifting line";
    struct Level {
        int chord_points, span_panels;
    };
    for (const Level level : {Level{8, 10}, Level{20, 10}, Level{40, 20}, Level{60, 40}}) {
        const suscap::Model model = suscap::rectangular_wing(6.0, 1.0, t, level.chord_points, level.span_panels);
        const std::string name = "rectangular, aspect ratio 6, 9 % thick, " + std::to_string(model.n_panels()) + " panels";
        const auto [s, k] = run_wing(model, A);
        const bool coarse = level.chord_points == 20;
        VALIDATE_RELATIVE((hv::Case{"wing", SUSCAP, name}), "pressure CLα [1/rad]", s.pressure_slope,
                          hv::ref(reference, source), 0.05);
        VALIDATE_RELATIVE((hv::Case{"wing", KATZ, name}), "pressure CLα [1/rad]", k.pressure_slope,
                          hv::ref(reference, source), 0.05);
        if (!coarse) continue;
        for (const auto& [method, run] : {std::pair{SUSCAP, s}, std::pair{KATZ, k}}) {
            VALIDATE_AT_MOST((hv::Case{"wing", method, name}), "e (Trefftz)", run.e,
                             hv::ref(1.005, "planar wing: e ≤ 1 (Munk)"));
        }
    }
}

TEST(WingPanels, EllipticWing) {
    // Aspect ratio 6, 6 % thick: the pressure lift slope against the
    // converged lattice with the thickness effect (+3.5 %), and e ≤ 1.
    constexpr double A = 6.0, b = 6.0, t = 0.06;
    const double c0 = 4.0 * b / (PI * A);
    auto chord = [&](double y) { return c0 * std::sqrt(std::max(1.0 - 4.0 * y * y / (b * b), 0.0)); };
    const double flat = converged_slope(b, chord, [&](double y) { return -0.25 * chord(y); });
    const double reference = flat * thick_slope(t, A) / thick_slope(0.0, A);
    const std::string source = "vortex-ring lattice extrapolated to m → ∞ (" + format_g(flat, 4) +
                               ") × thickness effect 2π(1 + 0.77t) in a lifting line";
    const suscap::Model model = elliptic_wing(b, A, t, 40, 40);
    const std::string name = "elliptic, aspect ratio 6, 6 % thick, " + std::to_string(model.n_panels()) + " panels";
    const auto [s, k] = run_wing(model, A);
    for (const auto& [method, run] : {std::pair{SUSCAP, s}, std::pair{KATZ, k}}) {
        const hv::Case c{"wing", method, name};
        VALIDATE_RELATIVE(c, "pressure CLα [1/rad]", run.pressure_slope, hv::ref(reference, source), 0.03);
        VALIDATE_AT_MOST(c, "e (Trefftz)", run.e, hv::ref(1.005, "planar wing: e ≤ 1 (Munk)"));
        VALIDATE_AT_LEAST(c, "e (Trefftz), lower bound", run.e, hv::ref(0.97, "elliptic loading: e = 1, less 3 %"));
    }
}

// The same elliptic wing in a stream at Mach 0.5 by SUSCAP, at 4° as at
// M 0: by Göthert's rule the linearised compressible flow is the
// incompressible flow about the wing stretched across by β = √(1 − M²), so a
// thin wing's lift slope is that of aspect ratio βA over β. Its lift slope
// at M 0.5 over that at M 0, from the wake's circulation and from the surface
// pressure, against the lattice's slopes at βA and A; the rule leaves out
// the 6 % thickness's share of the lift (3.4 % at M 0), which compressibility
// changes only at second order.
TEST(WingPanels, EllipticWingAtMach05) {
    constexpr double A = 6.0, b = 6.0, t = 0.06, mach = 0.5, alpha = 4.0;
    const double beta = std::sqrt(1.0 - mach * mach);
    const double c0 = 4.0 * b / (PI * A);
    const auto flat = [&](double span) {
        auto chord = [&](double y) { return c0 * std::sqrt(std::max(1.0 - 4.0 * y * y / (span * span), 0.0)); };
        return converged_slope(span, chord, [&](double y) { return -0.25 * chord(y); });
    };
    const double reference = flat(beta * b) / beta / flat(b);
    const std::string source = "Göthert's rule: vortex-ring lattice extrapolated to m → ∞ at aspect ratio βA, over β, "
                               "over the lattice at A";
    suscap::Model model = elliptic_wing(b, A, t, 40, 40);
    double pressure[2] = {0.0, 0.0}, circulation[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        suscap::Suscap s(model, suscap::Freestream{alpha, 0.0, k ? mach : 0.0, 1.0}, "gradient", false);
        pressure[k] = s.run()->CL;
        circulation[k] = s.lift_from_circulation();
    }
    const hv::Case c{"wing", SUSCAP, "elliptic, aspect ratio 6, 6 % thick, " + std::to_string(model.n_panels()) +
                                         " panels, Mach 0.5"};
    VALIDATE_RELATIVE(c, "circulation CLα at M 0.5 / at M 0", circulation[1] / circulation[0],
                      hv::ref(reference, source), 0.01);
    VALIDATE_RELATIVE(c, "pressure CLα at M 0.5 / at M 0", pressure[1] / pressure[0], hv::ref(reference, source), 0.01,
                      "the isentropic pressure of the transformed velocities, which hold to first order in the "
                      "perturbations only: the pressure lift falls below the wake's circulation lift as thickness "
                      "and M² grow (here 2.2 % at 4° and 1.0 % at 1°; at M 0.6 and 1° 1.5 % on this wing and 3.1 % "
                      "on a 12 % one; 0.3 % at M 0.3), while the circulation lift follows the rule");
}

// A planar rectangular wing of aspect ratio 10, 12 % thick, its wake relaxed
// by SUSCAP as the aircraft analysis relaxes it (factor 0.45, slope limit
// 0.5; 8 wake stations over max(3b, 30 m), 15 spans behind a 2 m wing and 3
// behind a 20 m one): the span efficiency of its circulation lift and
// Trefftz-plane drag against Munk's bound for a planar wing and against the
// converged vortex-ring lattice of the flat planform. The coefficients do
// not depend on the size nor, to first order, on the relaxation of a planar
// wake. Read from the relaxed sheets' far ends, which the clipped flow slopes
// carry off at the tips, e came out at 1.17 and 1.23 on the 20 m span and
// 1.48 and 1.63 on the 2 m one after 1 and 3 passes.
//
// The tolerance, 3 %, is what a thin lattice leaves out of a thick wing: the
// sections' lift slope 2π(1 + 0.77t), which in Glauert's series of this wing
// raises e by 0.7 %, and the closed thick tip, which a thin sheet does not
// have. The panel wing's own e rises towards the reference
// with its strip count (0.942, 0.945, 0.949 at 20, 40, 80 strips: the
// strips' constant strengths) and settles 1.1 % below it.
TEST(WingPanels, RectangularWingRelaxedWake) {
    constexpr double A = 10.0, t = 0.12, alpha = 6.0;
    constexpr int chord_points = 16, strips = 40;
    // The lattice in half spans: one reference for both spans.
    halvane::aircraft::AircraftSpec planform;
    planform.span_m = A;
    planform.root_chord_m = planform.tip_chord_m = 1.0;
    planform.sweep_deg = 0.0;
    const double reference = hv::converged_lattice(planform).e;
    const std::string source = "vortex-ring lattice of the flat planform, extrapolated to zero panel size";
    for (const double b : {2.0, 20.0}) {
        for (const long passes : {1L, 3L}) {
            suscap::Model model =
                suscap::rectangular_wing(b, b / A, t, chord_points, strips, std::max(3.0 * b, 30.0), 8);
            suscap::Suscap s(model, suscap::Freestream{alpha, 0.0, 0.0, 1.0}, "gradient", false);
            ASSERT_TRUE(s.run(passes, 0.45, 0.5));
            const double cl = s.lift_from_circulation();
            const double e = cl * cl / (PI * A * s.induced_drag_trefftz());
            const hv::Case c{"wing", SUSCAP,
                             "rectangular, aspect ratio 10, 12 % thick, span " + format_g(b) + " m, " +
                                 std::to_string(model.n_panels()) + " panels, α 6°, wake relaxed " +
                                 std::to_string(passes) + (passes == 1 ? " pass" : " passes")};
            VALIDATE_AT_MOST(c, "e (Trefftz)", e, hv::ref(1.005, "planar wing: e ≤ 1 (Munk)"));
            VALIDATE_RELATIVE(c, "e (Trefftz), against the lattice", e, hv::ref(reference, source), 0.03);
        }
    }
}

// ---------------------------------------------------------------- the default glider

namespace {

struct GliderRun {
    double pressure = 0.0, circulation = 0.0;
    // The largest of |CY|, |Cl| and |Cn| at no sideslip over max(1, |CL|).
    double asymmetry = 0.0;
    double induced_drag = 0.0, cm = 0.0;  // Trefftz-plane CDi, Cm
};

double asymmetry(double cl, std::initializer_list<double> lateral) {
    double worst = 0.0;
    for (const double v : lateral) worst = std::max(worst, std::abs(v));
    return worst / std::max(1.0, std::abs(cl));
}

enum class Parts { wing, wing_and_tail, every };

// An airframe with every length times k.
halvane::aircraft::AircraftSpec scaled(halvane::aircraft::AircraftSpec spec, double k) {
    for (double* v : {&spec.span_m, &spec.root_chord_m, &spec.tip_chord_m, &spec.wing_z_m, &spec.wing_y_offset_m,
                      &spec.fuselage_len_m, &spec.fuselage_radius_m, &spec.tail_span_m, &spec.tail_chord_m,
                      &spec.fin_height_m, &spec.fin_chord_m, &spec.prop_diameter_m, &spec.airfoil_blend_m,
                      &spec.boom_radius_m, &spec.boom_y_offset_m}) {
        *v *= k;
    }
    return spec;
}

// Both methods on the default glider at the tabs' default loft.
std::array<GliderRun, 2> glider(const halvane::aircraft::AircraftSpec& spec, double alpha, Parts which) {
    const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
    const bool every = which == Parts::every, tail = which != Parts::wing;
    pm::PanelAnalysisSettings s;
    s.alpha_deg = alpha;
    s.parts = pm::PartSwitches{every, tail, every, every};
    const pm::PanelAnalysisResult r = pm::analyze(parts, spec, s);
    katz::KatzSettings k;
    k.alpha_deg = alpha;
    k.include_body = k.include_canopy = k.include_fin = every;
    k.include_tail = tail;
    const katz::KatzAnalysis a = katz::analyze(parts, spec, k);
    return {GliderRun{r.pressure_lift, r.circulation_lift,
                      asymmetry(r.pressure_lift, {r.result.CY, r.result.cm[0], r.result.cm[2]}), r.induced_drag,
                      r.result.cm[1]},
            GliderRun{a.result.CL, a.result.CL_circulation,
                      asymmetry(a.result.CL, {a.result.CY, a.result.Cl, a.result.Cn}), a.result.CDi, a.result.Cm}};
}

}  // namespace

TEST(WingPanels, DefaultGliderThickness) {
    // The default glider's wing alone at 5° with 3 % and 6 % thick sections:
    // thickness raises the lift by its 2-D gain 1 + 0.77t taken through a
    // lifting line of the wing's aspect ratio (about 2 %).
    halvane::aircraft::AircraftSpec spec = halvane::aircraft::glider_airframe();
    const double A = spec.aspect_ratio();
    const double expected = thick_slope(0.06, A) / thick_slope(0.03, A);
    spec.thickness = 0.03;
    const auto thin = glider(spec, 5.0, Parts::wing);
    spec.thickness = 0.06;
    const auto thick = glider(spec, 5.0, Parts::wing);
    const std::string source = "2π(1 + 0.77t) in a lifting line of aspect ratio " + format_g(A, 3);
    for (int m = 0; m < 2; ++m) {
        VALIDATE_ABSOLUTE((hv::Case{"wing", m == 0 ? SUSCAP : KATZ, "default glider wing, 3 % and 6 % thick, α 5°"}),
                          "pressure CL(6 %)/CL(3 %)", thick[static_cast<size_t>(m)].pressure /
                                                           thin[static_cast<size_t>(m)].pressure,
                          hv::ref(expected, source), 0.02);
    }
}

// The default glider at the tabs' default loft against a vortex-ring lattice
// on the mean surfaces of its lofted wing and horizontal tail (camber, twist,
// dihedral, sweep, the tail's place and incidence as the airframe builds
// them), extrapolated to zero panel size, each surface's lift raised by its
// thickness effect. The lattice has no body and no fin: the wing and tail
// alone are its like, and every part (fuselage, boom, canopy, fin besides)
// is held to it as well, the parts it leaves out named in the row. In
// potential flow the pressure lift also equals the Kutta–Joukowski lift of
// the same solution's wake: each method's own consistency, asserted here.
namespace {

struct LatticeLift {
    double thin = 0.0;       // the lattice, extrapolated
    double reference = 0.0;  // with each surface's thickness effect
};

// Three lattices doubled in both directions, extrapolated where they
// converge monotonically, else the finest. The wing's lift settles within
// 0.5 % from 6 × 20 panels a half on (the check below); the tail's, a
// twentieth of the whole, wanders by about 0.001 as the wing's trailing legs
// pass its control points.
LatticeLift lattice_lift(double alpha) {
    namespace ll = halvane::validation::lofted_lattice;
    static const std::vector<ll::Lattice> lattices = [] {
        const auto spec = halvane::aircraft::glider_airframe();
        std::vector<ll::Lattice> out;
        for (const int k : {1, 2, 4}) out.emplace_back(spec, 3 * k, 10 * k);
        return out;
    }();
    std::array<ll::Surfaces, 3> at{};
    for (std::size_t k = 0; k < 3; ++k) at[k] = lattices[k].lift(alpha * DEG);
    EXPECT_NEAR(at[2].wing, at[1].wing, 0.01 * std::abs(at[2].wing)) << "the lattice's wing lift has not settled";
    const double wing = halvane::validation::richardson(at[0].wing, at[1].wing, at[2].wing);
    const double tail = halvane::validation::richardson(at[0].tail, at[1].tail, at[2].tail);
    const ll::Lattice& fine = lattices.back();
    auto gain = [&](int surface) {
        const double A = fine.aspect_ratio(surface);
        return thick_slope(fine.thickness(surface), A) / thick_slope(0.0, A);
    };
    return {wing + tail, wing * gain(0) + tail * gain(1)};
}

void default_glider(double alpha) {
    const LatticeLift lattice = lattice_lift(alpha);
    const auto source = [&](const std::string& left_out) {
        return "vortex-ring lattice of the lofted wing and tail" + left_out +
               ", converged in its panel size (" + format_g(lattice.thin, 4) +
               ") × thickness effect 2π(1 + 0.77t) in a lifting line";
    };
    const auto alone = glider(halvane::aircraft::glider_airframe(), alpha, Parts::wing_and_tail);
    const auto every = glider(halvane::aircraft::glider_airframe(), alpha, Parts::every);
    const std::string at = ", α " + format_g(alpha, 2) + "°";
    for (int m = 0; m < 2; ++m) {
        const std::string& method = m == 0 ? SUSCAP : KATZ;
        const GliderRun &a = alone[static_cast<size_t>(m)], &e = every[static_cast<size_t>(m)];
        VALIDATE_RELATIVE((hv::Case{"wing", method, "default glider, wing and tail" + at}), "pressure CL", a.pressure,
                          hv::ref(lattice.reference, source("")), 0.05);
        // At a small lift the body's share is more than the tolerance.
        const std::string miss =
            alpha < 3.0 ? "the lattice has no body: fuselage, boom, canopy and fin change this method's lift by " +
                              format_g(e.pressure - a.pressure, 2) + " (wing and tail alone " +
                              format_g(a.pressure, 4) + ", " +
                              format_g(100.0 * (a.pressure / lattice.reference - 1.0), 2) + " % from the lattice)"
                        : "";
        VALIDATE_RELATIVE((hv::Case{"wing", method, "default glider, every part" + at}), "pressure CL", e.pressure,
                          hv::ref(lattice.reference, source(", fuselage, boom, canopy and fin left out")), 0.05, miss);
        // Every part at no sideslip: the airframe is its own mirror image,
        // and both methods meet it within their iterative solve's tolerance
        // (a few 1e-10 of CL). The Katz panels' areas, two triangles split
        // along the first corner's diagonal, kept 1.7e-7, 1.4e-6 and 4.7e-6
        // at 2°, 5° and 8°.
        VALIDATE_ABSOLUTE((hv::Case{"wing", method, "default glider, every part" + at}),
                          "largest |CY|, |Cl|, |Cn| over CL", e.asymmetry,
                          hv::ref(0.0, "mirror symmetry at no sideslip"), 1e-8);
        for (const GliderRun& r : {a, e}) {
            EXPECT_NEAR(r.pressure, r.circulation, 0.05 * std::abs(r.circulation))
                << method << ": pressure lift against its own wake's Kutta–Joukowski lift";
        }
    }
}

}  // namespace

// The lattice itself, on the default glider's wing made flat (no camber,
// twist or dihedral): the planar lattice of the span-loading cases, which
// shares no code with it, gives the same lift slope.
TEST(WingPanels, LoftedLatticeOnAFlatWing) {
    namespace ll = halvane::validation::lofted_lattice;
    auto spec = halvane::aircraft::glider_airframe();
    spec.camber = 0.0;
    spec.twist_deg = 0.0;
    spec.dihedral_deg = spec.dihedral_outer_deg = 0.0;
    constexpr double alpha = 1.0 * DEG;
    std::array<double, 3> slope{};
    for (std::size_t k = 0; k < 3; ++k) {
        const int n = 1 << k;
        slope[k] = ll::Lattice(spec, 3 * n, 10 * n, false).lift(alpha).wing / alpha;
    }
    const double planar = halvane::validation::converged_lattice(spec).cl_alpha;
    EXPECT_NEAR(halvane::validation::richardson(slope[0], slope[1], slope[2]), planar, 0.01 * planar);
}

TEST(WingPanels, DefaultGliderAt2Degrees) { default_glider(2.0); }
TEST(WingPanels, DefaultGliderAt5Degrees) { default_glider(5.0); }
TEST(WingPanels, DefaultGliderAt8Degrees) { default_glider(8.0); }

// ---------------------------------------------------------------- the Trefftz plane and the model's size

// The default glider's wing and tail at 10° by SUSCAP in a stream at Mach
// 1e-6 against the same at Mach 0: the Prandtl–Glauert transformation tends
// to the identity as M → 0, so the induced drag is continuous there, though
// the compressible path solves in wind axes and the incompressible one in
// body axes. The tail's straight wake is shorter than the wing's, and at 10°
// the two end at other places across the stream: cut each at its own last
// node, the drag was 2.8 % apart (0.03416 at M 1e-6, 0.03516 at M 0).
TEST(WingPanels, DefaultGliderWingAndTailInducedDragAsMachTendsToZero) {
    const auto spec = halvane::aircraft::glider_airframe();
    const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
    double drag[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        pm::PanelAnalysisSettings s;
        s.alpha_deg = 10.0;
        s.mach = k ? 1e-6 : 0.0;
        s.parts = pm::PartSwitches{false, true, false, false};
        s.loft = pm::PanelLoft{16, 8};
        drag[k] = pm::analyze(parts, spec, s).induced_drag;
    }
    VALIDATE_RELATIVE((hv::Case{"wing", SUSCAP, "default glider, wing and tail, α 10°, 16 × 8 loft"}),
                      "CDi (Trefftz) at M 1e-6", drag[1],
                      hv::ref(drag[0], "limiting case M → 0: this method's own incompressible solution at M 0 (a "
                                       "check that its two paths meet, not an independent answer)"),
                      1e-4);
}

// The pitching moment about the root quarter chord, on the mean geometric
// chord S/b, of the default glider's wing made flat (no camber, twist or
// dihedral) and swept 20° along its quarter-chord line, so that its lift acts
// about a mean chord behind the reference point, at full size and at 1:50
// (a mean chord of 1.9 cm), both panel methods at 5°, against the ring
// lattice of the flat planform extrapolated to zero panel size, its moment
// taken from the mean aerodynamic chord to S/b and raised with the lift by
// the thickness effect. The pitching moment's chord was held at 5 cm at
// least: the small wing's Cm came out 0.38 times its own (about −0.21).
//
// The tolerance, 3 %: the lifting line carries the thickness only into the
// lift; the thick sections' aerodynamic centre lies aft of their quarter
// chord (by 0.3t² of the chord in a Joukowski section's potential flow) and
// their larger lift slope loads the outer, further aft, wing more; the
// panel wing's arm −Cm/CL at 4 700 panels is 0.7 % longer at 4 % thick and
// 1.5 % longer at 12 % than the lattice's.
TEST(WingPanels, SweptWingPitchingMomentAtFullAndModelSize) {
    namespace rl = halvane::validation::ring_lattice;
    constexpr double alpha = 5.0;
    halvane::aircraft::AircraftSpec flat = halvane::aircraft::glider_airframe();
    flat.camber = flat.twist_deg = 0.0;
    flat.dihedral_deg = flat.dihedral_outer_deg = 0.0;
    flat.sweep_deg = 20.0;
    const rl::Extrapolation lattice(rl::wing_of(flat));
    const rl::Condition at{alpha * DEG, 0.0, 0.0, 0.0};
    // The lattice's lengths are in half spans, its Cm on the mean aerodynamic chord.
    const double mac = lattice.fine().mac() * 0.5 * flat.span_m;
    const double cm_thin = lattice([&](const rl::Lattice& l) { return l.loads(at).moment.y(); }) * mac /
                           (flat.wing_area() / flat.span_m);
    const double A = flat.aspect_ratio();
    const double reference = cm_thin * thick_slope(flat.thickness, A) / thick_slope(0.0, A);
    const std::string source = "ring lattice of the flat planform, extrapolated to zero panel size (" +
                               format_g(cm_thin, 4) + ") × thickness effect 2π(1 + 0.77t) in a lifting line";
    for (const double k : {1.0, 0.02}) {
        const halvane::aircraft::AircraftSpec spec = scaled(flat, k);
        const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
        pm::PanelAnalysisSettings s;
        s.alpha_deg = alpha;
        s.parts = pm::PartSwitches{false, false, false, false};
        s.loft = pm::PanelLoft{16, 8};
        const double suscap_cm = pm::analyze(parts, spec, s).result.cm[1];
        katz::KatzSettings ks;
        ks.alpha_deg = alpha;
        ks.include_body = ks.include_tail = false;
        ks.loft = s.loft;
        const double katz_cm = katz::analyze(parts, spec, ks).result.Cm;
        const std::string name = "default glider wing, flat, swept 20°, " +
                                 std::string(k == 1.0 ? "full size" : "1:50") + ", 16 × 8 loft, α 5°";
        VALIDATE_RELATIVE((hv::Case{"wing", SUSCAP, name}), "Cm about the root quarter chord", suscap_cm,
                          hv::ref(reference, source), 0.03);
        VALIDATE_RELATIVE((hv::Case{"wing", KATZ, name}), "Cm about the root quarter chord", katz_cm,
                          hv::ref(reference, source), 0.03);
    }
}

// The default glider with every part built at 1:10 and at 10:1 (every length
// of the airframe scaled, the same α and stream): in inviscid flow its
// coefficients do not depend on its size. The wake's least length of 30 m
// made the small copy's wake 22 spans long in place of 3: CL 0.1 %, CDi
// 0.2 % and Cm 0.13 % above full size's in both methods. Nothing but the
// tolerance of the iterative solves separates the sizes (about 1e-8): the
// bound, 1e-4, holds a length in metres anywhere in the model to account.
TEST(WingPanels, DefaultGliderWithEveryPartAtModelAndLargeSize) {
    constexpr double alpha = 5.0;
    auto run = [](double k) {
        const std::array<GliderRun, 2> runs = glider(scaled(halvane::aircraft::glider_airframe(), k), alpha, Parts::every);
        std::array<std::array<double, 4>, 2> out;
        for (std::size_t m = 0; m < 2; ++m)
            out[m] = {runs[m].pressure, runs[m].circulation, runs[m].induced_drag, runs[m].cm};
        return out;
    };
    const char* names[] = {"pressure CL", "CL (circulation)", "CDi (Trefftz)", "Cm"};
    const auto full = run(1.0);
    for (const double k : {0.1, 10.0}) {
        const auto copy = run(k);
        for (std::size_t m = 0; m < 2; ++m) {
            const hv::Case c{"wing", m == 0 ? SUSCAP : KATZ,
                             std::string("default glider, every part, ") + (k < 1.0 ? "1:10" : "10:1") +
                                 " against full size, α 5°"};
            for (std::size_t q = 0; q < 4; ++q) {
                VALIDATE_ABSOLUTE(c, std::string("relative change of ") + names[q],
                                  std::abs(copy[m][q] / full[m][q] - 1.0),
                                  hv::ref(0.0, "limiting case: coefficients do not depend on the size"), 1e-4);
            }
        }
    }
}

// The default glider with its fin (fuselage, boom, tail) at α 5°, β 5°. In
// the methods' axes (x aft, y to the right, z up) a sideslip β > 0 turns the
// stream towards +y: a fin behind the centre of gravity is pushed to +y
// (CY > 0) and yaws the nose into the stream (Cn > 0), which in flight axes
// are CYβ < 0 and Cnβ > 0. The wing's straight wake passes through the fin;
// with a strip of the fin across the sheet (four strips at the tabs' loft,
// the sheet 2 cm from the centres of the second) the fin carried CY 0.0006
// in place of about 0.016 and the airframe's Cn was −0.0030; the fin has a
// station where the sheet crosses it.
//
// The fin's own side force against a vortex-ring lattice of the lofted wing,
// tail and fin (fin_lattice.h), 12 × 40 panels a wing half, extrapolated in
// the fin's strips (8, 16, 32: the lattice converges at about first order
// in them, 0.0179, 0.0168, 0.0162; the wing's and the tail's panels move it
// by 0.2 % a doubling), raised by the fin's thickness effect through a
// lifting line of its aspect ratio reflected in the tail (2h²/S). The
// tolerance, 5 %: the extrapolation (its last step 5 %), the thickness
// effect taken through a lifting line (4.5 %), and the bodies, which the
// lattice leaves out, turning the stream at the fin.
// A lone wing of span 3 and chord 1 (aspect ratio 3: nothing mirrors it)
// whose section thins from 9 % at one end to none at the other: its pressure
// lift in either panel method against the flat rectangle's by the vortex-ring
// lattice extrapolated to m → ∞, raised by the thickness effect of a lifting
// line at the mean thickness, 4.5 %, and against the method's own answer with
// a tip 1e-5 thick, on 8 and 16 cosine strips. The lift falls at first order
// in the strips towards the lattice's (9.0 % above it at 8, 4.6 % at 16):
// the two extrapolated are held to 2 %, the share of the thickness effect
// taken at the mean thickness.
TEST(WingPanels, TaperedToATipOfNoThickness) {
    constexpr double A = 3.0, mean_thickness = 0.045;
    const double flat = converged_slope(A, [](double) { return 1.0; }, [](double) { return 0.0; });
    const double lifted = flat * thick_slope(mean_thickness, A) / thick_slope(0.0, A) * 4.0 * DEG;
    const std::string lattice = "vortex-ring lattice extrapolated to m → ∞ (" + format_g(flat, 4) +
                                "/rad) × thickness effect 2π(1 + 0.77t) in a lifting line at the mean t, 4.5 %";
    std::vector<std::array<double, 2>> sharp_cl;  // SUSCAP, Katz at 8 and 16 strips
    for (const int strips : {8, 16}) {
        auto model = [strips](double tip_thickness) {
            const std::vector<suscap::Section> sections{{Vector3d(0, 0, 0), 1.0, 0.09, 0.0},
                                                        {Vector3d(0, 3, 0), 1.0, tip_thickness, 0.0}};
            return suscap::assemble(
                {suscap::lifting_surface(sections, 12, strips)},
                {suscap::WakeSpec{"wing", Vector3d::UnitX(), suscap::wake_stations(40.0, 12), Vector3d::Zero(), std::nullopt}},
                3.0, 1.0, 3.0);
        };
        const suscap::Model sharp = model(0.0), thin = model(1e-5);
        const auto suscap_cl = [](suscap::Model m) {
            return suscap::Suscap(m, suscap::Freestream{4.0, 0.0, 0.0, 1.0}, "gradient", false).run()->CL;
        };
        // Both solve one system with one fit and differ only where SUSCAP cuts a cap's links: a sharp tip has no cap.
        const auto katz_cl = [](const suscap::Model& m) {
            return katz::solve(katz::model_from_suscap(m), 1.0, 4.0, 0.0, 1.0).CL;
        };
        const std::string name = "9 % root to a sharp tip, aspect ratio 3, α 4°, " + std::to_string(strips) + " strips";
        const std::string limit = "limiting case: this method's own answer on the same wing with a tip 1e-5 thick "
                                  "(a check that the sharp tip runs as a thin one, not an independent answer)";
        const std::array<double, 2> cl{suscap_cl(sharp), katz_cl(sharp)};
        sharp_cl.push_back(cl);
        VALIDATE_RELATIVE((hv::Case{"wing", "SUSCAP panel method", name}), "pressure CL", cl[0],
                          hv::ref(suscap_cl(thin), limit), 0.01);
        VALIDATE_RELATIVE((hv::Case{"wing", "Katz source–doublet panel method", name}), "pressure CL", cl[1],
                          hv::ref(katz_cl(thin), limit), 0.01);
        const std::string coarse = strips == 8 ? "8 strips: the lift converges at first order in the strips, "
                                                 "9.0 % above the lattice at 8 and 4.6 % at 16, the two extrapolated "
                                                 "within 0.3 %"
                                               : "";
        VALIDATE_RELATIVE((hv::Case{"wing", "SUSCAP panel method", name}), "pressure CL, against the lattice",
                          cl[0], hv::ref(lifted, lattice), 0.05, coarse);
        VALIDATE_RELATIVE((hv::Case{"wing", "Katz source–doublet panel method", name}),
                          "pressure CL, against the lattice", cl[1], hv::ref(lifted, lattice), 0.05, coarse);
    }
    const std::string both = "9 % root to a sharp tip, aspect ratio 3, α 4°, 8 and 16 strips";
    for (const auto& [m, method] :
         {std::pair{size_t{0}, "SUSCAP panel method"}, std::pair{size_t{1}, "Katz source–doublet panel method"}}) {
        VALIDATE_RELATIVE((hv::Case{"wing", method, both}), "pressure CL, extrapolated to first order in the strips",
                          2.0 * sharp_cl[1][m] - sharp_cl[0][m], hv::ref(lifted, lattice), 0.02);
    }
}

// The fin in the relaxed sheet of the main wing: after a relaxation pass the
// fin's station follows the moved sheet. At no sideslip the airframe is
// mirror-symmetric, so its lateral coefficients are zero; the drag settles as
// the wake is refined.
TEST(WingPanels, DefaultGliderWithItsFinInTheRelaxedWingSheet) {
    const auto spec = halvane::aircraft::glider_airframe();
    const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
    for (const bool canopy : {true, false}) {
        const std::string name = std::string("default glider, fuselage, tail and fin") + (canopy ? ", canopy" : "") +
                                 ", α 5°, one wake relaxation pass";
        std::vector<double> drag;
        for (const long stations : {8L, 16L, 32L}) {
            pm::PanelAnalysisSettings s;
            s.alpha_deg = 5.0;
            s.parts = pm::PartSwitches{true, true, canopy, true};
            s.wake_iterations = 1;
            s.wake_station_count = stations;
            const suscap::Result r = pm::analyze(parts, spec, s).result;
            const hv::Case c{"wing", SUSCAP, name + ", " + std::to_string(stations) + " wake stations"};
            VALIDATE_AT_MOST(c, "largest of |CY|, |Cl|, |Cn| over max(1, |CL|)",
                             asymmetry(r.CL, {r.CY, r.cm[0], r.cm[2]}),
                             hv::ref(1e-6, "mirror-symmetric airframe at no sideslip: 0 (bound 1e-6)"));
            drag.push_back(r.CD);
        }
        const auto [low, high] = std::minmax_element(drag.begin(), drag.end());
        const hv::Case c{"wing", SUSCAP, name + ", 8, 16 and 32 wake stations"};
        VALIDATE_AT_MOST(c, "spread of CD over the station counts, relative", (*high - *low) / *low,
                         hv::ref(0.02, "convergence under refinement of the wake (bound 2 %)"));
    }
}

TEST(WingPanels, DefaultGliderInSideslipWithItsFin) {
    constexpr double alpha = 5.0, beta = 5.0;
    const auto spec = halvane::aircraft::glider_airframe();
    const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
    struct Slip {
        // The fin's and the boom's side forces along y over q S.
        double cy = 0.0, cn = 0.0, fin = 0.0, boom = 0.0;
    };
    auto run = [&](const pm::PanelLoft& loft) {
        pm::PanelAnalysisSettings s;
        s.alpha_deg = alpha;
        s.sideslip_deg = beta;
        s.parts = pm::PartSwitches{true, true, false, true};
        s.loft = loft;
        const suscap::Result r = pm::analyze(parts, spec, s).result;
        katz::KatzSettings ks;
        ks.alpha_deg = alpha;
        ks.sideslip_deg = beta;
        ks.include_fin = true;
        ks.loft = loft;
        const katz::KatzAnalysis a = katz::analyze(parts, spec, ks);
        const katz::KatzPanelResult& k = a.result;
        const double Q = k.dynamic_pressure * a.model.s_ref;
        Slip kz{k.CY, k.Cn};
        for (Eigen::Index i = 0; i < k.force.rows(); ++i) {
            const std::string& part = k.patch_names[static_cast<std::size_t>(k.patch[i])];
            const Vector3d f = k.force.row(i).transpose() / Q;
            if (part == "fin") kz.fin += f.y();
            if (part == "tail_boom") kz.boom += f.y();
        }
        const suscap::PatchForces &fin = r.patch_forces.at("fin"), &boom = r.patch_forces.at("tail_boom");
        return std::array<Slip, 2>{Slip{r.CY, r.cm[2], fin.cf[1], boom.cf[1]}, kz};
    };
    const pm::PanelLoft tabs = pm::default_loft(), fine{2 * tabs.chord_points, 2 * tabs.span_panels};
    const auto at_tabs = run(tabs), at_fine = run(fine);

    namespace fl = halvane::validation::fin_lattice;
    std::array<double, 3> by_strips{};
    for (std::size_t j = 0; j < 3; ++j) {
        by_strips[j] = fl::Lattice(spec, 12, 40, 8 << j).fin_side_force(alpha * DEG, beta * DEG);
    }
    const double thin = hv::richardson(by_strips[0], by_strips[1], by_strips[2]);
    const fl::Lattice fin_shape(spec, 3, 10, 4);
    const double A = 2.0 * fin_shape.fin_height() * fin_shape.fin_height() / fin_shape.fin_area();
    const double reference = thin * thick_slope(fin_shape.fin_thickness(), A) / thick_slope(0.0, A);
    const std::string source = "vortex-ring lattice of the lofted wing, tail and fin, extrapolated in the fin's strips (" +
                               format_g(by_strips[0], 4) + ", " + format_g(by_strips[1], 4) + ", " +
                               format_g(by_strips[2], 4) + " at 8, 16, 32; " + format_g(thin, 4) +
                               ") × thickness effect 2π(1 + 0.77t) in a lifting line";
    const std::string name = "default glider, fuselage, boom, tail and fin, α 5°, β 5°";
    auto loft_text = [](const pm::PanelLoft& l) {
        return ", " + std::to_string(l.chord_points) + " × " + std::to_string(l.span_panels) + " loft";
    };
    const std::string converged = "convergence under refinement: the loft" + loft_text(fine);
    // Measured by SUSCAP. The fin takes panels of about the wing's spanwise
    // width, at least eight. With four at least (four at 16 × 8 and 32 × 17)
    // its side force was 0.0181, 0.0192, 0.0183, 0.0149, 0.0160 at 16 × 8,
    // 32 × 17, 48 × 25, 64 × 34, 96 × 51, 19 % off the lattice at the tabs'
    // loft; eight were held back while a 0.2 m fin at no sideslip gained
    // +0.008 in Cm with them, which was the boom's: a strip of the fin's root
    // rose through the boom from a crevice under it (see
    // Analyze.AFinAtNoSideslipLoadsNeitherItselfNorTheBoom). Now the fin's
    // side force is 0.01501, 0.01595, 0.01558, 0.01555 at 16 × 8 to 64 × 34.
    const std::string unconverged =
        "Cn is what the fin's stabilising and the fuselage's and boom's destabilising moments leave, a tenth of "
        "either; the boom's side force is not converged in the loft (0.00142, 0.00143, 0.00092, 0.00082 at 16 × 8, "
        "32 × 17, 48 × 25, 64 × 34), nor is Cn with it: 0.00247, 0.00264, 0.00231, 0.00227";
    for (std::size_t m = 0; m < 2; ++m) {
        const std::string& method = m == 0 ? SUSCAP : KATZ;
        const Slip &t = at_tabs[m], &f = at_fine[m];
        const hv::Case c{"wing", method, name + loft_text(tabs)};
        VALIDATE_AT_LEAST(c, "CY", t.cy, hv::ref(0.0, "a fin behind the centre of gravity: CY > 0 for β > 0 here"));
        VALIDATE_AT_LEAST(c, "Cn", t.cn, hv::ref(0.0, "a fin behind the centre of gravity: Cn > 0 for β > 0 here"));
        VALIDATE_RELATIVE(c, "CY, against twice the loft", t.cy, hv::ref(f.cy, converged), 0.05);
        VALIDATE_RELATIVE(c, "Cn, against twice the loft", t.cn, hv::ref(f.cn, converged), 0.05, unconverged);
        VALIDATE_RELATIVE(c, "CY less the boom's side force, against twice the loft", t.cy - t.boom,
                          hv::ref(f.cy - f.boom, converged), 0.05);
        VALIDATE_RELATIVE(c, "fin's side force, against twice the loft", t.fin, hv::ref(f.fin, converged), 0.05);
        VALIDATE_RELATIVE(c, "fin's side force over q S", t.fin, hv::ref(reference, source), 0.05);
        VALIDATE_RELATIVE((hv::Case{"wing", method, name + loft_text(fine)}), "fin's side force over q S", f.fin,
                          hv::ref(reference, source), 0.05);
    }
}
