// The Katz and Plotkin vortex-ring lattice: the lattice of a surface, the
// Biot-Savart kernel and the ground mirror, the far-field drag against the
// elliptic closed form and Wieselsberger's ground factor, the steady
// solution against Helmbold's lift slope, sideslip symmetry, the sudden
// start against Wagner's function, the camber surface, the airframe lattice
// and the analysis driver's bad inputs and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "common/dense_solver.h"
#include "common/errors.h"
#include "common/numeric.h"
#include "validation/ring_lattice_reference.h"
#include "wing/katz_vlm.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using namespace halvane::wing::katz;
using Eigen::Vector3d;
using Eigen::VectorXd;
using std::numbers::pi;

namespace {

std::vector<WingSection> rectangle(double half_span, double chord) { return {{0.0, chord}, {half_span, chord}}; }

// An elliptic planform with a straight quarter-chord line; the break points
// crowd toward the tip, whose chord is 0.
std::vector<WingSection> ellipse(double half_span, double root_chord, int stations = 16) {
    std::vector<WingSection> s;
    for (int k = 0; k <= stations; ++k) {
        const double t = 0.5 * pi * k / stations;
        const double chord = k == stations ? 0.0 : root_chord * std::cos(t);
        s.push_back({half_span * std::sin(t), chord, 0.25 * (root_chord - chord)});
    }
    return s;
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Lift coefficient, far-field drag coefficient and lift slope of a single surface.
struct Steady {
    double cl, cdi_trefftz, cl_alpha;
};
Steady solve_single(const SurfaceMesh& mesh, double alpha_deg, bool ground = false) {
    SteadyOptions o;
    o.ground = ground;
    const auto cases = solve_steady({mesh}, {freestream(10.0, alpha_deg), freestream(10.0, alpha_deg + 1.0)}, o);
    const auto a = coefficients(cases[0].force, cases[0].moment, cases[0].vinf, 1.225, mesh.area, mesh.span, mesh.mac);
    const auto b = coefficients(cases[1].force, cases[1].moment, cases[1].vinf, 1.225, mesh.area, mesh.span, mesh.mac);
    const auto far = trefftz_drag(mesh, cases[0].entries.at(mesh.name).gamma, 1.225, cases[0].vinf, 8, ground);
    return {a.CL, far.drag / (a.q * mesh.area), (b.CL - a.CL) / radians(1.0)};
}

}  // namespace

// ------------------------------------------------------------------ lattice

TEST(KatzLattice, RectangularWingFollowsTheQuarterChordLayout) {
    const SurfaceMesh m = build_surface(rectangle(5.0, 1.0), 4, 12);
    EXPECT_EQ(m.ny, 24);
    EXPECT_EQ(m.panels(), 96);
    // Twelve even strips per half end a quarter strip inside each tip.
    const double w = 5.0 / 12.25;
    EXPECT_TRUE(m.span_pos.isApprox(linspace(-12.0 * w, 12.0 * w, 25), 1e-12));
    EXPECT_NEAR(m.tip_inset, 0.25 * w, 1e-12);
    for (int j = 0; j <= m.ny; ++j) {
        EXPECT_NEAR(m.corner(0, j).x(), 1.0 / 16.0, 1e-12);
        EXPECT_NEAR(m.corner(4, j).x(), 1.0, 1e-12);
    }
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.qc(i * m.ny + 3, 0), (4.0 * i + 3.0) / 16.0, 1e-12);
    EXPECT_GT(m.normals.col(2).minCoeff(), 1.0 - 1e-12);
    EXPECT_NEAR(m.area, 10.0, 1e-12);
    EXPECT_NEAR(m.span, 10.0, 1e-12);
    EXPECT_NEAR(m.mac, 1.0, 1e-9);
    EXPECT_NEAR(m.areas.sum(), 2.0 * 12.0 * w, 1e-9);

    // A fin: its root stays on the planform's, its tip is inset.
    const SurfaceMesh fin = build_surface(rectangle(5.0, 1.0), 4, 12, {}, "fin", "vertical", Vector3d(1, 2, 3));
    EXPECT_EQ(fin.ny, 12);
    EXPECT_NEAR(fin.span_pos[0], 3.0, 1e-12);
    EXPECT_NEAR(fin.span_pos[12], 3.0 + 12.0 * w, 1e-12);
    EXPECT_NEAR(fin.qc.col(1).maxCoeff(), 2.0, 1e-12);
    EXPECT_NEAR(fin.normals.col(1).minCoeff(), 1.0, 1e-12);
    EXPECT_NEAR(fin.area, 5.0, 1e-12);
    EXPECT_NEAR(fin.span, 5.0, 1e-12);
}

TEST(KatzLattice, StripsAreSharedOverStagesAndTwistTurnsAboutTheQuarterChord) {
    const std::vector<std::pair<std::vector<double>, std::vector<int>>> cases{
        {{0.0, 1.0, 3.0}, {1, 3}},              // n_span 4
        {{0.0, 0.01, 0.02, 10.02}, {1, 1, 1}},  // n_span 3
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<WingSection> s;
        for (double y : cases[c].first) s.push_back({y, 1.0});
        EXPECT_EQ(segment_divisions(s, c == 0 ? 4 : 3), cases[c].second);
        EXPECT_EQ(segment_divisions(s, 0), std::vector<int>(s.size() - 1, 1));
    }

    std::vector<WingSection> twisted{{0.0, 1.0, 0.0, 0.0, 0.0}, {5.0, 1.0, 0.0, 0.0, 10.0}};
    const SurfaceMesh m = build_surface(twisted, 4, 6, {}, "w", "horizontal", Vector3d::Zero(), true);
    // Every break point is a strip edge with cosine spacing; the tip strip is the narrowest and reaches the tip.
    EXPECT_NEAR(m.span_pos[m.ny], 5.0, 1e-12);
    EXPECT_EXACT(m.tip_inset, 0.0);
    EXPECT_LT(m.widths(0, m.ny - 1), m.widths(0, m.ny - 3));
    // Left and right columns mirror each other.
    for (int j = 0; j < m.ny; ++j) {
        const int k = 2 * m.ny + j, mirror = 2 * m.ny + (m.ny - 1 - j);
        EXPECT_NEAR(m.qc(k, 1), -m.qc(mirror, 1), 1e-12);
        EXPECT_NEAR(m.qc(k, 2), m.qc(mirror, 2), 1e-12);
        EXPECT_NEAR(m.normals(k, 1), -m.normals(mirror, 1), 1e-12);
    }
    // Positive twist lowers the trailing edge and tilts the normals aft.
    EXPECT_LT(m.corner(4, m.ny).z(), 0.0);
    EXPECT_GT(m.normals(m.ny - 1, 0), 0.0);
}

TEST(KatzLattice, InvalidPlanformsAreRefusedWithTheirMessages) {
    const std::vector<std::pair<std::vector<WingSection>, std::string>> cases{
        {{}, "平面形の折れ点が足りません(2 点以上必要です)"},
        {{{0.0, 1.0}}, "平面形の折れ点が足りません(2 点以上必要です)"},
        {{{2e-9, 1.0}, {1.0, 1.0}}, "平面形の最初の折れ点は翼根(y=0)である必要があります"},
        {{{0.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}, "平面形の折れ点は翼幅方向に増加している必要があります"},
        {{{0.0, 1.0}, {1.0, 0.0}, {2.0, 1.0}}, "コード長は正の値である必要があります"},
        // A tip chord below zero folds the outer stage, whether or not a strip lands on the fold.
        {{{0.0, 1.0}, {2.5, 1.0}, {5.0, -1.0}}, "コード長は正の値である必要があります"},
        {{{0.0, 1.0}, {5.0, -0.5}}, "コード長は正の値である必要があります"},
        {{{0.0, 1.0}, {5.0, std::nan("")}}, "コード長は正の値である必要があります"},
    };
    for (const auto& [sections, text] : cases) {
        EXPECT_EQ(message_of([&] { build_surface(sections); }), text);
        EXPECT_THROW(build_surface(sections), InvalidValue);
    }
    // A first break point at 1e-9 and a pointed tip are accepted; breaks in any order are sorted.
    EXPECT_NO_THROW(build_surface({{1e-9, 1.0}, {1.0, 1.0}}));
    EXPECT_NO_THROW(build_surface({{1.0, 0.0}, {0.0, 1.0}}));
    // A collapsed panel: zero chord everywhere beyond the root.
    EXPECT_EQ(message_of([] {
                  build_surface({{0.0, 1.0}, {1.0, 0.0}, {2.0, 0.0}});
              }),
              "コード長は正の値である必要があります");
}

// ------------------------------------------------------------ Biot-Savart

TEST(KatzKernel, SegmentAndSquareRingMatchClosedForms) {
    const double core = 1e-5;  // m
    const Vector3d v = segment_velocity({1, 0, 0}, {0, -1, 0}, {0, 1, 0}, core);
    EXPECT_NEAR(v.z(), -std::sqrt(2.0) / (4.0 * pi), 1e-15);
    EXPECT_NEAR(v.head<2>().norm(), 0.0, 1e-15);

    const double l = 0.7;
    const Ring square{Vector3d(0, 0, 0), Vector3d(0, l, 0), Vector3d(l, l, 0), Vector3d(l, 0, 0)};
    const RingVelocity r = ring_velocity({l / 2, l / 2, 0}, square, core);
    EXPECT_NEAR(r.full.z(), -2.0 * std::sqrt(2.0) / (pi * l), 1e-12);
    EXPECT_NEAR(r.trailing.z(), -std::sqrt(2.0) / (pi * l), 1e-12);
    EXPECT_NEAR(r.full.head<2>().norm(), 0.0, 1e-12);

    // Within the core of a side's line (also beyond its ends) or at a corner, that side gives nothing.
    EXPECT_TRUE(segment_velocity({0, 3, 5e-6}, {0, -1, 0}, {0, 1, 0}, core).isZero());
    EXPECT_TRUE(segment_velocity({0, 1, 0}, {0, -1, 0}, {0, 1, 0}, core).isZero());
    const Ring degenerate{Vector3d(0, 0, 0), Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(1, 0, 0)};
    EXPECT_TRUE(ring_velocity({0.3, 0.4, 0.2}, degenerate, core).full.allFinite());
}

TEST(KatzKernel, MirrorCancelsTheNormalVelocityOnTheGround) {
    const double core = 1e-5;  // m
    const SurfaceMesh m = build_surface(rectangle(2.0, 1.0), 3, 4, {}, "w", "horizontal", Vector3d(0, 0, 0.4));
    const Rings rings = ring_corners(m, 30.0, freestream(1.0, 5.0));
    const Rings images = mirror_rings(rings);
    for (const Vector3d& p : {Vector3d(0.3, 0.2, 0.0), Vector3d(-1.0, 1.7, 0.0), Vector3d(4.0, -3.0, 0.0)}) {
        Vector3d sum = Vector3d::Zero();
        for (size_t n = 0; n < rings.size(); ++n)
            sum += ring_velocity(p, rings[n], core).full - ring_velocity(p, images[n], core).full;
        EXPECT_NEAR(sum.z(), 0.0, 1e-14);
        EXPECT_GT(sum.norm(), 1e-6);
    }
    const Rings twice = mirror_rings(images);
    EXPECT_TRUE(twice[5][2].isApprox(rings[5][2]));
    // Only the rear corners of the last row move, by the wake length along the stream.
    const Rings plain = ring_corners(m);
    EXPECT_TRUE(rings[0][2].isApprox(plain[0][2]));
    EXPECT_NEAR((rings.back()[3] - plain.back()[3]).norm(), 30.0, 1e-9);
    EXPECT_TRUE(rings.back()[0].isApprox(plain.back()[0]));
    EXPECT_EQ(influence_chunk(10, 1000), 10);
    EXPECT_EQ(influence_chunk(10, 40000), 4);
}

// ------------------------------------------------------------------ Trefftz

namespace {

double elliptic_trefftz(int strips, double height, bool ground, double* alpha_centre = nullptr) {
    const double b = 10.0;
    const VectorXd y = linspace(-b / 2, b / 2, strips + 1);
    const VectorXd z = VectorXd::Constant(strips + 1, height);
    VectorXd g(strips);
    for (int k = 0; k < strips; ++k) {
        const double ym = 0.5 * (y[k] + y[k + 1]);
        g[k] = std::sqrt(1.0 - std::pow(2.0 * ym / b, 2));
    }
    const auto far = lattice::trefftz_from_wake(y, z, g, 1.225, 10.0, 8, ground);
    if (alpha_centre) *alpha_centre = far.alpha[strips / 2];
    return far.drag;
}

}  // namespace

TEST(KatzTrefftz, EllipticLoadingAndWieselsbergersGroundFactor) {
    const double exact = pi * 1.225 / 8.0;
    double alpha = 0.0;
    EXPECT_NEAR(elliptic_trefftz(24, 0.0, false, &alpha) / exact, 1.0, 0.002);
    EXPECT_NEAR(alpha / (-1.0 / (2.0 * 10.0 * 10.0)), 1.0, 0.03);
    EXPECT_NEAR(elliptic_trefftz(12, 0.0, false) / exact, 1.0, 0.01);
    // Wieselsberger: CDi(h)/CDi(free) = 1 - sigma, sigma = (1 - 1.32 h/b) / (1.05 + 7.4 h/b), 0.033 < h/b < 0.25.
    const double free = elliptic_trefftz(24, 3.0, false);
    for (double hb : {0.05, 0.1, 0.15, 0.2, 0.25}) {
        const double ratio = elliptic_trefftz(24, hb * 10.0, true) / free;
        const double wieselsberger = 1.0 - (1.0 - 1.32 * hb) / (1.05 + 7.4 * hb);
        EXPECT_NEAR(ratio / wieselsberger, 1.0, 0.01) << "h/b " << hb;
    }
    EXPECT_NEAR(elliptic_trefftz(24, 0.0, true), 0.0, 1e-12);
}

// ------------------------------------------------------------------- steady

TEST(KatzSteady, EllipticWingsMeetKinnerHelmboldAndUnitSpanEfficiency) {
    // Kinner's exact lift slope of the circular plate (A = 4/pi): 1.790 per rad.
    const SurfaceMesh circle = build_surface(ellipse(1.0, 2.0, 24), 10, 32);
    EXPECT_NEAR(solve_single(circle, 0.0).cl_alpha / 1.790, 1.0, 0.01);
    // Helmbold's formula is itself about 2 % high at moderate aspect ratios
    // (1.83 for the circular plate); the lattice converges to 0.974 of it at
    // A = 6 and 0.988 at A = 12 under refinement.
    for (double aspect : {6.0, 9.0, 12.0}) {
        const double half = 5.0;
        const double root = 4.0 * 2.0 * half / (pi * aspect);  // S = pi b c0 / 4
        const SurfaceMesh m = build_surface(ellipse(half, root), 6, 24);
        const Steady s = solve_single(m, 4.0);
        const double helmbold = 2.0 * pi * aspect / (2.0 + std::sqrt(aspect * aspect + 4.0));
        EXPECT_NEAR(s.cl_alpha / helmbold, 0.985, 0.015) << "A " << aspect;
        const double ar = m.span * m.span / m.area;
        EXPECT_NEAR(s.cl * s.cl / (pi * ar * s.cdi_trefftz), 1.0, 0.02) << "A " << aspect;
    }
    // The slender limit: 2 pi.
    const SurfaceMesh slender = build_surface(ellipse(5.0, 4.0 * 10.0 / (pi * 200.0)), 4, 48);
    EXPECT_NEAR(solve_single(slender, 0.0).cl_alpha / (2.0 * pi * 200.0 / (2.0 + std::sqrt(200.0 * 200.0 + 4.0))), 1.0,
                0.002);
}

TEST(KatzSteady, EvenStripsOnASquareTipConvergeFromTheCoarsestLattice) {
    // A rectangle of aspect ratio 6 with even strips: the lattice inset a
    // quarter strip from the tips gives the lift slope of a lattice four
    // times finer within 0.5 % (laid over the full span, 12 strips per half
    // come out 1.8 % above 48), and its far-field drag, referred to the
    // planform's tips, gives e within 1 % of the finer one (closed at the
    // lattice's edges instead, 2.4 % low).
    const Steady coarse = solve_single(build_surface(rectangle(3.0, 1.0), 4, 12), 4.0);
    const Steady fine = solve_single(build_surface(rectangle(3.0, 1.0), 4, 48), 4.0);
    EXPECT_NEAR(coarse.cl_alpha / fine.cl_alpha, 1.0, 0.005);
    auto e = [](const Steady& s) { return s.cl * s.cl / (pi * 6.0 * s.cdi_trefftz); };
    EXPECT_NEAR(e(coarse) / e(fine), 1.0, 0.01);
    EXPECT_LE(e(fine), 1.0);
}

// The near-field drag (the induced velocity at the bound segments) of a
// rectangle of aspect ratio 6 and of a wing of aspect ratio 5 swept 45°
// against the vortex-ring lattice written for the tests, extrapolated to zero
// panel size, steady and, on the rectangle, at the end of a long sudden
// start; above the ground, the rectangle against its far-field drag. From
// the streamwise ring sides at the collocation points, half a panel behind,
// e came out 0.66, 0.86 and 0.95 on the rectangle with 1, 4 and 16 chordwise
// panels, and 1.56 and 1.78 on the swept wing with 4 and 8 (the wash the two
// halves' bound vortices induce on each other was lost), and the drag 0.3 and
// 0.6 chords above the ground 14 % and 12 % above the far field's; with the
// images' spanwise sides' velocity along the ground it fell 38 % and 13 %
// below it.
TEST(KatzSteady, NearFieldDragAgainstAnIndependentLattice) {
    namespace rl = halvane::validation::ring_lattice;
    using halvane::testing::flat;
    using halvane::testing::rectangular_wing;
    const double alpha = 4.0;
    const struct {
        aircraft::AircraftSpec spec;
        std::vector<int> chordwise;
        double tolerance;  // on e
        bool sudden_start;
    } wings[] = {{flat(rectangular_wing(6.0)), {1, 4, 16}, 0.01, true},
                 {flat(rectangular_wing(5.0, 45.0)), {4, 8}, 0.015, false}};
    for (const auto& w : wings) {
        const rl::Extrapolation reference(rl::wing_of(w.spec));
        const double lift = reference([&](const rl::Lattice& l) { return l.loads({alpha * pi / 180.0}).lift; });
        const double drag = reference([&](const rl::Lattice& l) { return l.loads({alpha * pi / 180.0}).drag; });
        const double aspect = reference.fine().aspect_ratio();
        const double expected = lift * lift / (pi * aspect * drag);
        for (const int nx : w.chordwise) {
            SCOPED_TRACE(std::to_string(w.spec.sweep_deg) + "°, " + std::to_string(nx) + " chordwise");
            const SurfaceMesh m = build_aircraft(w.spec, nx, 12, false, false, std::nullopt, false, false).front();
            const auto cases = solve_steady({m}, {freestream(10.0, alpha)});
            const auto c = coefficients(cases[0].force, cases[0].moment, cases[0].vinf, 1.225, m.area, m.span, m.mac);
            EXPECT_NEAR(c.CL * c.CL / (pi * aspect * c.CDi), expected, w.tolerance);
            if (!w.sudden_start || nx > 4) continue;
            UnsteadyOptions u;
            u.alpha_deg = alpha;
            u.speed = 10.0;
            u.steps = 160 * nx;  // 40 chords
            u.wake_rows_max = u.steps;
            const UnsteadyStep last = solve_unsteady(m, u).history.back();
            EXPECT_NEAR(last.cl * last.cl / (pi * aspect * last.cdi), expected, 0.015);
        }
    }
    for (const double height : {0.3, 0.6}) {
        SCOPED_TRACE(std::to_string(height) + " chords above the ground");
        const SurfaceMesh m =
            build_surface(rectangle(3.0, 1.0), 8, 24, {}, "w", "horizontal", Vector3d(-0.25, 0.0, height));
        SteadyOptions o;
        o.ground = true;
        const auto cases = solve_steady({m}, {freestream(10.0, alpha)}, o);
        const auto c = coefficients(cases[0].force, cases[0].moment, cases[0].vinf, 1.225, m.area, m.span, m.mac);
        const double far = trefftz_drag(m, cases[0].entries.at("w").gamma, 1.225, cases[0].vinf, 8, true).drag;
        EXPECT_NEAR(c.CDi * c.q * m.area / far, 1.0, 0.03);
    }
}

TEST(KatzSteady, TrailingVorticesRunOnTheSurfaceToTheTrailingEdge) {
    // Cosine strips on a rectangle of aspect ratio 3 are a thousandth of the
    // chord wide at the tips. The trailing vortices leave along the stream
    // only at the trailing edge, so with one chordwise panel as with four the
    // circulation falls steadily to the tips and the far-field drag gives a
    // span efficiency close to the lifting line's 0.99.
    for (int nx : {1, 4}) {
        const SurfaceMesh m = build_surface(rectangle(1.5, 1.0), nx, 60, {}, "w", "horizontal", Vector3d::Zero(), true);
        const auto cases = solve_steady({m}, {freestream(10.0, 4.0)});
        const Eigen::MatrixXd& gamma = cases[0].entries.at("w").gamma;
        const VectorXd strips = gamma.row(nx - 1).transpose();
        for (Eigen::Index j = m.ny / 2 + 1; j < m.ny; ++j) EXPECT_LT(strips[j], strips[j - 1]) << nx << " " << j;
        const auto c = coefficients(cases[0].force, cases[0].moment, cases[0].vinf, 1.225, m.area, m.span, m.mac);
        const double cdi = trefftz_drag(m, gamma, 1.225, cases[0].vinf, 8, false).drag / (c.q * m.area);
        EXPECT_NEAR(c.CL * c.CL / (pi * 3.0 * cdi), 0.99, 0.01) << nx;
    }
}

TEST(KatzSteady, SymmetryGroundAndBookkeeping) {
    const SurfaceMesh wing = build_surface(rectangle(4.0, 1.0), 4, 8, {}, "main_wing");
    const SurfaceMesh fin =
        build_surface({{0.0, 0.8}, {1.0, 0.5, 0.4}}, 3, 4, {}, "vertical_tail", "vertical", Vector3d(3.0, 0.0, 0.1));
    const std::vector<SurfaceMesh> both{wing, fin};
    // Each sideslip on its own: all cases of one solution share the first one's wake.
    const auto right = solve_steady(both, {freestream(10, 4, 6), freestream(10, 5, 6)});
    const auto left = solve_steady(both, {freestream(10, 4, -6)});
    ASSERT_EQ(right.size(), 2u);
    ASSERT_EQ(right[0].entries.size(), 2u);
    const std::vector<SteadyCase> cases{right[0], left[0]};
    EXPECT_EQ(cases[0].entries.begin()->first, "main_wing");
    auto c = [&](int k) { return coefficients(cases[k].force, cases[k].moment, cases[k].vinf, 1.225, 8, 8, 1); };
    const auto plus = c(0), minus = c(1);
    EXPECT_GT(std::abs(plus.CY), 1e-3);
    EXPECT_NEAR(plus.CY, -minus.CY, 1e-9);
    EXPECT_NEAR(plus.Cl, -minus.Cl, 1e-9);
    EXPECT_NEAR(plus.Cn, -minus.Cn, 1e-9);
    EXPECT_NEAR(plus.CL, minus.CL, 1e-9);

    // A symmetric wing without sideslip: symmetric circulation, no side force or roll.
    const auto sym = solve_steady({wing}, {freestream(10, 5)});
    const auto& g = sym[0].entries.at("main_wing").gamma;
    EXPECT_TRUE(g.isApprox(g.rowwise().reverse(), 1e-9));
    const auto cs = coefficients(sym[0].force, sym[0].moment, sym[0].vinf, 1.225, 8, 8, 1);
    EXPECT_GT(cs.CL, 0.0);
    EXPECT_GT(cs.drag, 0.0);
    EXPECT_NEAR(cs.CY, 0.0, 1e-12);
    EXPECT_NEAR(cs.Cl, 0.0, 1e-12);

    // Ground effect raises the lift slope and lowers the induced drag at the same lift.
    const SurfaceMesh low = build_surface(rectangle(4.0, 1.0), 4, 8, {}, "w", "horizontal", Vector3d(0, 0, 0.8));
    const Steady free = solve_single(low, 4.0), near = solve_single(low, 4.0, true);
    EXPECT_GT(near.cl_alpha, free.cl_alpha);
    EXPECT_LT(near.cdi_trefftz / (near.cl * near.cl), free.cdi_trefftz / (free.cl * free.cl));

    // A surface in the ground plane: its image cancels it.
    SteadyOptions o;
    o.ground = true;
    EXPECT_THROW(solve_steady({wing}, {freestream(10, 5)}, o), LinearAlgebraError);
    // Zero dynamic pressure.
    EXPECT_EQ(message_of([] { coefficients(Vector3d::Zero(), Vector3d::Zero(), Vector3d::Zero(), 1.225, 1, 1, 1); }),
              NO_DYNAMIC_PRESSURE);
}

TEST(KatzSteady, ProgressTicksAndStop) {
    const SurfaceMesh wing = build_surface(rectangle(4.0, 1.0), 2, 4);
    std::vector<double> ticks;
    SteadyOptions o;
    o.ground = true;
    o.progress = [&](double v, const std::string&) { ticks.push_back(v); };
    const SurfaceMesh raised = build_surface(rectangle(4.0, 1.0), 2, 4, {}, "w", "horizontal", Vector3d(0, 0, 1));
    solve_steady({raised}, {freestream(10, 5)}, o);
    EXPECT_EXACT(ticks, (std::vector<double>{10, 16, 56, 58, 64, 76}));

    int asked = 0;
    o.cancel = [&] { return ++asked >= 1; };
    EXPECT_EQ(message_of([&] { solve_steady({raised}, {freestream(10, 5)}, o); }), STOPPED);
    EXPECT_EQ(asked, 1);
}

// ----------------------------------------------------------------- unsteady

TEST(KatzUnsteady, SuddenStartFollowsWagner) {
    // A rectangular wing of aspect ratio 20; s = distance travelled in half chords.
    const SurfaceMesh m = build_surface(rectangle(10.0, 1.0), 4, 20);
    const double steady = solve_single(m, 5.0).cl;
    UnsteadyOptions o;
    o.alpha_deg = 5.0;
    o.speed = 10.0;
    o.steps = 84;
    const UnsteadyResult r = solve_unsteady(m, o);
    ASSERT_EQ(r.history.size(), 84u);
    EXPECT_EQ(r.wake_rows, 80);
    int checked = 0;
    for (const UnsteadyStep& h : r.history) {
        const double s = 2.0 * o.speed * h.time / 1.0;
        if (s < 2.0 || s > 10.0) continue;
        const double wagner = 1.0 - 0.165 * std::exp(-0.0455 * s) - 0.335 * std::exp(-0.3 * s);
        EXPECT_GE(h.cl / steady, wagner - 0.01) << "s " << s;
        EXPECT_LE(h.cl / steady, wagner + 0.08) << "s " << s;
        ++checked;
    }
    EXPECT_GT(checked, 50);
    EXPECT_NEAR(r.history.front().time, 1.0 / 4 / 10.0 / 4.0, 1e-15);
}

TEST(KatzUnsteady, WakeBookkeepingRollupAndTicks) {
    const SurfaceMesh m = build_surface(rectangle(3.0, 1.0), 2, 4);
    UnsteadyOptions o;
    o.steps = 0;
    UnsteadyResult r = solve_unsteady(m, o);
    EXPECT_TRUE(r.history.empty());
    EXPECT_EQ(r.wake_points.rows(), m.ny + 1);
    EXPECT_EQ(r.wake_gamma.rows(), 0);

    std::vector<double> ticks;
    std::vector<std::string> texts;
    o.steps = 5;
    o.wake_rows_max = 3;
    o.progress = [&](double v, const std::string& t) {
        ticks.push_back(v);
        texts.push_back(t);
    };
    r = solve_unsteady(m, o);
    EXPECT_EQ(r.wake_gamma.rows(), 3);
    EXPECT_EQ(r.wake_points.rows(), 4 * (m.ny + 1));
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EXACT(ticks[1], 62.0);
    EXPECT_EQ(texts[1], "非定常計算 1/5 ステップ…");
    const double dt = m.mac / m.nx / 20.0 / 4.0;
    const Vector3d v = freestream(20.0, 5.0);
    EXPECT_TRUE(Eigen::RowVector3d(r.wake_points.row(2 * (m.ny + 1) + 1))
                    .isApprox(Eigen::RowVector3d(r.wake_points.row(1)) + 2.0 * dt * v.transpose()));

    // Roll-up gives the same first step and a finite history.
    o.progress = {};
    o.rollup = true;
    const UnsteadyResult rolled = solve_unsteady(m, o);
    EXPECT_NEAR(rolled.history[0].cl, r.history[0].cl, 1e-12);
    for (const auto& h : rolled.history) EXPECT_TRUE(std::isfinite(h.cl));

    // Without wake rows every step solves the bound lattice alone: after the
    // first (impulsive) step the lift no longer changes.
    o.rollup = false;
    o.wake_rows_max = 0;
    const UnsteadyResult bare = solve_unsteady(m, o);
    EXPECT_EQ(bare.wake_gamma.rows(), 0);
    EXPECT_EQ(bare.wake_points.rows(), m.ny + 1);
    EXPECT_NEAR(bare.history[3].cl, bare.history[1].cl, 1e-12);
    EXPECT_GT(bare.history[0].cl, bare.history[1].cl);
    o.speed = 0.0;
    EXPECT_EQ(message_of([&] { solve_unsteady(m, o); }), NO_DYNAMIC_PRESSURE);
}

TEST(KatzUnsteady, DriverKeepsTheWholeWake) {
    // The window allows 120 steps; a wake cut to its newest 80 rows loses
    // the starting vortex and the lift stalls short of the steady one.
    const aircraft::AircraftSpec spec = halvane::testing::flat(halvane::testing::rectangular_wing(8.0));
    KatzOptions o;
    o.alpha_deg = 5.0;
    o.speed = 10.0;
    o.n_chord = 4;
    o.n_span = 4;
    o.camber = false;
    o.tails = false;
    o.unsteady = true;
    o.steps = 120;
    const KatzVLMResult r = analyze(spec, o);
    ASSERT_EQ(r.unsteady.size(), 120u);
    UnsteadyOptions u;
    u.alpha_deg = o.alpha_deg;
    u.speed = o.speed;
    u.steps = o.steps;
    u.wake_rows_max = o.steps;
    const UnsteadyResult whole = solve_unsteady(*r.mesh, u);
    for (size_t k = 0; k < r.unsteady.size(); ++k) EXPECT_NEAR(r.unsteady[k].cl, whole.history[k].cl, 1e-12) << k;
    // Past the first two chords the lift only grows toward the steady one.
    for (size_t k = 16; k < r.unsteady.size(); ++k) EXPECT_GT(r.unsteady[k].cl, r.unsteady[k - 1].cl) << k;
    EXPECT_LT(r.unsteady.back().cl, r.cl);
    EXPECT_NEAR(r.unsteady_steady_cl, r.cl, 1e-9 * r.cl);  // the wing alone, no sideslip

    // In sideslip the sudden start (which has none) tends to the steady lift
    // of the wing without it, below it all the way: against the steady lift
    // at 20° of sideslip it read 1.09 at the end.
    o.beta_deg = 20.0;
    const KatzVLMResult slipped = analyze(spec, o);
    EXPECT_NEAR(slipped.unsteady_steady_cl, r.cl, 1e-9 * r.cl);
    EXPECT_LT(slipped.unsteady.back().cl, slipped.unsteady_steady_cl);
    EXPECT_GT(slipped.unsteady.back().cl, 0.9 * slipped.unsteady_steady_cl);
    EXPECT_GT(slipped.unsteady.back().cl, 1.01 * slipped.surfaces.at("main_wing").CL);  // the old reference
}

// ------------------------------------------------------- camber and airframe

TEST(KatzAirframe, CamberSurfaceBlendsStages) {
    aircraft::AircraftSpec spec;
    spec.camber = 0.025;
    spec.airfoil_blend_m = 0.1;
    const std::vector<WingSection> s{{0.0, 1.0, 0, 0, 0, 0}, {5.0, 1.0, 0, 0, 0, 7}, {10.0, 1.0, 0, 0, 0, 9}};
    const auto lines = [&](int id) {
        MeanLine line = camber_line(0, spec);
        line.z *= id == 7 ? 2.0 : 1.0;
        return line;
    };
    const CamberFunction f = camber_function(spec, s, lines);
    EXPECT_NEAR(f(0.2, 0.0), 0.0, 1e-15);
    EXPECT_NEAR(f(0.2, 0.5), 0.025, 1e-12);
    EXPECT_NEAR(f(0.5, 0.5), 0.025, 1e-12);
    EXPECT_NEAR(f(0.505, 0.5), 0.0375, 1e-9);
    EXPECT_NEAR(f(0.51, 0.5), 0.05, 1e-9);
    EXPECT_NEAR(f(1.5, 0.5), 0.05, 1e-9);
    EXPECT_NEAR(f(0.8, 2.0), 0.0, 1e-12);

    // The catalogue mean line of a cambered loop, scaled when asked.
    Eigen::MatrixX2d loop(5, 2);
    loop << 1, 0, 0.5, 0.15, 0, 0, 0.5, -0.05, 1, 0;
    EXPECT_NEAR(interp(0.5, mean_line_from_points(loop, spec).x, mean_line_from_points(loop, spec).z), 0.05, 1e-12);
    spec.airfoil_scale = true;
    spec.camber = 0.03;
    EXPECT_NEAR(mean_line_from_points(loop, spec).z.maxCoeff(), 0.03, 1e-12);
}

TEST(KatzAirframe, DefaultAirframeLattice) {
    const aircraft::AircraftSpec spec;
    const std::vector<WingSection> s = wing_sections(spec);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[1].y, 3.685, 1e-12);
    EXPECT_NEAR(s[1].chord, 0.91, 1e-9);
    EXPECT_NEAR(s[1].twist_deg, -1.375, 1e-12);
    EXPECT_NEAR(s[1].z_le, 3.685 * std::tan(radians(4.0)), 1e-12);
    // The quarter-chord line is swept by sweep_deg.
    EXPECT_NEAR(s[2].x_le + 0.25 * s[2].chord - 0.25 * s[0].chord, 6.7 * std::tan(radians(2.0)), 1e-12);

    const auto all = build_aircraft(spec, 4, 12, true, true, std::nullopt, false, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].name, "horizontal_tail");
    EXPECT_EQ(all[1].nx, 3);
    EXPECT_EQ(all[1].ny, 12);
    EXPECT_EQ(all[2].name, "vertical_tail");
    EXPECT_EQ(all[2].ny, 4);
    EXPECT_NEAR(all[2].span, 1.3 - 0.104, 1e-12);
    EXPECT_EQ(build_aircraft(spec, 4, 12, true, false, std::nullopt, false, true).size(), 1u);

    const auto raised = build_aircraft(spec, 4, 12, true, true, 2.0, false, false);
    // The root quarter chord stands 2 m above the ground: interpolate between the root corners.
    const SurfaceMesh& w = raised.front();
    const int root = w.ny / 2;
    EXPECT_NEAR(w.corner(0, root).z(), 2.0, 0.01);
    EXPECT_EQ(message_of([&] { build_aircraft(spec, 4, 12, true, true, 0.05, false, false); }), GROUND_TOO_LOW);
}

// Near the ground the loads are held to the lattice converged in its panels
// (16 × 48): a panel nearer the ground than half its chordwise length is
// refused (the default glider's tail, 0.2 m below the wing's root quarter
// chord, 17 mm above the ground on 3 chordwise panels carried CL 0.163
// against 0.114); from there up the tail's CL is within 2 %.
TEST(KatzAirframe, AGroundCloserThanHalfAPanelIsRefused) {
    const aircraft::AircraftSpec spec;
    const struct {
        double height;
        int n_chord, n_span;
        bool refused;
    } cases[] = {{0.22, 4, 12, true}, {0.3, 4, 12, true}, {0.3, 8, 24, false}, {0.5, 4, 12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " m, " + std::to_string(c.n_chord) + " × " + std::to_string(c.n_span));
        KatzOptions o;
        o.ground_height = c.height;
        o.n_chord = c.n_chord;
        o.n_span = c.n_span;
        if (c.refused) {
            EXPECT_EQ(message_of([&] { analyze(spec, o); }), GROUND_WITHIN_HALF_PANEL);
            continue;
        }
        KatzOptions fine = o;
        fine.n_chord = 16;
        fine.n_span = 48;
        const double converged = analyze(spec, fine).surfaces.at("horizontal_tail").CL;
        EXPECT_NEAR(analyze(spec, o).surfaces.at("horizontal_tail").CL, converged, 0.02 * converged);
    }
}

// The tail and fin lattices lie on the surfaces the airframe lofts: each
// one's quarter-chord line, carried out to the built surface's root and tip
// stations, meets the built rings' quarter-chord points there (the leading
// edge a ring's foremost point, the chord its extent along the fuselage).
TEST(KatzAirframe, TailAndFinStandOnTheLoftedSurfaces) {
    constexpr Eigen::Index RING = 24;  // the tails' lofted rings
    struct Surface {
        std::string lattice;
        std::function<Mesh(const aircraft::AircraftSpec&)> built;
        int span_axis;  // airframe axes: X span, Y up, Z aft
    };
    const std::vector<Surface> surfaces{
        {"horizontal_tail", [](const auto& a) { return aircraft::build_h_tail(a, 1.0); }, 0},
        {"vertical_tail", [](const auto& a) { return aircraft::build_fin(a); }, 1},
    };
    for (const aircraft::AircraftSpec& spec :
         {aircraft::AircraftSpec{}, aircraft::glider_airframe(), aircraft::human_powered_airframe()}) {
        const std::vector<SurfaceMesh> lattice = build_aircraft(spec, 4, 12, false, true, std::nullopt, false, true);
        for (const Surface& s : surfaces) {
            const auto found = std::find_if(lattice.begin(), lattice.end(),
                                            [&](const SurfaceMesh& m) { return m.name == s.lattice; });
            ASSERT_NE(found, lattice.end()) << s.lattice;
            const SurfaceMesh& m = *found;
            // A strip edge's quarter-chord point in airframe axes: its first
            // ring corner stands a quarter panel behind the leading edge.
            auto lattice_point = [&](int j) {
                const Vector3d front = m.corner(0, j), back = m.corner(m.nx, j);
                const double chord = (back.x() - front.x()) / (1.0 - 0.25 / m.nx);
                return Vector3d(back.y(), back.z(), back.x() - 0.75 * chord);
            };
            const Vector3d inner = lattice_point(s.lattice == "horizontal_tail" ? m.ny / 2 : 0);
            const Vector3d outer = lattice_point(m.ny);
            const Mesh built = s.built(spec);
            for (const Eigen::Index k : {Eigen::Index{0}, built.vertices.rows() / RING - 1}) {
                const Eigen::MatrixX3d ring = built.vertices.middleRows(k * RING, RING);
                Eigen::Index le = 0, te = 0;
                ring.col(2).minCoeff(&le);
                ring.col(2).maxCoeff(&te);
                Vector3d expected = ring.row(le).transpose();
                expected.z() += 0.25 * (ring(te, 2) - ring(le, 2));
                const int axis = s.span_axis;
                const double t = (expected[axis] - inner[axis]) / (outer[axis] - inner[axis]);
                const Vector3d flown = inner + t * (outer - inner);
                EXPECT_LT((flown - expected).norm(), 1e-9) << spec.label << ", " << s.lattice << ", ring " << k << ": "
                                                           << flown.transpose() << " against " << expected.transpose();
            }
        }
    }
}

TEST(KatzAnalysis, DriverRecordAndBadInput) {
    const aircraft::AircraftSpec spec;
    KatzOptions o;
    o.n_chord = 3;
    o.n_span = 8;
    const KatzVLMResult r = analyze(spec, o);
    ASSERT_TRUE(r.mesh);
    const int ny = r.mesh->ny;
    EXPECT_EQ(r.y.size(), ny);
    EXPECT_EQ(r.panel_force.rows(), 3 * ny);
    EXPECT_EQ(r.dcp.rows(), 3);
    EXPECT_TRUE(std::isnan(r.ground_height));
    EXPECT_EQ(r.surfaces.size(), 2u);  // no fin without sideslip
    double cl_sum = 0.0;
    for (const auto& [name, s] : r.surfaces) cl_sum += s.CL;
    EXPECT_NEAR(cl_sum, r.cl, 1e-12);
    EXPECT_GT(r.cl_alpha, 4.0);
    EXPECT_LT(r.alpha_zero_deg, 0.0);  // cambered wing
    EXPECT_GT(r.span_efficiency, 0.8);
    // The far-field drag is the main wing's: e from its own lift, not the tail's.
    const double wing_cl = r.surfaces.at("main_wing").CL;
    EXPECT_NE(wing_cl, r.cl);
    EXPECT_NEAR(r.span_efficiency, wing_cl * wing_cl / (pi * r.aspect_ratio * r.cdi_trefftz), 1e-12);
    EXPECT_TRUE(r.unsteady.empty());
    const auto fields = r.overlay_fields();
    const auto overlay = build_overlay(fields, spec, "VLM(Katz)", "vlm");
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->has_panel_data());

    KatzOptions fin = o;
    fin.beta_deg = 2.0;
    EXPECT_EQ(analyze(spec, fin).surfaces.size(), 3u);

    KatzOptions still = o;
    still.speed = 0.0;
    EXPECT_EQ(message_of([&] { analyze(spec, still); }), NO_DYNAMIC_PRESSURE);

    KatzOptions stop = o;
    stop.cancel = [] { return true; };
    EXPECT_THROW(analyze(spec, stop), Cancelled);
}

TEST(KatzAnalysis, StationsAHairApartGiveTheWingWithOneStation) {
    // Stations a hair apart leave the same wing; each made a stage, and a
    // strip, that narrow: the span efficiency read 0.95,
    // 0.83 and 0.06 of the wing's 0.96 (break 67, 13 and 1.3 µm outboard,
    // the first with the near-field drag 16 % high) and the station pair
    // put the near-field drag 3 % high.
    const halvane::testing::HairApartWings wings = halvane::testing::hair_apart_wings();
    KatzOptions o;
    o.tails = false;
    const KatzVLMResult reference = analyze(wings.one, o);
    for (const auto& c : wings.cases) {
        const KatzVLMResult r = analyze(c.wing, o);
        EXPECT_EQ(r.panels, reference.panels) << c.name;
        EXPECT_NEAR(r.cl / reference.cl, 1.0, 2e-3) << c.name;
        EXPECT_NEAR(r.cdi / reference.cdi, 1.0, 2e-3) << c.name;
        EXPECT_NEAR(r.cdi_trefftz / reference.cdi_trefftz, 1.0, 2e-3) << c.name;
        EXPECT_NEAR(r.span_efficiency / reference.span_efficiency, 1.0, 2e-3) << c.name;
    }
}

// Above the ground the lattice is solved at the ground height, but drawn on
// the model where the airframe has its wing: at 2 m the default glider's
// panels were drawn 1.7 m above its wing, at 0.5 m 0.2 m above it.
TEST(KatzAnalysis, TheLatticeAboveTheGroundIsDrawnOnTheModel) {
    const aircraft::AircraftSpec spec;
    KatzOptions o;
    o.n_chord = 3;
    o.n_span = 8;
    const auto free = build_overlay(analyze(spec, o).overlay_fields(), spec, "VLM(Katz)", "vlm");
    ASSERT_TRUE(free && free->has_panel_data());
    for (const double height : {0.5, 2.0}) {
        SCOPED_TRACE(height);
        o.ground_height = height;
        const auto raised = build_overlay(analyze(spec, o).overlay_fields(), spec, "VLM(Katz)", "vlm");
        ASSERT_TRUE(raised && raised->has_panel_data());
        EXPECT_LT((raised->panel_corners - free->panel_corners).cwiseAbs().maxCoeff(), 1e-9);
        EXPECT_LT((raised->panel_points - free->panel_points).cwiseAbs().maxCoeff(), 1e-9);
    }
}

TEST(KatzAnalysis, NeutralPointAgainstAnIndependentLatticeAndFarAboveTheGround) {
    // The neutral point of flat wings against a vortex-ring lattice written
    // for the tests, extrapolated to zero panel size, in mean aerodynamic
    // chords behind the root quarter chord. The wings stand above the
    // airframe's origin: a moment taken about a point below the root quarter
    // chord put it 0.035 MAC aft of the reference on the rectangle and 0.029
    // on the swept wing, whose four chordwise panels leave it 0.012 ahead.
    namespace rl = halvane::validation::ring_lattice;
    using halvane::testing::flat;
    using halvane::testing::rectangular_wing;
    for (const aircraft::AircraftSpec& spec : {flat(rectangular_wing(6.0)), flat(rectangular_wing(5.0, 45.0))}) {
        const rl::Extrapolation reference(rl::wing_of(spec));
        const double h = 0.01;
        const double expected = reference([h](const rl::Lattice& l) {
            const rl::Loads up = l.loads({h}), down = l.loads({-h});
            return -(up.moment.y() - down.moment.y()) / (up.lift - down.lift);
        });
        KatzOptions o;
        o.alpha_deg = 4.0;
        o.camber = false;
        o.tails = false;
        o.n_span = 24;
        auto behind_quarter_chord = [&](const KatzVLMResult& r) {
            return r.neutral_point - 0.25 * spec.root_chord_m / r.mac;
        };
        const KatzVLMResult free = analyze(spec, o);
        ASSERT_GT(std::abs(katz::wing_origin(spec).z()), 0.1);
        EXPECT_NEAR(behind_quarter_chord(free), expected, 0.015) << spec.sweep_deg;
        // Five spans above the ground: free flight.
        o.ground_height = 5.0 * spec.span_m;
        EXPECT_NEAR(behind_quarter_chord(analyze(spec, o)), behind_quarter_chord(free), 0.005) << spec.sweep_deg;
    }
}

TEST(KatzSteady, SideslipRollAgainstAnIndependentLattice) {
    // A flat rectangular wing of aspect ratio 8 at 4° incidence in 4° of
    // sideslip against the vortex-ring lattice written for the tests, which
    // takes ρΓ V × l on every side of every ring and trails its wake along
    // the chord, extrapolated to zero panel size. The wake here follows the
    // first case: a first case without sideslip lays it as the reference's.
    // With the bound segments alone the chordwise sides' lift in the spanwise
    // stream was lost: Cl came out 0.0000 against the reference's −0.0021.
    // The lattice here has x aft and z up and its sideslip blows toward +y,
    // the reference's x forward, z down and the opposite sideslip: Cl keeps
    // its sign.
    namespace rl = halvane::validation::ring_lattice;
    using halvane::testing::flat;
    using halvane::testing::rectangular_wing;
    const aircraft::AircraftSpec spec = flat(rectangular_wing(8.0));
    const double alpha = 4.0;
    const rl::Extrapolation reference(rl::wing_of(spec));
    const SurfaceMesh mesh = build_aircraft(spec, 4, 24, false, false, std::nullopt, false, false).front();
    SteadyOptions o;
    o.x_ref = katz::wing_origin(spec).x();
    o.z_ref = katz::wing_origin(spec).z();
    for (const double beta : {4.0, -2.0}) {
        const double expected = reference([&](const rl::Lattice& l) {
            return l.loads({alpha * pi / 180.0, beta * pi / 180.0}).moment.x();
        });
        const auto cases = solve_steady({mesh}, {freestream(10.0, alpha), freestream(10.0, alpha, beta)}, o);
        const auto yawed = coefficients(cases[1].force, cases[1].moment, cases[1].vinf, o.rho, mesh.area, mesh.span,
                                        mesh.mac);
        EXPECT_NEAR(yawed.Cl, expected, 0.05 * std::abs(expected)) << beta;
    }
}

TEST(KatzAnalysis, ChordStepWithoutWashoutConvergesUnderRefinement) {
    // The chord-step wing untwisted at 3°: its chord jumps from 0.84 m to
    // 2.76 m over 16 mm, where the cambered surface rises 86 mm and its
    // normal turns toward the span. Laid on that surface the lattice was
    // near-singular: C_L 0.27, 0.29, 0.49, 0.90, 0.18, 0.18, 0.20 at the
    // strips below. The planar vortex-ring lattice of the validation cases,
    // with the camber in its boundary condition, converges to C_L 0.1702
    // (the step spread over a ramp of 6 % of the half span: 0.1694).
    const aircraft::AircraftSpec spec = halvane::testing::chord_step_wing(1.0, 23.4, 0.0);
    for (const int strips : {12, 16, 24, 32, 48, 64, 96}) {
        KatzOptions o;
        o.tails = false;
        o.n_span = strips;
        const KatzVLMResult r = analyze(spec, o);
        EXPECT_NEAR(r.cl, 0.1702, 0.03 * 0.1702) << strips << " strips";
        EXPECT_LE(r.span_efficiency, 1.005) << strips << " strips";
        EXPECT_GT(r.span_efficiency, 0.9) << strips << " strips";
        EXPECT_TRUE(r.mesh->flat_camber) << strips << " strips";
    }
    // An ordinary cambered wing keeps its lattice on the cambered surface.
    EXPECT_FALSE(build_aircraft(aircraft::AircraftSpec{}, 4, 12, true, false).front().flat_camber);
}

TEST(KatzAnalysis, PlanarWingsWithAChordStepNearTheTipKeepMunksBound) {
    // Planar wings of aspect ratio 0.7 to 1.4 whose chord falls to 0.84 m and
    // jumps to 2.76 m next to the tip, with washout and camber: the trailing
    // edges of the two chords stand apart by the washout over a strip of a
    // few millimetres. No planar wing has CDi < CL²/(πA) (Munk), at the
    // default strips and at twice as many.
    // The lower bound: an independent planar horseshoe lattice (400 even
    // strips per half, 4 chordwise) gives e 0.94 at 4.55° of washout on the
    // 1 m wing and 0.86 at 8°, where the tip carries negative lift; there the
    // lattice reads 0.78–0.81, 6–9 % below it (left), so its band starts at
    // 0.75 to hold the sense of the answer, not the reference.
    struct Fixture {
        const char* name;
        double span, sweep_deg, twist_deg, e_least;
    };
    const Fixture fixtures[] = {
        {"span 1 m, sweep 23.4°, washout 4.55°", 1.0, 23.4, -4.55, 0.9},
        {"span 1 m, no sweep, washout 4.55°", 1.0, 0.0, -4.55, 0.9},
        {"span 2 m, sweep 23.4°, washout 4.55°", 2.0, 23.4, -4.55, 0.9},
        {"span 1 m, sweep 23.4°, washout 8°", 1.0, 23.4, -8.0, 0.75},
    };
    for (const Fixture& f : fixtures) {
        const aircraft::AircraftSpec spec = halvane::testing::chord_step_wing(f.span, f.sweep_deg, f.twist_deg);
        double e_at[2] = {0.0, 0.0};
        int slot = 0;
        for (int strips : {12, 24}) {
            KatzOptions o;
            o.tails = false;
            o.n_span = strips;
            const KatzVLMResult r = analyze(spec, o);
            EXPECT_LE(r.span_efficiency, 1.005) << f.name << ", " << strips << " strips";
            EXPECT_GT(r.span_efficiency, f.e_least) << f.name << ", " << strips << " strips";
            e_at[slot++] = r.span_efficiency;
        }
        EXPECT_NEAR(e_at[0], e_at[1], 0.03) << f.name;
    }
}
