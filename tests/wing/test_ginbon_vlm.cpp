// The textbook lifting-surface lattice: stations and their checks, the NACA
// mean line and the twisted surface, the airframe's sections, the horseshoe
// and ring solvers against the Trefftz plane, the Katz lattice and each
// other, sideslip symmetry, roll and side force, and the run protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/numeric.h"
#include "propeller/geometry.h"
#include "wing/ginbon_vlm.h"
#include "wing/katz_vlm.h"
#include "wing/span_loading_fixtures.h"

using namespace halvane;
using namespace halvane::wing;
using namespace halvane::wing::ginbon;
using Eigen::Vector3d;
using Eigen::VectorXd;

namespace {

VectorXd v(std::initializer_list<double> values) {
    VectorXd out(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (double x : values) out[i++] = x;
    return out;
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A flat rectangle of aspect ratio 6 swept by `sweep` at α 4°, 24 strips
// of `n_chord` panels, met at β +2° and −2° (the wake along the chord when
// `along_the_chord`): the side force, roll and yaw per radian of sideslip,
// and the wing's CL at +2°.
struct Sideslip {
    Vector3d per_radian;  // CYβ, Clβ, Cnβ
    double cl;
};

Sideslip in_sideslip(const char* method, double sweep, int n_chord, bool along_the_chord) {
    GinbonOptions o;
    o.method = method;
    o.camber = false;
    o.alpha_deg = 4.0;
    o.n_span = 24;
    o.n_chord = n_chord;
    o.wake_without_sideslip = along_the_chord;
    const aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::rectangular_wing(6.0, sweep));
    o.beta_deg = 2.0;
    const GinbonResult from_left = analyze(wing, o);
    o.beta_deg = -2.0;
    const GinbonResult from_right = analyze(wing, o);
    EXPECT_NEAR(from_left.cl, from_right.cl, 1e-9) << method << " " << sweep;
    return {Vector3d(from_left.cy - from_right.cy, from_left.cl_roll - from_right.cl_roll,
                     from_left.cn_yaw - from_right.cn_yaw) /
                radians(4.0),
            from_left.cl};
}

}  // namespace

TEST(GinbonSections, ChecksMeanLineSurfaceAndMirroring) {
    const WingSections s(v({-1, 0, 1}), v({0, 0, 0}), v({0, 0, 0}), v({1, 1, 1}), v({0, 0, 0}), v({-0.02, 0.03, 0}),
                         v({0.0, 1.0, 0.4}));
    EXPECT_EXACT(s.camber_m[0], 0.0);
    EXPECT_EXACT(s.camber_p[0], 0.05);
    EXPECT_EXACT(s.camber_p[1], 0.95);
    const std::vector<std::pair<std::function<void()>, std::string>> bad{
        {[] {
             WingSections(v({0, 1}), v({0, 0, 0}), v({0, 0}), v({1, 1}), v({0, 0}), v({0, 0}), v({0, 0}));
         },
         "x_le の要素数が y と一致しません"},
        {[] { WingSections(v({0}), v({0}), v({0}), v({1}), v({0}), v({0}), v({0})); },
         "span station は最低 2 点必要です"},
        {[] {
             WingSections(v({0, 0, 1}), v({0, 0, 0}), v({0, 0, 0}), v({1, 1, 1}), v({0, 0, 0}), v({0, 0, 0}),
                          v({0, 0, 0}));
         },
         "y は昇順にしてください"},
        {[] {
             WingSections(v({0, 1}), v({0, 0}), v({0, 0}), v({1, 0}), v({0, 0}), v({0, 0}), v({0, 0}));
         },
         "コード長はすべて正である必要があります"},
        {[] { mirror_half_wing(v({0}), v({0}), v({0}), v({1}), v({0})); }, "半翼 station は最低 2 点必要です"},
        {[] {
             mirror_half_wing(v({0.1, 1}), v({0, 0}), v({0, 0}), v({1, 1}), v({0, 0}));
         },
         "y_half[0] は 0 にしてください"},
        {[] {
             mirror_half_wing(v({0, 1}), v({0, 0}), v({0, 0}), v({1}), v({0, 0}));
         },
         "station 配列の要素数が一致しません"},
        {[] { make_edges(0, 1, 4, "linear"); }, "spacing は 'cosine' か 'uniform' です"},
    };
    for (const auto& [f, text] : bad) EXPECT_EQ(message_of(f), text);

    // NACA mean line m = 0.02, p = 0.4.
    EXPECT_NEAR(naca_mean_camber(0.4, 1.0, 0.02, 0.4).first, 0.02, 1e-15);
    EXPECT_NEAR(naca_mean_camber(0.4, 1.0, 0.02, 0.4).second, 0.0, 1e-15);
    EXPECT_NEAR(naca_mean_camber(0.0, 1.0, 0.02, 0.4).second, 0.1, 1e-15);
    EXPECT_NEAR(naca_mean_camber(1.0, 1.0, 0.02, 0.4).second, -0.04 / 0.6, 1e-15);
    EXPECT_NEAR(naca_mean_camber(1.0, 1.0, 0.02, 0.4).first, 0.0, 1e-15);
    EXPECT_NEAR(naca_mean_camber(0.3, 2.0, 0.02, 0.4).first, 2.0 * naca_mean_camber(0.3, 1.0, 0.02, 0.4).first, 1e-15);

    // A twist of 10 deg about the leading edge; the normal of a twisted flat wing.
    const WingSections t(v({-1, 1}), v({0, 0}), v({0, 0}), v({1, 1}), v({10, 10}), v({0, 0}), v({0.4, 0.4}));
    const Vector3d te = surface_point(t, 0.3, 1.0);
    EXPECT_NEAR(te.z(), -std::sin(radians(10.0)), 1e-12);
    EXPECT_NEAR(te.x(), std::cos(radians(10.0)), 1e-12);
    EXPECT_TRUE(
        surface_normal(t, 0.3, 0.5).isApprox(Vector3d(std::sin(radians(10.0)), 0, std::cos(radians(10.0))), 1e-9));
    EXPECT_NEAR(surface_normal(t, 1.0, 1.0).norm(), 1.0, 1e-12);

    const WingSections m =
        mirror_half_wing(v({0, 1, 3}), v({0, 0.1, 0.2}), v({0, 0, 0.1}), v({1, 0.8, 0.5}), v({0, -1, -2}));
    EXPECT_TRUE(m.y.isApprox(v({-3, -1, 0, 1, 3})));
    EXPECT_TRUE(m.chord.isApprox(v({0.5, 0.8, 1, 0.8, 0.5})));
    EXPECT_TRUE(m.camber_p.isApprox(VectorXd::Constant(5, 0.4)));
}

// The mean line of a catalogue airfoil against the four-digit camber line it
// was drawn from: largest camber m at p. A symmetric section has none (and
// stays flat when the airframe rescales its camber); an airframe that
// rescales a cambered section takes its own camber; an airfoil the catalogue
// lacks falls back to the built-in section.
TEST(GinbonSections, CamberOfACatalogueAirfoil) {
    halvane::testing::ScopedCatalogue cat;
    struct Case {
        int m, p, t;
    };
    for (const Case c : {Case{4, 4, 12}, Case{2, 3, 15}, Case{6, 5, 9}}) {
        const std::string name = "NACA " + std::to_string(c.m) + std::to_string(c.p) + std::to_string(c.t);
        const int id = static_cast<int>(cat.add_airfoil(name, halvane::testing::naca4(c.m, c.p, c.t)));
        const auto [m, p] = camber_from_airfoil(id, aircraft::AircraftSpec{});
        EXPECT_NEAR(m, c.m / 100.0, 1.5e-3) << c.m << c.p << c.t;
        EXPECT_NEAR(p, c.p / 10.0, 0.03) << c.m << c.p << c.t;
    }
    const int naca4412 = static_cast<int>(cat.add_airfoil("NACA 4412 b", halvane::testing::naca4(4, 4, 12)));
    const int naca0012 = static_cast<int>(cat.add_airfoil("NACA 0012", halvane::testing::naca4(0, 0, 12)));
    aircraft::AircraftSpec scaled;
    scaled.airfoil_scale = true;
    scaled.camber = 0.025;
    EXPECT_LT(camber_from_airfoil(naca0012, aircraft::AircraftSpec{}).first, 1e-9);
    EXPECT_LT(camber_from_airfoil(naca0012, scaled).first, 1e-9);
    const auto [m_scaled, p_scaled] = camber_from_airfoil(naca4412, scaled);
    EXPECT_NEAR(m_scaled, 0.025, 1e-12);
    EXPECT_NEAR(p_scaled, 0.4, 0.03);
    const auto [m_missing, p_missing] = camber_from_airfoil(naca4412 + 100, scaled);
    EXPECT_NEAR(m_missing, 0.025, 1e-12);
    EXPECT_NEAR(p_missing, 0.5, 1e-12);
}

TEST(GinbonSections, DefaultAirframeAndWindAxes) {
    const aircraft::AircraftSpec spec;
    const WingSections s = sections_from_airframe(spec);
    ASSERT_EQ(s.y.size(), 5);
    EXPECT_NEAR(s.y[3], 3.685, 1e-12);
    EXPECT_NEAR(s.chord[3], 0.91, 1e-9);
    EXPECT_NEAR(s.twist_deg[4], -2.5, 1e-12);
    EXPECT_NEAR(s.z_le[4], 3.685 * std::tan(radians(4.0)) + (6.7 - 3.685) * std::tan(radians(10.0)), 1e-12);
    // The built-in section's mean line, halfway between the surfaces of its
    // outline, is the one the station's camber pair describes.
    const int points = 41;
    const geometry::SectionLoop section = geometry::airfoil_section(1.0, points, spec.thickness, spec.camber);
    for (int k = 0; k < points; ++k) {
        const double x = section(k, 0), mean = 0.5 * (section(k, 1) + section(2 * points - 1 - k, 1));
        EXPECT_NEAR(naca_mean_camber(x, 1.0, s.camber_m[2], s.camber_p[2]).first, mean, 1e-12) << x;
    }
    const WingSections flat = sections_from_airframe(spec, false);
    EXPECT_EXACT(flat.camber_m.maxCoeff(), 0.0);

    const WindAxes a = wind_axes(Vector3d(0, 0, 1));
    EXPECT_TRUE(a.side.isApprox(Vector3d::UnitY()));
    EXPECT_TRUE(a.lift.isApprox(Vector3d(-1, 0, 0)));
    const WindAxes zero = wind_axes(Vector3d::Zero());
    EXPECT_TRUE(zero.drag.isZero() && zero.lift.isZero());
    EXPECT_NEAR(make_edges(0, 1, 4, "Cosine")[1], 0.5 * (1 - std::cos(std::numbers::pi / 4)), 1e-15);
}

TEST(GinbonLattices, AgreeWithEachOtherWithKatzAndWithTheTrefftzPlane) {
    const aircraft::AircraftSpec spec;
    GinbonOptions o;
    o.alpha_deg = 5.0;
    o.camber = false;
    const GinbonResult horseshoe = analyze(spec, o);
    o.method = RING;
    o.n_span = 32;
    const GinbonResult ring = analyze(spec, o);
    katz::KatzOptions k;
    k.alpha_deg = 5.0;
    k.camber = false;
    k.tails = false;
    const katz::KatzVLMResult katz = katz::analyze(spec, k);
    EXPECT_NEAR(horseshoe.cl / katz.cl, 1.0, 0.03);
    EXPECT_NEAR(ring.cl / katz.cl, 1.0, 0.03);
    EXPECT_NEAR(ring.cl / horseshoe.cl, 1.0, 0.03);
    // The near-field drag of the horseshoes from the downwash at the bound
    // vortex (the three-quarter-chord downwash would give 4 to 6 times more).
    EXPECT_NEAR(horseshoe.cdi / horseshoe.cdi_trefftz, 1.0, 0.035);
    EXPECT_GT(horseshoe.span_efficiency, 0.9);
    EXPECT_LT(horseshoe.span_efficiency, 1.1);
    EXPECT_EQ(ring.n_chord, 6);
    EXPECT_EQ(ring.panels, 6 * ring.n_span);
    EXPECT_EQ(ring.gamma.rows(), 6);
    EXPECT_EQ(horseshoe.n_chord, 1);
    EXPECT_EQ(horseshoe.y.size(), horseshoe.n_span);
    // Symmetric wing: symmetric circulation.
    EXPECT_TRUE(horseshoe.gamma_strip.isApprox(horseshoe.gamma_strip.reverse(), 1e-9));
    EXPECT_NEAR(horseshoe.cy, 0.0, 1e-12);
}

TEST(GinbonLattices, OddCountsLayOutBothHalvesAlike) {
    // An odd count over the root break gave one half a strip more: 41 strips
    // left the default wing's loading lopsided (a rolling moment without
    // sideslip). Both lattices now run the next even count.
    const aircraft::AircraftSpec spec;
    for (const char* method : {HORSESHOE, RING}) {
        GinbonOptions o;
        o.method = method;
        o.n_span = 41;
        o.n_chord = 2;
        const GinbonResult r = analyze(spec, o);
        EXPECT_EQ(r.n_span, 42) << method;
        EXPECT_TRUE(r.gamma_strip.isApprox(r.gamma_strip.reverse(), 1e-9)) << method;
        EXPECT_NEAR(r.cl_roll, 0.0, 1e-12) << method;
    }
}

TEST(GinbonLattices, StationsAHairApartGiveTheWingWithOneStation) {
    // Stations a hair apart leave the same wing; each laid a strip that
    // narrow, whose control point the camber, laid vertically on the
    // dihedral, moved past a trailing leg of its own: the horseshoes' span
    // efficiency came out 0.45 of the wing's (break 67 µm out), 0.02 with CL
    // 4 % low (13 µm) and 0.94 (the station pair), the rings' 0.98 (13 µm).
    const halvane::testing::HairApartWings wings = halvane::testing::hair_apart_wings();
    for (const char* method : {HORSESHOE, RING}) {
        GinbonOptions o;
        o.method = method;
        o.n_chord = 4;
        const GinbonResult reference = analyze(wings.one, o);
        for (const auto& c : wings.cases) {
            const GinbonResult r = analyze(c.wing, o);
            EXPECT_NEAR(r.cl / reference.cl, 1.0, 2e-3) << method << ", " << c.name;
            EXPECT_NEAR(r.cdi_trefftz / reference.cdi_trefftz, 1.0, 2e-3) << method << ", " << c.name;
            EXPECT_NEAR(r.span_efficiency / reference.span_efficiency, 1.0, 2e-3) << method << ", " << c.name;
        }
    }
}

TEST(GinbonLattices, AWingOfAFewCentimetresIsTheSameWingScaledDown) {
    // The default wing's plain taper, dihedral and washout at 13.4 m and at
    // 1 and 3 cm of span: the coefficients are those of the shape. The
    // surface normal was refused below a fixed length of its tangents, that
    // is for every wing of a few centimetres.
    const auto wing_of = [](double scale) {
        aircraft::AircraftSpec a;
        a.planform_json.clear();
        a.span_m *= scale;
        a.root_chord_m *= scale;
        a.tip_chord_m *= scale;
        return a;
    };
    for (const char* method : {HORSESHOE, RING}) {
        GinbonOptions o;
        o.method = method;
        o.camber = false;
        o.n_span = 16;
        o.n_chord = 2;
        const GinbonResult full = analyze(wing_of(1.0), o);
        for (const double scale : {0.01 / 13.4, 0.03 / 13.4}) {
            const GinbonResult small = analyze(wing_of(scale), o);
            EXPECT_NEAR(small.cl / full.cl, 1.0, 1e-4) << method << " " << scale;
            EXPECT_NEAR(small.cdi_trefftz / full.cdi_trefftz, 1.0, 1e-4) << method << " " << scale;
            EXPECT_NEAR(small.cm / full.cm, 1.0, 1e-4) << method << " " << scale;
        }
    }
}

TEST(GinbonLattices, SideslipCamberAndTheRunProtocol) {
    const aircraft::AircraftSpec spec;
    GinbonOptions o;
    o.n_span = 20;
    o.beta_deg = 5.0;
    const GinbonResult right = analyze(spec, o);
    o.beta_deg = -5.0;
    const GinbonResult left = analyze(spec, o);
    EXPECT_GT(std::abs(right.cl_roll), 1e-4);
    EXPECT_NEAR(right.cy, -left.cy, 1e-9);
    EXPECT_NEAR(right.cl_roll, -left.cl_roll, 1e-9);
    EXPECT_NEAR(right.cn_yaw, -left.cn_yaw, 1e-9);
    EXPECT_NEAR(right.cl, left.cl, 1e-9);

    // Camber moves the zero-lift angle below zero.
    o.beta_deg = 0.0;
    EXPECT_LT(analyze(spec, o).alpha_zero_deg, -1.0);

    std::vector<double> ticks;
    o.progress = [&](double value, const std::string&) { ticks.push_back(value); };
    o.method = RING;
    o.n_chord = 2;
    analyze(spec, o);
    EXPECT_EXACT(ticks, (std::vector<double>{12, 24, 58, 72, 88}));
    o.cancel = [] { return true; };
    EXPECT_EQ(message_of([&] { analyze(spec, o); }), STOPPED);
    o.cancel = {};
    // A stream from behind gives a positive dynamic pressure too; it shed the
    // trailing legs forward across the wing (the default wing's horseshoes:
    // CL 0.47 and e 0.45, as a result).
    for (const double speed : {0.0, -12.0}) {
        o.speed = speed;
        EXPECT_THROW(analyze(spec, o), InvalidValue) << speed;
    }

    // A solve whose residual is not finite is refused, by either lattice.
    const WingSections sections = sections_from_airframe(spec);
    LatticeOptions bad;
    bad.n_span = 8;
    bad.alpha_deg = std::nan("");
    EXPECT_EQ(message_of([&] { solve_horseshoe(sections, bad); }), NOT_FINITE);
    EXPECT_EQ(message_of([&] { solve_ring(sections, bad); }), NOT_FINITE);

    // A wake of no length, shed upstream or NaN long is refused by either
    // lattice (before, a NaN or zero wake gave the horseshoes CL 0.50 in place
    // of 0.45 and -5 chords a near-field drag of -0.0074).
    for (const double wake : {0.0, -5.0, std::nan(""), HUGE_VAL}) {
        LatticeOptions w;
        w.n_span = 8;
        w.wake_length_chords = wake;
        EXPECT_EQ(message_of([&] { solve_horseshoe(sections, w); }), BAD_WAKE) << wake;
        EXPECT_EQ(message_of([&] { solve_ring(sections, w); }), BAD_WAKE) << wake;
    }
    // A trailing leg of 1e200 chords is as good as infinite, not dropped: its
    // squared length overflowed the velocity kernel, which then left the
    // bound vortices alone (the default wing's CL 0.503 in place of 0.450).
    for (const char* method : {HORSESHOE, RING}) {
        GinbonOptions w;
        w.method = method;
        w.n_span = 8;
        w.n_chord = 2;
        w.wake_length_chords = 1e4;
        const double long_wake = analyze(spec, w).cl;
        w.wake_length_chords = 1e200;
        EXPECT_NEAR(analyze(spec, w).cl / long_wake, 1.0, 1e-5) << method;
    }
}

TEST(GinbonLattices, SideslipRollsAPlanarWingAwayFromTheWind) {
    // Flat planar wings at 4° in ±2° of sideslip: the wind from the left
    // (β > 0 blows toward +y) lifts the left wing, Cl about the aft x axis
    // falls, and more so with sweep back. With the forces on the spanwise
    // segments alone the rectangle rolled the wrong way: Clβ +0.0081
    // (horseshoes) and +0.0132 (rings) per radian; the chordwise pieces of
    // vortex on the surface, crossed by the spanwise stream, give -0.029 and
    // -0.025 (the reference lattice of the validation rows -0.037 with its
    // wake along the chord).
    for (const char* method : {HORSESHOE, RING}) {
        double straight = 0.0;
        for (const double sweep : {0.0, 30.0}) {
            const Sideslip slip = in_sideslip(method, sweep, 4, false);
            const double cl_beta = slip.per_radian[1];
            EXPECT_LT(cl_beta, -0.05 * slip.cl) << method << " " << sweep;
            if (sweep > 0.0) {
                EXPECT_LT(cl_beta, 1.5 * straight) << method;
            }
            straight = cl_beta;
        }
    }
}

TEST(GinbonLattices, SideslipTurnsTheForceOfAFlatWingWithItsWakeAlongTheChord) {
    // With the trailing legs along the chord a flat planar wing meets the
    // sideslip only through the spanwise stream, whose force on the
    // chordwise vortex is lift: the body-axis force is otherwise that of no
    // sideslip, so the side force normal to the stream is the axial force
    // turned by β (CYβ = CL tan α − CDi) and the yawing moment does not move
    // (Cnβ = 0). The horseshoes once laid their induced drag along the
    // sideslipped stream, partly along their own bound vortex: CYβ 0.0207
    // in place of 0.0161 per radian on the rectangle of aspect ratio 6 at 4°
    // (40 strips), and Cnβ 1.9e-4 swept back 30°.
    for (const char* method : {HORSESHOE, RING}) {
        for (const double sweep : {0.0, 30.0}) {
            GinbonOptions o;
            o.method = method;
            o.camber = false;
            o.alpha_deg = 4.0;
            o.n_span = 24;
            o.n_chord = 4;
            const GinbonResult straight = analyze(halvane::testing::flat(halvane::testing::rectangular_wing(6.0, sweep)), o);
            const Sideslip slip = in_sideslip(method, sweep, 4, true);
            const double turned = straight.cl * std::tan(radians(4.0)) - straight.cdi;
            EXPECT_NEAR(slip.per_radian[0] / turned, 1.0, 0.005) << method << " " << sweep;
            EXPECT_NEAR(slip.per_radian[2], 0.0, 1e-9) << method << " " << sweep;
        }
    }
}

TEST(GinbonLattices, OneChordwiseRingCarriesTheHorseshoesForcesInSideslip) {
    // A ring lattice of one chordwise panel is the horseshoe lattice (bound
    // vortex at the quarter chord, legs along the surface to the trailing
    // edge and on along the wake, tangency at three quarters; only its legs'
    // closing piece 100 chords downstream differs): in sideslip, with the
    // wake along the stream or along the chord, both must carry the same
    // side force and moments, every piece of vortex on the surface taking
    // the local velocity at its midpoint.
    for (const bool along_the_chord : {false, true}) {
        for (const double sweep : {0.0, 30.0}) {
            const Vector3d horseshoe = in_sideslip(HORSESHOE, sweep, 1, along_the_chord).per_radian;
            const Vector3d ring = in_sideslip(RING, sweep, 1, along_the_chord).per_radian;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(ring[k], horseshoe[k], 0.01 * std::abs(horseshoe[k]) + 1e-9)
                    << k << " " << sweep << " " << along_the_chord;
        }
    }
}

TEST(GinbonLattices, HorseshoesOnCamberedWingsOfLowAspectRatio) {
    // Planar, untwisted rectangles at the edges of the airframe dialog
    // (3 m span, chords up to 3 m, camber up to 0.08) at α 3° with the
    // default 40 cosine strips. Each horseshoe's legs run on the cambered
    // surface: drawn straight from the bound vortex to the trailing edge
    // they passed below the control points by the camber line's rise, far
    // more than the tip strips are wide, and the loading swung from strip to
    // strip (the 3 m square with 8 % camber: circulations of both signs at
    // the tips, e 0.33 and CDi 0.134 where the ring lattice has 0.048; a
    // sawtooth planform of that span gave CL −125). Such a wing carries lift
    // on every strip, e stays at or below 1 (Munk, planar wing) and the
    // induced drag converges as the strips are refined.
    struct Case {
        double span, chord, camber;
    };
    for (const Case& c : {Case{3.0, 3.0, 0.08}, Case{3.0, 2.0, 0.08}, Case{6.0, 3.0, 0.08}, Case{3.0, 3.0, 0.04}}) {
        aircraft::AircraftSpec wing = halvane::testing::flat(halvane::testing::tapered_wing(c.span, c.chord, c.chord));
        wing.camber = c.camber;
        GinbonOptions o;
        o.alpha_deg = 3.0;
        const GinbonResult r = analyze(wing, o);
        const std::string name = halvane::format_g(c.span) + " m × " + halvane::format_g(c.chord) + " m, camber " +
                                 halvane::format_g(c.camber);
        EXPECT_GT(r.gamma_strip.minCoeff(), 0.0) << name;
        EXPECT_LE(r.span_efficiency, 1.005) << name;
        EXPECT_GT(r.span_efficiency, 0.9) << name;
        o.n_span = 80;
        const GinbonResult fine = analyze(wing, o);
        EXPECT_NEAR(fine.cdi_trefftz / r.cdi_trefftz, 1.0, 0.03) << name;
        EXPECT_NEAR(fine.cl / r.cl, 1.0, 0.03) << name;
    }
}

TEST(GinbonLattices, ChordStepWithoutWashoutConvergesUnderRefinement) {
    // The chord-step wing untwisted at 3° (chord 0.84 m to 2.76 m over
    // 16 mm). Laid on the cambered surface, which stands nearly upright
    // there, the rings gave C_L 0.36 at 12 to 40 strips and 0.14 at 48 and
    // 64, e up to 2.3; the horseshoes 0.187 to 0.215. An independent planar
    // horseshoe lattice of 200 even strips per half, 16 chordwise, gives
    // 0.169. The single horseshoe per strip lies below it on this aspect
    // ratio of 0.68 as on the same wing without the step (0.141 for 0.177),
    // so it is held to its own converged value.
    const aircraft::AircraftSpec spec = halvane::testing::chord_step_wing(1.0, 23.4, 0.0);
    std::vector<double> horseshoe;
    for (const int strips : {12, 16, 24, 32, 48, 64, 96}) {
        GinbonOptions o;
        o.n_span = strips;
        o.method = RING;
        const GinbonResult ring = analyze(spec, o);
        EXPECT_NEAR(ring.cl, 0.169, (strips >= 48 ? 0.03 : 0.12) * 0.169) << strips << " strips";
        EXPECT_GT(ring.span_efficiency, 0.9) << strips << " strips";
        o.method = HORSESHOE;
        horseshoe.push_back(analyze(spec, o).cl);
    }
    const auto [low, high] = std::minmax_element(horseshoe.begin(), horseshoe.end());
    EXPECT_LT(*high - *low, 0.03 * *high);
}
