// Known answers for the three-dimensional panel methods, SUSCAP and the
// source–doublet method, that hold by symmetry or in closed form: a sphere
// at incidence and sideslip feels no force (d'Alembert), a wing of symmetric
// section at no incidence no lift, side force or moment, an elliptic wing's
// Trefftz-plane drag is CL²/(πA) as its panels are refined, a wing's
// pressure drag (its forces turned into wind axes) tends to its Trefftz-plane
// drag, a wing rolls in sideslip, with dihedral and without, by the amount a
// lifting-surface lattice gives, and its moments move to another reference
// point and lengths by statics.
#include <gtest/gtest.h>

#include <Eigen/Dense>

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
#include "validation/validation.h"
#include "validation/ring_lattice_reference.h"
#include "validation/vortex_ring_lattice.h"

namespace hv = halvane::validation;
namespace suscap = halvane::suscap;
namespace katz = halvane::katz;
namespace pm = halvane::panel_method;
using Eigen::Vector3d;
using halvane::format_g;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;
const std::string SUSCAP = "SUSCAP panel method";
const std::string KATZ = "Katz source–doublet panel method";

// Coefficients of one run, the moments in the solver axes (x aft, y right,
// z up) about the model's reference point.
struct Coefficients {
    double CL = 0.0, CD = 0.0, CY = 0.0, Cl = 0.0, Cm = 0.0, Cn = 0.0;
    double CL_circulation = 0.0, CDi = 0.0;  // wake's circulation, Trefftz plane
};

// Both methods on one model in a unit stream.
std::array<Coefficients, 2> run(suscap::Model model, double alpha, double beta) {
    const katz::KatzModel km = katz::model_from_suscap(model);
    suscap::Suscap s(model, suscap::Freestream{alpha, beta, 0.0, 1.0}, "gradient", false);
    const suscap::Result r = *s.run();
    Coefficients sc{r.CL, r.CD, r.CY, r.cm[0], r.cm[1], r.cm[2]};
    if (!model.wakes.empty()) {
        sc.CL_circulation = s.lift_from_circulation();
        sc.CDi = s.induced_drag_trefftz();
    }
    const katz::KatzPanelResult k = katz::solve(km, 1.0, alpha, beta, 2.0);
    const Coefficients kc{k.CL, k.CD, k.CY, k.Cl, k.Cm, k.Cn, k.CL_circulation, k.CDi};
    return {sc, kc};
}

const std::string& method_name(std::size_t m) { return m == 0 ? SUSCAP : KATZ; }

double largest(std::initializer_list<double> values) {
    double worst = 0.0;
    for (const double v : values) worst = std::max(worst, std::abs(v));
    return worst;
}

// The sphere of unit radius about the origin, its poles on x: `stations`
// cosine-spaced stations, as many panels round.
suscap::PanelSet unit_sphere(int stations) {
    const suscap::VectorXd x = suscap::cosine_spacing(stations + 1, -1.0, 1.0);
    suscap::VectorXd r(stations + 1);
    for (int i = 0; i <= stations; ++i) r[i] = std::sqrt(std::max(0.0, 1.0 - x[i] * x[i]));
    return suscap::body_of_revolution(x, r, stations);
}

// An elliptic wing of span b and aspect ratio A, straight quarter-chord
// line, `sections` cosine-spaced sections of thickness t (chord 0 at the
// tips), each half raised at the dihedral angle; one straight wake.
suscap::Model elliptic_wing(double b, double A, double t, int chord_points, int sections, double dihedral_deg = 0.0) {
    const double c0 = 4.0 * b / (PI * A);
    std::vector<suscap::Section> list;
    for (int k = 0; k <= sections; ++k) {
        const double y = -0.5 * b * std::cos(PI * k / sections);
        const double c = c0 * std::sqrt(std::max(1.0 - 4.0 * y * y / (b * b), 0.0));
        list.push_back({suscap::Vec3(-0.25 * c, y, std::abs(y) * std::tan(dihedral_deg * DEG)), c, t, 0.0});
    }
    const std::vector<suscap::Component> wing{
        suscap::lifting_surface(list, chord_points, 1, "wing", false, false, std::nullopt, "even")};
    const suscap::WakeSpec wake{"wing", suscap::Vec3::UnitX(), suscap::wake_stations(40.0 * b, 12),
                                suscap::Vec3::Zero(), std::nullopt};
    return suscap::assemble(wing, {wake}, PI * b * c0 / 4.0, c0, b);
}

// Rolling moment per unit antisymmetric incidence of a flat elliptic wing of
// aspect ratio A (span 2): the incidence +1 on the left half (y < 0) and −1
// on the right, by a vortex-ring lattice of n even chordwise and m
// cosine-spaced spanwise rings (front segment at the panel's quarter chord,
// collocation at three quarters, trailing legs far downstream). In the solver
// axes (z up) Cl = Σ y·L′ dy / (q S b), negative for more lift on the left.
double lattice_roll(double A, int n, int m) {
    const double b = 2.0, c0 = 4.0 * b / (PI * A), far = 1000.0 * b;
    auto chord = [&](double y) { return c0 * std::sqrt(std::max(1.0 - y * y, 0.0)); };
    std::vector<double> y(static_cast<size_t>(m + 1));
    for (int j = 0; j <= m; ++j) y[static_cast<size_t>(j)] = -std::cos(PI * j / m);
    const int N = n * m;
    std::vector<std::array<Vector3d, 4>> rings(static_cast<size_t>(N));
    std::vector<Vector3d> points(static_cast<size_t>(N));
    Eigen::VectorXd wash(N);
    for (int j = 0; j < m; ++j) {
        const double ya = y[static_cast<size_t>(j)], yb = y[static_cast<size_t>(j + 1)], ym = 0.5 * (ya + yb);
        const double c = chord(ym), x0 = -0.25 * c;
        auto x = [&](double f) { return x0 + f * c; };
        for (int i = 0; i < n; ++i) {
            const double xf = x((i + 0.25) / n), xb = i + 1 < n ? x((i + 1.25) / n) : far;
            rings[static_cast<size_t>(j * n + i)] = {Vector3d(xf, ya, 0), Vector3d(xf, yb, 0), Vector3d(xb, yb, 0),
                                                     Vector3d(xb, ya, 0)};
            points[static_cast<size_t>(j * n + i)] = Vector3d(x((i + 0.75) / n), ym, 0);
            wash[j * n + i] = ym < 0.0 ? -1.0 : 1.0;
        }
    }
    Eigen::MatrixXd K(N, N);
    for (int q = 0; q < N; ++q) {
        const auto& r = rings[static_cast<size_t>(q)];
        for (int p = 0; p < N; ++p) {
            const Vector3d& at = points[static_cast<size_t>(p)];
            Vector3d v = Vector3d::Zero();
            for (int e = 0; e < 4; ++e) v += hv::lattice_detail::segment(at, r[static_cast<size_t>(e)], r[static_cast<size_t>((e + 1) % 4)]);
            K(p, q) = v.z();
        }
    }
    const Eigen::VectorXd gamma = halvane::solve_copy(K, wash);
    double moment = 0.0;
    for (int j = 0; j < m; ++j) {
        const double ya = y[static_cast<size_t>(j)], yb = y[static_cast<size_t>(j + 1)];
        moment += 0.5 * (ya + yb) * gamma[j * n + n - 1] * (yb - ya);
    }
    const double area = PI * b * c0 / 4.0;
    return 2.0 * moment / (area * b);
}

}  // namespace

// ---------------------------------------------------------------- closed bodies

// A sphere in a uniform stream feels no force (d'Alembert) and, its added
// mass the same along every axis, no couple either (Lamb §114, §373). Its
// poles on x and the stream at α 10°, β 5°, so that no mirror symmetry of
// the panelling carries the answer: the forces vanish to rounding, the
// moments about the centre as the panel size squared (16 → 32 stations).
TEST(WingPanelSymmetries, SphereAtIncidenceAndSideslip) {
    std::array<std::array<double, 2>, 2> moment{};  // [stations][method]
    for (std::size_t level = 0; level < 2; ++level) {
        const int stations = level == 0 ? 16 : 32;
        const auto r = run(suscap::Model(unit_sphere(stations)), 10.0, 5.0);
        for (std::size_t m = 0; m < 2; ++m) {
            const hv::Case c{"wing", method_name(m),
                             "sphere, " + std::to_string(stations) + " × " + std::to_string(stations) +
                                 " panels, α 10°, β 5°"};
            VALIDATE_ABSOLUTE(c, "largest of |CL|, |CD|, |CY|", largest({r[m].CL, r[m].CD, r[m].CY}),
                              hv::ref(0.0, "d'Alembert: no force on a body in potential flow"), 1e-9);
            moment[level][m] = largest({r[m].Cl, r[m].Cm, r[m].Cn});
        }
    }
    for (std::size_t m = 0; m < 2; ++m) {
        const hv::Case c{"wing", method_name(m), "sphere, α 10°, β 5°, 16 → 32 stations"};
        VALIDATE_ABSOLUTE(c, "largest moment coefficient about the centre at 32", moment[1][m],
                          hv::ref(0.0, "a sphere's added mass is isotropic: no Munk couple"), 0.01);
        VALIDATE_AT_LEAST(c, "largest moment coefficient at 16 over that at 32", moment[0][m] / moment[1][m],
                          hv::ref(3.0, "convergence under refinement, second order: (32/16)² = 4, less 1"));
    }
}

// ---------------------------------------------------------------- wings

// An elliptic wing of symmetric section (aspect ratio 8, 6 % thick, no
// twist or dihedral) at no incidence: mirror-symmetric about its chord
// plane, so no lift, rolling or pitching moment at any sideslip, and
// mirror-symmetric about its centre plane at none, so no side force or
// yawing moment either. Its pressure drag, zero in potential flow, falls as
// the chordwise points double (−0.0022, −0.0007, −0.00014 at 20, 40, 80).
TEST(WingPanelSymmetries, SymmetricWingAtNoIncidence) {
    struct Slip {
        double beta;
        bool lateral_zero;  // CY and Cn vanish too
    };
    for (const Slip slip : {Slip{0.0, true}, Slip{5.0, false}}) {
        const auto r = run(elliptic_wing(8.0, 8.0, 0.06, 30, 20), 0.0, slip.beta);
        for (std::size_t m = 0; m < 2; ++m) {
            const hv::Case c{"wing", method_name(m),
                             "elliptic, aspect ratio 8, 6 % thick, 30 × 20, α 0°, β " + format_g(slip.beta) + "°"};
            VALIDATE_ABSOLUTE(c, "largest of |CL|, |Cl|, |Cm|", largest({r[m].CL, r[m].Cl, r[m].Cm}),
                              hv::ref(0.0, "symmetric about the chord plane: 0"), 1e-9);
            if (slip.lateral_zero) {
                VALIDATE_ABSOLUTE(c, "largest of |CY|, |Cn|", largest({r[m].CY, r[m].Cn}),
                                  hv::ref(0.0, "symmetric about the centre plane at no sideslip: 0"), 1e-9);
            }
        }
    }
    double drag[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) drag[k] = std::abs(run(elliptic_wing(8.0, 8.0, 0.06, 20 << k, 20), 0.0, 0.0)[0].CD);
    const std::string source = "d'Alembert: no drag in potential flow";
    const hv::Case c{"wing", SUSCAP, "elliptic, aspect ratio 8, 6 % thick, α 0°, 20, 40, 80 chordwise points"};
    VALIDATE_ABSOLUTE(c, "|CD| at 80 points", drag[2], hv::ref(0.0, source), 5e-4);
    VALIDATE_AT_LEAST(c, "|CD| at 20 over that at 40", drag[0] / drag[1],
                      hv::ref(2.0, "convergence under refinement: the error falls as the points double"));
    VALIDATE_AT_LEAST(c, "|CD| at 40 over that at 80", drag[1] / drag[2],
                      hv::ref(2.0, "convergence under refinement: the error falls as the points double"));
}

// The elliptic wing of aspect ratio 8 at 4°: its Trefftz-plane drag against
// the elliptic loading's CL²/(πA) of its own circulation lift, as the
// sections double (e 1.038, 1.011, 1.003 at 10, 20, 40: the constant strips'
// error falls as their width squared).
TEST(WingPanelSymmetries, EllipticWingInducedDragUnderRefinement) {
    constexpr double A = 8.0;
    const std::string source = "elliptic loading: CDi = CL²/(πA), e = 1";
    double miss[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        const int sections = 10 << k;
        const auto r = run(elliptic_wing(8.0, A, 0.06, 30, sections), 4.0, 0.0);
        for (std::size_t m = 0; m < 2; ++m) {
            const double e = r[m].CL_circulation * r[m].CL_circulation / (PI * A * r[m].CDi);
            if (m == 0) miss[k] = std::abs(e - 1.0);
            if (k < 2) continue;
            VALIDATE_RELATIVE((hv::Case{"wing", method_name(m), "elliptic, aspect ratio 8, 6 % thick, 30 × 40, α 4°"}),
                              "e (Trefftz)", e, hv::ref(1.0, source), 0.005);
        }
    }
    const hv::Case c{"wing", SUSCAP, "elliptic, aspect ratio 8, 6 % thick, α 4°, 10, 20, 40 sections"};
    VALIDATE_AT_LEAST(c, "|e − 1| at 10 over that at 20", miss[0] / miss[1],
                      hv::ref(2.5, "convergence under refinement, second order: 4, less 1.5"));
    VALIDATE_AT_LEAST(c, "|e − 1| at 20 over that at 40", miss[1] / miss[2],
                      hv::ref(2.5, "convergence under refinement, second order: 4, less 1.5"));
}

// The elliptic wing with 5° of dihedral at α 0° in sideslip ±5°. The
// stream towards +y (β > 0) meets the left half at the incidence
// sin β·sin Γ and the right at minus that: the left half lifts, and about +x
// (aft) the wing rolls negative, right wing down, away from the sideslip;
// the rolling moment changes sign with β. Its size against a vortex-ring
// lattice of the flat planform under that antisymmetric incidence (−0.8326,
// −0.8168, −0.8092 per radian at 20, 40, 80 strips: first order, extrapolated),
// raised by the thickness effect on the antisymmetric loading of an elliptic
// lifting line, whose rolling moment is −(2/3)·a₀/(π + 2a₀/A)·Γβ for
// sections of slope a₀ (+3.0 % at 6 %).
TEST(WingPanelSymmetries, DihedralInSideslip) {
    constexpr double A = 8.0, dihedral = 5.0, beta = 5.0, t = 0.06;
    const double lattice = 2.0 * lattice_roll(A, 6, 80) - lattice_roll(A, 6, 40);
    auto roll = [](double a0) { return 2.0 / 3.0 * a0 / (PI + 2.0 * a0 / A); };
    const double reference =
        lattice * roll(2.0 * PI * (1.0 + 0.77 * t)) / roll(2.0 * PI) * std::sin(beta * DEG) * std::sin(dihedral * DEG);
    const std::string source = "vortex-ring lattice of the flat planform at the antisymmetric incidence sin β sin Γ, "
                               "extrapolated (" + format_g(lattice, 4) + "/rad) × thickness effect in a lifting line";
    const suscap::Model model = elliptic_wing(8.0, A, t, 30, 40, dihedral);
    const auto plus = run(model, 0.0, beta), minus = run(model, 0.0, -beta);
    for (std::size_t m = 0; m < 2; ++m) {
        const hv::Case c{"wing", method_name(m), "elliptic, aspect ratio 8, 6 % thick, dihedral 5°, 30 × 40, α 0°, β ±5°"};
        VALIDATE_RELATIVE(c, "Cl at β 5°", plus[m].Cl, hv::ref(reference, source), 0.03);
        VALIDATE_ABSOLUTE(c, "(Cl(β) + Cl(−β)) / |Cl(β)|", (plus[m].Cl + minus[m].Cl) / std::abs(plus[m].Cl),
                          hv::ref(0.0, "mirror image: Cl changes sign with β"), 1e-6);
    }
}

// The default glider's wing alone as the modelling mode builds it (3° of
// dihedral inboard, 10° outboard) at α 4°, β ±5°: it rolls away from the
// sideslip in both methods, by the same amount either way, and its lift does
// not depend on the side the stream comes from.
TEST(WingPanelSymmetries, DefaultGliderWingInSideslip) {
    const auto spec = halvane::aircraft::glider_airframe();
    ASSERT_GT(spec.dihedral_deg, 0.0);
    const halvane::PartMeshMap parts = halvane::aircraft::build_aircraft(spec);
    std::array<std::array<double, 2>, 2> cl{}, lift{};  // [method][side]
    for (std::size_t side = 0; side < 2; ++side) {
        const double beta = side == 0 ? 5.0 : -5.0;
        pm::PanelAnalysisSettings s;
        s.alpha_deg = 4.0;
        s.sideslip_deg = beta;
        s.parts = pm::PartSwitches{false, false, false, false};
        const suscap::Result r = pm::analyze(parts, spec, s).result;
        katz::KatzSettings k;
        k.alpha_deg = 4.0;
        k.sideslip_deg = beta;
        k.include_body = k.include_tail = false;
        const katz::KatzPanelResult a = katz::analyze(parts, spec, k).result;
        cl[0][side] = r.cm[0];
        lift[0][side] = r.CL;
        cl[1][side] = a.Cl;
        lift[1][side] = a.CL;
    }
    for (std::size_t m = 0; m < 2; ++m) {
        const hv::Case c{"wing", method_name(m), "default glider wing, α 4°, β ±5°"};
        VALIDATE_AT_MOST(c, "Cl at β 5°", cl[m][0], hv::ref(0.0, "dihedral: rolls away from the sideslip, Cl < 0 here"));
        VALIDATE_ABSOLUTE(c, "(Cl(β) + Cl(−β)) / |Cl(β)|", (cl[m][0] + cl[m][1]) / std::abs(cl[m][0]),
                          hv::ref(0.0, "mirror image: Cl changes sign with β"), 1e-6);
        VALIDATE_RELATIVE(c, "CL at β −5°", lift[m][1], hv::ref(lift[m][0], "mirror image: CL at β 5°"), 1e-6);
    }
}

// A rectangular wing (aspect ratio 6, 9 % thick) at 4°: in potential flow
// the drag of the surface pressures, turned into wind axes, is the induced
// drag, which the Trefftz plane gives. The near-field sum converges at first
// order in the chordwise panel size (its shortfall 0.0025, 0.0019, 0.0017,
// 0.0013, 0.0008 at 60, 72, 80, 100, 160 points; its CDi 0.0056), the
// leading-edge suction being the last to settle.
TEST(WingPanelSymmetries, PressureDragTendsToTheTrefftzDrag) {
    std::array<std::array<double, 2>, 2> shortfall{};  // [level][method]
    for (std::size_t level = 0; level < 2; ++level) {
        const int points = level == 0 ? 80 : 160;
        const auto r = run(suscap::rectangular_wing(6.0, 1.0, 0.09, points, 10), 4.0, 0.0);
        for (std::size_t m = 0; m < 2; ++m) shortfall[level][m] = std::abs(r[m].CDi - r[m].CD) / r[m].CDi;
    }
    for (std::size_t m = 0; m < 2; ++m) {
        const hv::Case c{"wing", method_name(m), "rectangular, aspect ratio 6, 9 % thick, 80 and 160 × 10, α 4°"};
        VALIDATE_ABSOLUTE(c, "|CD − CDi| / CDi at 160 points", shortfall[1][m],
                          hv::ref(0.0, "potential flow: pressure drag = Trefftz-plane induced drag"), 0.2);
        VALIDATE_AT_LEAST(c, "|CD − CDi| at 80 over that at 160", shortfall[0][m] / shortfall[1][m],
                          hv::ref(1.5, "convergence under refinement, first order: 2, less 0.5"));
    }
}

// The flat elliptic wing of aspect ratio 8 (6 % thick, no dihedral) at α 4°,
// β 5°: against a vortex-ring lattice of its planform (ring_lattice_reference.h,
// extrapolated to zero panel size), whose trailing legs run along the chord
// as the methods' straight wakes do, and, for SUSCAP's wake relaxed six
// passes, against the lattice whose legs follow the stream. The lattice's
// axes are x forward and z down, its sideslip of the opposite sign: its Cl
// is the methods' with the sign changed. Its lift is 2.7 % below the thick
// wing's. After one relaxation pass Cl is still −0.00028, on its way from
// −0.00156 to +0.00030: that pass must read not converged, or else give the
// settled rolling moment. Six passes still read not converged (the last
// moves Cl by 9 % of itself), but their Cl is held against the lattice.
TEST(WingPanelSymmetries, FlatWingInSideslip) {
    namespace rl = halvane::validation::ring_lattice;
    constexpr double A = 8.0, alpha = 4.0, beta = 5.0;
    const double k = 8.0 / (PI * A);  // the root chord in half spans
    // The chord held at a thousandth of the root's at the tips, where the
    // lattice's rings would otherwise close to a point.
    const auto chord = [k](double eta) { return k * std::max(std::sqrt(std::max(1.0 - eta * eta, 0.0)), 1e-3); };
    const rl::PlanarWing planform{chord, [k, chord](double eta) { return 0.25 * (k - chord(eta)); }};
    const rl::Condition at{alpha * DEG, -beta * DEG, 0.0, 0.0};
    auto lattice_cl = [&](double wake_sideslip) {
        return -rl::Extrapolation(planform, wake_sideslip)([&](const rl::Lattice& l) { return l.loads(at).moment.x(); });
    };
    const double along_chord = lattice_cl(0.0), along_stream = lattice_cl(-beta * DEG);
    const std::string name = "elliptic, aspect ratio 8, 6 % thick, 30 × 40, α 4°, β 5°";
    const auto r = run(elliptic_wing(8.0, A, 0.06, 30, 40), alpha, beta);
    for (std::size_t m = 0; m < 2; ++m) {
        VALIDATE_RELATIVE((hv::Case{"wing", method_name(m), name + ", straight wake"}), "Cl", r[m].Cl,
                          hv::ref(along_chord, "vortex-ring lattice, legs along the chord, extrapolated"), 0.05);
    }
    const std::string relaxed = "vortex-ring lattice, legs along the stream, extrapolated";
    for (const long passes : {1L, 6L}) {
        suscap::Model model = elliptic_wing(8.0, A, 0.06, 30, 40);
        suscap::Suscap s(model, suscap::Freestream{alpha, beta, 0.0, 1.0}, "gradient", false);
        const suscap::Result res = *s.run(passes, 0.45, 0.5);
        const hv::Case c{"wing", SUSCAP, name + ", wake relaxed " + std::to_string(passes) +
                                             (passes == 1 ? " pass" : " passes")};
        ASSERT_TRUE(res.wake_convergence);
        if (passes == 1 && !res.wake_convergence->converged()) {
            hv::record_withheld(c, "Cl", hv::ref(along_stream, relaxed),
                                "the relaxation reports not converged: " + res.wake_convergence->message());
            continue;
        }
        VALIDATE_RELATIVE(c, "Cl", res.cm[0], hv::ref(along_stream, relaxed), 0.1);
    }
}

// The moments about another point and on other reference lengths follow from
// the same solution by statics: M′ = M − d × F about a point moved by d,
// each component over its own reference length (Cl and Cn over b, Cm over
// l). The dihedral wing at α 4°, β 5°, where every force and moment
// component is non-zero, with the point moved to (1, 0.5, 0.3), l doubled
// and b trebled; the force from each method's own run about the origin.
TEST(WingPanelSymmetries, MomentsAboutAMovedReferencePoint) {
    const suscap::Model base = elliptic_wing(8.0, 8.0, 0.06, 30, 20, 5.0);
    suscap::Model moved = base;
    moved.x_ref = Vector3d(1.0, 0.5, 0.3);
    moved.l_ref = 2.0 * base.l_ref;
    moved.b_ref = 3.0 * base.b_ref;
    // Body-axis force coefficients of both methods about the origin.
    suscap::Model solved = base;
    suscap::Suscap s(solved, suscap::Freestream{4.0, 5.0, 0.0, 1.0}, "gradient", false);
    const Vector3d suscap_force = s.run()->cf;
    const katz::KatzPanelResult k = katz::solve(katz::model_from_suscap(base), 1.0, 4.0, 5.0, 2.0);
    const Vector3d katz_force = k.force.colwise().sum().transpose() / (k.dynamic_pressure * base.s_ref);
    const auto at_origin = run(base, 4.0, 5.0), at_point = run(moved, 4.0, 5.0);
    const char* names[] = {"Cl", "Cm", "Cn"};
    for (std::size_t m = 0; m < 2; ++m) {
        const Coefficients& o = at_origin[m];
        const Vector3d moment = Vector3d(o.Cl * base.b_ref, o.Cm * base.l_ref, o.Cn * base.b_ref) -
                                moved.x_ref.cross(m == 0 ? suscap_force : katz_force);
        const Vector3d expected(moment.x() / moved.b_ref, moment.y() / moved.l_ref, moment.z() / moved.b_ref);
        const Vector3d value(at_point[m].Cl, at_point[m].Cm, at_point[m].Cn);
        const hv::Case c{"wing", method_name(m),
                         "elliptic, aspect ratio 8, dihedral 5°, 30 × 20, α 4°, β 5°, about (1, 0.5, 0.3), l × 2, b × 3"};
        for (int i = 0; i < 3; ++i) {
            VALIDATE_RELATIVE(c, names[i], value[i], hv::ref(expected[i], "statics: M − d × F about the origin"), 1e-6);
        }
    }
}
